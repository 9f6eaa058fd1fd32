// Edgel detection entry points on core-library buffers: each inquires its
// buffers and runs the kernel on their planes.
#include <algorithm>

#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"

// Runs the edgel kernels on buffer ids: each entry point turns its ids into planes with
// PlaneOfBuffer and hands them to a kernel. The 16-bit families first take the size their planes
// have in common, reduce it by the border and let this function pick the scalar, 128-bit or
// 256-bit form. The float families have one form and go straight to it.
EdgelForm SelectEdgelForm(int vectorLevel, std::int64_t innerWidth, std::int64_t innerHeight) {
  // The widest form is tested first and both sides must fit: at level 2 an interior of 40 by 20
  // fails here and takes the 128-bit form below.
  if (vectorLevel >= 2 && innerWidth >= 32 && innerHeight >= 32) return EdgelForm::kVector256;
  if (vectorLevel >= 1 && innerWidth >= 16 && innerHeight >= 16) return EdgelForm::kVector128;
  return EdgelForm::kScalar;
}

namespace {

// The form that runs on planes of this size less the border.
template <class... Planes>
EdgelForm FormFor(int vectorLevel, std::uint64_t border, const Planes&... planes) {
  // The smallest plane decides, so one empty plane among 640-wide ones makes the common width 0.
  const std::int64_t w = std::min({planes.width...});
  const std::int64_t h = std::min({planes.height...});
  return SelectEdgelForm(vectorLevel, edgel_rules::LessBorder(w, border), edgel_rules::LessBorder(h, border));
}

// One family's three forms, in the order of EdgelForm.
template <class Form>
Form Choose(EdgelForm form, Form scalar, Form vector128, Form vector256) {
  // Form is deduced once from all three functions, so a family's forms must share one exact
  // signature; kScalar falls to the default.
  switch (form) {
    case EdgelForm::kVector256: return vector256;
    case EdgelForm::kVector128: return vector128;
    default: return scalar;
  }
}

}  // namespace

// The border only influences the choice of form here and is not passed on: the kernels leave out
// just the outermost frame. A 40 by 40 image with border 5 has an interior of 30 by 30 and so runs
// the 128-bit form, which still examines 38 by 38 pixels.
std::int64_t DetectEdgelsOctant(int vectorLevel, const FilterKernelSet* context, ZavId dX, ZavId dY, ZavId magnitude,
                                ZavId angle, ZavId edgelMap, SeedList& seedList, double low, double high,
                                std::int32_t subpixel, std::int32_t angleAccuracy, std::int32_t magnitudeType,
                                bool clearMagnitude, bool clearAngle, std::uint64_t borderWidth) {
  // If one of the five planes is empty, the kernel's common size is 0: it releases the seed
  // storage and returns 0 without touching an image.
  const auto x = PlaneOfBuffer<std::int16_t>(dX);
  const auto y = PlaneOfBuffer<std::int16_t>(dY);
  const auto m = PlaneOfBuffer<std::uint16_t>(magnitude);
  const auto a = PlaneOfBuffer<std::uint8_t>(angle);
  const auto map = PlaneOfBuffer<std::uint8_t>(edgelMap);
  const auto run = Choose(FormFor(vectorLevel, borderWidth, x, y, m, a, map), DetectEdgelsOctantScalar,
                          DetectEdgelsOctantSse2, DetectEdgelsOctantAvx2);
  return run(context, x, y, m, a, map, seedList, low, high, subpixel, angleAccuracy, magnitudeType, clearMagnitude,
             clearAngle);
}

std::int64_t DetectContourEdgels(int vectorLevel, const FilterKernelSet* context, ZavId magnitude, ZavId angle,
                                 ZavId edgelMap, SeedList& seedList, double low, double high, bool subpixel,
                                 std::uint64_t borderWidth) {
  const auto m = PlaneOfBuffer<std::uint16_t>(magnitude);
  const auto a = PlaneOfBuffer<std::uint8_t>(angle);
  const auto map = PlaneOfBuffer<std::uint8_t>(edgelMap);
  const auto run = Choose(FormFor(vectorLevel, borderWidth, m, a, map), DetectContourEdgelsScalar,
                          DetectContourEdgelsSse2, DetectContourEdgelsAvx2);
  return run(context, m, a, map, seedList, low, high, subpixel, borderWidth);
}

std::int64_t DetectContourEdgelsFloat(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth) {
  // The plane arguments select the kernel overload of the same name, so this is no recursion.
  return DetectContourEdgelsFloat(context, PlaneOfBuffer<float>(magnitude), PlaneOfBuffer<float>(angle),
                                  PlaneOfBuffer<float>(edgelMap), seedList, low, high, subpixel, borderWidth);
}

std::int64_t DetectContourEdgelsXY(int vectorLevel, ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                   SeedList& seedList, double low, double high, bool subpixel,
                                   std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  const auto x = PlaneOfBuffer<std::int16_t>(dX);
  const auto y = PlaneOfBuffer<std::int16_t>(dY);
  // Not const, because id 0 is replaced below, before FormFor takes the smallest size; a 0 by 0
  // plane there would bring the common size to 0. A nonzero id whose pixels have the wrong type
  // keeps its empty plane.
  auto m = PlaneOfBuffer<std::uint16_t>(magnitude);
  const auto a = PlaneOfBuffer<std::uint8_t>(angle);
  const auto map = PlaneOfBuffer<std::uint8_t>(edgelMap);
  // Without a magnitude image: a plane of the derivatives' size without pixels.
  if (magnitude == 0) m = {nullptr, 0, x.width, x.height};
  const auto run = Choose(FormFor(vectorLevel, borderWidth, x, y, m, a, map), DetectContourEdgelsXYScalar,
                          DetectContourEdgelsXYSse2, DetectContourEdgelsXYAvx2);
  return run(x, y, m, a, map, seedList, low, high, subpixel, borderWidth, clearMagnitude, clearAngle);
}

std::int64_t DetectContourEdgelsXYFloat(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                        SeedList& seedList, double low, double high, bool subpixel,
                                        std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  // Unlike the 16-bit entry point, magnitude 0 gets no plane of the derivatives' size here; the
  // kernel receives a 0 by 0 one.
  return DetectContourEdgelsXYFloat(PlaneOfBuffer<float>(dX), PlaneOfBuffer<float>(dY), PlaneOfBuffer<float>(magnitude),
                                    PlaneOfBuffer<float>(angle), PlaneOfBuffer<float>(edgelMap), seedList, low, high,
                                    subpixel, borderWidth, clearMagnitude, clearAngle);
}

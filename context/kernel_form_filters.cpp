// Kernel forms of the recursive contour filters.
#include "context/kernel_form_filters.h"

#include <algorithm>
#include <cmath>

#include "context/kernel_filters_3x3.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

namespace {

constexpr uint64_t kNoSideLimit = 0x7FFFFFFF;
constexpr int64_t kFloatKernelBits = 16;

int64_t IntegerKernelType(uint32_t data_class) { return 0x8000000 | KernelBitsForDataClass(data_class); }

}  // namespace

int64_t KernelBitsForDataClass(uint32_t data_class) {
  switch (data_class) {
    case 0:
    case 1: return 8;
    case 2:
    case 3: return 16;
    case 4:
    case 5: return 32;
    default: return 0;
  }
}

ContourKernelFormFilter::ContourKernelFormFilter(ZavId on_system, DerivativeOperator* member)
    : ContourDerivativeFilter(on_system), member_(member) {}

ContourKernelFormFilter::~ContourKernelFormFilter() {
  for (ZavId* kernel : {&xKernelInteger, &yKernelInteger, &xKernelFloat, &yKernelFloat}) {
    if (*kernel != 0) ZavBufferFree(*kernel);
    *kernel = 0;
  }
  delete member_;
}

ZavId& ContourKernelFormFilter::Slot(int64_t output, bool float_kernel) {
  if (output == 0) return float_kernel ? xKernelFloat : xKernelInteger;
  return float_kernel ? yKernelFloat : yKernelInteger;
}

ContourKernelFormFilter::BuildParameters& ContourKernelFormFilter::Parameters(int64_t output, bool float_kernel) {
  return built_[static_cast<size_t>((float_kernel ? 2 : 0) + (output & 1))];
}

void ContourKernelFormFilter::GiveMemberSmoothness(double x, double y) { member_->SetSmoothness(x, y, scale); }

int64_t ContourKernelFormFilter::KernelSize(int64_t output, int64_t bit_depth, int64_t* size_x, int64_t* size_y,
                                            int64_t minimum_x, int64_t minimum_y) {
  const int64_t side = FitKernelSize(output, bit_depth, minimum_x, minimum_y);
  if (size_x != nullptr) *size_x = side;
  if (size_y != nullptr) *size_y = side;
  return side;
}

int64_t ContourKernelFormFilter::FitKernelSize(int64_t output, int64_t bit_depth, int64_t minimum_x,
                                               int64_t minimum_y) {
  truncated_[output & 1] = 0;
  GiveMemberSmoothness(smoothnessX, smoothnessY);
  int64_t side = member_->KernelSize(output, bit_depth, nullptr, nullptr, minimum_x, minimum_y);
  if (maxKernelSize == 0) return std::max<int64_t>(side, 3);
  const auto limit = static_cast<int64_t>(std::min<uint64_t>(maxKernelSize, INT64_MAX));
  // Lower both smoothness values in steps of 1.0 until the kernel fits; a smoothness
  // that would reach 0 ends the search.
  for (double step = 1.0; side > limit; step += 1.0) {
    const double x = smoothnessX - step;
    const double y = smoothnessY - step;
    if (!(x > 0.0) || !(y > 0.0)) break;
    GiveMemberSmoothness(x, y);
    side = member_->KernelSize(output, bit_depth, nullptr, nullptr, minimum_x, minimum_y);
  }
  if (side <= limit) return std::max<int64_t>(side, 3);
  truncated_[output & 1] = 1;
  return std::max<int64_t>(limit, 3);
}

uint64_t ContourKernelFormFilter::EffectiveLimit(uint64_t max_side) const {
  if (max_side >= kNoSideLimit) return maxKernelSize;
  // The largest odd side within the image, at least 3; a smaller limit of its own holds.
  const uint64_t odd = std::max<uint64_t>((max_side & 1) != 0 ? max_side : max_side - 1, 3);
  return maxKernelSize == 0 || maxKernelSize > odd ? odd : maxKernelSize;
}

int64_t ContourKernelFormFilter::AllocateKernelImage(ZavId& slot, int64_t output, bool float_kernel, int64_t minimum_x,
                                                     int64_t minimum_y, uint64_t max_side) {
  if (slot != 0) ZavBufferFree(slot);
  slot = 0;
  const uint64_t saved_limit = maxKernelSize;
  maxKernelSize = EffectiveLimit(max_side);
  const int64_t bits = float_kernel ? kFloatKernelBits : KernelBitsForDataClass(dataMode);
  const int64_t side = FitKernelSize(output, bits, minimum_x, minimum_y);
  const int64_t type = float_kernel ? ZAV_32F : IntegerKernelType(dataMode);
  slot = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, side, side, type, ZAV_ATTR_KERNEL, nullptr);
  if (slot == 0) FatalMemoryError(kBufferMemoryExhaustedText);
  maxKernelSize = saved_limit;
  (output == 0 ? halfKernelX : halfKernelY) = static_cast<uint64_t>(side >> 1);
  return side;
}

ZavId ContourKernelFormFilter::BuildEquivalentKernelImage(int64_t output, bool float_kernel, uint64_t max_side) {
  if (output != 0 && output != 1) return 0;
  ZavId& slot = Slot(output, float_kernel);
  BuildParameters& built = Parameters(output, float_kernel);
  if (slot != 0) {
    const auto side = static_cast<uint64_t>(std::max(ZavBufferInquire(slot, ZAV_BUFFER_SIZE_X, nullptr),
                                                     ZavBufferInquire(slot, ZAV_BUFFER_SIZE_Y, nullptr)));
    if (side > max_side || truncated_[output] != 0) {
      ZavBufferFree(slot);
      slot = 0;
    }
  }
  // The limit a build works under includes the image's side: a kernel cut down for a small
  // image is not reused for a larger one.
  const uint64_t limit = EffectiveLimit(max_side);
  const bool current = built.smoothness_x == smoothnessX && built.smoothness_y == smoothnessY && built.limit == limit &&
                       (float_kernel || built.data_class == dataMode);
  if (slot != 0 && current) {
    SetBorderItems(slot, borderMode, borderValue);
    return slot;
  }
  GiveMemberSmoothness(smoothnessX, smoothnessY);
  AllocateKernelImage(slot, output, float_kernel, 3, 3, max_side);
  // The member writes at the smoothness the fit left it with.
  const int64_t shift = member_->WriteKernelImage(slot, output);
  if (!float_kernel) ZavBufferControl(slot, ZAV_KERNEL_NORMALIZATION, std::ldexp(1.0, static_cast<int>(shift)));
  SetBorderItems(slot, borderMode, borderValue);
  built = {smoothnessX, smoothnessY, limit, dataMode};
  last_build_[output] = {smoothnessX, smoothnessY};
  ever_built_[output] = true;
  return slot;
}

void ContourKernelFormFilter::RefreshKernelHalfSize(int64_t output, bool float_kernel) {
  if (output != 0 && output != 1) return;
  const bool same_smoothness =
      ever_built_[output] && last_build_[output][0] == smoothnessX && last_build_[output][1] == smoothnessY;
  if (same_smoothness && (!float_kernel || Slot(output, true) != 0)) return;
  const int64_t bits = float_kernel ? kFloatKernelBits : KernelBitsForDataClass(dataMode);
  (output == 0 ? halfKernelX : halfKernelY) = static_cast<uint64_t>(FitKernelSize(output, bits, 3, 3) >> 1);
}

int64_t ContourKernelFormFilter::KernelSizeAtDataDepth(int64_t output, bool float_kernel) {
  return FitKernelSize(output, float_kernel ? kFloatKernelBits : KernelBitsForDataClass(dataMode), 3, 3);
}

int64_t ContourKernelFormFilter::CopyContourKernelImage(ZavId destination, int64_t output) {
  if (output != 0 && output != 1) return 0;
  const ZavId kernel = BuildEquivalentKernelImage(output, false, kNoSideLimit);
  const int64_t side = ZavBufferInquire(kernel, ZAV_BUFFER_SIZE_X, nullptr);
  ZavBufferClear(destination, 0.0);
  ZavBufferCopyAt(kernel, destination, (ZavBufferInquire(destination, ZAV_BUFFER_SIZE_X, nullptr) - side) / 2,
                  (ZavBufferInquire(destination, ZAV_BUFFER_SIZE_Y, nullptr) - side) / 2);
  return 0;
}

ContourShenDerivativeFilter::ContourShenDerivativeFilter(ZavId on_system)
    : ContourKernelFormFilter(on_system, new ContourShenFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}

ContourDericheDerivativeFilter::ContourDericheDerivativeFilter(ZavId on_system)
    : ContourKernelFormFilter(on_system, new ContourDericheFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0)) {}

// Edgel detection entry points on core-library buffers: each inquires its
// buffers and runs the kernel on their planes.
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"

std::int64_t DetectEdgelsOctantScalar(const FilterKernelSet* context, ZavId dX, ZavId dY, ZavId magnitude, ZavId angle,
                                      ZavId edgelMap, SeedList& seedList, double low, double high,
                                      std::int32_t subpixel, std::int32_t angleAccuracy, std::int32_t magnitudeType,
                                      bool clearMagnitude, bool clearAngle) {
  return DetectEdgelsOctantScalar(context, PlaneOfBuffer<std::int16_t>(dX), PlaneOfBuffer<std::int16_t>(dY),
                                  PlaneOfBuffer<std::uint16_t>(magnitude), PlaneOfBuffer<std::uint8_t>(angle),
                                  PlaneOfBuffer<std::uint8_t>(edgelMap), seedList, low, high, subpixel, angleAccuracy,
                                  magnitudeType, clearMagnitude, clearAngle);
}

std::int64_t DetectContourEdgelsScalar(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth) {
  return DetectContourEdgelsScalar(context, PlaneOfBuffer<std::uint16_t>(magnitude), PlaneOfBuffer<std::uint8_t>(angle),
                                   PlaneOfBuffer<std::uint8_t>(edgelMap), seedList, low, high, subpixel, borderWidth);
}

std::int64_t DetectContourEdgelsFloat(const FilterKernelSet* context, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth) {
  return DetectContourEdgelsFloat(context, PlaneOfBuffer<float>(magnitude), PlaneOfBuffer<float>(angle),
                                  PlaneOfBuffer<float>(edgelMap), seedList, low, high, subpixel, borderWidth);
}

std::int64_t DetectContourEdgelsXYScalar(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                         SeedList& seedList, double low, double high, bool subpixel,
                                         std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  return DetectContourEdgelsXYScalar(PlaneOfBuffer<std::int16_t>(dX), PlaneOfBuffer<std::int16_t>(dY),
                                     PlaneOfBuffer<std::uint16_t>(magnitude), PlaneOfBuffer<std::uint8_t>(angle),
                                     PlaneOfBuffer<std::uint8_t>(edgelMap), seedList, low, high, subpixel, borderWidth,
                                     clearMagnitude, clearAngle);
}

std::int64_t DetectContourEdgelsXYFloat(ZavId dX, ZavId dY, ZavId magnitude, ZavId angle, ZavId edgelMap,
                                        SeedList& seedList, double low, double high, bool subpixel,
                                        std::uint64_t borderWidth, bool clearMagnitude, bool clearAngle) {
  return DetectContourEdgelsXYFloat(PlaneOfBuffer<float>(dX), PlaneOfBuffer<float>(dY), PlaneOfBuffer<float>(magnitude),
                                    PlaneOfBuffer<float>(angle), PlaneOfBuffer<float>(edgelMap), seedList, low, high,
                                    subpixel, borderWidth, clearMagnitude, clearAngle);
}

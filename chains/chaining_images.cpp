// Chaining on the core library's image buffers: the entry of the extraction engines.
#include <algorithm>
#include <cstdint>

#include "chains/edgel_chaining.h"
#include "zav_platform.h"

namespace {

constexpr int64_t kFloatType = 0x48000020;

int64_t Inquire(ZavId buffer, int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

const void* HostAddress(ZavId buffer) {
  int64_t address = 0;
  ZavBufferInquire(buffer, ZAV_BUFFER_HOST_ADDRESS, &address);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
}

}  // namespace

int64_t SelectSubpixelCorrection(SeedAddresses seeds, ZavId map, ZavId angle, ZavId magnitude, int64_t edgel_count,
                                 EdgeSet& set, uint8_t single_band, uint32_t forward_neighbours, uint32_t method,
                                 int32_t correction_class) {
  ChainingPlanes planes;
  planes.map = const_cast<void*>(HostAddress(map));
  planes.angle = HostAddress(angle);
  planes.magnitude = magnitude != 0 ? HostAddress(magnitude) : nullptr;
  planes.pitch = Inquire(map, ZAV_BUFFER_PITCH);
  planes.width = Inquire(map, ZAV_BUFFER_SIZE_X);
  planes.height = Inquire(map, ZAV_BUFFER_SIZE_Y);
  planes.float_mode = Inquire(map, ZAV_BUFFER_TYPE) == kFloatType;
  // Each image is read through its own pitch, and the chained pixels are those both the
  // map and the angle image cover: without work-buffer padding the map is allocated
  // wider than the image (its width rounded up to 16), with padding it is a view of the
  // exact width in a wider parent; both give the same edges.
  planes.angle_pitch = Inquire(angle, ZAV_BUFFER_PITCH);
  if ((Inquire(angle, ZAV_BUFFER_TYPE) == kFloatType) != planes.float_mode) {
    planes.angle = nullptr;
  } else {
    planes.width = std::min(planes.width, Inquire(angle, ZAV_BUFFER_SIZE_X));
    planes.height = std::min(planes.height, Inquire(angle, ZAV_BUFFER_SIZE_Y));
  }
  // The magnitudes that the guided methods compare (16-bit in integer mode) have a pitch
  // of their own.
  planes.magnitude_pitch = planes.magnitude != nullptr ? Inquire(magnitude, ZAV_BUFFER_PITCH) : 0;
  if (planes.magnitude != nullptr &&
      (planes.magnitude_pitch < planes.width || Inquire(magnitude, ZAV_BUFFER_SIZE_X) < planes.width ||
       Inquire(magnitude, ZAV_BUFFER_SIZE_Y) < planes.height ||
       Inquire(magnitude, ZAV_BUFFER_TYPE) != (planes.float_mode ? kFloatType : 16))) {
    planes.magnitude = nullptr;
  }
  return ChainEdgels(seeds, planes, edgel_count, set, forward_neighbours, method, correction_class, single_band,
                     FindSubpixelCorrectionTable(correction_class));
}

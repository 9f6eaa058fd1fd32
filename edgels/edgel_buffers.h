// Image buffers of the core library as the planes the edgel kernels read.
#pragma once

#include <cstdint>
#include <type_traits>

#include "edgels/edgel_image.h"
#include "platform/core/zav_core.h"

// The plane of a buffer through its descriptor (size, pitch, host address).
// A missing buffer, or one whose pixels are not T-sized (a 16-bit kernel
// handed a float image), gives an empty plane, so a kernel touches nothing.
template <class T>
ImagePlane<T> PlaneOfBuffer(ZavId buffer) {
  if (buffer == 0) return {};
  const auto* d =
      reinterpret_cast<const ZavBufferDescriptor*>(ZavBufferInquire(buffer, ZAV_BUFFER_DESCRIPTOR, nullptr));
  if (d == nullptr || d->host == nullptr) return {};
  const std::int64_t type = ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr);
  const bool isFloat = (type & ZAV_FLOAT) != 0;
  const std::int64_t depth = type & ~ZAV_TYPE_FLAGS;
  if (depth != static_cast<std::int64_t>(8 * sizeof(T)) || isFloat != std::is_floating_point_v<T>) return {};
  return {static_cast<T*>(d->host), d->pitch, d->sizeX, d->sizeY};
}

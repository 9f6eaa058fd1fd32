// Images shared by the benchmark programs.
#pragma once

#include <cstdint>

#include "platform/core/zav_core.h"

namespace bench {

// A size x height (height < 0: size x size) 8-bit image of pseudo-random grey values, the
// same on every run.
inline ZavId NoiseImage(std::int64_t size, std::int64_t height = -1) {
  const std::int64_t rows = height < 0 ? size : height;
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, rows, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  auto* host = reinterpret_cast<std::uint8_t*>(
      static_cast<std::intptr_t>(ZavBufferInquire(image, ZAV_BUFFER_HOST_ADDRESS, nullptr)));
  const std::int64_t pitch = ZavBufferInquire(image, ZAV_BUFFER_PITCH, nullptr);
  std::uint32_t state = 12345;
  for (std::int64_t y = 0; y < rows; ++y) {
    for (std::int64_t x = 0; x < size; ++x) {
      state = state * 1664525u + 1013904223u;
      host[y * pitch + x] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  return image;
}

}  // namespace bench

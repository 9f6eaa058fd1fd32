// Small helpers for tests that build stand-in image buffers and read them back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/zav_core.h"

namespace test {

inline std::int64_t Inquire(ZavId image, std::int64_t item) { return ZavBufferInquire(image, item, nullptr); }

template <typename T>
T* Host(ZavId image) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(Inquire(image, ZAV_BUFFER_HOST_ADDRESS)));
}

// A one-band image filled from f(x, y).
template <typename T, typename F>
ZavId MakeImage(std::int64_t width, std::int64_t height, std::int64_t type, F f) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, type, ZAV_ATTR_PROC, nullptr);
  T* host = Host<T>(image);
  const std::int64_t pitch = Inquire(image, ZAV_BUFFER_PITCH);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      host[y * pitch + x] = static_cast<T>(f(x, y));
    }
  }
  return image;
}

// Pixel (x, y) of band `band` of an image, as a double.
template <typename T>
double Pixel(ZavId image, std::int64_t x, std::int64_t y, std::int64_t band = 0) {
  ZavId view = image;
  if (Inquire(image, ZAV_BUFFER_BANDS) > 1) {
    view = ZavBufferChildColor(image, band, nullptr);
  }
  const double value = Host<T>(view)[y * Inquire(view, ZAV_BUFFER_PITCH) + x];
  if (view != image) {
    ZavBufferFree(view);
  }
  return value;
}

// Every pixel of band 0 of a one-band image, row after row.
template <typename T>
std::vector<double> Pixels(ZavId image) {
  const std::int64_t width = Inquire(image, ZAV_BUFFER_SIZE_X);
  const std::int64_t height = Inquire(image, ZAV_BUFFER_SIZE_Y);
  const std::int64_t pitch = Inquire(image, ZAV_BUFFER_PITCH);
  const T* host = Host<T>(image);
  std::vector<double> out;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      out.push_back(host[y * pitch + x]);
    }
  }
  return out;
}

}  // namespace test

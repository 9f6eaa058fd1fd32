// A plain view of one image plane in host memory: the kernels of edgel
// detection and of the threshold histograms work on these.
#pragma once

#include <algorithm>
#include <cstdint>

// Pixel (x, y) is data[y * pitch + x]; pitch is in pixels.
template <class T>
struct ImagePlane {
  T* data = nullptr;
  std::int64_t pitch = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  T* Row(std::int64_t y) const { return data + y * pitch; }
  T& At(std::int64_t x, std::int64_t y) const { return data[y * pitch + x]; }
};

// Sets every pixel of the plane (pitch padding excluded) to the value.
template <class T>
void FillPlane(const ImagePlane<T>& plane, T value) {
  // The sizes are read once: a byte store could alias them, which would keep
  // the loop from becoming one fill per row.
  const ImagePlane<T> p = plane;
  for (std::int64_t y = 0; y < p.height; ++y) std::fill_n(p.Row(y), p.width, value);
}

// A plain view of one image plane in host memory: the kernels of edgel
// detection and of the threshold histograms work on these.
#pragma once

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
  for (std::int64_t y = 0; y < plane.height; ++y) {
    T* row = plane.Row(y);
    for (std::int64_t x = 0; x < plane.width; ++x) row[x] = value;
  }
}

// Small images for the edgel tests: pixels in a vector with a pitch wider
// than the width, so that a kernel that ignores the pitch shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "edgels/edgel_image.h"
#include "edgels/seed_list.h"

template <class T>
struct TestPlane {
  static constexpr std::int64_t kPad = 3;
  std::int64_t width, height;
  std::vector<T> pixels;

  TestPlane(std::int64_t w, std::int64_t h, T fill = T{})
      : width(w), height(h), pixels(static_cast<std::size_t>((w + kPad) * h), fill) {}
  // Rows given top to bottom.
  TestPlane(std::initializer_list<std::initializer_list<T>> rows)
      : TestPlane(static_cast<std::int64_t>(rows.begin()->size()), static_cast<std::int64_t>(rows.size())) {
    std::int64_t y = 0;
    for (const auto& row : rows) {
      std::int64_t x = 0;
      for (T v : row) At(x++, y) = v;
      ++y;
    }
  }
  ImagePlane<T> Plane() { return {pixels.data(), width + kPad, width, height}; }
  T& At(std::int64_t x, std::int64_t y) { return pixels[static_cast<std::size_t>(y * (width + kPad) + x)]; }
  void Fill(T v) {
    for (std::int64_t y = 0; y < height; ++y)
      for (std::int64_t x = 0; x < width; ++x) At(x, y) = v;
  }
};

// The seeds as (x, y) positions in the given plane, in list order.
template <class T>
std::vector<std::pair<std::int64_t, std::int64_t>> SeedPositions(const SeedList& seeds, TestPlane<T>& map) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (std::int64_t i = 0; i < seeds.Count(); ++i) {
    const auto offset = static_cast<const T*>(seeds.Data()[i]) - map.pixels.data();
    out.emplace_back(offset % (map.width + TestPlane<T>::kPad), offset / (map.width + TestPlane<T>::kPad));
  }
  return out;
}

// Offset byte of a kept pixel as rounding theory gives it: 65 plus 128 times
// the vertex (u - l)/(2D) of the parabola through (-1, l), (0, a), (+1, u),
// rounded to the nearest integer with halves up.
inline int ModelOffsetByte(double a, double l, double u) {
  const double d = 2 * a - l - u;
  if (d == 0) return 65;
  return static_cast<int>(std::floor(65.0 + 128.0 * (u - l) / (2.0 * d) + 0.5));
}

inline int ModelSqrt(double i) { return static_cast<int>(std::floor(256.0 * std::sqrt(i) + 0.5)); }

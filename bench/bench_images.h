// Images shared by the benchmark programs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

namespace bench {

// A photograph-like 8-bit scene of the given side: a smoothly lit background
// (value noise over several scales), overlapping objects of every size from a few
// pixels to about a hundred (disks, ellipses, rotated boxes) at random grey levels
// with anti-aliased borders, fine texture and sensor noise. Its edge density (about
// 52,000 chained edgels per megapixel with the default calculation) does not depend
// on the side, like a photograph tiled to a larger size. The same on every run.
struct PhotoLikeScene {
  std::int64_t side = 0;
  std::vector<std::uint8_t> pixels;  // side x side, rows packed
};

inline PhotoLikeScene MakePhotoLikeScene(std::int64_t side) {
  struct Random {
    std::uint64_t state;
    double Uniform() {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    }
  };
  const auto n = static_cast<std::size_t>(side * side);
  std::vector<float> level(n);
  // Background: bilinear value noise at cells of 256, 64 and 16 pixels.
  Random noise{2026};
  for (const auto& [cell, amplitude] : {std::pair{256.0, 70.0}, std::pair{64.0, 30.0}, std::pair{16.0, 8.0}}) {
    const auto cells = static_cast<std::int64_t>(static_cast<double>(side) / cell) + 2;
    std::vector<float> grid(static_cast<std::size_t>(cells * cells));
    for (float& g : grid) g = static_cast<float>(amplitude * (noise.Uniform() - 0.5));
    for (std::int64_t y = 0; y < side; ++y) {
      const double fy = static_cast<double>(y) / cell;
      const auto gy = static_cast<std::int64_t>(fy);
      const double ty = fy - static_cast<double>(gy);
      for (std::int64_t x = 0; x < side; ++x) {
        const double fx = static_cast<double>(x) / cell;
        const auto gx = static_cast<std::int64_t>(fx);
        const double tx = fx - static_cast<double>(gx);
        const auto at = [&](std::int64_t i, std::int64_t j) { return grid[static_cast<std::size_t>(j * cells + i)]; };
        const double top = at(gx, gy) * (1.0 - tx) + at(gx + 1, gy) * tx;
        const double bottom = at(gx, gy + 1) * (1.0 - tx) + at(gx + 1, gy + 1) * tx;
        level[static_cast<std::size_t>(y * side + x)] += static_cast<float>(top * (1.0 - ty) + bottom * ty);
      }
    }
  }
  for (float& v : level) v += 110.0f;
  // Objects: a rotated ellipse (a disk when both radii agree) or box, coverage from the
  // signed distance to its border, one pixel of anti-aliasing.
  Random shapes{77};
  const auto objects = static_cast<std::int64_t>(static_cast<double>(side * side) * 4.8e-3);
  for (std::int64_t k = 0; k < objects; ++k) {
    const double cx = shapes.Uniform() * static_cast<double>(side);
    const double cy = shapes.Uniform() * static_cast<double>(side);
    const double a = 3.0 * std::pow(16.0, shapes.Uniform());  // 3 .. 48 pixels, log-uniform
    const double b = a * (0.35 + 0.65 * shapes.Uniform());
    const double turn = 3.14159265358979 * shapes.Uniform();
    const bool box = shapes.Uniform() < 0.35;
    const double target = 20.0 + 215.0 * shapes.Uniform();
    const double c = std::cos(turn), s = std::sin(turn);
    const auto x0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(cx - a - 2.0));
    const auto x1 = std::min<std::int64_t>(side - 1, static_cast<std::int64_t>(cx + a + 2.0));
    const auto y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(cy - a - 2.0));
    const auto y1 = std::min<std::int64_t>(side - 1, static_cast<std::int64_t>(cy + a + 2.0));
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
        const double u = c * dx + s * dy, v = c * dy - s * dx;
        double inside;  // distance inside the border, roughly in pixels
        if (box) {
          inside = std::min(a - std::abs(u), b - std::abs(v));
        } else {
          const double r = std::sqrt((u * u) / (a * a) + (v * v) / (b * b));
          inside = (1.0 - r) * b;
        }
        const double coverage = std::clamp(inside + 0.5, 0.0, 1.0);
        if (coverage <= 0.0) continue;
        float& p = level[static_cast<std::size_t>(y * side + x)];
        p = static_cast<float>(p * (1.0 - coverage) + target * coverage);
      }
    }
  }
  PhotoLikeScene scene{side, std::vector<std::uint8_t>(n)};
  Random grain{5};
  for (std::size_t i = 0; i < n; ++i) {
    const double v = level[i] + 6.0 * (grain.Uniform() + grain.Uniform() - 1.0);
    scene.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
  }
  return scene;
}

}  // namespace bench

// Synthetic 8-bit grey images with known geometry: anti-aliased disks, half-planes and
// rectangles, a ramp and light noise from a fixed seed, plus the distances of points to the
// true contours. Shared by the example program, the end-to-end tests and the benchmark.
//
// Coordinates: pixel (i, j) is the unit square centred on (i, j), x along the columns and y
// along the rows (downwards), the convention in which the module reports its edgels. A shape
// covers a pixel by the exact (half-planes, rectangles) or numerically integrated (disks)
// fraction of that square's area, so its contour is known to far better than 0.01 pixel.
#ifndef ZEDGE_EXAMPLES_SYNTHETIC_SCENES_H
#define ZEDGE_EXAMPLES_SYNTHETIC_SCENES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace scenes {

// An 8-bit grey image in host memory, rows packed.
struct GreyImage {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;
};

// A grey image being painted, in doubles so that shapes blend before one final rounding.
class Canvas {
 public:
  Canvas(int64_t width, int64_t height, double background)
      : width_(width),
        height_(height),
        values_(static_cast<size_t>(std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0)), background) {}

  int64_t width() const { return width_; }
  int64_t height() const { return height_; }
  double& at(int64_t x, int64_t y) { return values_[static_cast<size_t>(y * width_ + x)]; }

  // Blends level into every pixel by the fraction of it the shape covers.
  template <typename Coverage>
  void Paint(double level, const Coverage& coverage) {
    PaintWithin(level, -1.0, -1.0, static_cast<double>(width_), static_cast<double>(height_), coverage);
  }

  // The same for a shape that lies inside the box (x0, y0)-(x1, y1): only the pixels that
  // meet the box are visited.
  template <typename Coverage>
  void PaintWithin(double level, double x0, double y0, double x1, double y1, const Coverage& coverage) {
    const int64_t i0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x0)));
    const int64_t j0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y0)));
    const int64_t i1 = std::min<int64_t>(width_ - 1, static_cast<int64_t>(std::ceil(x1)));
    const int64_t j1 = std::min<int64_t>(height_ - 1, static_cast<int64_t>(std::ceil(y1)));
    for (int64_t y = j0; y <= j1; ++y) {
      for (int64_t x = i0; x <= i1; ++x) {
        const double c = coverage(x, y);
        if (c > 0.0) at(x, y) = at(x, y) * (1.0 - c) + level * c;
      }
    }
  }

  // Rounds to the nearest grey level and clamps to 0..255.
  GreyImage ToImage() const {
    GreyImage image{width_, height_, std::vector<uint8_t>(values_.size())};
    for (size_t i = 0; i < values_.size(); ++i)
      image.pixels[i] = static_cast<uint8_t>(std::clamp(std::floor(values_[i] + 0.5), 0.0, 255.0));
    return image;
  }

 private:
  int64_t width_;
  int64_t height_;
  std::vector<double> values_;
};

// Length of the overlap of [a0, a1] with [b0, b1] (0 when they do not meet).
inline double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// ---- Disk ----

struct Disk {
  double cx = 0.0;
  double cy = 0.0;
  double radius = 0.0;

  double DistanceTo(double x, double y) const { return std::abs(std::hypot(x - cx, y - cy) - radius); }

  // Blends level into the pixels the disk covers.
  void PaintOn(Canvas& canvas, double level) const {
    canvas.PaintWithin(level, cx - radius - 1.0, cy - radius - 1.0, cx + radius + 1.0, cy + radius + 1.0,
                       [this](int64_t x, int64_t y) { return Coverage(x, y); });
  }

  // Fraction of pixel (i, j) inside the disk. Pixels whose centre lies farther than half a
  // diagonal from the circle are wholly in or out; the others are integrated over x with the
  // exact chord length in y (midpoint rule, 512 columns: the area error stays below 1e-5).
  double Coverage(int64_t i, int64_t j) const {
    const double px = static_cast<double>(i);
    const double py = static_cast<double>(j);
    const double d = std::hypot(px - cx, py - cy) - radius;
    if (d >= 0.7072) return 0.0;
    if (d <= -0.7072) return 1.0;
    constexpr int kColumns = 512;
    double area = 0.0;
    for (int k = 0; k < kColumns; ++k) {
      const double u = px - 0.5 + (k + 0.5) / kColumns;
      const double h2 = radius * radius - (u - cx) * (u - cx);
      if (h2 <= 0.0) continue;
      const double h = std::sqrt(h2);
      area += Overlap(cy - h, cy + h, py - 0.5, py + 0.5);
    }
    return area / kColumns;
  }
};

// ---- Half-plane ----

// The points p with n · (p - point) < 0, n = (cos a, sin a): the straight edge through point
// whose normal has the angle a (degrees, x towards y); the covered side lies against n.
struct HalfPlane {
  double px = 0.0;
  double py = 0.0;
  double normal_degrees = 0.0;

  double nx() const { return std::cos(normal_degrees * std::numbers::pi / 180.0); }
  double ny() const { return std::sin(normal_degrees * std::numbers::pi / 180.0); }
  double SignedDistance(double x, double y) const { return nx() * (x - px) + ny() * (y - py); }
  double DistanceTo(double x, double y) const { return std::abs(SignedDistance(x, y)); }

  // Exact fraction of pixel (i, j) on the covered side. Projected on n, a point spread
  // uniformly over the pixel is the sum of two uniform variables of widths |nx| and |ny|: its
  // distribution function is piecewise quadratic, evaluated here at the pixel centre's
  // distance to the line.
  double Coverage(int64_t i, int64_t j) const {
    const double d = -SignedDistance(static_cast<double>(i), static_cast<double>(j));
    const double a = std::min(std::abs(nx()), std::abs(ny()));
    const double b = std::max(std::abs(nx()), std::abs(ny()));
    const double outer = (a + b) / 2.0;
    const double inner = (b - a) / 2.0;
    auto below = [&](double t) {  // P(w < t) for t <= -inner
      if (t <= -outer) return 0.0;
      return (t + outer) * (t + outer) / (2.0 * a * b);
    };
    if (d <= -inner) return below(d);
    if (d >= inner) return 1.0 - below(-d);
    return a / (2.0 * b) + (d + inner) / b;
  }
};

// ---- Axis-aligned rectangle ----

struct Rectangle {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  double Coverage(int64_t i, int64_t j) const {
    const double px = static_cast<double>(i);
    const double py = static_cast<double>(j);
    return Overlap(x0, x1, px - 0.5, px + 0.5) * Overlap(y0, y1, py - 0.5, py + 0.5);
  }

  void PaintOn(Canvas& canvas, double level) const {
    canvas.PaintWithin(level, x0 - 1.0, y0 - 1.0, x1 + 1.0, y1 + 1.0,
                       [this](int64_t x, int64_t y) { return Coverage(x, y); });
  }
};

// ---- Noise ----

// A small fixed-seed generator (splitmix64), so that images are the same on every compiler
// and standard library.
class NoiseSource {
 public:
  explicit NoiseSource(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1).
  double Uniform() { return (static_cast<double>(Next() >> 11) + 0.5) / 9007199254740992.0; }
  // Standard normal (Box-Muller).
  double Normal() {
    const double r = std::sqrt(-2.0 * std::log(Uniform()));
    return r * std::cos(2.0 * std::numbers::pi * Uniform());
  }

 private:
  uint64_t state_;
};

// Adds normal noise of the given standard deviation (grey levels) to every pixel.
inline void AddNoise(Canvas& canvas, double sigma, uint64_t seed) {
  NoiseSource noise(seed);
  for (int64_t y = 0; y < canvas.height(); ++y)
    for (int64_t x = 0; x < canvas.width(); ++x) canvas.at(x, y) += sigma * noise.Normal();
}

// ---- Ready-made images ----

inline GreyImage DiskImage(int64_t width, int64_t height, const Disk& disk, double outside, double inside) {
  Canvas canvas(width, height, outside);
  disk.PaintOn(canvas, inside);
  return canvas.ToImage();
}

inline GreyImage HalfPlaneImage(int64_t width, int64_t height, const HalfPlane& plane, double outside, double inside) {
  Canvas canvas(width, height, outside);
  canvas.Paint(inside, [&](int64_t x, int64_t y) { return plane.Coverage(x, y); });
  return canvas.ToImage();
}

// The example's scene, scaled to the image size: a horizontal ramp in the background, three
// disks, a rectangle, and light noise (sigma 2 grey levels, seed 2026).
inline GreyImage DemoScene(int64_t width, int64_t height) {
  Canvas canvas(width, height, 0.0);
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) canvas.at(x, y) = 40.0 + 60.0 * static_cast<double>(x) / std::max(1.0, w - 1.0);
  const double unit = std::min(w, h);
  const Disk disks[] = {{0.25 * w + 0.3, 0.30 * h + 0.6, 0.16 * unit},
                        {0.70 * w + 0.1, 0.28 * h + 0.2, 0.11 * unit},
                        {0.78 * w + 0.7, 0.72 * h + 0.4, 0.07 * unit}};
  const double disk_levels[] = {210.0, 170.0, 230.0};
  for (size_t k = 0; k < 3; ++k) disks[k].PaintOn(canvas, disk_levels[k]);
  const Rectangle rectangle{0.15 * w + 0.4, 0.62 * h + 0.3, 0.55 * w + 0.8, 0.86 * h + 0.5};
  rectangle.PaintOn(canvas, 15.0);
  AddNoise(canvas, 2.0, 2026);
  return canvas.ToImage();
}

// A busier scene for timing: the ramp, then in every cell of 64 x 64 pixels a disk or a
// rectangle of varying size and contrast, and light noise (sigma 2, seed 2026).
inline GreyImage BusyScene(int64_t width, int64_t height) {
  Canvas canvas(width, height, 0.0);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      canvas.at(x, y) = 40.0 + 60.0 * static_cast<double>(x) / std::max(1.0, static_cast<double>(width - 1));
  NoiseSource layout(77);
  constexpr double kCell = 64.0;
  for (double cy = kCell / 2; cy + kCell / 2 <= static_cast<double>(height); cy += kCell) {
    for (double cx = kCell / 2; cx + kCell / 2 <= static_cast<double>(width); cx += kCell) {
      const double size = 8.0 + 20.0 * layout.Uniform();
      const double level = 120.0 + 130.0 * layout.Uniform();
      const double jx = layout.Uniform() - 0.5;
      const double jy = layout.Uniform() - 0.5;
      if (layout.Uniform() < 0.7)
        Disk{cx + jx, cy + jy, size}.PaintOn(canvas, level);
      else
        Rectangle{cx + jx - size, cy + jy - 0.6 * size, cx + jx + size, cy + jy + 0.6 * size}.PaintOn(canvas, level);
    }
  }
  AddNoise(canvas, 2.0, 2026);
  return canvas.ToImage();
}

}  // namespace scenes

#endif

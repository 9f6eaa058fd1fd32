// Hand-built ridges and valleys for the crest tests: lines with a Gaussian cross-section
// on a 64 x 64 image, each pixel the mean of 8 x 8 samples over its area (pixel (x, y)
// covers x - 0.5 .. x + 0.5 and y - 0.5 .. y + 0.5, so that its centre is (x, y), the
// convention of the edgel positions).
#ifndef ZEDGE_TESTS_END_TO_END_CREST_LINE_SCENES_H
#define ZEDGE_TESTS_END_TO_END_CREST_LINE_SCENES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "examples/synthetic_scenes.h"

namespace e2e {

inline constexpr int64_t kLineSceneSize = 64;

// Signed distance of a point from a centre line.
using LineDistance = std::function<double(double, double)>;

// Depth of the lines at every pixel of a square image, 0 (background) to 1 (on a centre
// line), row by row: the cross-section is Gaussian with the given full width at half
// depth; where lines cross the deeper one counts.
inline std::vector<double> LineDepths(const std::vector<LineDistance>& distances, double width,
                                      int64_t side = kLineSceneSize) {
  const double sigma = width / 2.3548200450309493;
  std::vector<double> depths(static_cast<size_t>(side * side));
  for (int64_t y = 0; y < side; ++y) {
    for (int64_t x = 0; x < side; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
          const double px = static_cast<double>(x) - 0.5 + (sx + 0.5) / 8.0;
          const double py = static_cast<double>(y) - 0.5 + (sy + 0.5) / 8.0;
          double depth = 0.0;
          for (const auto& d : distances) {
            const double t = d(px, py) / sigma;
            depth = std::max(depth, std::exp(-0.5 * t * t));
          }
          sum += depth;
        }
      }
      depths[static_cast<size_t>(y * side + x)] = sum / 64.0;
    }
  }
  return depths;
}

// The grey level of a depth between the background and the line's own level.
inline double LineGrey(double depth, double background, double line) {
  return background + (line - background) * depth;
}

// The lines as an 8-bit image, each grey level rounded to the nearest integer.
inline scenes::GreyImage PaintLines(const std::vector<LineDistance>& distances, double width, double background,
                                    double line) {
  const std::vector<double> depths = LineDepths(distances, width);
  scenes::GreyImage image{kLineSceneSize, kLineSceneSize, std::vector<uint8_t>(depths.size())};
  for (size_t i = 0; i < depths.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(std::lround(LineGrey(depths[i], background, line)));
  return image;
}

// Signed distance to the straight line through the image centre (31.5, 31.5) at an angle
// (degrees, counter-clockwise as seen, y down), moved by the offset along its normal
// (-sin, -cos).
inline LineDistance StraightLine(double degrees, double offset = 0.0) {
  const double phi = degrees * std::numbers::pi / 180.0;
  const double c = (kLineSceneSize - 1) / 2.0;
  return [=](double x, double y) { return -(x - c) * std::sin(phi) - (y - c) * std::cos(phi) - offset; };
}

inline LineDistance Circle(double radius) {
  const double c = (kLineSceneSize - 1) / 2.0 + 0.3;
  return [=](double x, double y) { return std::hypot(x - c, y - c) - radius; };
}

}  // namespace e2e

#endif  // ZEDGE_TESTS_END_TO_END_CREST_LINE_SCENES_H

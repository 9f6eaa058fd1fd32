// Edge records built from point lists, and the known shapes the feature kernel tests
// measure.
#ifndef ZEDGE_TESTS_FEATURES_EDGE_SHAPES_H
#define ZEDGE_TESTS_FEATURES_EDGE_SHAPES_H

#include <cmath>
#include <memory>
#include <vector>

#include "result/edge_record.h"

inline constexpr double kPi = 3.14159265358979323846;

// A record whose pixel edgels (and current view) are the given points.
inline std::unique_ptr<EdgeRecord> MakeEdge(const std::vector<EdgePoint>& points) {
  auto edge = std::make_unique<EdgeRecord>();
  edge->pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  return edge;
}

// n points evenly spaced on a circle, counter-clockwise in raw coordinates from angle 0.
inline std::vector<EdgePoint> SampledCircle(double cx, double cy, double r, int n) {
  std::vector<EdgePoint> points;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * kPi * k / n;
    points.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return points;
}

// Closed chain of unit steps round the rectangle [x0, x0 + w] x [y0, y0 + h], from the
// top-left corner to the right, down, back left and up (the start is not repeated).
inline std::vector<EdgePoint> RectangleOutline(int x0, int y0, int w, int h) {
  std::vector<EdgePoint> points;
  for (int x = x0; x <= x0 + w; ++x) points.push_back({double(x), double(y0)});
  for (int y = y0 + 1; y <= y0 + h; ++y) points.push_back({double(x0 + w), double(y)});
  for (int x = x0 + w - 1; x >= x0; --x) points.push_back({double(x), double(y0 + h)});
  for (int y = y0 + h - 1; y > y0; --y) points.push_back({double(x0), double(y)});
  return points;
}

// The points turned by deg degrees counter-clockwise as the image is seen (y down)
// about (cx, cy).
inline std::vector<EdgePoint> Rotated(const std::vector<EdgePoint>& points, double cx, double cy, double deg) {
  const double a = deg * kPi / 180.0;
  std::vector<EdgePoint> out;
  for (const EdgePoint& p : points) {
    const double u = p.x - cx;
    const double v = p.y - cy;
    out.push_back({cx + u * std::cos(a) + v * std::sin(a), cy - u * std::sin(a) + v * std::cos(a)});
  }
  return out;
}

#endif

#include "features/convex_perimeter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "features/edge_shapes.h"

namespace {

double Perimeter(const std::vector<EdgePoint>& points, double n = 8) {
  auto edge = MakeEdge(points);
  double p = -1;
  ComputeConvexPerimeter(*edge, n, p);
  return p;
}

TEST(ConvexPerimeter, SmallChains) {
  EXPECT_EQ(Perimeter({{3, 3}}), 0.0);
  EXPECT_EQ(Perimeter({{0, 0}, {10, 0}}), 20.0);  // there and back
  for (double n : {4.0, 8.0}) EXPECT_NEAR(Perimeter({{0, 5}, {5, 0}, {10, 5}, {5, 10}}, n), 4 * std::sqrt(50.0), 1e-12);
  // One direction: twice the distance between the first smallest-x and largest-x edgels.
  EXPECT_NEAR(Perimeter({{0, 0}, {2, 3}, {4, 1}, {0, 5}}, 1), 2 * std::sqrt(17.0), 1e-12);
}

TEST(ConvexPerimeter, ConvexContoursGiveTheirHullPolygon) {
  EXPECT_NEAR(Perimeter(RectangleOutline(10, 10, 10, 5)), 30.0, 1e-12);
  // Turned rectangle: eight directions find the four corners, so the hull perimeter.
  EXPECT_NEAR(Perimeter(Rotated(RectangleOutline(0, 0, 20, 10), 10, 5, 30)), 60.0, 1e-9);
  // Sampled circle: the polygon through the 16 caliper edgels (an inscribed polygon of
  // the 100 samples, below 2 pi r).
  const auto circle = SampledCircle(50, 50, 20, 100);
  const double p = Perimeter(circle);
  EXPECT_NEAR(p, 124.84594962459462, 1e-9);
  EXPECT_LT(p, 2 * kPi * 20);
}

TEST(ConvexPerimeter, FarMoreDirectionsThanEdgelsStillGiveTheHullPolygon) {
  // Two hundred thousand calipers over a 100-edgel circle: every sample becomes extreme, so the
  // perimeter is the inscribed 100-gon, and the extremes cost one mark per edgel.
  const auto circle = SampledCircle(50, 50, 20, 100);
  double polygon = 0.0;
  for (size_t i = 0; i < circle.size(); ++i) {
    const EdgePoint& a = circle[i];
    const EdgePoint& b = circle[(i + 1) % circle.size()];
    polygon += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  }
  EXPECT_NEAR(Perimeter(circle, 2e5), polygon, 1e-9);
}

TEST(ConvexPerimeter, CompareOrdersIndicesAscending) {
  const int64_t a = 3, b = 7;
  EXPECT_EQ(CompareEdgelIndices(&a, &b), -1);
  EXPECT_EQ(CompareEdgelIndices(&b, &a), 1);
  EXPECT_EQ(CompareEdgelIndices(&a, &a), 0);
}

}  // namespace

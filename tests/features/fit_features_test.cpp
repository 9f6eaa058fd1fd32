#include "features/fit_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/edge_shapes.h"

namespace {

constexpr double kLargest = 1.7976931348623157e308;

struct Line {
  double a, b, c, error, validity, start, end;
};
Line LineOf(const std::vector<EdgePoint>& p) {
  auto e = MakeEdge(p);
  Line l{};
  ComputeLineFitFeatures(*e, l.a, l.b, l.c, l.error, l.validity, l.start, l.end);
  return l;
}

struct Circle {
  double cx, cy, r, error, coverage;
};
Circle CircleOf(const std::vector<EdgePoint>& p) {
  auto e = MakeEdge(p);
  Circle c{};
  ComputeCircleFitFeatures(*e, c.cx, c.cy, c.r, c.error, c.coverage);
  return c;
}

struct Ellipse {
  double cx, cy, major, minor, angle, error, coverage;
};
Ellipse EllipseOf(const std::vector<EdgePoint>& p) {
  auto e = MakeEdge(p);
  Ellipse f{};
  ComputeEllipseFitFeatures(*e, f.cx, f.cy, f.major, f.minor, f.angle, f.error, f.coverage);
  return f;
}

TEST(LineFitFeatures, ShortEdgesNormalisationAndSegment) {
  Line l = LineOf({{2, 3}});
  EXPECT_EQ(l.a, 0.0);
  EXPECT_EQ(l.b, 1.0);
  EXPECT_EQ(l.c, -3.0);
  EXPECT_EQ(l.error, 0.0);
  EXPECT_EQ(l.validity, 1.0);
  EXPECT_EQ(l.start, 2.0);
  EXPECT_EQ(l.end, 3.0);

  l = LineOf({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(l.b, 1.0);
  EXPECT_NEAR(l.a, 0.0, 1e-15);
  EXPECT_NEAR(l.c, 0.0, 1e-15);
  EXPECT_EQ(l.start, 0.0);
  EXPECT_EQ(l.end, 2.0);

  l = LineOf({{0, 0}, {0, 1}, {0, 2}});
  EXPECT_EQ(l.a, 1.0);
  EXPECT_TRUE(l.b == 0.0 && std::signbit(l.b));  // -0.0 is kept
  EXPECT_EQ(l.start, 0.0);
  EXPECT_EQ(l.end, 2.0);

  l = LineOf({{4, 4}, {4, 4}, {4, 4}});
  EXPECT_EQ(l.end, l.start + 1.0);

  // y = 0.5 x + 3 as a x + b y + c = 0 with b >= 0; the last edgel that differs from
  // the first by at least 1e-6 ends the segment.
  l = LineOf({{0, 3}, {2, 4}, {4, 5}, {6, 6}, {6 + 1e-7, 6 + 5e-8}});
  const double norm = std::sqrt(1.25);
  EXPECT_NEAR(l.a, -0.5 / norm, 1e-12);
  EXPECT_NEAR(l.b, 1.0 / norm, 1e-12);
  EXPECT_NEAR(l.c, -3.0 / norm, 1e-12);
  EXPECT_NEAR(l.error, 0.0, 1e-7);
  EXPECT_EQ(l.start, 0.0);
  EXPECT_EQ(l.end, 6 + 1e-7);
  for (const EdgePoint& p : std::vector<EdgePoint>{{0, 3}, {6, 6}}) EXPECT_NEAR(l.a * p.x + l.b * p.y + l.c, 0, 1e-12);
}

TEST(CircleFitFeatures, ShortEdgesErrorAndCoverage) {
  Circle c = CircleOf({{2, 3}});
  EXPECT_EQ(c.cx, 2.0);
  EXPECT_EQ(c.r, 0.0);
  EXPECT_EQ(c.coverage, 1.0);
  c = CircleOf({{0, 0}, {5, 5}});
  EXPECT_EQ(c.r, kLargest);
  EXPECT_EQ(c.cx, kLargest);
  EXPECT_EQ(c.error, 0.0);
  EXPECT_EQ(c.coverage, 0.0);
  c = CircleOf({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_EQ(c.cx, kLargest);
  EXPECT_EQ(c.cy, kLargest);
  EXPECT_EQ(c.r, kLargest);
  EXPECT_EQ(c.error, kLargest);
  EXPECT_EQ(c.coverage, 0.0);

  c = CircleOf(SampledCircle(20, 30, 12, 100));
  EXPECT_NEAR(c.cx, 20, 1e-12);
  EXPECT_NEAR(c.r, 12, 1e-12);
  EXPECT_NEAR(c.error, 0.0, 1e-24);
  EXPECT_NEAR(c.coverage, 0.99, 1e-12);
  // Half a circle from angle 0 to pi.
  std::vector<EdgePoint> half;
  for (int k = 0; k <= 50; ++k) half.push_back({20 + 12 * std::cos(kPi * k / 50), 30 + 12 * std::sin(kPi * k / 50)});
  c = CircleOf(half);
  EXPECT_NEAR(c.coverage, 0.5, 1e-9);

  // The error is the mean squared radial residual against a model of the residuals.
  std::vector<EdgePoint> wobbly = SampledCircle(0, 0, 10, 36);
  for (size_t i = 0; i < wobbly.size(); ++i) {
    const double f = 1.0 + (i % 2 == 0 ? 0.02 : -0.015);
    wobbly[i] = {wobbly[i].x * f, wobbly[i].y * f};
  }
  c = CircleOf(wobbly);
  double sum = 0;
  for (auto& p : wobbly) sum += std::pow(std::hypot(p.x - c.cx, p.y - c.cy) - c.r, 2);
  EXPECT_NEAR(c.error, sum / 36, 1e-15);
  EXPECT_GT(c.error, 0.01);
}

TEST(EllipseFitFeatures, ShortEdgesFitsAndFallbacks) {
  Ellipse e = EllipseOf({{0, 0}, {10, 0}});
  EXPECT_EQ(e.cx, 5.0);
  EXPECT_EQ(e.cy, 0.0);
  EXPECT_EQ(e.major, 10.0);
  EXPECT_EQ(e.minor, 0.0);
  EXPECT_EQ(e.angle, 180.0);
  EXPECT_EQ(e.coverage, 1.0);

  const std::vector<EdgePoint> three = {{11, 20}, {10, 21}, {9, 20}};
  e = EllipseOf(three);
  const Circle c = CircleOf(three);
  EXPECT_EQ(e.major, c.r);
  EXPECT_EQ(e.minor, c.r);
  EXPECT_EQ(e.angle, 0.0);

  // Ten collinear edgels: no ellipse, a nearly straight edge.
  std::vector<EdgePoint> line;
  for (int i = 0; i < 10; ++i) line.push_back({double(i), 0});
  e = EllipseOf(line);
  EXPECT_DOUBLE_EQ(e.cx, 4.5);
  EXPECT_EQ(e.cy, 0.0);
  EXPECT_NEAR(e.major, std::sqrt(8.25), 1e-12);
  EXPECT_NEAR(e.minor, 0.0, 1e-12);
  EXPECT_NEAR(e.error, 8.25, 1e-12);
  EXPECT_EQ(e.coverage, 0.0);

  // Exact ellipses at angles: axes, centre and the angle as seen (counter-clockwise with
  // y down), the error of points on the curve 0 and the coverage of the whole.
  for (double seen : {0.0, 30.0, 75.0, 120.0, 165.0}) {
    std::vector<EdgePoint> p;
    const double r = -seen * kPi / 180;  // as seen, y down
    for (int k = 0; k < 48; ++k) {
      const double t = 2 * kPi * k / 48;
      const double u = 9 * std::cos(t), v = 4 * std::sin(t);
      p.push_back({30 + u * std::cos(r) - v * std::sin(r), 40 + u * std::sin(r) + v * std::cos(r)});
    }
    e = EllipseOf(p);
    EXPECT_NEAR(e.major, 9.0, 1e-7) << seen;
    EXPECT_NEAR(e.minor, 4.0, 1e-7) << seen;
    EXPECT_NEAR(e.cx, 30.0, 1e-7) << seen;
    EXPECT_NEAR(e.cy, 40.0, 1e-7) << seen;
    EXPECT_NEAR(std::remainder(e.angle - seen, 180.0), 0.0, 1e-5) << seen;
    EXPECT_GE(e.angle, 0.0);
    EXPECT_LE(e.angle, 180.0);
    EXPECT_NEAR(e.error, 0.0, 1e-12) << seen;
    // The last point lies one parameter step (7.5 degrees) short of the first; the
    // coverage counts the polar angle about the centre.
    EXPECT_NEAR(e.coverage, 1.0 - std::atan(4.0 / 9.0 * std::tan(kPi / 24)) / (2 * kPi), 1e-9) << seen;
  }

  // Four edgels of a square: fitted on the doubled list (edgels and midpoints).
  e = EllipseOf({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  EXPECT_NEAR(e.cx, 0.0, 1e-9);
  EXPECT_NEAR(e.cy, 0.0, 1e-9);
  EXPECT_GT(e.error, 0.0);  // the midpoints lie inside any ellipse through the corners
}

TEST(EllipseFitFeatures, AngleConversion) {
  EXPECT_EQ(EllipseAngleInDegrees(kPi), 180.0);
  EXPECT_EQ(EllipseAngleInDegrees(0.0), 0.0);
  EXPECT_NEAR(EllipseAngleInDegrees(210 * kPi / 180), 150.0, 1e-12);
  EXPECT_NEAR(EllipseAngleInDegrees(120 * kPi / 180), 60.0, 1e-12);
  EXPECT_NEAR(EllipseAngleInDegrees(-0.25), 0.25 * 57.29577951308232, 1e-15);
}

}  // namespace

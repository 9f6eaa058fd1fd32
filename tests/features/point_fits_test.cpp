#include "features/point_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/edge_shapes.h"

namespace {

PointList List(const std::vector<EdgePoint>& p) { return {p.data(), static_cast<int64_t>(p.size())}; }

// Points at equal parameter steps on the ellipse about (cx, cy) with semi-axes a, b,
// its a-axis turned by deg in raw coordinates (from +x towards +y).
std::vector<EdgePoint> EllipsePoints(double cx, double cy, double a, double b, double deg, int n, double from = 0.0,
                                     double to = 360.0) {
  const double r = deg * kPi / 180.0;
  std::vector<EdgePoint> p;
  for (int k = 0; k < n; ++k) {
    const double t = (from + (to - from) * k / (to - from == 360.0 ? n : n - 1)) * kPi / 180.0;
    const double u = a * std::cos(t);
    const double v = b * std::sin(t);
    p.push_back({cx + u * std::cos(r) - v * std::sin(r), cy + u * std::sin(r) + v * std::cos(r)});
  }
  return p;
}

TEST(PointSelection, OpenRunsAndRunsOverTheEnd) {
  std::vector<EdgePoint> p;
  for (int i = 0; i < 6; ++i) p.push_back({double(i), 0});
  auto visited = [&](int64_t start, int64_t end, int64_t step) {
    std::vector<int> v;
    ForEachSelectedPoint(List(p), start, end, step, [&](const EdgePoint& q) { v.push_back(int(q.x)); });
    return v;
  };
  EXPECT_EQ(visited(0, -1, 1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(visited(1, 5, 2), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(visited(3, 1, 1), (std::vector<int>{3, 4, 5, 0, 1}));
  EXPECT_EQ(visited(2, 2, 1), (std::vector<int>{2, 3, 4, 5, 0, 1, 2}));
  EXPECT_EQ(visited(4, 2, 3), (std::vector<int>{4, 0}));
  EXPECT_TRUE(visited(0, 9, 1).empty());  // outside the chain: nothing read
}

TEST(LineFit, WorkedLinesAndTheOrthogonalModel) {
  struct Case {
    std::vector<EdgePoint> points;
    double a, b, c, error;
  };
  const Case cases[] = {
      {{{0, 0}, {1, 0}, {2, 0}}, std::cos(kPi / 2), 1.0, std::cos(kPi / 2), 0.0},
      {{{0, 0}, {0, 1}, {0, 2}}, 1.0, -0.0, 0.0, 0.0},
      {{{0, 0}, {1, 1}, {2, 2}}, 0.7071067811865476, -0.7071067811865476, 0.0, 0.0},
      {{{0, 0}, {1, 1}, {2, 0}, {3, 1}}, -0.22975292054736118, 0.97324899211195, 0.14199511, 0.43701602444882104},
      {{{0, 0}, {0, 0}}, 1.0, -0.0, 0.0, 0.0},
  };
  for (const Case& k : cases) {
    LineFitResult fit;
    FitLine(fit, List(k.points), 0, -1, 1);
    ASSERT_TRUE(fit.success);
    EXPECT_NEAR(fit.a, k.a, 1e-8);
    EXPECT_NEAR(fit.b, k.b, 1e-8);
    EXPECT_NEAR(fit.c, k.c, 1e-8);
    EXPECT_NEAR(fit.error, k.error, 1e-8);
  }
  // The vertical line keeps the sign of its zero normal component.
  LineFitResult vertical;
  FitLine(vertical, List(cases[1].points), 0, -1, 1);
  EXPECT_TRUE(std::signbit(vertical.b));

  // Noisy points along a slanted line: the normal minimises the perpendicular spread,
  // as the principal-axis model says (normal at 0.5 atan2(2 Cxy, Cxx - Cyy) + 90 degrees).
  std::vector<EdgePoint> p;
  for (int i = 0; i < 40; ++i) p.push_back({3.0 + i * 0.8, 7.0 - i * 0.3 + ((i * 7) % 5 - 2) * 0.05});
  LineFitResult fit;
  FitLine(fit, List(p), 0, -1, 1);
  double mx = 0, my = 0;
  for (auto& q : p) mx += q.x / 40, my += q.y / 40;
  double cxx = 0, cyy = 0, cxy = 0;
  for (auto& q : p) cxx += (q.x - mx) * (q.x - mx), cyy += (q.y - my) * (q.y - my), cxy += (q.x - mx) * (q.y - my);
  const double normal = 0.5 * std::atan2(2 * cxy, cxx - cyy) + kPi / 2;
  EXPECT_NEAR(std::fabs(fit.a * std::cos(normal) + fit.b * std::sin(normal)), 1.0, 1e-12);
  EXPECT_NEAR(fit.c, fit.a * mx + fit.b * my, 1e-12);
  double squares = 0;
  for (auto& q : p) squares += std::pow(fit.a * q.x + fit.b * q.y - fit.c, 2);
  EXPECT_NEAR(fit.error, std::sqrt(squares / 40), 1e-12);
}

TEST(CircleFit, WorkedCircleLimitsConstraintsAndFailures) {
  const std::vector<EdgePoint> unit = {{11, 20}, {10, 21}, {9, 20}, {10, 19}};
  CircleFitResult fit;
  FitCircle(fit, List(unit), 0, -1, 1, nullptr, 0.0, 1.7976931348623157e308);
  ASSERT_TRUE(fit.success);
  EXPECT_EQ(fit.radius, 1.0);
  EXPECT_EQ(fit.center_x, 10.0);
  EXPECT_EQ(fit.center_y, 20.0);

  // An arc of a larger circle; also a run over the end of a closed chain.
  const std::vector<EdgePoint> circle = SampledCircle(-3.5, 12.25, 40.0, 90);
  FitCircle(fit, List(circle), 60, 20, 1, nullptr, 0.0, 1e300);
  ASSERT_TRUE(fit.success);
  EXPECT_NEAR(fit.radius, 40.0, 1e-10);
  EXPECT_NEAR(fit.center_x, -3.5, 1e-10);
  EXPECT_NEAR(fit.center_y, 12.25, 1e-10);

  // Radius limits move the centre towards (or away from) the centroid.
  std::vector<EdgePoint> quarter;
  for (double deg : {0.0, 30.0, 60.0, 90.0})
    quarter.push_back({100 * std::cos(deg * kPi / 180), 100 * std::sin(deg * kPi / 180)});
  double mx = 0, my = 0;
  for (auto& q : quarter) mx += q.x / 4, my += q.y / 4;
  FitCircle(fit, List(quarter), 0, -1, 1, nullptr, 0.0, 50.0);
  ASSERT_TRUE(fit.success);
  EXPECT_EQ(fit.radius, 50.0);
  EXPECT_NEAR(fit.center_x, mx / 2, 1e-9);
  EXPECT_NEAR(fit.center_y, my / 2, 1e-9);
  FitCircle(fit, List(quarter), 0, -1, 1, nullptr, 150.0, 1e300);
  ASSERT_TRUE(fit.success);
  EXPECT_EQ(fit.radius, 150.0);
  // The centre's offset from the centroid grows with the radius, by 150 / 100.
  EXPECT_NEAR(fit.center_x, mx + (0.0 - mx) * 1.5, 1e-9);
  EXPECT_NEAR(fit.center_y, my + (0.0 - my) * 1.5, 1e-9);

  // Through two given points, also with a limited radius.
  std::vector<EdgePoint> noisy = SampledCircle(5, 5, 10, 24);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i].x += (i % 3 == 0 ? 0.2 : -0.1);
  const std::vector<EdgePoint> pass = {{15, 5}, {5, 15}};
  const PointList through = List(pass);
  FitCircle(fit, List(noisy), 0, -1, 1, &through, 0.0, 1e300);
  ASSERT_TRUE(fit.success);
  for (const EdgePoint& q : pass) EXPECT_NEAR(std::hypot(q.x - fit.center_x, q.y - fit.center_y), fit.radius, 1e-9);
  FitCircle(fit, List(noisy), 0, -1, 1, &through, 0.0, 8.0);
  ASSERT_TRUE(fit.success);
  EXPECT_EQ(fit.radius, 8.0);
  for (const EdgePoint& q : pass) EXPECT_NEAR(std::hypot(q.x - fit.center_x, q.y - fit.center_y), 8.0, 1e-9);
  FitCircle(fit, List(noisy), 0, -1, 1, &through, 0.0, 7.0);  // 2 r < |P1 - P2|
  EXPECT_FALSE(fit.success);
  const std::vector<EdgePoint> same = {{15, 5}, {15, 5}};
  const PointList coincident = List(same);
  FitCircle(fit, List(noisy), 0, -1, 1, &coincident, 0.0, 1e300);
  EXPECT_FALSE(fit.success);

  for (const std::vector<EdgePoint>& bad :
       {std::vector<EdgePoint>{{0, 0}, {1, 1}, {2, 2}}, std::vector<EdgePoint>{{0, 0}, {3, 1}}}) {
    FitCircle(fit, List(bad), 0, -1, 1, nullptr, 0.0, 1e300);
    EXPECT_FALSE(fit.success);
  }
}

TEST(EllipseFit, ExactEllipsesAtAnglesAndFailures) {
  struct Case {
    double cx, cy, a, b, deg;
    int n;
    double from, to;
    double angle;  // expected radians
    double tolerance;
  };
  const Case cases[] = {
      {10, 5, 4, 2, 0, 12, 0, 360, kPi, 1e-8},
      {10, 5, 4, 2, 30, 12, 0, 360, 210 * kPi / 180, 1e-7},
      {10, 5, 4, 2, 120, 12, 0, 360, 120 * kPi / 180, 1e-7},
      {10, 5, 4, 2, 30, 7, 0, 90, 210 * kPi / 180, 1e-6},  // a quarter recovers the whole
      // World units: a small ellipse whose mirror arc failed a test tied to the units.
      {0.3, -0.2, 1.0, 0.5, 0, 9, 160, 200, kPi, 1e-5},
      {0.3, -0.2, 1.0, 0.5, 0, 9, -20, 20, kPi, 1e-5},
      {250, 130, 100, 50, 65, 40, 0, 360, 65 * kPi / 180, 1e-7},
  };
  for (const Case& k : cases) {
    const std::vector<EdgePoint> p = EllipsePoints(k.cx, k.cy, k.a, k.b, k.deg, k.n, k.from, k.to);
    EllipseFitResult fit;
    FitEllipse(fit, List(p), 0, -1, 1, nullptr);
    ASSERT_TRUE(fit.success) << k.deg << " " << k.from;
    const double scale = k.a;
    EXPECT_NEAR(fit.semi_major, k.a, k.tolerance * scale) << k.deg;
    EXPECT_NEAR(fit.semi_minor, k.b, k.tolerance * scale) << k.deg;
    EXPECT_NEAR(fit.center_x, k.cx, k.tolerance * scale) << k.deg;
    EXPECT_NEAR(fit.center_y, k.cy, k.tolerance * scale) << k.deg;
    // The axis direction is what the fit fixes; pi apart is the same axis.
    const double turn = std::remainder(fit.angle - k.angle, kPi);
    EXPECT_NEAR(turn, 0.0, 1e-6) << k.deg;
    EXPECT_EQ(fit.arc_end, 2 * kPi);
  }
  // The horizontal major axis reports pi exactly as the worked value says.
  EllipseFitResult horizontal;
  const std::vector<EdgePoint> h = EllipsePoints(10, 5, 4, 2, 0, 12);
  FitEllipse(horizontal, List(h), 0, -1, 1, nullptr);
  EXPECT_NEAR(horizontal.angle, kPi, 1e-9);

  // A circle: equal semi-axes.
  EllipseFitResult round;
  const std::vector<EdgePoint> c = SampledCircle(0, 0, 3, 12);
  FitEllipse(round, List(c), 0, -1, 1, nullptr);
  ASSERT_TRUE(round.success);
  EXPECT_NEAR(round.semi_major, 3.0, 1e-8);
  EXPECT_NEAR(round.semi_minor, 3.0, 1e-8);

  std::vector<EdgePoint> line;
  for (int i = 0; i < 6; ++i) line.push_back({double(i), 2.0 * i});
  EllipseFitResult failed;
  FitEllipse(failed, List(line), 0, -1, 1, nullptr);
  EXPECT_FALSE(failed.success);
}

TEST(EllipseFit, ArcClassification) {
  // Upper half (one side of the major axis), a run across an end, and a run that turns
  // round an end back to the same side.
  const std::vector<EdgePoint> p = EllipsePoints(0, 0, 10, 5, 0, 36);
  EllipseFitResult fit;
  FitEllipse(fit, List(p), 0, -1, 1, nullptr);
  ASSERT_TRUE(fit.success);
  EXPECT_EQ(ClassifyEllipseArc(fit, List(p), 2, 15), 0);
  EXPECT_EQ(ClassifyEllipseArc(fit, List(p), 33, 4), 1);
  EXPECT_NEAR(fit.major_end_x, 10.0, 1e-9);
  EXPECT_NEAR(std::fabs(fit.major_end_y), 0.0, 1e-9);
  EXPECT_EQ(ClassifyEllipseArc(fit, List(p), 34, 30), 2);  // middle at index 30 / 2
  EXPECT_NEAR(std::fabs(fit.major_end_x), 10.0, 1e-9);
}

}  // namespace

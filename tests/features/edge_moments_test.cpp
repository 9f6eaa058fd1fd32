/*
 * Checks the moment functions of an edge in two ways: against hand-worked values on tiny chains
 * and against an independent covariance calculation on larger shapes. Point lists become edge
 * records through MakeEdge; Of then runs the joint computation, while Model works on the raw
 * points without the kernel. The forms that take a given centre are mostly fed the centre another
 * form has just returned, so both routes have to agree.
 */
#include "features/edge_moments.h"

#include <gtest/gtest.h>

#include <cmath>

#include "features/edge_shapes.h"

namespace {

// Elongation is the smaller principal moment over the larger, so 1 is round and values near 0 are
// flat. The angle is in degrees, positive when the axis rises to the right as seen.
struct Moments {
  double elongation, angle, cx, cy;
};

// Axis angles are equal modulo half a turn.
double AxisDifference(double a, double b) { return std::remainder(a - b, 180.0); }

Moments Of(const EdgeRecord& edge) {
  Moments m{};
  ComputeMomentElongationAngle(edge, m.elongation, m.angle, m.cx, m.cy);
  return m;
}

// Plain model: principal moments of the covariance of the points about their mean,
// angle of the larger one as seen (y up), in degrees.
Moments Model(const std::vector<EdgePoint>& p) {
  double mx = 0, my = 0;
  for (auto& q : p) mx += q.x, my += q.y;
  mx /= p.size(), my /= p.size();
  double xx = 0, yy = 0, xy = 0;
  for (auto& q : p) xx += (q.x - mx) * (q.x - mx), yy += (q.y - my) * (q.y - my), xy += (q.x - mx) * (q.y - my);
  xx /= p.size(), yy /= p.size(), xy /= p.size();
  // The principal moments are mean + half and mean - half, the eigenvalues of the 2 x 2 covariance
  // matrix. Points that all coincide would make the ratio below 0 / 0, so the model needs at least
  // two distinct points.
  const double mean = (xx + yy) / 2, half = std::sqrt((xx - yy) * (xx - yy) / 4 + xy * xy);
  const double axis = 0.5 * std::atan2(2 * xy, xx - yy);  // raw, y down
  // The angle changes sign because raw y grows downwards. Halving atan2 keeps it within -90 to 90
  // degrees.
  return {(mean - half) / (mean + half), -axis * 180 / kPi, mx, my};
}

TEST(EdgeMoments, CentreAndPositionOfSmallChains) {
  struct Case {
    std::vector<EdgePoint> points;
    double cx, cy, px, py;
  } cases[] = {
      {{{3, 4}}, 3, 4, 3, 4},
      {{{0, 0}, {2, 1}}, 1, 0.5, 2, 1},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 3}}, 1.5, 0.75, 2, 0},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}}, 2, 1.4, 2, 0},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 3}, {4, 4}, {5, 5}}, 2.5, 2, 3, 3},
  };
  for (const Case& c : cases) {
    auto edge = MakeEdge(c.points);
    double x = 0, y = 0;
    ComputeCenterOfGravityX(*edge, x);
    ComputeCenterOfGravityY(*edge, y);
    EXPECT_DOUBLE_EQ(x, c.cx);
    EXPECT_DOUBLE_EQ(y, c.cy);
    // The position is the edgel at index count / 2, rounded down: index 2 for both four and five
    // edgels, index 3 for six.
    ComputePositionX(*edge, x);
    ComputePositionY(*edge, y);
    EXPECT_EQ(x, c.px);
    EXPECT_EQ(y, c.py);
  }
}

TEST(EdgeMoments, OneEdgelIsRoundWithoutDirection) {
  auto edge = MakeEdge({{3, 4}});
  const Moments m = Of(*edge);
  EXPECT_EQ(m.elongation, 1.0);
  EXPECT_EQ(m.angle, 0.0);
  EXPECT_EQ(m.cx, 3.0);
  EXPECT_EQ(m.cy, 4.0);
  // Both start values differ from the expected results, so a call that wrote nothing would fail.
  double e = 0, a = 7;
  ComputeMomentElongationAtCenter(*edge, 3, 4, e);
  ComputeMomentAngleAtCenter(*edge, 3, 4, a);
  EXPECT_EQ(e, 1.0);
  EXPECT_EQ(a, 0.0);
}

TEST(EdgeMoments, CollinearEdgelsGiveTheFlatElongationOfEachForm) {
  auto edge = MakeEdge({{0, 0}, {2, 0}});
  double e = 0, cx = 0, cy = 0, a = 1;
  ComputeMomentElongation(*edge, e, cx, cy);
  // The exact ratio is 0, as the points have no spread in y. Each form returns its own tiny
  // positive value instead, so the expected constants are not interchangeable.
  EXPECT_EQ(e, 2.220446049250313e-16);
  EXPECT_EQ(cx, 1.0);
  EXPECT_EQ(cy, 0.0);
  ComputeMomentElongationAtCenter(*edge, 1, 0, e);
  EXPECT_EQ(e, 5.562684646268003e-309);
  ComputeMomentElongationAngleAtCenter(*edge, 1, 0, e, a);
  EXPECT_EQ(e, 2.220446049250313e-16);
  EXPECT_EQ(a, 0.0);
}

TEST(EdgeMoments, AngleRunsCounterClockwiseAsSeen) {
  struct Case {
    std::vector<EdgePoint> points;
    double angle;
  } cases[] = {
      {{{0, 0}, {2, 0}}, 0.0},
      {{{0, 0}, {0, 2}}, 90.0},
      {{{0, 0}, {2, -1}, {4, -2}}, std::atan(0.5) * 180 / kPi},  // rising to the right
      {{{0, 0}, {2, 1}, {4, 2}}, -std::atan(0.5) * 180 / kPi},   // falling to the right
      // Equal second moments with a cross moment: the limit of the formula.
      {{{0, 0}, {1, 1}, {2, 2}}, -45.0},
      {{{0, 0}, {1, -1}, {2, -2}}, 45.0},
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.0},  // square corners: no direction
  };
  for (const Case& c : cases) {
    auto edge = MakeEdge(c.points);
    double a = 99, cx, cy;
    // This call must come first: it sets cx and cy, which are uninitialised until then and are
    // passed on to the form with a given centre.
    ComputeMomentAngle(*edge, a, cx, cy);
    EXPECT_NEAR(a, c.angle, 1e-6) << c.points.size() << " edgels";
    ComputeMomentAngleAtCenter(*edge, cx, cy, a);
    EXPECT_NEAR(a, c.angle, 1e-6);
  }
}

TEST(EdgeMoments, KnownShapesAgreeWithAPlainCovarianceModel) {
  std::vector<EdgePoint> ellipse;  // semi-axes 30 and 15, major axis at 30 degrees as seen
  for (int k = 0; k < 200; ++k) {
    // The raw angle is negative because y points down: -30 degrees raw is 30 degrees as seen.
    const double t = 2 * kPi * k / 200, phi = -kPi / 6;
    ellipse.push_back({100 + 30 * std::cos(t) * std::cos(phi) - 15 * std::sin(t) * std::sin(phi),
                       80 + 30 * std::cos(t) * std::sin(phi) + 15 * std::sin(t) * std::cos(phi)});
  }
  const std::vector<EdgePoint> shapes[] = {
      {{0, 0}, {10, 2}, {7, 9}, {-3, 6}, {1, 3}},  // an irregular polygon
      Rotated(RectangleOutline(0, 0, 20, 10), 10, 5, 30),
      RectangleOutline(10, 10, 10, 5),
      ellipse,
  };
  for (const auto& points : shapes) {
    auto edge = MakeEdge(points);
    const Moments m = Of(*edge);
    const Moments expected = Model(points);
    EXPECT_NEAR(m.elongation, expected.elongation, 1e-12);
    // The kernel and the model use different half-turn ranges, so 120 and -60 degrees can name the
    // same axis; the remainder makes that difference 0.
    EXPECT_NEAR(AxisDifference(m.angle, expected.angle), 0.0, 1e-6);  // 28.6478895 is 90 / pi to 8 digits
    EXPECT_TRUE(m.angle >= -45.0 && m.angle <= 135.0);
    EXPECT_NEAR(m.cx, expected.cx, 1e-12);
    EXPECT_NEAR(m.cy, expected.cy, 1e-12);
    double e = 0, a = 0;
    ComputeMomentElongationAngleAtCenter(*edge, m.cx, m.cy, e, a);
    EXPECT_NEAR(e, m.elongation, 1e-12);
    EXPECT_NEAR(a, m.angle, 1e-9);
  }
  auto e = MakeEdge(ellipse);
  const Moments m = Of(*e);
  // Evenly spaced parameters give variances of 30^2 / 2 = 450 and 15^2 / 2 = 112.5 along the axes.
  EXPECT_NEAR(m.elongation, 0.25, 1e-12);  // (15 / 30)^2 for a uniformly parameterised ellipse
  EXPECT_NEAR(m.angle, 30.0, 1e-6);
}

TEST(EdgeMoments, SampledCircleIsRoundAroundItsCentre) {
  auto edge = MakeEdge(SampledCircle(50, 50, 20, 100));
  const Moments m = Of(*edge);
  // The angle is left unchecked, since a round shape has no preferred axis and rounding alone
  // would decide it.
  EXPECT_NEAR(m.elongation, 1.0, 1e-6);
  EXPECT_NEAR(m.cx, 50.0, 1e-12);
  EXPECT_NEAR(m.cy, 50.0, 1e-12);
  double x = 0, y = 0;
  ComputePositionX(*edge, x);
  ComputePositionY(*edge, y);
  EXPECT_NEAR(x, 30.0, 1e-12);  // edgel 50 lies opposite the start
  EXPECT_NEAR(y, 50.0, 1e-12);
}

}  // namespace

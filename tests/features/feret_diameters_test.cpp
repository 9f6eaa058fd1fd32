/*
 * Checks the extent of an edge between parallel calipers, for one direction and as the maximum,
 * minimum, ratio and mean over a range of directions. Small wrappers gather the output parameters
 * of the two searches, and a plain projection model supplies expected extents for arbitrary
 * shapes. Angles count counter-clockwise as seen with y pointing down, and the searches report
 * them in (-90, 90]. Hand-worked lines and circles cover ties, ranges through zero and edges
 * without extent.
 */
#include "features/feret_diameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "features/edge_shapes.h"

namespace {

// The indices are edgel positions within the edge, handed over as doubles like the other results.
struct Found {
  double angle, diameter, min_index, max_index;
};

// n is the number of directions between s and end. The default range of 360 is cut to 180 degrees,
// so 8 directions lie 22.5 degrees apart.
Found Max(const EdgeRecord& e, double n = 8, double s = 0, double end = 360) {
  Found f{};
  FindMaxFeret(e, n, s, end, f.angle, f.diameter, f.min_index, f.max_index);
  return f;
}

Found Min(const EdgeRecord& e, double n = 8, double s = 0, double end = 360) {
  Found f{};
  FindMinFeret(e, n, s, end, f.angle, f.diameter, f.min_index, f.max_index);
  return f;
}

// Plain model: extent of the points along the direction deg as seen, exact pi / 180.
double Extent(const std::vector<EdgePoint>& p, double deg) {
  // The sign flips because y points down: for (0, 0), (10, -10) at 45 degrees the projections are
  // 0 and 14.14, the full length of the line.
  const double a = -deg * kPi / 180;
  double lo = 1e300, hi = -1e300;
  for (auto& q : p) {
    const double v = q.x * std::cos(a) + q.y * std::sin(a);
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  return hi - lo;
}

TEST(FeretDiameters, SingleDirectionKeepsTheFirstExtremeEdgels) {
  auto line = MakeEdge({{0, 0}, {10, 0}});
  // Starting at -1 shows that an index of 0 was really written.
  double d = 0, i0 = -1, i1 = -1;
  ComputeFeretAtAngle(*line, 0, d, i0, i1);
  EXPECT_EQ(d, 10.0);
  EXPECT_EQ(i0, 0.0);
  EXPECT_EQ(i1, 1.0);
  auto shared = MakeEdge({{0, 0}, {5, 1}, {5, 2}, {5, 3}});
  ComputeFeretAtAngle(*shared, 0, d, i0, i1);
  EXPECT_EQ(i1, 1.0);  // three edgels share the largest x
}

TEST(FeretDiameters, SearchesReportAngleDiameterAndIndices) {
  auto horizontal = MakeEdge({{0, 0}, {10, 0}});
  Found f = Max(*horizontal);
  EXPECT_EQ(f.angle, 0.0);
  EXPECT_EQ(f.diameter, 10.0);
  f = Min(*horizontal);
  EXPECT_EQ(f.angle, 90.0);
  EXPECT_GT(f.diameter, 0.0);  // the conversion constant is not exactly pi / 180
  EXPECT_LT(f.diameter, 1e-11);

  auto vertical = MakeEdge({{0, 0}, {0, 10}});
  f = Max(*vertical);
  EXPECT_EQ(f.angle, 90.0);
  // At 90 degrees the projection is -y, so the edgel at y = 10 has the smallest value and the one
  // at y = 0 the largest.
  EXPECT_EQ(f.min_index, 1.0);
  EXPECT_EQ(f.max_index, 0.0);
  f = Min(*vertical);
  EXPECT_EQ(f.angle, 0.0);
  EXPECT_EQ(f.diameter, 0.0);
  double e = 0;
  ComputeFeretElongation(*vertical, 8, e);
  // The smallest diameter is exactly 0 here, and the largest double stands in for the quotient.
  EXPECT_EQ(e, 1.7976931348623157e308);
  double w = -1, h = -1;
  ComputeFeretX(*vertical, w);
  ComputeFeretY(*vertical, h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 10.0);

  auto rising = MakeEdge({{0, 0}, {10, -10}});
  f = Max(*rising);
  EXPECT_EQ(f.angle, 45.0);
  EXPECT_NEAR(f.diameter, 14.142135623730951, 1e-12);
  // The narrowest direction is searched as 135 degrees and reported as 135 - 180 = -45.
  EXPECT_EQ(Min(*rising).angle, -45.0);
}

TEST(FeretDiameters, SearchRangeThroughZeroAndFewDirections) {
  // Directions 300, 311.25, ..., 378.75, then the end 30: a chain along 333.75 degrees
  // is found there and reported as -26.25; one along 337.5 (the start) as -22.5.
  auto along = [](double deg) {
    const double a = -deg * kPi / 180;
    return MakeEdge({{0, 0}, {10 * std::cos(a), 10 * std::sin(a)}});
  };
  EXPECT_NEAR(Max(*along(333.75), 8, 300, 30).angle, -26.25, 1e-9);
  EXPECT_NEAR(Max(*along(337.5), 1, 337.5, 30).angle, -22.5, 1e-9);
  // One direction (or a fraction) measures only the start and the cut end (180).
  auto line = MakeEdge({{0, 0}, {5, 5}});
  for (double n : {1.0, 0.5}) {
    // The line measures 5 at both 0 and 180 degrees, and the first of equals is kept. At 135
    // degrees it would measure 7.07, so the result also shows that no direction in between was
    // tried.
    const Found f = Max(*line, n, 0, 360);
    EXPECT_EQ(f.angle, 0.0) << n;
    EXPECT_NEAR(f.diameter, 5.0, 1e-9);
  }
}

TEST(FeretDiameters, OneEdgelHasNoExtent) {
  auto edge = MakeEdge({{4, 4}});
  const Found f = Max(*edge, 8, 200, 360);
  EXPECT_EQ(f.diameter, 0.0);
  // Every direction ties at 0, so the start direction stands.
  EXPECT_EQ(f.angle, 20.0);  // the start 200 reduced
  double e = 0, m = -1;
  ComputeFeretElongation(*edge, 8, e);
  ComputeFeretMeanDiameter(*edge, 8, m);
  EXPECT_EQ(e, 1.7976931348623157e308);
  EXPECT_EQ(m, 0.0);
}

TEST(FeretDiameters, KnownShapesAgreeWithAPlainExtentModel) {
  struct Case {
    std::vector<EdgePoint> points;
  };
  const std::vector<EdgePoint> shapes[] = {
      {{0, 0}, {10, 0}},
      {{0, 0}, {10, 2}, {7, 9}, {-3, 6}, {1, 3}},
      SampledCircle(50, 50, 20, 100),
      RectangleOutline(10, 10, 10, 5),
      Rotated(RectangleOutline(0, 0, 20, 10), 10, 5, 30),
  };
  for (const auto& points : shapes) {
    auto edge = MakeEdge(points);
    double best_max = -1, best_min = 1e300, sum = 0;
    for (int k = 0; k <= 8; ++k) {  // 0, 22.5, ..., 180
      const double e = Extent(points, 22.5 * k);
      // 180 degrees repeats the extent at 0, so it is left out of the mean.
      if (k < 8) sum += e;
      best_max = std::max(best_max, e);
      best_min = std::min(best_min, e);
    }
    const Found mx = Max(*edge), mn = Min(*edge);
    EXPECT_NEAR(mx.diameter, best_max, 1e-9);
    EXPECT_NEAR(mn.diameter, best_min, 1e-9);
    // Symmetric shapes tie between directions; the reported angle must be one of the
    // searched directions, in (-90, 90], that attains the extreme.
    for (const Found& f : {mx, mn}) {
      EXPECT_GT(f.angle, -90.0);
      EXPECT_LE(f.angle, 90.0);
      // Adding 180 keeps the argument positive, and multiples of 22.5 are exact in binary, so the
      // remainder can be compared with 0.
      EXPECT_EQ(std::fmod(f.angle + 180.0, 22.5), 0.0);
      EXPECT_NEAR(Extent(points, f.angle), f.diameter, 1e-9);
    }
    // The indices name edgels that touch the calipers of the direction found.
    double d = 0, i0 = 0, i1 = 0;
    // Undoes the reduction of the reported angle, for example -45 back to the searched 135.
    ComputeFeretAtAngle(*edge, mx.angle < 0 ? mx.angle + 180 : mx.angle, d, i0, i1);
    // The sum does not depend on which of the two edgels is called the minimum.
    EXPECT_EQ(mx.min_index + mx.max_index, i0 + i1);
    double elongation = 0, mean = 0;
    ComputeFeretElongation(*edge, 8, elongation);
    ComputeFeretMeanDiameter(*edge, 8, mean);
    // For the straight line the smallest extent is nothing but rounding, and so would be the
    // ratio.
    if (best_min > 1e-9) {
      EXPECT_NEAR(elongation, best_max / best_min, 1e-9);
    }
    EXPECT_NEAR(mean, sum / 8, 1e-9);
  }
}

TEST(FeretDiameters, WorkedValuesOfTheCircleAndTheLine) {
  auto circle = MakeEdge(SampledCircle(50, 50, 20, 100));
  Found f = Max(*circle);
  EXPECT_EQ(f.angle, 0.0);
  EXPECT_NEAR(f.diameter, 40.0, 1e-12);
  // Edgels 0 and 50 of 100 lie opposite each other on the horizontal diameter.
  EXPECT_EQ(f.min_index, 50.0);
  EXPECT_EQ(f.max_index, 0.0);
  f = Min(*circle);
  EXPECT_EQ(f.angle, 45.0);
  // The edgels are 3.6 degrees apart, so 45 falls midway between those at 43.2 and 46.8, giving 40
  // * cos(1.8 degrees) = 39.980. The direction 135 ties with it, and the first is kept.
  EXPECT_NEAR(f.diameter, 39.98026241462944, 1e-9);
  double mean = 0;
  auto line = MakeEdge({{0, 0}, {10, 0}});
  ComputeFeretMeanDiameter(*line, 8, mean);
  // 10 times the mean of |cos| over 0, 22.5, ..., 157.5 degrees.
  double model = 0;
  for (int k = 0; k < 8; ++k) model += 10 * std::fabs(std::cos(k * kPi / 8));
  EXPECT_NEAR(mean, model / 8, 1e-9);
  EXPECT_NEAR(mean, 6.2842, 1e-4);
}

}  // namespace

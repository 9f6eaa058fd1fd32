/*
 * Checks the measurements taken from a single edge record: bounding box, extreme points, length, a
 * fast length that counts pixel steps, closure and tortuosity. The tests build a record from a
 * point list with MakeEdge, some then set its scales or switch its current view to world edgels,
 * and the results are compared with values worked out by hand. Results come back through reference
 * parameters, so small wrappers turn the frequent calls into plain return values.
 */
#include "result/edge_extent.h"

#include <gtest/gtest.h>

#include <cmath>

#include "features/edge_shapes.h"

namespace {

// Fields follow the output order of ComputeEdgeBoundingBox, both maxima before both minima.
struct Box {
  double x_max, y_max, x_min, y_min;
};

Box BoxOf(const EdgeRecord& edge) {
  Box b{};
  ComputeEdgeBoundingBox(edge, b.x_max, b.y_max, b.x_min, b.y_min);
  return b;
}

double Length(const EdgeRecord& edge) {
  double v = 0.0;
  ComputeEdgeLength(edge, v);
  return v;
}

// Starts at -1.0, which is neither verdict, so an expected 0.0 shows that IsClosedContour really
// wrote its result.
double Closure(const EdgeRecord& edge) {
  double v = -1.0;
  IsClosedContour(edge, v);
  return v;
}

double Fast(const EdgeRecord& edge, double px = 1.0, double py = 1.0) {
  double v = 0.0;
  ComputeFastLength(edge, px, py, v);
  return v;
}

TEST(EdgeExtent, OneEdgelHasItsOwnBoxNoLengthAndIsOpen) {
  auto edge = MakeEdge({{3.5, -2.0}});
  const Box b = BoxOf(*edge);
  EXPECT_EQ(b.x_max, 3.5);
  EXPECT_EQ(b.x_min, 3.5);
  EXPECT_EQ(b.y_max, -2.0);
  EXPECT_EQ(b.y_min, -2.0);
  double y_at = 0.0, x_max = 0.0;
  ComputeYMinAtXMax(*edge, y_at, x_max);
  EXPECT_EQ(y_at, -2.0);
  EXPECT_EQ(x_max, 3.5);
  EXPECT_EQ(Length(*edge), 0.0);
  EXPECT_EQ(Fast(*edge), 0.0);
  EXPECT_EQ(Closure(*edge), 0.0);
  double t = 0.0, l, a, c, d, e;
  ComputeTortuosity(*edge, t, l, a, c, d, e);
  EXPECT_EQ(t, 1.0);
}

// The four world edgels start and end on the same point, so their positions cannot be what makes
// the contour open; the empty pixel chain decides.
TEST(EdgeExtent, AnEdgeWithoutPixelEdgelsIsOpen) {
  auto edge = MakeEdge({});
  EdgelArray& world = edge->MakeWorldEdgels();
  for (double x : {0.0, 1.0, 1.0, 0.0}) world.Append({x, 0.0});
  edge->current_view = edge->world_edgels;
  EXPECT_EQ(Closure(*edge), 0.0);
}

// Two edgels share the largest x of 5, with y of 1 and 3. The smaller y must win whether it comes
// first or last, so both chain orders expect 1.
TEST(EdgeExtent, ExtremePointsAreTheFirstQualifyingCoordinateInEitherChainOrder) {
  for (auto points : {std::vector<EdgePoint>{{5, 1}, {5, 3}, {2, 7}}, std::vector<EdgePoint>{{2, 7}, {5, 3}, {5, 1}}}) {
    auto edge = MakeEdge(points);
    double y_at = 0.0, x_max = 0.0;
    ComputeYMinAtXMax(*edge, y_at, x_max);
    EXPECT_EQ(x_max, 5.0);
    EXPECT_EQ(y_at, 1.0);
    double x_at = 0.0, y_max = 0.0;
    ComputeXMaxAtYMax(*edge, x_at, y_max);
    EXPECT_EQ(y_max, 7.0);
    EXPECT_EQ(x_at, 2.0);
    double y_max_at = 0.0, x_min = 0.0;
    ComputeYMaxAtXMin(*edge, y_max_at, x_min);
    EXPECT_EQ(x_min, 2.0);
    EXPECT_EQ(y_max_at, 7.0);
    double x_min_at = 0.0, y_min = 0.0;
    ComputeXMinAtYMin(*edge, x_min_at, y_min);
    EXPECT_EQ(y_min, 1.0);
    EXPECT_EQ(x_min_at, 5.0);
  }
}

// A search for a maximum starts at the lowest finite double and one for a minimum at the highest.
// With no match that start value is returned, replacing whatever v held from the call before.
TEST(EdgeExtent, GivenBoundThatNoEdgelHasLeavesTheStartValue) {
  auto edge = MakeEdge({{0, 0}, {1, 1}});
  double v = 0.0;
  ComputeXMaxAtY(*edge, 0.5, v);
  EXPECT_EQ(v, -1.7976931348623157e308);
  ComputeYMinAtX(*edge, 0.5, v);
  EXPECT_EQ(v, 1.7976931348623157e308);
  ComputeYMaxAtX(*edge, 7.0, v);
  EXPECT_EQ(v, -1.7976931348623157e308);
  ComputeXMinAtY(*edge, 7.0, v);
  EXPECT_EQ(v, 1.7976931348623157e308);
}

TEST(EdgeExtent, ScaledBoxMultipliesEveryEdgelByTheRecordScale) {
  auto edge = MakeEdge({{1.0, -1.0}, {3.0, 4.0}});
  edge->scale_x = 2.0;
  edge->scale_y = -0.5;
  double v = 0.0;
  ComputeScaledBoxXMax(*edge, v);
  EXPECT_EQ(v, 6.0);
  ComputeScaledBoxXMin(*edge, v);
  EXPECT_EQ(v, 2.0);
  ComputeScaledBoxYMax(*edge, v);  // a negative scale swaps which edgel bounds y
  EXPECT_EQ(v, 0.5);
  ComputeScaledBoxYMin(*edge, v);
  EXPECT_EQ(v, -2.0);
}

// In the pixel view the steps count 1, sqrt(2) and 1: the last one moves only 0.4 in y yet counts
// as a whole step. In the world view with sizes 0.5 and 2.0 the same kinds of step weigh 0.5,
// sqrt(0.25 + 4) and 2.0.
TEST(EdgeExtent, FastLengthCountsPixelStepsAndWeighsThemOnlyOnAnOwnWorldView) {
  auto edge = MakeEdge({{0, 0}, {1, 0}, {2, 1}, {2, 1.4}});
  EXPECT_EQ(Fast(*edge, 0.5, 2.0), 2.0 + 1.4142135623730951);  // pixel view: sizes ignored
  EdgelArray& world = edge->MakeWorldEdgels();
  const EdgePoint w[] = {{0, 0}, {0.5, 0}, {1, 2}, {1, 2.8}};
  world.Assign(w, 4);
  edge->current_view = edge->world_edgels;
  EXPECT_EQ(Fast(*edge, 0.5, 2.0), 0.5 + 2.0 + std::sqrt(4.25));
}

// The third and last cases use the same points; only the scale differs. At scale 1 the end x of
// 12.4 falls in pixel 12, two away from 10, while at 0.5 the ends become neighbours.
TEST(EdgeExtent, ClosureNeedsFourEdgelsWithEndsInNeighbouringPixels) {
  struct Case {
    std::vector<EdgePoint> points;
    double scale;
    double closed;
  } cases[] = {
      {{{10, 10}, {12, 10}, {12, 12}, {11.2, 10.8}}, 1.0, 1.0},  // pixels (10,10) and (11,11)
      {{{10, 10}, {12, 12}, {11.2, 10.8}}, 1.0, 0.0},            // three edgels
      {{{10, 10}, {12, 10}, {12, 12}, {12.4, 10.8}}, 1.0, 0.0},  // two pixels apart in x
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0, 1.0},              // unit square
      // Scale 0.5: x 10 and 12.4 map to pixels 5 and 6 (trunc((x - 0.5) * 0.5 + 1)).
      {{{10, 10}, {12, 10}, {12, 12}, {12.4, 10.8}}, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    auto edge = MakeEdge(c.points);
    edge->scale_x = edge->scale_y = c.scale;
    EXPECT_EQ(Closure(*edge), c.closed) << c.points.size() << " edgels, scale " << c.scale;
  }
}

TEST(EdgeExtent, LengthAndTortuosityOfKnownShapes) {
  auto segment = MakeEdge({{0, 0}, {3, 4}});
  EXPECT_EQ(Length(*segment), 5.0);
  auto square = MakeEdge({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(Length(*square), 3.0);  // no closing step

  struct Case {
    std::vector<EdgePoint> points;
    double length, fast, tortuosity;
  };
  const auto circle = SampledCircle(50, 50, 20, 100);
  // Tortuosity here is the box diagonal divided by the length: the 10 by 5 outline gives sqrt(125)
  // / 29. The circle's 99 steps split into 55 straight and 44 diagonal ones for the fast length.
  const Case cases[] = {
      {{{0, 0}, {3, 4}}, 5.0, 1.4142135623730951 * 1 + 0, 1.0},
      // Closed 30-step rectangle outline: 20 horizontal and 9 vertical unit steps.
      {RectangleOutline(10, 10, 10, 5), 29.0, 29.0, std::sqrt(125.0) / 29.0},
      // 100 samples of a radius-20 circle: 99 chords of 2 r sin(pi / 100).
      {circle, 99 * 40 * std::sin(kPi / 100), 28 + 27 + 44 * 1.4142135623730951,
       40.0 * std::sqrt(2.0) / (99 * 40 * std::sin(kPi / 100))},
  };
  for (const Case& c : cases) {
    auto edge = MakeEdge(c.points);
    EXPECT_NEAR(Length(*edge), c.length, 1e-12);
    if (c.points.size() > 2) {
      EXPECT_DOUBLE_EQ(Fast(*edge), c.fast);
    }
    double t = 0.0, l = 0.0, x_max, x_min, y_max, y_min;
    // The bounds come out as x_max, x_min, y_max, y_min, unlike the bounding box call, so swapping
    // arguments between the two would compile unnoticed.
    ComputeTortuosity(*edge, t, l, x_max, x_min, y_max, y_min);
    EXPECT_NEAR(t, c.tortuosity, 1e-12);
    EXPECT_EQ(l, Length(*edge));
    const Box b = BoxOf(*edge);
    EXPECT_EQ(x_max, b.x_max);
    EXPECT_EQ(y_min, b.y_min);
  }
  auto circle_edge = MakeEdge(circle);
  // The open chain lacks one of 100 arcs, hence the factor 0.99. Chords are slightly shorter than
  // arcs, about 124.39 against 124.41, which the tolerance covers.
  EXPECT_NEAR(Length(*circle_edge), 2 * kPi * 20 * (1 - 1.0 / 100), 0.05);
  EXPECT_EQ(Closure(*circle_edge), 1.0);
}

// The turn is 30 degrees about (10, 5), the rectangle's own centre, so the box stays centred
// there.
TEST(EdgeExtent, RotatedRectangleBoxHoldsTheTurnedCorners) {
  const auto outline = Rotated(RectangleOutline(0, 0, 20, 10), 10, 5, 30);
  auto edge = MakeEdge(outline);
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  const Box b = BoxOf(*edge);
  // Half extents of the turned rectangle: 10 c + 5 s across, 10 s + 5 c down.
  EXPECT_NEAR(b.x_max, 10 + 10 * c + 5 * s, 1e-12);
  EXPECT_NEAR(b.x_min, 10 - 10 * c - 5 * s, 1e-12);
  EXPECT_NEAR(b.y_max, 5 + 10 * s + 5 * c, 1e-12);
  EXPECT_NEAR(b.y_min, 5 - 10 * s - 5 * c, 1e-12);
  EXPECT_NEAR(Length(*edge), 59.0, 1e-12);  // rotation keeps the 59 unit steps
}

// Extents of 4 - 1 = 3 and 6 - 2 = 4 give a diagonal of 5, and 5 / 10 = 0.5. A zero length yields
// 1.0 instead of a division by zero.
TEST(EdgeExtent, TortuosityFromGivenValues) {
  double t = 0.0;
  ComputeTortuosityFromValues(10.0, 4.0, 1.0, 6.0, 2.0, t);
  EXPECT_EQ(t, 0.5);
  ComputeTortuosityFromValues(0.0, 4.0, 1.0, 6.0, 2.0, t);
  EXPECT_EQ(t, 1.0);
}

}  // namespace

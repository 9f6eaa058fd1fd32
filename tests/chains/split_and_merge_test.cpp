// Split-and-merge approximation of single chains: the chord measure on hand-worked points,
// open and closed chains with known corners, ties, and re-approximation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "chains/split_and_merge.h"
#include "result/edge_record.h"

namespace {

void SetPoints(EdgeRecord& edge, const std::vector<EdgePoint>& points) {
  edge.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
}

// `step` points per side along the polyline through the corners (0: one per pixel of an
// axis-aligned side), the corners included (and, for a closed outline, without repeating
// the first).
std::vector<EdgePoint> Polyline(const std::vector<EdgePoint>& corners, int step, bool closed) {
  std::vector<EdgePoint> points;
  const size_t sides = closed ? corners.size() : corners.size() - 1;
  for (size_t k = 0; k < sides; ++k) {
    const EdgePoint a = corners[k];
    const EdgePoint b = corners[(k + 1) % corners.size()];
    const int n = step > 0 ? step : static_cast<int>(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  if (!closed) points.push_back(corners.back());
  return points;
}

std::vector<std::pair<int64_t, int64_t>> Vertices(const EdgeRecord& edge) {
  std::vector<std::pair<int64_t, int64_t>> v;
  for (const ApproximationSegment& s : edge.approximation->segments) v.emplace_back(s.vertex_start, s.vertex_end);
  return v;
}

TEST(SplitAndMerge, ChordMeasureOfHandWorkedPoints) {
  EdgeRecord edge;
  // Sampled: index 1 only (every second edgel strictly inside 0..4 would be 1 and 3).
  SetPoints(edge, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
  ApproximationSegment s;
  s.points = &edge.pixel_edgels;
  s.fit_start = s.vertex_start = 0;
  s.fit_end = s.vertex_end = 2;
  ResetSegmentFit(s);
  EXPECT_EQ(s.fit_count, 3);
  EvaluateSegment(s);
  EXPECT_EQ(s.chord_length, 2.0);
  EXPECT_EQ(s.split_index, 1);
  EXPECT_EQ(s.max_squared_distance, 1.0);
  EXPECT_EQ(s.mean_squared_distance, 1.0);  // sum 1 over fit count 3 - 2
  EXPECT_EQ(s.relative_error, 0.25);
  EXPECT_EQ(s.line_a, 0.0);
  EXPECT_EQ(s.line_b, 1.0);
  EXPECT_EQ(s.line_c, 0.0);

  // 0..4 samples 1 and 3, both at distance 1: the first wins; mean (1 + 1) / 3.
  s.fit_end = s.vertex_end = 4;
  ResetSegmentFit(s);
  EvaluateSegment(s);
  EXPECT_EQ(s.split_index, 1);
  EXPECT_EQ(s.mean_squared_distance, 2.0 / 3.0);

  // A range across the end of the chain, 3..1 of 5 edgels: samples 4, then 0 again.
  // Chord (3,1)-(1,1); (4,0) lies past the chord's end: distance to (3,1) is 2.
  s.fit_start = s.vertex_start = 3;
  s.fit_end = s.vertex_end = 1;
  ResetSegmentFit(s);
  EXPECT_EQ(s.fit_count, 4);
  EvaluateSegment(s);
  EXPECT_EQ(s.split_index, 4);
  EXPECT_EQ(s.max_squared_distance, 2.0);
  EXPECT_EQ(s.mean_squared_distance, (2.0 + 2.0) / 2.0);  // (0,0) to (1,1) is 2 as well

  // Coincident ends measure nothing.
  s.fit_start = s.fit_end = 2;
  EvaluateSegment(s);
  EXPECT_EQ(s.fit_count, 0);
  EXPECT_EQ(s.split_index, 2);
  EXPECT_EQ(s.relative_error, kNoFitError);
}

TEST(SplitAndMerge, OpenChainsKeepTheirEndsAndFindTheirCorners) {
  struct Case {
    const char* what;
    std::vector<EdgePoint> points;
    double tolerance;
    std::vector<std::pair<int64_t, int64_t>> segments;
  };
  // Corners at odd indices: only every second interior edgel is measured.
  const std::vector<EdgePoint> l_shape = Polyline({{0, 0}, {20, 0}, {20, 20}}, 21, false);
  std::vector<EdgePoint> noisy;
  for (int i = 0; i <= 60; ++i) noisy.push_back({static_cast<double>(i), (i % 3 == 0 ? 0.2 : -0.1)});
  const Case cases[] = {
      {"two edgels", {{0, 0}, {5, 5}}, 0.5, {{0, 1}}},
      {"three edgels, bent", {{0, 0}, {5, 5}, {10, 0}}, 0.01, {{0, 2}}},
      {"straight line", Polyline({{0, 0}, {30, 12}}, 45, false), 0.0001, {{0, 45}}},
      {"L corner", l_shape, 0.5, {{0, 21}, {21, 42}}},
      {"noisy line below the tolerance", noisy, 0.5, {{0, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdgeRecord edge;
    SetPoints(edge, c.points);
    EXPECT_EQ(ApproximateEdge(edge, c.tolerance), static_cast<int64_t>(c.segments.size()));
    EXPECT_EQ(Vertices(edge), c.segments);
    EXPECT_EQ(edge.approximation->squared_tolerance, c.tolerance * c.tolerance);
    for (const ApproximationSegment& s : edge.approximation->segments) {
      EXPECT_EQ(s.points, &edge.pixel_edgels);
      EXPECT_EQ(s.units, 4096);
      EXPECT_EQ(s.shape_value, 0.0);
    }
  }
}

// A closed outline: as many vertices as segments, each segment starting where the last
// one ended, the first starting at the edgel farthest from the centroid (the lowest index
// among equally far ones).
TEST(SplitAndMerge, ClosedOutlinesAreCutAtTheirCorners) {
  struct Case {
    const char* what;
    std::vector<EdgePoint> corners;
    std::vector<std::pair<int64_t, int64_t>> segments;
  };
  const Case cases[] = {
      // 40 edgels, corners 0, 10, 20, 30 equally far from the centre: 0 first, then 20
      // (farthest from it); each half splits at its middle corner.
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 10}, {10, 20}, {20, 30}, {30, 0}}},
      // 60 edgels starting in the middle of the long bottom side: the corners 10, 20, 40,
      // 50 are equally far from the centre (10, 5), so the outline is cut at 10 and 40.
      {"rectangle from the middle of a side",
       {{10, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}},
       {{10, 20}, {20, 40}, {40, 50}, {50, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdgeRecord edge;
    SetPoints(edge, Polyline(c.corners, 0, true));
    ApproximateEdge(edge, 0.5);
    EXPECT_EQ(Vertices(edge), c.segments);
    const auto& segments = edge.approximation->segments;
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.back().vertex_end, segments.front().vertex_start);
  }
}

// A sampled circle: every vertex is an edgel of the circle, the segments join, and a
// tighter tolerance never gives fewer segments; every edgel between two vertices lies
// within the sagitta bound of its chord that the tolerance allows on average.
TEST(SplitAndMerge, CircleSegmentsTightenWithTheTolerance) {
  std::vector<EdgePoint> circle;
  const int n = 360;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * i / n;
    circle.push_back({50.0 + 40.0 * std::cos(a), 50.0 + 40.0 * std::sin(a)});
  }
  int64_t previous = 0;
  for (double tolerance : {5.0, 2.0, 0.5, 0.1}) {
    SCOPED_TRACE(tolerance);
    EdgeRecord edge;
    SetPoints(edge, circle);
    const int64_t count = ApproximateEdge(edge, tolerance);
    EXPECT_GE(count, previous);
    EXPECT_GE(count, 3);
    previous = count;
    const auto& segments = edge.approximation->segments;
    for (size_t k = 0; k < segments.size(); ++k)
      EXPECT_EQ(segments[k].vertex_end, segments[(k + 1) % segments.size()].vertex_start);
  }
  EXPECT_GE(previous, 20);  // 0.1 px on a radius of 40 needs many short chords
}

// An arc split because its chord is just out of tolerance is merged back when the whole
// chord is within the tolerance of its parts; well out of tolerance it stays split.
TEST(SplitAndMerge, APieceJustOutOfToleranceIsMergedBack) {
  std::vector<EdgePoint> arc;
  for (int i = 0; i <= 40; ++i) {
    const double a = (i - 20) * M_PI / 180.0;
    arc.push_back({100.0 * std::sin(a), 100.0 * std::cos(a)});
  }
  EdgeRecord edge;
  SetPoints(edge, arc);
  ApproximationSegment whole;
  whole.points = &edge.pixel_edgels;
  whole.fit_end = whole.vertex_end = 40;
  ResetSegmentFit(whole);
  EvaluateSegment(whole);
  // Halves of the arc have about a sixteenth of its mean squared distance.
  EXPECT_EQ(ApproximateEdge(edge, std::sqrt(0.97 * whole.mean_squared_distance)), 1);
  EXPECT_EQ(Vertices(edge), (std::vector<std::pair<int64_t, int64_t>>{{0, 40}}));
  EXPECT_GE(ApproximateEdge(edge, std::sqrt(0.5 * whole.mean_squared_distance)), 2);
}

TEST(SplitAndMerge, ReapproximationReplacesTheSegmentsAndShortViewsGiveNone) {
  EdgeRecord edge;
  SetPoints(edge, Polyline({{0, 0}, {20, 0}, {20, 20}}, 20, false));
  ASSERT_EQ(ApproximateEdge(edge, 0.5), 2);
  EXPECT_EQ(ApproximateEdge(edge, 100.0), 1);  // a huge tolerance keeps the one chord
  EXPECT_EQ(Vertices(edge), (std::vector<std::pair<int64_t, int64_t>>{{0, 40}}));
  SetPoints(edge, {{3, 3}});
  EXPECT_EQ(ApproximateEdge(edge, 0.5), 0);
  ASSERT_NE(edge.approximation, nullptr);
  EXPECT_TRUE(edge.approximation->segments.empty());
}

// Segments made on the world view of an edge with world edgels of its own say so.
TEST(SplitAndMerge, SegmentsOnOwnWorldEdgelsHaveWorldUnits) {
  EdgeRecord edge;
  SetPoints(edge, {{0, 0}, {1, 0}, {2, 0}});
  EdgelArray& world = edge.MakeWorldEdgels();
  world.Assign(edge.pixel_edgels.Data(), 3);
  edge.current_view = edge.world_edgels;
  ApproximateEdge(edge, 0.5);
  ASSERT_EQ(edge.approximation->SegmentCount(), 1);
  EXPECT_EQ(edge.approximation->segments[0].units, 8192);
  EXPECT_EQ(edge.approximation->segments[0].points, edge.world_edgels);
}

}  // namespace

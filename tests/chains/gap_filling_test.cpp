#include "chains/gap_filling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "chain_builders.h"

#include "platform/calibration/zav_calibration.h"
#include "result/edge_selection.h"
#include "zav_platform.h"

namespace {

using chain_test::AddChain;
using chain_test::Row;

void AddRun(EdgeSet& set, int n, double y) {
  EdgeRecord& r = NewEdge(set);
  for (int i = 0; i < n; ++i) r.pixel_edgels.Append({double(i), y});
}

TEST(GapFilling, DistanceZeroJoinsNothingButRecomputesTheNextLabel) {
  EdgeSet set;
  AddRun(set, 5, 1);
  AddRun(set, 5, 3);
  AddRun(set, 5, 5);
  DeleteEdge(set, 2);  // label 3 gone
  set.included_count = 2;
  EXPECT_EQ(set.next_label, 4);
  std::vector<uint8_t> flags{9};
  EXPECT_FALSE(FillGaps(set, 0, 0.0, 360.0, -1.0, 0, 0, &flags, 0));
  EXPECT_EQ(set.next_label, 3);
  EXPECT_EQ(set.included_count, 2);
  EXPECT_EQ(GetLiveEdgeCount(set), 2);
  EXPECT_EQ(flags, std::vector<uint8_t>{9});  // no search, flags untouched
}

TEST(GapFilling, EmptySetOrNoIncludedEdgesOnlyRenumbers) {
  EdgeSet empty;
  empty.next_label = 7;
  EXPECT_FALSE(FillGaps(empty, 0, 3.0, 360.0, -1.0, 0, 0, nullptr, 0));
  EXPECT_EQ(empty.next_label, 1);

  EdgeSet excluded;
  AddRun(excluded, 4, 1);
  ExcludeEdges(excluded, kAllEdges);
  EXPECT_FALSE(FillGaps(excluded, 0, -1.0, 360.0, -1.0, 0, 0, nullptr, 0));
  EXPECT_EQ(excluded.next_label, 2);
  EXPECT_EQ(GetLiveEdgeCount(excluded), 1);
}

struct Edge {
  int64_t label;
  std::vector<EdgePoint> points;
};
std::vector<Edge> Edges(EdgeSet& set) {
  std::vector<Edge> edges;
  EdgeIterator it;
  InitEdgeIterator(it, GetEdgePool(set));
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    Edge e{it.Current().label, {}};
    for (const EdgePoint& p : it.Current().pixel_edgels) e.points.push_back(p);
    edges.push_back(e);
  }
  InvalidateLiveEdgeCache(it);
  return edges;
}

std::vector<double> Xs(const Edge& e) {
  std::vector<double> xs;
  for (const EdgePoint& p : e.points) xs.push_back(p.x);
  return xs;
}

// Gap filling with every setting at its default but the distance.
bool Fill(EdgeSet& set, double distance, std::vector<uint8_t>* flags = nullptr) {
  return FillGaps(set, 0, distance, 360.0, -1.0, 0, 0, flags, 0);
}

TEST(GapFilling, TwoPiecesOfALineBecomeOneEdgeWithTheFirstLabel) {
  EdgeSet set;
  AddChain(set, Row(2, 6, 5));
  AddChain(set, Row(9, 13, 5));
  std::vector<uint8_t> flags;
  ASSERT_TRUE(Fill(set, 3.5, &flags));
  const auto edges = Edges(set);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label, 1);
  EXPECT_EQ(Xs(edges[0]), (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));  // bridge 7, 8
  EXPECT_EQ(set.included_count, 1);
  EXPECT_EQ(set.next_label, 2);
  EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0}));
  // Just out of reach: the gap from 6 to 9 is 3 edgel units.
  EdgeSet far;
  AddChain(far, Row(2, 6, 5));
  AddChain(far, Row(9, 13, 5));
  EXPECT_FALSE(Fill(far, 2.99));
  EXPECT_EQ(Edges(far).size(), 2u);
}

// Broken straight edges at several angles, gaps of 1 to 10 pixels: the pieces join when
// the gap is within the distance, and the bridge fills the gap one pixel step at a time on
// the line between the two ends (a step along the axis the rounded gap favours, so near
// the diagonals one bridge edgel may lie more than a pixel from the next along the other).
TEST(GapFilling, GapsOfOneToTenPixelsAtAngles) {
  for (const double degrees : {0.0, 20.0, 45.0, 63.0, 90.0, 150.0, 233.0}) {
    for (int gap = 1; gap <= 10; ++gap) {
      SCOPED_TRACE(::testing::Message() << degrees << " degrees, gap " << gap);
      const double c = std::cos(degrees * std::numbers::pi / 180.0);
      const double s = std::sin(degrees * std::numbers::pi / 180.0);
      // Edgels one pixel step apart along the dominant axis, like a chain.
      const double step = 1.0 / std::max(std::fabs(c), std::fabs(s));
      auto point = [&](int k) { return EdgePoint{40.0 + k * step * c, 40.0 - k * step * s}; };
      std::vector<EdgePoint> a, b;
      for (int k = -12; k <= 0; ++k) a.push_back(point(k));
      for (int k = gap + 1; k <= gap + 12; ++k) b.push_back(point(k));
      const double length = std::hypot(a.back().x - b.front().x, a.back().y - b.front().y);
      for (const double distance : {length - 0.01, length * (1.0 + 1e-12)}) {
        EdgeSet set;
        AddChain(set, a);
        AddChain(set, b);
        const bool reach = distance >= length;
        EXPECT_EQ(Fill(set, distance), reach);
        const auto edges = Edges(set);
        ASSERT_EQ(edges.size(), reach ? 1u : 2u);
        if (!reach) continue;
        const auto& p = edges[0].points;
        EXPECT_EQ(p.size(), a.size() + b.size() + static_cast<size_t>(gap));  // one bridge edgel per missing step
        auto pixel = [](double v) { return std::floor(v + 0.5); };
        for (size_t i = 1; i < p.size(); ++i) {
          EXPECT_LE(std::fabs(pixel(p[i].x) - pixel(p[i - 1].x)), 1.0);  // neighbouring pixels
          EXPECT_LE(std::fabs(pixel(p[i].y) - pixel(p[i - 1].y)), 1.0);
          // On the line through the two pieces.
          EXPECT_NEAR((p[i].x - 40.0) * s + (p[i].y - 40.0) * c, 0.0, 1e-9);
        }
      }
    }
  }
}

// A distractor near the gap: without the angle test the nearest end wins, with it the end
// along both tangents; with the continuity score the aligned end wins at any weight within
// the distance, and a negative weight counts as 0 instead of preferring the far,
// misaligned end.
TEST(GapFilling, AngleToleranceAndContinuityRankTheCandidates) {
  // A ends at (10, 10) heading +x; B continues it 5 pixels on; C starts 2 below A's end and
  // runs down.
  const struct {
    double angle;
    double weight;
    const char* winner;
  } cases[] = {
      {360.0, -1.0, "C"},     // nearest
      {30.0, -1.0, "B"},      // C lies 63 degrees off A's tangent
      {400.0, -1.0, "C"},     // acts as 320: the test is on again, but C lies within 160 degrees
      {0.0, -1.0, "B"},       // only exactly along both tangents
      {360.0, 0.2, "B"},      // continuity ranks the straight continuation first
      {360.0, 0.0, "B"},      // weight 0: the angle terms alone
      {360.0, -0.4832, "B"},  // the weight of a setting of 90 would be negative; it counts as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle << ", weight " << c.weight);
    EdgeSet set;
    EdgeRecord& a = AddChain(set, Row(4, 10, 10));
    AddChain(set, Row(15, 20, 10));                           // B
    AddChain(set, {{11, 12}, {11, 13}, {11, 14}, {11, 15}});  // C
    ASSERT_TRUE(FillGaps(set, 0, 6.0, c.angle, c.weight, 0, 0, nullptr, 0));
    const EdgePoint after_gap = a.pixel_edgels[7];
    const std::string winner = after_gap.y == 10.0 ? "B" : "C";
    EXPECT_EQ(winner, c.winner);
  }
}

// Polarity judged from the angle image: the gradient of a horizontal chain heading +x lies
// on the same side of the path when both ends see angle 64, on the other side with 192;
// angle 0 gives a product of exactly 0, which only the reverse rule accepts.
TEST(GapFilling, PolarityOfTheTwoEnds) {
  const ZavId angles = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 32, 16, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const struct {
    uint8_t b_angle;
    int32_t polarity;
    bool joined;
  } cases[] = {
      {64, 0, true},  {192, 0, true}, {64, 1, true}, {192, 1, false},
      {64, 2, false}, {192, 2, true}, {0, 1, false}, {0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "b angle " << int(c.b_angle) << ", polarity " << c.polarity);
    std::vector<uint8_t> row(32, 64);
    for (int x = 12; x < 32; ++x) row[x] = c.b_angle;
    ZavBufferPut2d(angles, 0, 5, 32, 1, row.data());
    EdgeSet set;
    AddChain(set, Row(2, 8, 5));
    AddChain(set, Row(12, 18, 5));
    EXPECT_EQ(FillGaps(set, angles, 5.0, 360.0, -1.0, c.polarity, 0, nullptr, 0), c.joined);
  }
  ZavBufferFree(angles);
}

// "Same chain only" links a chain's own ends, never another chain's, with or without an
// angle image; candidate mode Same does the same for the other polarities.
TEST(GapFilling, SameChainOnlyClosesTheChainOnItself) {
  // The gradient across the C: down on its upper arm, up on its lower one.
  const ZavId angles = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 32, 32, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  for (int y = 0; y < 32; ++y) {
    const std::vector<uint8_t> row(32, y <= 6 ? 192 : 64);
    ZavBufferPut2d(angles, 0, y, 32, 1, row.data());
  }
  // A "C" open to the right, its ends (8, 4) and (8, 8) four apart; a piece D whose start
  // lies one pixel from the C's end.
  const std::vector<EdgePoint> c_shape = {{8, 4}, {7, 4}, {6, 4}, {5, 4}, {4, 5}, {4, 6},
                                          {4, 7}, {5, 8}, {6, 8}, {7, 8}, {8, 8}};
  const struct {
    ZavId image;
    int32_t polarity;
    int32_t mode;
    bool closed;
  } cases[] = {{0, 3, 0, true}, {angles, 3, 0, true}, {0, 0, 1, true}, {angles, 1, 1, true}, {0, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "image " << (c.image != 0) << ", polarity " << c.polarity << ", mode "
                                      << c.mode);
    EdgeSet set;
    EdgeRecord& shape = AddChain(set, c_shape);
    AddChain(set, Row(9, 14, 9));
    std::vector<uint8_t> flags;
    ASSERT_TRUE(FillGaps(set, c.image, 4.5, 360.0, -1.0, c.polarity, c.mode, &flags, 0));
    const auto edges = Edges(set);
    if (c.closed) {
      ASSERT_EQ(edges.size(), 2u);
      // Bridge (8, 7), (8, 6), (8, 5) back up to the start, which the end now touches.
      EXPECT_EQ(shape.pixel_edgels.Count(), 14);
      EXPECT_EQ(shape.pixel_edgels[13].y, 5.0);
      EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0}));
    } else {
      ASSERT_EQ(edges.size(), 1u);  // the C took D at its end
      EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0}));
    }
  }
  ZavBufferFree(angles);
}

TEST(GapFilling, LinkedAtItsStartAChainIsReversed) {
  EdgeSet set;
  AddChain(set, Row(9, 13, 5));  // label 1: its start faces B's start
  AddChain(set, Row(6, 2, 5));   // label 2, running away from the gap
  ASSERT_TRUE(Fill(set, 3.0));
  const auto edges = Edges(set);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label, 1);
  EXPECT_EQ(Xs(edges[0]), (std::vector<double>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
}

TEST(GapFilling, ACandidateAtItsEndIsAppendedBackwards) {
  EdgeSet set;
  AddChain(set, Row(2, 6, 5));
  AddChain(set, Row(13, 9, 5));
  ASSERT_TRUE(Fill(set, 3.0));
  EXPECT_EQ(Xs(Edges(set)[0]), (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// Touching ends join without a bridge; a chain whose far end comes back to the first
// edgel loses the duplicate.
TEST(GapFilling, TouchingEndsAndTheClosingDuplicate) {
  EdgeSet touching;
  AddChain(touching, Row(2, 6, 5));
  AddChain(touching, Row(7, 10, 6));
  ASSERT_TRUE(Fill(touching, 2.0));
  EXPECT_EQ(Edges(touching)[0].points.size(), 9u);

  EdgeSet ring;
  EdgeRecord& a = AddChain(ring, {{2, 2}, {3, 2}, {4, 2}, {5, 2}});
  AddChain(ring, {{5, 4}, {4, 4}, {3, 4}, {2, 4}, {2, 3}, {2, 2}});  // ends on a's first edgel
  ASSERT_TRUE(Fill(ring, 2.0));
  // 4 + bridge (5, 3) + 6, less the repeated (2, 2): a closed contour of 10 edgels.
  EXPECT_EQ(a.pixel_edgels.Count(), 10);
  EXPECT_EQ(a.pixel_edgels[9].x, 2.0);
  EXPECT_EQ(a.pixel_edgels[9].y, 3.0);
}

// Flags by label: an edge that absorbed another and was then absorbed itself ends with 0,
// its absorber with 1; the joined record keeps its label and the put flag becomes 2 when
// an extracted and a user-put edge meet.
TEST(GapFilling, ChangeFlagsLabelsAndThePutFlag) {
  EdgeSet set;
  AddChain(set, Row(9, 13, 5));                        // label 1: takes label 3 first
  EdgeRecord& x = AddChain(set, Row(2, 6, 5));         // label 2: then takes label 1
  AddChain(set, Row(16, 20, 5)).put = kEdgePutByUser;  // label 3
  std::vector<uint8_t> flags;
  ASSERT_TRUE(Fill(set, 3.0, &flags));
  const auto edges = Edges(set);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label, 2);
  EXPECT_EQ(Xs(edges[0]).size(), 19u);
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(x.put, kEdgeJoinedWithPut);
  EXPECT_EQ(set.next_label, 3);
  EXPECT_EQ(set.included_count, 1);
}

// Short and closed chains are never the current chain, but a short piece can be taken up.
TEST(GapFilling, ShortChainsAreOnlyEverAbsorbed) {
  EdgeSet set;
  AddChain(set, {{10, 5}, {11, 5}});  // two edgels
  AddChain(set, Row(2, 7, 5));
  ASSERT_TRUE(Fill(set, 3.0));
  const auto edges = Edges(set);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label, 2);
  EXPECT_EQ(Xs(edges[0]), (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The angle test keeps each piece from reaching back to its own start.
TEST(GapFilling, NegativeDistanceLinksAcrossTheWholeSet) {
  EdgeSet set;
  AddChain(set, Row(2, 6, 5));
  AddChain(set, Row(60, 64, 5));
  ASSERT_TRUE(FillGaps(set, 0, -1.0, 90.0, -1.0, 0, 0, nullptr, 0));
  EXPECT_EQ(Edges(set)[0].points.size(), 63u);
}

TEST(GapFilling, AnAngleImageOfAnotherTypeLinksNothing) {
  const ZavId angles = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 16, 16, ZAV_16U, ZAV_ATTR_PROC, nullptr);
  EdgeSet set;
  AddChain(set, Row(2, 6, 5));
  AddChain(set, Row(8, 12, 5));
  EXPECT_FALSE(FillGaps(set, angles, 3.0, 360.0, -1.0, 1, 0, nullptr, 0));
  EXPECT_EQ(Edges(set).size(), 2u);
  ZavBufferFree(angles);
}

// Edges that borrow the shared chain buffer are copied into their own storage before
// they change: the buffer keeps the chains as chaining wrote them.
TEST(GapFilling, JoinsNeverWriteIntoTheSharedChainBuffer) {
  EdgeSet set;
  PointBuffer& buffer = GetPointBuffer(set);
  const std::vector<EdgePoint> first = Row(9, 5, 5);
  buffer.assign(first.begin(), first.end());
  const std::vector<EdgePoint> second = Row(2, 3, 5);
  buffer.insert(buffer.end(), second.begin(), second.end());
  buffer.push_back({0, 0});
  NewEdgeAdoptingSlice(set, buffer.data(), 5);      // 9..5, its start is linked: reversed
  NewEdgeAdoptingSlice(set, buffer.data() + 5, 2);  // 2..3
  const PointBuffer before = buffer;
  ASSERT_TRUE(Fill(set, 2.0));
  const auto edges = Edges(set);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(Xs(edges[0]), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_FALSE(GetLiveEdge(GetEdgePool(set), 0).pixel_edgels.Borrowed());
  ASSERT_EQ(buffer.size(), before.size());
  for (size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer[i].x, before[i].x);
}

// With a calibrated source the joined edge gets world edgels of its new length.
TEST(GapFilling, JoinsRebuildWorldEdgelsOfACalibratedSource) {
  const double m[6] = {2.0, 0.0, 1.0, 0.0, 3.0, 0.0};
  const ZavId cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, m);
  const ZavId source = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavCalibrationAssociate(cal, source);
  for (const ZavId given : {source, ZavId{0}}) {
    EdgeSet set;
    EdgeRecord& a = AddChain(set, Row(2, 6, 5));
    a.MakeWorldEdgels().Assign(a.pixel_edgels.Data(), 5);
    a.current_view = a.world_edgels;
    AddChain(set, Row(9, 13, 5));
    ASSERT_TRUE(FillGaps(set, 0, 3.0, 360.0, -1.0, 0, 0, nullptr, given));
    if (given == 0) {
      EXPECT_EQ(a.world_edgels->Count(), 5);  // left as it was
      continue;
    }
    ASSERT_EQ(a.world_edgels->Count(), 12);
    EXPECT_EQ(a.current_view, a.world_edgels);
    EXPECT_EQ((*a.world_edgels)[11].x, 27.0);
    EXPECT_EQ((*a.world_edgels)[11].y, 15.0);
  }
  ZavBufferFree(source);
  ZavCalibrationFree(cal);
}

}  // namespace

#include "chains/edgel_chaining.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drawn_map.h"
#include "framework/calculation_probe.h"
#include "result/edge_set.h"

namespace {

using namespace chain_test;

const std::vector<std::string> kLine = {
    "........", "........", ".#####..", "........", "........",
};

TEST(EdgelChaining, OpenLineRunsFromTheFarEndOfTheFirstHalfThroughTheSeed) {
  for (uint32_t forward : {0u, 1u}) {
    DrawnMap inside(kLine, {{3, 2}});
    EXPECT_EQ(ChainMap(inside, forward), (std::vector<Chain>{{{5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}}));
    EXPECT_EQ(inside.Marked(), 0);  // every edgel of the chain is consumed
    DrawnMap at_end(kLine, {{5, 2}});
    EXPECT_EQ(ChainMap(at_end, forward), (std::vector<Chain>{{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}}));
  }
}

TEST(EdgelChaining, SeedsWithoutASecondPixelAreDropped) {
  DrawnMap drawn(
      {
          "..........",
          ".#...##...",
          ".....##...",
          "..........",
      },
      {{1, 1}, {5, 1}, {6, 2}});
  // (1, 1) has no neighbour and (5, 1) is a corner of a full 2 x 2 block: both are
  // erased. What is left of the block is an L at the seed (6, 2): the start moves to
  // (6, 1), and the chain runs from (5, 2) to it.
  EXPECT_EQ(ChainMap(drawn, 1), (std::vector<Chain>{{{5, 2}, {6, 1}}}));
  EXPECT_EQ(drawn.Marked(), 0);
}

const std::vector<std::string> kSquare = {
    ".......", ".#####.", ".#...#.", ".#...#.", ".#...#.", ".#####.", ".......",
};

TEST(EdgelChaining, ClosedSquareWithAllNeighboursKeepsEveryEdgel) {
  DrawnMap drawn(kSquare, {{3, 1}});
  const Chain expected = {{2, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 5}, {3, 5},
                          {4, 5}, {5, 5}, {5, 4}, {5, 3}, {5, 2}, {5, 1}, {4, 1}, {3, 1}};
  EXPECT_EQ(ChainMap(drawn, 0), std::vector<Chain>{expected});
  EXPECT_EQ(drawn.Marked(), 0);
}

TEST(EdgelChaining, ClosedSquareWithForwardNeighboursCutsTheCorners) {
  // Diagonal candidates come first, and the candidates after the chosen one (here the
  // corner pixels) are erased.
  DrawnMap drawn(kSquare, {{3, 1}});
  const Chain expected = {{2, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {3, 5},
                          {4, 5}, {5, 4}, {5, 3}, {5, 2}, {4, 1}, {3, 1}};
  EXPECT_EQ(ChainMap(drawn, 1), std::vector<Chain>{expected});
  EXPECT_EQ(drawn.Marked(), 0);
}

TEST(EdgelChaining, LCornerAtTheSeedMovesTheStartToTheOtherArm) {
  DrawnMap drawn(
      {
          "........",
          ".#......",
          ".####...",
          "........",
      },
      {{1, 2}});
  // Q = (2, 2) with (1, 1) marked: the start moves to (1, 1), the seed belongs to no edge.
  EXPECT_EQ(ChainMap(drawn, 0), (std::vector<Chain>{{{4, 2}, {3, 2}, {2, 2}, {1, 1}}}));
  EXPECT_EQ(drawn.Marked(), 0);
}

const std::vector<std::string> kTee = {
    ".........", ".........", ".#######.", "....#....", "....#....", "....#....", ".........",
};

TEST(EdgelChaining, TJunctionWithAllNeighboursLeavesTheOtherBranchToItsSeed) {
  DrawnMap drawn(kTee, {{1, 2}, {7, 2}});
  EXPECT_EQ(ChainMap(drawn, 0),
            (std::vector<Chain>{{{4, 5}, {4, 4}, {4, 3}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}, {{5, 2}, {6, 2}, {7, 2}}}));
  DrawnMap one_seed(kTee, {{1, 2}});
  EXPECT_EQ(ChainMap(one_seed, 0).size(), 1u);
  EXPECT_TRUE(one_seed.IsMarked({5, 2}));  // reached by no chain
}

TEST(EdgelChaining, TJunctionWithForwardNeighboursErasesTheOtherCandidates) {
  DrawnMap drawn(kTee, {{1, 2}, {4, 5}});
  // At (3, 2) the diagonal (4, 3) wins and the junction (4, 2) is erased; at (4, 3) the
  // diagonal back up to (5, 2) wins and the stem (4, 4) is erased. The stem's seed
  // (4, 5) is then left without a neighbour.
  EXPECT_EQ(ChainMap(drawn, 1), (std::vector<Chain>{{{7, 2}, {6, 2}, {5, 2}, {4, 3}, {3, 2}, {2, 2}, {1, 2}}}));
  EXPECT_EQ(drawn.Marked(), 0);
}

TEST(EdgelChaining, TouchingChainsMergeAndTheLaterSeedIsSkipped) {
  DrawnMap drawn(
      {
          "........",
          ".###....",
          "....###.",
          "........",
      },
      {{6, 2}, {1, 1}});
  EdgeSet set;
  EXPECT_EQ(ChainMap(drawn, 1, set), (std::vector<Chain>{{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}}}));
  EXPECT_EQ(set.next_label, 2);
}

TEST(EdgelChaining, EdgesBorrowConsecutiveSlicesAndTakeLabelsInSeedOrder) {
  DrawnMap drawn(
      {
          "........",
          ".###....",
          "........",
          "...####.",
          "........",
      },
      {{4, 3}, {2, 1}});
  EdgeSet set;
  const auto chains = ChainMap(drawn, 1, set, 10);  // more room than marked edgels
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(GetPointBuffer(set).size(), 10u);
  EdgeRecord& first = GetLiveEdge(GetEdgePool(set), 0);
  EdgeRecord& second = GetLiveEdge(GetEdgePool(set), 1);
  EXPECT_EQ(first.label, 1);
  EXPECT_EQ(second.label, 2);
  EXPECT_EQ(first.pixel_edgels.Count(), 4);
  EXPECT_EQ(second.pixel_edgels.Count(), 3);
  EXPECT_TRUE(first.pixel_edgels.Borrowed());
  EXPECT_EQ(first.pixel_edgels.Data(), GetPointBuffer(set).data());
  EXPECT_EQ(second.pixel_edgels.Data(), GetPointBuffer(set).data() + 4);
  EXPECT_EQ(set.included_count, 2);
  EXPECT_EQ(set.next_label, 3);
}

TEST(EdgelChaining, TooSmallAnEdgelCountShortensChainsInsteadOfOverwritingThem) {
  DrawnMap drawn(kLine, {{3, 2}});
  EdgeSet set;
  const auto chains = ChainMap(drawn, 1, set, 3);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_LE(chains[0].size(), 3u);
  DrawnMap none(kLine, {{3, 2}});
  EdgeSet empty;
  EXPECT_TRUE(ChainMap(none, 1, empty, 0).empty());
  EXPECT_TRUE(GetPointBuffer(empty).empty());
}

TEST(EdgelChaining, MarkedBorderAndSeedsOutsideTheInteriorAreNeverWalked) {
  DrawnMap drawn(
      {
          "########",
          "#......#",
          "#.###..#",
          "########",
      },
      {{0, 0}, {3, 2}});
  const auto chains = ChainMap(drawn, 0);
  EXPECT_EQ(chains, (std::vector<Chain>{{{4, 2}, {3, 2}, {2, 2}}}));
}

// Sub-pixel points of a single two-edgel chain: the point of the seed pixel (3, 2).
EdgePoint SeedPoint8(uint8_t code, uint8_t angle) {
  DrawnMap drawn(kLine, {{3, 2}});
  drawn.map[2 * drawn.width + 3] = code;
  drawn.angle[2 * drawn.width + 3] = angle;
  EdgeSet set;
  ChainEdgels(drawn.seeds, drawn.Planes(), 5, set, 1, kChainFast, 0, 1, nullptr);
  return GetLiveEdge(GetEdgePool(set), 0).pixel_edgels[2];
}

TEST(EdgelChaining, EightBitSubpixelPointsFollowTheAngleModuloHalfATurn) {
  const double half = 262144.0 * 1.907348632812e-6;  // 4096 * 64 * constant, just below 0.5
  EXPECT_EQ(half, 0.49999999999986894);
  struct Case {
    uint8_t code, angle;
    double x, y;
  } cases[] = {
      {129, 0, 3 + half, 2.0},
      {1, 0, 3 - half, 2.0},
      {129, 64, 3.0, 2 - half},   // toward the row above
      {129, 192, 3.0, 2 - half},  // 192 is used as 64
      {129, 128, 3 + half, 2.0},
      {65, 37, 3.0, 2.0},  // code 65 is the pixel centre whatever the angle
      {97, 32, 3 + 2896 * 32 * 1.907348632812e-6, 2 - 2896 * 32 * 1.907348632812e-6},
  };
  for (const Case& c : cases) {
    const EdgePoint p = SeedPoint8(c.code, c.angle);
    EXPECT_EQ(p.x, c.x) << int(c.code) << " " << int(c.angle);
    EXPECT_EQ(p.y, c.y) << int(c.code) << " " << int(c.angle);
  }
}

TEST(EdgelChaining, FloatSubpixelPointsUseTheFullTurn) {
  std::vector<float> map(8 * 5, 0.0f), angle(8 * 5, 0.0f);
  for (int x = 1; x <= 5; ++x) map[2 * 8 + x] = 65.0f;
  map[2 * 8 + 3] = 129.0f;
  angle[2 * 8 + 3] = 192.0f;
  std::vector<void*> seeds{&map[2 * 8 + 3]};
  ChainingPlanes planes;
  planes.map = map.data();
  planes.angle = angle.data();
  planes.pitch = planes.width = 8;
  planes.height = 5;
  planes.float_mode = true;
  EdgeSet set;
  ASSERT_EQ(ChainEdgels(seeds, planes, 5, set, 1, kChainFast, 0, 1, nullptr), 1);
  const EdgePoint p = GetLiveEdge(GetEdgePool(set), 0).pixel_edgels[2];
  EXPECT_NEAR(p.y, 2 + 64 * 0.0078124, 1e-15);  // angle 192.0 is not reduced: down, not up
  EXPECT_NEAR(p.x, 3.0, 1e-12);
  EXPECT_EQ(map[2 * 8 + 3], 0.0f);
}

TEST(EdgelChaining, StaircaseCornersOfTouchingNeighboursAreDropped) {
  struct Case {
    std::vector<EdgePoint> points, kept;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
      {{{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
      // Drops 1 (0 and 2 touch); 2 is not a candidate; 3 stays (2 and 4 are two apart).
      {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
      {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<EdgePoint> storage = c.points;
    EdgeRecord edge;
    edge.pixel_edgels.Adopt(storage.data(), static_cast<int64_t>(storage.size()));
    RemoveStaircaseCorners(edge);
    ASSERT_EQ(edge.pixel_edgels.Count(), static_cast<int64_t>(c.kept.size()));
    EXPECT_TRUE(edge.pixel_edgels.Borrowed());
    EXPECT_EQ(edge.pixel_edgels.Data(), storage.data());
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(edge.pixel_edgels[i].x, c.kept[i].x);
      EXPECT_EQ(edge.pixel_edgels[i].y, c.kept[i].y);
    }
  }
}

TEST(EdgelChaining, UnknownMethodOrNeighbourhoodChainsNothing) {
  for (auto [method, forward] : {std::pair<uint32_t, uint32_t>{8, 1}, {kChainFast, 2}}) {
    DrawnMap drawn(kLine, {{3, 2}});
    EdgeSet set;
    EXPECT_EQ(ChainEdgels(drawn.seeds, drawn.Planes(), 5, set, forward, method, kIntegerPoints, 1, nullptr), 0);
  }
}

}  // namespace

namespace {

// A calculation past its deadline (or stopped) ends the seed walk at its next test, the
// first seed included, and keeps no chain; one whose deadline is still ahead chains as if
// nothing tested it.
TEST(EdgelChaining, ThePassedDeadlineOfTheCalculationEndsTheWalk) {
  // 150 separate lines of three edgels, one seed each: more seeds than one block of tests.
  std::vector<std::string> rows(2 * 150 + 1, std::string(5, '.'));
  std::vector<Pixel> seeds;
  for (int i = 0; i < 150; ++i) {
    rows[static_cast<size_t>(2 * i + 1)] = ".###.";
    seeds.push_back({2, 2 * i + 1});
  }
  DrawnMap untested(rows, seeds);
  const std::vector<Chain> all = ChainMap(untested, 1);
  ASSERT_EQ(all.size(), 150u);
  std::atomic<bool> stop{false};
  calculation_probe::Probe probe;
  probe.stop = &stop;
  const calculation_probe::ScopedProbe probing(&probe);
  DrawnMap ahead(rows, seeds);
  EXPECT_EQ(ChainMap(ahead, 1), all);
  stop = true;
  DrawnMap passed(rows, seeds);
  EXPECT_TRUE(ChainMap(passed, 1).empty());
  EXPECT_EQ(passed.Marked(), 3 * 150) << "the map is left as it was";
}

}  // namespace

// The walk carries each pixel's column and row from move to move: on a map whose rows lie
// further apart than its width (marked padding between them, a seed in it), every method,
// both neighbourhoods and both element types give the chains of the same map without
// padding, the padding untouched. The drawing turns through all eight directions, crosses
// itself and has a junction. A set whose point buffer still holds stale points of an
// earlier calculation (off the pixel grid, more of them than the edgel count) gives the
// same chains: an edge only ever holds points the walk wrote.
template <class Element, class Magnitude>
std::vector<Chain> ChainPadded(const DrawnMap& drawn, int64_t padding, uint32_t forward, uint32_t method,
                               bool stale_buffer = false) {
  const int64_t pitch = drawn.width + padding;
  std::vector<Element> map(static_cast<size_t>(pitch * drawn.height), Element{7});
  std::vector<Element> angle(map.size(), Element{0});
  std::vector<Magnitude> magnitude(map.size(), Magnitude{0});
  for (int64_t y = 0; y < drawn.height; ++y) {
    for (int64_t x = 0; x < drawn.width; ++x) {
      const auto from = static_cast<size_t>(y * drawn.width + x), to = static_cast<size_t>(y * pitch + x);
      map[to] = static_cast<Element>(drawn.map[from]);
      angle[to] = static_cast<Element>(drawn.angle[from]);
      magnitude[to] = static_cast<Magnitude>(drawn.magnitude[from]);
    }
  }
  std::vector<void*> seeds;
  for (void* const seed : drawn.seeds) {
    const int64_t p = static_cast<const uint8_t*>(seed) - drawn.map.data();
    seeds.push_back(&map[static_cast<size_t>((p / drawn.width) * pitch + p % drawn.width)]);
  }
  if (padding > 0) seeds.insert(seeds.begin(), &map[static_cast<size_t>(3 * pitch + drawn.width)]);
  ChainingPlanes planes;
  planes.map = map.data();
  planes.angle = angle.data();
  planes.magnitude = magnitude.data();
  planes.pitch = pitch;
  planes.width = drawn.width;
  planes.height = drawn.height;
  planes.float_mode = sizeof(Element) == 4;
  EdgeSet set;
  if (stale_buffer) GetPointBuffer(set).assign(2 * map.size(), EdgePoint{-7.5, -7.5});
  ChainEdgels(seeds, planes, static_cast<int64_t>(map.size()), set, forward, method, kIntegerPoints, 1, nullptr);
  for (int64_t y = 0; y < drawn.height; ++y)
    for (int64_t x = drawn.width; x < pitch; ++x)
      EXPECT_EQ(map[static_cast<size_t>(y * pitch + x)], Element{7}) << "padding at " << x << ", " << y;
  return ChainsOf(set);
}

TEST(EdgelChaining, EveryMethodWalksAMapThroughItsPitch) {
  const DrawnMap drawn(
      {
          "..............",
          "...#####......",
          "..#.....#..#..",
          ".#.......##...",
          ".#......#.#...",
          "..#....#...#..",
          "...#..#.....#.",
          "....##......#.",
          "..............",
      },
      {{3, 1}, {12, 6}, {11, 2}});
  for (uint32_t method = kChainFast; method <= kChainDirNearestAngle; ++method) {
    for (const uint32_t forward : {0u, 1u}) {
      const std::string what = "method " + std::to_string(method) + " forward " + std::to_string(forward);
      const std::vector<Chain> plain = ChainPadded<uint8_t, uint16_t>(drawn, 0, forward, method);
      ASSERT_FALSE(plain.empty()) << what;
      EXPECT_EQ((ChainPadded<uint8_t, uint16_t>(drawn, 5, forward, method)), plain) << what;
      EXPECT_EQ((ChainPadded<float, float>(drawn, 0, forward, method)), plain) << what << " float";
      EXPECT_EQ((ChainPadded<float, float>(drawn, 3, forward, method)), plain) << what << " float";
      EXPECT_EQ((ChainPadded<uint8_t, uint16_t>(drawn, 0, forward, method, true)), plain) << what << " stale";
      EXPECT_EQ((ChainPadded<float, float>(drawn, 0, forward, method, true)), plain) << what << " float stale";
    }
  }
}

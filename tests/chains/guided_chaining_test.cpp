#include "chains/guided_chaining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "drawn_map.h"

namespace {

using namespace chain_test;

constexpr uint32_t kGuidedMethods[] = {kChainMaxMagnitude,   kChainNearestMagnitude, kChainNearestAngle,
                                       kChainDirectional,    kChainDirMaxMagnitude,  kChainDirNearestMagnitude,
                                       kChainDirNearestAngle};

// The candidate lists against the rule they follow: the straight continuation, then
// pairs at 45, 90 and 135 degrees; a diagonal candidate erases the two 4-neighbours it
// shares with the current pixel, an axis candidate the two across its direction, and
// where that would name the previous pixel, a 90-degree turn names the diagonal behind
// the turn and a 135-degree one its other pixel twice.
TEST(GuidedChaining, CandidateListsFollowTheTurnAndErasureRule) {
  const GuidedStepTable& table = GuidedCandidates();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      SCOPED_TRACE(::testing::Message() << "last move (" << dx << ", " << dy << ")");
      const auto& list = table[static_cast<size_t>((dy + 1) * 3 + (dx + 1))];
      const GuidedOffset previous{-dx, -dy};
      std::vector<std::pair<int, int>> seen;
      for (int c = 0; c < 7; ++c) {
        const GuidedCandidate& k = list[static_cast<size_t>(c)];
        const double cosine = (k.next.dx * dx + k.next.dy * dy) / std::hypot(double(k.next.dx), double(k.next.dy)) /
                              std::hypot(double(dx), double(dy));
        const double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI;
        EXPECT_NEAR(degrees, 45.0 * ((c + 1) / 2), 1e-5) << "candidate " << c;
        seen.push_back({k.next.dx, k.next.dy});

        const bool diagonal = k.next.dx != 0 && k.next.dy != 0;
        GuidedOffset e1 =
            diagonal ? GuidedOffset{k.next.dx, 0} : (k.next.dx != 0 ? GuidedOffset{0, -1} : GuidedOffset{-1, 0});
        GuidedOffset e2 =
            diagonal ? GuidedOffset{0, k.next.dy} : (k.next.dx != 0 ? GuidedOffset{0, +1} : GuidedOffset{+1, 0});
        auto is_previous = [&](GuidedOffset o) { return o.dx == previous.dx && o.dy == previous.dy; };
        for (auto [hit, other] : {std::pair{&e1, &e2}, std::pair{&e2, &e1}}) {
          if (!is_previous(*hit)) continue;
          *hit = diagonal ? *other : GuidedOffset{previous.dx + k.next.dx, previous.dy + k.next.dy};
        }
        auto sorted = [](GuidedOffset a, GuidedOffset b) {
          std::vector<std::pair<int, int>> v{{a.dx, a.dy}, {b.dx, b.dy}};
          std::sort(v.begin(), v.end());
          return v;
        };
        EXPECT_EQ(sorted(k.erase1, k.erase2), sorted(e1, e2)) << "candidate " << c;
        EXPECT_FALSE(is_previous(k.erase1) || is_previous(k.erase2));
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());  // seven distinct neighbours
    }
  }
}

// A run from the seed (1, 2) to the fork at (4, 2), which meets the pixels to its right:
// the straight continuation s = (5, 2) and the side pixels u = (5, 1) and d = (5, 3).
// With all neighbours there is no staircase removal, so the chains show every choice.
struct ForkCase {
  const char* name;
  std::vector<std::string> rows;
  // Expected chain per method, in the order of kGuidedMethods.
  std::vector<Chain> chains;
};

const Chain kRun = {{4, 2}, {3, 2}, {2, 2}, {1, 2}};
Chain Then(std::vector<Pixel> head) {
  head.insert(head.end(), kRun.begin(), kRun.end());
  return head;
}

TEST(GuidedChaining, EachRuleChoosesAtAFork) {
  const Chain straight_then_up = Then({{5, 1}, {5, 2}});  // s taken, then u from s
  const Chain up = Then({{5, 1}});                        // u taken, s erased
  const Chain down = Then({{5, 3}});
  const ForkCase cases[] = {
      // Max. Magnitude takes the larger side; the directional rules keep straight on.
      {"side larger",
       {".........", ".....9...", ".11111...", ".........", "........."},
       {up, straight_then_up, straight_then_up, straight_then_up, straight_then_up, straight_then_up,
        straight_then_up}},
      // The nearest rules take the side that matches the fork; the directional ones still
      // keep straight on.
      {"side nearer",
       {".........", ".....1...", ".11119...", ".........", "........."},
       {straight_then_up, up, up, straight_then_up, straight_then_up, straight_then_up, straight_then_up}},
      // A pair with both members marked: equal values give the first member everywhere.
      {"equal pair", {".........", ".....5...", ".1111....", ".....5...", "........."}, {up, up, up, up, up, up, up}},
      {"pair, lower member larger",
       {".........", ".....2...", ".1111....", ".....8...", "........."},
       {down, up, up, up, down, up, up}},
      {"pair, upper member larger",
       {".........", ".....8...", ".1111....", ".....2...", "........."},
       {up, down, down, up, up, down, down}},
      // Max. Magnitude never takes a magnitude of 0; the others go on.
      {"zero ahead",
       {".........", ".........", ".11110...", ".........", "........."},
       {kRun, Then({{5, 2}}), Then({{5, 2}}), Then({{5, 2}}), Then({{5, 2}}), Then({{5, 2}}), Then({{5, 2}})}},
  };
  for (const ForkCase& c : cases) {
    for (size_t m = 0; m < std::size(kGuidedMethods); ++m) {
      SCOPED_TRACE(::testing::Message() << c.name << ", method " << kGuidedMethods[m]);
      DrawnMap drawn(c.rows, {{1, 2}});
      EdgeSet set;
      EXPECT_EQ(ChainMap(drawn, 0, set, -1, kGuidedMethods[m]), std::vector<Chain>{c.chains[m]});
    }
  }
}

// Angles compared over the period: 128 for a one-band contour (a full turn), 64 for
// colour contours and crests. The fork's own angle is the reference, not the angle the
// walk started from.
TEST(GuidedChaining, NearestAngleReducesTheDifferenceByThePeriod) {
  for (const uint32_t method : {kChainNearestAngle, kChainDirNearestAngle}) {
    for (const uint8_t single_band : {1, 0}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", single band " << int(single_band));
      DrawnMap drawn({".........", ".....#...", ".####....", ".....#...", "........."}, {{1, 2}});
      for (int x = 1; x <= 3; ++x) drawn.angle[2 * 9 + x] = 100;
      drawn.angle[2 * 9 + 4] = 10;
      drawn.angle[1 * 9 + 5] = 200;  // 190 away: 62 after one period of 128, 62 after two of 64
      drawn.angle[3 * 9 + 5] = 80;   // 70 away: 70, or 6 with a period of 64
      EdgeSet set;
      const Chain expected = single_band == 1 ? Then({{5, 1}}) : Then({{5, 3}});
      EXPECT_EQ(ChainMap(drawn, 0, set, -1, method, single_band), std::vector<Chain>{expected});
    }
  }
}

// A guided step erases the edgels that flank it: the junction's stem loses the pixel next
// to the bar, and its own seed gives a separate edge, labelled after the bar.
TEST(GuidedChaining, StepsEraseTheFlankingEdgels) {
  const std::vector<std::string> tee = {
      ".........", ".........", ".#######.", "....#....", "....#....", "....#....", ".........",
  };
  for (const uint32_t method : kGuidedMethods) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    DrawnMap drawn(tee, {{1, 2}, {4, 5}});
    EdgeSet set;
    EXPECT_EQ(ChainMap(drawn, 0, set, -1, method),
              (std::vector<Chain>{{{7, 2}, {6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}, {{4, 4}, {4, 5}}}));
    EXPECT_EQ(drawn.Marked(), 0);
    EXPECT_EQ(GetLiveEdge(GetEdgePool(set), 1).label, 2);
  }
}

// Without a 45-degree candidate the walk turns by 90 degrees: moving right with only the
// pixel above marked it turns up. With the forward neighbourhood the corner pixel, whose
// chain neighbours touch, is then dropped as a staircase corner.
TEST(GuidedChaining, RightAngleTurnsAndTheirStaircaseCorner) {
  const std::vector<std::string> corner = {
      ".......", "....#..", "....#..", ".####..", ".......",
  };
  for (const uint32_t method : kGuidedMethods) {
    for (const uint32_t forward : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", forward " << forward);
      DrawnMap drawn(corner, {{1, 3}});
      EdgeSet set;
      const Chain expected = forward == 0 ? Chain{{4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}, {1, 3}}
                                          : Chain{{4, 1}, {4, 2}, {3, 3}, {2, 3}, {1, 3}};
      EXPECT_EQ(ChainMap(drawn, forward, set, -1, method), std::vector<Chain>{expected});
    }
  }
}

// Float planes: the fork of EachRuleChoosesAtAFork with float magnitudes and angles.
struct FloatFork {
  FloatFork(float reference, float up, float down) {
    for (int x = 1; x <= 4; ++x) Set(x, 2, 50.0f);
    Set(4, 2, reference);
    Set(5, 1, up);
    Set(5, 3, down);
  }
  void Set(int x, int y, float v) {
    map[y * 9 + x] = 65.0f;
    magnitude[y * 9 + x] = v;
    angle[y * 9 + x] = v;
  }
  Chain Run(uint32_t method) {
    ChainingPlanes planes;
    planes.map = map.data();
    planes.angle = angle.data();
    planes.magnitude = magnitude.data();
    planes.pitch = planes.width = 9;
    planes.height = 5;
    planes.float_mode = true;
    std::vector<void*> seeds{&map[2 * 9 + 1]};
    EdgeSet set;
    EXPECT_EQ(ChainEdgels(seeds, planes, 6, set, 0, method, kIntegerPoints, 1, nullptr), 1);
    return ChainsOf(set).at(0);
  }
  std::vector<float> map = std::vector<float>(45, 0.0f);
  std::vector<float> magnitude = std::vector<float>(45, 0.0f);
  std::vector<float> angle = std::vector<float>(45, 0.0f);
};

TEST(GuidedChaining, FloatPlanes) {
  const Chain up = Then({{5, 1}});
  const Chain down = Then({{5, 3}});
  // Dir. Nearest Magnitude compares truncated magnitudes: 10.9 and 10.1 are as near to
  // 10.0 as each other, so the first member wins; Nearest Magnitude does not truncate.
  EXPECT_EQ(FloatFork(10.0f, 10.9f, 10.1f).Run(kChainDirNearestMagnitude), up);
  EXPECT_EQ(FloatFork(10.0f, 10.9f, 10.1f).Run(kChainNearestMagnitude), down);
  EXPECT_EQ(FloatFork(10.0f, 10.9f, 10.1f).Run(kChainDirMaxMagnitude), up);
  EXPECT_EQ(FloatFork(10.0f, 10.1f, 10.9f).Run(kChainMaxMagnitude), down);
  // Angles of a full turn, reduced by the period in single precision.
  EXPECT_EQ(FloatFork(10.0f, 200.5f, 80.0f).Run(kChainNearestAngle), up);
  // An angle far outside a turn, or infinite, ends the comparison instead of the walk
  // running for ever. An infinite difference reduces to NaN: never the nearest, and never
  // farther than its pair's other member (the tie-break keeps the first member).
  EXPECT_EQ(FloatFork(10.0f, std::numeric_limits<float>::infinity(), 80.0f).Run(kChainDirNearestAngle), up);
  EXPECT_EQ(FloatFork(10.0f, 80.0f, std::numeric_limits<float>::infinity()).Run(kChainDirNearestAngle), up);
  EXPECT_EQ(FloatFork(10.0f, 80.0f, std::numeric_limits<float>::infinity()).Run(kChainNearestAngle), up);
  EXPECT_EQ(FloatFork(10.0f, 1e30f, 80.0f).Run(kChainNearestAngle), down);
}

// The magnitude methods need a magnitude plane; without one nothing is chained, while the
// angle methods chain from the angle plane alone.
TEST(GuidedChaining, MissingMagnitudePlaneChainsNothingByMagnitude) {
  for (const uint32_t method : kGuidedMethods) {
    DrawnMap drawn({"........", ".#####..", "........"}, {{1, 1}});
    ChainingPlanes planes = drawn.Planes();
    planes.magnitude = nullptr;
    EdgeSet set;
    const bool by_angle = method == kChainNearestAngle || method == kChainDirNearestAngle;
    EXPECT_EQ(ChainEdgels(drawn.seeds, planes, 5, set, 0, method, kIntegerPoints, 1, nullptr), by_angle ? 1 : 0)
        << method;
  }
}

}  // namespace

// The neighbour search through the exports on edges the caller put with their edgels any
// distance apart, from a tenth of a pixel to 50 pixels: in every mode, with and without a
// polarity test, each answer is what a brute-force walk over every edgel (or every
// segment) of the stored edges gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNoLimit = 1.7976931348623157e308;

double D2(double ax, double ay, double bx, double by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

// An edge of at least 4 edgels is closed when its first and last edgels lie in the same or
// neighbouring pixels (the edges here lie at positive coordinates).
bool Closed(const Edge& e) {
  if (e.x.size() < 4) return false;
  const auto pixel = [](double v) { return std::floor(v + 0.5); };
  return std::fabs(pixel(e.x.front()) - pixel(e.x.back())) <= 1.0 &&
         std::fabs(pixel(e.y.front()) - pixel(e.y.back())) <= 1.0;
}

// One stored edge as the exports give it back, with the angle the test put on all of its
// edgels (256ths of a turn).
struct StoredEdge {
  Edge edge;
  double angle;
};

struct Query {
  double x, y, angle;
};

// The model's polarity test: same direction within half the tolerance.
bool SamePolarity(double query_units, double edgel_units, double tolerance) {
  double apart = std::fmod(std::fabs(query_units - edgel_units) * 360.0 / 256.0, 360.0);
  if (apart > 180.0) apart = 360.0 - apart;
  return apart <= tolerance / 2;
}

struct Nearest {
  int64_t label = 0;
  int64_t index = 0;
  double d2 = kNoLimit;
};

// Per edge, its nearest edgel to the query (lowest index on equal distances).
std::vector<Nearest> NearestPerEdge(const std::vector<StoredEdge>& edges, const Query& q) {
  std::vector<Nearest> nearest;
  for (const StoredEdge& e : edges) {
    Nearest best{e.edge.label, 0, kNoLimit};
    for (size_t i = 0; i < e.edge.x.size(); ++i) {
      const double d2 = D2(e.edge.x[i], e.edge.y[i], q.x, q.y);
      if (d2 < best.d2) best = {e.edge.label, static_cast<int64_t>(i), d2};
    }
    nearest.push_back(best);
  }
  return nearest;
}

// The nearest point of the edge's polyline (closing segment included on a closed edge).
double NearestOnPolyline(const Edge& edge, const Query& q) {
  const size_t n = edge.x.size();
  double best = D2(edge.x[0], edge.y[0], q.x, q.y);
  const size_t segments = n < 2 ? 0 : (Closed(edge) ? n : n - 1);
  for (size_t i = 0; i < segments; ++i) {
    const size_t j = (i + 1) % n;
    const double dx = edge.x[j] - edge.x[i], dy = edge.y[j] - edge.y[i];
    const double len2 = dx * dx + dy * dy;
    const double t = len2 == 0.0 ? 1.0 : std::clamp(((q.x - edge.x[i]) * dx + (q.y - edge.y[i]) * dy) / len2, 0.0, 1.0);
    best = std::min(best, D2(edge.x[i] + t * dx, edge.y[i] + t * dy, q.x, q.y));
  }
  return best;
}

// Edges of edgels g apart: a long straight run, a bent run, a ring and a single edgel.
void PutSpacedEdges(int64_t result, double g) {
  std::vector<int64_t> labels;
  std::vector<double> xs, ys, angles;
  const auto add = [&](int64_t label, double x, double y, double angle) {
    labels.push_back(label);
    xs.push_back(x);
    ys.push_back(y);
    angles.push_back(angle);
  };
  for (int i = 0; i < 200; ++i) add(1, 20.0 + i * g * std::cos(0.17), 20.0 + i * g * std::sin(0.17), 10.0);
  double x = 20.0, y = 40.0 + 6.0 * g, heading = 0.9;
  for (int i = 0; i < 30; ++i) {
    add(2, x, y, 90.0);
    heading -= 0.07;
    x += g * std::cos(heading);
    y += g * std::sin(heading);
  }
  const double radius = 60.0 * g / (2.0 * kPi);
  for (int i = 0; i < 60; ++i)
    add(3, 60.0 + 2.0 * radius + radius * std::cos(2.0 * kPi * i / 60.0),
        30.0 + radius + radius * std::sin(2.0 * kPi * i / 60.0), 170.0);
  add(4, 35.0 + 3.0 * g, 28.0 + 2.0 * g, 240.0);
  ZedgePut(result, static_cast<int64_t>(xs.size()), labels.data(), xs.data(), ys.data(), angles.data(), nullptr,
           Z_DEFAULT);
}

// Points around the stored edgels and between them, from on an edgel to a few spacings off.
std::vector<Query> QueriesNear(const std::vector<StoredEdge>& edges, double g, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Query> queries;
  for (int k = 0; k < 120; ++k) {
    const Edge& e = edges[static_cast<size_t>(k) % edges.size()].edge;
    const size_t i = static_cast<size_t>(unit(rng) * static_cast<double>(e.x.size())) % e.x.size();
    const double r = unit(rng) * (2.0 * g + 4.0);
    const double phi = unit(rng) * 2.0 * kPi;
    queries.push_back({e.x[i] + r * std::cos(phi), e.y[i] + r * std::sin(phi), unit(rng) * 256.0});
  }
  // 1.1 pixels off the middle of a gap of the straight run.
  const Edge& run = edges[0].edge;
  for (size_t i = 0; i + 1 < run.x.size(); i += 13)
    queries.push_back({(run.x[i] + run.x[i + 1]) / 2 - 1.1 * std::sin(0.17),
                       (run.y[i] + run.y[i + 1]) / 2 + 1.1 * std::cos(0.17), 10.0});
  return queries;
}

class SpacedNeighboursTest : public EndToEndTest {};

TEST_P(SpacedNeighboursTest, EveryModeFindsTheBruteForceNearest) {
  enum Mode { kSingle, kSeveral, kSeveralSeparated, kSubEdgel };
  constexpr int64_t kWanted = 3;
  constexpr double kSeparation = 4.0;
  constexpr double kTolerance = 90.0;
  for (const double g : {0.1, 0.3, 1.0, 2.5, 5.0, 10.0, 20.0, 50.0}) {
    SCOPED_TRACE(testing::Message() << "edgels " << g << " px apart");
    const int64_t result = NewResult();
    PutSpacedEdges(result, g);
    std::vector<StoredEdge> edges;
    const double put_angles[] = {10.0, 90.0, 170.0, 240.0};
    for (const Edge& e : ReadEdges(result, false)) edges.push_back({e, put_angles[e.label - 1]});
    ASSERT_EQ(edges.size(), 4u);
    const std::vector<Query> queries = QueriesNear(edges, g, static_cast<unsigned>(g * 10));
    std::vector<double> qx, qy, qa;
    for (const Query& q : queries) {
      qx.push_back(q.x);
      qy.push_back(q.y);
      qa.push_back(q.angle);
    }
    const auto n = static_cast<int64_t>(queries.size());
    for (const Mode mode : {kSingle, kSeveral, kSeveralSeparated, kSubEdgel}) {
      const int64_t wanted = mode == kSeveral || mode == kSeveralSeparated ? kWanted : 1;
      ZedgeControlDouble(result, Z_NEIGHBOR_MAXIMUM_NUMBER, static_cast<double>(wanted));
      ZedgeControlDouble(result, Z_NEIGHBOR_DISTANCE_LIMIT, mode == kSeveralSeparated ? kSeparation : -1.0);
      for (const bool polarity : {false, true}) {
        ZedgeControlDouble(result, Z_NEIGHBOR_MODE, polarity ? Z_SAME : Z_ANY);
        ZedgeControlDouble(result, Z_NEIGHBOR_ANGLE_TOLERANCE, kTolerance);
        for (const double limit : {3.0, 8.0, 15.0, 40.0, -1.0}) {
          SCOPED_TRACE(testing::Message()
                       << "mode " << mode << (polarity ? ", same polarity" : "") << ", maximum distance " << limit);
          ZedgeControlDouble(result, Z_NEIGHBOR_LIMIT, limit);
          const auto slots = static_cast<size_t>(n * wanted);
          std::vector<double> ox(slots, 9.0), oy(slots, 9.0);
          std::vector<int64_t> oi(slots, 9), ol(slots, 9);
          ZedgeGetNeighbors(result, n, qx.data(), qy.data(), polarity ? qa.data() : nullptr, ox.data(), oy.data(),
                            oi.data(), ol.data(), (mode == kSubEdgel ? 2 : 1) | 4);
          const double max_d2 = limit == -1.0 ? kNoLimit : limit * limit;
          for (size_t k = 0; k < queries.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "query " << k << " at " << queries[k].x << ", " << queries[k].y);
            const Query& q = queries[k];
            std::vector<StoredEdge> passing;
            for (const StoredEdge& e : edges)
              if (!polarity || SamePolarity(q.angle, e.angle, kTolerance)) passing.push_back(e);
            const size_t first = k * static_cast<size_t>(wanted);
            if (mode == kSubEdgel) {
              double best = kNoLimit;
              for (const StoredEdge& e : passing) best = std::min(best, NearestOnPolyline(e.edge, q));
              if (best >= max_d2) {
                EXPECT_EQ(ol[first], 0);
              } else {
                ASSERT_NE(ol[first], 0) << "nearest point " << std::sqrt(best) << " away";
                EXPECT_NEAR(D2(ox[first], oy[first], q.x, q.y), best, 1e-9 * (1.0 + best));
              }
              continue;
            }
            std::vector<Nearest> expected;
            if (mode == kSeveralSeparated) {
              // Every edgel nearest first, none nearer along its edge than the separation to one
              // already taken (around the closure of a closed edge too).
              std::vector<Nearest> all;
              for (const StoredEdge& e : passing)
                for (size_t i = 0; i < e.edge.x.size(); ++i)
                  all.push_back({e.edge.label, static_cast<int64_t>(i), D2(e.edge.x[i], e.edge.y[i], q.x, q.y)});
              std::sort(all.begin(), all.end(), [](const Nearest& a, const Nearest& b) {
                return std::tie(a.d2, a.label, a.index) < std::tie(b.d2, b.label, b.index);
              });
              for (const Nearest& c : all) {
                if (c.d2 > max_d2 || expected.size() == static_cast<size_t>(wanted)) break;
                const StoredEdge& e = edges[static_cast<size_t>(c.label - 1)];
                const double size = static_cast<double>(e.edge.x.size());
                bool near_taken = false;
                for (const Nearest& t : expected) {
                  const double apart = std::fabs(static_cast<double>(t.index - c.index));
                  near_taken = near_taken || (t.label == c.label &&
                                              (apart < kSeparation || (Closed(e.edge) && size - apart < kSeparation)));
                }
                if (!near_taken) expected.push_back(c);
              }
            } else {
              expected = NearestPerEdge(passing, q);
              std::sort(expected.begin(), expected.end(), [](const Nearest& a, const Nearest& b) {
                return std::tie(a.d2, a.label) < std::tie(b.d2, b.label);
              });
              // The single mode takes only an edgel strictly within the maximum distance.
              while (!expected.empty() &&
                     (mode == kSingle ? expected.back().d2 >= max_d2 : expected.back().d2 > max_d2))
                expected.pop_back();
              if (expected.size() > static_cast<size_t>(wanted)) expected.resize(static_cast<size_t>(wanted));
            }
            for (size_t s = 0; s < static_cast<size_t>(wanted); ++s) {
              SCOPED_TRACE(testing::Message() << "slot " << s);
              const size_t at = first + s;
              if (s >= expected.size()) {
                EXPECT_EQ(std::make_tuple(ox[at], oy[at], oi[at], ol[at]), std::make_tuple(-1.0, -1.0, 0, 0));
                continue;
              }
              ASSERT_EQ(ol[at], expected[s].label) << "nearest edgel " << std::sqrt(expected[s].d2) << " away";
              const Edge& e = edges[static_cast<size_t>(ol[at] - 1)].edge;
              ASSERT_GE(oi[at], 0);
              ASSERT_LT(oi[at], static_cast<int64_t>(e.x.size()));
              const auto i = static_cast<size_t>(oi[at]);
              EXPECT_EQ(std::make_pair(ox[at], oy[at]), std::make_pair(e.x[i], e.y[i]));
              EXPECT_EQ(D2(e.x[i], e.y[i], q.x, q.y), expected[s].d2);
            }
            if (testing::Test::HasFailure()) return;
          }
        }
      }
    }
    EXPECT_EQ(ReportedErrors(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, SpacedNeighboursTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

// The neighbour search against a brute-force model that measures every edgel (and every
// segment) of every included edge, on random results and query points.
#include "result/neighbour_search.h"
#include "result/neighbour_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "result/edge_extent.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

// The largest finite double. As a squared limit it stands for no limit; as a separation it exceeds
// every index distance, which leaves one neighbour per edge.
constexpr double kNone = 1.7976931348623157e308;
constexpr double kPi = 3.141592653589793;

double D2(double ax, double ay, double bx, double by) {
  const double dx = ax - bx;
  const double dy = ay - by;
  return dx * dx + dy * dy;
}

// Angular distance of two directions in degrees, in [0, 180].
double AngleApart(double a, double b) {
  // The remainder brings angles that differ by more than a turn back into range, so callers need
  // not normalise theirs. For 355 and 3 the difference is 352, and the way across 0 gives 8.
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// The defaults let everything pass: mode 0 skips the polarity test and a tolerance of 360 skips
// either test. Tolerances are full widths in degrees, half of it to each side.
struct Filter {
  int64_t polarity_mode = 0;
  double polarity_tolerance = 360.0;
  double direction_offset = 0.0;  // (-180, 180]
  double direction_sense = 1.0;
  double direction_tolerance = 360.0;
};

// Positions are in the units of the selected view. The angle has another unit than the degrees of
// Filter: 64 is a quarter turn, 90 degrees.
struct Query {
  double x, y, angle;  // angle in 256ths of a turn
};

// The model's own statement of the two angle tests.
bool PolarityPasses(const Filter& f, double query_units, double edgel_units) {
  if (f.polarity_mode == 0 || f.polarity_tolerance >= 360.0) return true;
  const double apart = AngleApart(query_units * 360.0 / 256.0, edgel_units * 360.0 / 256.0);
  const bool same = apart <= f.polarity_tolerance / 2;
  // The distance to the reversed direction is 180 minus the distance to the direction itself. With
  // a tolerance of 100, mode 2 accepts angles from 130 degrees apart, since 180 - 130 = 50.
  const bool reverse = 180.0 - apart <= f.polarity_tolerance / 2;
  return f.polarity_mode == 1 ? same : (f.polarity_mode == 2 ? reverse : same || reverse);
}

bool DirectionPasses(const Filter& f, const Query& q, double px, double py) {
  if (f.direction_tolerance >= 360.0) return true;
  // Image rows grow downwards, so the y difference is negated: a point 10 rows above the query has
  // a bearing of +90. At the query point itself the bearing means nothing, and callers that can
  // reach it must decide that case themselves.
  const double bearing = std::atan2(-(py - q.y), px - q.x) * 180.0 / kPi;  // y up
  // The sum may leave the range of one turn, for example 350 + 30 = 380; AngleApart takes the
  // remainder, so no wrapping is needed here.
  const double ahead = q.angle * 360.0 / 256.0 + f.direction_offset;
  const bool forward = AngleApart(bearing, ahead) <= f.direction_tolerance / 2;
  const bool backward = AngleApart(bearing, ahead + 180.0) <= f.direction_tolerance / 2;
  return f.direction_sense > 0 ? forward : (f.direction_sense < 0 ? backward : forward || backward);
}

struct ModelEdgel {
  int64_t label;
  int64_t index;
  double d2;
};

// A random result: wandering chains of edgels about a pixel apart (as chaining makes
// them) or `spacing` times that (as a caller may put them), some closed rings, some
// excluded edges, one angle per edgel.
class NeighbourModel : public testing::Test {
 public:
  // The same seed gives the same edges, so a failing case can be repeated. The order of the random
  // draws is part of that: an extra draw changes everything after it.
  void MakeResult(unsigned seed, int edges, int max_edgels, double pixel_size, double spacing) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    EdgeSet& set = *result.edge_set;
    set.pixel_size_x = pixel_size;
    // World setups get pixels of 0.25 by 0.2, so the nearest edgel in pixels need not be the
    // nearest in world units, and mixing up the axes changes the results.
    set.pixel_size_y = pixel_size * 0.8;
    for (int e = 0; e < edges; ++e) {
      EdgeRecord& edge = NewEdge(set);
      // The draw stays below 1, so n runs from 1 to max_edgels. An edge of one edgel has no
      // segment, which the sub-edgel models treat apart.
      const int n = 1 + static_cast<int>(unit(rng) * max_edgels);
      const bool ring = n >= 12 && e % 5 == 0;
      double x = 10.0 + unit(rng) * 180.0, y = 10.0 + unit(rng) * 120.0;
      double heading = unit(rng) * 2 * kPi;
      std::vector<EdgePoint> points;
      // The circumference is n times the spacing, so the gap from the last edgel back to the first
      // is as wide as the others.
      const double radius = n * spacing / (2 * kPi);
      for (int i = 0; i < n; ++i) {
        if (ring) {
          points.push_back({x + radius * std::cos(2 * kPi * i / n), y + radius * std::sin(2 * kPi * i / n)});
        } else {
          points.push_back({x, y});
          // The heading turns by at most 0.4 radians per edgel, which bends the chain gently but
          // still lets it cross itself or other edges.
          heading += (unit(rng) - 0.5) * 0.8;
          const double step = (0.7 + 0.75 * unit(rng)) * spacing;  // up to a diagonal pixel step
          x += step * std::cos(heading);
          y += step * std::sin(heading);
        }
      }
      edge.pixel_edgels.Assign(points.data(), n);
      EdgelArray& world = edge.MakeWorldEdgels();
      // The world edgels keep the order and count of the pixel edgels, so one index names the same
      // edgel in both views and the angles fit both.
      for (const EdgePoint& p : points) world.Append({p.x * set.pixel_size_x, p.y * set.pixel_size_y});
      std::vector<double>& angles = edge.EnsureAttributes().slots[kAttributeSlotAngle];
      // Angles are drawn without regard to the course of the chain, so neighbouring edgels often
      // differ widely and the polarity test can split an edge anywhere.
      for (int i = 0; i < n; ++i) angles.push_back(unit(rng) * 256.0);
      // Edges 3, 10, 17 and so on are excluded. The edge just made is the last live one, hence the
      // count minus 1.
      if (e % 7 == 3) SetEdgeIncluded(set, GetLiveEdgeCount(set) - 1, false);
    }
    result.item_states[kItemEdgelAngles] = kItemAll;
    // Comes last, when the edgels, the angles and the exclusions are in place, so that the lists
    // reflect them.
    RebuildEdgeLists(result);
  }

  // Queries cover 20 pixels more on each side than the area where edges start, so some lie outside
  // the edges. The braces fix the order of the draws: x, y, then angle.
  std::vector<Query> Queries(unsigned seed, int n, double scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Query> queries;
    for (int i = 0; i < n; ++i)
      queries.push_back({(unit(rng) * 220.0 - 10.0) * scale, (unit(rng) * 160.0 - 10.0) * scale, unit(rng) * 256.0});
    return queries;
  }

  // Both distances must already be in the units of the selected view. The maximum distance decides
  // the level, so this has to run before BuildNeighbourGrid. The number of neighbours, sub-edgel
  // mode and separation are left as they are.
  void Apply(const Filter& f, double max_distance, double min_distance) {
    NeighbourGrid& grid = *result.neighbour_grid;
    grid.polarity_mode = f.polarity_mode;
    grid.polarity_tolerance = f.polarity_tolerance;
    grid.direction_offset = f.direction_offset;
    grid.direction_sense = f.direction_sense;
    grid.direction_tolerance = f.direction_tolerance;
    grid.max_distance = max_distance;
    grid.min_distance = min_distance;
  }

  // Every admissible edgel of every included edge with its squared distance.
  std::vector<ModelEdgel> Admissible(const Filter& f, const Query& q, bool angles, double min_d2, double max_d2) {
    std::vector<ModelEdgel> all;
    EdgeSet& set = *result.edge_set;
    for (int64_t e = 0; e < GetLiveEdgeCount(set); ++e) {
      const EdgeRecord& edge = GetLiveEdge(set.pool, e);
      if (edge.included == 0) continue;
      const std::vector<double>& a = edge.attributes->slots[kAttributeSlotAngle];
      for (int64_t i = 0; i < edge.EdgelCount(); ++i) {
        // The current view holds pixel or world edgels, whichever was selected last, and so has
        // the units of the query and the limits.
        const EdgePoint& p = (*edge.current_view)[i];
        const double d2 = D2(p.x, p.y, q.x, q.y);
        // Both bounds are inclusive. The single-neighbour search wants strictly less than the
        // maximum, so its test removes the entries at the limit itself.
        if (d2 < min_d2 || d2 > max_d2) continue;
        if (angles && (!PolarityPasses(f, q.angle, a[static_cast<size_t>(i)]) || !DirectionPasses(f, q, p.x, p.y)))
          continue;
        all.push_back({edge.label, i, d2});
      }
    }
    // Equal distances are ordered by label, then by index. This makes the expected list unique,
    // which the tests for several neighbours need because they compare labels and indices.
    std::sort(all.begin(), all.end(), [](const ModelEdgel& a, const ModelEdgel& b) {
      return std::tie(a.d2, a.label, a.index) < std::tie(b.d2, b.label, b.index);
    });
    return all;
  }

  // Labels are not positions, so the label is looked up first. It must belong to a live edge:
  // tests rule out label 0, the answer for no neighbour, before they call this with a search
  // result.
  const EdgeRecord& EdgeOf(int64_t label) {
    EdgeSet& set = *result.edge_set;
    return GetLiveEdge(set.pool, FindEdgePositionByLabel(set, label));
  }

  EdgeResult result{0};
};

// The place in this list is the filter number printed on failure. The fifth entry is the one that
// applies both tests; the last reaches 100 degrees to either side of straight behind, so it
// accepts more than half the plane.
const Filter kFilters[] = {
    {},                            // no angle test
    {1, 90.0, 0.0, 1.0, 360.0},    // same polarity within 45 degrees
    {3, 60.0, 0.0, 1.0, 360.0},    // either polarity
    {0, 360.0, 30.0, 1.0, 120.0},  // ahead, turned by 30 degrees
    {2, 100.0, -60.0, 0.0, 90.0},  // reverse polarity, both ways
    {0, 360.0, 0.0, -1.0, 200.0},  // behind, a wide cone
};

// A pixel size of 0 selects the pixel view and then counts as 1.0 when the result is made and the
// distances are scaled.
struct Setup {
  const char* name;
  int edges;
  int max_edgels;
  double pixel_size;  // 0: pixel view
  double spacing;     // of the edgels, in chaining steps
};
const Setup kSetups[] = {{"short edges, pixels", 70, 40, 0.0, 1.0},
                         {"long edges, pixels", 70, 300, 0.0, 1.0},
                         {"short edges, world", 70, 40, 0.25, 1.0},
                         {"edgels 3 to 9 pixels apart, world", 25, 40, 0.25, 6.0}};

// Runs every filter, distance limit and minimum distance of one mode over each setup.
template <typename Check>
void ForEachCase(NeighbourModel& model, uint64_t maximum, bool sub_edgel, double separation, Check check) {
  // Each setup uses two seeds, one for its edges and one for its queries: 1 and 2, then 3 and 4. A
  // setup appended at the end leaves the data of the others unchanged.
  unsigned seed = 1;
  for (const Setup& setup : kSetups) {
    model.result.edge_set = std::make_unique<EdgeSet>();
    // The grid is constructed with a pointer to its edge set, so a new set needs a new grid, made
    // after it. This also returns the settings to their defaults, which is why they are written
    // again below.
    model.result.neighbour_grid = std::make_unique<NeighbourGrid>(model.result.edge_set.get());
    model.MakeResult(seed++, setup.edges, setup.max_edgels, setup.pixel_size == 0.0 ? 1.0 : setup.pixel_size,
                     setup.spacing);
    // The view has to be chosen before the grid is built and before the model measures, since both
    // work on the current view.
    SelectEdgelView(*model.result.edge_set, setup.pixel_size == 0.0 ? kEdgelViewPixel : kEdgelViewWorld);
    const double scale = setup.pixel_size == 0.0 ? 1.0 : setup.pixel_size;
    NeighbourGrid& grid = *model.result.neighbour_grid;
    grid.max_neighbours = maximum;
    grid.sub_edgel = sub_edgel ? 1 : 0;
    grid.min_separation = separation;
    const std::vector<Query> queries = model.Queries(seed++, 60, scale);
    std::vector<double> xs, ys, angles;
    for (const Query& q : queries) {
      xs.push_back(q.x);
      ys.push_back(q.y);
      angles.push_back(q.angle);
    }
    // In pixels these reach different levels: 5 gets level 0, 30 gets level 3, and -1, which means
    // no limit, gets the single cell of level 4.
    for (const double max_distance : {5.0, 30.0, -1.0}) {
      for (const double min_distance : {0.0, 2.0}) {
        for (const Filter& f : kFilters) {
          // Query angles are passed just when the filter needs them, so the searches without
          // angles are covered by the first filter.
          const bool with_angles = f.polarity_mode != 0 || f.direction_tolerance < 360.0;
          // The -1 is passed on unscaled: times 0.25 it would be -0.25, no longer the value that
          // the model below compares with.
          model.Apply(f, max_distance == -1.0 ? -1.0 : max_distance * scale, min_distance * scale);
          ASSERT_TRUE(BuildNeighbourGrid(grid));
          const size_t slots = queries.size() * maximum;
          // One more entry than the search may write; it must still hold 7 afterwards.
          std::vector<double> out_x(slots + 1, 7.0), out_y(slots + 1, 7.0);
          std::vector<int64_t> out_index(slots + 1, 7), out_label(slots + 1, 7);
          ASSERT_TRUE(SearchNeighbours(grid, static_cast<int64_t>(queries.size()), xs.data(), ys.data(),
                                       with_angles ? angles.data() : nullptr, out_x.data(), out_y.data(),
                                       out_index.data(), out_label.data()));
          ASSERT_EQ(out_x[slots], 7.0) << "nothing past the slots";
          ASSERT_EQ(out_label[slots], 7);
          // Squared like the model's distances. A limit of 5 pixels in a world setup is 1.25, so
          // the bound is 1.5625.
          const double max_d2 = max_distance == -1.0 ? kNone : std::pow(max_distance * scale, 2);
          const double min_d2 = std::pow(min_distance * scale, 2);
          for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE(testing::Message() << setup.name << ", maximum distance " << max_distance << ", minimum "
                                            << min_distance << ", filter " << (&f - kFilters) << ", query " << i);
            // Query i owns the entries from i * maximum on; with four neighbours wanted, query 2
            // starts at entry 8.
            check(f, queries[i], with_angles, min_d2, max_d2, &out_x[i * maximum], &out_y[i * maximum],
                  &out_index[i * maximum], &out_label[i * maximum]);
            // An ASSERT inside the check returns from the check alone, so the loops have to stop
            // themselves. Without this, one fault could report for up to 8640 queries (4 setups, 3
            // limits, 2 minimums, 6 filters, 60 queries).
            if (testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

TEST_F(NeighbourModel, NearestEdgelIsTheModelsNearest) {
  ForEachCase(*this, 1, false, kNone,
              [&](const Filter& f, const Query& q, bool angles, double min_d2, double max_d2, const double* x,
                  const double* y, const int64_t* index, const int64_t* label) {
                // The list is sorted by distance, so entries at the limit stand at the end and can
                // be taken off from there.
                std::vector<ModelEdgel> all = Admissible(f, q, angles, min_d2, max_d2);
                while (!all.empty() && all.back().d2 >= max_d2) all.pop_back();  // strictly nearer
                if (all.empty()) {
                  // No neighbour is given as position -1, -1 with index and label 0. Index 0 is
                  // also a valid edgel, so the label is what tells the two apart.
                  EXPECT_EQ(std::make_tuple(*x, *y, *index, *label),
                            std::make_tuple(-1.0, -1.0, int64_t{0}, int64_t{0}));
                  return;
                }
                ASSERT_NE(*label, 0);
                const EdgePoint& p = (*EdgeOf(*label).current_view)[*index];
                // The search must return the stored coordinates themselves, hence the exact
                // comparison.
                EXPECT_EQ(std::make_pair(*x, *y), std::make_pair(p.x, p.y));
                // Compares distances, not labels, so either of two equally near edgels is
                // accepted. Exact equality works because D2 gets the same arguments in the same
                // order as in Admissible.
                EXPECT_EQ(D2(p.x, p.y, q.x, q.y), all.front().d2);
              });
}

// Several per query: nearest edges first with their nearest edgel (no separation), or
// nearest edgels with any two on one edge at least the separation apart.
void ExpectSeveral(NeighbourModel& model, double separation) {
  constexpr uint64_t kWanted = 4;
  ForEachCase(model, kWanted, false, separation,
              [&](const Filter& f, const Query& q, bool angles, double min_d2, double max_d2, const double* x,
                  const double* y, const int64_t* index, const int64_t* label) {
                std::vector<ModelEdgel> expected;
                // Goes through the candidates from near to far and takes each one unless an edgel
                // already taken from the same edge is too close. A dropped candidate does not
                // block later ones, since the comparison is with taken edgels alone.
                for (const ModelEdgel& c : model.Admissible(f, q, angles, min_d2, max_d2)) {
                  if (expected.size() == kWanted) break;
                  bool dropped = false;
                  for (const ModelEdgel& taken : expected) {
                    if (taken.label != c.label) continue;
                    // The separation counts edgels along the edge, not pixels. With 6, index 8 is
                    // dropped next to 3, while 9 is kept.
                    const double apart = std::fabs(static_cast<double>(taken.index - c.index));
                    double closed = 0.0;
                    IsClosedContour(model.EdgeOf(c.label), closed);
                    const double n = static_cast<double>(model.EdgeOf(c.label).EdgelCount());
                    // On a closed edge the way round the seam counts too: with 20 edgels, 1 and 18
                    // are 17 apart one way but 3 the other, so a separation of 6 drops the second.
                    // With kNone the first comparison holds for every pair on one edge.
                    dropped = dropped || apart < separation || (closed != 0.0 && n - apart < separation);
                  }
                  if (!dropped) expected.push_back(c);
                }
                for (size_t k = 0; k < kWanted; ++k) {
                  SCOPED_TRACE(k);
                  // Fewer matches than wanted leave the remaining slots with the values for no
                  // neighbour.
                  if (k >= expected.size()) {
                    EXPECT_EQ(std::make_tuple(x[k], y[k], index[k], label[k]),
                              std::make_tuple(-1.0, -1.0, int64_t{0}, int64_t{0}));
                    continue;
                  }
                  // Label and index are both compared, so the search must also break ties the way
                  // Admissible sorts them.
                  EXPECT_EQ(std::make_pair(label[k], index[k]), std::make_pair(expected[k].label, expected[k].index))
                      << "d2 " << expected[k].d2;
                  const EdgePoint& p = (*model.EdgeOf(expected[k].label).current_view)[expected[k].index];
                  EXPECT_EQ(std::make_pair(x[k], y[k]), std::make_pair(p.x, p.y));
                }
              });
}

TEST_F(NeighbourModel, SeveralNearestEdgesAreTheModels) { ExpectSeveral(*this, kNone); }
TEST_F(NeighbourModel, SeveralNearestEdgelsKeepTheSeparation) { ExpectSeveral(*this, 6.0); }

// The model's nearest point of the polylines: on each segment the projection when it lies
// beyond the minimum distance, else the point where the segment leaves the minimum circle.
TEST_F(NeighbourModel, NearestSubEdgelPointIsTheModelsNearest) {
  ForEachCase(*this, 1, true, kNone,
              [&](const Filter& f, const Query& q, bool angles, double min_d2, double max_d2, const double* x,
                  const double* y, const int64_t* index, const int64_t* label) {
                if (angles) return;  // the cone search has its own cases below
                (void)f;
                // Starts at the limit, so a point counts only when it is strictly nearer; a best
                // value still at the limit means no neighbour.
                double best = max_d2;
                EdgeSet& set = *result.edge_set;
                for (int64_t e = 0; e < GetLiveEdgeCount(set); ++e) {
                  const EdgeRecord& edge = GetLiveEdge(set.pool, e);
                  if (edge.included == 0) continue;
                  const EdgelArray& p = *edge.current_view;
                  const int64_t n = p.Count();
                  double closed = 0.0;
                  IsClosedContour(edge, closed);
                  if (n == 1) {
                    const double d2 = D2(p[0].x, p[0].y, q.x, q.y);
                    if (d2 >= min_d2) best = std::min(best, d2);
                  }
                  // An open edge of 5 edgels has segments 0 to 3. A closed one gets a fifth from
                  // edgel 4 back to edgel 0, which the remainder below supplies.
                  for (int64_t i = 0; i + 1 < n + (closed != 0.0 ? 1 : 0); ++i) {
                    const EdgePoint& a = p[i];
                    const EdgePoint& b = p[(i + 1) % n];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    // The division needs two different end points, which MakeResult ensures by its
                    // positive steps. Clamping moves a foot beyond the segment to the nearer end.
                    const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                    const double d2 = D2(a.x + t * dx, a.y + t * dy, q.x, q.y);
                    // If the foot is too close but one end is outside the minimum circle, the
                    // segment crosses the circle, and its nearest allowed point is at the minimum
                    // distance itself. With a minimum of 2, a foot at 1 and an end at 5 give a
                    // squared distance of 4.
                    if (d2 >= min_d2)
                      best = std::min(best, d2);
                    else if (std::max(D2(a.x, a.y, q.x, q.y), D2(b.x, b.y, q.x, q.y)) > min_d2)
                      best = std::min(best, min_d2);
                  }
                }
                if (best >= max_d2) {
                  EXPECT_EQ(std::make_tuple(*x, *y, *index, *label),
                            std::make_tuple(-1.0, -1.0, int64_t{0}, int64_t{0}));
                  return;
                }
                ASSERT_NE(*label, 0);
                // The point is calculated here, not copied from an edgel, so the distance is
                // compared with a tolerance that grows with its size.
                EXPECT_NEAR(D2(*x, *y, q.x, q.y), best, 1e-9 * (1.0 + best));
                // The point lies on a segment of the edgel it names.
                const EdgelArray& p = *EdgeOf(*label).current_view;
                const int64_t n = p.Count();
                double on = kNone;
                // Candidates for the other end of the segment, including the way round the seam.
                // For index 0 of 10 edgels they are -1, 1, 9 and -9, of which 1 and 9 remain.
                for (const int64_t j : {*index - 1, *index + 1, *index + n - 1, *index + 1 - n}) {
                  if (j < 0 || j >= n) continue;
                  const EdgePoint& a = p[*index];
                  const EdgePoint& b = p[j];
                  // Zero when the point is on the line through both edgels. One of the candidate
                  // lines has to fit, so the smallest value is kept.
                  const double cross = (b.x - a.x) * (*y - a.y) - (b.y - a.y) * (*x - a.x);
                  on = std::min(on, std::fabs(cross));
                }
                if (n > 1) {
                  EXPECT_LT(on, 1e-9);
                }
              });
}

}  // namespace

namespace {

// With a query angle: the nearest point of the polylines that passes the tests, among the
// points where a distance minimum can lie (projections, segment ends, crossings of the
// minimum circle and of the cone's edges).
TEST_F(NeighbourModel, NearestSubEdgelPointWithAngleIsTheModelsNearest) {
  ForEachCase(*this, 1, true, kNone,
              [&](const Filter& f, const Query& q, bool angles, double min_d2, double max_d2, const double* x,
                  const double* y, const int64_t* index, const int64_t* label) {
                if (!angles) return;
                (void)index;
                double best = max_d2;
                // On_edge: a point on the cone's edge, in the cone whatever rounding says.
                const auto consider = [&](double px, double py, bool on_edge = false) {
                  const double d2 = D2(px, py, q.x, q.y);
                  const bool at_query = px == q.x && py == q.y;
                  if (d2 >= min_d2 - 1e-9 * (1 + min_d2) && (at_query || on_edge || DirectionPasses(f, q, px, py)))
                    best = std::min(best, std::max(d2, min_d2));
                };
                const double m = std::sqrt(min_d2);
                const double a = q.angle * 2 * kPi / 256;
                EdgeSet& set = *result.edge_set;
                for (int64_t e = 0; e < GetLiveEdgeCount(set); ++e) {
                  const EdgeRecord& edge = GetLiveEdge(set.pool, e);
                  if (edge.included == 0) continue;
                  const EdgelArray& p = *edge.current_view;
                  const std::vector<double>& ang = edge.attributes->slots[kAttributeSlotAngle];
                  const int64_t n = p.Count();
                  double closed = 0.0;
                  IsClosedContour(edge, closed);
                  if (n == 1 && PolarityPasses(f, q.angle, ang[0])) consider(p[0].x, p[0].y);
                  for (int64_t i = 0; i + 1 < n + (closed != 0.0 ? 1 : 0); ++i) {
                    const int64_t j = (i + 1) % n;
                    // Averages two angles across the wrap: 250 and 10 differ by 240, their plain
                    // mean 130 points the wrong way, and taking off 128 gives 2. For 200 and 20
                    // the mean 110 becomes 238.
                    double mean = (ang[i] + ang[j]) / 2;
                    if (std::fabs(ang[i] - ang[j]) > 128) mean += mean > 128 ? -128 : 128;
                    // A segment is admitted as a whole if the angle at either end or halfway
                    // between them passes; the position on it plays no part in the polarity test.
                    if (!PolarityPasses(f, q.angle, ang[i]) && !PolarityPasses(f, q.angle, ang[j]) &&
                        !PolarityPasses(f, q.angle, mean))
                      continue;
                    const EdgePoint& s0 = p[i];
                    const EdgePoint& s1 = p[j];
                    const double dx = s1.x - s0.x, dy = s1.y - s0.y;
                    const double len2 = dx * dx + dy * dy;
                    // Positions along the segment run from 0 at s0 to 1 at s1; solutions outside
                    // lie on the extended line and are ignored.
                    const auto at = [&](double t, bool on_edge = false) {
                      if (t >= 0 && t <= 1) consider(s0.x + t * dx, s0.y + t * dy, on_edge);
                    };
                    // Along a line the distance falls towards the foot and rises after it. The
                    // nearest admitted point is therefore an end, the foot, or a place where the
                    // segment enters or leaves the admitted region, and those are tried one after
                    // the other.
                    at(0);
                    at(1);
                    at(std::clamp(((q.x - s0.x) * dx + (q.y - s0.y) * dy) / len2, 0.0, 1.0));
                    // |s0 + t d - q| = m
                    const double b = ((s0.x - q.x) * dx + (s0.y - q.y) * dy) / len2;
                    const double c = (D2(s0.x, s0.y, q.x, q.y) - m * m) / len2;
                    // A minimum of 0 has no circle to cross. If the line merely touches the
                    // circle, the touching point is the foot, which has been tried already.
                    if (m > 0 && b * b - c > 0) {
                      at(-b - std::sqrt(b * b - c));
                      at(-b + std::sqrt(b * b - c));
                    }
                    for (const double side : {-1.0, 1.0}) {
                      const double phi = a + (f.direction_offset + side * f.direction_tolerance / 2) * kPi / 180;
                      // The y component is negated because rows grow downwards, matching the
                      // bearing in DirectionPasses.
                      const double ux = std::cos(phi), uy = -std::sin(phi);
                      const double cross = dx * uy - dy * ux;
                      // The segment is parallel to this side of the cone and has no single
                      // crossing with it.
                      if (cross == 0) continue;
                      const double t = ((q.x - s0.x) * uy - (q.y - s0.y) * ux) / cross;
                      // Ahead of the query along the edge line, or behind it for the
                      // backward cone.
                      const double along = (s0.x + t * dx - q.x) * ux + (s0.y + t * dy - q.y) * uy;
                      const double sense = f.direction_sense;
                      // Solving for t finds crossings with the whole line through the query, so
                      // the sign of along picks the half that belongs to the cone; sense 0 uses
                      // both. The point is passed as on the edge, since rounding could put its
                      // bearing just outside.
                      if (sense == 0 || (sense > 0 ? along >= 0 : along <= 0)) at(t, true);
                    }
                  }
                }
                if (best >= max_d2) {
                  EXPECT_EQ(*label, 0);
                  return;
                }
                ASSERT_NE(*label, 0) << "model d2 " << best;
                // The tolerance is wider than without an angle, since the crossings with the cone
                // go through sines, cosines and a division.
                EXPECT_NEAR(D2(*x, *y, q.x, q.y), best, 1e-7 * (1.0 + best));
              });
}

}  // namespace

namespace {

// Three runs stacked so that the box is just over twice the level-0 cell size tall: cells
// sized only to the distance limit plus half the step would then be squeezed to under 5
// pixels, putting the run at y 8.45 two rows away from a query at y 3.65, 4.8 pixels off.
TEST(NeighbourSearch, EdgelsWithinTheLimitAreFoundWhateverTheBoxSize) {
  EdgeResult result(0);
  AddRun(*result.edge_set, 10, 0.0, 0.0);   // label 1, 3.65 below the query (4.42 at x 2 and 7)
  AddRun(*result.edge_set, 10, 0.0, 12.1);  // label 2, beyond the limit
  AddRun(*result.edge_set, 10, 0.0, 8.45);  // label 3, 4.8 above
  RebuildEdgeLists(result);
  NeighbourGrid& grid = *result.neighbour_grid;
  grid.max_distance = 5.0;
  const double at[2] = {4.5, 3.65};
  struct Case {
    uint64_t maximum;
    double min_distance;
    bool sub_edgel;
    std::vector<int64_t> labels;
  };
  // With a minimum of 4.5, label 1 drops out: its edgels lie at 4.42 or less, or from 5.06 on,
  // past the limit. Label 3 is found at 4.83. Without a minimum label 1 comes first at 3.68, then
  // label 3, and the third slot stays 0.
  const Case cases[] = {{1, 4.5, false, {3}}, {3, 0.0, false, {1, 3, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maximum << " " << c.min_distance << " " << c.sub_edgel);
    grid.max_neighbours = c.maximum;
    grid.min_distance = c.min_distance;
    grid.sub_edgel = c.sub_edgel ? 1 : 0;
    ASSERT_TRUE(BuildNeighbourGrid(grid));
    EXPECT_EQ(grid.level, 0u);
    std::vector<int64_t> labels(c.maximum, -1);
    ASSERT_TRUE(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, nullptr, labels.data()));
    EXPECT_EQ(labels, c.labels);
  }
}

// A straight horizontal edge makes a box two pixels tall: its one row of cells must still
// be a whole cell tall, or a query 15 pixels above the edge, well within the limit, lies
// beyond the grid's rows.
TEST(NeighbourSearch, EdgelsWithinTheLimitAreFoundOffAStraightEdge) {
  struct Case {
    double x, y, limit;
    int64_t index;  // -1: no neighbour
  };
  // The third case is close to its limit: 0.2 across and 9.5 up make 9.502, under 10. The first
  // and last edgel are covered as well, and the last case is 5 pixels past its limit.
  const Case cases[] = {{40.0, 15.0, 20.0, 40}, {40.0, -15.0, 20.0, 40}, {60.2, 9.5, 10.0, 60},
                        {0.0, 16.0, 20.0, 0},   {99.0, -4.0, 5.0, 99},   {40.0, 25.0, 20.0, -1}};
  // The vertical round swaps x and y of the edgels and of the query, so the same indices are
  // expected while columns and rows change roles.
  for (const bool vertical : {false, true}) {
    EdgeResult result(0);
    EdgeRecord& run = AddRun(*result.edge_set, 100, 0.0, 0.0);
    if (vertical)
      for (int64_t i = 0; i < 100; ++i) std::swap(run.pixel_edgels[i].x, run.pixel_edgels[i].y);
    RebuildEdgeLists(result);
    NeighbourGrid& grid = *result.neighbour_grid;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (vertical ? "vertical " : "horizontal ") << c.x << ", " << c.y);
      grid.max_distance = c.limit;
      ASSERT_TRUE(BuildNeighbourGrid(grid));
      // One cell holding everything would find these edgels whatever the size of the rows, so the
      // cases say something only on a divided grid.
      EXPECT_NE(grid.level, 4u) << "not one cell";
      const double at[2] = {vertical ? c.y : c.x, vertical ? c.x : c.y};
      int64_t index = -1, label = -1;
      ASSERT_TRUE(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, &index, &label));
      EXPECT_EQ(label, c.index < 0 ? 0 : 1);
      EXPECT_EQ(index, c.index < 0 ? 0 : c.index);
    }
  }
}

}  // namespace

namespace {

TEST(NeighbourSearch, PolarityAndDirectionTestsAtTheirWorkedValues) {
  // The two comparisons are called directly on the settings, so the grid gets no edge set and is
  // not built.
  NeighbourGrid grid(nullptr);
  grid.polarity_mode = 2;  // reverse
  grid.polarity_tolerance = 20.0;
  const double unit = 256.0 / 360.0;  // 8-bit angle units per degree
  // A tolerance of 20 leaves 10 degrees to each side of the exact reverse: 175 is 5 away and
  // passes, 165 is 15 away and fails.
  EXPECT_TRUE(ComparePolarity(grid, 10.0 * unit, 185.0 * unit)) << "175 degrees apart";
  EXPECT_FALSE(ComparePolarity(grid, 10.0 * unit, 175.0 * unit)) << "165 degrees apart";
  grid.polarity_mode = 1;
  EXPECT_TRUE(ComparePolarity(grid, 355.0 * unit, 3.0 * unit)) << "8 degrees apart across 0";
  EXPECT_FALSE(ComparePolarity(grid, 350.0 * unit, 15.0 * unit));
  // Both ways within 45 degrees of a query angle of 0 (along +x, y grows downwards).
  grid.direction_sense = 0.0;
  grid.direction_tolerance = 90.0;
  const NeighbourQuery q{10.0, 10.0, 0.0, true};
  struct Case {
    double x, y;
    bool passes;
  };
  // The points at the cone's border have bearings of 42 degrees for (20, 1) and 63 for (15, 0),
  // against a limit of 45. (0, 2) is 39 degrees off the backward direction and passes through the
  // backward cone.
  const Case cases[] = {{20, 10, true}, {20, 1, true},  {20, 19, true},  {0, 10, true},
                        {0, 2, true},   {10, 0, false}, {10, 20, false}, {15, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(IsInSearchDirections(grid, q, c.x, c.y), c.passes) << c.x << "," << c.y;
  grid.direction_sense = 1.0;
  EXPECT_FALSE(IsInSearchDirections(grid, q, 0.0, 10.0)) << "forward only";
  // The cone is now centred on a bearing of 90 degrees, straight up in the image, with the 45
  // degrees to each side unchanged.
  grid.direction_offset = 90.0;
  EXPECT_TRUE(IsInSearchDirections(grid, q, 10.0, 0.0)) << "turned a quarter towards the row above";
}

TEST(NeighbourSearch, SettingsThatForbidTheSearchAnswerFalse) {
  EdgeResult result(0);
  AddRun(*result.edge_set, 10, 0.0, 0.0);
  RebuildEdgeLists(result);
  NeighbourGrid& grid = *result.neighbour_grid;
  struct Case {
    double min_distance, max_distance;
    uint64_t maximum;
    bool sub_edgel, runs;
  };
  // A minimum above the maximum is refused, an equal one is not, and a maximum of -1 is no limit,
  // so a minimum of 0 does not exceed it. Sub-edgel search runs for one neighbour but not for
  // three.
  const Case cases[] = {{5, 4, 1, false, false},
                        {4, 4, 1, false, true},
                        {0, -1, 3, true, false},
                        {0, -1, 1, true, true},
                        {0, -1, 3, false, true}};
  const double at[2] = {3.0, 1.0};
  for (const Case& c : cases) {
    grid.min_distance = c.min_distance;
    grid.max_distance = c.max_distance;
    grid.max_neighbours = c.maximum;
    grid.sub_edgel = c.sub_edgel ? 1 : 0;
    // Building succeeds for all five cases, including the refused ones, so the answer false comes
    // from the search itself. With no outputs given, that answer is the whole result.
    ASSERT_TRUE(BuildNeighbourGrid(grid));
    EXPECT_EQ(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, nullptr, nullptr), c.runs);
  }
}

}  // namespace

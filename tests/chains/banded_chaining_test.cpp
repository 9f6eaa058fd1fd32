// The Fast chaining of an 8-bit map over bands of rows on a worker team against the
// walk on the calling thread: on hundreds of random maps (curves, junctions, crossings,
// filled blocks, noise, lines along and across the band borders) with seeds in raster
// and in shuffled order, duplicates and seeds outside the interior, both
// neighbourhoods and every kind of point, the same edges in the same order with the
// same labels and points, and the same map left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chains/edgel_chaining.h"
#include "framework/calculation_probe.h"
#include "framework/parallel_team.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_selection.h"
#include "result/edge_set.h"

namespace {

struct RandomMap {
  int64_t width, height;
  std::vector<uint8_t> map, angle;
  std::vector<uint16_t> magnitude;
  std::vector<int64_t> seedPixels;  // map positions, -1 for an address before the map

  // extra_noise: marked pixels per thousand added to the random noise.
  RandomMap(std::mt19937& random, int64_t w, int64_t h, int extra_noise = 0) : width(w), height(h) {
    const auto n = static_cast<size_t>(w * h);
    map.assign(n, 0);
    angle.resize(n);
    magnitude.resize(n);
    for (size_t i = 0; i < n; ++i) {
      angle[i] = static_cast<uint8_t>(random());
      magnitude[i] = static_cast<uint16_t>(random() % 1000);
    }
    auto mark = [&](int64_t x, int64_t y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      map[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(1 + random() % 129);
    };
    // Curves: random walks that mostly keep their direction, so they run long and cross.
    const int curves = 2 + static_cast<int>(random() % 12);
    for (int c = 0; c < curves; ++c) {
      int64_t x = random() % w, y = random() % h;
      int dx = static_cast<int>(random() % 3) - 1, dy = static_cast<int>(random() % 3) - 1;
      if (dx == 0 && dy == 0) dy = 1;
      const int length = 5 + static_cast<int>(random() % 300);
      for (int s = 0; s < length; ++s) {
        mark(x, y);
        if (random() % 5 == 0) {
          dx = std::clamp(dx + static_cast<int>(random() % 3) - 1, -1, 1);
          dy = std::clamp(dy + static_cast<int>(random() % 3) - 1, -1, 1);
          if (dx == 0 && dy == 0) dx = 1;
        }
        x += dx;
        y += dy;
      }
    }
    // Straight lines down through every band and along rows, filled blocks, noise.
    for (int k = static_cast<int>(random() % 3); k > 0; --k) {
      const int64_t x = random() % w;
      for (int64_t y = 0; y < h; ++y) mark(x, y);
    }
    for (int k = static_cast<int>(random() % 4); k > 0; --k) {
      const int64_t y = random() % h, x0 = random() % w;
      for (int64_t x = x0; x < std::min(w, x0 + 40); ++x) mark(x, y);
    }
    for (int k = static_cast<int>(random() % 4); k > 0; --k) {
      const int64_t x0 = random() % w, y0 = random() % h;
      for (int64_t y = y0; y < y0 + 2 + static_cast<int64_t>(random() % 3); ++y)
        for (int64_t x = x0; x < x0 + 2 + static_cast<int64_t>(random() % 3); ++x) mark(x, y);
    }
    const int noise = static_cast<int>(random() % 40) + extra_noise;
    for (int64_t i = 0; i < noise * w * h / 1000; ++i) mark(random() % w, random() % h);

    // Seeds: most marked pixels, in raster order or shuffled, some twice, and a few
    // outside the interior or before the map.
    const int keep = 30 + static_cast<int>(random() % 71);
    for (int64_t p = 0; p < w * h; ++p)
      if (map[static_cast<size_t>(p)] != 0 && static_cast<int>(random() % 100) < keep) seedPixels.push_back(p);
    if (random() % 3 == 0) std::shuffle(seedPixels.begin(), seedPixels.end(), random);
    for (int k = static_cast<int>(random() % 4); k > 0 && !seedPixels.empty(); --k)
      seedPixels.insert(seedPixels.begin() + static_cast<int64_t>(random() % seedPixels.size()),
                        seedPixels[random() % seedPixels.size()]);
    seedPixels.push_back(0);
    seedPixels.push_back(w * h - 1);
    seedPixels.push_back(-1);
  }

  int64_t Marked() const {
    return static_cast<int64_t>(std::count_if(map.begin(), map.end(), [](uint8_t v) { return v != 0; }));
  }
};

struct ChainedEdge {
  int64_t label;
  std::vector<EdgePoint> points;
  bool operator==(const ChainedEdge& o) const {
    if (label != o.label || points.size() != o.points.size()) return false;
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
    return true;
  }
};

struct Chained {
  int64_t answer;
  std::vector<ChainedEdge> edges;
  std::vector<uint8_t> map;
  int64_t nextLabel, includedCount, records;
  int64_t iteratorLabel;  // of the record under the pool's iterator, 0 at its end
};

// Chains a copy of the map into `set` (a fresh set when none). With padding, the rows
// lie `padding` elements apart more than the width, and the padding is marked, with a
// seed in it now and then: the walk must leave it alone.
// With `cuts`, the seeds are given as lists of those sizes one after the other (the last
// list takes the rest), and `merges` counts the calls for the one list.
Chained Chain(const RandomMap& source, int64_t n, uint32_t forward, int32_t correction_class, EdgeSet* into = nullptr,
              int64_t padding = 0, const std::vector<size_t>* cuts = nullptr, int* merges = nullptr, bool clear = true,
              bool border_clear = false) {
  const int64_t pitch = source.width + padding;
  std::vector<uint8_t> map(static_cast<size_t>(pitch * source.height), 65);
  std::vector<uint8_t> angle(map.size(), 0);
  for (int64_t y = 0; y < source.height; ++y) {
    std::copy_n(source.map.begin() + y * source.width, source.width, map.begin() + y * pitch);
    std::copy_n(source.angle.begin() + y * source.width, source.width, angle.begin() + y * pitch);
  }
  std::vector<void*> seeds;
  for (const int64_t p : source.seedPixels) {
    const int64_t at = p < 0 ? -8 : (p / source.width) * pitch + p % source.width;
    seeds.push_back(static_cast<void*>(map.data() + at));
    if (padding > 0 && p > 0 && p % 7 == 0) seeds.push_back(map.data() + (p / source.width) * pitch + source.width);
  }
  ChainingPlanes planes;
  planes.map = map.data();
  planes.angle = angle.data();
  planes.magnitude = source.magnitude.data();
  planes.pitch = pitch;
  planes.width = source.width;
  planes.height = source.height;
  planes.border_clear = border_clear;
  EdgeSet fresh;
  EdgeSet& set = into != nullptr ? *into : fresh;
  if (clear) ClearEdgeSet(set);
  Chained out;
  if (cuts == nullptr) {
    out.answer = ChainEdgels(seeds, planes, n, set, forward, kChainFast, correction_class, 1,
                             FindSubpixelCorrectionTable(correction_class));
  } else {
    // Each list in storage of its own, apart from the others, as the bands' lists lie.
    std::vector<std::vector<void*>> storage;
    size_t first = 0;
    for (const size_t size : *cuts) {
      const size_t count = std::min(size, seeds.size() - first);
      storage.emplace_back(seeds.begin() + static_cast<int64_t>(first),
                           seeds.begin() + static_cast<int64_t>(first + count));
      first += count;
    }
    storage.emplace_back(seeds.begin() + static_cast<int64_t>(first), seeds.end());
    std::vector<SeedAddresses> lists;
    for (const std::vector<void*>& list : storage) lists.emplace_back(list);
    const auto merge = [&] {
      ++*merges;
      return SeedAddresses(seeds);
    };
    out.answer = ChainEdgelLists(lists, merge, planes, n, set, forward, kChainFast, correction_class, 1,
                                 FindSubpixelCorrectionTable(correction_class));
  }
  EdgeIterator it;
  InitEdgeIterator(it, set.pool);
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    const EdgeRecord& edge = it.Current();
    ChainedEdge e{edge.label, {}};
    for (int64_t k = 0; k < edge.pixel_edgels.Count(); ++k) e.points.push_back(edge.pixel_edgels[k]);
    out.edges.push_back(std::move(e));
  }
  out.map = std::move(map);
  out.nextLabel = set.next_label;
  out.includedCount = set.included_count;
  out.records = set.pool.RecordCount();
  out.iteratorLabel = IsEdgeIteratorAtEnd(set.pool.Iterator()) ? 0 : set.pool.Iterator().Current().label;
  return out;
}

void ExpectSameChains(const Chained& banded, const Chained& sequential, const std::string& what) {
  ASSERT_EQ(banded.answer, sequential.answer) << what;
  ASSERT_EQ(banded.edges.size(), sequential.edges.size()) << what;
  for (size_t e = 0; e < banded.edges.size(); ++e) ASSERT_TRUE(banded.edges[e] == sequential.edges[e]) << what << " edge " << e;
  ASSERT_TRUE(banded.map == sequential.map) << what;
  ASSERT_EQ(banded.nextLabel, sequential.nextLabel) << what;
  ASSERT_EQ(banded.includedCount, sequential.includedCount) << what;
  ASSERT_EQ(banded.records, sequential.records) << what;
  ASSERT_EQ(banded.iteratorLabel, sequential.iteratorLabel) << what;
}

class BandedChaining : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetMultiProcessing(); }
  void TearDown() override {
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }
};

TEST_F(BandedChaining, BandsOnATeamGiveTheCallingThreadsChainsOnRandomMaps) {
  std::mt19937 random(40);
  const int32_t classes[] = {kIntegerPoints, 0, 1, 13};
  int64_t split_runs = 0;
  for (int image = 0; image < 300; ++image) {
    const int64_t w = 12 + random() % 140, h = 9 + random() % 200;
    const RandomMap source(random, w, h);
    const uint32_t forward = random() % 2;
    const int32_t correction_class = classes[random() % 4];
    // The edgel count as detection gives it, with room to spare, or too small (the
    // sequential walk then shortens chains, and the bands leave it to that walk).
    const int64_t marked = source.Marked();
    const int64_t counts[] = {marked, marked + static_cast<int64_t>(random() % 50), marked / 2};
    const int64_t n = counts[random() % 3];
    const int64_t split = 1 + random() % 3;  // bands of 2 to 12 rows at least
    const int64_t workers = 2 + random() % 14;
    const int64_t cap = random() % 4 == 0 ? 1 + random() % 3 : -1;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " forward " + std::to_string(forward) + " class " + std::to_string(correction_class) +
                             " count " + std::to_string(n) + " of " + std::to_string(marked) + " split " +
                             std::to_string(split) + " workers " + std::to_string(workers) + " cap " +
                             std::to_string(cap);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, n, forward, correction_class);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    zav_test::SetStartCap(cap);
    const int64_t teams = zav_test::TeamsCreated();
    const Chained banded = Chain(source, n, forward, correction_class);
    split_runs += zav_test::TeamsCreated() > teams ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
  }
  // Most maps were split (the rest are too small for their split size).
  EXPECT_GT(split_runs, 200);
}

// Parts that cross several band borders, and cross one border again and again: ladders
// (two lines down through every band joined by rungs), meanders (rows joined at their
// ends in turn), zig-zags down and up, combs (a row with teeth down), rings and spirals
// around borders, next to parts inside one band. The floods of different borders meet
// in such parts, at junctions and on lines, while their other parts stay apart; the
// chains, their order, labels and points and the map left behind are the calling
// thread's on every worker count and band height.
TEST_F(BandedChaining, PartsAcrossSeveralBordersGiveTheCallingThreadsChains) {
  enum Shape { kLadder, kMeander, kZigZag, kComb, kRings, kSpiral, kShapes };
  std::mt19937 random(45);
  int64_t split_runs = 0;
  for (int image = 0; image < 120; ++image) {
    const int64_t w = 30 + random() % 120, h = 30 + random() % 160;
    RandomMap source(random, w, h);
    std::fill(source.map.begin(), source.map.end(), uint8_t{0});
    auto mark = [&](int64_t x, int64_t y) {
      if (x >= 0 && y >= 0 && x < w && y < h) source.map[static_cast<size_t>(y * w + x)] = 1 + random() % 129;
    };
    auto line = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
      const int64_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
      for (int64_t s = 0; s <= steps; ++s)
        mark(x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps), y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps));
    };
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) {
      const int64_t x = random() % w, y = random() % h;
      const int64_t size = 4 + random() % std::max<int64_t>(4, std::min(w, h) / 2);
      switch (static_cast<Shape>((image + k) % kShapes)) {
        case kLadder: {
          const int64_t gap = 2 + random() % 6;
          line(x, 0, x, h - 1);
          line(x + gap, 0, x + gap, h - 1);
          for (int64_t r = random() % 5; r < h; r += 2 + random() % 12) line(x, r, x + gap, r);
          break;
        }
        case kMeander: {
          const int64_t step = 2 + random() % 4;
          for (int64_t r = 0; y + r * step < h; ++r) {
            line(x, y + r * step, x + size, y + r * step);
            const int64_t end = r % 2 == 0 ? x + size : x;
            line(end, y + r * step, end, y + (r + 1) * step);
          }
          break;
        }
        case kZigZag: {
          int64_t px = x, py = y;
          for (int s = 0; s < 8; ++s) {
            const int64_t nx = px + 2 + static_cast<int64_t>(random() % 10), ny = random() % h;
            line(px, py, nx, ny);
            px = nx;
            py = ny;
          }
          break;
        }
        case kComb: {
          const int64_t step = 2 + random() % 5;
          line(x, y, x + size, y);
          for (int64_t t = x; t <= x + size; t += step) line(t, y, t + static_cast<int64_t>(random() % 3) - 1, h - 1);
          break;
        }
        case kRings:
          for (int64_t r = 2; r < size; r += 2 + random() % 3) {
            line(x - r, y - r, x + r, y - r);
            line(x + r, y - r, x + r, y + r);
            line(x + r, y + r, x - r, y + r);
            line(x - r, y + r, x - r, y - r);
          }
          break;
        case kSpiral: {
          int64_t px = x, py = y;
          for (int64_t leg = 1; leg < 2 * size; ++leg) {
            const int64_t length = 2 * (leg / 2 + 1);
            const int64_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
            const int64_t nx = px + dx[leg % 4] * length, ny = py + dy[leg % 4] * length;
            line(px, py, nx, ny);
            px = nx;
            py = ny;
          }
          break;
        }
        case kShapes:
          break;
      }
    }
    // Specks inside one band now and then.
    for (int64_t i = random() % 3 == 0 ? w * h / 100 : 0; i > 0; --i) mark(random() % w, random() % h);
    source.seedPixels.clear();
    for (int64_t p = 0; p < w * h; ++p)
      if (source.map[static_cast<size_t>(p)] != 0 && random() % 3 != 0) source.seedPixels.push_back(p);
    if (random() % 2 == 0) std::shuffle(source.seedPixels.begin(), source.seedPixels.end(), random);
    const uint32_t forward = random() % 2;
    const int64_t workers = 2 + random() % 15;
    const int64_t split = 1 + random() % 3;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " forward " + std::to_string(forward) + " workers " + std::to_string(workers) +
                             " split " + std::to_string(split);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, source.Marked(), forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    const int64_t teams = zav_test::TeamsCreated();
    const Chained banded = Chain(source, source.Marked(), forward, 1);
    split_runs += zav_test::TeamsCreated() > teams ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
  }
  EXPECT_GT(split_runs, 100);
}

// Parts laid against the band borders, where each band's parts meet the next band's
// only through the two rows of their border: on 64 rows in bands of known rows (as many
// bands as workers, each of whole split sizes), parts crossing one border, several, and
// every one; runs on a border row that touch the other band's row only at a corner, or
// not at all (their parts stay in their bands); U shapes whose arms, apart in one band,
// join in the band below or above (and a W whose arms join in turn on either side);
// diagonal steps and zig-zags that cross a border only diagonally; bands without a
// marked pixel; runs longer than 64 elements, over the 64th and 65th columns and up to
// the last interior column, on widths that are no multiple of 8, and border rows where
// every other element is marked (as many runs as a row holds). In raster and shuffled seed
// order, both neighbourhoods: the chains, their order, labels and points and the map
// left behind are the calling thread's.
TEST_F(BandedChaining, PartsMetOnlyAcrossBorderRowsGiveTheCallingThreadsChains) {
  constexpr int64_t kHeight = 64;
  struct Drawing {
    int64_t width;
    std::vector<int64_t> borders;  // the last row of each band but the last
    std::vector<uint8_t>& map;
    void Mark(int64_t x, int64_t y) const {
      if (x >= 0 && y >= 0 && x < width && y < kHeight) map[static_cast<size_t>(y * width + x)] = 9;
    }
    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
      const int64_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
      for (int64_t s = 0; s <= steps; ++s)
        Mark(x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps), y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps));
    }
    int64_t Border(size_t k) const { return borders[std::min(k, borders.size() - 1)]; }
  };
  struct Case {
    const char* name;
    int64_t width;
    int64_t workers;  // so many bands
    void (*draw)(const Drawing&);
  };
  const Case cases[] = {
      {"crossing one border", 90, 4,
       [](const Drawing& d) {
         d.Line(10, d.Border(1) - 3, 10, d.Border(1) + 3);
         d.Line(30, d.Border(1) - 1, 40, d.Border(1) + 1);
       }},
      {"crossing several borders", 90, 8, [](const Drawing& d) { d.Line(20, d.Border(1) - 2, 25, d.Border(4) + 2); }},
      {"crossing every border", 77, 16,
       [](const Drawing& d) {
         d.Line(5, 1, 5, kHeight - 2);
         d.Line(60, 1, 70, kHeight - 2);
       }},
      {"touching a border row without crossing", 90, 4,
       [](const Drawing& d) {
         d.Line(10, d.Border(0) - 4, 10, d.Border(0));          // ends on the upper row
         d.Line(12, d.Border(0) + 1, 12, d.Border(0) + 5);      // starts on the lower row, two columns on
         d.Line(30, d.Border(1), 40, d.Border(1));              // along the upper row
         d.Line(42, d.Border(1) + 1, 50, d.Border(1) + 1);      // along the lower row, a column apart
         d.Line(60, d.Border(2), 66, d.Border(2));              // along the upper row
         d.Line(68, d.Border(2) + 1, 72, d.Border(2) + 1);      // along the lower row, two columns on
       }},
      {"runs meeting across a border at a corner only", 90, 4,
       [](const Drawing& d) {
         d.Line(10, d.Border(0), 14, d.Border(0));
         d.Line(15, d.Border(0) + 1, 18, d.Border(0) + 1);
         d.Line(30, d.Border(1) + 1, 34, d.Border(1) + 1);
         d.Line(35, d.Border(1), 38, d.Border(1));
         d.Line(10, d.Border(1) - 3, 14, d.Border(1));  // a stroke ending on the corner of a run below
         d.Line(15, d.Border(1) + 1, 20, d.Border(1) + 1);
       }},
      {"U shapes joined in the band below and above", 100, 4,
       [](const Drawing& d) {
         const int64_t b = d.Border(1);
         d.Line(10, b - 5, 10, b + 3);  // arms apart in the upper band, joined below
         d.Line(20, b - 5, 20, b + 3);
         d.Line(10, b + 3, 20, b + 3);
         d.Line(40, b + 5, 40, b - 3);  // arms apart in the lower band, joined above
         d.Line(52, b + 5, 52, b - 3);
         d.Line(40, b - 3, 52, b - 3);
         // A W: arms joined below, then above, then below again.
         for (int64_t k = 0; k < 4; ++k) {
           const int64_t x = 60 + 8 * k;
           d.Line(x, b - 4, x, b + 4);
           if (k > 0) d.Line(x - 8, k % 2 == 1 ? b + 4 : b - 4, x, k % 2 == 1 ? b + 4 : b - 4);
         }
       }},
      {"diagonal contacts across a border", 90, 4,
       [](const Drawing& d) {
         d.Mark(10, d.Border(0));
         d.Mark(11, d.Border(0) + 1);
         d.Mark(20, d.Border(0));
         d.Mark(19, d.Border(0) + 1);
         d.Line(30, d.Border(1) - 4, 34, d.Border(1));  // a diagonal line over the border
         d.Line(35, d.Border(1) + 1, 39, d.Border(1) + 5);
         for (int64_t x = 50; x < 80; x += 2) {  // a zig-zag along the border, diagonal steps only
           d.Mark(x, d.Border(2));
           d.Mark(x + 1, d.Border(2) + 1);
         }
       }},
      {"bands without a marked pixel", 90, 8,
       [](const Drawing& d) {
         d.Line(10, 1, 10, d.Border(1) + 2);          // the upper bands only
         d.Line(40, d.Border(5) - 2, 40, kHeight - 2);  // the lower bands only
         d.Line(60, d.Border(3) - 1, 62, d.Border(3) + 1);
       }},
      {"long runs over the row's blocks and up to its end", 203, 4,
       [](const Drawing& d) {
         d.Line(1, d.Border(0), 201, d.Border(0));  // the whole interior of the upper row
         d.Line(60, d.Border(0) + 1, 140, d.Border(0) + 1);
         d.Line(62, d.Border(1) + 1, 129, d.Border(1) + 1);  // from one block into the third
         d.Line(127, d.Border(1), 129, d.Border(1));
         d.Line(190, d.Border(2) - 3, 201, d.Border(2));  // ending in the last interior column
         d.Line(201, d.Border(2) + 1, 201, d.Border(2) + 4);
         d.Line(63, d.Border(2) - 2, 64, d.Border(2) + 2);  // over a block's last and next first column
       }},
      {"every other element marked on the border rows", 131, 4,
       [](const Drawing& d) {
         for (int64_t x = 1; x < 130; x += 2) {
           d.Mark(x, d.Border(0));
           d.Mark(x + 1, d.Border(0) + 1);
           d.Mark(x, d.Border(1));
           d.Mark(x, d.Border(1) + 1);
           d.Mark(x, d.Border(2) - 1);
           d.Mark(x, d.Border(2));
         }
       }},
  };
  std::mt19937 random(52);
  for (const Case& c : cases) {
    for (int variant = 0; variant < 4; ++variant) {
      const int64_t w = c.width;
      RandomMap source(random, w, kHeight);
      std::fill(source.map.begin(), source.map.end(), uint8_t{0});
      // With split size 1 the bands are as many as the workers, of whole rows each.
      const int64_t bands = std::min<int64_t>(c.workers, 16);
      Drawing drawing{w, {}, source.map};
      for (int64_t b = 0; b + 1 < bands; ++b) drawing.borders.push_back(SplitItemsForPart(kHeight, bands, b).end - 1);
      c.draw(drawing);
      source.seedPixels.clear();
      for (int64_t p = 0; p < w * kHeight; ++p) {
        if (source.map[static_cast<size_t>(p)] != 0 && (variant < 2 || random() % 3 != 0))
          source.seedPixels.push_back(p);
      }
      if (variant % 2 == 1) std::shuffle(source.seedPixels.begin(), source.seedPixels.end(), random);
      const uint32_t forward = variant / 2;
      const std::string what = std::string(c.name) + " variant " + std::to_string(variant);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const Chained sequential = Chain(source, source.Marked(), forward, 1);
      ASSERT_FALSE(sequential.edges.empty()) << what;
      zav_test::SetWorkerCount(c.workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, 1, 64, 64);
      const int64_t teams = zav_test::TeamsCreated();
      const Chained banded = Chain(source, source.Marked(), forward, 1);
      EXPECT_GT(zav_test::TeamsCreated(), teams) << what;
      ExpectSameChains(banded, sequential, what);
    }
  }
}

// The seeds given as several lists one after the other, as detection's bands leave them
// (lists of random sizes, empty ones among them, one list alone, many small ones): the
// banded walk gives the chains of the one list they make, on 1 to 16 workers, without
// asking for that list; a walk left to the calling thread (one worker, or an edgel
// count below the marked edgels) chains the one list, asked for once.
TEST_F(BandedChaining, SeedsInSeveralListsGiveTheChainsOfTheOneList) {
  std::mt19937 random(44);
  int64_t banded_runs = 0;
  for (int image = 0; image < 120; ++image) {
    const int64_t w = 20 + random() % 160, h = 20 + random() % 200;
    const RandomMap source(random, w, h, image % 4 == 0 ? 120 : 0);
    const size_t seeds = source.seedPixels.size();
    std::vector<size_t> cuts;
    switch (image % 4) {
      case 0:  // one list
        break;
      case 1:  // empty lists first, between and last
        cuts = {0, 0, seeds / 3, 0, seeds / 3, seeds, 0};
        break;
      case 2:  // random sizes, some empty
        for (int k = static_cast<int>(1 + random() % 40); k > 0; --k)
          cuts.push_back(random() % 3 == 0 ? 0 : random() % (seeds / 8 + 1));
        break;
      default:  // 64 lists as a split detection on 15 workers gives
        for (int k = 0; k < 63; ++k) cuts.push_back(seeds / 64);
        break;
    }
    const uint32_t forward = random() % 2;
    const int64_t marked = source.Marked();
    const bool short_count = random() % 5 == 0;
    const int64_t n = short_count ? marked / 2 : marked + static_cast<int64_t>(random() % 20);
    const int64_t workers = 1 + random() % 16;
    const int64_t split = 1 + random() % 3;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " lists " + std::to_string(cuts.size() + 1) + " workers " + std::to_string(workers) +
                             " split " + std::to_string(split) + " count " + std::to_string(n) + " of " +
                             std::to_string(marked);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained whole = Chain(source, n, forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    int merges = 0;
    const int64_t teams = zav_test::TeamsCreated();
    const Chained lists = Chain(source, n, forward, 1, nullptr, 0, &cuts, &merges);
    const bool banded = zav_test::TeamsCreated() > teams && !short_count;
    banded_runs += banded ? 1 : 0;
    ExpectSameChains(lists, whole, what);
    if (banded) {
      EXPECT_EQ(merges, 0) << what;
    }
    if (workers == 1 || short_count) {
      EXPECT_EQ(merges, 1) << what;
    }
  }
  EXPECT_GT(banded_runs, 60);
}

// A caller's map marked on its border: each band clears the border of its rows while
// it counts them, and a band's crossing pixels next to the border of the next band's
// first row see it as cleared, never as the other band's thread leaves it for the
// moment. Border columns marked whole or in short runs, pixels just inside them on
// every other row (each touching the next row's border element), top and bottom rows
// marked; in one list and in several, the set's marks and lent room, both
// neighbourhoods, counts that fit and counts that send the walk back: the chains and
// the map left behind are the calling thread's.
TEST_F(BandedChaining, AMarkedBorderIsClearedAsTheCallingThreadClearsIt) {
  struct Case {
    bool lent;
    bool lists;
    uint32_t forward;
    bool short_count;
  };
  const Case cases[] = {
      {false, false, 1, false}, {false, false, 0, false}, {true, false, 1, false},
      {true, false, 0, false},  {true, true, 1, false},   {false, true, 0, false},
      {true, false, 1, true},   {false, true, 0, true},
  };
  std::mt19937 random(46);
  int64_t split_runs = 0;
  for (int image = 0; image < 64; ++image) {
    const Case& c = cases[image % 8];
    const int64_t w = 12 + random() % 120, h = 12 + random() % 160;
    RandomMap source(random, w, h);
    auto mark = [&](int64_t x, int64_t y) {
      source.map[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(1 + random() % 129);
      if (random() % 2 == 0) source.seedPixels.push_back(y * w + x);
    };
    const bool whole_columns = random() % 2 == 0;
    for (int64_t y = 0; y < h; ++y) {
      if (whole_columns || random() % 3 != 0) {
        mark(0, y);
        mark(w - 1, y);
      }
      if (y % 2 == image / 8 % 2) {
        mark(1, y);
        mark(w - 2, y);
      }
    }
    if (random() % 2 == 0)
      for (int64_t x = 0; x < w; ++x) {
        mark(x, 0);
        mark(x, h - 1);
      }
    const int64_t marked = source.Marked();
    const int64_t n = c.short_count ? marked / 2 : marked;
    const std::vector<size_t> cuts = {source.seedPixels.size() / 3, 0, source.seedPixels.size() / 4};
    const int64_t workers = 2 + random() % 15;
    const int64_t split = 1 + random() % 3;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " workers " + std::to_string(workers) + " split " + std::to_string(split);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, n, c.forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    std::vector<uint8_t> held(static_cast<size_t>(w * h));
    EdgeSet set;
    int merges = 0;
    const int64_t teams = zav_test::TeamsCreated();
    Chained banded;
    {
      const LentFloodMarks lent(set, c.lent ? FloodMarkRoom{held.data(), w, w, h} : FloodMarkRoom{});
      banded = Chain(source, n, c.forward, 1, &set, 0, c.lists ? &cuts : nullptr, &merges);
    }
    split_runs += zav_test::TeamsCreated() > teams ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
    for (int64_t y = 0; y < h; ++y) {
      ASSERT_EQ(banded.map[static_cast<size_t>(y * w)], 0) << what << " row " << y;
      ASSERT_EQ(banded.map[static_cast<size_t>(y * w + w - 1)], 0) << what << " row " << y;
    }
  }
  EXPECT_GT(split_runs, 50);
}

// Floods that reach rows of other bands at once, before those bands' threads have
// opened them: long lines down through every band and meanders across every border,
// in lent room full of old marks (a flood reading one would meet a flood that never
// was, and the walk would go back to the one list). Each such row is opened first, by
// the flood or by its band, so the banded walk keeps every map (no list merged) and its
// chains and the map left behind are the calling thread's.
TEST_F(BandedChaining, FloodsOpenTheRowsTheyReachBeforeTheirBandsDo) {
  std::mt19937 random(47);
  int64_t banded_runs = 0;
  for (int image = 0; image < 48; ++image) {
    const int64_t w = 24 + random() % 100, h = 40 + random() % 160;
    RandomMap source(random, w, h);
    auto mark = [&](int64_t x, int64_t y) {
      if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1) return;
      source.map[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(1 + random() % 129);
    };
    for (int k = 0; k < 3; ++k) {
      const int64_t x = 2 + random() % (w - 4);
      for (int64_t y = 1; y < h - 1; ++y) mark(x, y);
    }
    // A meander: rows joined at their ends in turn, crossing every border many times.
    for (int64_t y = 2; y < h - 2; y += 3) {
      for (int64_t x = 2; x < w / 2; ++x) mark(x, y);
      const int64_t end = (y / 3) % 2 == 0 ? w / 2 - 1 : 2;
      mark(end, y + 1);
      mark(end, y + 2);
    }
    source.seedPixels.clear();
    for (int64_t p = 0; p < w * h; ++p)
      if (source.map[static_cast<size_t>(p)] != 0 && random() % 2 == 0) source.seedPixels.push_back(p);
    const uint32_t forward = random() % 2;
    const bool lent = image % 3 != 0;
    const int64_t workers = 2 + random() % 15;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " workers " + std::to_string(workers) + " lent " + std::to_string(lent);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, source.Marked(), forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, 1, 64, 64);
    std::vector<uint8_t> held(static_cast<size_t>(w * h));
    for (uint8_t& b : held) b = static_cast<uint8_t>(random() % 2 == 0 ? 1 + random() % 15 : random());
    const std::vector<size_t> cuts = {source.seedPixels.size() / 2};
    EdgeSet set;
    int merges = 0;
    const int64_t teams = zav_test::TeamsCreated();
    Chained banded;
    {
      const LentFloodMarks room(set, lent ? FloodMarkRoom{held.data(), w, w, h} : FloodMarkRoom{});
      banded = Chain(source, source.Marked(), forward, 1, &set, 0, &cuts, &merges);
    }
    ExpectSameChains(banded, sequential, what);
    if (zav_test::TeamsCreated() > teams) {
      ++banded_runs;
      EXPECT_EQ(merges, 0) << what;
    }
    ASSERT_TRUE(std::all_of(set.chaining_marks.begin(), set.chaining_marks.end(), [](uint64_t m) { return m == 0; }))
        << what;
  }
  EXPECT_GT(banded_runs, 40);
}

// Many small parts crossing one border only (strokes, crosses and hooks over it, some
// touching), beside parts through every band and others inside one: nearly every pixel
// the floods claim is that border's flood's, so the shared lanes must take its parts
// between them, whole, each part's pixels marked for the lane that walks it. In the
// set's marks and in lent room, both neighbourhoods, seeds in raster order or shuffled:
// the chains, their order, labels and points and the map left behind are the calling
// thread's.
TEST_F(BandedChaining, ManyPartsOfOneBorderAreSharedOutWholeOverTheLanes) {
  std::mt19937 random(47);
  int64_t split_runs = 0;
  for (int image = 0; image < 90; ++image) {
    const int64_t w = 40 + random() % 160, h = 24 + random() % 120;
    RandomMap source(random, w, h);
    std::fill(source.map.begin(), source.map.end(), uint8_t{0});
    auto mark = [&](int64_t x, int64_t y) {
      if (x >= 1 && y >= 1 && x < w - 1 && y < h - 1) source.map[static_cast<size_t>(y * w + x)] = 1 + random() % 129;
    };
    const int64_t workers = 3 + random() % 14;
    const int64_t split = 1 + random() % 2;
    // The rows where the team's bands meet: as many bands as threads (at most 16), of at
    // least a split size of rows each, the rows shared out evenly.
    const int64_t parts = std::min(std::max(h / split / 4, std::min<int64_t>(16, h / split)), h / 3);
    const int64_t bands = std::min({parts, workers, int64_t{16}});
    const int64_t rows = h / std::max<int64_t>(bands, 1);
    const int64_t border = rows * (1 + static_cast<int64_t>(random() % std::max<int64_t>(bands - 1, 1)));
    // Within the two bands at the border: reaching at most this far from it.
    const int64_t reach = std::max<int64_t>(1, std::min<int64_t>(rows - 1, 4));
    for (int64_t x = 2 + random() % 3; x < w - 3; x += 1 + random() % 4) {
      const int64_t up = random() % reach, down = random() % reach;
      for (int64_t y = border - 1 - up; y <= border + down; ++y) mark(x, y);
      if (random() % 3 == 0) {
        const int64_t y = border - 1 - static_cast<int64_t>(random() % (up + 1));
        mark(x - 1, y);
        mark(x + 1, y);
      }
      if (random() % 4 == 0) mark(x + 1, border + down + 1);
    }
    // Now and then a line down through every band, and specks.
    if (random() % 2 == 0) {
      const int64_t x = 1 + random() % (w - 2);
      for (int64_t y = 1; y < h - 1; ++y) mark(x, y);
    }
    for (int64_t i = w * h / 200; i > 0; --i) mark(random() % w, random() % h);
    source.seedPixels.clear();
    for (int64_t p = 0; p < w * h; ++p)
      if (source.map[static_cast<size_t>(p)] != 0 && random() % 4 != 0) source.seedPixels.push_back(p);
    if (random() % 2 == 0) std::shuffle(source.seedPixels.begin(), source.seedPixels.end(), random);
    const uint32_t forward = random() % 2;
    const bool lend = image % 2 == 1;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " forward " + std::to_string(forward) + " workers " + std::to_string(workers) +
                             " split " + std::to_string(split) + " border " + std::to_string(border) +
                             (lend ? " lent room" : " own marks");
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, source.Marked(), forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    std::vector<uint8_t> held(static_cast<size_t>(w * h));
    for (uint8_t& b : held) b = static_cast<uint8_t>(random());
    const int64_t teams = zav_test::TeamsCreated();
    EdgeSet set;
    Chained banded;
    {
      const LentFloodMarks lent(set, lend ? FloodMarkRoom{held.data(), w, w, h} : FloodMarkRoom{});
      banded = Chain(source, source.Marked(), forward, 1, &set);
    }
    split_runs += zav_test::TeamsCreated() > teams ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
    ASSERT_TRUE(std::all_of(set.chaining_marks.begin(), set.chaining_marks.end(), [](uint64_t m) { return m == 0; }))
        << what;
  }
  EXPECT_GT(split_runs, 80);
}

// Seed lists of many thousand seeds, one past a hundred thousand (in raster order or
// shuffled, so that every chunk holds seeds of every lane), sorted into the lanes in many chunks on the team while
// the lanes that wait for them are claimed: a lane walks the seeds of a chunk only once
// that chunk is sorted, while later chunks still are, and the set's marks are cleared
// only once every chunk is sorted, so the chains are the calling thread's whatever
// thread sorts which chunk, on every worker count, in the set's marks and in lent room.
TEST_F(BandedChaining, ManyChunksOfSeedsGiveTheCallingThreadsChains) {
  struct Case {
    int64_t width, height;
    int extra_noise;  // per thousand pixels
    int64_t workers;
    int64_t split;
  };
  const Case cases[] = {
      {300, 260, 150, 15, 2}, {420, 300, 120, 4, 4}, {257, 411, 160, 9, 3}, {500, 200, 140, 2, 1}, {360, 360, 130, 16, 5},
      {1100, 900, 300, 6, 3},  // start bits of the chains counted in several pieces
      // Two threads' four chunks would hold more than 65536 seeds each: the chunks are
      // made smaller, so that a seed's place in its chunk fits the lanes' 16 bits.
      {2000, 1600, 300, 2, 3},
  };
  std::mt19937 random(42);
  for (const Case& c : cases) {
    const RandomMap source(random, c.width, c.height, c.extra_noise);
    ASSERT_GT(source.seedPixels.size(), 4u * 1024u) << c.width << "x" << c.height;
    if (c.workers == 2 && c.width > 1000) {
      ASSERT_GT(source.seedPixels.size(), 4u * 65536u);
    }
    for (const uint32_t forward : {0u, 1u}) {
      const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " workers " +
                               std::to_string(c.workers) + " forward " + std::to_string(forward);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const Chained sequential = Chain(source, source.Marked(), forward, 1);
      zav_test::SetWorkerCount(c.workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, c.split, 64, 64);
      const int64_t teams = zav_test::TeamsCreated();
      const Chained banded = Chain(source, source.Marked(), forward, 1);
      EXPECT_GT(zav_test::TeamsCreated(), teams) << what;
      ExpectSameChains(banded, sequential, what);
      // The same in lent room, with the seeds shuffled.
      RandomMap shuffled = source;
      std::shuffle(shuffled.seedPixels.begin(), shuffled.seedPixels.end(), random);
      zav_test::SetWorkerCount(1);
      const Chained shuffledSequential = Chain(shuffled, shuffled.Marked(), forward, 1);
      zav_test::SetWorkerCount(c.workers);
      std::vector<uint8_t> held(static_cast<size_t>(c.width * c.height), 9);
      EdgeSet set;
      Chained lent;
      {
        const LentFloodMarks room(set, {held.data(), c.width, c.width, c.height});
        lent = Chain(shuffled, shuffled.Marked(), forward, 1, &set);
      }
      ExpectSameChains(lent, shuffledSequential, what + " lent, shuffled");
    }
  }
}

// The edge of each chain comes from the chains started at earlier seeds, counted in
// pieces of 8192 seeds: in the run that fills the records when the chains are many for
// the team (the lanes waiting for every piece), on the calling thread when they are few.
// Maps drawn for each case: many seeds and few chains (long lines down through every
// band, or along rows, whose chains start in every piece), many short chains, one chain,
// and no chain at all (marks only at the border, which the walk clears); each the
// calling thread's edges on 2 to 16 workers.
TEST_F(BandedChaining, ChainsCountedInPiecesOfSeedsTakeTheirEdgesInSeedOrder) {
  enum Drawing { kLongLines, kLongRows, kShortRuns, kOneLine, kBorderOnly };
  struct Case {
    Drawing drawing;
    int64_t width, height;
    bool shuffled;  // seeds in shuffled order rather than in raster order
    int64_t pieces;  // of the seed list, at least
    bool few;        // under 64 chains for each of two threads, else 64 for each of 16 at least
  };
  const Case cases[] = {
      {kLongLines, 400, 300, false, 3, true},  {kLongLines, 400, 300, true, 3, true},
      {kLongRows, 400, 300, false, 4, true},
      {kShortRuns, 600, 420, false, 10, false}, {kShortRuns, 600, 420, true, 10, false},
      {kShortRuns, 140, 120, false, 1, false}, {kOneLine, 300, 200, false, 1, true},
      {kBorderOnly, 300, 200, false, 1, true},
  };
  std::mt19937 random(47);
  for (const Case& c : cases) {
    RandomMap drawn = [&] {
      std::mt19937 unused(1);
      return RandomMap(unused, c.width, c.height);
    }();
    std::fill(drawn.map.begin(), drawn.map.end(), uint8_t{0});
    drawn.seedPixels.clear();
    auto mark = [&](int64_t x, int64_t y) { drawn.map[static_cast<size_t>(y * c.width + x)] = 65; };
    for (int64_t y = 0; y < c.height; ++y) {
      for (int64_t x = 0; x < c.width; ++x) {
        const bool inside = x > 0 && y > 0 && x < c.width - 1 && y < c.height - 1;
        bool marked = false;
        switch (c.drawing) {
          case kLongLines: marked = inside && x % 5 == 1; break;
          case kLongRows: marked = inside && y % 4 == 1; break;
          case kShortRuns: marked = inside && y % 2 == 1 && x % 4 != 0; break;
          case kOneLine: marked = inside && x == c.width / 2; break;
          case kBorderOnly: marked = !inside; break;
        }
        if (marked) mark(x, y);
      }
    }
    for (int64_t p = 0; p < c.width * c.height; ++p)
      if (drawn.map[static_cast<size_t>(p)] != 0) drawn.seedPixels.push_back(p);
    if (c.shuffled) std::shuffle(drawn.seedPixels.begin(), drawn.seedPixels.end(), random);
    ASSERT_GE(drawn.seedPixels.size(), static_cast<size_t>(c.pieces - 1) * 8192u + 1u) << c.drawing;
    for (const int64_t workers : {2, 5, 16}) {
      const std::string what = "drawing " + std::to_string(c.drawing) + " " + std::to_string(c.width) + "x" +
                               std::to_string(c.height) + (c.shuffled ? " shuffled" : "") + " workers " +
                               std::to_string(workers);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const Chained sequential = Chain(drawn, drawn.Marked(), 1, 1);
      const auto chains = static_cast<int64_t>(sequential.edges.size());
      const int64_t expected = c.drawing == kBorderOnly ? 0 : c.drawing == kOneLine ? 1 : chains;
      ASSERT_EQ(chains, expected) << what;
      ASSERT_TRUE(c.few ? chains < 2 * 64 : chains >= 16 * 64) << what;
      zav_test::SetWorkerCount(workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, 2, 64, 64);
      const int64_t teams = zav_test::TeamsCreated();
      const Chained banded = Chain(drawn, drawn.Marked(), 1, 1);
      EXPECT_GT(zav_test::TeamsCreated(), teams) << what;
      ExpectSameChains(banded, sequential, what);
    }
  }
}

// One set chains map after map, as an engine's set does between calculations: runs of
// one size, of another size, runs left to the sequential walk (an edgel count below the
// marked edgels) and maps with marked padding beyond the width. Every run gives the
// chains of a fresh set on the calling thread, and leaves no flood mark behind for the
// next one. The points the set keeps between runs are made stale (off the pixel grid)
// before each run: an edge only ever holds points this run wrote.
TEST_F(BandedChaining, ASetChainingMapAfterMapGivesTheChainsOfAFreshSet) {
  std::mt19937 random(41);
  EdgeSet kept;
  int64_t split_runs = 0;
  for (int image = 0; image < 60; ++image) {
    const int64_t w = image % 3 == 2 ? 40 + random() % 60 : 64, h = image % 3 == 2 ? 30 + random() % 90 : 96;
    const RandomMap source(random, w, h);
    const uint32_t forward = random() % 2;
    const int64_t marked = source.Marked();
    const int64_t n = image % 5 == 4 ? marked / 2 : marked;
    const int64_t padding = image % 2 == 1 ? 1 + random() % 9 : 0;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " count " + std::to_string(n) + " of " + std::to_string(marked) + " padding " +
                             std::to_string(padding);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, n, forward, 1, nullptr, padding);
    zav_test::SetWorkerCount(2 + random() % 14);
    zav_test::SetTuningValues(65536, 0, 64, 64, 1 + random() % 2, 64, 64);
    const int64_t teams = zav_test::TeamsCreated();
    const EdgePoint stale{-7.5, -7.5};
    std::fill(kept.point_buffer.begin(), kept.point_buffer.end(), stale);
    // Every other map goes into the blocks of the one before, whose records a user left
    // full of values: the chains' records are fresh ones all the same.
    const bool keep_blocks = image % 2 == 1;
    if (keep_blocks) {
      for (int64_t i = 0; i < GetLiveEdgeCount(kept); ++i) {
        EdgeRecord& r = GetLiveEdge(kept.pool, i);
        r.EnsureAttributes().slots[kAttributeSlotMagnitude].assign(2, 1.0);
        r.approximation = std::make_unique<ChainApproximation>();
        r.included = 0;
      }
      ClearEdgeSetKeepingBlocks(kept);
    }
    const Chained banded = Chain(source, n, forward, 1, &kept, padding, nullptr, nullptr, !keep_blocks);
    split_runs += zav_test::TeamsCreated() > teams ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
    for (int64_t i = 0; i < GetLiveEdgeCount(kept); ++i) {
      const EdgeRecord& r = GetLiveEdge(kept.pool, i);
      ASSERT_TRUE(!r.attributes && !r.approximation && r.included == 1) << what << " edge " << i;
    }
    ASSERT_TRUE(std::all_of(kept.chaining_marks.begin(), kept.chaining_marks.end(), [](uint64_t m) { return m == 0; }))
        << what;
  }
  EXPECT_GT(split_runs, 50);
}

// Flood marks in room a run lends (bytes left stale by whatever held them before, small
// values like marks among them) give the chains of the set's own marks: the walk zeroes
// the room's bytes before its floods and writes no other byte, nor any mark of its own.
// Room that does not fit the map (rows apart by another pitch, too narrow, too few rows)
// is left alone, and the set's own marks serve.
TEST_F(BandedChaining, FloodMarksInLentRoomGiveTheChainsOfTheSetsOwnMarks) {
  std::mt19937 random(43);
  enum Fit { kFits, kOtherPitch, kNarrow, kShort };
  int64_t split_runs = 0;
  for (int image = 0; image < 160; ++image) {
    const int64_t w = 12 + random() % 140, h = 9 + random() % 200;
    const RandomMap source(random, w, h);
    const uint32_t forward = random() % 2;
    const int64_t padding = image % 2 == 1 ? 1 + random() % 9 : 0;
    const int64_t pitch = w + padding;
    const auto fit = static_cast<Fit>(image % 8 < 5 ? kFits : image % 8 - 4);
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " padding " + std::to_string(padding) + " fit " + std::to_string(fit);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, source.Marked(), forward, 1, nullptr, padding);
    // The room as a run lends it: each row's bytes from an offset in rows of the map's
    // pitch, the bytes past its width another's.
    const int64_t offset = 3;
    std::vector<uint8_t> held(static_cast<size_t>(offset + (pitch + 1) * h + 8));
    for (uint8_t& b : held) b = static_cast<uint8_t>(random() % 4 == 0 ? 1 + random() % 15 : random());
    const std::vector<uint8_t> before = held;
    FloodMarkRoom room{held.data() + offset, pitch, w, h};
    if (fit == kOtherPitch) room.pitch = pitch + 1;
    if (fit == kNarrow) room.width = w - 1;
    if (fit == kShort) room.rows = h - 1;
    zav_test::SetWorkerCount(2 + random() % 15);
    zav_test::SetTuningValues(65536, 0, 64, 64, 1 + random() % 3, 64, 64);
    const int64_t teams = zav_test::TeamsCreated();
    EdgeSet set;
    Chained banded;
    {
      const LentFloodMarks lent(set, room);
      banded = Chain(source, source.Marked(), forward, 1, &set, padding);
    }
    EXPECT_EQ(set.lent_flood_marks.bytes, nullptr) << what;
    const bool split = zav_test::TeamsCreated() > teams;
    split_runs += split ? 1 : 0;
    ExpectSameChains(banded, sequential, what);
    EXPECT_EQ(set.chaining_marks.size() == 0, fit == kFits || !split) << what;
    ASSERT_TRUE(std::all_of(set.chaining_marks.begin(), set.chaining_marks.end(), [](uint64_t m) { return m == 0; }))
        << what;
    for (size_t i = 0; i < held.size(); ++i) {
      const auto p = static_cast<int64_t>(i) - offset;
      const bool in_room = fit == kFits && split && p >= 0 && p < pitch * h && p % pitch < w;
      if (in_room) {
        ASSERT_LE(held[i], 15) << what << " byte " << p;
      } else {
        ASSERT_EQ(held[i], before[i]) << what << " byte " << p;
      }
    }
  }
  EXPECT_GT(split_runs, 120);
}

// Rows that come open, as detection leaves them when it zeroed the lent room and wrote
// a map clear at its border, need no opening: the walk only lists, floods and counts.
// Runs of one set in turn with rows that come open and rows the walk opens itself: room
// lent zeroed, room lent stale, the set's own marks; maps clear at
// their border (said so or not) and maps marked there (not said clear); one list and
// several, both neighbourhoods, counts that fit and counts that send the walk back. The
// chains and the map left behind are the calling thread's, a walk whose count fits keeps
// every map (a stale mark read as a flood's would send it back to the one list), room
// lent zeroed stays zero wherever no flood claimed, and no mark of the set's is left.
TEST_F(BandedChaining, RowsThatComeOpenGiveTheChainsOfRowsTheWalkOpens) {
  enum Room { kZeroed, kStale, kOwn };
  struct Case {
    Room room;
    bool said_clear;   // the planes say the map's border is clear
    bool marked_edge;  // the map is marked on its border (never said clear then)
  };
  const Case cases[] = {{kZeroed, true, false}, {kZeroed, false, false}, {kZeroed, false, true}, {kStale, true, false},
                        {kOwn, true, false},    {kOwn, false, true},     {kZeroed, true, false}, {kStale, false, true}};
  std::mt19937 random(49);
  int64_t banded_runs = 0;
  EdgeSet set;  // one set for every run, as an engine's
  for (int image = 0; image < 96; ++image) {
    const Case& c = cases[image % 8];
    const int64_t w = 16 + random() % 120, h = 16 + random() % 180;
    RandomMap source(random, w, h);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        if (edge) source.map[static_cast<size_t>(y * w + x)] = c.marked_edge && random() % 2 == 0 ? 7 : 0;
      }
    const uint32_t forward = random() % 2;
    const bool short_count = image % 5 == 4;
    const int64_t n = short_count ? source.Marked() / 2 : source.Marked();
    const bool lists = image % 3 == 1;
    const std::vector<size_t> cuts = {source.seedPixels.size() / 3, 0, source.seedPixels.size() / 4};
    const int64_t workers = 2 + random() % 15;
    const int64_t split = 1 + random() % 3;
    const std::string what = "map " + std::to_string(image) + " " + std::to_string(w) + "x" + std::to_string(h) +
                             " room " + std::to_string(c.room) + " said clear " + std::to_string(c.said_clear) +
                             " marked edge " + std::to_string(c.marked_edge) + " workers " + std::to_string(workers) +
                             " split " + std::to_string(split) + " count " + std::to_string(n);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Chained sequential = Chain(source, n, forward, 1);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    std::vector<uint8_t> held(static_cast<size_t>(w * h), 0);
    if (c.room == kStale)
      for (uint8_t& b : held) b = static_cast<uint8_t>(random() % 2 == 0 ? 1 + random() % 15 : random());
    FloodMarkRoom room{held.data(), w, w, h, c.room == kZeroed};
    if (c.room == kOwn) room = FloodMarkRoom{};
    int merges = 0;
    const int64_t teams = zav_test::TeamsCreated();
    Chained banded;
    {
      const LentFloodMarks lent(set, room);
      banded = Chain(source, n, forward, 1, &set, 0, lists ? &cuts : nullptr, &merges, true, c.said_clear);
    }
    ExpectSameChains(banded, sequential, what);
    const bool team = zav_test::TeamsCreated() > teams;
    if (team && !short_count) {
      ++banded_runs;
      EXPECT_EQ(merges, 0) << what;
    }
    for (int64_t p = 0; c.room == kZeroed && p < w * h; ++p) {
      if (source.map[static_cast<size_t>(p)] == 0) {
        ASSERT_EQ(held[static_cast<size_t>(p)], 0) << what << " " << p;
      }
    }
    ASSERT_TRUE(std::all_of(set.chaining_marks.begin(), set.chaining_marks.end(), [](uint64_t m) { return m == 0; }))
        << what;
  }
  EXPECT_GT(banded_runs, 50);
}

// Floods of several borders claiming the same elements at once, each in an order of its
// own, in lent room and in the set's words (where neighbouring elements share a word):
// every element goes to exactly one of them, which its mark then names, and every other
// flood is told that one, whether it came before or after the claim.
TEST_F(BandedChaining, FloodsClaimingAtOnceGiveEachElementOneHolder) {
  constexpr int64_t kPitch = 40, kWidth = 33, kRows = 24, kFloods = 6;
  for (const bool lent : {true, false}) {
    SCOPED_TRACE(lent ? "lent room" : "the set's words");
    EdgeSet set;
    std::vector<uint8_t> room(static_cast<size_t>(kPitch * kRows), 0x5A);
    FloodMarks marks;
    {
      const LentFloodMarks lending(set, {lent ? room.data() : nullptr, kPitch, kWidth, kRows});
      marks.Take(set, kPitch, kWidth, kRows);
    }
    ASSERT_EQ(marks.InLentRoom(), lent);
    marks.Open(0, kRows);
    std::vector<int64_t> elements;
    for (int64_t y = 0; y < kRows; ++y)
      for (int64_t x = 0; x < kWidth; ++x) elements.push_back(y * kPitch + x);
    std::vector<std::vector<uint32_t>> answers(kFloods, std::vector<uint32_t>(static_cast<size_t>(kPitch * kRows)));
    std::atomic<int64_t> ready{0};
    std::vector<std::thread> floods;
    for (int64_t f = 0; f < kFloods; ++f) {
      floods.emplace_back([&, f] {
        std::vector<int64_t> order = elements;
        std::mt19937 random(static_cast<uint32_t>(70 + f));
        // Half the floods go in raster order, so that they race for the same elements.
        if (f % 2 == 1) std::shuffle(order.begin(), order.end(), random);
        ready.fetch_add(1);
        while (ready.load() < kFloods) {
        }
        const auto mark = static_cast<uint32_t>(f + 1);
        for (const int64_t p : order) answers[static_cast<size_t>(f)][static_cast<size_t>(p)] = marks.Claim(p, mark);
        // A second claim of every element sees the holder, this flood's own mark included.
        for (const int64_t p : order) {
          const uint32_t again = marks.Claim(p, mark);
          if (answers[static_cast<size_t>(f)][static_cast<size_t>(p)] == 0) {
            answers[static_cast<size_t>(f)][static_cast<size_t>(p)] = again == mark ? 0 : 100 + again;
          }
        }
      });
    }
    for (std::thread& t : floods) t.join();
    std::array<int64_t, kFloods> won{};
    for (const int64_t p : elements) {
      const uint32_t holder = marks.Of(p);
      ASSERT_GE(holder, 1u) << p;
      ASSERT_LE(holder, static_cast<uint32_t>(kFloods)) << p;
      for (int64_t f = 0; f < kFloods; ++f) {
        const uint32_t answer = answers[static_cast<size_t>(f)][static_cast<size_t>(p)];
        const bool holds = static_cast<int64_t>(holder) == f + 1;
        ASSERT_EQ(answer, holds ? 0u : holder) << p << " flood " << f + 1;
        won[static_cast<size_t>(f)] += holds ? 1 : 0;
      }
    }
    int64_t total = 0;
    for (const int64_t w : won) total += w;
    EXPECT_EQ(total, static_cast<int64_t>(elements.size()));
    for (int64_t p = 0; p < kPitch * kRows; ++p) {
      if (p % kPitch >= kWidth) {
        EXPECT_EQ(room[static_cast<size_t>(p)], 0x5A) << p;
      }
    }
    marks.Close(0, kPitch * kRows);
  }
}

// A set that holds edges already (some deleted, or every one) takes the chains behind
// them, with the labels going on, as the calling thread's walk appends them.
TEST_F(BandedChaining, ASetHoldingEdgesTakesTheChainsBehindThem) {
  struct Case {
    int held;                   // edges in the set before chaining
    std::vector<int> deleted;   // live indices deleted, one after the other
  };
  const Case cases[] = {{3, {}}, {5, {4, 1}}, {2, {0, 0}}, {70, {69, 3}}};
  std::mt19937 random(46);
  for (const Case& c : cases) {
    for (int image = 0; image < 8; ++image) {
      const RandomMap source(random, 60 + random() % 80, 60 + random() % 80);
      const std::string what = "held " + std::to_string(c.held) + " map " + std::to_string(image);
      auto prepared = [&](EdgeSet& set) {
        for (int e = 0; e < c.held; ++e) NewEdge(set).pixel_edgels.Append({double(e), 1.0});
        for (const int d : c.deleted) DeleteEdge(set, d);
      };
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      EdgeSet one;
      prepared(one);
      const Chained sequential = Chain(source, source.Marked(), 1, 1, &one, 0, nullptr, nullptr, false);
      zav_test::SetWorkerCount(2 + random() % 14);
      zav_test::SetTuningValues(65536, 0, 64, 64, 1 + random() % 2, 64, 64);
      EdgeSet all;
      prepared(all);
      const int64_t teams = zav_test::TeamsCreated();
      const Chained banded = Chain(source, source.Marked(), 1, 1, &all, 0, nullptr, nullptr, false);
      EXPECT_GT(zav_test::TeamsCreated(), teams) << what;
      ExpectSameChains(banded, sequential, what);
    }
  }
}

// A calculation past its deadline (or stopped) ends every band's and shared lane's walk
// at its next test, on the team's threads as on the calling thread: no chain is kept
// and the map is left as it was; with the deadline still ahead the bands chain as the
// calling thread does.
TEST_F(BandedChaining, ThePassedDeadlineOfTheCalculationEndsEveryLane) {
  constexpr int64_t kLines = 150;
  RandomMap lines = [] {
    std::mt19937 unused(1);
    return RandomMap(unused, 7, 2 * kLines + 1);
  }();
  std::fill(lines.map.begin(), lines.map.end(), uint8_t{0});
  lines.seedPixels.clear();
  for (int64_t i = 0; i < kLines; ++i) {
    for (int64_t x = 1; x <= 4; ++x) lines.map[static_cast<size_t>((2 * i + 1) * 7 + x)] = 65;
    lines.seedPixels.push_back((2 * i + 1) * 7 + 2);
  }
  // Every other line joined to the next one: parts that cross band borders too.
  for (int64_t i = 0; i + 1 < kLines; i += 2) lines.map[static_cast<size_t>((2 * i + 2) * 7 + 5)] = 65;
  zav_test::SetWorkerCount(1);
  const Chained sequential = Chain(lines, lines.Marked(), 1, kIntegerPoints);
  ASSERT_GT(sequential.edges.size(), 70u);
  zav_test::SetWorkerCount(6);
  zav_test::SetTuningValues(65536, 0, 64, 64, 1, 64, 64);
  std::atomic<bool> stop{false};
  calculation_probe::Probe probe;
  probe.stop = &stop;
  const calculation_probe::ScopedProbe probing(&probe);
  const int64_t teams = zav_test::TeamsCreated();
  const Chained ahead = Chain(lines, lines.Marked(), 1, kIntegerPoints);
  EXPECT_GT(zav_test::TeamsCreated(), teams);
  ASSERT_EQ(ahead.edges.size(), sequential.edges.size());
  for (size_t e = 0; e < ahead.edges.size(); ++e) EXPECT_TRUE(ahead.edges[e] == sequential.edges[e]) << e;
  stop = true;
  const Chained passed = Chain(lines, lines.Marked(), 1, kIntegerPoints);
  EXPECT_TRUE(passed.edges.empty());
  EXPECT_TRUE(passed.map == lines.map) << "the map is left as it was";
}

}  // namespace

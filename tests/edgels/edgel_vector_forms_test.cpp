// The 128-bit and 256-bit edgel forms against the scalar forms: the same map,
// angle and magnitude images, count and seed list (in the same order) on
// images with every angle, plateaus, saturated and out-of-range magnitudes,
// every row remainder of both block widths and borders, on the calling thread
// and split over 1 to 15 workers; the band split itself; the core setting a
// split holds; the form the processor answers choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "edgel_test_images.h"
#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"
#include "edgels/edgel_tables.h"
#include "framework/calculation_probe.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"

namespace {

using Seeds = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Derivatives with every gradient direction (rings around the centre whose
// strength rises and falls, so that maxima lie across every angle), light
// noise, a plateau of one gradient, a block of saturated derivatives (square
// norm 32767) beside a weaker one, and a block of pure noise.
struct Derivatives {
  TestPlane<std::int16_t> dX, dY;
  Derivatives(std::int64_t w, std::int64_t h, std::uint32_t seed) : dX(w, h), dY(w, h) {
    std::mt19937 random(seed);
    const double cx = 0.45 * static_cast<double>(w), cy = 0.55 * static_cast<double>(h);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const double rx = static_cast<double>(x) - cx, ry = static_cast<double>(y) - cy;
        const double r = std::sqrt(rx * rx + ry * ry);
        const double strength = 1500.0 + 1400.0 * std::cos(r * 1.1);
        const double theta = std::atan2(ry, rx);
        const auto noise = [&] { return static_cast<double>(random() % 41) - 20.0; };
        dX.At(x, y) = static_cast<std::int16_t>(std::lround(strength * std::cos(theta) + noise()));
        dY.At(x, y) = static_cast<std::int16_t>(std::lround(strength * std::sin(theta) + noise()));
      }
    }
    Block(2, 3, 6, 5, [](std::int64_t, std::int64_t) { return std::pair<int, int>{800, 0}; });
    Block(w - 9, 2, 6, 6, [](std::int64_t x, std::int64_t y) {
      return (x + y) % 3 == 0 ? std::pair<int, int>{-32768, -32768} : std::pair<int, int>{32767, 1000};
    });
    Block(w / 2, h - 9, 7, 7, [&](std::int64_t, std::int64_t) {
      return std::pair<int, int>{static_cast<int>(random() % 65536) - 32768, static_cast<int>(random() % 4001) - 2000};
    });
  }
  template <class Value>
  void Block(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, Value&& value) {
    for (std::int64_t y = std::max<std::int64_t>(y0, 0); y < y0 + h && y < dX.height; ++y)
      for (std::int64_t x = std::max<std::int64_t>(x0, 0); x < x0 + w && x < dX.width; ++x) {
        const auto [gx, gy] = value(x, y);
        dX.At(x, y) = static_cast<std::int16_t>(gx);
        dY.At(x, y) = static_cast<std::int16_t>(gy);
      }
  }
};

// Magnitude and angle images as the gradient step gives them, with a plateau,
// magnitudes of 32767 and above (up to 65535) and random angle bytes in a block.
struct MagnitudeAngle {
  TestPlane<std::uint16_t> magnitude;
  TestPlane<std::uint8_t> angle;
  MagnitudeAngle(Derivatives& dd, std::uint32_t seed)
      : magnitude(dd.dX.width, dd.dX.height), angle(dd.dX.width, dd.dX.height) {
    std::mt19937 random(seed);
    for (std::int64_t y = 0; y < magnitude.height; ++y)
      for (std::int64_t x = 0; x < magnitude.width; ++x) {
        const double gx = dd.dX.At(x, y), gy = dd.dY.At(x, y);
        magnitude.At(x, y) = static_cast<std::uint16_t>(std::min(16.0 * std::sqrt(gx * gx + gy * gy) / 8.0, 32767.0));
        angle.At(x, y) = edgel_rules::TableGradientAngle(dd.dX.At(x, y), dd.dY.At(x, y));
      }
    const std::uint16_t high[] = {32767, 32768, 40000, 65535, 32766};
    for (std::int64_t i = 0; i < 24 && magnitude.width > 7 && magnitude.height > 7; ++i) {
      const std::int64_t x = 3 + (i * 7) % (magnitude.width - 6), y = 3 + (i * 5) % (magnitude.height - 6);
      magnitude.At(x, y) = high[i % 5];
      magnitude.At(x + 1, y) = high[(i + 2) % 5];
    }
    for (std::int64_t y = 1; y < 6 && y < magnitude.height; ++y)
      for (std::int64_t x = 5; x < 13 && x < magnitude.width; ++x) magnitude.At(x, y) = 700;
    for (std::int64_t y = std::max<std::int64_t>(magnitude.height - 8, 0); y < magnitude.height - 2; ++y)
      for (std::int64_t x = 1; x < 9 && x < angle.width; ++x) angle.At(x, y) = static_cast<std::uint8_t>(random());
  }
};

// Everything a run leaves behind.
struct RunOutputs {
  std::int64_t count = 0;
  Seeds seeds;
  std::vector<std::uint8_t> map;
  std::vector<std::uint8_t> angle;
  std::vector<std::uint16_t> magnitude;
};

template <class Images>
RunOutputs Outputs(std::int64_t count, const SeedList& seeds, Images& map, TestPlane<std::uint8_t>& angle,
                   TestPlane<std::uint16_t>& magnitude) {
  return {count, SeedPositions(seeds, map), map.pixels, angle.pixels, magnitude.pixels};
}

void ExpectSameOutputs(const RunOutputs& scalar, const RunOutputs& vector, const std::string& what) {
  EXPECT_EQ(vector.count, scalar.count) << what;
  EXPECT_EQ(vector.seeds, scalar.seeds) << what;
  EXPECT_EQ(vector.map, scalar.map) << what;
  EXPECT_EQ(vector.angle, scalar.angle) << what;
  EXPECT_EQ(vector.magnitude, scalar.magnitude) << what;
}

// Thresholds that meet the images' own values: the plateau magnitude (700,
// and 10000 for the square norm of the 800 plateau), 32767, a high threshold
// at or below the low one, one above every magnitude, a NaN high, none.
struct Thresholds {
  double low, high;
};
const Thresholds kThresholds[] = {{700.0, 1400.0},  {10000.0, 10000.0}, {0.0, -5.0},
                                  {300.0, 40000.0}, {32767.0, 32767.0}, {120.5, std::nan("")}};

class EdgelVectorForms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
    zav_test::ResetMultiProcessing();
  }
  void TearDown() override {
    // The split runs did run on worker teams.
    if (zav_test::ProcessorHasSse41() && expectTeams_) {
      EXPECT_GT(zav_test::TeamsCreated(), 0);
    }
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }
  // Workers 0 runs on the calling thread (the split size above the image);
  // otherwise a split size of 4 splits every image given here.
  // Whether the test's split runs ran on worker teams (checked at its end).
  bool expectTeams_ = true;
  static void UseWorkers(std::int64_t workers) {
    zav_test::SetWorkerCount(workers == 0 ? 1 : workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, workers == 0 ? 100000 : 4, 64, 64);
  }
};

constexpr std::int64_t kWorkerCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The vector forms this processor runs: 1 the 128-bit, 2 the 256-bit form.
std::vector<int> VectorForms() {
  std::vector<int> forms{1};
  if (zav_test::ProcessorHasAvx2()) forms.push_back(2);
  return forms;
}

std::string FormName(int form) { return form == 2 ? " 256-bit" : " 128-bit"; }

TEST_F(EdgelVectorForms, ContourEdgelsXYEqualTheScalarForm) {
  struct Case {
    std::int64_t w, h;
    std::uint64_t border;
  };
  // Every row remainder of the eight-lane blocks; rows of exactly two sixteen-lane
  // blocks and rows that leave a strip of 1, 3, 8 or 15 columns after the last
  // one; odd and even heights; borders. Rows shorter than a block (never chosen
  // by the engine, still exact).
  const Case cases[] = {{16, 16, 0}, {17, 19, 0}, {18, 250, 0}, {19, 33, 0}, {20, 40, 1}, {21, 21, 0}, {22, 64, 2},
                        {23, 31, 0}, {24, 18, 0}, {41, 70, 3},  {64, 17, 0}, {3, 5, 0},   {9, 12, 0},  {12, 9, 1},
                        {34, 36, 0}, {35, 33, 0}, {37, 41, 2},  {42, 32, 0}, {49, 45, 0}, {52, 230, 0}};
  for (const Case& c : cases) {
    Derivatives d(c.w, c.h, static_cast<std::uint32_t>(c.w * 131 + c.h));
    for (const Thresholds& t : kThresholds) {
      for (const bool subpixel : {true, false}) {
        auto run = [&](int form, std::int64_t workers) {
          UseWorkers(workers);
          TestPlane<std::uint16_t> m(c.w, c.h, 77);
          TestPlane<std::uint8_t> a(c.w, c.h, 9), map(c.w, c.h, 200);
          SeedList seeds;
          const decltype(&DetectContourEdgelsXYScalar) forms[] = {DetectContourEdgelsXYScalar,
                                                                  DetectContourEdgelsXYSse2, DetectContourEdgelsXYAvx2};
          const std::int64_t n = forms[form](d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds,
                                             t.low, t.high, subpixel, c.border, true, true);
          return Outputs(n, seeds, map, a, m);
        };
        const RunOutputs scalar = run(0, 0);
        for (const int form : VectorForms()) {
          for (const std::int64_t workers : kWorkerCounts) {
            if (workers > 3 && c.h < 200) break;
            ExpectSameOutputs(scalar, run(form, workers),
                              "size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " border " +
                                  std::to_string(c.border) + " low " + std::to_string(t.low) + " workers " +
                                  std::to_string(workers) + FormName(form));
          }
        }
      }
    }
  }
}

TEST_F(EdgelVectorForms, ContourEdgelsFromMagnitudeAndAngleEqualTheScalarForm) {
  struct Case {
    std::int64_t w, h;
    std::uint64_t border;
  };
  const Case cases[] = {{16, 16, 0}, {17, 250, 0}, {19, 35, 0}, {21, 40, 1}, {23, 23, 0}, {25, 37, 0},
                        {26, 50, 2}, {40, 33, 0},  {18, 18, 0}, {4, 6, 0},   {10, 11, 0}, {34, 34, 0},
                        {36, 40, 0}, {39, 32, 1},  {48, 37, 0}, {51, 210, 0}};
  for (const Case& c : cases) {
    Derivatives d(c.w, c.h, static_cast<std::uint32_t>(c.w * 17 + c.h));
    MagnitudeAngle in(d, static_cast<std::uint32_t>(c.h));
    for (const Thresholds& t : kThresholds) {
      for (const bool subpixel : {true, false}) {
        auto run = [&](int form, std::int64_t workers) {
          UseWorkers(workers);
          TestPlane<std::uint8_t> map(c.w, c.h, 200);
          SeedList seeds;
          const decltype(&DetectContourEdgelsScalar) forms[] = {DetectContourEdgelsScalar, DetectContourEdgelsSse2,
                                                                DetectContourEdgelsAvx2};
          const std::int64_t n = forms[form](nullptr, in.magnitude.Plane(), in.angle.Plane(), map.Plane(), seeds, t.low,
                                             t.high, subpixel, c.border);
          return Outputs(n, seeds, map, in.angle, in.magnitude);
        };
        const RunOutputs scalar = run(0, 0);
        for (const int form : VectorForms()) {
          for (const std::int64_t workers : kWorkerCounts) {
            if (workers > 3 && c.h < 200) break;
            ExpectSameOutputs(scalar, run(form, workers),
                              "size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " low " +
                                  std::to_string(t.low) + " workers " + std::to_string(workers) + FormName(form));
          }
        }
      }
    }
  }
}

TEST_F(EdgelVectorForms, OctantPathEqualsTheScalarFormInEveryKernel) {
  struct Kernel {
    std::int32_t subpixel, angleAccuracy, magnitudeType;
  };
  // Suppression and marking, from the derivatives (square norm) or from the
  // magnitude and angle images (norm).
  const Kernel kernels[] = {{2, 1, 1}, {0, 1, 1}, {0, 0, 1}, {2, 1, 0}, {0, 0, 0}};
  const std::pair<std::int64_t, std::int64_t> sizes[] = {{16, 16}, {17, 251}, {19, 35}, {21, 40}, {23, 23}, {25, 37},
                                                         {26, 50}, {40, 33},  {18, 19}, {3, 4},   {9, 7},   {10, 10},
                                                         {34, 32}, {35, 33},  {39, 36}, {47, 34}, {49, 41}, {50, 203}};
  for (const auto& size : sizes) {
    const std::int64_t w = size.first, h = size.second;
    Derivatives d(w, h, static_cast<std::uint32_t>(w * 7 + h));
    MagnitudeAngle in(d, static_cast<std::uint32_t>(w));
    for (const Kernel& k : kernels) {
      for (const Thresholds& t : kThresholds) {
        auto run = [&](int form, std::int64_t workers) {
          UseWorkers(workers);
          TestPlane<std::uint16_t> m = in.magnitude;
          TestPlane<std::uint8_t> a = in.angle, map(w, h, 200);
          SeedList seeds;
          const decltype(&DetectEdgelsOctantScalar) forms[] = {DetectEdgelsOctantScalar, DetectEdgelsOctantSse2,
                                                               DetectEdgelsOctantAvx2};
          const std::int64_t n =
              forms[form](nullptr, d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, t.low, t.high,
                          k.subpixel, k.angleAccuracy, k.magnitudeType, false, k.magnitudeType == 1);
          return Outputs(n, seeds, map, a, m);
        };
        const RunOutputs scalar = run(0, 0);
        for (const int form : VectorForms()) {
          for (const std::int64_t workers : kWorkerCounts) {
            if (workers > 3 && h < 200) break;
            ExpectSameOutputs(scalar, run(form, workers),
                              "size " + std::to_string(w) + "x" + std::to_string(h) + " kernel " +
                                  std::to_string(k.subpixel) + std::to_string(k.angleAccuracy) +
                                  std::to_string(k.magnitudeType) + " low " + std::to_string(t.low) + " workers " +
                                  std::to_string(workers) + FormName(form));
          }
        }
      }
    }
  }
}

// A calculation past its deadline (or stopped) ends every band at its first test, on the
// calling thread and on the workers: no seed is kept. One whose deadline is still ahead
// finds exactly what a run without any test finds.
TEST_F(EdgelVectorForms, ThePassedDeadlineOfTheCalculationEndsEveryBand) {
  const std::int64_t w = 50, h = 203;
  Derivatives d(w, h, 11);
  MagnitudeAngle in(d, 5);
  std::atomic<bool> stop{false};
  calculation_probe::Probe probe;
  probe.stop = &stop;
  for (const int form : VectorForms()) {
    for (const std::int64_t workers : {0, 4, 9}) {
      const auto run = [&](const calculation_probe::Probe* tested) {
        UseWorkers(workers);
        const calculation_probe::ScopedProbe probing(tested);
        TestPlane<std::uint16_t> m = in.magnitude;
        TestPlane<std::uint8_t> a = in.angle, map(w, h, 200);
        SeedList seeds;
        const auto detect = form == 1 ? DetectEdgelsOctantSse2 : DetectEdgelsOctantAvx2;
        const std::int64_t n = detect(nullptr, d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds,
                                      700.0, 1400.0, 2, 1, 1, false, true);
        return Outputs(n, seeds, map, a, m);
      };
      const std::string what = "workers " + std::to_string(workers) + FormName(form);
      const RunOutputs untested = run(nullptr);
      ASSERT_GT(untested.seeds.size(), 100u) << what;
      stop = false;
      ExpectSameOutputs(untested, run(&probe), what);
      stop = true;
      const RunOutputs ended = run(&probe);
      EXPECT_EQ(ended.count, 0) << what;
      EXPECT_TRUE(ended.seeds.empty()) << what;
    }
  }
}

// Columns three to six away from x on both sides, inside the examined
// columns of a row of width w: weak candidates that keep the block of x from
// being examined one candidate at a time, without touching x's neighbours.
std::vector<std::int64_t> FillColumns(std::int64_t x, std::int64_t w) {
  std::vector<std::int64_t> out;
  for (std::int64_t d = 3; d <= 6; ++d)
    for (const std::int64_t c : {x - d, x + d})
      if (c >= 1 && c <= w - 2) out.push_back(c);
  return out;
}

// The X/Y keep test at its edges: an upper sum of exactly 16384 M + 1 keeps
// the pixel and 16384 M + 2 rejects it; a lower sum of 16384 M keeps it and
// 16384 M + 1 rejects it. Neighbour magnitudes that reach those sums are
// searched among the squared magnitudes of (d, 0); the pixel is placed at the
// left of a row, in its middle and in the last, overlapping block.
TEST_F(EdgelVectorForms, ContourEdgelsXYSumTiesAreDecidedByTheScalarRule) {
  expectTeams_ = false;
  struct Found {
    std::int16_t dx, dy;  // the centre's derivatives
    int n, ne, e;         // the upper-side neighbour derivatives along x
  };
  std::vector<int> squares;  // d with distinct (d * d) >> 6
  for (int d = 0; d <= 1448; ++d)
    if (squares.empty() || ((d * d) >> 6) != ((squares.back() * squares.back()) >> 6)) squares.push_back(d);
  auto search = [&](int excess) {
    for (int cx = 300; cx < 340; ++cx) {
      const auto dx = static_cast<std::int16_t>(cx), dy = static_cast<std::int16_t>(-(cx / 3));
      const std::uint8_t a = edgel_rules::TableGradientAngle(dx, dy);
      if ((a & 127) >= 64) continue;
      const std::int64_t m = (std::int64_t{dx} * dx + std::int64_t{dy} * dy) >> 6;
      const std::int64_t w0 = BilinearStepWeights[0][a], w1 = BilinearStepWeights[1][a];
      const std::int64_t w2 = BilinearStepWeights[2][a], w3 = BilinearStepWeights[3][a];
      if (w3 == 0) continue;
      const std::int64_t target = 16384 * m + excess - w2 * m;
      for (const int n : squares)
        for (const int ne : squares) {
          const std::int64_t rest = target - w0 * ((n * n) >> 6) - w1 * ((ne * ne) >> 6);
          if (rest < 0 || rest % w3 != 0) continue;
          const std::int64_t e2 = rest / w3;
          for (const int e : squares)
            if (((e * e) >> 6) == e2) return std::optional<Found>(Found{dx, dy, n, ne, e});
        }
    }
    return std::optional<Found>();
  };
  struct Case {
    bool upperSide;
    int excess;
    bool kept;
  };
  const Case cases[] = {{true, 1, true}, {true, 2, false}, {false, 0, true}, {false, 1, false}};
  for (const Case& c : cases) {
    const int excess = c.excess;
    const std::optional<Found> f = search(excess);
    ASSERT_TRUE(f.has_value()) << excess;
    // The lower side mirrors the upper one through the centre: S, SW, W.
    const std::int64_t side = c.upperSide ? 1 : -1;
    constexpr std::int64_t w = 40, h = 34;
    Derivatives d(w, h, 1);
    d.Block(0, 0, w, h, [](std::int64_t, std::int64_t) { return std::pair<int, int>{0, 0}; });
    const std::int64_t columns[] = {3, 19, 37};
    for (const std::int64_t x : columns) {
      const std::int64_t y = 10 + x / 4;
      for (const std::int64_t fill : FillColumns(x, w)) d.dX.At(fill, y) = 40;
      d.dX.At(x, y) = f->dx;
      d.dY.At(x, y) = f->dy;
      d.dX.At(x, y - side) = static_cast<std::int16_t>(f->n);
      d.dX.At(x + side, y - side) = static_cast<std::int16_t>(f->ne);
      d.dX.At(x + side, y) = static_cast<std::int16_t>(f->e);
    }
    auto run = [&](int form) {
      UseWorkers(0);
      TestPlane<std::uint16_t> m(w, h);
      TestPlane<std::uint8_t> a(w, h), map(w, h);
      SeedList seeds;
      const decltype(&DetectContourEdgelsXYScalar) forms[] = {DetectContourEdgelsXYScalar, DetectContourEdgelsXYSse2,
                                                              DetectContourEdgelsXYAvx2};
      const std::int64_t n = forms[form](d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, 1.0, 1.0,
                                         true, 0, false, false);
      return Outputs(n, seeds, map, a, m);
    };
    const RunOutputs scalar = run(0);
    for (const std::int64_t x : columns) {
      const std::int64_t y = 10 + x / 4;
      EXPECT_EQ(scalar.map[static_cast<std::size_t>(y * (w + 3) + x)] != 0, c.kept)
          << "column " << x << " upper " << c.upperSide << " excess " << excess;
    }
    for (const int form : VectorForms())
      ExpectSameOutputs(scalar, run(form),
                        "upper " + std::to_string(c.upperSide) + " excess " + std::to_string(excess));
  }
}

// The magnitude-and-angle keep test at its edges: the neighbour sums are
// rounded with 4096 (a sum of 16384 M - 4097 rounds to M - 1, one of
// 16384 M - 4096 to M), the pixel is kept at or above the lower value and
// above the upper one. Neighbour magnitudes of the full 16-bit range reaching
// each sum are searched; angles on both halves of the quarter turn; the pixel
// at the left of a row, in its middle and in the last, overlapping block.
TEST_F(EdgelVectorForms, ContourEdgelsRoundingAndTiesAreDecidedByTheScalarRule) {
  expectTeams_ = false;
  constexpr std::int64_t w = 40, h = 34, m = 50000;
  struct Case {
    std::uint8_t angle;
    bool upperSide;
    std::int64_t sum;  // the sum on that side, in units of 1/16384
    bool kept;
  };
  const Case cases[] = {{20, true, 16384 * m - 4097, true},         {20, true, 16384 * m - 4096, false},
                        {20, false, 16384 * (m + 1) - 4097, true},  {20, false, 16384 * (m + 1) - 4096, false},
                        {84, true, 16384 * m - 4097, true},         {84, true, 16384 * m - 4096, false},
                        {211, false, 16384 * (m + 1) - 4097, true}, {211, false, 16384 * (m + 1) - 4096, false}};
  for (const Case& c : cases) {
    // Upper-side neighbours (dx, dy) with their weights: N, NE, E below 64,
    // N, NW, W from 64 on; the lower side mirrors them through the centre.
    const int folded = c.angle & 127;
    const std::int64_t w0 = BilinearStepWeights[0][c.angle], w1 = BilinearStepWeights[1][c.angle];
    const std::int64_t w2 = BilinearStepWeights[2][c.angle], w3 = BilinearStepWeights[3][c.angle];
    struct Neighbour {
      std::int64_t dx, dy, weight;
    };
    const std::int64_t side = c.upperSide ? 1 : -1;
    const std::array<Neighbour, 3> n =
        folded < 64 ? std::array<Neighbour, 3>{{{0, -side, w0}, {side, -side, w1}, {side, 0, w3}}}
                    : std::array<Neighbour, 3>{{{0, -side, w3}, {-side, -side, w1}, {-side, 0, w0}}};
    // Values for the first two from the top half of the range, the third solved.
    std::int64_t v[3] = {-1, -1, -1};
    for (std::int64_t a = 40000; a < 42000 && v[2] < 0; ++a) {
      // The second value over the range that leaves the third in 0 .. 65535.
      const std::int64_t free = c.sum - w2 * m - n[0].weight * a;
      const std::int64_t bLow = std::max<std::int64_t>((free - 65535 * n[2].weight) / n[1].weight, 0);
      const std::int64_t bHigh = std::min<std::int64_t>(free / n[1].weight, 65535);
      for (std::int64_t b = bLow; b <= bHigh && v[2] < 0; ++b) {
        const std::int64_t rest = free - n[1].weight * b;
        if (rest >= 0 && rest % n[2].weight == 0 && rest / n[2].weight < 65536)
          v[0] = a, v[1] = b, v[2] = rest / n[2].weight;
      }
    }
    ASSERT_GE(v[2], 0) << "angle " << int(c.angle);
    Derivatives d(w, h, 1);
    MagnitudeAngle in(d, 1);
    in.magnitude.Fill(0);
    in.angle.Fill(c.angle);
    const std::int64_t columns[] = {3, 19, 37};
    for (const std::int64_t x : columns) {
      const std::int64_t y = 10 + x / 4;
      for (const std::int64_t fill : FillColumns(x, w)) in.magnitude.At(fill, y) = 10;
      in.magnitude.At(x, y) = static_cast<std::uint16_t>(m);
      for (int k = 0; k < 3; ++k) in.magnitude.At(x + n[k].dx, y + n[k].dy) = static_cast<std::uint16_t>(v[k]);
    }
    auto run = [&](int form) {
      UseWorkers(0);
      TestPlane<std::uint8_t> map(w, h);
      SeedList seeds;
      const decltype(&DetectContourEdgelsScalar) forms[] = {DetectContourEdgelsScalar, DetectContourEdgelsSse2,
                                                            DetectContourEdgelsAvx2};
      const std::int64_t count =
          forms[form](nullptr, in.magnitude.Plane(), in.angle.Plane(), map.Plane(), seeds, 1.0, 1.0, true, 0);
      return Outputs(count, seeds, map, in.angle, in.magnitude);
    };
    const RunOutputs scalar = run(0);
    const std::string what =
        "angle " + std::to_string(c.angle) + " upper " + std::to_string(c.upperSide) + " sum " + std::to_string(c.sum);
    for (const std::int64_t x : columns) {
      const std::int64_t y = 10 + x / 4;
      EXPECT_EQ(scalar.map[static_cast<std::size_t>(y * (w + 3) + x)] != 0, c.kept) << what << " column " << x;
    }
    for (const int form : VectorForms()) ExpectSameOutputs(scalar, run(form), what);
  }
}

// One calling-thread run of an X/Y form on whole derivative images.
RunOutputs RunXYOnThread(decltype(&DetectContourEdgelsXYScalar) form, Derivatives& d, double low, double high) {
  zav_test::SetWorkerCount(1);
  TestPlane<std::uint16_t> m(d.dX.width, d.dX.height);
  TestPlane<std::uint8_t> a(d.dX.width, d.dX.height), map(d.dX.width, d.dX.height);
  SeedList seeds;
  const std::int64_t n =
      form(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, low, high, true, 0, false, false);
  return Outputs(n, seeds, map, a, m);
}

// Every normalised pair of components (the larger nb in 1..255, the smaller
// 0..nb, as they are or shifted left by 2 or 7 bits with low bits below the
// shift), each in all four quadrants and with the components swapped, and
// gradients on -32768 and on the 32767 limit: every index of the arctangent
// table in every octant. Nearly every pixel is a candidate, so the 256-bit form
// decides every block itself; its angles, sums and kept pixels are the scalar
// form's.
TEST_F(EdgelVectorForms, EveryNormalisedRatioInEveryQuadrantGivesTheScalarAngle) {
  UseWorkers(0);
  std::vector<std::pair<int, int>> gradients;  // (dX, dY)
  const auto addQuadrants = [&](int big, int small) {
    for (const int sx : {1, -1})
      for (const int sy : {1, -1}) {
        gradients.emplace_back(sx * big, sy * small);
        gradients.emplace_back(sx * small, sy * big);
      }
  };
  for (const int shift : {0, 2, 7})
    for (int nb = 1; nb <= 255; ++nb)
      for (int ns = 0; ns <= nb; ++ns) {
        const int below = (1 << shift) - 1;
        addQuadrants((nb << shift) | ((nb * 37) & below), (ns << shift) | ((ns * 11 + nb) & below));
      }
  for (int v = -32768; v <= 32767; v += 97)
    for (const int edge : {-32768, 32767}) {
      gradients.emplace_back(edge, v);
      gradients.emplace_back(v, edge);
    }
  gradients.emplace_back(-32768, -32768);
  constexpr std::int64_t kWidth = 1024;
  const auto h = static_cast<std::int64_t>(gradients.size()) / kWidth + 3;
  Derivatives d(kWidth, h, 3);
  for (std::size_t i = 0; i < gradients.size(); ++i) {
    const auto x = static_cast<std::int64_t>(i) % kWidth, y = 1 + static_cast<std::int64_t>(i) / kWidth;
    d.dX.At(x, y) = static_cast<std::int16_t>(gradients[i].first);
    d.dY.At(x, y) = static_cast<std::int16_t>(gradients[i].second);
  }
  const RunOutputs scalar = RunXYOnThread(DetectContourEdgelsXYScalar, d, 0.0, 600.0);
  ASSERT_GT(scalar.count, 10000);
  ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYSse2, d, 0.0, 600.0), "XY 128-bit");
  if (zav_test::ProcessorHasAvx2())
    ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYAvx2, d, 0.0, 600.0), "XY 256-bit");
  expectTeams_ = false;
}

// Every gradient of a dense grid, at three scales up to saturation, is a candidate
// (low threshold 0): the vector forms' angles (reciprocal and arctangent of the
// normalised components), suppression weights and kept pixels are the scalar form's
// for each of them, in both kernels that decide blocks of lanes.
TEST_F(EdgelVectorForms, EveryGradientOfADenseGridGivesTheScalarAngleAndDecision) {
  constexpr std::int64_t kSide = 360;
  const std::int64_t scales[] = {1, 23, 91};
  const std::int64_t h = kSide * 3;
  Derivatives d(kSide, h, 1);
  for (std::int64_t s = 0; s < 3; ++s)
    for (std::int64_t y = 0; y < kSide; ++y)
      for (std::int64_t x = 0; x < kSide; ++x) {
        const auto at = [&](std::int64_t v) {
          return static_cast<std::int16_t>(std::clamp<std::int64_t>((v - kSide / 2) * scales[s], -32768, 32767));
        };
        // Neighbours differ in both components, so every direction meets every weight row.
        d.dX.At(x, s * kSide + y) = at(x);
        d.dY.At(x, s * kSide + y) = at((y * 7 + x * 3) % kSide);
      }
  UseWorkers(0);
  const RunOutputs scalar = RunXYOnThread(DetectContourEdgelsXYScalar, d, 0.0, 600.0);
  ASSERT_GT(scalar.count, 1000);
  ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYSse2, d, 0.0, 600.0), "XY 128-bit");
  if (zav_test::ProcessorHasAvx2())
    ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYAvx2, d, 0.0, 600.0), "XY 256-bit");
  // The magnitude-and-angle family on the scalar form's images.
  MagnitudeAngle in(d, 2);
  auto contour = [&](decltype(&DetectContourEdgelsScalar) form) {
    UseWorkers(0);
    TestPlane<std::uint16_t> m = in.magnitude;
    TestPlane<std::uint8_t> a = in.angle, map(kSide, h);
    SeedList seeds;
    const std::int64_t n = form(nullptr, m.Plane(), a.Plane(), map.Plane(), seeds, 0.0, 600.0, true, 0);
    return Outputs(n, seeds, map, a, m);
  };
  const RunOutputs reference = contour(DetectContourEdgelsScalar);
  ExpectSameOutputs(reference, contour(DetectContourEdgelsSse2), "contour 128-bit");
  if (zav_test::ProcessorHasAvx2()) ExpectSameOutputs(reference, contour(DetectContourEdgelsAvx2), "contour 256-bit");
  expectTeams_ = false;
}

// Angle bytes left in the angle image by an earlier run (every value, different in
// neighbouring columns) where the pixels are no candidates: the 256-bit form decides
// a block from the angle bytes the row holds once its candidates' angles are written,
// and must keep exactly the scalar form's pixels, seeds and angles, for thresholds
// that make every pixel, about half of them, few of them or none a candidate.
TEST_F(EdgelVectorForms, StaleAnglesOfPixelsThatAreNoCandidatesDecideNothing) {
  if (!zav_test::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr std::int64_t kWidth = 203, kHeight = 96;
  Derivatives d(kWidth, kHeight, 11);
  const auto run = [&](decltype(&DetectContourEdgelsXYScalar) form, double low, std::int64_t workers) {
    UseWorkers(workers);
    TestPlane<std::uint16_t> m(kWidth, kHeight);
    TestPlane<std::uint8_t> a(kWidth, kHeight), map(kWidth, kHeight);
    for (std::int64_t y = 0; y < kHeight; ++y)
      for (std::int64_t x = 0; x < kWidth; ++x) a.At(x, y) = static_cast<std::uint8_t>((x * 37 + y * 11) & 255);
    SeedList seeds;
    const std::int64_t n = form(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, low, 20000.0,
                                true, 0, false, false);
    return Outputs(n, seeds, map, a, m);
  };
  for (const double low : {0.0, 20000.0, 36000.0, 32767.0}) {
    const RunOutputs scalar = run(DetectContourEdgelsXYScalar, low, 0);
    if (low < 30000.0) {
      EXPECT_GT(scalar.count, 100) << low;
    }
    for (const std::int64_t workers : {0, 3})
      ExpectSameOutputs(scalar, run(DetectContourEdgelsXYAvx2, low, workers),
                        "low " + std::to_string(low) + " workers " + std::to_string(workers));
  }
}

// Rows that keep more pixels than the decided rows divide in one batch: ridges
// along every other column (and in a band of rows every third), with strengths
// and neighbours varying from pixel to pixel so that the offsets cover the
// whole fit, over widths that keep 0 .. 260 pixels in a row; with and without
// a magnitude image, on the calling thread and split, with and without offsets.
TEST_F(EdgelVectorForms, RowsKeepingManyPixelsGiveTheScalarOffsetsAndSeeds) {
  std::mt19937 random(41);
  for (const std::int64_t width : {40, 131, 200, 523}) {
    constexpr std::int64_t kHeight = 72;
    TestPlane<std::int16_t> dX(width, kHeight), dY(width, kHeight);
    for (std::int64_t y = 0; y < kHeight; ++y)
      for (std::int64_t x = 0; x < width; ++x) {
        const bool ridge = y >= 30 && y < 40 ? x % 3 == 0 : x % 2 == 0;
        dX.At(x, y) = static_cast<std::int16_t>(ridge ? 900 + random() % 500 : 300 + random() % 550);
        dY.At(x, y) = static_cast<std::int16_t>(static_cast<int>(random() % 401) - 200);
      }
    for (const bool subpixel : {true, false}) {
      for (const bool withMagnitude : {true, false}) {
        const auto run = [&](decltype(&DetectContourEdgelsXYScalar) form, std::int64_t workers) {
          UseWorkers(workers);
          TestPlane<std::uint16_t> m(width, kHeight);
          TestPlane<std::uint8_t> a(width, kHeight), map(width, kHeight, 3);
          const ImagePlane<std::uint16_t> magnitude =
              withMagnitude ? m.Plane() : ImagePlane<std::uint16_t>{nullptr, 0, width, kHeight};
          SeedList seeds;
          const std::int64_t n = form(dX.Plane(), dY.Plane(), magnitude, a.Plane(), map.Plane(), seeds, 5000.0,
                                      20000.0, subpixel, 0, false, false);
          return Outputs(n, seeds, map, a, m);
        };
        const RunOutputs scalar = run(DetectContourEdgelsXYScalar, 0);
        EXPECT_GT(scalar.count, width * kHeight / 4) << width;
        for (const int form : VectorForms()) {
          const auto vector = form == 2 ? DetectContourEdgelsXYAvx2 : DetectContourEdgelsXYSse2;
          for (const std::int64_t workers : {0, 3}) {
            ExpectSameOutputs(scalar, run(vector, workers),
                              "width " + std::to_string(width) + (subpixel ? " offsets" : " centres") +
                                  (withMagnitude ? "" : " windowed") + " workers " + std::to_string(workers) +
                                  FormName(form));
          }
        }
      }
    }
  }
}

// Every angle at every lane of a block: along a row the angle steps by one,
// from row to row by 17, so each of the sixteen lane positions (and the last,
// partial block of a row of 53 examined columns) meets all 256 angles and with
// them every folded weight row. Magnitudes over the whole range (saturated
// X/Y magnitudes, 16-bit magnitudes up to 65535) keep some pixels and reject
// others; both families' blocks are decided lane by lane as the scalar rule does.
TEST_F(EdgelVectorForms, EveryAngleAtEveryLaneOfABlockGivesTheScalarDecision) {
  if (!zav_test::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr std::int64_t kWidth = 55, kHeight = 258;
  std::mt19937 random(40);
  Derivatives d(kWidth, kHeight, 5);
  MagnitudeAngle in(d, 6);
  for (std::int64_t y = 0; y < kHeight; ++y)
    for (std::int64_t x = 0; x < kWidth; ++x) {
      const int a = static_cast<int>((x + 17 * y) & 255);
      // Radii from 40 to 2000: magnitudes from 25 to saturation at 32767.
      const double r = 40.0 + static_cast<double>(random() % 1961);
      const double phi = 2.0 * 3.141592653589793 * (a + 0.25) / 256.0;
      d.dX.At(x, y) = static_cast<std::int16_t>(std::lround(r * std::cos(phi)));
      d.dY.At(x, y) = static_cast<std::int16_t>(std::lround(-r * std::sin(phi)));
      in.angle.At(x, y) = static_cast<std::uint8_t>(a);
      in.magnitude.At(x, y) = static_cast<std::uint16_t>(random() % 4 == 0 ? 32768 + random() % 32768 : random() % 40000);
    }
  UseWorkers(0);
  for (const double low : {0.0, 3000.0}) {
    const RunOutputs scalar = RunXYOnThread(DetectContourEdgelsXYScalar, d, low, 20000.0);
    ASSERT_GT(scalar.count, 500);
    ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYAvx2, d, low, 20000.0),
                      "XY 256-bit low " + std::to_string(low));
    auto contour = [&](decltype(&DetectContourEdgelsScalar) form) {
      TestPlane<std::uint8_t> map(kWidth, kHeight);
      SeedList seeds;
      const std::int64_t n =
          form(nullptr, in.magnitude.Plane(), in.angle.Plane(), map.Plane(), seeds, low, 20000.0, true, 0);
      return Outputs(n, seeds, map, in.angle, in.magnitude);
    };
    const RunOutputs reference = contour(DetectContourEdgelsScalar);
    ASSERT_GT(reference.count, 500);
    ExpectSameOutputs(reference, contour(DetectContourEdgelsAvx2), "contour 256-bit low " + std::to_string(low));
  }
  expectTeams_ = false;
}

// Every pattern of kept lanes in each half of a whole block: pattern rows
// (every other row, the rows between them zero) of strong pixels on a weak or
// zero ground, so a pixel is kept exactly where it is strong, ties between
// strong neighbours along the row included. Row i holds i in the low eight lanes of every
// block and 255 - i + 16 j in the high eight of block j, one row keeps every
// examined pixel, and five columns more give the row a last, moved block. The
// 256-bit forms store a whole block's kept lanes eight at a time; their
// columns, sums, angles and seeds (at and just below the high threshold) are
// the scalar form's.
TEST_F(EdgelVectorForms, EveryPatternOfKeptLanesInABlockGivesTheScalarMap) {
  if (!zav_test::ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr std::int64_t kBlocks = 16, kWidth = 2 + 16 * kBlocks + 5, kPatterns = 257, kHeight = 2 * kPatterns + 1;
  const auto strong = [](std::int64_t i, std::int64_t x) {
    if (x < 1) return false;
    if (i == kPatterns - 1) return true;
    const std::int64_t lane = (x - 1) % 16, block = (x - 1) / 16;
    const std::int64_t bits = lane < 8 ? i : (255 - i + 16 * block) & 255;
    return ((bits >> (lane % 8)) & 1) != 0;
  };
  Derivatives d(kWidth, kHeight, 7);
  d.Block(0, 0, kWidth, kHeight, [](std::int64_t, std::int64_t) { return std::pair<int, int>{0, 0}; });
  TestPlane<std::uint16_t> magnitude(kWidth, kHeight);
  // Across the rows for the magnitude-and-angle family, which keeps no pixel
  // whose upper neighbour ties it.
  TestPlane<std::uint8_t> angle(kWidth, kHeight, 64);
  for (std::int64_t i = 0; i < kPatterns; ++i)
    for (std::int64_t x = 0; x < kWidth; ++x) {
      const std::int64_t y = 2 * i + 1;
      const bool s = strong(i, x);
      d.dX.At(x, y) = static_cast<std::int16_t>(s ? 1000 : 8);  // square norms 15625 and 1
      magnitude.At(x, y) = static_cast<std::uint16_t>(s ? 5000 : 1);
    }
  UseWorkers(0);
  const auto expectPattern = [&](const RunOutputs& out, const std::string& what) {
    std::int64_t mismatches = 0;
    for (std::int64_t y = 1; y < kHeight - 1; ++y)
      for (std::int64_t x = 1; x < kWidth - 1; ++x) {
        const bool kept = out.map[static_cast<std::size_t>(y * (kWidth + TestPlane<std::uint8_t>::kPad) + x)] != 0;
        mismatches += kept != (y % 2 == 1 && strong(y / 2, x)) ? 1 : 0;
      }
    EXPECT_EQ(mismatches, 0) << what;
  };
  // A strong pixel (square norm 15625) is a seed only above the high threshold.
  for (const double high : {15624.0, 15625.0}) {
    const RunOutputs scalar = RunXYOnThread(DetectContourEdgelsXYScalar, d, 100.0, high);
    expectPattern(scalar, "XY scalar");
    EXPECT_EQ(static_cast<std::int64_t>(scalar.seeds.size()), high < 15625.0 ? scalar.count : 0);
    ExpectSameOutputs(scalar, RunXYOnThread(DetectContourEdgelsXYAvx2, d, 100.0, high),
                      "XY 256-bit high " + std::to_string(high));
  }
  auto contour = [&](decltype(&DetectContourEdgelsScalar) form) {
    TestPlane<std::uint8_t> map(kWidth, kHeight);
    SeedList seeds;
    const std::int64_t n = form(nullptr, magnitude.Plane(), angle.Plane(), map.Plane(), seeds, 100.0, 2000.0, true, 0);
    return Outputs(n, seeds, map, angle, magnitude);
  };
  const RunOutputs reference = contour(DetectContourEdgelsScalar);
  expectPattern(reference, "contour scalar");
  ExpectSameOutputs(reference, contour(DetectContourEdgelsAvx2), "contour 256-bit");
  expectTeams_ = false;
}

TEST(EdgelBandRows, EveryExaminedRowBelongsToExactlyOneBand) {
  for (const bool even : {false, true}) {
    for (std::int64_t rows = 4; rows <= 80; ++rows) {
      for (std::int64_t bands = 1; 2 * bands <= rows; ++bands) {
        std::vector<int> examined(static_cast<std::size_t>(rows), 0);
        for (std::int64_t band = 0; band < bands; ++band) {
          const BandRows r = EdgelBandRows(rows, bands, band, even);
          ASSERT_GE(r.first, 0);
          ASSERT_LE(r.end, rows);
          for (std::int64_t y = r.first + 1; y <= r.end - 2; ++y) ++examined[static_cast<std::size_t>(y)];
        }
        for (std::int64_t y = 1; y < rows - 1; ++y)
          ASSERT_EQ(examined[static_cast<std::size_t>(y)], 1) << rows << " rows, " << bands << " bands, row " << y;
      }
    }
  }
  // The worked split: 70 rows in 4 bands, q = 17 (16 when even); the last band takes the rest.
  EXPECT_EQ(EdgelBandRows(70, 4, 0, false).end, 17);
  EXPECT_EQ(EdgelBandRows(70, 4, 1, false).first, 15);
  EXPECT_EQ(EdgelBandRows(70, 4, 3, true).first, 46);
  EXPECT_EQ(EdgelBandRows(70, 4, 3, true).end, 70);
}

// The guided split: every examined row in exactly one band, no band thinner than its
// least, each a share of the rows left so that they thin out towards the end, and the
// worked splits.
TEST(EdgelBandRows, GuidedSplitThinsTowardsTheEndAndExaminesEveryRowOnce) {
  for (std::int64_t rows = 4; rows <= 300; rows += 7) {
    for (const std::int64_t threads : {1, 2, 3, 8, 15, 16}) {
      for (const std::int64_t minRows : {0, 2, 3, 4, 16}) {
        const std::int64_t least = std::max<std::int64_t>(minRows, 2);
        if (rows < 2 * least) continue;
        const std::string what =
            std::to_string(rows) + " rows, " + std::to_string(threads) + " threads, least " + std::to_string(minRows);
        const std::vector<std::int64_t> starts = GuidedBandStarts(rows, threads, minRows);
        ASSERT_GE(starts.size(), 3u) << what;
        ASSERT_EQ(starts.front(), 0) << what;
        ASSERT_EQ(starts.back(), rows) << what;
        const auto bands = static_cast<std::int64_t>(starts.size()) - 1;
        std::vector<int> examined(static_cast<std::size_t>(rows), 0);
        for (std::int64_t b = 0; b < bands; ++b) {
          const std::int64_t step = starts[static_cast<std::size_t>(b + 1)] - starts[static_cast<std::size_t>(b)];
          // At least the least; the last band may take what is left below two leasts.
          ASSERT_GE(step, least) << what << ", band " << b;
          const std::int64_t left = rows - starts[static_cast<std::size_t>(b)];
          if (b + 1 < bands)
            ASSERT_EQ(step, std::max((left + 2 * threads - 1) / (2 * threads), least)) << what << ", band " << b;
          else
            ASSERT_LT(step, std::max((left + 2 * threads - 1) / (2 * threads), least) + least) << what;
          const BandRows r = GuidedBandRows(starts, b);
          ASSERT_EQ(r.first, b == 0 ? 0 : starts[static_cast<std::size_t>(b)] - 2) << what;
          for (std::int64_t y = r.first + 1; y <= r.end - 2; ++y) ++examined[static_cast<std::size_t>(y)];
        }
        for (std::int64_t y = 1; y < rows - 1; ++y)
          ASSERT_EQ(examined[static_cast<std::size_t>(y)], 1) << what << ", row " << y;
      }
    }
  }
  // Worked by hand: 100 rows, 2 threads (a quarter of the rows left each), at least 4.
  EXPECT_EQ(GuidedBandStarts(100, 2, 4), (std::vector<std::int64_t>{0, 25, 44, 58, 69, 77, 83, 88, 92, 96, 100}));
  // Nine rows among 15 threads: bands of two rows, the last taking the odd one.
  EXPECT_EQ(GuidedBandStarts(9, 15, 2), (std::vector<std::int64_t>{0, 2, 4, 6, 9}));
  EXPECT_EQ(GuidedBandRows(GuidedBandStarts(9, 15, 2), 3).first, 4);
  EXPECT_EQ(GuidedBandRows(GuidedBandStarts(9, 15, 2), 3).end, 9);
}

TEST_F(EdgelVectorForms, ImagesSplitOnlyAboveTheSplitSizeWithoutBorderAndWithRowsForABand) {
  struct Case {
    std::int64_t w, h, split;
    std::uint64_t border;
    bool octant, contour, xy;  // whether each family splits
    bool octant256;            // the 256-bit octant form ignores the split size
  };
  const Case cases[] = {
      {40, 40, 39, 0, true, true, true, true},     // XY: bands of a quarter split size, four of 9 rows
      {40, 40, 40, 0, false, false, false, true},  // strictly greater is needed
      {40, 40, 20, 0, true, true, true, true},     // XY: eight bands of 5 rows
      {40, 15, 4, 0, false, false, true, false},   // fewer than 16 rows: no band of 16 rows
      {40, 40, 4, 1, true, false, false, true},    // a border keeps the two families whole; not the octant path
      {40, 40, 100000, 0, false, false, false, true},
  };
  expectTeams_ = false;  // each case checks its own runs
  for (const Case& c : cases) {
    Derivatives d(c.w, c.h, 3);
    MagnitudeAngle in(d, 4);
    auto splits = [&](auto&& detect) {
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(4);
      zav_test::SetTuningValues(65536, 0, 64, 64, c.split, 64, 64);
      TestPlane<std::uint16_t> m = in.magnitude;
      TestPlane<std::uint8_t> a = in.angle, map(c.w, c.h);
      SeedList seeds;
      detect(m, a, map, seeds);
      return zav_test::TeamsCreated() > 0;
    };
    for (const int form : VectorForms()) {
      const std::string what =
          std::to_string(c.w) + "x" + std::to_string(c.h) + " split " + std::to_string(c.split) + FormName(form);
      const auto octant = form == 2 ? DetectEdgelsOctantAvx2 : DetectEdgelsOctantSse2;
      const auto contour = form == 2 ? DetectContourEdgelsAvx2 : DetectContourEdgelsSse2;
      const auto xy = form == 2 ? DetectContourEdgelsXYAvx2 : DetectContourEdgelsXYSse2;
      EXPECT_EQ(splits([&](auto& m, auto& a, auto& map, SeedList& seeds) {
                  octant(nullptr, d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, 100.0, 200.0, 2,
                         1, 1, false, false);
                }),
                form == 2 ? c.octant256 : c.octant)
          << what;
      EXPECT_EQ(splits([&](auto& m, auto& a, auto& map, SeedList& seeds) {
                  contour(nullptr, m.Plane(), a.Plane(), map.Plane(), seeds, 100.0, 200.0, true, c.border);
                }),
                c.contour)
          << what;
      EXPECT_EQ(splits([&](auto& m, auto& a, auto& map, SeedList& seeds) {
                  xy(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, 100.0, 200.0, true, c.border,
                     false, false);
                }),
                c.xy)
          << what;
    }
  }
}

TEST_F(EdgelVectorForms, SplitRunHoldsTheCoreSettingAndGivesBackItsValue) {
  Derivatives d(40, 64, 5);
  auto setting = [] {
    double v = 0.0;
    ZavLibrarySettingInquire(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DEFAULT, &v);
    return v;
  };
  for (const std::int64_t workers : {0, 4}) {
    UseWorkers(workers);
    ZavLibrarySettingSet(Z_DEFAULT, ZAV_SETTING_DRAW_MASK, Z_DEFAULT, Z_DISABLE, 0);
    TestPlane<std::uint16_t> m(40, 64);
    TestPlane<std::uint8_t> a(40, 64), map(40, 64);
    SeedList seeds;
    EXPECT_GT(DetectContourEdgelsXYSse2(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, 100.0,
                                        200.0, true, 0, false, false),
              0);
    EXPECT_EQ(setting(), static_cast<double>(Z_DISABLE)) << workers << " workers";
    EXPECT_EQ(zav_test::TeamsCreated() > 0, workers > 0);
  }
}

TEST_F(EdgelVectorForms, SmallestSplitSizesStillGiveTheScalarResult) {
  // A split size of 1 (or below) would ask for a band per row: bands keep at
  // least two rows, and every result stays the scalar one.
  Derivatives d(24, 20, 11);
  TestPlane<std::uint16_t> m0(24, 20);
  TestPlane<std::uint8_t> a0(24, 20), map0(24, 20);
  SeedList seeds0;
  const std::int64_t n0 = DetectContourEdgelsXYScalar(d.dX.Plane(), d.dY.Plane(), m0.Plane(), a0.Plane(), map0.Plane(),
                                                      seeds0, 150.0, 300.0, true, 0, false, false);
  const RunOutputs scalar = Outputs(n0, seeds0, map0, a0, m0);
  for (const std::int64_t split : {1, 0, -5}) {
    zav_test::SetWorkerCount(15);
    zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
    TestPlane<std::uint16_t> m(24, 20);
    TestPlane<std::uint8_t> a(24, 20), map(24, 20);
    SeedList seeds;
    const std::int64_t n = DetectContourEdgelsXYSse2(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(),
                                                     seeds, 150.0, 300.0, true, 0, false, false);
    ExpectSameOutputs(scalar, Outputs(n, seeds, map, a, m), "split size " + std::to_string(split));
  }
}

TEST_F(EdgelVectorForms, BandsWithoutSeedsLeaveAnEmptySeedListWithoutStorage) {
  Derivatives d(32, 64, 3);
  for (const std::int64_t workers : {0, 5}) {
    UseWorkers(workers);
    TestPlane<std::uint16_t> m(32, 64);
    TestPlane<std::uint8_t> a(32, 64), map(32, 64);
    SeedList seeds;
    seeds.Resize(10, false);
    DetectContourEdgelsXYSse2(d.dX.Plane(), d.dY.Plane(), m.Plane(), a.Plane(), map.Plane(), seeds, 100.0, 40000.0,
                              true, 0, false, false);
    EXPECT_EQ(seeds.Count(), 0) << workers;
    EXPECT_EQ(seeds.Capacity(), 0) << workers;
  }
}

// The buffer entry runs the form that the vector level and the interior
// choose: seen through the 256-bit octant form, the only one that asks for a
// worker team below the split size. Every level gives the scalar edgels.
TEST_F(EdgelVectorForms, BufferEntryRunsTheFormTheLevelAndInteriorChoose) {
  expectTeams_ = false;
  struct Case {
    int level;
    std::int64_t size;
    std::uint64_t border;
    bool team;  // whether the 256-bit form ran
  };
  const bool avx2 = zav_test::ProcessorHasAvx2();
  const Case cases[] = {{0, 40, 0, false}, {1, 40, 0, false}, {2, 40, 0, avx2}, {2, 41, 5, false}, {2, 42, 5, avx2}};
  Derivatives d(42, 42, 8);
  std::vector<ZavId> ids;
  auto buffer = [&](std::int64_t size, std::int64_t type) {
    ids.push_back(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size, size, type, ZAV_ATTR_PROC, nullptr));
    return ids.back();
  };
  for (const Case& c : cases) {
    if (c.level == 2 && !avx2) continue;
    const ZavId dx = buffer(c.size, ZAV_16S), dy = buffer(c.size, ZAV_16S), m = buffer(c.size, ZAV_16U),
                a = buffer(c.size, ZAV_8U), map = buffer(c.size, ZAV_8U);
    std::vector<std::int16_t> gx, gy;
    for (std::int64_t y = 0; y < c.size; ++y)
      for (std::int64_t x = 0; x < c.size; ++x) {
        gx.push_back(d.dX.At(x, y));
        gy.push_back(d.dY.At(x, y));
      }
    ZavBufferPut2d(dx, 0, 0, c.size, c.size, gx.data());
    ZavBufferPut2d(dy, 0, 0, c.size, c.size, gy.data());
    auto run = [&](int level) {
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(4);
      zav_test::SetTuningValues(65536, 0, 64, 64, 100000, 64, 64);
      SeedList seeds;
      const std::int64_t n =
          DetectEdgelsOctant(level, nullptr, dx, dy, m, a, map, seeds, 100.0, 200.0, 2, 1, 1, false, true, c.border);
      std::vector<std::uint8_t> out(static_cast<std::size_t>(c.size * c.size));
      ZavBufferGet2d(map, 0, 0, c.size, c.size, out.data());
      return std::make_tuple(n, seeds.Count(), out, zav_test::TeamsCreated() > 0);
    };
    const auto scalar = run(0);
    const auto chosen = run(c.level);
    const std::string what = "level " + std::to_string(c.level) + " size " + std::to_string(c.size);
    EXPECT_EQ(std::get<3>(chosen), c.team) << what;
    EXPECT_EQ(std::get<0>(chosen), std::get<0>(scalar)) << what;
    EXPECT_EQ(std::get<1>(chosen), std::get<1>(scalar)) << what;
    EXPECT_EQ(std::get<2>(chosen), std::get<2>(scalar)) << what;
    EXPECT_GT(std::get<1>(scalar), 0) << what;
  }
  for (const ZavId id : ids) ZavBufferFree(id);
}

TEST(EdgelFormChoice, VectorLevelAndInteriorSize) {
  struct Case {
    int level;
    std::int64_t w, h;
    EdgelForm form;
  };
  const Case cases[] = {{0, 100, 100, EdgelForm::kScalar},  {1, 16, 16, EdgelForm::kVector128},
                        {1, 15, 100, EdgelForm::kScalar},   {1, 100, 15, EdgelForm::kScalar},
                        {2, 32, 32, EdgelForm::kVector256}, {2, 31, 100, EdgelForm::kVector128},
                        {2, 16, 16, EdgelForm::kVector128}, {2, 15, 15, EdgelForm::kScalar}};
  for (const Case& c : cases) EXPECT_EQ(SelectEdgelForm(c.level, c.w, c.h), c.form) << c.level << " " << c.w;
}

}  // namespace

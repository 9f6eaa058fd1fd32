// The bias correction of the Very high accuracy, measured from outside: on exact
// area-sampled straight edges at random angles and positions, the plain parabola vertex of
// the High accuracy is biased by how far the edge is from the axes and by where it passes
// the pixel; the corrected points are not.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// Signed errors binned by the edge's angle from the nearest axis (5-degree bins, 0 to 45)
// and by the phase, the signed distance of the edgel's pixel centre from the edge
// (0.2-pixel bins, -0.7 to 0.7).
constexpr int kAngleBins = 9;
constexpr int kPhaseBins = 7;

struct BiasMap {
  std::array<double, kAngleBins * kPhaseBins> sum{}, count{};
  std::array<double, kAngleBins> squares{}, per_angle{};
  double all_squares = 0.0, all = 0.0, max = 0.0, signed_sum = 0.0;

  void Add(double angle_from_axis, double phase, double error) {
    const int a = std::min(kAngleBins - 1, static_cast<int>(angle_from_axis / 5.0));
    const int p = std::clamp(static_cast<int>(std::floor((phase + 0.7) / 0.2)), 0, kPhaseBins - 1);
    sum[a * kPhaseBins + p] += error;
    count[a * kPhaseBins + p] += 1;
    squares[a] += error * error;
    per_angle[a] += 1;
    all_squares += error * error;
    signed_sum += error;
    all += 1;
    max = std::max(max, std::fabs(error));
  }
  double Rms() const { return std::sqrt(all_squares / all); }
  double AngleRms(int a) const { return std::sqrt(squares[a] / per_angle[a]); }
  // Largest and smallest mean error of the bins with enough samples.
  void Spread(double& lowest, double& highest) const {
    lowest = 1e9;
    highest = -1e9;
    for (size_t i = 0; i < sum.size(); ++i) {
      if (count[i] < 30) continue;
      lowest = std::min(lowest, sum[i] / count[i]);
      highest = std::max(highest, sum[i] / count[i]);
    }
  }
};

class SubpixelBiasCorrectionTest : public EndToEndTest {
 protected:
  BiasMap Measure(double filter, int64_t control, double value, double accuracy, int images) {
    BiasMap map;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> phase(-0.5, 0.5), turn(0.0, 360.0);
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_FILTER_TYPE, filter);
    ZedgeControlDouble(context, control, value);
    ZedgeControlDouble(context, Z_ACCURACY, accuracy);
    for (int i = 0; i < images; ++i) {
      const scenes::HalfPlane plane{31.5 + phase(rng), 31.5 + phase(rng), turn(rng)};
      ZedgeCalculate(context, NewImage(scenes::HalfPlaneImage(64, 64, plane, 50.0, 200.0)), 0, 0, 0, result, Z_DEFAULT);
      double off_axis = std::fmod(plane.normal_degrees, 90.0);
      off_axis = std::min(off_axis, 90.0 - off_axis);
      for (const Edge& e : ReadEdges(result, false)) {
        for (size_t k = 0; k < e.x.size(); ++k) {
          const double x = e.x[k], y = e.y[k];
          if (x < 6 || y < 6 || x > 57 || y > 57) continue;  // clear of the replicated border
          map.Add(off_axis, plane.SignedDistance(std::round(x), std::round(y)), plane.SignedDistance(x, y));
        }
      }
      for (ZavId id : buffers_) ZavBufferFree(id);
      buffers_.clear();
    }
    return map;
  }
};

TEST_P(SubpixelBiasCorrectionTest, VeryHighAccuracyRemovesTheBiasAtEveryAngleAndPhase) {
  // Bounds of the corrected points: overall rms and the largest bin mean. The tables of the
  // smoothest Shen band hold the stored results' values, which correct our detection by up
  // to twice what it needs near the axes; the least smooth band spans the widest range of
  // filter responses. The Deriche tables bring that filter to the level of the others.
  const struct {
    const char* name;
    double filter;  // Z_FILTER_TYPE
    int64_t control;
    double value;
    double rms;
    double bin;
  } filters[] = {{"Shen", Z_DEFAULT, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"Sobel", Z_SOBEL, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"Prewitt", Z_PREWITT, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"FreiChen", Z_FREICHEN, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"Shen float", Z_DEFAULT, Z_FLOAT_MODE, Z_ENABLE, 0.006, 0.01},
                 {"Shen s10", Z_DEFAULT, Z_FILTER_SMOOTHNESS, 10.0, 0.02, 0.035},
                 {"Shen s90", Z_DEFAULT, Z_FILTER_SMOOTHNESS, 90.0, 0.02, 0.02},
                 // Every smoothness band of the Deriche filter, its kernel form and its float mode.
                 {"Deriche s10", Z_DERICHE, Z_FILTER_SMOOTHNESS, 10.0, 0.006, 0.01},
                 {"Deriche s20", Z_DERICHE, Z_FILTER_SMOOTHNESS, 20.0, 0.006, 0.01},
                 {"Deriche s35", Z_DERICHE, Z_FILTER_SMOOTHNESS, 35.0, 0.006, 0.01},
                 {"Deriche", Z_DERICHE, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"Deriche s75", Z_DERICHE, Z_FILTER_SMOOTHNESS, 75.0, 0.006, 0.01},
                 {"Deriche s90", Z_DERICHE, Z_FILTER_SMOOTHNESS, 90.0, 0.012, 0.01},
                 {"Deriche kern", Z_DERICHE_KERNEL, Z_FILTER_SMOOTHNESS, 50.0, 0.006, 0.01},
                 {"Deriche flt", Z_DERICHE, Z_FLOAT_MODE, Z_ENABLE, 0.006, 0.01}};
  for (const auto& f : filters) {
    SCOPED_TRACE(f.name);
    const BiasMap plain = Measure(f.filter, f.control, f.value, Z_DEFAULT, 150);
    const BiasMap corrected = Measure(f.filter, f.control, f.value, Z_VERY_HIGH, 150);
    double plain_low, plain_high, low, high;
    plain.Spread(plain_low, plain_high);
    corrected.Spread(low, high);
    std::printf(
        "[ bias     ] %-10s High: rms %.4f mean %+.4f max %.4f, bins %+.3f..%+.3f; Very high: rms %.4f mean %+.4f max "
        "%.4f, bins %+.3f..%+.3f\n",
        f.name, plain.Rms(), plain.signed_sum / plain.all, plain.max, plain_low, plain_high, corrected.Rms(),
        corrected.signed_sum / corrected.all, corrected.max, low, high);
    std::printf("[ bias     ] %-10s rms by angle from the axes (High / Very high):", f.name);
    for (int a = 0; a < kAngleBins; ++a) std::printf(" %d: %.3f/%.3f", 5 * a, plain.AngleRms(a), corrected.AngleRms(a));
    std::printf("\n");
    EXPECT_LT(corrected.Rms(), f.rms);
    EXPECT_LT(std::max(-low, high), f.bin);
    EXPECT_LT(corrected.Rms(), 0.5 * plain.Rms());
    EXPECT_LT(high - low, 0.5 * (plain_high - plain_low));
    for (int a = 2; a < kAngleBins; ++a) EXPECT_LT(corrected.AngleRms(a), plain.AngleRms(a)) << 5 * a << " degrees";
  }
}

// The accuracy value 1 takes the table of Very high.
TEST_P(SubpixelBiasCorrectionTest, AccuracyOneGivesTheVeryHighPoints) {
  const scenes::Disk disk{20.3, 21.6, 12.4};
  std::vector<std::vector<Edge>> runs;
  for (const double accuracy : {1.0, double(Z_VERY_HIGH), double(Z_DEFAULT)}) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_ACCURACY, accuracy);
    ZedgeCalculate(context, NewImage(scenes::DiskImage(42, 42, disk, 50.0, 200.0)), 0, 0, 0, result, Z_DEFAULT);
    runs.push_back(ReadEdges(result, false));
    ASSERT_EQ(runs.back().size(), 1u);
  }
  EXPECT_EQ(runs[0][0].x, runs[1][0].x);
  EXPECT_EQ(runs[0][0].y, runs[1][0].y);
  EXPECT_NE(runs[1][0].x, runs[2][0].x);
}

INSTANTIATE_TEST_SUITE_P(CallPaths, SubpixelBiasCorrectionTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e

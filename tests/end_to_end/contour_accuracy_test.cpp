// A user's first calculation, measured: anti-aliased disks and straight edges of known
// geometry go through the exports with the default settings (and the 3x3 filters, float mode
// and the norm magnitude), on every call path, and the edgels that come back must lie on the
// true contour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// Along the axes the offset code's rounding to 1/128 pixel is all that is left.
constexpr double kAxisAlignedMax = 0.5 / 128.0 + 1e-9;

struct FilterCase {
  const char* name;
  int64_t control;  // the one setting that differs from the defaults, besides the accuracy
  double value;
  double accuracy;  // Z_ACCURACY
  // Accuracy bounds in pixels, chosen from measurements (below).
  double disk_rms;
  double disk_max;
  double line_rms;
  double line_max;
  // Straight edges: edgels this close to the image border are not judged. The smoothing
  // filters see replicated pixels beyond the border, which bend an oblique edge within two
  // pixels of where it leaves the image (up to 0.19 pixel off there); the 3x3 filters need
  // no exclusion.
  double border_margin;
  // Axis-aligned edges: the fixed-point recursive Deriche filter's rounding is not quite
  // symmetric about the edge and moves it by up to one more unit of the offset code.
  double axis_max = kAxisAlignedMax;
};

// Measured on this build (noise-free images; the noisy disk within about 0.02 pixel of them):
//                        disk r=30.6           straight edges (worst case)
//   Shen (default)       rms 0.063 max 0.129   rms 0.071 max 0.108
//   Sobel                rms 0.061 max 0.149   rms 0.087 max 0.132
//   Prewitt              rms 0.051 max 0.133   rms 0.074 max 0.111
//   FreiChen             rms 0.056 max 0.142   rms 0.081 max 0.122
//   Shen, float mode     rms 0.064 max 0.125   rms 0.072 max 0.108
//   Shen, norm           rms 0.064 max 0.129   rms 0.074 max 0.111
//   Shen, Very high      rms 0.037 max 0.064   rms 0.007 max 0.045
//   Sobel, Very high     rms 0.013 max 0.025   rms 0.008 max 0.017
//   Prewitt, Very high   rms 0.014 max 0.022   rms 0.006 max 0.020
//   FreiChen, Very high  rms 0.014 max 0.025   rms 0.007 max 0.015
//   Shen float, V. high  rms 0.038 max 0.068   rms 0.007 max 0.046
//   Deriche              rms 0.057 max 0.128   rms 0.068 max 0.103
//   Shen kernel          rms 0.061 max 0.129   rms 0.071 max 0.109
//   Deriche kernel       rms 0.056 max 0.129   rms 0.069 max 0.103
//   Deriche, Very high   rms 0.028 max 0.043   rms 0.006 max 0.017
//   Deriche k., V. high  rms 0.028 max 0.040   rms 0.006 max 0.016
// The default accuracy (High) places every edgel at the plain parabola vertex of its
// magnitude profile, which is exact along the axes (only the 1/128-pixel offset code
// remains) and biased towards the pixel centre on oblique edges, most near the diagonals:
// its maximum distance stays above 0.1 pixel. The bias-correction tables of the Very high
// accuracy (and of the value 1) remove that bias. On a disk the smoothing adds an inward
// pull of about 1.1 / r pixel (Shen), 0.8 / r (Deriche) and 0.5 / r (Sobel), which no table
// corrects.
constexpr FilterCase kFilters[] = {
    {"Shen (default)", Z_FILTER_TYPE, Z_DEFAULT, Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 2.0},
    {"Sobel 3x3", Z_FILTER_TYPE, Z_SOBEL, Z_DEFAULT, 0.075, 0.18, 0.095, 0.15, 0.0},
    {"Prewitt 3x3", Z_FILTER_TYPE, Z_PREWITT, Z_DEFAULT, 0.065, 0.17, 0.085, 0.13, 0.0},
    {"FreiChen 3x3", Z_FILTER_TYPE, Z_FREICHEN, Z_DEFAULT, 0.07, 0.17, 0.09, 0.14, 0.0},
    {"Shen, float mode", Z_FLOAT_MODE, Z_ENABLE, Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 2.0},
    {"Shen, norm", Z_MAGNITUDE_TYPE, Z_NORM, Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 2.0},
    {"Shen, very high", Z_FILTER_TYPE, Z_DEFAULT, Z_VERY_HIGH, 0.045, 0.1, 0.01, 0.06, 2.0},
    {"Shen, accuracy 1", Z_FILTER_TYPE, Z_DEFAULT, 1.0, 0.045, 0.1, 0.01, 0.06, 2.0},
    {"Sobel, very high", Z_FILTER_TYPE, Z_SOBEL, Z_VERY_HIGH, 0.02, 0.07, 0.012, 0.03, 0.0},
    {"Prewitt, v. high", Z_FILTER_TYPE, Z_PREWITT, Z_VERY_HIGH, 0.02, 0.07, 0.01, 0.03, 0.0},
    {"FreiChen, v. high", Z_FILTER_TYPE, Z_FREICHEN, Z_VERY_HIGH, 0.02, 0.07, 0.012, 0.03, 0.0},
    {"Shen float, v. h.", Z_FLOAT_MODE, Z_ENABLE, Z_VERY_HIGH, 0.045, 0.1, 0.01, 0.06, 2.0},
    {"Deriche", Z_FILTER_TYPE, Z_DERICHE, Z_DEFAULT, 0.07, 0.15, 0.08, 0.12, 2.0, 1.0 / 128.0 + 1e-9},
    {"Shen kernel", Z_FILTER_TYPE, Z_SHEN_KERNEL, Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 2.0},
    {"Deriche kernel", Z_FILTER_TYPE, Z_DERICHE_KERNEL, Z_DEFAULT, 0.07, 0.15, 0.08, 0.12, 2.0},
    {"Shen, kernel mode", Z_FILTER_MODE, Z_KERNEL, Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 2.0},
    {"Deriche, v. high", Z_FILTER_TYPE, Z_DERICHE, Z_VERY_HIGH, 0.035, 0.07, 0.01, 0.03, 2.0, 1.0 / 128.0 + 1e-9},
    {"Deriche kern., v. h.", Z_FILTER_TYPE, Z_DERICHE_KERNEL, Z_VERY_HIGH, 0.035, 0.07, 0.01, 0.03, 2.0},
};

// The smoothest and the least smooth Shen bands, whose tables differ most. With smoothness
// 90 the filter reaches 8 pixels in from the border on the straight edges, and its pull on
// the disk (about 0.18 pixel inward) outweighs everything else:
//                        disk r=30.6           straight edges (worst case)
//   Shen s10             rms 0.073 max 0.157   rms 0.096 max 0.142
//   Shen s10, Very high  rms 0.019 max 0.041   rms 0.028 max 0.033
//   Shen s90             rms 0.182 max 0.383   rms 0.052 max 0.093
//   Shen s90, Very high  rms 0.179 max 0.387   rms 0.009 max 0.037
constexpr FilterCase kSmoothness[] = {
    {"Shen s10", Z_FILTER_SMOOTHNESS, 10.0, Z_DEFAULT, 0.08, 0.18, 0.105, 0.15, 2.0},
    {"Shen s10, v. high", Z_FILTER_SMOOTHNESS, 10.0, Z_VERY_HIGH, 0.03, 0.08, 0.035, 0.05, 2.0},
    {"Shen s90", Z_FILTER_SMOOTHNESS, 90.0, Z_DEFAULT, 0.19, 0.4, 0.06, 0.1, 8.0},
    {"Shen s90, v. high", Z_FILTER_SMOOTHNESS, 90.0, Z_VERY_HIGH, 0.19, 0.4, 0.012, 0.05, 8.0},
};

constexpr double kDark = 50.0;
constexpr double kBright = 200.0;

std::vector<FilterCase> AccuracyCases() {
  std::vector<FilterCase> cases(std::begin(kFilters), std::end(kFilters));
  cases.insert(cases.end(), std::begin(kSmoothness), std::end(kSmoothness));
  return cases;
}

class ContourAccuracyTest : public EndToEndTest {
 protected:
  // Runs a calculation of an 8-bit image with the case's setting and reads the edges back.
  std::vector<Edge> Calculate(const scenes::GreyImage& image, const FilterCase& filter) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, filter.control, filter.value);
    ZedgeControlDouble(context, Z_ACCURACY, filter.accuracy);
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    ZedgeCalculate(context, NewImage(image), 0, 0, 0, result, Z_DEFAULT);
    EXPECT_EQ(ReportedErrors(), "");
    return ReadEdges(result, true);
  }
};

TEST_P(ContourAccuracyTest, DiskGivesOneClosedEdgeOnTheTrueCircle) {
  const scenes::Disk disk{47.3, 48.6, 30.6};
  scenes::Canvas noisy(96, 96, kDark);
  disk.PaintOn(noisy, kBright);
  scenes::AddNoise(noisy, 2.0, 7);
  const struct {
    const char* name;
    scenes::GreyImage image;
  } images[] = {{"clean", scenes::DiskImage(96, 96, disk, kDark, kBright)}, {"noise sigma 2", noisy.ToImage()}};
  for (const FilterCase& filter : AccuracyCases()) {
    for (const auto& image : images) {
      SCOPED_TRACE(::testing::Message() << filter.name << ", " << image.name);
      const std::vector<Edge> edges = Calculate(image.image, filter);
      ASSERT_EQ(edges.size(), 1u);
      EXPECT_EQ(edges[0].closure, 1.0);
      // The chain goes all the way round: every sixteenth of the turn holds edgels.
      std::vector<int> sectors(16, 0);
      for (size_t k = 0; k < edges[0].x.size(); ++k) {
        const double a = std::atan2(edges[0].y[k] - disk.cy, edges[0].x[k] - disk.cx) + std::numbers::pi;
        ++sectors[static_cast<size_t>(std::min(15.0, a / (2.0 * std::numbers::pi) * 16.0))];
      }
      for (int count : sectors) EXPECT_GT(count, 0);
      EXPECT_GE(static_cast<double>(edges[0].x.size()), 0.8 * 2.0 * std::numbers::pi * disk.radius);
      const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return disk.DistanceTo(x, y); });
      std::printf("[ accuracy ] %-16s disk r=%.1f, %s: %zu edgels, rms %.4f px, max %.4f px\n", filter.name,
                  disk.radius, image.name, d.count, d.rms, d.max);
      EXPECT_LE(d.rms, filter.disk_rms);
      EXPECT_LE(d.max, filter.disk_max);
    }
  }
}

TEST_P(ContourAccuracyTest, StraightEdgesAtSeveralAnglesAndSubPixelPositions) {
  constexpr int64_t kSide = 72;
  struct LineCase {
    double normal_degrees;
    double dx;  // sub-pixel position of the point the edge passes through, from the centre
    double dy;
  };
  const LineCase lines[] = {{0.0, 0.0, 0.0},      {0.0, 0.25, 0.0},     {90.0, 0.0, 0.5},    {90.0, 0.0, -0.37},
                            {11.25, 0.13, 0.31},  {26.57, -0.42, 0.08}, {45.0, 0.0, 0.0},    {45.0, 0.35, -0.2},
                            {63.43, 0.21, 0.44},  {78.75, -0.3, -0.15}, {120.0, 0.05, 0.27}, {167.0, -0.48, 0.39},
                            {200.0, 0.31, -0.06}, {305.0, -0.17, 0.23}};
  for (const FilterCase& filter : AccuracyCases()) {
    SCOPED_TRACE(filter.name);
    Deviation worst;
    for (const LineCase& line : lines) {
      SCOPED_TRACE(::testing::Message() << "normal " << line.normal_degrees << " degrees, offset (" << line.dx << ", "
                                        << line.dy << ")");
      const scenes::HalfPlane plane{35.5 + line.dx, 35.5 + line.dy, line.normal_degrees};
      const std::vector<Edge> edges = Calculate(scenes::HalfPlaneImage(kSide, kSide, plane, kDark, kBright), filter);
      ASSERT_EQ(edges.size(), 1u);
      EXPECT_EQ(edges[0].closure, 0.0);
      const Deviation d = MeasureDeviation(
          edges, [&](double x, double y) { return plane.DistanceTo(x, y); }, filter.border_margin, kSide, kSide);
      // The edge crosses the whole image: the judged part holds about one edgel per pixel
      // of its length inside the margins.
      EXPECT_GE(static_cast<double>(d.count), 0.85 * (static_cast<double>(kSide) - 2.0 * filter.border_margin));
      EXPECT_LE(d.rms, filter.line_rms);
      EXPECT_LE(d.max, std::fmod(line.normal_degrees, 90.0) == 0.0 ? filter.axis_max : filter.line_max);
      worst.count += d.count;
      worst.rms = std::max(worst.rms, d.rms);
      worst.max = std::max(worst.max, d.max);
    }
    std::printf("[ accuracy ] %-16s %zu straight edges: %zu edgels, worst rms %.4f px, max %.4f px\n", filter.name,
                std::size(lines), worst.count, worst.rms, worst.max);
  }
}

// The features of the disk's edge, read through the exports, against the circle: its length
// and convex perimeter close to 2 pi r, its box on the circle's extremes, its centre of
// gravity (the mean of its edgels, which are not evenly spaced) near the centre, its size
// the number of its edgels.
TEST_P(ContourAccuracyTest, DiskFeaturesDescribeTheCircle) {
  const scenes::Disk disk{47.3, 48.6, 30.6};
  const double circumference = 2.0 * std::numbers::pi * disk.radius;
  const scenes::GreyImage image = scenes::DiskImage(96, 96, disk, kDark, kBright);
  struct Expected {
    int64_t feature;
    double value;
    double tolerance;
  };
  const Expected expected[] = {
      {Z_LENGTH, circumference, 0.01 * circumference}, {Z_CONVEX_PERIMETER, circumference, 0.01 * circumference},
      {Z_BOX_X_MIN, disk.cx - disk.radius, 0.15},      {Z_BOX_X_MAX, disk.cx + disk.radius, 0.15},
      {Z_BOX_Y_MIN, disk.cy - disk.radius, 0.15},      {Z_BOX_Y_MAX, disk.cy + disk.radius, 0.15},
      {Z_CENTER_OF_GRAVITY_X, disk.cx, 0.15},          {Z_CENTER_OF_GRAVITY_Y, disk.cy, 0.15},
  };
  for (const FilterCase& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, filter.control, filter.value);
    ZedgeControlDouble(context, Z_ACCURACY, filter.accuracy);
    ZedgeControlDouble(context, Z_SIZE, Z_ENABLE);
    for (const Expected& e : expected) ZedgeControlDouble(context, e.feature, Z_ENABLE);
    ZedgeCalculate(context, NewImage(image), 0, 0, 0, result, Z_DEFAULT);
    const std::vector<Edge> edges = ReadEdges(result, false);
    ASSERT_EQ(edges.size(), 1u);
    double size = -1.0;
    ZedgeGetResult(result, 0, Z_SIZE + kDouble, &size, nullptr);
    EXPECT_EQ(size, static_cast<double>(edges[0].x.size()));
    for (const Expected& e : expected) {
      SCOPED_TRACE(::testing::Message() << "feature " << e.feature);
      double value = -1.0;
      ZedgeGetResult(result, 0, e.feature + kDouble, &value, nullptr);
      EXPECT_NEAR(value, e.value, e.tolerance);
    }
    EXPECT_EQ(ReportedErrors(), "");
  }
}

// Small disks, where the smoothing's inward pull (about 1.1 / r pixel for the Shen filter)
// outweighs the sub-pixel bounds, still come out as one closed edge near the circle.
TEST_P(ContourAccuracyTest, SmallDisksStillGiveOneClosedEdge) {
  for (const FilterCase& filter : kFilters) {
    for (const double radius : {4.6, 8.3}) {
      SCOPED_TRACE(::testing::Message() << filter.name << ", r " << radius);
      const scenes::Disk disk{15.3, 16.4, radius};
      const std::vector<Edge> edges = Calculate(scenes::DiskImage(32, 32, disk, kDark, kBright), filter);
      ASSERT_EQ(edges.size(), 1u);
      EXPECT_EQ(edges[0].closure, 1.0);
      const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return disk.DistanceTo(x, y); });
      EXPECT_LE(d.max, 0.5);
    }
  }
}

// Work split over a team of workers (bands of rows, runs of edges) gives the very edgels and
// feature values of the calling-thread run.
TEST_P(ContourAccuracyTest, SplitOverWorkersGivesTheCallingThreadResult) {
  const scenes::GreyImage image = scenes::BusyScene(320, 256);  // 5 x 4 cells, each with a shape
  const int64_t features[] = {Z_SIZE,
                              Z_LENGTH,
                              Z_CENTER_OF_GRAVITY_X,
                              Z_CENTER_OF_GRAVITY_Y,
                              Z_BOX_X_MAX,
                              Z_FERET_MAX_DIAMETER,
                              Z_CONVEX_PERIMETER};
  struct Outcome {
    std::vector<Edge> edges;
    std::vector<std::vector<double>> values;
  };
  auto run = [&](const FilterCase& filter) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, filter.control, filter.value);
    ZedgeControlDouble(context, Z_ACCURACY, filter.accuracy);
    for (const int64_t feature : features) ZedgeControlDouble(context, feature, Z_ENABLE);
    ZedgeCalculate(context, NewImage(image), 0, 0, 0, result, Z_DEFAULT);
    Outcome outcome{ReadEdges(result, false), {}};
    for (const int64_t feature : features) {
      std::vector<double>& values = outcome.values.emplace_back(outcome.edges.size(), -1.0);
      if (!values.empty()) ZedgeGetResult(result, Z_INCLUDED_EDGES, feature + kDouble, values.data(), nullptr);
    }
    return outcome;
  };
  for (const FilterCase& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Outcome alone = run(filter);
    zav_test::SetWorkerCount(4);
    zav_test::SetTuningValues(256, 4, 1, 1, 8, 8, 8);
    const Outcome split = run(filter);
    EXPECT_GT(zav_test::TeamsCreated(), 0);
    EXPECT_GE(alone.edges.size(), 15u);  // of the 20 shapes, the faintest may stay below the High thresholds
    ASSERT_EQ(split.edges.size(), alone.edges.size());
    for (size_t i = 0; i < split.edges.size(); ++i) {
      EXPECT_EQ(split.edges[i].x, alone.edges[i].x);
      EXPECT_EQ(split.edges[i].y, alone.edges[i].y);
    }
    EXPECT_EQ(split.values, alone.values);
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, ContourAccuracyTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

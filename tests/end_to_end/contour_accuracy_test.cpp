// A user's first calculation, measured: anti-aliased disks and straight edges of known
// geometry go through the exports with the default settings (and a 3x3 filter), on both call
// paths, and the edgels that come back must lie on the true contour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

struct FilterCase {
  const char* name;
  double filter_type;
  // Accuracy bounds in pixels, chosen from measurements (see the report of each case).
  double disk_rms;
  double disk_max;
  double line_rms;
  double line_max;
  // Straight edges: edgels this close to the image border are not judged, because the
  // border handling of the filter (replicated pixels) bends an oblique edge where it leaves
  // the image.
  double border_margin;
};

// Measured on this build (noise-free images; the noisy disk stays within the same bounds):
//   Shen:  disk rms 0.063, max 0.129; straight edges worst rms 0.070, max 0.108
//   Sobel: disk rms 0.061, max 0.149; straight edges worst rms 0.087, max 0.132
// The default accuracy (High) places every edgel at the plain parabola vertex of its
// magnitude profile, which is exact along the axes (only the 1/128-pixel offset code
// remains) and biased towards the pixel centre on oblique edges, most near the diagonals;
// the bias-correction tables that remove it belong to the Very high accuracy.
constexpr FilterCase kFilters[] = {
    {"Shen (default)", Z_DEFAULT, 0.075, 0.15, 0.085, 0.13, 6.0},
    {"Sobel 3x3", Z_SOBEL, 0.075, 0.17, 0.095, 0.15, 3.0},
};

// Along the axes the offset code's rounding to 1/128 pixel is all that is left.
constexpr double kAxisAlignedMax = 0.5 / 128.0 + 1e-9;

constexpr double kDark = 50.0;
constexpr double kBright = 200.0;

class ContourAccuracyTest : public EndToEndTest {
 protected:
  // Runs a calculation of an 8-bit image with the given filter type and reads the edges back.
  std::vector<Edge> Calculate(const scenes::GreyImage& image, double filter_type) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_FILTER_TYPE, filter_type);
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
  for (const FilterCase& filter : kFilters) {
    for (const auto& image : images) {
      SCOPED_TRACE(::testing::Message() << filter.name << ", " << image.name);
      const std::vector<Edge> edges = Calculate(image.image, filter.filter_type);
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
  const LineCase lines[] = {{0.0, 0.0, 0.0},      {0.0, 0.25, 0.0},     {90.0, 0.0, 0.5},
                            {90.0, 0.0, -0.37},   {11.25, 0.13, 0.31},  {26.57, -0.42, 0.08},
                            {45.0, 0.0, 0.0},     {45.0, 0.35, -0.2},   {63.43, 0.21, 0.44},
                            {78.75, -0.3, -0.15}, {120.0, 0.05, 0.27},  {167.0, -0.48, 0.39},
                            {200.0, 0.31, -0.06}, {305.0, -0.17, 0.23}};
  for (const FilterCase& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    Deviation worst;
    for (const LineCase& line : lines) {
      SCOPED_TRACE(::testing::Message() << "normal " << line.normal_degrees << " degrees, offset (" << line.dx
                                        << ", " << line.dy << ")");
      const scenes::HalfPlane plane{35.5 + line.dx, 35.5 + line.dy, line.normal_degrees};
      const std::vector<Edge> edges = Calculate(scenes::HalfPlaneImage(kSide, kSide, plane, kDark, kBright), filter.filter_type);
      ASSERT_EQ(edges.size(), 1u);
      EXPECT_EQ(edges[0].closure, 0.0);
      const Deviation d = MeasureDeviation(edges, [&](double x, double y) { return plane.DistanceTo(x, y); },
                                           filter.border_margin, kSide, kSide);
      // The edge crosses the whole image: the judged part holds about one edgel per pixel
      // of its length inside the margins.
      EXPECT_GE(static_cast<double>(d.count), 0.9 * (static_cast<double>(kSide) - 2.0 * filter.border_margin));
      EXPECT_LE(d.rms, filter.line_rms);
      EXPECT_LE(d.max, std::fmod(line.normal_degrees, 90.0) == 0.0 ? kAxisAlignedMax : filter.line_max);
      worst.count += d.count;
      worst.rms = std::max(worst.rms, d.rms);
      worst.max = std::max(worst.max, d.max);
    }
    std::printf("[ accuracy ] %-16s %zu straight edges: %zu edgels, worst rms %.4f px, max %.4f px\n", filter.name,
                std::size(lines), worst.count, worst.rms, worst.max);
  }
}

// Bands of rows on worker threads give the very edgels of the calling-thread run.
TEST_P(ContourAccuracyTest, SplitOverWorkersGivesTheCallingThreadEdgels) {
  const scenes::Disk disk{60.2, 57.7, 40.3};
  const scenes::GreyImage image = scenes::DiskImage(128, 120, disk, kDark, kBright);
  for (const FilterCase& filter : kFilters) {
    SCOPED_TRACE(filter.name);
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const std::vector<Edge> alone = Calculate(image, filter.filter_type);
    zav_test::SetWorkerCount(4);
    zav_test::SetTuningValues(256, 4, 1, 1, 8, 8, 8);
    const std::vector<Edge> split = Calculate(image, filter.filter_type);
    ASSERT_EQ(split.size(), alone.size());
    for (size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].x, alone[i].x);
      EXPECT_EQ(split[i].y, alone[i].y);
    }
    EXPECT_FALSE(alone.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ContourAccuracyTest, ::testing::Values(CallPath::kDirect, CallPath::kRecord),
                         PathName);

}  // namespace
}  // namespace e2e

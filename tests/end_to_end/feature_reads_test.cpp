// Features read through the exports: every feature of a calibrated result in world and
// pixel units at every output width, statistics over the included edges, one edge and
// none, and the report for world units asked of a result without a calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// The tests calculate the contours of drawn scenes and read stored features back through
// ZedgeGetResult, comparing the reads with the drawn geometry and with one another. A read adds a
// type flag, and for statistics a statistic flag, to the feature code, while the index picks one
// edge or the included ones together. Output units are a setting of the result, so one calculation
// serves both world and pixel reads, and each read depends on the units set last.
constexpr double kLargest = 1.7976931348623157e308;
constexpr int64_t kInt32 = static_cast<int64_t>(Z_TYPE_INT32);
constexpr int64_t kInt64Truncating = static_cast<int64_t>(Z_TYPE_INT64_TRUNCATE);

// Every public feature code (the strengths need the magnitudes a calculation attaches).
const int64_t kFeatureCodes[] = {1,    3072, 8192, 52,  34,  35,  13312, 17408, 50, 999, 76, 8,  9,  6,  7,
                                 77,   57,   55,   23,  22,  24,  21,    72,    5,  15,  17, 14, 16, 27, 18,
                                 1024, 1664, 1281, 654, 271, 656, 273,   20,    75, 132, 82, 83, 31, 66, 84,
                                 32,   49,   41,   42,  43,  47,  48,    85,    86, 87,  88, 89, 74, 96};

// The disks span x from 9.1 to 27.5 and from 33.3 to 58.1 in an image 64 wide, so they touch
// neither each other nor the border and give two separate edges. Their different radii keep the
// features of the two edges apart.
const scenes::Disk kLeft{18.3, 20.6, 9.2};
const scenes::Disk kRight{45.7, 22.1, 12.4};

scenes::GreyImage TwoDisks() {
  scenes::Canvas canvas(64, 44, 40.0);
  kLeft.PaintOn(canvas, 220.0);
  kRight.PaintOn(canvas, 220.0);
  return canvas.ToImage();
}

class FeatureReadsTest : public EndToEndTest {
 protected:
  // A calculation with every feature on an image calibrated as world = 0.5 pixel + (2, 3).
  int64_t CalibratedResult() {
    const ZavId image = NewImage(TwoDisks());
    // Two rows of three, x first: pixel (10, 20) becomes world (0.5 * 10 + 2, 0.5 * 20 + 3) = (7,
    // 13).
    const double matrix[6] = {0.5, 0, 2, 0, 0.5, 3};
    calibration_ = ZavCalibrationAllocAffine(kSystem, matrix);
    ZavCalibrationAssociate(calibration_, image);
    const int64_t context = NewContext();
    ZedgeControlDouble(context, Z_ALL_FEATURES, Z_ENABLE);
    const int64_t result = NewResult();
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    // Detaches the calibration from the image once the result is calculated; the world reads that
    // follow must work without that link. The calibration itself stays allocated until TearDown.
    ZavCalibrationAssociate(0, image);
    return result;
  }
  void TearDown() override {
    EndToEndTest::TearDown();
    // Freed only after the base class has torn down. The zero check covers the test that allocates
    // no calibration.
    if (calibration_ != 0) ZavCalibrationFree(calibration_);
  }

  static double Read(int64_t result, int64_t index, int64_t type) {
    // The start value shows a read that wrote nothing, as the caller then gets -7 back. A feature
    // whose true value is -7 could not be told from that.
    double value = -7.0;
    // There is room for one double only, so Z_INCLUDED_EDGES may be passed here only together with
    // a statistic; a plain feature code would write one value for each included edge.
    ZedgeGetResult(result, index, type + kDouble, &value, nullptr);
    return value;
  }

  ZavId calibration_ = 0;
};

TEST_P(FeatureReadsTest, EveryFeatureInWorldAndPixelUnitsAtEveryWidth) {
  const int64_t result = CalibratedResult();
  int64_t edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
  ASSERT_EQ(edges, 2);
  for (const double units : {double(Z_WORLD), double(Z_PIXEL)}) {
    ZedgeControlDouble(result, Z_RESULT_OUTPUT_UNITS, units);
    for (int64_t code : kFeatureCodes) {
      SCOPED_TRACE(::testing::Message() << "units " << units << " code " << code);
      for (int64_t index : {int64_t{0}, int64_t{1}}) {
        const double value = Read(result, index, code);
        ASSERT_NE(value, -7.0);
        ASSERT_FALSE(std::isnan(value));
        // Such a value does not fit the 32-bit read, so the integer comparisons are skipped for
        // this edge. The double has been checked already, and the read of both edges below still
        // takes place.
        if (std::fabs(value) >= 2147483647.0) continue;
        int32_t narrow = -7;
        int64_t wide = -7, truncated = -7;
        ZedgeGetResult(result, index, code + kInt32, &narrow, nullptr);
        ZedgeGetResult(result, index, code + kInt64, &wide, nullptr);
        ZedgeGetResult(result, index, code + kInt64Truncating, &truncated, nullptr);
        // A bound of 1 admits rounding as well as truncation: 2.7 may come back as 3 or as 2.
        EXPECT_LE(std::fabs(narrow - value), 1.0);
        EXPECT_LE(std::fabs(static_cast<double>(wide) - value), 1.0);
        EXPECT_LE(std::fabs(static_cast<double>(truncated) - value), 1.0);
      }
      // The included edges at once agree with the edges one by one.
      double both[2] = {-7.0, -7.0};
      // Writes one double per included edge, so the array must hold as many as the edge count
      // asserted above.
      ZedgeGetResult(result, Z_INCLUDED_EDGES, code + kDouble, both, nullptr);
      EXPECT_EQ(both[0], Read(result, 0, code));
      EXPECT_EQ(both[1], Read(result, 1, code));
    }
  }
  EXPECT_EQ(ReportedErrors(), "");

  // The geometry, in both units: pixel values describe the disks, world values are
  // half of them plus the offset (lengths: half).
  const std::vector<scenes::Disk> disks = {kLeft, kRight};
  for (int64_t index : {int64_t{0}, int64_t{1}}) {
    ZedgeControlDouble(result, Z_RESULT_OUTPUT_UNITS, Z_PIXEL);
    const double cx = Read(result, index, Z_CIRCLE_FIT_CENTER_X);
    // The order of the edges is not assumed: a fitted centre at 18.4 is 0.1 from the left disk and
    // 27.3 from the right one, so the left is taken.
    const scenes::Disk& disk = std::fabs(cx - kLeft.cx) < std::fabs(cx - kRight.cx) ? kLeft : kRight;
    EXPECT_NEAR(cx, disk.cx, 0.1);
    EXPECT_NEAR(Read(result, index, Z_CIRCLE_FIT_CENTER_Y), disk.cy, 0.1);
    const double radius = Read(result, index, Z_CIRCLE_FIT_RADIUS);
    EXPECT_NEAR(radius, disk.radius, 0.15);
    // These pixel values must be read before the units change, as the world values below are
    // checked against them.
    const double gravity = Read(result, index, Z_CENTER_OF_GRAVITY_X);
    const double length = Read(result, index, Z_LENGTH);
    const double feret = Read(result, index, Z_FERET_MAX_DIAMETER);
    const double major = Read(result, index, Z_ELLIPSE_FIT_MAJOR_AXIS);
    const double error = Read(result, index, Z_CIRCLE_FIT_ERROR);
    EXPECT_NEAR(feret, 2 * disk.radius, 0.3);
    // The major axis is compared with the radius, not the diameter, so it is a half-axis: about
    // 9.2 for the left disk, whose largest feret is about 18.4.
    EXPECT_NEAR(major, disk.radius, 0.2);
    ZedgeControlDouble(result, Z_RESULT_OUTPUT_UNITS, Z_WORLD);
    // Positions take the scale and the offset, lengths only the scale: for the left disk the
    // centre 18.3 becomes 11.15 and the radius 9.2 becomes 4.6.
    EXPECT_NEAR(Read(result, index, Z_CIRCLE_FIT_CENTER_X), 0.5 * cx + 2, 1e-9);
    EXPECT_NEAR(Read(result, index, Z_CIRCLE_FIT_RADIUS), 0.5 * radius, 1e-9);
    EXPECT_NEAR(Read(result, index, Z_CENTER_OF_GRAVITY_X), 0.5 * gravity + 2, 1e-9);
    EXPECT_NEAR(Read(result, index, Z_LENGTH), 0.5 * length, 1e-9);
    EXPECT_NEAR(Read(result, index, Z_FERET_MAX_DIAMETER), 0.5 * feret, 1e-9);
    EXPECT_NEAR(Read(result, index, Z_ELLIPSE_FIT_MAJOR_AXIS), 0.5 * major, 1e-9);
    // The fit error scales like a squared length, so the factor is 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(Read(result, index, Z_CIRCLE_FIT_ERROR), 0.25 * error, 1e-12);
  }
}

TEST_P(FeatureReadsTest, StatisticsOverIncludedEdgesOneEdgeAndNone) {
  const int64_t result = CalibratedResult();
  for (const double units : {double(Z_WORLD), double(Z_PIXEL)}) {
    ZedgeControlDouble(result, Z_RESULT_OUTPUT_UNITS, units);
    for (int64_t code : {int64_t{Z_LENGTH}, int64_t{Z_BOX_X_MIN}, int64_t{Z_CIRCLE_FIT_RADIUS}}) {
      SCOPED_TRACE(::testing::Message() << "units " << units << " code " << code);
      // With two edges each statistic can be worked out by hand. The deviation divides by n - 1:
      // for 4 and 6 the squares sum to 2, which gives 1.414, or 2 / sqrt(2); dividing by n would
      // give 1.
      const double a = Read(result, 0, code);
      const double b = Read(result, 1, code);
      EXPECT_EQ(Read(result, Z_INCLUDED_EDGES, code + Z_MIN_VALUE), std::fmin(a, b));
      EXPECT_EQ(Read(result, Z_INCLUDED_EDGES, code + Z_MAX_VALUE), std::fmax(a, b));
      EXPECT_DOUBLE_EQ(Read(result, Z_INCLUDED_EDGES, code + Z_MEAN_VALUE), (a + b) / 2);
      // From the sum of squares: within rounding of the exact deviation.
      EXPECT_NEAR(Read(result, Z_INCLUDED_EDGES, code + Z_STANDARD_DEVIATION), std::fabs(a - b) / std::sqrt(2.0),
                  1e-12 * std::fabs(a - b));
      // A statistic of one edge is its value.
      EXPECT_EQ(Read(result, 1, code + Z_MEAN_VALUE), b);
    }
  }
  EXPECT_EQ(ReportedErrors(), "");

  // No edges at all: the statistics of an empty list.
  const int64_t empty = NewResult();
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_LENGTH, Z_ENABLE);
  // A disk of radius 0 at level 90 on a background of 90 leaves the image flat, so there is no
  // contour to find.
  ZedgeCalculate(context, NewImage(scenes::DiskImage(32, 32, scenes::Disk{16, 16, 0}, 90.0, 90.0)), 0, 0, 0, empty,
                 Z_DEFAULT);
  int64_t count = -1;
  ZedgeGetResult(empty, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &count, nullptr);
  ASSERT_EQ(count, 0);
  // With no value to narrow them, the minimum stays at the largest double and the maximum at its
  // negative.
  EXPECT_EQ(Read(empty, Z_INCLUDED_EDGES, Z_LENGTH + Z_MIN_VALUE), kLargest);
  EXPECT_EQ(Read(empty, Z_INCLUDED_EDGES, Z_LENGTH + Z_MAX_VALUE), -kLargest);
  // NaN compares unequal even to itself, so this needs isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(Read(empty, Z_INCLUDED_EDGES, Z_LENGTH + Z_MEAN_VALUE)));
  EXPECT_EQ(Read(empty, Z_INCLUDED_EDGES, Z_LENGTH + Z_STANDARD_DEVIATION), 0.0);
}

TEST_P(FeatureReadsTest, WorldUnitsWithoutCalibrationAreReportedAndReadAsStored) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_LENGTH, Z_ENABLE);
  const int64_t result = NewResult();
  ZedgeCalculate(context, NewImage(TwoDisks()), 0, 0, 0, result, Z_DEFAULT);
  // Read before any units are chosen, which must work without a report; it is the reference for
  // the world read.
  const double pixels = Read(result, 0, Z_LENGTH);
  EXPECT_EQ(ReportedErrors(), "");
  ZedgeControlDouble(result, Z_RESULT_OUTPUT_UNITS, Z_WORLD);
  EXPECT_EQ(Read(result, 0, Z_LENGTH), pixels);
  // The report names the export that read the value, on the record path.
  const std::wstring operation = OnRecordPath() ? L"ZedgeGetResult" : L"(direct)";
  const auto errors = zav_test::Errors();
  // Exactly one report is expected, for the single world read above.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].operation, operation);
  EXPECT_EQ(errors[0].code, 21002);
  EXPECT_EQ(errors[0].category, L"Invalid operation.");
  EXPECT_EQ(errors[0].detail,
            L"Cannot convert this result to requested output units because a calibration is not available.");
}

INSTANTIATE_TEST_SUITE_P(CallPaths, FeatureReadsTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

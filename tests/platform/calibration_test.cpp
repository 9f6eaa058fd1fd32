// Calibration stand-in: affine conversions, consistent in both directions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/calibration/zav_calibration.h"
#include "platform/testing/zav_test_control.h"

namespace {

class Calibrations : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
};

TEST_F(Calibrations, PureScaleConvertsPointsLengthsAndAnglesExactly) {
  // Two rows of three: wx = m0 x + m1 y + m2 and wy = m3 x + m4 y + m5. Pixel (4, 8) gives 0.25 x
  // 4 + 10 = 11 and 0.25 x 8 - 4 = -2.
  const double m[6] = {0.25, 0, 10, 0, 0.25, -4};
  const ZavId cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, m);
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 8, ZAV_8U, 0, nullptr);
  ZavCalibrationAssociate(cal, image);
  EXPECT_EQ(ZavCalInquire(image, ZAV_CAL_PIXEL_SIZE_X, nullptr), 0.25);
  double sy = 0.0;
  ZavCalInquire(image, ZAV_CAL_PIXEL_SIZE_Y, &sy);
  EXPECT_EQ(sy, 0.25);
  // Packed pairs, in place.
  double points[4] = {4, 8, -2, 0};
  // The count is in pairs, so 2 covers four doubles; a null second array says that x and y
  // alternate in the first.
  ZavCalConvertPoints(image, ZAV_CAL_PIXEL_TO_WORLD, 2, points, nullptr, points, nullptr);
  EXPECT_EQ(points[0], 11.0);
  EXPECT_EQ(points[1], -2.0);
  EXPECT_EQ(points[2], 9.5);
  EXPECT_EQ(points[3], -4.0);
  // Separate arrays back to pixels.
  const double wx[2] = {11.0, 9.5};
  const double wy[2] = {-2.0, -4.0};
  double px[2] = {};
  double py[2] = {};
  ZavCalConvertPoints(image, ZAV_CAL_WORLD_TO_PIXEL, 2, wx, wy, px, py);
  EXPECT_EQ(px[0], 4.0);
  EXPECT_EQ(py[0], 8.0);
  EXPECT_EQ(px[1], -2.0);
  // A length is divided by the pixel size, 3 / 0.25 = 12. Angles keep their value under a uniform
  // scale, and 270 and -30 both come back as given, not folded into one range.
  EXPECT_EQ(ZavCalWorldToPixelScalar(image, ZAV_CAL_LENGTH, 3.0), 12.0);
  EXPECT_NEAR(ZavCalWorldToPixelScalar(image, ZAV_CAL_ANGLE, 270.0), 270.0, 1e-12);
  EXPECT_NEAR(ZavCalWorldToPixelScalar(image, ZAV_CAL_ANGLE, -30.0), -30.0, 1e-12);
  ZavBufferFree(image);
  ZavCalibrationFree(cal);
}

TEST_F(Calibrations, GeneralAffineRoundTripsAndSkewsAngles) {
  const double m[6] = {1.0, 0.5, 3.0, -0.25, 2.0, 1.0};
  const ZavId cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, m);
  double wx = 0.0;
  double wy = 0.0;
  ZavCalTransformPoint(cal, ZAV_CAL_POINT_PIXEL_TO_WORLD, 2.0, -1.0, &wx, &wy);
  EXPECT_EQ(wx, 1.0 * 2.0 + 0.5 * -1.0 + 3.0);
  EXPECT_EQ(wy, -0.25 * 2.0 + 2.0 * -1.0 + 1.0);
  double x = 0.0;
  double y = 0.0;
  // The way back divides by the determinant, 2.125, so it is compared with a tolerance where the
  // forward values are exact.
  ZavCalTransformPoint(cal, ZAV_CAL_POINT_WORLD_TO_PIXEL, wx, wy, &x, &y);
  EXPECT_NEAR(x, 2.0, 1e-12);
  EXPECT_NEAR(y, -1.0, 1e-12);
  // Pixel size is the length of a matrix column: X from (1, -0.25), Y from (0.5, 2).
  EXPECT_DOUBLE_EQ(ZavCalInquire(cal, ZAV_CAL_PIXEL_SIZE_X, nullptr), std::hypot(1.0, -0.25));
  EXPECT_DOUBLE_EQ(ZavCalInquire(cal, ZAV_CAL_PIXEL_SIZE_Y, nullptr), std::hypot(0.5, 2.0));
  // World direction 0 degrees: inverse linear part of (1, 0) is (2, 0.25) / det.
  const double det = 1.0 * 2.0 - 0.5 * -0.25;
  EXPECT_NEAR(ZavCalWorldToPixelScalar(cal, ZAV_CAL_ANGLE, 0.0),
              std::atan2(0.25 / det, 2.0 / det) * 180.0 / 3.14159265358979323846, 1e-12);
  ZavCalibrationFree(cal);
}

TEST_F(Calibrations, UncalibratedObjectsConvertAsTheIdentity) {
  double p[2] = {3.5, -1.0};
  ZavCalConvertPoints(0, ZAV_CAL_PIXEL_TO_WORLD, 1, p, nullptr, p, nullptr);
  EXPECT_EQ(p[0], 3.5);
  EXPECT_EQ(p[1], -1.0);
  EXPECT_EQ(ZavCalWorldToPixelScalar(0, ZAV_CAL_LENGTH, 2.0), 2.0);
  // 5 is not accepted as a conversion direction, and this is reported even though object 0
  // otherwise converts as the identity.
  ZavCalConvertPoints(0, 5, 1, p, nullptr, p, nullptr);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
}

}  // namespace

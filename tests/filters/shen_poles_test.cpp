/*
 * Pins the Shen poles, gains and integer coefficients to fixed numbers, then confirms most of them
 * by a second route. Poles are compared with the line model's definition, and the smoothing and
 * first-derivative gains with the energy of their impulse responses, summed term by term. Those
 * sums take their pole from ShenPole, so a wrong pole disturbs the gain tests too.
 */
#include "filters/shen_poles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/shen_model.h"

namespace {

struct PoleCase {
  double smoothness;
  double scale;
  double pole;
};

// The comparison is exact, so a last-bit change fails. From smoothness 10 the base is 0.008 s +
// 0.1, raised to 1 / scale: 50 gives 0.5, which becomes sqrt(0.5) at scale 2 and 0.25 at scale
// 0.5.
TEST(ShenPole, WorkedValues) {
  const PoleCase cases[] = {
      {0.0, 1.0, 0.1353352832366127},
      {10.0, 1.0, 0.18},
      {25.0, 1.0, 0.30000000000000004},
      {50.0, 1.0, 0.5},
      {75.0, 1.0, 0.7},
      {100.0, 1.0, 0.9},
      {50.0, 2.0, 0.7071067811865476},
      {50.0, 0.5, 0.25},
  };
  for (const PoleCase& c : cases) {
    EXPECT_EQ(ShenPole(c.smoothness, c.scale), c.pole) << c.smoothness << " at scale " << c.scale;
  }
}

TEST(ShenPole, BranchesMeetAndLowerClampHolds) {
  EXPECT_NEAR(ShenPole(9.999, 1.0), 0.18, 1e-5);
  EXPECT_LT(ShenPole(9.999, 1.0), ShenPole(10.0, 1.0));
  // Far below e^-2 once the base is raised to a large power, and for NaN.
  EXPECT_EQ(ShenPole(5.0, 0.01), kShenMinimumPole);
  EXPECT_EQ(ShenPole(std::nan(""), 1.0), kShenMinimumPole);
  // No upper clamp.
  EXPECT_GE(ShenPole(112.5, 1.0), 1.0);
  // The pole follows its definition over the whole range.
  for (double s = 0.0; s <= 100.0; s += 0.5) {
    for (double scale : {0.5, 1.0, 2.0, 3.0}) {
      EXPECT_NEAR(ShenPole(s, scale), test::ModelShenPole(s, scale), 1e-15) << s << " " << scale;
    }
  }
}

// Sums of the responses over a long window: the analytic gains must equal them.
double SeriesSmoothingGain(double b) {
  // Makes the response sum to 1, as the powers b^|n| add up to (1 + b) / (1 - b). For b = 0.5, q =
  // 1/3 and the squares sum to 1/9 x 5/3 = 0.185185, the table's g0.
  const double q = (1.0 - b) / (1.0 + b);
  double sum = 0.0;
  for (int n = -4000; n <= 4000; ++n) {
    const double h = q * std::pow(b, std::abs(n));
    sum += h * h;
  }
  return sum;
}

double SeriesFirstDerivativeGain(double b) {
  double sum = 0.0;
  // The window needs b well below 1; at 0.9, the table's largest pole, the terms cut off are far
  // under the 1e-12 tolerance.
  for (int m = -4000; m <= 4000; ++m) {
    const double h = (1.0 - b) * std::pow(b, std::abs(m)) * (m > 0 ? 1.0 : (m < 0 ? -1.0 : 0.0));
    sum += h * h;
  }
  // b must not be 0 here. For b = 0.5 the sum is 1/6 and the divisor 1, which gives the table's
  // g1.
  return sum / ((2.0 * b) * (2.0 * b));
}

TEST(ShenGains, TableValuesAndTheirSeries) {
  struct Row {
    double smoothness;
    int a;
    double g0, g1, g2;
  };
  const Row rows[] = {
      {0.0, 17, 0.6016691538434588, 0.3807970779778825, 0.3451992694944708},
      {10.0, 23, 0.5152474206223616, 0.3474576271186441, 0.336864406779661},
      {50.0, 64, 0.18518518518518517, 0.16666666666666666, 0.29166666666666663},
      {100.0, 115, 0.026388686397434028, 0.026315789473684206, 0.256578947368421},
  };
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(ShenSmoothingGain(r.smoothness, 1.0), r.g0) << r.smoothness;
    EXPECT_DOUBLE_EQ(ShenFirstDerivativeGain(r.smoothness, 1.0), r.g1) << r.smoothness;
    EXPECT_DOUBLE_EQ(ShenSecondDerivativeGain(r.smoothness, 1.0), r.g2) << r.smoothness;
    const double b = ShenPole(r.smoothness, 1.0);
    EXPECT_NEAR(ShenSmoothingGain(r.smoothness, 1.0), SeriesSmoothingGain(b), 1e-12);
    EXPECT_NEAR(ShenFirstDerivativeGain(r.smoothness, 1.0), SeriesFirstDerivativeGain(b), 1e-12);
    EXPECT_EQ(ComputeShenPoleSet(r.smoothness, r.smoothness, 1.0).aX, r.a);
  }
}

TEST(ShenGains, SecondDerivativeKeepsItsReferencePoleAtScaleOne) {
  // At scale 1.0 both poles coincide; at another scale only q1 moves.
  const double b1 = ShenPole(50.0, 2.0);
  const double q1 = (1.0 - b1) / (b1 + 1.0);
  const double t = 2.0 * (1.0 - q1);
  // (1 - 0.5) / (1 + 0.5), from the pole at scale 1.0; the 0.25 in the next line is that pole
  // squared.
  const double q0 = 1.0 / 3.0;
  const double expected = (2.0 * q0 * q0 / (1.0 - 0.25) - q0 * q0 - 2.0 * q1 + 1.0) / (t * t);
  EXPECT_NEAR(ShenSecondDerivativeGain(50.0, 2.0), expected, 1e-15);
}

TEST(ShenPoleSet, QuantisesBothAxes) {
  const ShenPoleSet fifty = ComputeShenPoleSet(50.0, 50.0, 1.0);
  EXPECT_EQ(fifty.bX, 0.5f);
  EXPECT_EQ(fifty.bY, 0.5f);
  EXPECT_EQ(fifty.bmax, 0.5f);
  EXPECT_EQ(fifty.aX, 64);
  EXPECT_EQ(fifty.aY, 64);
  EXPECT_EQ(fifty.amax, 64);

  const ShenPoleSet mixed = ComputeShenPoleSet(0.0, 100.0, 1.0);
  EXPECT_EQ(mixed.bX, static_cast<float>(0.1353352832366127));
  EXPECT_EQ(mixed.bmax, 0.9f);
  EXPECT_EQ(mixed.aX, 17);
  EXPECT_EQ(mixed.aY, 115);
  EXPECT_EQ(mixed.amax, 115);

  const ShenPoleSet scaled = ComputeShenPoleSet(50.0, 50.0, 2.0);
  EXPECT_EQ(scaled.bX, static_cast<float>(0.7071067811865476));
  EXPECT_EQ(scaled.aX, 90);  // trunc(128 / sqrt 2) = trunc(90.51)

  // A coefficient is truncated from the double pole, never rounded: 0.7 x 128 = 89.6.
  EXPECT_EQ(ComputeShenPoleSet(75.0, 75.0, 1.0).aX, 89);
}

TEST(ShenPoleSet, PolesBeyondTheRangeKeepADefinedCoefficient) {
  // The pole is 8.1, and 128 x 8.1 = 1036.8 is held at 255 while the float pole stays unclamped.
  const ShenPoleSet huge = ComputeShenPoleSet(1000.0, 1000.0, 1.0);
  EXPECT_EQ(huge.aX, 255);
  EXPECT_GT(huge.bX, 1.0f);
}

TEST(ShenOutputGain, ProductsOfTheAxisGains) {
  // The last argument picks the axis that takes the derivative gain, 0 for X and 1 for Y; the
  // other axis takes the smoothing gain.
  EXPECT_EQ(ShenContourOutputGain(50.0, 50.0, 0), 0.16666666666666666 * 0.18518518518518517);
  EXPECT_EQ(ShenContourOutputGain(0.0, 100.0, 0), ShenFirstDerivativeGain(0.0, 1.0) * ShenSmoothingGain(100.0, 1.0));
  EXPECT_EQ(ShenContourOutputGain(0.0, 100.0, 1), ShenSmoothingGain(0.0, 1.0) * ShenFirstDerivativeGain(100.0, 1.0));
  EXPECT_EQ(ShenContourOutputGain(50.0, 50.0, 2), 0.0);
  EXPECT_EQ(ShenContourOutputGain(50.0, 50.0, -1), 0.0);
}

}  // namespace

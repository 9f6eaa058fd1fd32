// Shen filter pole, its quantised per-axis form and the analytic noise gains.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"

// e^-2: the smallest pole the filter ever uses (smoothness 0).
inline constexpr double kShenMinimumPole = 0.1353352832366127;

// Pole b of the recursion p <- (1 - b) sample + b p for a smoothness at a
// scale: 0.18 at smoothness 10, 0.5 at 50, 0.9 at 100 (scale 1.0). Never below
// e^-2 (a NaN also gives e^-2); no upper clamp, smoothness 112.5 and up gives
// b >= 1.
double ShenPole(double smoothness, double scale);

// Sum of squares of the normalised smoothing response q b^|n|.
double ShenSmoothingGain(double smoothness, double scale);
// Sum of squares of the derivative response (1 - b) b^|m| sign(m), over (2b)^2.
double ShenFirstDerivativeGain(double smoothness, double scale);
// Gain of the second-derivative filter; its reference pole is always at scale 1.0.
double ShenSecondDerivativeGain(double smoothness, double scale);

// The poles as the line passes use them: single-precision poles for the float
// passes and 7-bit coefficients trunc(128 b) for the fixed-point passes.
struct ShenPoleSet {
  float bX = 0.0f;
  float bY = 0.0f;
  float bmax = 0.0f;
  std::uint8_t aX = 0;
  std::uint8_t aY = 0;
  std::uint8_t amax = 0;
};

// Quantises the two per-axis poles; the coefficients come from the double
// pole (truncated, not rounded), the single poles are rounded to nearest.
ShenPoleSet ComputeShenPoleSet(double smoothnessX, double smoothnessY, double scale);

// Analytic gain of an output of the contour filter (0: X derivative, 1: Y
// derivative, any other: 0.0), every gain taken at scale 1.0.
double ShenContourOutputGain(double smoothnessX, double smoothnessY, std::int64_t output);

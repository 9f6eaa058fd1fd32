// Deriche filter decay rate (alpha) from the smoothness, its per-axis single-precision
// form and the analytic noise gains of the smoothing and first-derivative filters.
#pragma once

#include <cstdint>

// alpha = -2 ln b, b the Shen-like pole of the smoothness at the scale: 4.0 at smoothness
// 0, 2 ln 2 at 50, 0.2107 at 100. Never above 4.0 (a NaN smoothness gives 4.0); no lower
// clamp, a smoothness above 112.5 gives a negative alpha.
double DericheAlpha(double smoothness, double scale);

// Sum of squares of the normalised first-derivative response, alpha at scale 1.0.
double DericheFirstDerivativeGain(double smoothness);
// Sum of squares of the sampled smoothing kernel k (alpha |n| + 1) e^(-alpha |n|).
double DericheSmoothingGain(double smoothness);

// The alphas as the passes use them: each rounded to single precision.
struct DericheAlphaSet {
  float alphaX = 0.0f;
  float alphaY = 0.0f;
  float alphaMax = 0.0f;
};

// Both alphas at scale 1.0 (the filter's scale plays no part).
DericheAlphaSet ComputeDericheAlphas(double smoothnessX, double smoothnessY);

// Analytic gain of an output of the contour filter (0: X derivative, 1: Y derivative, any
// other: 0.0).
double DericheContourOutputGain(double smoothnessX, double smoothnessY, std::int64_t output);

// The exponent of the largest power of two within numerator / denominator: floor(log2)
// of the quotient truncated to an unsigned 64-bit value, 0 for a quotient below 1.
int DericheBoundExponent(double numerator, double denominator);

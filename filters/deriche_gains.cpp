// Deriche alpha and analytic noise gains.
#include "filters/deriche_gains.h"

#include <algorithm>
#include <cmath>

namespace {

// e^-2: the pole of smoothness 0, and the smallest one ever used.
constexpr double kMinimumPole = 0.1353352832366127;

}  // namespace

double DericheAlpha(double smoothness, double scale) {
  // The quadratic meets the line at smoothness 10 with the same value and slope; written
  // as the negation of s >= 10 so that a NaN takes the quadratic (and ends at e^-2).
  const double base = !(smoothness >= 10.0) ? 0.00035335283236612695 * smoothness * smoothness +
                                                  0.0009329433526774605 * smoothness + kMinimumPole
                                            : 0.008 * smoothness + 0.1;
  double b = std::pow(base, 1.0 / scale);
  if (!(b > kMinimumPole)) b = kMinimumPole;
  return -2.0 * std::log(b);
}

double DericheFirstDerivativeGain(double smoothness) {
  const double alpha = DericheAlpha(smoothness, 1.0);
  const double e = std::exp(-alpha);
  const double c = (1.0 - e) * (1.0 - e) / e;
  const double q = std::exp(-2.0 * alpha);
  const double d = 1.0 - q;
  return (q + 1.0) * q / (d * d * d) * 0.5 * c * c;
}

double DericheSmoothingGain(double smoothness) {
  const double alpha = DericheAlpha(smoothness, 1.0);
  const double e = std::exp(-alpha);
  const double q = std::exp(-2.0 * alpha);
  const double d = 1.0 - q;
  const double k = (1.0 - e) * (1.0 - e) / (2.0 * alpha * e + 1.0 - q);
  const double t = alpha * alpha * q * (q + 1.0) / (d * d * d) + 2.0 * alpha * q / (d * d);
  return (2.0 / d + t + t - 1.0) * k * k;
}

DericheAlphaSet ComputeDericheAlphas(double smoothnessX, double smoothnessY) {
  DericheAlphaSet set;
  set.alphaX = static_cast<float>(DericheAlpha(smoothnessX, 1.0));
  set.alphaY = static_cast<float>(DericheAlpha(smoothnessY, 1.0));
  set.alphaMax = std::max(set.alphaX, set.alphaY);
  return set;
}

double DericheContourOutputGain(double smoothnessX, double smoothnessY, std::int64_t output) {
  switch (output) {
    case 0: return DericheFirstDerivativeGain(smoothnessX) * DericheSmoothingGain(smoothnessY);
    case 1: return DericheSmoothingGain(smoothnessX) * DericheFirstDerivativeGain(smoothnessY);
    default: return 0.0;
  }
}

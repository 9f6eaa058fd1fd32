// Shen filter pole, its quantised per-axis form and the analytic noise gains.
#include "filters/shen_poles.h"

#include <cmath>

namespace {

// trunc(128 b) in 8 bits. Poles of smoothness 0 to 100 give 17 to 115; a pole of
// 2 or more (smoothness far beyond the settings' range, or a tiny scale) has no
// 7-bit coefficient and is held at the largest one.
std::uint8_t ShenCoefficient(double pole) {
  const double scaled = pole * 128.0;
  if (!(scaled >= 0.0)) {
    return 0;
  }
  if (scaled >= 255.0) {
    return 255;
  }
  return static_cast<std::uint8_t>(scaled);
}

}  // namespace

double ShenPole(double smoothness, double scale) {
  const double s = smoothness;
  double base;
  // The negated test sends a NaN down the quadratic branch; both branches
  // meet at 0.18 for smoothness 10.
  if (!(s >= 10.0)) {
    base = (s * s * 0.00035335283236612695 + s * 0.0009329433526774605) + kShenMinimumPole;
  } else {
    base = 0.008 * s + 0.1;
  }
  const double exponent = 1.0 / scale;
  const double b = std::pow(base, exponent);
  return b > kShenMinimumPole ? b : kShenMinimumPole;
}

double ShenSmoothingGain(double smoothness, double scale) {
  const double b = ShenPole(smoothness, scale);
  const double q = (1.0 - b) / (b + 1.0);
  return (q * q + q * q) / (1.0 - b * b) - q * q;
}

double ShenFirstDerivativeGain(double smoothness, double scale) {
  const double b = ShenPole(smoothness, scale);
  const double c = (1.0 - b) * (1.0 - b);
  return ((c + c) * (b * b)) / (((b + b) * (b + b)) * (1.0 - b * b));
}

double ShenSecondDerivativeGain(double smoothness, double scale) {
  const double b1 = ShenPole(smoothness, scale);
  const double q1 = (1.0 - b1) / (b1 + 1.0);
  const double t = (1.0 - q1) + (1.0 - q1);
  const double b0 = ShenPole(smoothness, 1.0);
  const double q0 = (1.0 - b0) / (b0 + 1.0);
  return ((q0 * q0 + q0 * q0) / (1.0 - b0 * b0) - q0 * q0 - (q1 + q1) + 1.0) / (t * t);
}

ShenPoleSet ComputeShenPoleSet(double smoothnessX, double smoothnessY, double scale) {
  ShenPoleSet set;
  set.bX = static_cast<float>(ShenPole(smoothnessX, scale));
  set.bY = static_cast<float>(ShenPole(smoothnessY, scale));
  set.bmax = set.bY > set.bX ? set.bY : set.bX;
  set.aX = ShenCoefficient(ShenPole(smoothnessX, scale));
  set.aY = ShenCoefficient(ShenPole(smoothnessY, scale));
  set.amax = set.aX >= set.aY ? set.aX : set.aY;
  return set;
}

double ShenContourOutputGain(double smoothnessX, double smoothnessY, std::int64_t output) {
  switch (output) {
    case 0: return ShenFirstDerivativeGain(smoothnessX, 1.0) * ShenSmoothingGain(smoothnessY, 1.0);
    case 1: return ShenSmoothingGain(smoothnessX, 1.0) * ShenFirstDerivativeGain(smoothnessY, 1.0);
    default: return 0.0;
  }
}

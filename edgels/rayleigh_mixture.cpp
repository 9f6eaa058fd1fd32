// Rayleigh mixture fit: an initial split of the histogram at the mean, then
// expectation-maximisation until the gap between the two scales settles.
#include "edgels/rayleigh_mixture.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framework/conversions.h"

namespace {

// sqrt(2/pi): the Rayleigh scale of a distribution of mean 1.
constexpr double kScaleOfMean = 0.7978845608028658;
// 0.5/(1 - e^(-1/2)) and 0.5*e^(1/2): share of a Rayleigh component below and
// beyond its scale, turned into weight factors.
constexpr double kWeakWeightFactor = 1.2707470412683992;
constexpr double kStrongWeightFactor = 0.8243606353500641;
// pi/2: a = (pi/2)/mu^2 is 1/sigma^2 for a Rayleigh mean mu.
constexpr double kHalfPi = 1.5707963267948948;
constexpr double kExponentLimit = 400.0;
constexpr double kEmptyMean = 2.220446049250313e-16;
constexpr long kMaxIterations = 2000000;

struct Iteration {
  double a1;
  double a2;
  double mu1 = 0.0;
  double mu2 = 0.0;
};

// One expectation-maximisation step: responsibilities of both components per
// bin, then their new means (mu), inverse squared scales (a) and weights.
void Iterate(std::span<const double> h, RayleighMixture& m, Iteration& it) {
  double b1 = 0.0, b2 = 0.0, m1 = 0.0, m2 = 0.0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const auto xi = static_cast<std::int64_t>(i + 1);
    const double x = static_cast<double>(xi);
    const double t = static_cast<double>(xi * xi) * 0.5;
    double e1 = it.a1 * t;
    if (e1 > kExponentLimit) e1 = kExponentLimit;
    const double p1 = std::exp(-e1) * (m.weight1 * x) * it.a1;
    double e2 = it.a2 * t;
    if (e2 > kExponentLimit) e2 = kExponentLimit;
    const double p2 = std::exp(-e2) * (m.weight2 * x) * it.a2;
    const double r = h[i] / (p2 + p1);
    const double q1 = r * p1;
    const double q2 = r * p2;
    m1 += x * q1;
    m2 += x * q2;
    b1 += q1;
    b2 += q2;
  }
  it.mu1 = b1 == 0.0 ? kEmptyMean : m1 / b1;
  it.mu2 = b2 == 0.0 ? kEmptyMean : m2 / b2;
  it.a1 = kHalfPi / (it.mu1 * it.mu1);
  it.a2 = kHalfPi / (it.mu2 * it.mu2);
  m.weight1 = b1;
  m.weight2 = b2;
}

}  // namespace

void RefineRayleighMixture(std::span<const double> histogram, RayleighMixture& mixture) {
  Iteration it{1.0 / (mixture.sigma1 * mixture.sigma1), 1.0 / (mixture.sigma2 * mixture.sigma2)};
  // Warm-up: the weights settle before the scales are read.
  for (int i = 0; i < 3; ++i) Iterate(histogram, mixture, it);

  double previousGap = 9999999.0;
  for (long count = 0;;) {
    Iterate(histogram, mixture, it);
    mixture.sigma1 = it.mu1 * kScaleOfMean;
    mixture.sigma2 = it.mu2 * kScaleOfMean;
    const double gap = mixture.sigma2 - mixture.sigma1;
    const double change = gap > 0.001 ? std::abs((previousGap - gap) / gap) : 0.0;
    previousGap = gap;
    ++count;
    if (change <= 0.1 || gap <= 2.0 || count >= kMaxIterations) break;
  }
}

RayleighMixture FitRayleighMixture(std::span<const double> histogram) {
  const auto n = static_cast<std::int64_t>(histogram.size());
  double total = 0.0;
  double moment = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    total += histogram[static_cast<std::size_t>(i)];
    moment += static_cast<double>(i + 1) * histogram[static_cast<std::size_t>(i)];
  }
  const double s = (moment / total) * kScaleOfMean;
  const std::int64_t k1 = SaturatingTruncate<std::int64_t>(s);
  std::int64_t k2 = SaturatingTruncate<std::int64_t>(5.0 * s);
  if (k2 > n) k2 = n;

  double below = 0.0;
  for (std::int64_t i = 0; i < k1 && i < n; ++i) below += histogram[static_cast<std::size_t>(i)];
  double between = 0.0;
  for (std::int64_t i = k1 < 0 ? 0 : k1; i < k2; ++i) between += histogram[static_cast<std::size_t>(i)];

  RayleighMixture m{0.5 * s, below * kWeakWeightFactor, 1.5 * s, between * kStrongWeightFactor};
  if (m.weight1 != 0.0) RefineRayleighMixture(histogram, m);
  return m;
}

// Threshold estimation: percentiles and tail statistics of the histogram and
// a Rayleigh mixture fit give five candidate (low, high) pairs; the mode picks
// one. Regime switches are logistic weights 1/g(y) rather than branches.
#include "edgels/automatic_thresholds.h"

#include <cmath>
#include <cstddef>

#include "edgels/rayleigh_mixture.h"
#include "edgels/single_precision.h"

namespace {

constexpr double kExponentLimit = 308.25471555;
// The share-1e-4 tail point of a Rayleigh distribution of scale 1.
constexpr double kFarTailPoint = 4.291932052578694;

// g(y) = e^min(y, L) + 1; a NaN stays NaN.
double G(double y) { return std::exp(y > kExponentLimit ? kExponentLimit : y) + 1.0; }
// Rounded to single precision.
double F(double x) { return static_cast<double>(ToSingle(x)); }
double AtLeast1(double v) { return v > 1.0 ? v : 1.0; }
double Max(double a, double b) { return a > b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }

struct Percentiles {
  double samples;  // N
  double t66;
  std::int64_t p66;
  std::int64_t p90;
  double counted;   // the running count c after both scans
  bool degenerate;  // no sample in the bins
};

Percentiles FindPercentiles(std::span<const double> h, std::uint64_t sampleCount) {
  const auto n = static_cast<std::int64_t>(h.size());
  Percentiles p{};
  p.samples = static_cast<double>(sampleCount);
  p.t66 = p.samples * 0.66;
  const double t90 = p.samples * 0.9;
  double c = n > 0 ? h[0] : 0.0;
  p.p66 = 1;
  for (std::int64_t i = 1; i < n && c < p.t66; ++i) {
    p.p66 = i;
    c += h[static_cast<std::size_t>(i)];
  }
  p.degenerate = !(c > 0.0);
  p.p90 = p.p66 + 1;
  if (!p.degenerate) {
    for (std::int64_t i = p.p66 + 1; i < n && c < t90; ++i) {
      p.p90 = i;
      c += h[static_cast<std::size_t>(i)];
    }
  }
  p.counted = c;
  return p;
}

// Without enough samples for a fit both components sit at the 66 % point.
RayleighMixture EqualComponents(const Percentiles& p) {
  const auto s = static_cast<double>(p.p66);
  return {s, p.t66 * 0.5, s, p.t66 * 0.5};
}

// Noise scale: between the weak and the strong scale by the weak share.
double NoiseScale(const RayleighMixture& m, const Percentiles& p) {
  const double p1 = (m.weight1 * 100.0) / (m.weight1 + m.weight2);
  const double k = static_cast<double>(p.p66) > m.sigma2 ? 5.0 : 25.0;
  return (m.sigma2 - m.sigma1) / G((k - p1) * -0.2) + m.sigma1;
}

void SelectPair(EdgelThresholdState& engine, int pair) {
  engine.lowThreshold = engine.thresholdCandidates[static_cast<std::size_t>(2 * pair)];
  engine.highThreshold = engine.thresholdCandidates[static_cast<std::size_t>(2 * pair + 1)];
}

// The pair each estimated mode takes: Very high P0, High P1, Medium P2, Low P4
// and mode 11 P3 where an estimator writes it.
int PairOfMode(std::int32_t code, bool hasMode11Pair) {
  switch (code) {
    case kThresholdVeryHigh: return 0;
    case kThresholdHigh: return 1;
    case kThresholdMedium: return 2;
    case kThresholdLow: return 4;
    case kThresholdMode11: return hasMode11Pair ? 3 : 1;
    default: return -1;
  }
}

void SelectPairOfMode(EdgelThresholdState& engine, bool hasMode11Pair) {
  const int pair = PairOfMode(engine.thresholdModeCode, hasMode11Pair);
  if (pair >= 0) SelectPair(engine, pair);
}

bool EstimateFromMagnitudeHistogram(EdgelThresholdState& engine, std::span<const double> h, std::uint64_t sampleCount,
                                    bool crest) {
  const auto n = static_cast<std::int64_t>(h.size());
  std::int64_t topBin = 0;
  for (std::int64_t i = n - 1; i >= 1; --i) {
    if (h[static_cast<std::size_t>(i)] != 0.0) {
      topBin = i;
      break;
    }
  }
  const auto top = static_cast<double>(topBin);
  const Percentiles p = FindPercentiles(h, sampleCount);
  const auto p66 = static_cast<double>(p.p66);

  // Mean of the bins from the 90 % point up.
  double r = top;
  if (!p.degenerate && p.p90 < n) {
    double weighted = 0.0;
    double count = 0.0;
    for (std::int64_t j = p.p90; j < n; ++j) {
      weighted += static_cast<double>(j) * h[static_cast<std::size_t>(j)];
      count += h[static_cast<std::size_t>(j)];
    }
    if (count != 0.0) r = weighted / count;
  }

  const RayleighMixture m = (p.samples < 100.0 || p.degenerate) ? EqualComponents(p) : FitRayleighMixture(h);
  const double sigma = NoiseScale(m, p);

  const double x1 = (200.0 - (r - sigma)) * -0.04;
  const double low = F(AtLeast1(std::sqrt(std::log(0.049 / G(x1) + 0.001) * -2.0) * sigma));
  const double h1 = F(Max((0.5 - 0.5249 / G((300.0 - (top - r)) * -0.01)) * (top - r) + r, low));
  const double h2 = F((1.0 - 0.9 / G((200.0 - (r - p66)) * -0.02)) * ((r - p66) * (1.1 - 0.8 / G(p66 - 30.0))) + low);
  double low4 = low;
  if (crest) {
    const double x2 = (150.0 - (r - sigma)) * -0.02;
    low4 = F(AtLeast1(std::sqrt(std::log(0.099 / G(x2) + 0.001) * -2.0) * sigma));
  }
  const double v = F(Max(std::sqrt(std::log(0.05 / G(x1) + 0.05) * -2.0) * sigma, low4));
  const double mu = F(Min(low4, p66));

  auto& c = engine.thresholdCandidates;
  c[0] = low;
  c[1] = Max(h1, h2);
  c[2] = low;
  c[3] = h2;
  c[4] = low4;
  c[5] = Min(v, h2);
  c[8] = mu * 0.5;
  c[9] = Min(c[5], mu);
  SelectPairOfMode(engine, false);
  return true;
}

}  // namespace

bool EstimateContourThresholds(EdgelThresholdState& engine, std::span<const double> histogram,
                               std::uint64_t sampleCount) {
  return EstimateFromMagnitudeHistogram(engine, histogram, sampleCount, false);
}

bool EstimateCrestThresholds(EdgelThresholdState& engine, std::span<const double> histogram,
                             std::uint64_t sampleCount) {
  return EstimateFromMagnitudeHistogram(engine, histogram, sampleCount, true);
}

bool DeriveThresholdPairs(EdgelThresholdState& engine, std::span<double> histogram, double tailSum, double tailMaximum,
                          std::uint64_t sampleCount) {
  const auto n = static_cast<std::int64_t>(histogram.size());
  const Percentiles p = FindPercentiles(histogram, sampleCount);
  const auto p66 = static_cast<double>(p.p66);

  double r = 0.0;
  RayleighMixture m{};
  if (!p.degenerate) {
    // Root mean square of the samples from the 90 % point up, tail included.
    double s = 0.0;
    for (std::int64_t j = p.p90; j < n; ++j) s += static_cast<double>(j * j) * histogram[static_cast<std::size_t>(j)];
    s += tailSum;
    if (p.samples > p.counted) s = s / (p.samples - p.counted);
    r = std::sqrt(s);
    if (p.samples < 100.0) {
      m = EqualComponents(p);
    } else {
      m = FitRayleighMixture(histogram);
      // A very narrow weak component well below the bulk is a spike at the
      // smallest magnitudes: fit again without it.
      const double farTail = kFarTailPoint * m.sigma1;
      if (farTail < 10.0 && m.sigma2 > farTail && p66 > farTail) {
        for (std::size_t i = 0; i < 3 && i < histogram.size(); ++i) histogram[i] = 0.0;
        m = FitRayleighMixture(histogram);
      }
    }
  } else {
    r = std::sqrt(tailSum / p.samples);
    m = EqualComponents(p);
  }

  const double rt = r > 25.0 ? r : 25.0;
  const double sigma = NoiseScale(m, p);
  const double x1 = (150.0 - (rt - sigma)) * -0.04;
  const double low = F(AtLeast1(std::log(0.049 / G(x1) + 0.001) * -0.03125 * sigma * sigma));
  const double d = (tailMaximum - rt) * 0.015625;
  const double h1 = F(Max((0.5 - 0.5 / G((8000.0 - d) * -0.001)) * d + (rt * rt) * 0.015625, low));
  const auto q = static_cast<double>(p.p66 * p.p66);
  const double k = (0.015625 - 0.0234375 / G(p66 * 0.25)) * (rt * rt - q);
  const double h2 = F((0.5 - 0.4 / G((120.0 - (rt - p66)) * -0.04)) * k + low);
  const double z = std::sqrt(std::log(0.05 / G(x1) + 0.05) * -2.0) * m.sigma2;
  const double v3 = F(Max(z * m.sigma2 * 0.015625, low));
  const double v4 = F(Max(z * z * 0.015625, low));

  auto& c = engine.thresholdCandidates;
  c[0] = low;
  c[1] = Max(h1, h2);
  c[2] = low;
  c[3] = h2;
  c[4] = low;
  c[6] = low;
  c[7] = Min(v4, h2);
  c[5] = Min(c[7], v3);
  c[8] = F(Min(q * 0.015625, low));
  c[9] = Min(c[5], c[8]);
  SelectPairOfMode(engine, true);
  return true;
}

bool TakeFixedThresholds(EdgelThresholdState& engine) {
  if (engine.thresholdModeCode == kThresholdUserDefined) {
    engine.lowThreshold = engine.userLowThreshold;
    engine.highThreshold = engine.userHighThreshold;
    return true;
  }
  if (engine.thresholdModeCode == kThresholdDisable) {
    engine.lowThreshold = 0.0;
    engine.highThreshold = 0.0;
    return true;
  }
  return false;
}

void ApplyHysteresis(EdgelThresholdState& engine) {
  if (engine.hysteresisCode == kFullHysteresis)
    engine.lowThreshold = 0.0;
  else if (engine.hysteresisCode == kNoHysteresis)
    engine.lowThreshold = engine.highThreshold;
}

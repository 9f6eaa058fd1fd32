// Two-component Rayleigh mixture fitted to a magnitude histogram: a weak
// component (the bulk of small magnitudes, noise) and a strong one (edges).
#pragma once

#include <span>

// sigma: Rayleigh scale in bin units; weight: expected number of samples.
struct RayleighMixture {
  double sigma1 = 0.0;
  double weight1 = 0.0;
  double sigma2 = 0.0;
  double weight2 = 0.0;
};

// Initial estimate from the mean and two partial sums, refined by
// expectation-maximisation when the weak weight is not 0. Bin i stands for
// the value i + 1.
RayleighMixture FitRayleighMixture(std::span<const double> histogram);

// Expectation-maximisation iterations over all bins, in place.
void RefineRayleighMixture(std::span<const double> histogram, RayleighMixture& mixture);

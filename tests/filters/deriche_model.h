// A plain double-precision model of the Deriche recursions, written from the filter's
// definition alone (second-order causal and anticausal recursions with steady-state
// boundaries), for checking the passes and the filter.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test {

using DericheSamples = std::vector<double>;

struct DericheModelCoefficients {
  double e, q, a, k, a0, a1, a2, a3, b1, b2;
};

// From the single-precision alpha, every step in double.
inline DericheModelCoefficients ModelDericheCoefficients(float alpha) {
  DericheModelCoefficients c{};
  c.e = static_cast<double>(std::exp(-alpha));
  c.q = std::exp(-2.0 * static_cast<double>(alpha));
  c.a = (1.0 - c.e) * (1.0 - c.e);
  c.k = c.a / (2.0 * alpha * c.e + 1.0 - c.q);
  c.a0 = c.k;
  c.a1 = (alpha - 1.0) * c.e * c.k;
  c.a2 = (alpha + 1.0) * c.e * c.k;
  c.a3 = -c.q * c.k;
  c.b1 = 2.0 * c.e;
  c.b2 = -c.q;
  return c;
}

// Next-minus-previous derivative (about (1 - e)^2 times the difference per unit).
inline DericheSamples ModelDericheDerivative(const DericheSamples& x, float alpha) {
  const DericheModelCoefficients c = ModelDericheCoefficients(alpha);
  const std::size_t n = x.size();
  DericheSamples causal(n), anti(n), out(n);
  causal[0] = causal[1] = -x[0];
  for (std::size_t i = 2; i < n; ++i) causal[i] = c.b1 * causal[i - 1] + c.b2 * causal[i - 2] - c.a * x[i - 1];
  anti[n - 1] = anti[n - 2] = x[n - 1];
  for (std::size_t i = n - 2; i-- > 0;) anti[i] = c.b1 * anti[i + 1] + c.b2 * anti[i + 2] + c.a * x[i + 1];
  for (std::size_t i = 0; i < n; ++i) out[i] = causal[i] + anti[i];
  return out;
}

// Smoothing that keeps a constant line: boundary states (1 + k)/2 and (1 - k)/2 of the
// end samples.
inline DericheSamples ModelDericheSmoothing(const DericheSamples& x, float alpha) {
  const DericheModelCoefficients c = ModelDericheCoefficients(alpha);
  const std::size_t n = x.size();
  DericheSamples causal(n), anti(n), out(n);
  causal[0] = (c.k + 1.0) * 0.5 * x[0];
  causal[1] = c.a1 * x[0] + c.a0 * x[1] + (c.b1 + c.b2) * causal[0];
  for (std::size_t i = 2; i < n; ++i)
    causal[i] = c.a1 * x[i - 1] + c.a0 * x[i] + c.b1 * causal[i - 1] + c.b2 * causal[i - 2];
  anti[n - 1] = (1.0 - c.k) * 0.5 * x[n - 1];
  anti[n - 2] = (c.a2 + c.a3) * x[n - 1] + (c.b1 + c.b2) * anti[n - 1];
  for (std::size_t i = n - 2; i-- > 0;)
    anti[i] = c.a2 * x[i + 1] + c.a3 * x[i + 2] + c.b1 * anti[i + 1] + c.b2 * anti[i + 2];
  for (std::size_t i = 0; i < n; ++i) out[i] = causal[i] + anti[i];
  return out;
}

}  // namespace test

// A plain double-precision model of the Shen recursions, written from their
// definitions alone, for checking the filter passes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace test {

using Samples = std::vector<double>;

inline double ModelFloorDiv(double value, double divisor) { return std::floor(value / divisor); }

// Causal, then anticausal on the causal result, then floor((z M + r) / 2^k).
inline Samples ModelSmoothing(const Samples& x, int a, double multiplier, int k) {
  const std::size_t n = x.size();
  const auto step = [a](double p, double q) { return ModelFloorDiv(a * p + (128 - a) * q + 64, 128); };
  Samples y(n), z(n), out(n);
  y[0] = x[0];
  for (std::size_t i = 1; i < n; ++i) {
    y[i] = step(y[i - 1], x[i]);
  }
  z[n - 1] = y[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) {
    z[i] = step(z[i + 1], y[i]);
  }
  const double rounding = k > 0 ? std::ldexp(1.0, k - 1) : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = ModelFloorDiv(z[i] * multiplier + rounding, std::ldexp(1.0, k));
  }
  return out;
}

// Derivative of an 8-bit line: both recursions on the source (taken as x 128),
// z - y. With sixteenBit the samples enter as they are and the difference is
// floor((z - y) M / 2^k).
inline Samples ModelDerivative(const Samples& x, int a, bool sixteenBit = false, double multiplier = 1.0, int k = 0) {
  const std::size_t n = x.size();
  const double unit = sixteenBit ? 1.0 : 128.0;
  const auto step = [a](double p, double q) { return ModelFloorDiv(a * p + (128 - a) * q, 128); };
  Samples y(n), z(n), out(n);
  y[0] = x[0] * unit;
  for (std::size_t i = 1; i < n; ++i) {
    y[i] = step(y[i - 1], x[i] * unit);
  }
  z[n - 1] = x[n - 1] * unit;
  for (std::size_t i = n - 1; i-- > 0;) {
    z[i] = step(z[i + 1], x[i] * unit);
  }
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = sixteenBit ? ModelFloorDiv((z[i] - y[i]) * multiplier, std::ldexp(1.0, k)) : z[i] - y[i];
  }
  return out;
}

// The halved 16-bit column derivative of the 128-bit passes: every sample halved
// (floor), each product of a step floored on its own, output floor((z - y) M / 2^(k-1))
// for k >= 17 and floor((z - y) M / 2^16) 2^(17-k) for smaller k, wrapped to 16 bits.
inline Samples ModelHalvedDerivative(const Samples& column, int a, double m, int k) {
  const std::size_t n = column.size();
  const auto step = [a](double p, double q) { return std::floor(p * a / 128.0) + std::floor(q * (128 - a) / 128.0); };
  Samples x(n), y(n), z(n), out(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::floor(column[i] / 2);
  }
  y[0] = x[0];
  for (std::size_t i = 1; i < n; ++i) {
    y[i] = step(y[i - 1], x[i]);
  }
  z[n - 1] = x[n - 1];
  for (std::size_t i = n - 1; i-- > 0;) {
    z[i] = step(z[i + 1], x[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double p = std::floor((z[i] - y[i]) * m / 65536.0);
    const double v = k >= 17 ? std::floor(p / std::ldexp(1.0, k - 17)) : p * std::ldexp(1.0, 17 - k);
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int64_t>(v) & 0xFFFF));
  }
  return out;
}

// Single-precision step (1 - b) q + b p, worked in double and rounded to single
// after every operation (a double holds each product exactly and its rounded
// sum equals the single-precision sum).
inline double ModelFloatStep(float b, double p, double q) {
  const double c = static_cast<float>(1.0 - static_cast<double>(b));
  const double fresh = static_cast<float>(c * q);
  const double carried = static_cast<float>(static_cast<double>(b) * p);
  return static_cast<float>(fresh + carried);
}

inline Samples ModelFloatSmoothing(const Samples& x, float b, float scale) {
  const std::size_t n = x.size();
  Samples y(n), out(n);
  y[0] = static_cast<float>(x[0]);
  for (std::size_t i = 1; i < n; ++i) {
    y[i] = ModelFloatStep(b, y[i - 1], x[i]);
  }
  double z = y[n - 1];
  out[n - 1] = static_cast<float>(z * scale);
  for (std::size_t i = n - 1; i-- > 0;) {
    z = ModelFloatStep(b, z, y[i]);
    out[i] = static_cast<float>(z * scale);
  }
  return out;
}

inline Samples ModelFloatDerivative(const Samples& x, float b) {
  const std::size_t n = x.size();
  Samples y(n), z(n), out(n);
  y[0] = static_cast<float>(x[0]);
  for (std::size_t i = 1; i < n; ++i) {
    y[i] = ModelFloatStep(b, y[i - 1], x[i]);
  }
  z[n - 1] = static_cast<float>(x[n - 1]);
  for (std::size_t i = n - 1; i-- > 0;) {
    z[i] = ModelFloatStep(b, z[i + 1], x[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(z[i] - y[i]);
  }
  return out;
}

// A 2-D image of doubles, with helpers to apply a line model to rows or columns.
struct ModelImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<double> pixels;

  ModelImage(std::int64_t w, std::int64_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
  double& at(std::int64_t x, std::int64_t y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  double at(std::int64_t x, std::int64_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

template <typename LineModel>
ModelImage ApplyToRows(const ModelImage& in, LineModel model) {
  ModelImage out(in.width, in.height);
  for (std::int64_t y = 0; y < in.height; ++y) {
    Samples line(static_cast<std::size_t>(in.width));
    for (std::int64_t x = 0; x < in.width; ++x) {
      line[static_cast<std::size_t>(x)] = in.at(x, y);
    }
    const Samples result = model(line);
    for (std::int64_t x = 0; x < in.width; ++x) {
      out.at(x, y) = result[static_cast<std::size_t>(x)];
    }
  }
  return out;
}

template <typename LineModel>
ModelImage ApplyToColumns(const ModelImage& in, LineModel model) {
  ModelImage out(in.width, in.height);
  for (std::int64_t x = 0; x < in.width; ++x) {
    Samples line(static_cast<std::size_t>(in.height));
    for (std::int64_t y = 0; y < in.height; ++y) {
      line[static_cast<std::size_t>(y)] = in.at(x, y);
    }
    const Samples result = model(line);
    for (std::int64_t y = 0; y < in.height; ++y) {
      out.at(x, y) = result[static_cast<std::size_t>(y)];
    }
  }
  return out;
}

// Shen pole from its definition, for cross-checks that do not use the code.
inline double ModelShenPole(double s, double scale) {
  const double e2 = std::exp(-2.0);
  double base = s < 10.0 ? e2 + (s * s * 0.00035335283236612695 + s * 0.0009329433526774605) : 0.008 * s + 0.1;
  double b = std::pow(base, 1.0 / scale);
  return b > e2 ? b : e2;
}

}  // namespace test

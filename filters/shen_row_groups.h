// Row recursions of the Shen filter run on a group of rows side by side: each
// step of a row waits for the one before, so eight independent rows overlap
// their steps. Every row is still filtered on its own, with exactly the values
// of one line at a time. Shared by the line passes and the band passes.
#pragma once

#include <cstdint>
#include <type_traits>

namespace shen_rows {

inline constexpr int kRowsPerStep = 8;

// run(std::integral_constant<int, R>, first row) for groups of eight rows, then one by one.
template <typename Run>
void ForRowGroups(std::int64_t height, Run run) {
  std::int64_t r = 0;
  for (; r + kRowsPerStep <= height; r += kRowsPerStep) {
    run(std::integral_constant<int, kRowsPerStep>{}, r);
  }
  for (; r < height; ++r) {
    run(std::integral_constant<int, 1>{}, r);
  }
}

// Causal y written first, then the anticausal z from the right end replaces each
// value with difference(z, y).
template <int R, typename Src, typename Dst, typename Step, typename Start, typename Difference>
void DifferentiateRowGroup(const Src* source, std::int64_t sourcePitch, Dst* destination, std::int64_t destinationPitch,
                           std::int64_t width, Step step, Start start, Difference difference) {
  const Src* x[R];
  Dst* out[R];
  Dst y[R];
  for (int k = 0; k < R; ++k) {
    x[k] = source + k * sourcePitch;
    out[k] = destination + k * destinationPitch;
    y[k] = start(x[k][0]);
    out[k][0] = y[k];
  }
  for (std::int64_t i = 1; i < width; ++i) {
    for (int k = 0; k < R; ++k) {
      y[k] = step(y[k], x[k][i]);
      out[k][i] = y[k];
    }
  }
  Dst z[R];
  for (int k = 0; k < R; ++k) {
    z[k] = start(x[k][width - 1]);
    out[k][width - 1] = difference(z[k], out[k][width - 1]);
  }
  for (std::int64_t i = width - 2; i >= 0; --i) {
    for (int k = 0; k < R; ++k) {
      z[k] = step(z[k], x[k][i]);
      out[k][i] = difference(z[k], out[k][i]);
    }
  }
}

// Causal over the source into the destination, anticausal over that, each
// value written through output(z). Source and destination may be the same.
template <int R, typename T, typename Step, typename Output>
void SmoothRowGroup(const T* source, std::int64_t sourcePitch, T* destination, std::int64_t destinationPitch,
                    std::int64_t width, Step step, Output output) {
  const T* x[R];
  T* out[R];
  T y[R];
  for (int k = 0; k < R; ++k) {
    x[k] = source + k * sourcePitch;
    out[k] = destination + k * destinationPitch;
    y[k] = x[k][0];
    out[k][0] = y[k];
  }
  for (std::int64_t i = 1; i < width; ++i) {
    for (int k = 0; k < R; ++k) {
      y[k] = step(y[k], x[k][i]);
      out[k][i] = y[k];
    }
  }
  T z[R];
  for (int k = 0; k < R; ++k) {
    z[k] = y[k];
    out[k][width - 1] = output(z[k]);
  }
  for (std::int64_t i = width - 2; i >= 0; --i) {
    for (int k = 0; k < R; ++k) {
      z[k] = step(z[k], out[k][i]);
      out[k][i] = output(z[k]);
    }
  }
}

}  // namespace shen_rows

// Kernel buffers for the kernel-image tests, and the noise gain of a kernel from its taps.
#pragma once

#include <cmath>
#include <cstdint>

#include "gradient/image_helpers.h"

namespace test {

inline ZavId KernelBuffer(std::int64_t w, std::int64_t h, std::int64_t type) {
  return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_KERNEL, nullptr);
}

// Sum of the squared taps over the square of the sum of their absolute values.
template <typename T>
double TapGain(ZavId kernel) {
  double squares = 0.0, absolute = 0.0;
  for (const double v : Pixels<T>(kernel)) {
    squares += v * v;
    absolute += std::fabs(v);
  }
  return squares / (absolute * absolute);
}

}  // namespace test

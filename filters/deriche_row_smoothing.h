// One line of the fixed-point Deriche row smoothing with 5 guard bits, shared by the
// scalar line pass and the row band kernel of the 128-bit path.
#pragma once

#include <cstdint>

#include "filters/deriche_line_passes.h"
#include "filters/fixed_point.h"

namespace deriche_detail {

struct RowSmoothingOutput {
  // Line pass: ((s Ff) >> 9) + s Fi with s = (Z >> 5) + (Y >> 5). Band kernel (guarded):
  // Y + Z as they are.
  bool guarded = false;
  std::int64_t fi = 0;
  std::int64_t ff = 0;
};

// Causal values Y into out, then the anticausal Z combined with them. Each step forms
// its b2 term from the b1 product of the step before (times D), except the third sample
// from each end of an odd line, which takes the b2 coefficient itself; the shift-only
// form takes b1 as 1 and b2 as -1/4 after the first step.
template <typename S>
void RowSmoothingLine(const S* in, std::int16_t* out, std::int64_t w, const DericheRowSmoothingCoefficients& k,
                      bool shiftOnly, const RowSmoothingOutput& mode) {
  using fixed_point::FloorShift;
  using fixed_point::Low16;
  const auto r9 = [](std::int64_t v) { return FloorShift(v + 256, 9); };
  const auto x = [in](std::int64_t n) { return static_cast<std::int64_t>(in[n]); };
  const auto u = [&](std::int64_t n) { return FloorShift(k.a0 * x(n) + 8, 4); };
  const auto wa = [&](std::int64_t n) { return FloorShift(k.a2 * x(n) + 8, 4); };
  const auto b1Term = [&](std::int64_t state) { return shiftOnly ? state : r9(state * k.b1); };
  const auto b2Term = [&](std::int64_t state, std::int64_t b1Product, bool useB2) {
    if (shiftOnly) return -FloorShift(state + 2, 2);
    return useB2 ? r9(state * k.b2) : r9(b1Product * k.d);
  };
  const bool odd = (w & 1) != 0;
  const std::int64_t a3c = r9(k.c * k.a2);

  const std::int64_t y0 = FloorShift(k.p * x(0) + 512, 10);
  const std::int64_t y1 = r9(y0 * (k.b1 + k.b2)) + u(1) + r9(FloorShift(x(0) * k.a1f + 8, 4) * k.a0);
  const auto storeCausal = [&](std::int64_t n, std::int64_t y) { out[n] = Low16(mode.guarded ? y : FloorShift(y, 5)); };
  storeCausal(0, y0);
  storeCausal(1, y1);
  std::int64_t yBefore = y0, yPrevious = y1;
  for (std::int64_t n = 2; n < w; ++n) {
    const std::int64_t y =
        r9(u(n - 1) * k.a1f) + u(n) + b2Term(yBefore, r9(yBefore * k.b1), odd && n == 2) + b1Term(yPrevious);
    storeCausal(n, y);
    yBefore = yPrevious;
    yPrevious = y;
  }
  const auto emit = [&](std::int64_t n, std::int64_t z) {
    if (mode.guarded) {
      out[n] = Low16(out[n] + z);
      return;
    }
    const std::int64_t s = FloorShift(z, 5) + out[n];
    out[n] = Low16(FloorShift(s * mode.ff, 9) + s * mode.fi);
  };
  const std::int64_t zLast = FloorShift(k.m * x(w - 1) + 512, 10);
  const std::int64_t zSecond = FloorShift(a3c * x(w - 1) + 8, 4) + wa(w - 1) + r9(zLast * (k.b1 + k.b2));
  emit(w - 1, zLast);
  emit(w - 2, zSecond);
  std::int64_t zAfter = zLast, zNext = zSecond;
  for (std::int64_t n = w - 3; n >= 0; --n) {
    const std::int64_t z =
        r9(wa(n + 2) * k.c) + wa(n + 1) + b2Term(zAfter, r9(zAfter * k.b1), odd && n == w - 3) + b1Term(zNext);
    emit(n, z);
    zAfter = zNext;
    zNext = z;
  }
}

}  // namespace deriche_detail

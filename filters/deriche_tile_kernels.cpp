// Coefficients and scalar row kernels of the Deriche band path.
#include <cmath>

#include "filters/deriche_line_passes.h"
#include "filters/deriche_row_smoothing.h"
#include "filters/deriche_tile_kernels.h"
#include "filters/fixed_point.h"
#include "framework/conversions.h"

namespace {

using fixed_point::FloorShift;
using fixed_point::Low16;

// Turns an alpha into fixed-point coefficients and filters a band row by row. Each band function
// derives its coefficients afresh, decides whether the shift-only form applies, and hands RunRows
// a lambda that handles one line. A line takes two sweeps over the same output row: the causal
// sweep stores its values, then the anticausal sweep combines its own with them, so their order is
// fixed. Rows share only the read-only coefficients.
std::int64_t Trunc(double value) { return TruncateToInt64(value); }

std::int64_t As16(std::int64_t value) { return Low16(value); }

struct Exponentials {
  double e, q, k;
};

Exponentials ExponentialsOf(double alpha) {
  const double e = std::exp(-alpha);
  const double q = std::exp(-2.0 * alpha);
  // The factor k scales the smoothing so that a flat line keeps its value. Alpha must not be zero,
  // where this becomes 0/0.
  return {e, q, (1.0 - e) * (1.0 - e) / (2.0 * alpha * e + 1.0 - q)};
}

// The 9-bit set of the scalar row smoothing, here entirely in double precision.
DericheRowSmoothingCoefficients RowSmoothingBandCoefficients(double alpha) {
  // RowSmoothingLine multiplies a1f by the a0 product and c by the a2 product, so a1f leaves out k
  // and c divides out (alpha + 1). Since p + m is 2 at unit 16384, a flat line starts at 32 times
  // its value at both ends.
  const Exponentials x = ExponentialsOf(alpha);
  DericheRowSmoothingCoefficients c;
  c.a0 = Trunc(512.0 * x.k);
  c.a1f = Trunc(512.0 * (alpha - 1.0) * x.e);
  c.a2 = Trunc(512.0 * x.k * x.e * (alpha + 1.0));
  c.c = Trunc(-0.5 - 512.0 * x.e / (alpha + 1.0));
  c.d = Trunc(-0.5 - 256.0 * x.e);
  c.b1 = Trunc(1024.0 * x.e + 0.5);
  c.b2 = Trunc(-0.5 - 512.0 * x.q);
  c.p = Trunc(16384.0 * (x.k + 1.0));
  c.m = Trunc(16384.0 * (1.0 - x.k));
  return c;
}

// One line of a row derivative band: causal values into out, then the anticausal ones
// subtracted. The b2 term reuses the b1 product of the step before (times D), except the
// third sample from each end of an odd line; the shift-only form needs no product.
template <typename S>
void RowDerivativeLine(const S* in, std::int16_t* out, std::int64_t w, const DericheTileCoefficients& k,
                       std::int64_t inputScale, std::int64_t na, int numeratorShift, bool shiftOnly) {
  const auto x = [in](std::int64_t n) { return static_cast<std::int64_t>(in[n]); };
  const auto step = [&](std::int64_t previous, std::int64_t beforePrevious, std::int64_t sample, bool useB2) {
    // With e = 1/2, b1 is 1, b2 is -1/4 and the numerator 1/4, which is 8 at scale 32; this form
    // therefore suits only an input scale of 32.
    if (shiftOnly) return previous - 8 * sample - FloorShift(beforePrevious, 2);
    const std::int64_t b2Term =
        useB2 ? FloorShift(beforePrevious * k.b2, 14) : FloorShift(FloorShift(beforePrevious * k.b1, 14) * k.d, 14);
    return FloorShift(sample * na, numeratorShift) + FloorShift(previous * k.b1, 14) + b2Term;
  };
  const bool odd = (w & 1) != 0;
  // This is the steady state of a line whose end sample repeats forever. For a flat 100 at scale
  // 32 and e = 1/2 the state is -3200, and a step gives -3200 - 800 + 800 = -3200, so both sweeps
  // cancel.
  const std::int64_t first = -inputScale * x(0);
  std::int64_t before = first, previous = first;
  out[0] = Low16(first);
  out[1] = Low16(first);
  for (std::int64_t n = 2; n < w; ++n) {
    const std::int64_t c = step(previous, before, x(n - 1), odd && n == 2);
    out[n] = Low16(c);
    before = previous;
    previous = c;
  }
  const std::int64_t last = -inputScale * x(w - 1);
  std::int64_t after = last, next = last;
  out[w - 1] = Low16(out[w - 1] - last);
  out[w - 2] = Low16(out[w - 2] - last);
  for (std::int64_t n = w - 3; n >= 0; --n) {
    const std::int64_t d = step(next, after, x(n + 1), odd && n == w - 3);
    out[n] = Low16(out[n] - d);
    after = next;
    next = d;
  }
}

template <typename S>
void RunRows(const DerichePassBlock& block, const auto& line) {
  // A line writes out[1] and out[w - 2] unconditionally, so it needs two samples.
  if (block.width < 2) return;
  const auto* source = static_cast<const S*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  for (std::int64_t row = 0; row < block.height; ++row)
    line(source + row * block.sourcePitch, destination + row * block.destinationPitch);
}

}  // namespace

DericheTileCoefficients DericheTileCoefficientsFor(double alpha) {
  const Exponentials x = ExponentialsOf(alpha);
  DericheTileCoefficients c;
  c.b1 = Trunc(32768.0 * x.e + 0.5);
  c.b2 = Trunc(-0.5 - 16384.0 * x.q);
  // Here d is -e/2, so b1 times d gives -q. For e = 1/2, a state of 1000 gives 1000 after b1 and
  // -250 after d.
  c.d = Trunc(-0.5 - 8192.0 * x.e);
  c.na = Trunc((x.e - 1.0) * (1.0 - x.e) * 16384.0);
  // Unlike na, this one is rounded: e = 0.7 gives -1474 for na and -1475 here.
  c.na16 = Trunc((1.0 - x.e) * (x.e - 1.0) * 16384.0 - 0.5);
  c.a0 = As16(Trunc(16384.0 * x.k));
  c.a1 = FloorShift(As16(Trunc(16384.0 * (alpha - 1.0) * x.e + 0.5)) * c.a0, 14);
  c.a2 = FloorShift(As16(Trunc(16384.0 * (alpha + 1.0) * x.e + 0.5)) * c.a0, 14);
  c.a3 = FloorShift(c.b2 * c.a0, 14);
  c.p = As16(Trunc(16384.0 * (x.k + 1.0)));
  // 0.99, not 1.0: the anticausal start of the column smoothing sits slightly low.
  c.m = As16(Trunc(16384.0 * (0.99 - x.k)));
  // True for e from 63.5/128 up to, but not including, 64.5/128, an alpha of roughly 0.685 to
  // 0.701.
  c.shiftOnly = Trunc(128.0 * x.e + 0.5) == 64;
  return c;
}

void DericheRowDerivativeBand(const FilterKernelSet&, const DerichePassBlock& block) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(block.alpha);
  const bool shiftOnly = k.shiftOnly && block.shortcut != 0;
  RunRows<std::uint8_t>(block, [&](const std::uint8_t* in, std::int16_t* out) {
    // Shifting by 9 instead of 14 leaves the factor 32 in the numerator term, matching the
    // boundary scale of 32.
    RowDerivativeLine(in, out, block.width, k, 32, k.na, 9, shiftOnly);
  });
}

void DericheRowDerivativeBand16(const FilterKernelSet&, const DerichePassBlock& block) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(block.alpha);
  RunRows<std::int16_t>(block, [&](const std::int16_t* in, std::int16_t* out) {
    RowDerivativeLine(in, out, block.width, k, 1, k.na16, 14, false);
  });
}

void DericheRowSmoothingBand(const FilterKernelSet&, const DerichePassBlock& block) {
  const DericheRowSmoothingCoefficients k = RowSmoothingBandCoefficients(block.alpha);
  const bool shiftOnly = DericheTileCoefficientsFor(block.alpha).shiftOnly && block.shortcut != 0;
  deriche_detail::RowSmoothingOutput mode;
  // Guarded output keeps the factor 32, so fi and ff stay unused.
  mode.guarded = true;
  RunRows<std::uint8_t>(block, [&](const std::uint8_t* in, std::int16_t* out) {
    deriche_detail::RowSmoothingLine(in, out, block.width, k, shiftOnly, mode);
  });
}

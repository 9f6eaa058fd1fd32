// The 16-bit lane arithmetic of the Deriche 128-bit column kernels, column by column,
// for checking the kernels and the passes built on them bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/deriche_tile_kernels.h"

namespace test {

// The 16-bit lane arithmetic the column kernels are written in: multiply-add pairs into
// 32-bit lanes (wrapping), arithmetic shifts, high multiplies, saturating packs.
inline std::int32_t Wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// Keeps the low 16 bits, as a lane addition without saturation does: 40000 becomes -25536.
inline std::int16_t Wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
// Clamps instead of wrapping: 40000 becomes 32767.
inline std::int16_t Sat16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}
inline std::int16_t Shr16(std::int16_t v, int s) { return static_cast<std::int16_t>(v >> s); }
// The upper half of the 32-bit product, rounded toward minus infinity. b is first cut to a signed
// 16-bit value, so a coefficient above 32767 acts as a negative one.
inline std::int16_t MulHi(std::int16_t a, std::int64_t b) {
  return static_cast<std::int16_t>((static_cast<std::int32_t>(a) * static_cast<std::int16_t>(b)) >> 16);
}
// Computes (u*p + v*q + s*r + t*w + 8192) >> 14, which rounds halves upward: a lone 101 * 8192 is
// 50.5 and gives 51. The 32-bit sums wrap before the result is saturated, so Sat16 does not catch
// an overflow in them.
inline std::int16_t Madd2(std::int16_t u, std::int16_t v, std::int64_t p, std::int64_t q, std::int16_t s,
                          std::int16_t t, std::int64_t r, std::int64_t w) {
  const std::int32_t first = Wrap32(static_cast<std::int64_t>(u) * static_cast<std::int16_t>(p) +
                                    static_cast<std::int64_t>(v) * static_cast<std::int16_t>(q));
  const std::int32_t second = Wrap32(static_cast<std::int64_t>(s) * static_cast<std::int16_t>(r) +
                                     static_cast<std::int64_t>(t) * static_cast<std::int16_t>(w));
  return Sat16(Wrap32(static_cast<std::int64_t>(Wrap32(static_cast<std::int64_t>(first) + second)) + 8192) >> 14);
}

// A forward recursion c that includes the current sample plus a backward recursion d that starts
// at the next one. Needs at least two samples, because n - 2 is unsigned and indexes d.
inline std::vector<std::int16_t> ModelColumnSmoothing(const std::vector<std::int16_t>& x, double alpha, int s) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(alpha);
  const std::size_t n = x.size();
  std::vector<std::int16_t> x2(n), c(n), d(n), out(n);
  // Doubling keeps its value only for samples from -16384 to 16383; others wrap.
  for (std::size_t i = 0; i < n; ++i) x2[i] = Wrap16(x[i] * 2);
  // Rounding shift; with s = 0 the bias is left out, as 1 << -1 is undefined.
  const auto r = [s](std::int16_t v) { return Shr16(Wrap16(v + (s > 0 ? 1 << (s - 1) : 0)), s); };
  // Doubled sample, high multiply and doubling again amount to x[0] * k.p / 2^14, always an even
  // number. This state then serves as both earlier states for c[1].
  c[0] = Wrap16(2 * MulHi(x2[0], k.p));
  c[1] = Madd2(x2[0], x2[1], k.a1, k.a0, c[0], c[0], k.b2, k.b1);
  for (std::size_t i = 2; i < n; ++i) c[i] = Madd2(x2[i - 1], x2[i], k.a1, k.a0, c[i - 2], c[i - 1], k.b2, k.b1);
  d[n - 1] = Wrap16(2 * MulHi(x2[n - 1], k.m));
  d[n - 2] = Madd2(x2[n - 1], x2[n - 1], k.a3, k.a2, d[n - 1], d[n - 1], k.b2, k.b1);
  // Runs from n - 3 down to 0, and not at all when n is 2.
  for (std::size_t i = n - 2; i-- > 0;) d[i] = Madd2(x2[i + 1], x2[i + 2], k.a2, k.a3, d[i + 1], d[i + 2], k.b1, k.b2);
  // The halves are rounded before they are added: c = d = 3 with s = 3 gives 0, where rounding
  // their sum would give 1.
  for (std::size_t i = 0; i < n; ++i) out[i] = Wrap16(r(c[i]) + r(d[i]));
  return out;
}

// Both recursions hold negated sums of the samples on their side, so c - d is the right side minus
// the left. Needs at least two samples.
inline std::vector<std::int16_t> ModelColumnDerivative(const std::vector<std::int16_t>& x, double alpha, int s,
                                                       bool shiftOnly) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(alpha);
  const std::size_t n = x.size();
  std::vector<std::int16_t> x2(n), c(n), d(n), out(n);
  for (std::size_t i = 0; i < n; ++i) x2[i] = Wrap16(x[i] * 2);
  // near: the state next to the new sample along the recursion, far: the one after it.
  const auto step = [&](std::int16_t near, std::int16_t far, std::size_t sample, bool first) {
    // Shifts replace the multiplications here, so alpha has no effect: near - far/4 - x/2. The
    // first step negates after the shift and later steps before it, which differs for odd samples:
    // 5 gives -2 first, then -3.
    if (shiftOnly) {
      const std::int16_t half = first ? Wrap16(-Shr16(x[sample], 1)) : Shr16(Wrap16(-x[sample]), 1);
      return Wrap16(near + Shr16(Wrap16(-far), 2) + half);
    }
    return Madd2(x2[sample], 0, k.na, 0, far, near, k.b2, k.b1);
  };
  // Minus twice the edge sample is the steady state of a constant line: for 100, -200 + 50 - 50
  // stays at -200.
  c[0] = c[1] = Wrap16(-x2[0]);
  for (std::size_t i = 2; i < n; ++i) c[i] = step(c[i - 1], c[i - 2], i - 1, i == 2);
  d[n - 1] = d[n - 2] = Wrap16(-x2[n - 1]);
  for (std::size_t i = n - 2; i-- > 0;) d[i] = step(d[i + 1], d[i + 2], i + 1, i == n - 3);
  for (std::size_t i = 0; i < n; ++i) out[i] = Wrap16(Shr16(c[i], s) - Shr16(d[i], s));
  return out;
}

}  // namespace test

// 128-bit column kernels of the Deriche band path: eight columns per vector, 14-bit
// coefficients applied as 16-bit multiply-add pairs, states saturated to 16 bits on
// packing (the shift-only column derivative wraps instead).
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "filters/deriche_tile_kernels.h"

namespace {

__m128i Load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void Store(std::int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A coefficient pair (first, second) repeated in every 32-bit lane for _mm_madd_epi16.
__m128i Pair(std::int64_t first, std::int64_t second) {
  const auto lo = static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(first)));
  const auto hi = static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(second)));
  return _mm_set1_epi32(static_cast<int>(lo | (hi << 16)));
}

// sat((p1 . (u, v) + p2 . (s, t) + 8192) >> 14) lane by lane, the pairs interleaved.
__m128i Step(__m128i u, __m128i v, __m128i pair1, __m128i s, __m128i t, __m128i pair2) {
  const __m128i round = _mm_set1_epi32(8192);
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), pair1),
                                                                _mm_madd_epi16(_mm_unpacklo_epi16(s, t), pair2)),
                                                  round),
                                    14);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), pair1),
                                                                _mm_madd_epi16(_mm_unpackhi_epi16(s, t), pair2)),
                                                  round),
                                    14);
  return _mm_packs_epi32(lo, hi);
}

// Runs a kernel over groups of eight columns from the left; the columns left over are
// done as the strip's last eight once more (overwriting identical values).
template <typename Group>
void ForEachGroup(const DerichePassBlock& block, const Group& group) {
  if (block.width < 8 || block.height < 3) return;
  for (std::int64_t col = 0; col < block.width; col += 8) group(std::min(col, block.width - 8));
}

}  // namespace

void DericheColumnSmoothingSse2(const FilterKernelSet&, const DerichePassBlock& block) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(block.alpha);
  const auto* source = static_cast<const std::int16_t*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  const std::int64_t h = block.height;
  const int s = static_cast<int>(block.outputShift);
  const __m128i outRound = _mm_set1_epi16(static_cast<std::int16_t>(s > 0 ? 1 << (s - 1) : 0));
  const __m128i causalX = Pair(k.a1, k.a0);
  const __m128i antiX = Pair(k.a2, k.a3);
  const __m128i causalY = Pair(k.b2, k.b1);
  const __m128i antiY = Pair(k.b1, k.b2);
  const __m128i p = _mm_set1_epi16(static_cast<std::int16_t>(k.p));
  const __m128i m = _mm_set1_epi16(static_cast<std::int16_t>(k.m));
  ForEachGroup(block, [&](std::int64_t col) {
    const auto x2 = [&](std::int64_t row) { return _mm_slli_epi16(Load(source + row * block.sourcePitch + col), 1); };
    const auto out = [&](std::int64_t row) { return destination + row * block.destinationPitch + col; };
    // Causal, from the steady state (1 + k)/2 of the first sample (high multiply, doubled).
    const __m128i first = _mm_mulhi_epi16(x2(0), p);
    __m128i before = _mm_add_epi16(first, first);
    __m128i previous = before;
    Store(out(0), _mm_srai_epi16(_mm_add_epi16(previous, outRound), s));
    __m128i xPrevious = x2(0);
    for (std::int64_t n = 1; n < h; ++n) {
      const __m128i x = x2(n);
      const __m128i c = Step(xPrevious, x, causalX, before, previous, causalY);
      Store(out(n), _mm_srai_epi16(_mm_add_epi16(c, outRound), s));
      before = previous;
      previous = c;
      xPrevious = x;
    }
    // Anticausal, from (0.99 - k)/2 of the last sample, added in.
    const __m128i last = _mm_mulhi_epi16(x2(h - 1), m);
    __m128i after = _mm_add_epi16(last, last);
    __m128i next = after;
    const auto add = [&](std::int64_t row, __m128i d) {
      Store(out(row), _mm_add_epi16(Load(out(row)), _mm_srai_epi16(_mm_add_epi16(d, outRound), s)));
    };
    add(h - 1, next);
    __m128i xNext = x2(h - 1);
    __m128i xAfter = xNext;
    for (std::int64_t n = h - 2; n >= 0; --n) {
      const __m128i d = Step(xNext, xAfter, antiX, next, after, antiY);
      add(n, d);
      after = next;
      next = d;
      xAfter = xNext;
      xNext = x2(n);
    }
  });
}

void DericheColumnDerivativeSse2(const FilterKernelSet&, const DerichePassBlock& block) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(block.alpha);
  const bool shiftOnly = k.shiftOnly && block.shortcut != 0;
  const auto* source = static_cast<const std::int16_t*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  const std::int64_t h = block.height;
  const int s = static_cast<int>(block.outputShift);
  const __m128i numerator = Pair(k.na, 0);
  const __m128i causalY = Pair(k.b2, k.b1);
  const __m128i zero = _mm_setzero_si128();
  ForEachGroup(block, [&](std::int64_t col) {
    const auto x = [&](std::int64_t row) { return Load(source + row * block.sourcePitch + col); };
    const auto out = [&](std::int64_t row) { return destination + row * block.destinationPitch + col; };
    // One step from the two states before it; the shift-only form is plain 16-bit
    // arithmetic. `first` marks the step right after the two boundary states.
    const auto step = [&](__m128i near, __m128i far, __m128i sample, bool first) {
      if (shiftOnly) {
        const __m128i half =
            first ? _mm_sub_epi16(zero, _mm_srai_epi16(sample, 1)) : _mm_srai_epi16(_mm_sub_epi16(zero, sample), 1);
        return _mm_add_epi16(_mm_add_epi16(near, _mm_srai_epi16(_mm_sub_epi16(zero, far), 2)), half);
      }
      const __m128i doubled = _mm_slli_epi16(sample, 1);
      return Step(doubled, zero, numerator, far, near, causalY);
    };
    const __m128i start = _mm_sub_epi16(zero, _mm_slli_epi16(x(0), 1));
    __m128i before = start, previous = start;
    Store(out(0), _mm_srai_epi16(start, s));
    Store(out(1), _mm_srai_epi16(start, s));
    for (std::int64_t n = 2; n < h; ++n) {
      const __m128i c = step(previous, before, x(n - 1), n == 2);
      Store(out(n), _mm_srai_epi16(c, s));
      before = previous;
      previous = c;
    }
    const __m128i end = _mm_sub_epi16(zero, _mm_slli_epi16(x(h - 1), 1));
    __m128i after = end, next = end;
    const auto subtract = [&](std::int64_t row, __m128i d) {
      Store(out(row), _mm_sub_epi16(Load(out(row)), _mm_srai_epi16(d, s)));
    };
    subtract(h - 1, end);
    subtract(h - 2, end);
    for (std::int64_t n = h - 3; n >= 0; --n) {
      const __m128i d = step(next, after, x(n + 1), n == h - 3);
      subtract(n, d);
      after = next;
      next = d;
    }
  });
}

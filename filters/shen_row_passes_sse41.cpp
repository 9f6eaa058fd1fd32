// 128-bit forms of the row band passes: eight rows at a time, one row per
// 16-bit lane. Tiles of 8 x 8 samples are transposed so that one vector holds
// one column of the eight rows, the recursions step along the columns, and the
// results are transposed back. Every row is still filtered on its own with the
// values of the scalar band passes; parameters the vector steps cannot carry
// exactly (a coefficient above 128, other fraction bits, shifts below 17) take
// the scalar passes.
#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "filters/shen_band_passes.h"
#include "filters/shen_line_passes.h"
#include "filters/shen_row_tile_recursion.h"

namespace {

constexpr int kLanes = 8;

// Rows of a tile in, columns out (and back: the transpose is its own inverse).
[[gnu::always_inline]] inline void Transpose(__m128i (&v)[kLanes]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]);
  const __m128i a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]);
  const __m128i a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]);
  const __m128i a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]);
  const __m128i a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Columns c .. c + n - 1 (n up to 8) of eight rows as column vectors, and
// back; a partial tile goes through a small copy so that nothing outside is
// touched.
struct Tiles {
  using Vector = __m128i;
  static constexpr int kColumns = kLanes;

  [[gnu::always_inline]] static inline void Load(const std::uint8_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                 __m128i (&v)[kLanes]) {
    for (int k = 0; k < kLanes; ++k) {
      const std::uint8_t* p = rows + k * pitch + c;
      std::uint8_t part[kLanes] = {};
      if (n < kLanes) {
        std::memcpy(part, p, static_cast<size_t>(n));
        p = part;
      }
      v[k] = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    Transpose(v);
  }

  [[gnu::always_inline]] static inline void Load(const std::int16_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                 __m128i (&v)[kLanes]) {
    for (int k = 0; k < kLanes; ++k) {
      const std::int16_t* p = rows + k * pitch + c;
      std::int16_t part[kLanes] = {};
      if (n < kLanes) {
        std::memcpy(part, p, static_cast<size_t>(n) * 2);
        p = part;
      }
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    Transpose(v);
  }

  [[gnu::always_inline]] static inline void Store(std::int16_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                  __m128i (&v)[kLanes]) {
    Transpose(v);
    for (int k = 0; k < kLanes; ++k) {
      std::int16_t* p = rows + k * pitch + c;
      if (n < kLanes) {
        std::int16_t part[kLanes];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(part), v[k]);
        std::memcpy(p, part, static_cast<size_t>(n) * 2);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v[k]);
      }
    }
  }
};

// The scalar step, exactly, for a of 0 to 128 and 16-bit running values.
struct SmoothingStep {
  __m128i weights;
  explicit SmoothingStep(std::int64_t a)
      : weights(_mm_set1_epi32(
            static_cast<std::int32_t>((static_cast<std::uint32_t>(a) << 16) | static_cast<std::uint32_t>(128 - a)))) {}
  __m128i operator()(__m128i p, __m128i x) const {
    const __m128i half = _mm_set1_epi32(64);
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(x, p), weights);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(x, p), weights);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(low, half), 7), _mm_srai_epi32(_mm_add_epi32(high, half), 7));
  }
};

// floor((p + x + 1) / 2) for any 16-bit p and x: the unsigned rounding mean of
// the values moved by 2^15.
__m128i HalfStep(__m128i p, __m128i x) {
  const __m128i bias = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
  return _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(p, bias), _mm_xor_si128(x, bias)), bias);
}

// -floor((z + 8) / 16) for any 16-bit z, as -(floor(z / 16) + ((z mod 16) >= 8)).
__m128i NegatedSixteenth(__m128i z) {
  const __m128i rounded = _mm_add_epi16(
      _mm_srai_epi16(z, 4), _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(z, _mm_set1_epi16(15)), _mm_set1_epi16(8)), 4));
  return _mm_sub_epi16(_mm_setzero_si128(), rounded);
}

// floor((z M + 2^(k-1)) / 2^k) for k of 17 to 46 and a 32-bit M, low 16 bits
// kept, as the scalar pass's 64-bit form gives it. With M = Mh 2^16 + Ml (Ml of
// 0 to 65535) it is floor((z Mh + 2^(k-17) + floor(z Ml / 2^16)) / 2^(k-16)),
// whose terms all fit 32 bits.
struct WideNormalise {
  __m128i high;      // Mh
  __m128i low;       // Ml as a signed lane
  __m128i lowAddsZ;  // all ones when Ml >= 2^15: the signed high product lacks z
  __m128i rounding;  // 2^(k-17), 32-bit
  __m128i shift;     // k - 16
  WideNormalise(std::int32_t m, int k)
      : high(_mm_set1_epi16(static_cast<std::int16_t>(m >> 16))),
        low(_mm_set1_epi16(static_cast<std::int16_t>(static_cast<std::uint16_t>(m & 0xFFFF)))),
        lowAddsZ(_mm_set1_epi16(static_cast<std::int16_t>((m & 0x8000) != 0 ? -1 : 0))),
        rounding(_mm_set1_epi32(std::int32_t{1} << (k - 17))),
        shift(_mm_cvtsi32_si128(k - 16)) {}
  __m128i operator()(__m128i z) const {
    const __m128i fraction = _mm_add_epi16(_mm_mulhi_epi16(z, low), _mm_and_si128(z, lowAddsZ));
    const __m128i productLow = _mm_mullo_epi16(z, high);
    const __m128i productHigh = _mm_mulhi_epi16(z, high);
    const __m128i sum0 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), rounding),
                                       _mm_cvtepi16_epi32(fraction));
    const __m128i sum1 = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), rounding),
                                       _mm_cvtepi16_epi32(_mm_srli_si128(fraction, 8)));
    // Low 16 bits of each 32-bit result, packed without saturation.
    const __m128i r0 = _mm_srai_epi32(_mm_slli_epi32(_mm_sra_epi32(sum0, shift), 16), 16);
    const __m128i r1 = _mm_srai_epi32(_mm_slli_epi32(_mm_sra_epi32(sum1, shift), 16), 16);
    return _mm_packs_epi32(r0, r1);
  }
};

template <typename Run>
void ForGroupsOfEight(std::int64_t height, Run run) {
  for (std::int64_t r = 0; r + kLanes <= height; r += kLanes) {
    run(r, kLanes);
  }
  const std::int64_t rest = height % kLanes;
  if (rest > 0) {
    run(height - rest, rest);
  }
}

}  // namespace

void ShenRowDerivativeBandSse2(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  const auto height = static_cast<std::int64_t>(block.height);
  if (block.source == nullptr || block.destination == nullptr || width < 1 || height < 1) {
    return;
  }
  const auto* source = static_cast<const std::uint8_t*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  if (!shen_row_tiles::DerivativeIsExact(block)) {
    ShenRowDerivativeBand(kernels, block);
    return;
  }
  // floor(p a / 128) + (128 - a) x: running values stay in [0, 32640].
  const __m128i weight = _mm_set1_epi16(static_cast<std::int16_t>(static_cast<std::uint16_t>(block.a * 512)));
  const __m128i fresh = _mm_set1_epi16(static_cast<std::int16_t>(128 - block.a));
  const auto start = [](__m128i x) { return _mm_slli_epi16(x, 7); };
  const auto step = [weight, fresh](__m128i p, __m128i x) {
    return _mm_adds_epi16(_mm_mulhi_epu16(p, weight), _mm_mullo_epi16(x, fresh));
  };
  const auto causal = [](__m128i y) { return y; };
  const auto difference = [](__m128i z, __m128i y) { return _mm_sub_epi16(z, y); };
  ForGroupsOfEight(height, [&](std::int64_t r, std::int64_t rows) {
    ShenPassBlock band = block;
    band.source = source + r * block.sourcePitch;
    band.destination = destination + r * block.destinationPitch;
    band.height = static_cast<std::uint64_t>(rows);
    if (rows < kLanes) {
      ShenRowDerivativeBand(kernels, band);
      return;
    }
    shen_row_tiles::RunRowGroup<Tiles>(source + r * block.sourcePitch, block.sourcePitch,
                                       destination + r * block.destinationPitch, block.destinationPitch, width, true,
                                       start, step, causal, difference);
  });
}

void RunShenRowSmoothingBandSse2(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  const auto height = static_cast<std::int64_t>(block.height);
  auto* buffer = static_cast<std::int16_t*>(block.destination);
  const std::int32_t m = shen_row_tiles::SmoothingMultiplier(block);
  const bool halves = block.a == 64 && block.shortcut != 0;
  if (buffer == nullptr || width < 1 || height < 1 || !shen_row_tiles::SmoothingIsExact(block, m)) {
    RunShenRowSmoothingBand(kernels, block);
    return;
  }
  const auto identity = [](__m128i v) { return v; };
  ForGroupsOfEight(height, [&](std::int64_t r, std::int64_t rows) {
    std::int16_t* rowsStart = buffer + r * block.destinationPitch;
    if (rows < kLanes) {
      ShenPassBlock band = block;
      band.destination = rowsStart;
      band.height = static_cast<std::uint64_t>(rows);
      RunShenRowSmoothingBand(kernels, band);
      return;
    }
    const std::int64_t pitch = block.destinationPitch;
    if (halves) {
      shen_row_tiles::RunRowGroup<Tiles>(rowsStart, pitch, rowsStart, pitch, width, false, identity, HalfStep, identity,
                                         [](__m128i z, __m128i) { return NegatedSixteenth(z); });
      return;
    }
    const SmoothingStep step(block.a);
    if (m == 1 && block.shift == 0) {
      shen_row_tiles::RunRowGroup<Tiles>(rowsStart, pitch, rowsStart, pitch, width, false, identity, step, identity,
                                         [](__m128i z, __m128i) { return z; });
      return;
    }
    const WideNormalise normalise(m, block.shift);
    shen_row_tiles::RunRowGroup<Tiles>(rowsStart, pitch, rowsStart, pitch, width, false, identity, step, identity,
                                       [&normalise](__m128i z, __m128i) { return normalise(z); });
  });
}

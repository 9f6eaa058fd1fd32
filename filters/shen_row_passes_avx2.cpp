// 256-bit forms of the row band passes: sixteen rows at a time, one row per
// 16-bit lane. Rows r and r + 8 share a vector, one in each 128-bit half, so
// the in-half unpacks transpose two 8 x 8 tiles at once: afterwards one vector
// holds one column of the sixteen rows. Every step works lane by lane with the
// operations of the 128-bit passes, so every row gets exactly their values
// (and the scalar band passes'). Parameters the 128-bit passes hand to the
// scalar ones and the last rows of a band short of sixteen go through the
// 128-bit passes.
//
// A group's rows are transposed once on the way in and once on the way out:
// the causal values in between wait in a buffer of the thread, which the
// anticausal sweep reads back in reverse. The smoothing's samples are those
// causal values' inputs in place; the derivative's 8-bit samples are read and
// transposed again from the group's source rows, still in the first-level
// cache, rather than kept in a copy of their own.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "filters/shen_band_passes.h"
#include "filters/shen_row_tile_recursion.h"
#include "framework/heap_memory.h"

namespace {

constexpr int kColumns = 8;  // columns per tile
constexpr int kRows = 16;    // rows per group, one per lane

// Rows of a tile in, columns out (and back: the transpose is its own inverse).
[[gnu::always_inline]] inline void Transpose(__m256i (&v)[kColumns]) {
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  v[0] = _mm256_unpacklo_epi64(b0, b4);
  v[1] = _mm256_unpackhi_epi64(b0, b4);
  v[2] = _mm256_unpacklo_epi64(b1, b5);
  v[3] = _mm256_unpackhi_epi64(b1, b5);
  v[4] = _mm256_unpacklo_epi64(b2, b6);
  v[5] = _mm256_unpackhi_epi64(b2, b6);
  v[6] = _mm256_unpacklo_epi64(b3, b7);
  v[7] = _mm256_unpackhi_epi64(b3, b7);
}

// The scalar step, exactly, for a of 0 to 128 and 16-bit running values.
struct SmoothingStep {
  __m256i weights;
  explicit SmoothingStep(std::int64_t a)
      : weights(_mm256_set1_epi32(
            static_cast<std::int32_t>((static_cast<std::uint32_t>(a) << 16) | static_cast<std::uint32_t>(128 - a)))) {}
  __m256i operator()(__m256i p, __m256i x) const {
    const __m256i half = _mm256_set1_epi32(64);
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(x, p), weights);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(x, p), weights);
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(low, half), 7),
                              _mm256_srai_epi32(_mm256_add_epi32(high, half), 7));
  }
};

// -floor((z + 8) / 16) for any 16-bit z, as -(floor(z / 16) + ((z mod 16) >= 8)).
inline __m256i NegatedSixteenth(__m256i z) {
  const __m256i rounded = _mm256_add_epi16(
      _mm256_srai_epi16(z, 4),
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(z, _mm256_set1_epi16(15)), _mm256_set1_epi16(8)), 4));
  return _mm256_sub_epi16(_mm256_setzero_si256(), rounded);
}

// floor((z M + 2^(k-1)) / 2^k) for k of 17 to 46 and a 32-bit M, low 16 bits
// kept, as the scalar pass's 64-bit form gives it. With M = Mh 2^16 + Ml (Ml of
// 0 to 65535) it is floor((z Mh + 2^(k-17) + floor(z Ml / 2^16)) / 2^(k-16)),
// whose terms all fit 32 bits.
struct WideNormalise {
  __m256i high;      // Mh
  __m256i low;       // Ml as a signed lane
  __m256i lowAddsZ;  // all ones when Ml >= 2^15: the signed high product lacks z
  __m256i rounding;  // 2^(k-17), 32-bit
  __m128i shift;     // k - 16
  WideNormalise(std::int32_t m, int k)
      : high(_mm256_set1_epi16(static_cast<std::int16_t>(m >> 16))),
        low(_mm256_set1_epi16(static_cast<std::int16_t>(static_cast<std::uint16_t>(m & 0xFFFF)))),
        lowAddsZ(_mm256_set1_epi16(static_cast<std::int16_t>((m & 0x8000) != 0 ? -1 : 0))),
        rounding(_mm256_set1_epi32(std::int32_t{1} << (k - 17))),
        shift(_mm_cvtsi32_si128(k - 16)) {}
  // Each 32-bit sum pairs lanes the way the unpacks and the pack do within each
  // 128-bit half; the fraction is sign-extended by the same unpacks.
  __m256i operator()(__m256i z) const {
    const __m256i fraction = _mm256_add_epi16(_mm256_mulhi_epi16(z, low), _mm256_and_si256(z, lowAddsZ));
    const __m256i productLow = _mm256_mullo_epi16(z, high);
    const __m256i productHigh = _mm256_mulhi_epi16(z, high);
    const __m256i fraction0 = _mm256_srai_epi32(_mm256_unpacklo_epi16(fraction, fraction), 16);
    const __m256i fraction1 = _mm256_srai_epi32(_mm256_unpackhi_epi16(fraction, fraction), 16);
    const __m256i sum0 =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(productLow, productHigh), rounding), fraction0);
    const __m256i sum1 =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(productLow, productHigh), rounding), fraction1);
    // Low 16 bits of each 32-bit result, packed without saturation.
    const __m256i r0 = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sra_epi32(sum0, shift), 16), 16);
    const __m256i r1 = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sra_epi32(sum1, shift), 16), 16);
    return _mm256_packs_epi32(r0, r1);
  }
};

// Columns per block: one whole 64-byte line of 8-bit samples, two of 16-bit
// ones. A block's rows are copied whole, one row after the other, into a small
// block on the stack and transposed from there. On pitches of whole 4 KiB pages
// the sixteen rows share one set of the eight-way first-level cache, and tiles
// read (or written) straight in the image would fetch each line again for
// every tile in it.
constexpr int kBlock = 64;

// Columns c .. c + n - 1 (n of 1 to kBlock) of sixteen rows; the columns past
// n are zero, and nothing outside the band is read.
template <typename T>
[[gnu::always_inline]] inline void CopyIn(const T* rows, std::int64_t pitch, std::int64_t c, int n,
                                          T (&block)[kRows][kBlock]) {
  constexpr int kVectors = kBlock * static_cast<int>(sizeof(T)) / 32;
  if (n == kBlock) {
    for (int k = 0; k < kRows; ++k) {
      const auto* from = reinterpret_cast<const __m256i*>(rows + k * pitch + c);
      auto* to = reinterpret_cast<__m256i*>(&block[k][0]);
      for (int v = 0; v < kVectors; ++v) {
        _mm256_store_si256(to + v, _mm256_loadu_si256(from + v));
      }
    }
    return;
  }
  std::memset(&block[0][0], 0, sizeof(block));
  for (int k = 0; k < kRows; ++k) {
    std::memcpy(&block[k][0], rows + k * pitch + c, static_cast<std::size_t>(n) * sizeof(T));
  }
}

// Rows k and k + 8 of the tile at column t, one in each half.
[[gnu::always_inline]] inline __m256i TileRow(const std::uint8_t (&block)[kRows][kBlock], int k, int t) {
  const __m128i pair = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&block[k][t])),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&block[k + 8][t])));
  return _mm256_cvtepu8_epi16(pair);
}

[[gnu::always_inline]] inline __m256i TileRow(const std::int16_t (&block)[kRows][kBlock], int k, int t) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(&block[k][t]))),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(&block[k + 8][t])), 1);
}

// Columns c .. c + n - 1 of sixteen rows as n column vectors.
template <typename T>
[[gnu::always_inline]] inline void LoadColumns(const T* rows, std::int64_t pitch, std::int64_t c, int n,
                                               __m256i* columns) {
  alignas(32) T block[kRows][kBlock];
  CopyIn(rows, pitch, c, n, block);
  for (int t = 0; t < n; t += kColumns) {
    __m256i v[kColumns];
    for (int k = 0; k < kColumns; ++k) {
      v[k] = TileRow(block, k, t);
    }
    Transpose(v);
    if (n - t >= kColumns) {
      for (int j = 0; j < kColumns; ++j) {
        columns[t + j] = v[j];
      }
    } else {
      for (int j = 0; j < n - t; ++j) {
        columns[t + j] = v[j];
      }
    }
  }
}

// n column vectors back into columns c .. c + n - 1 of sixteen rows; nothing
// else in the rows is written.
[[gnu::always_inline]] inline void StoreColumns(const __m256i* columns, int n, std::int16_t* rows, std::int64_t pitch,
                                                std::int64_t c) {
  alignas(32) std::int16_t block[kRows][kBlock];
  for (int t = 0; t < n; t += kColumns) {
    __m256i v[kColumns];
    if (n - t >= kColumns) {
      for (int j = 0; j < kColumns; ++j) {
        v[j] = columns[t + j];
      }
    } else {
      for (int j = 0; j < kColumns; ++j) {
        v[j] = j < n - t ? columns[t + j] : _mm256_setzero_si256();
      }
    }
    Transpose(v);
    for (int k = 0; k < kColumns; ++k) {
      _mm_store_si128(reinterpret_cast<__m128i*>(&block[k][t]), _mm256_castsi256_si128(v[k]));
      _mm_store_si128(reinterpret_cast<__m128i*>(&block[k + 8][t]), _mm256_extracti128_si256(v[k], 1));
    }
  }
  if (n == kBlock) {
    for (int k = 0; k < kRows; ++k) {
      const auto* from = reinterpret_cast<const __m256i*>(&block[k][0]);
      auto* to = reinterpret_cast<__m256i*>(rows + k * pitch + c);
      for (int v = 0; v < kBlock * 2 / 32; ++v) {
        _mm256_storeu_si256(to + v, _mm256_load_si256(from + v));
      }
    }
    return;
  }
  for (int k = 0; k < kRows; ++k) {
    std::memcpy(rows + k * pitch + c, &block[k][0], static_cast<std::size_t>(n) * 2);
  }
}

// A thread's column vectors: one per column of a group's rows. Rows so long
// that this would pass 2 MiB (from 65,537 samples on) go through the 128-bit
// pass, so that a thread never keeps more. The room grows to the largest group
// the thread has filtered and is kept for the next calculation, so that a warm
// run allocates nothing here.
constexpr std::int64_t kMostColumnBytes = std::int64_t{2} << 20;
constexpr std::int64_t kLineBytes = 64;

class ColumnRoom {
 public:
  ColumnRoom() = default;
  ColumnRoom(const ColumnRoom&) = delete;
  ColumnRoom& operator=(const ColumnRoom&) = delete;
  ~ColumnRoom() { OperatorDelete(block_); }

  // `count` vectors starting on a cache line; null when they would pass the bound.
  __m256i* Vectors(std::int64_t count) {
    if (count < 1 || count > kMostColumnBytes / 32) {
      return nullptr;
    }
    const auto size = static_cast<std::size_t>(count * 32);
    if (size > size_) {
      OperatorDelete(block_);
      block_ = nullptr;
      size_ = 0;
      block_ = OperatorNew(size + kLineBytes);
      size_ = size;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block_);
    const auto line = static_cast<std::uintptr_t>(kLineBytes);
    return reinterpret_cast<__m256i*>((address + line - 1) & ~(line - 1));
  }

 private:
  void* block_ = nullptr;
  std::size_t size_ = 0;
};

thread_local ColumnRoom tColumns;

// The recursions of a pass: both start and step alike.
template <typename Start, typename Step, typename Output>
struct SameRecursions {
  Start start;
  Step step;
  Output out;
  __m256i CausalStart(__m256i x) const { return start(x); }
  __m256i CausalStep(__m256i p, __m256i x) const { return step(p, x); }
  __m256i AnticausalStart(__m256i v) const { return start(v); }
  __m256i AnticausalStep(__m256i z, __m256i v) const { return step(z, v); }
  __m256i Out(__m256i z, __m256i y) const { return out(z, y); }
};

template <typename Start, typename Step, typename Output>
SameRecursions<Start, Step, Output> Recursions(Start start, Step step, Output out) {
  return {start, step, out};
}

// The a = 64 shortcut of the in-place smoothing. Its step floor((p + x + 1) / 2)
// for any 16-bit p and x is the unsigned rounding mean of the values moved by
// 2^15 (v XOR 0x8000), moved back. The running values stay moved between steps,
// so that each step is the mean alone, and the moved causal values are what the
// anticausal recursion reads; only the output moves them back. Every value is
// the unmoved step's exactly.
struct MovedHalves {
  __m256i bias = _mm256_set1_epi16(static_cast<std::int16_t>(0x8000));
  __m256i CausalStart(__m256i x) const { return _mm256_xor_si256(x, bias); }
  __m256i CausalStep(__m256i p, __m256i x) const { return _mm256_avg_epu16(p, _mm256_xor_si256(x, bias)); }
  __m256i AnticausalStart(__m256i y) const { return y; }
  __m256i AnticausalStep(__m256i z, __m256i y) const { return _mm256_avg_epu16(z, y); }
  __m256i Out(__m256i z, __m256i) const { return NegatedSixteenth(_mm256_xor_si256(z, bias)); }
};

// Where a group's samples wait between the sweeps. The in-place smoothing's
// are loaded straight into its causal values (which its anticausal recursion
// then reads, as the scalar pass's does).
struct SamplesInPlace {
  __m256i* causal;
  template <typename Src>
  [[gnu::always_inline]] void Load(const Src* rows, std::int64_t pitch, std::int64_t c, int n) {
    LoadColumns(rows, pitch, c, n, causal + c);
  }
  [[gnu::always_inline]] void Reload(std::int64_t, int) {}
  [[gnu::always_inline]] const __m256i* At(std::int64_t c) const { return causal + c; }
};

// The derivative's 8-bit samples, each block widened into a small buffer; the
// anticausal sweep widens each block again from the group's source rows. A
// copy of the samples kept for it (16 bytes a column) measured slower on the
// team: half as many bytes again through every thread's room, written and read
// back, for each row the pass filters.
struct SourceSamples {
  const std::uint8_t* rows = nullptr;
  std::int64_t pitch = 0;
  alignas(32) __m256i block[kBlock];
  [[gnu::always_inline]] void Load(const std::uint8_t* from, std::int64_t fromPitch, std::int64_t c, int n) {
    rows = from;
    pitch = fromPitch;
    LoadColumns(rows, pitch, c, n, block);
  }
  [[gnu::always_inline]] void Reload(std::int64_t c, int n) { LoadColumns(rows, pitch, c, n, block); }
  [[gnu::always_inline]] const __m256i* At(std::int64_t) const { return block; }
};

// One group of sixteen rows. Left to right: each block of the source's columns
// transposed into column vectors, and the causal recursion over them into
// `causal`. Right to left: the anticausal recursion over the samples, Out(z,
// causal value) written over the causal values, and each block transposed back
// into the destination's rows.
template <typename Src, typename Samples, typename Recursion>
void FilterGroup(const Src* source, std::int64_t sourcePitch, std::int16_t* destination, std::int64_t destinationPitch,
                 std::int64_t width, __m256i* causal, Samples& samples, const Recursion& recursion) {
  // The whole blocks run without the partial copies' calls in their loops,
  // which would keep the running value out of a register.
  const std::int64_t whole = width / kBlock * kBlock;
  const auto causalBlock = [&](std::int64_t c, int n, __m256i y) {
    const __m256i* x = samples.At(c);
    for (std::int64_t i = c == 0 ? 1 : c; i < c + n; ++i) {
      y = recursion.CausalStep(y, x[i - c]);
      causal[i] = y;
    }
    return y;
  };
  __m256i y = _mm256_setzero_si256();
  for (std::int64_t c = 0; c < whole; c += kBlock) {
    samples.Load(source, sourcePitch, c, kBlock);
    if (c == 0) {
      y = recursion.CausalStart(samples.At(0)[0]);
      causal[0] = y;
    }
    y = causalBlock(c, kBlock, y);
  }
  if (whole < width) {
    samples.Load(source, sourcePitch, whole, static_cast<int>(width - whole));
    if (whole == 0) {
      y = recursion.CausalStart(samples.At(0)[0]);
      causal[0] = y;
    }
    causalBlock(whole, static_cast<int>(width - whole), y);
  }
  // Right to left, from the last sample's start.
  const auto anticausalBlock = [&](std::int64_t c, std::int64_t from, __m256i z) {
    const __m256i* x = samples.At(c);
    for (std::int64_t i = from; i >= c; --i) {
      z = recursion.AnticausalStep(z, x[i - c]);
      causal[i] = recursion.Out(z, causal[i]);
    }
    return z;
  };
  std::int64_t c = whole < width ? whole : whole - kBlock;
  const int last = static_cast<int>(width - c);
  samples.Reload(c, last);
  __m256i z = recursion.AnticausalStart(samples.At(c)[width - 1 - c]);
  causal[width - 1] = recursion.Out(z, causal[width - 1]);
  z = anticausalBlock(c, width - 2, z);
  StoreColumns(causal + c, last, destination, destinationPitch, c);
  for (c -= kBlock; c >= 0; c -= kBlock) {
    samples.Reload(c, kBlock);
    z = anticausalBlock(c, c + kBlock - 1, z);
    StoreColumns(causal + c, kBlock, destination, destinationPitch, c);
  }
}

// run(first row) for each group of sixteen rows; the rest of the band, if any,
// to the 128-bit pass.
template <typename Run>
void ForGroupsOfSixteen(const FilterKernelSet& kernels, const ShenPassBlock& block, ShenPassEntry rest, Run run) {
  const auto height = static_cast<std::int64_t>(block.height);
  std::int64_t r = 0;
  for (; r + kRows <= height; r += kRows) {
    run(r);
  }
  if (r < height) {
    ShenPassBlock band = block;
    if (block.source != nullptr) {
      band.source = static_cast<const std::uint8_t*>(block.source) + r * block.sourcePitch;
    }
    band.destination = static_cast<std::int16_t*>(block.destination) + r * block.destinationPitch;
    band.height = static_cast<std::uint64_t>(height - r);
    rest(kernels, band);
  }
}

}  // namespace

void ShenRowDerivativeBandAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  if (block.source == nullptr || block.destination == nullptr || width < 1 || block.height < kRows ||
      !shen_row_tiles::DerivativeIsExact(block)) {
    ShenRowDerivativeBandSse2(kernels, block);
    return;
  }
  __m256i* const causal = tColumns.Vectors(width);
  if (causal == nullptr) {
    ShenRowDerivativeBandSse2(kernels, block);
    return;
  }
  const auto* source = static_cast<const std::uint8_t*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  // floor(p a / 128) + (128 - a) x: running values stay in [0, 32640].
  const __m256i weight = _mm256_set1_epi16(static_cast<std::int16_t>(static_cast<std::uint16_t>(block.a * 512)));
  const __m256i fresh = _mm256_set1_epi16(static_cast<std::int16_t>(128 - block.a));
  const auto start = [](__m256i x) { return _mm256_slli_epi16(x, 7); };
  const auto step = [weight, fresh](__m256i p, __m256i x) {
    return _mm256_adds_epi16(_mm256_mulhi_epu16(p, weight), _mm256_mullo_epi16(x, fresh));
  };
  // a = 64: floor(p / 2) + 64 x by shifts, the same values with half the
  // latency between one step and the next.
  const auto halfStep = [](__m256i p, __m256i x) {
    return _mm256_adds_epi16(_mm256_srli_epi16(p, 1), _mm256_slli_epi16(x, 6));
  };
  const auto difference = [](__m256i z, __m256i y) { return _mm256_sub_epi16(z, y); };
  SourceSamples samples;
  ForGroupsOfSixteen(kernels, block, ShenRowDerivativeBandSse2, [&](std::int64_t r) {
    const std::uint8_t* in = source + r * block.sourcePitch;
    std::int16_t* out = destination + r * block.destinationPitch;
    if (block.a == 64) {
      FilterGroup(in, block.sourcePitch, out, block.destinationPitch, width, causal, samples,
                  Recursions(start, halfStep, difference));
    } else {
      FilterGroup(in, block.sourcePitch, out, block.destinationPitch, width, causal, samples,
                  Recursions(start, step, difference));
    }
  });
}

void RunShenRowSmoothingBandAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  auto* buffer = static_cast<std::int16_t*>(block.destination);
  const std::int32_t m = shen_row_tiles::SmoothingMultiplier(block);
  const bool halves = block.a == 64 && block.shortcut != 0;
  if (buffer == nullptr || width < 1 || block.height < kRows || !shen_row_tiles::SmoothingIsExact(block, m)) {
    RunShenRowSmoothingBandSse2(kernels, block);
    return;
  }
  __m256i* const values = tColumns.Vectors(width);
  if (values == nullptr) {
    RunShenRowSmoothingBandSse2(kernels, block);
    return;
  }
  const std::int64_t pitch = block.destinationPitch;
  const auto identity = [](__m256i v) { return v; };
  const SmoothingStep step(block.a);
  const WideNormalise normalise(m, block.shift >= 17 && block.shift <= 46 ? block.shift : 17);
  SamplesInPlace samples{values};
  ForGroupsOfSixteen(kernels, block, RunShenRowSmoothingBandSse2, [&](std::int64_t r) {
    std::int16_t* rows = buffer + r * pitch;
    if (halves) {
      FilterGroup(rows, pitch, rows, pitch, width, values, samples, MovedHalves{});
    } else if (m == 1 && block.shift == 0) {
      FilterGroup(rows, pitch, rows, pitch, width, values, samples,
                  Recursions(identity, step, [](__m256i z, __m256i) { return z; }));
    } else {
      FilterGroup(rows, pitch, rows, pitch, width, values, samples,
                  Recursions(identity, step, [&normalise](__m256i z, __m256i) { return normalise(z); }));
    }
  });
}

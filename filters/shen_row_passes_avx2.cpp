// 256-bit forms of the row band passes: sixteen rows at a time, one row per
// 16-bit lane. Rows r and r + 8 share a vector, one in each 128-bit half, so
// the in-half unpacks transpose two 8 x 8 tiles at once: afterwards one vector
// holds one column of the sixteen rows. Every step works lane by lane with the
// operations of the 128-bit passes, so every row gets exactly their values
// (and the scalar band passes'). Parameters the 128-bit passes hand to the
// scalar ones and the last rows of a band short of sixteen go through the
// 128-bit passes; rows on pitches of whole 4 KiB pages are filtered in a copy.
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

// n (up to 8) samples from p; a partial tile goes through a small copy so that
// nothing outside the band is read.
[[gnu::always_inline]] inline __m128i LoadBytes(const std::uint8_t* p, int n) {
  if (n < kColumns) {
    std::uint8_t part[kColumns] = {};
    std::memcpy(part, p, static_cast<size_t>(n));
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(part));
  }
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline __m128i LoadWords(const std::int16_t* p, int n) {
  if (n < kColumns) {
    std::int16_t part[kColumns] = {};
    std::memcpy(part, p, static_cast<size_t>(n) * 2);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(part));
  }
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline void StoreWords(std::int16_t* p, int n, __m128i v) {
  if (n < kColumns) {
    std::int16_t part[kColumns];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(part), v);
    std::memcpy(p, part, static_cast<size_t>(n) * 2);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}

// Columns c .. c + n - 1 of sixteen rows as column vectors, and back.
struct Tiles {
  using Vector = __m256i;
  static constexpr int kColumns = ::kColumns;

  [[gnu::always_inline]] static inline void Load(const std::uint8_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                 __m256i (&v)[kColumns]) {
    for (int k = 0; k < kColumns; ++k) {
      const std::uint8_t* p = rows + k * pitch + c;
      const __m128i pair = _mm_unpacklo_epi64(LoadBytes(p, n), LoadBytes(p + kColumns * pitch, n));
      v[k] = _mm256_cvtepu8_epi16(pair);
    }
    Transpose(v);
  }

  [[gnu::always_inline]] static inline void Load(const std::int16_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                 __m256i (&v)[kColumns]) {
    for (int k = 0; k < kColumns; ++k) {
      const std::int16_t* p = rows + k * pitch + c;
      v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadWords(p, n)), LoadWords(p + kColumns * pitch, n), 1);
    }
    Transpose(v);
  }

  [[gnu::always_inline]] static inline void Store(std::int16_t* rows, std::int64_t pitch, std::int64_t c, int n,
                                                  __m256i (&v)[kColumns]) {
    Transpose(v);
    for (int k = 0; k < kColumns; ++k) {
      std::int16_t* p = rows + k * pitch + c;
      StoreWords(p, n, _mm256_castsi256_si128(v[k]));
      StoreWords(p + kColumns * pitch, n, _mm256_extracti128_si256(v[k], 1));
    }
  }
};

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

// floor((p + x + 1) / 2) for any 16-bit p and x: the unsigned rounding mean of
// the values moved by 2^15.
__m256i HalfStep(__m256i p, __m256i x) {
  const __m256i bias = _mm256_set1_epi16(static_cast<std::int16_t>(0x8000));
  return _mm256_xor_si256(_mm256_avg_epu16(_mm256_xor_si256(p, bias), _mm256_xor_si256(x, bias)), bias);
}

// -floor((z + 8) / 16) for any 16-bit z, as -(floor(z / 16) + ((z mod 16) >= 8)).
__m256i NegatedSixteenth(__m256i z) {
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

// Sixteen rows whose starts lie a multiple of 4 KiB apart share one set of an
// eight-way first-level cache, so each tile would fetch its lines again. Such
// rows are copied, a group at a time, to a buffer of the thread whose rows lie
// whole pages and one cache line apart (sixteen rows, sixteen sets), filtered
// there and copied back: row-long copies in place of the repeated fetches, and
// the same values, since the recursion sees the same samples.
bool RowsShareCacheSets(std::int64_t pitchBytes) { return pitchBytes % 4096 == 0; }

constexpr std::int64_t kPageBytes = 4096;
constexpr std::int64_t kLineBytes = 64;
// Rows so long that their staged copy would pass this size (from some 41,000
// samples on) go through the 128-bit pass as they are, so that a thread never
// keeps more than this.
constexpr std::int64_t kMostStagedBytes = std::int64_t{2} << 20;

// Bytes from one staged row to the next for rows of `bytes` bytes.
std::int64_t StagedRowBytes(std::int64_t bytes) {
  return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes + kLineBytes;
}

// Grows to the largest group a thread has filtered and is kept for the next
// calculation, so that a warm run allocates nothing here.
class StagingBuffer {
 public:
  StagingBuffer() = default;
  StagingBuffer(const StagingBuffer&) = delete;
  StagingBuffer& operator=(const StagingBuffer&) = delete;
  ~StagingBuffer() { OperatorDelete(block_); }

  // At least `bytes` bytes starting on a cache line.
  void* Room(std::int64_t bytes) {
    const auto size = static_cast<std::size_t>(bytes);
    if (size > size_) {
      OperatorDelete(block_);
      block_ = nullptr;
      size_ = 0;
      block_ = OperatorNew(size + kLineBytes);
      size_ = size;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(block_);
    const auto line = static_cast<std::uintptr_t>(kLineBytes);
    return reinterpret_cast<void*>((address + line - 1) & ~(line - 1));
  }

 private:
  void* block_ = nullptr;
  std::size_t size_ = 0;
};

thread_local StagingBuffer tStaging;

// The rows of one image of a group as the tiles reach them: the image's own,
// or (on a pitch of whole pages) a staged copy.
template <typename T>
struct GroupRows {
  T* rows;
  std::int64_t pitch;  // in elements
};

template <typename T>
void CopyRows(const T* from, std::int64_t fromPitch, T* to, std::int64_t toPitch, std::int64_t width) {
  for (int k = 0; k < kRows; ++k) {
    std::memcpy(to + k * toPitch, from + k * fromPitch, static_cast<std::size_t>(width) * sizeof(T));
  }
}

// Where the 16-bit rows of a group live while it is filtered, the source's
// 8-bit ones (when staged) right after them in the same buffer.
struct Staging {
  bool source = false;
  bool destination = false;
  std::int64_t width = 0;
  std::int64_t sourcePitch = 0;       // staged, in bytes
  std::int64_t destinationPitch = 0;  // staged, in elements
  std::int16_t* words = nullptr;
  std::uint8_t* bytes = nullptr;

  Staging(const ShenPassBlock& block, bool withSource)
      : source(withSource && RowsShareCacheSets(block.sourcePitch)),
        destination(RowsShareCacheSets(block.destinationPitch * 2)),
        width(static_cast<std::int64_t>(block.width)),
        sourcePitch(StagedRowBytes(width)),
        destinationPitch(StagedRowBytes(width * 2) / 2) {
    if (!Fits()) {
      return;
    }
    const std::int64_t wordBytes = WordBytes();
    if (wordBytes + ByteBytes() == 0) {
      return;
    }
    auto* room = static_cast<std::uint8_t*>(tStaging.Room(wordBytes + ByteBytes()));
    words = reinterpret_cast<std::int16_t*>(room);
    bytes = room + wordBytes;
  }

  std::int64_t WordBytes() const { return destination ? kRows * destinationPitch * 2 : 0; }
  std::int64_t ByteBytes() const { return source ? kRows * sourcePitch : 0; }
  // False (nothing staged, the caller takes the 128-bit pass) for rows too long to copy.
  bool Fits() const {
    return (!source && !destination) || (width <= kMostStagedBytes / 3 && WordBytes() + ByteBytes() <= kMostStagedBytes);
  }

  GroupRows<const std::uint8_t> In(const std::uint8_t* rows, std::int64_t pitch) const {
    if (!source) {
      return {rows, pitch};
    }
    CopyRows(rows, pitch, bytes, sourcePitch, width);
    return {bytes, sourcePitch};
  }

  // The destination's rows; `filled` copies their values in for an in-place pass.
  GroupRows<std::int16_t> Out(std::int16_t* rows, std::int64_t pitch, bool filled) const {
    if (!destination) {
      return {rows, pitch};
    }
    if (filled) {
      CopyRows<std::int16_t>(rows, pitch, words, destinationPitch, width);
    }
    return {words, destinationPitch};
  }

  void Back(std::int16_t* rows, std::int64_t pitch) const {
    if (destination) {
      CopyRows<std::int16_t>(words, destinationPitch, rows, pitch, width);
    }
  }
};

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
  if (block.source == nullptr || block.destination == nullptr || width < 1 || block.height < 1 ||
      !shen_row_tiles::DerivativeIsExact(block)) {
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
  const auto causal = [](__m256i y) { return y; };
  const auto difference = [](__m256i z, __m256i y) { return _mm256_sub_epi16(z, y); };
  const Staging staging(block, true);
  if (!staging.Fits()) {
    ShenRowDerivativeBandSse2(kernels, block);
    return;
  }
  ForGroupsOfSixteen(kernels, block, ShenRowDerivativeBandSse2, [&](std::int64_t r) {
    std::int16_t* rows = destination + r * block.destinationPitch;
    const GroupRows<const std::uint8_t> in = staging.In(source + r * block.sourcePitch, block.sourcePitch);
    const GroupRows<std::int16_t> out = staging.Out(rows, block.destinationPitch, false);
    shen_row_tiles::RunRowGroup<Tiles>(in.rows, in.pitch, out.rows, out.pitch, width, true, start, step, causal,
                                       difference);
    staging.Back(rows, block.destinationPitch);
  });
}

void RunShenRowSmoothingBandAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  auto* buffer = static_cast<std::int16_t*>(block.destination);
  const std::int32_t m = shen_row_tiles::SmoothingMultiplier(block);
  const bool halves = block.a == 64 && block.shortcut != 0;
  if (buffer == nullptr || width < 1 || block.height < 1 || !shen_row_tiles::SmoothingIsExact(block, m)) {
    RunShenRowSmoothingBandSse2(kernels, block);
    return;
  }
  const std::int64_t pitch = block.destinationPitch;
  const auto identity = [](__m256i v) { return v; };
  const SmoothingStep step(block.a);
  const WideNormalise normalise(m, block.shift >= 17 && block.shift <= 46 ? block.shift : 17);
  const Staging staging(block, false);
  if (!staging.Fits()) {
    RunShenRowSmoothingBandSse2(kernels, block);
    return;
  }
  ForGroupsOfSixteen(kernels, block, RunShenRowSmoothingBandSse2, [&](std::int64_t r) {
    std::int16_t* imageRows = buffer + r * pitch;
    const GroupRows<std::int16_t> g = staging.Out(imageRows, pitch, true);
    if (halves) {
      shen_row_tiles::RunRowGroup<Tiles>(g.rows, g.pitch, g.rows, g.pitch, width, false, identity, HalfStep, identity,
                                         [](__m256i z, __m256i) { return NegatedSixteenth(z); });
    } else if (m == 1 && block.shift == 0) {
      shen_row_tiles::RunRowGroup<Tiles>(g.rows, g.pitch, g.rows, g.pitch, width, false, identity, step, identity,
                                         [](__m256i z, __m256i) { return z; });
    } else {
      shen_row_tiles::RunRowGroup<Tiles>(g.rows, g.pitch, g.rows, g.pitch, width, false, identity, step, identity,
                                         [&normalise](__m256i z, __m256i) { return normalise(z); });
    }
    staging.Back(imageRows, pitch);
  });
}

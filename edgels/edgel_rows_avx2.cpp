// Row primitives of the 256-bit edgel forms, sixteen 16-bit lanes per step.
// The 256-bit pack and unpack instructions work within each 128-bit half, so
// every sequence below pairs them such that lane i still holds column x + i.
#include <immintrin.h>

#include "edgels/edgel_row_blocks.h"
#include "edgels/edgel_rows.h"

namespace {

struct Lanes16 {
  using Vector = __m256i;
  static constexpr int kLanes = 16;
  static Vector Load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vector Splat(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Ones() { return _mm256_set1_epi16(-1); }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static bool IsZero(Vector a) { return _mm256_testz_si256(a, a) != 0; }
  // All ones in the lanes where a >= b, unsigned.
  static Vector AtLeast(Vector a, Vector b) { return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a); }
  // One bit per lane (bit i for lane i) from a lane mask: the in-half pack
  // puts lanes 0-7 in bytes 0-7 and lanes 8-15 in bytes 16-23.
  static std::uint32_t LaneBits(Vector mask) {
    const auto bytes =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(mask, _mm256_setzero_si256())));
    return (bytes & 0xFFu) | ((bytes >> 8) & 0xFF00u);
  }
  static void SquaredMagnitudeBlock(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dx));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dy));
    // dx^2 + dy^2 as a 32-bit pair sum: only -32768 in both wraps, to 2^31,
    // which the logical shift still reads as unsigned; the pack saturates.
    // Unpack and pack both stay within each half, so the lanes come back in
    // column order.
    const __m256i lo = _mm256_unpacklo_epi16(x, y);
    const __m256i hi = _mm256_unpackhi_epi16(x, y);
    const __m256i slo = _mm256_srli_epi32(_mm256_madd_epi16(lo, lo), 6);
    const __m256i shi = _mm256_srli_epi32(_mm256_madd_epi16(hi, hi), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m), _mm256_packs_epi32(slo, shi));
  }
};

}  // namespace

void SquaredMagnitudeRowAvx2(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count) {
  SquaredMagnitudeRow<Lanes16>(dx, dy, m, count);
}

std::int64_t ColumnsAtLeastAvx2(const std::uint16_t* row, std::int64_t first, std::int64_t end, std::uint16_t threshold,
                                std::int32_t* columns) {
  return ColumnsAtLeast<Lanes16>(row, first, end, threshold, columns);
}

std::int64_t OctantCandidateColumnsAvx2(const std::uint16_t* above, const std::uint16_t* row,
                                        const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                        std::uint16_t low, std::int32_t* columns) {
  return OctantCandidateColumns<Lanes16>(above, row, below, first, end, low, columns);
}

const EdgelRowKernels kEdgelRows256{SquaredMagnitudeRowAvx2, ColumnsAtLeastAvx2, OctantCandidateColumnsAvx2};

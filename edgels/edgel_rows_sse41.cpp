// Row primitives of the 128-bit edgel forms, eight 16-bit lanes per step.
#include <smmintrin.h>

#include "edgels/edgel_row_blocks.h"
#include "edgels/edgel_rows.h"

namespace {

// Supplies eight-lane SSE operations on 16-bit values and binds them to generic row templates. The
// three row functions pass their arguments straight to a template instantiated with this type, and
// a constant table publishes them as function pointers. A separate four-value crest test bypasses
// the templates and shares only the mask-to-bits step.
struct Lanes8 {
  using Vector = __m128i;
  static constexpr int kLanes = 8;
  static Vector Load(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // The cast keeps the bit pattern, so thresholds above 32767 still compare correctly in the
  // unsigned AtLeast.
  static Vector Splat(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Ones() { return _mm_set1_epi16(-1); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static bool IsZero(Vector a) { return _mm_testz_si128(a, a) != 0; }
  // All ones in the lanes where a >= b, unsigned.
  static Vector AtLeast(Vector a, Vector b) { return _mm_cmpeq_epi16(_mm_max_epu16(a, b), a); }
  // One bit per lane (bit i for lane i) from a lane mask.
  static std::uint32_t LaneBits(Vector mask) {
    // Signed packing turns a lane of -1 into a byte of 0xFF and keeps 0, so this needs full lane
    // masks, not arbitrary values.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128()))) & 0xFFu;
  }
  static void SquaredMagnitudeBlock(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dx));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dy));
    // dx^2 + dy^2 as a 32-bit pair sum: only -32768 in both wraps, to 2^31,
    // which the logical shift still reads as unsigned; the pack saturates.
    const __m128i lo = _mm_unpacklo_epi16(x, y);
    const __m128i hi = _mm_unpackhi_epi16(x, y);
    const __m128i slo = _mm_srli_epi32(_mm_madd_epi16(lo, lo), 6);
    const __m128i shi = _mm_srli_epi32(_mm_madd_epi16(hi, hi), 6);
    // Signed saturation caps results at 32767, matching the scalar SquaredMagnitude: (300, 400)
    // gives 250000 >> 6 = 3906. Packing slo first restores pixel order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m), _mm_packs_epi32(slo, shi));
  }
};

}  // namespace

void SquaredMagnitudeRowSse41(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count) {
  SquaredMagnitudeRow<Lanes8>(dx, dy, m, count);
}

std::int64_t ColumnsAtLeastSse41(const std::uint16_t* row, std::int64_t first, std::int64_t end,
                                 std::uint16_t threshold, std::int32_t* columns) {
  return ColumnsAtLeast<Lanes8>(row, first, end, threshold, columns);
}

std::int64_t OctantCandidateColumnsSse41(const std::uint16_t* above, const std::uint16_t* row,
                                         const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                         std::uint16_t low, std::int32_t* columns) {
  return OctantCandidateColumns<Lanes8>(above, row, below, first, end, low, columns);
}

// Entries are positional, so their order must follow the fields of EdgelRowKernels; the last three
// slots hold no function.
const EdgelRowKernels kEdgelRows128{SquaredMagnitudeRowSse41, ColumnsAtLeastSse41, OctantCandidateColumnsSse41, nullptr,
                                    nullptr, nullptr};

bool CrestBlockPassesSse41(const std::int16_t* p, std::int16_t low, bool positive) {
  // Reads exactly four values and zeroes the upper four lanes.
  const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i one = _mm_set1_epi16(1);
  // Adding or subtracting one makes the strict compares admit equality: with low 10, values 10 and
  // -10 pass for their sign, 9 and -9 do not.
  const __m128i mask = positive
                           ? _mm_cmpgt_epi16(_mm_add_epi16(s, one), _mm_set1_epi16(low))
                           : _mm_cmplt_epi16(_mm_sub_epi16(s, one), _mm_set1_epi16(static_cast<std::int16_t>(-low)));
  // The zeroed upper lanes can pass too, as 0 + 1 > 0 does when low is 0, so only the four loaded
  // lanes count.
  return (Lanes8::LaneBits(mask) & 0x0F) != 0;
}

// Row primitives of the 128-bit edgel forms, eight 16-bit lanes per step. A row
// that is not a multiple of eight long ends with one more block that overlaps
// the previous one: overlapping lanes get the same values again (magnitudes) or
// are masked out (columns), so nothing right of the row is read or written.
#include <smmintrin.h>

#include "edgels/edgel_row_blocks.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_tables.h"

namespace {

__m128i Load(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i Load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// All ones in the lanes where a >= b, unsigned.
__m128i AtLeast(__m128i a, __m128i b) { return _mm_cmpeq_epi16(_mm_max_epu16(a, b), a); }

// One bit per lane (bit i for lane i) from a lane mask.
std::uint32_t LaneBits(__m128i mask) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128()))) & 0xFFu;
}

// Lane bits of the eight pixels from p[0] on that pass the low threshold and
// the ring pretest; reads p[-1] .. p[8] of the three rows.
std::uint32_t OctantBlockBits(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                              __m128i low) {
  const __m128i m = Load(row);
  const __m128i passesLow = AtLeast(m, low);
  if (_mm_testz_si128(passesLow, passesLow)) return 0;
  // Ring bits clockwise from NW, in the bit order of the ring code.
  const __m128i ring[8] = {AtLeast(m, Load(above - 1)), AtLeast(m, Load(above)),     AtLeast(m, Load(above + 1)),
                           AtLeast(m, Load(row + 1)),   AtLeast(m, Load(below + 1)), AtLeast(m, Load(below)),
                           AtLeast(m, Load(below - 1)), AtLeast(m, Load(row - 1))};
  __m128i pretest = _mm_setzero_si128();
  for (const std::uint8_t mask : RingTestMasks) {
    __m128i all = _mm_set1_epi16(-1);
    for (int bit = 0; bit < 8; ++bit)
      if ((mask >> bit) & 1) all = _mm_and_si128(all, ring[bit]);
    pretest = _mm_or_si128(pretest, all);
  }
  return LaneBits(_mm_and_si128(passesLow, pretest));
}

}  // namespace

void SquaredMagnitudeRowSse41(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count) {
  if (count < 8) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t s = (std::int64_t{dx[i]} * dx[i] + std::int64_t{dy[i]} * dy[i]) >> 6;
      m[i] = static_cast<std::uint16_t>(s < 32767 ? s : 32767);
    }
    return;
  }
  auto block = [&](std::int64_t i) {
    const __m128i x = Load(dx + i);
    const __m128i y = Load(dy + i);
    // dx^2 + dy^2 as a 32-bit pair sum: only -32768 in both wraps, to 2^31,
    // which the logical shift still reads as unsigned; the pack saturates.
    const __m128i lo = _mm_unpacklo_epi16(x, y);
    const __m128i hi = _mm_unpackhi_epi16(x, y);
    const __m128i slo = _mm_srli_epi32(_mm_madd_epi16(lo, lo), 6);
    const __m128i shi = _mm_srli_epi32(_mm_madd_epi16(hi, hi), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i), _mm_packs_epi32(slo, shi));
  };
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) block(i);
  if (i < count) block(count - 8);
}

std::int64_t ColumnsAtLeastSse41(const std::uint16_t* row, std::int64_t first, std::int64_t end,
                                 std::uint16_t threshold, std::int32_t* columns) {
  if (end - first < 8) {
    std::int64_t n = 0;
    for (std::int64_t x = first; x < end; ++x)
      if (row[x] >= threshold) columns[n++] = static_cast<std::int32_t>(x);
    return n;
  }
  const __m128i t = _mm_set1_epi16(static_cast<short>(threshold));
  return CollectColumns<8>(first, end, columns, [&](std::int64_t x) { return LaneBits(AtLeast(Load(row + x), t)); });
}

std::int64_t OctantCandidateColumnsSse41(const std::uint16_t* above, const std::uint16_t* row,
                                         const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                         std::uint16_t low, std::int32_t* columns) {
  const __m128i t = _mm_set1_epi16(static_cast<short>(low));
  if (end - first >= 8) {
    return CollectColumns<8>(first, end, columns,
                             [&](std::int64_t x) { return OctantBlockBits(above + x, row + x, below + x, t); });
  }
  return CollectShortRowColumns<8>(above, row, below, first, end, columns,
                                   [&](const std::uint16_t* a, const std::uint16_t* r, const std::uint16_t* b) {
                                     return OctantBlockBits(a, r, b, t);
                                   });
}

const EdgelRowKernels kEdgelRows128{SquaredMagnitudeRowSse41, ColumnsAtLeastSse41, OctantCandidateColumnsSse41};

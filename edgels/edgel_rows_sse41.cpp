// Row primitives of the 128-bit edgel forms, eight 16-bit lanes per step. A row
// that is not a multiple of eight long ends with one more block that overlaps
// the previous one: overlapping lanes get the same values again (magnitudes) or
// are masked out (columns), so nothing right of the row is read or written.
#include <smmintrin.h>

#include "edgels/edgel_rows.h"
#include "edgels/edgel_tables.h"

namespace {

__m128i Load(const std::uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__m128i Load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// All ones in the lanes where a >= b, unsigned.
__m128i AtLeast(__m128i a, __m128i b) { return _mm_cmpeq_epi16(_mm_max_epu16(a, b), a); }

// One bit per lane (bit i for lane i) from a lane mask.
int LaneBits(__m128i mask) { return _mm_movemask_epi8(_mm_packs_epi16(mask, _mm_setzero_si128())) & 0xFF; }

std::int64_t AppendColumns(int bits, std::int64_t x, std::int32_t* columns) {
  std::int64_t n = 0;
  while (bits != 0) {
    columns[n++] = static_cast<std::int32_t>(x + __builtin_ctz(static_cast<unsigned>(bits)));
    bits &= bits - 1;
  }
  return n;
}

// Walks [first, end) in blocks of eight; the last block is moved left to end at
// `end` and only its lanes beyond the previous block count. `block` answers the
// lane bits of the block at x.
template <class Block>
std::int64_t CollectColumns(std::int64_t first, std::int64_t end, std::int32_t* columns, Block&& block) {
  std::int64_t n = 0;
  std::int64_t x = first;
  for (; x + 8 <= end; x += 8) n += AppendColumns(block(x), x, columns + n);
  if (x < end) {
    const std::int64_t last = end - 8;
    const int fresh = 0xFF & ~((1 << (x - last)) - 1);
    n += AppendColumns(block(last) & fresh, last, columns + n);
  }
  return n;
}

// Lane bits of the eight pixels from p[0] on that pass the low threshold and
// the ring pretest; reads p[-1] .. p[8] of the three rows.
int OctantBlockBits(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below, __m128i low) {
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
  return CollectColumns(first, end, columns, [&](std::int64_t x) { return LaneBits(AtLeast(Load(row + x), t)); });
}

std::int64_t OctantCandidateColumnsSse41(const std::uint16_t* above, const std::uint16_t* row,
                                         const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                         std::uint16_t low, std::int32_t* columns) {
  const __m128i t = _mm_set1_epi16(static_cast<short>(low));
  if (end - first >= 8) {
    return CollectColumns(first, end, columns,
                          [&](std::int64_t x) { return OctantBlockBits(above + x, row + x, below + x, t); });
  }
  if (end <= first) return 0;
  // A row shorter than a block: its pixels and their neighbours copied into
  // one block, the lanes past the row masked out.
  const std::int64_t count = end - first;
  std::uint16_t a[10] = {}, r[10] = {}, b[10] = {};
  for (std::int64_t k = 0; k < count + 2; ++k) {
    a[k] = above[first - 1 + k];
    r[k] = row[first - 1 + k];
    b[k] = below[first - 1 + k];
  }
  const int bits = OctantBlockBits(a + 1, r + 1, b + 1, t) & ((1 << count) - 1);
  return AppendColumns(bits, first, columns);
}

bool CrestBlockPassesSse41(const std::int16_t* p, std::int16_t low, bool positive) {
  const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i mask = positive
                           ? _mm_cmpgt_epi16(_mm_add_epi16(s, one), _mm_set1_epi16(low))
                           : _mm_cmplt_epi16(_mm_sub_epi16(s, one), _mm_set1_epi16(static_cast<std::int16_t>(-low)));
  return (LaneBits(mask) & 0x0F) != 0;
}

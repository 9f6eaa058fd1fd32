// Row primitives of the 256-bit edgel forms, sixteen 16-bit lanes per step.
// The 256-bit pack and unpack instructions work within each 128-bit half, so
// every sequence below pairs them such that lane i still holds column x + i.
// A row that is not a multiple of sixteen long ends with one more block that
// overlaps the previous one: overlapping lanes get the same values again
// (magnitudes) or are masked out (columns), so nothing right of the row is
// read or written. Only intrinsics and local helpers are used here, so no code
// built for AVX2 is shared with the rest of the library.
#include <immintrin.h>

#include "edgels/edgel_row_blocks.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_tables.h"

namespace {

__m256i Load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
__m256i Load(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// All ones in the lanes where a >= b, unsigned.
__m256i AtLeast(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(_mm256_max_epu16(a, b), a); }

// One bit per lane (bit i for lane i) from a lane mask: the in-half pack puts
// lanes 0-7 in bytes 0-7 and lanes 8-15 in bytes 16-23.
std::uint32_t LaneBits(__m256i mask) {
  const auto bytes = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(mask, _mm256_setzero_si256())));
  return (bytes & 0xFFu) | ((bytes >> 8) & 0xFF00u);
}

// The pretest masks as plain data, so that no library code is called here.
constexpr std::uint8_t kRingMasks[8] = {RingTestMasks[0], RingTestMasks[1], RingTestMasks[2], RingTestMasks[3],
                                        RingTestMasks[4], RingTestMasks[5], RingTestMasks[6], RingTestMasks[7]};

// Lane bits of the sixteen pixels from p[0] on that pass the low threshold and
// the ring pretest; reads p[-1] .. p[16] of the three rows.
std::uint32_t OctantBlockBits(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                              __m256i low) {
  const __m256i m = Load(row);
  const __m256i passesLow = AtLeast(m, low);
  if (_mm256_testz_si256(passesLow, passesLow)) return 0;
  // Ring bits clockwise from NW, in the bit order of the ring code.
  const __m256i ring[8] = {AtLeast(m, Load(above - 1)), AtLeast(m, Load(above)),     AtLeast(m, Load(above + 1)),
                           AtLeast(m, Load(row + 1)),   AtLeast(m, Load(below + 1)), AtLeast(m, Load(below)),
                           AtLeast(m, Load(below - 1)), AtLeast(m, Load(row - 1))};
  __m256i pretest = _mm256_setzero_si256();
  for (const std::uint8_t mask : kRingMasks) {
    __m256i all = _mm256_set1_epi16(-1);
    for (int bit = 0; bit < 8; ++bit)
      if ((mask >> bit) & 1) all = _mm256_and_si256(all, ring[bit]);
    pretest = _mm256_or_si256(pretest, all);
  }
  return LaneBits(_mm256_and_si256(passesLow, pretest));
}

}  // namespace

void SquaredMagnitudeRowAvx2(const std::int16_t* dx, const std::int16_t* dy, std::uint16_t* m, std::int64_t count) {
  if (count < 16) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t s = (std::int64_t{dx[i]} * dx[i] + std::int64_t{dy[i]} * dy[i]) >> 6;
      m[i] = static_cast<std::uint16_t>(s < 32767 ? s : 32767);
    }
    return;
  }
  auto block = [&](std::int64_t i) {
    const __m256i x = Load(dx + i);
    const __m256i y = Load(dy + i);
    // dx^2 + dy^2 as a 32-bit pair sum: only -32768 in both wraps, to 2^31,
    // which the logical shift still reads as unsigned; the pack saturates.
    // Unpack and pack both stay within each half, so the lanes come back in
    // column order.
    const __m256i lo = _mm256_unpacklo_epi16(x, y);
    const __m256i hi = _mm256_unpackhi_epi16(x, y);
    const __m256i slo = _mm256_srli_epi32(_mm256_madd_epi16(lo, lo), 6);
    const __m256i shi = _mm256_srli_epi32(_mm256_madd_epi16(hi, hi), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + i), _mm256_packs_epi32(slo, shi));
  };
  std::int64_t i = 0;
  for (; i + 16 <= count; i += 16) block(i);
  if (i < count) block(count - 16);
}

std::int64_t ColumnsAtLeastAvx2(const std::uint16_t* row, std::int64_t first, std::int64_t end, std::uint16_t threshold,
                                std::int32_t* columns) {
  if (end - first < 16) {
    std::int64_t n = 0;
    for (std::int64_t x = first; x < end; ++x)
      if (row[x] >= threshold) columns[n++] = static_cast<std::int32_t>(x);
    return n;
  }
  const __m256i t = _mm256_set1_epi16(static_cast<short>(threshold));
  return CollectColumns<16>(first, end, columns, [&](std::int64_t x) { return LaneBits(AtLeast(Load(row + x), t)); });
}

std::int64_t OctantCandidateColumnsAvx2(const std::uint16_t* above, const std::uint16_t* row,
                                        const std::uint16_t* below, std::int64_t first, std::int64_t end,
                                        std::uint16_t low, std::int32_t* columns) {
  const __m256i t = _mm256_set1_epi16(static_cast<short>(low));
  if (end - first >= 16) {
    return CollectColumns<16>(first, end, columns,
                              [&](std::int64_t x) { return OctantBlockBits(above + x, row + x, below + x, t); });
  }
  return CollectShortRowColumns<16>(above, row, below, first, end, columns,
                                    [&](const std::uint16_t* a, const std::uint16_t* r, const std::uint16_t* b) {
                                      return OctantBlockBits(a, r, b, t);
                                    });
}

const EdgelRowKernels kEdgelRows256{SquaredMagnitudeRowAvx2, ColumnsAtLeastAvx2, OctantCandidateColumnsAvx2};

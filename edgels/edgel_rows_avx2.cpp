// Row primitives of the 256-bit edgel forms, sixteen 16-bit lanes per step.
// The 256-bit pack and unpack instructions work within each 128-bit half, so
// every sequence below pairs them such that lane i still holds column x + i.
#include <immintrin.h>

#include <algorithm>
#include <type_traits>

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

namespace {

// The arctangent table index t of eight gradients, as the scalar rule forms
// it, from the larger and the smaller limited component (32-bit lanes,
// 0 .. 32767): the smaller over the larger normalised into 128..255 by one
// shift, times the reciprocal table's entry; 0 .. 64.
[[gnu::always_inline]] inline __m256i TableRatios(__m256i big, __m256i small) {
  // floor(log2(big)) from the exponent of its exact float; big = 0 gives a
  // shift that clears everything, and so t = 0.
  const __m256i log2 =
      _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(big)), 23), _mm256_set1_epi32(127));
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i left = _mm256_max_epi32(_mm256_sub_epi32(seven, log2), _mm256_setzero_si256());
  const __m256i right = _mm256_max_epi32(_mm256_sub_epi32(log2, seven), _mm256_setzero_si256());
  const __m256i nb = _mm256_srlv_epi32(_mm256_sllv_epi32(big, left), right);
  const __m256i ns = _mm256_srlv_epi32(_mm256_sllv_epi32(small, left), right);
  // R[nb] = 65536 / nb rounded half up, for nb in 128 .. 255 formed in single
  // precision: no quotient there lies within 0.001 of a half, far beyond the
  // division's rounding, so the float sum truncates to the table's entry.
  // nb = 0 (with ns = 0) gives the integer indefinite, which ns cancels.
  const __m256i reciprocal = _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_div_ps(_mm256_set1_ps(65536.0f), _mm256_cvtepi32_ps(nb)), _mm256_set1_ps(0.5f)));
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(reciprocal, ns), _mm256_set1_epi32(561)), 10);
}

// ArctanTable[t] of sixteen bytes t in 0 .. 64 by byte shuffles of its first
// 80 entries, sixteen at a time: a shuffle index of t - 16k raised by 0x70 with
// saturation keeps its low four bits inside chunk k and has its top bit (which
// gives 0) set outside it.
[[gnu::always_inline]] inline __m128i ArctanBytes(__m128i t) {
  __m128i a = _mm_setzero_si128();
  for (int k = 0; k < 5; ++k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ArctanTable.data() + 16 * k));
    const __m128i index = _mm_adds_epu8(_mm_sub_epi8(t, _mm_set1_epi8(static_cast<char>(16 * k))), _mm_set1_epi8(0x70));
    a = _mm_or_si128(a, _mm_shuffle_epi8(chunk, index));
  }
  return a;
}

// 16-bit byte lanes of a natural-order 16-lane vector packed to 16 bytes.
[[gnu::always_inline]] inline __m128i PackBytes(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
}

// The table angles of sixteen gradients (16-bit lanes in column order): the
// index t of each half, the arctangent of the flat side (the table's steep half
// is 64 minus its flat half), then the quadrant.
[[gnu::always_inline]] inline __m256i TableAngles(__m256i gx, __m256i gy) {
  // |-32768| is 32768 as unsigned, limited to 32767 like the scalar rule.
  const __m256i limit = _mm256_set1_epi16(32767);
  const __m256i ax = _mm256_min_epu16(_mm256_abs_epi16(gx), limit);
  const __m256i ay = _mm256_min_epu16(_mm256_abs_epi16(gy), limit);
  const __m256i steep = _mm256_cmpgt_epi16(ay, ax);
  // The larger and the smaller component zero-extended to 32-bit lanes in the
  // order the in-half unpacks give: the low unpack holds columns 0-3 and 8-11,
  // the high one 4-7 and 12-15; the pack puts them back in column order.
  const __m256i big = _mm256_max_epu16(ax, ay);
  const __m256i small = _mm256_min_epu16(ax, ay);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = _mm256_packs_epi32(TableRatios(_mm256_unpacklo_epi16(big, zero), _mm256_unpacklo_epi16(small, zero)),
                                       TableRatios(_mm256_unpackhi_epi16(big, zero), _mm256_unpackhi_epi16(small, zero)));
  const __m256i flat = _mm256_cvtepu8_epi16(ArctanBytes(PackBytes(t)));
  const __m256i a0 = _mm256_blendv_epi8(flat, _mm256_sub_epi16(_mm256_set1_epi16(64), flat), steep);
  // dX >= 0, dY >= 0: -a0; dX >= 0, dY < 0: a0; dX < 0: 128 + a0 or 128 - a0.
  const __m256i xNegative = _mm256_cmpgt_epi16(_mm256_setzero_si256(), gx);
  const __m256i yNegative = _mm256_cmpgt_epi16(_mm256_setzero_si256(), gy);
  const __m256i negate = _mm256_cmpeq_epi16(xNegative, yNegative);
  const __m256i signedA0 = _mm256_sub_epi16(_mm256_xor_si256(a0, negate), negate);
  return _mm256_and_si256(_mm256_add_epi16(signedA0, _mm256_and_si256(xNegative, _mm256_set1_epi16(128))),
                          _mm256_set1_epi16(255));
}

// The four 32-bit weight pairs of one half's lanes (Half 0: the low unpack,
// columns 0-3 and 8-11; Half 1: the high one, columns 4-7 and 12-15), from the
// sixteen angle bytes of a block in column order, each folded into 0..127 as
// it is read: each lane's row of the table (four pairs, 16 bytes) loaded
// whole, the two columns of a 32-bit lane position side by side, and the four
// rows of each 128-bit half transposed, so that pair k of every lane lands in
// e[k] as a gather of pair k would put it. The indexes are read from the
// angle row as bytes, which keeps their extraction off the vector shuffle
// units and off the vector registers.
struct WeightPairs {
  __m256i e[4];
};
template <int Half>
[[gnu::always_inline]] inline WeightPairs LoadWeightPairs(const std::uint8_t* angles) {
  // Read as volatile so that the compiler takes each index from memory
  // rather than extracting it from a vector register that holds the angles.
  const volatile std::uint8_t* index = angles;
  const auto row = [&](int column) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(DirectionWeightTable[index[column] & 127].data()));
  };
  constexpr int c = 4 * Half;
  const __m256i r0 = _mm256_set_m128i(row(c + 8), row(c + 0));
  const __m256i r1 = _mm256_set_m128i(row(c + 9), row(c + 1));
  const __m256i r2 = _mm256_set_m128i(row(c + 10), row(c + 2));
  const __m256i r3 = _mm256_set_m128i(row(c + 11), row(c + 3));
  const __m256i pairs01 = _mm256_unpacklo_epi32(r0, r1);  // pairs 0 and 1 of rows 0, 1
  const __m256i pairs01b = _mm256_unpacklo_epi32(r2, r3);
  const __m256i pairs23 = _mm256_unpackhi_epi32(r0, r1);  // pairs 2 and 3 of rows 0, 1
  const __m256i pairs23b = _mm256_unpackhi_epi32(r2, r3);
  WeightPairs w;
  w.e[0] = _mm256_unpacklo_epi64(pairs01, pairs01b);
  w.e[1] = _mm256_unpackhi_epi64(pairs01, pairs01b);
  w.e[2] = _mm256_unpacklo_epi64(pairs23, pairs23b);
  w.e[3] = _mm256_unpackhi_epi64(pairs23, pairs23b);
  return w;
}

}  // namespace

namespace {

// The neighbour magnitudes of sixteen pixels in pairs, by side: the upper side
// of a folded angle below 64 is (N, NE) and (C, E), from 64 on (NW, N) and
// (W, C); the lower side the mirror, (SW, S) and (W, C), or (S, SE) and (C, E).
// Each pair meets one 32-bit pair of its direction weight row.
struct SidePairs {
  __m256i up1a, up1b, up2a, up2b, lo1a, lo1b, lo2a, lo2b;
};
[[gnu::always_inline]] inline SidePairs SelectPairs(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below, __m256i m,
                      __m256i firstAxis) {
  const __m256i aw = Lanes16::Load(above - 1), ac = Lanes16::Load(above), ae = Lanes16::Load(above + 1);
  const __m256i rw = Lanes16::Load(row - 1), re = Lanes16::Load(row + 1);
  const __m256i bw = Lanes16::Load(below - 1), bc = Lanes16::Load(below), be = Lanes16::Load(below + 1);
  return {_mm256_blendv_epi8(aw, ac, firstAxis), _mm256_blendv_epi8(ac, ae, firstAxis),
          _mm256_blendv_epi8(rw, m, firstAxis),  _mm256_blendv_epi8(m, re, firstAxis),
          _mm256_blendv_epi8(bc, bw, firstAxis), _mm256_blendv_epi8(be, bc, firstAxis),
          _mm256_blendv_epi8(m, rw, firstAxis),  _mm256_blendv_epi8(re, m, firstAxis)};
}

// The 32-bit lanes of one half (0: the low unpack, 1: the high one) of a and
// b interleaved, or of a zero-extended when b is zero.
template <int Half>
[[gnu::always_inline]] inline __m256i Pair(__m256i a, __m256i b) {
  if constexpr (Half == 0) return _mm256_unpacklo_epi16(a, b);
  else return _mm256_unpackhi_epi16(a, b);
}

// a * w.lo + b * w.hi of one half. Magnitudes below 32768 take the signed
// pairwise multiply-add, which is then exact; magnitudes of the full 16-bit
// range are multiplied as 32-bit values (the weights are 0 .. 16384).
template <bool FullRange, int Half>
[[gnu::always_inline]] inline __m256i PairProduct(__m256i a, __m256i b, __m256i w) {
  if constexpr (!FullRange) {
    return _mm256_madd_epi16(Pair<Half>(a, b), w);
  } else {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wLow = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 16);
    const __m256i wHigh = _mm256_srai_epi32(w, 16);
    return _mm256_add_epi32(_mm256_mullo_epi32(Pair<Half>(a, zero), wLow),
                            _mm256_mullo_epi32(Pair<Half>(b, zero), wHigh));
  }
}

// Upper and lower weighted sums of one half, in units of 1/16384, from the
// block's angle bytes in column order.
template <bool FullRange, int Half>
[[gnu::always_inline]] inline void HalfSums(const SidePairs& p, const std::uint8_t* angles, __m256i& up,
                                            __m256i& lo) {
  const WeightPairs w = LoadWeightPairs<Half>(angles);
  up = _mm256_add_epi32(PairProduct<FullRange, Half>(p.up1a, p.up1b, w.e[0]),
                        PairProduct<FullRange, Half>(p.up2a, p.up2b, w.e[2]));
  lo = _mm256_add_epi32(PairProduct<FullRange, Half>(p.lo1a, p.lo1b, w.e[1]),
                        PairProduct<FullRange, Half>(p.lo2a, p.lo2b, w.e[3]));
}

// Appends the lanes of `bits` as columns x + lane with their two values per
// half (values[half][0] upper, [1] lower). Lane p sits in the low unpack when
// bit 2 of p is clear, at slot (p & 3) + 4 * (p >> 3).
std::int64_t AppendKept(std::uint32_t bits, std::int64_t x, const __m256i (&values)[2][2], std::int32_t* columns,
                        std::int32_t* upper, std::int32_t* lower) {
  alignas(32) std::int32_t u[2][8], l[2][8];
  for (int half = 0; half < 2; ++half) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(u[half]), values[half][0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l[half]), values[half][1]);
  }
  std::int64_t n = 0;
  while (bits != 0) {
    const int lane = __builtin_ctz(bits);
    bits &= bits - 1;
    const int half = (lane >> 2) & 1;
    const int slot = (lane & 3) | ((lane >> 1) & 4);
    columns[n] = static_cast<std::int32_t>(x + lane);
    upper[n] = u[half][slot];
    lower[n] = l[half][slot];
    ++n;
  }
  return n;
}

// For each 8-bit lane mask, the indexes of its set lanes, lowest first, as
// bytes (the unused tail repeats lane 0 and is overwritten or never read).
struct CompressTable {
  std::uint64_t lanes[256];
};
constexpr CompressTable MakeCompressTable() {
  CompressTable t{};
  for (int mask = 0; mask < 256; ++mask) {
    std::uint64_t packed = 0;
    int n = 0;
    for (int lane = 0; lane < 8; ++lane)
      if ((mask >> lane) & 1) packed |= static_cast<std::uint64_t>(lane) << (8 * n++);
    t.lanes[mask] = packed;
  }
  return t;
}
alignas(64) constexpr CompressTable kCompress = MakeCompressTable();

// Eight columns' values of a block, 8 * Group .. + 7, moved to the front of
// the outputs at n by one lane permutation and stored whole; answers n plus
// their number. The low unpack holds columns 0-3 and 8-11, the high one 4-7
// and 12-15.
template <int Group>
[[gnu::always_inline]] inline std::int64_t AppendKeptGroup(std::uint32_t bits, std::int64_t x,
                                                           const __m256i (&values)[2][2], std::int64_t n,
                                                           std::int32_t* columns, std::int32_t* upper,
                                                           std::int32_t* lower) {
  constexpr int kSelect = Group == 0 ? 0x20 : 0x31;
  const __m256i up = _mm256_permute2x128_si256(values[0][0], values[1][0], kSelect);
  const __m256i lo = _mm256_permute2x128_si256(values[0][1], values[1][1], kSelect);
  const std::uint32_t mask = (bits >> (8 * Group)) & 0xFFu;
  const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kCompress.lanes[mask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + n),
                      _mm256_add_epi32(index, _mm256_set1_epi32(static_cast<std::int32_t>(x + 8 * Group))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper + n), _mm256_permutevar8x32_epi32(up, index));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + n), _mm256_permutevar8x32_epi32(lo, index));
  return n + __builtin_popcount(mask);
}

// AppendKept for a block all of whose lanes are fresh, without a branch per
// kept lane: eight entries stored at a time, those past the kept ones scratch
// that the next block overwrites. A block at x that ends by `end` writes below
// index x - first + 16 <= end - first.
[[gnu::always_inline]] inline std::int64_t AppendKeptWhole(std::uint32_t bits, std::int64_t x,
                                                           const __m256i (&values)[2][2], std::int32_t* columns,
                                                           std::int32_t* upper, std::int32_t* lower) {
  return AppendKeptGroup<1>(bits, x, values, AppendKeptGroup<0>(bits, x, values, 0, columns, upper, lower), columns,
                            upper, lower);
}

// A magnitude-and-angle block with this many candidates or fewer is cheaper
// examined one candidate at a time: its candidates are answered undecided,
// marked by an upper value of -1 (the sums and values are never negative).
// The X/Y rows decide every block with a candidate: their angles take byte
// shuffles, no gathers, and a block is decided faster than even one
// candidate is examined alone.
constexpr int kSparseCandidates = 4;

std::int64_t AppendUndecided(std::uint32_t bits, std::int64_t x, std::int32_t* columns, std::int32_t* upper) {
  std::int64_t n = 0;
  while (bits != 0) {
    columns[n] = static_cast<std::int32_t>(x + __builtin_ctz(bits));
    upper[n++] = -1;
    bits &= bits - 1;
  }
  return n;
}

// Walks [first, end), end - first >= 16, in blocks of sixteen, the last one
// moved left to end at `end`; `block(x, fresh, out)` appends the kept columns
// of the block at x among the lanes in `fresh` and answers their number.
// `whole` tells the blocks of sixteen fresh lanes that end by `end` from the
// last, moved block.
template <class Block>
std::int64_t WalkDecidedBlocks(std::int64_t first, std::int64_t end, Block&& block) {
  std::int64_t n = 0;
  std::int64_t x = first;
  for (; x + 16 <= end; x += 16) n += block(x, 0xFFFFu, n, std::true_type{});
  if (x < end) n += block(end - 16, 0xFFFFu & ~((std::uint32_t{1} << (x - (end - 16))) - 1), n, std::false_type{});
  return n;
}

// One half of an X/Y block: the upper and lower sums and the lanes they keep.
// Ties are kept on both sides; the upper side even admits one unit more.
template <int Half>
[[gnu::always_inline]] inline void XYHalf(const SidePairs& pairs, const std::uint8_t* angles, __m256i m,
                                          __m256i (&sums)[2], __m256i& kept) {
  HalfSums<false, Half>(pairs, angles, sums[0], sums[1]);
  const __m256i centre = _mm256_slli_epi32(Pair<Half>(m, _mm256_setzero_si256()), 14);
  const __m256i rejected = _mm256_or_si256(_mm256_cmpgt_epi32(sums[1], centre),
                                           _mm256_cmpgt_epi32(sums[0], _mm256_add_epi32(centre, _mm256_set1_epi32(1))));
  kept = _mm256_andnot_si256(rejected, _mm256_set1_epi32(-1));
}

// One half of a magnitude-and-angle block: the neighbour values rounded with
// a quarter of the weight scale; kept when at or above the lower one and above
// the upper one.
template <int Half>
[[gnu::always_inline]] inline void ContourHalf(const SidePairs& pairs, const std::uint8_t* angles, __m256i m,
                                               __m256i (&values)[2], __m256i& kept) {
  const __m256i rounding = _mm256_set1_epi32(4096);
  __m256i up, lo;
  HalfSums<true, Half>(pairs, angles, up, lo);
  values[0] = _mm256_srai_epi32(_mm256_add_epi32(up, rounding), 14);
  values[1] = _mm256_srai_epi32(_mm256_add_epi32(lo, rounding), 14);
  const __m256i centre = Pair<Half>(m, _mm256_setzero_si256());
  kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(values[1], centre), _mm256_cmpgt_epi32(centre, values[0]));
}

}  // namespace

[[gnu::flatten]] std::int64_t XYKeptColumnsAvx2(const std::int16_t* dx, const std::int16_t* dy, const std::uint16_t* above,
                               const std::uint16_t* row, const std::uint16_t* below, std::uint8_t* angle,
                               std::int64_t first, std::int64_t end, std::uint16_t threshold, std::int32_t* columns,
                               std::int32_t* upper, std::int32_t* lower) {
  const __m256i t = Lanes16::Splat(threshold);
  // The row in two passes: the candidates' angles of every block first, then every
  // block decided from the angles just written. A block taken in one pass is one long
  // chain of dependent steps (angle, weights, sums, compaction) of more instructions
  // than the processor holds for two blocks, so the blocks hardly overlapped; each
  // pass's chain is about half as long and the blocks of a pass overlap.
  WalkDecidedBlocks(first, end, [&](std::int64_t x, std::uint32_t fresh, std::int64_t, auto) -> std::int64_t {
    const __m256i candidate = Lanes16::AtLeast(Lanes16::Load(row + x), t);
    if (Lanes16::IsZero(candidate)) return 0;
    if ((Lanes16::LaneBits(candidate) & fresh) == 0) return 0;
    const __m256i gx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dx + x));
    const __m256i gy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dy + x));
    // The angles of the candidates; the other bytes keep their values.
    auto* out = reinterpret_cast<__m128i*>(angle + x);
    _mm_storeu_si128(out, _mm_blendv_epi8(_mm_loadu_si128(out), PackBytes(TableAngles(gx, gy)),
                                          PackBytes(_mm256_srli_epi16(candidate, 8))));
    return 0;
  });
  return WalkDecidedBlocks(first, end, [&](std::int64_t x, std::uint32_t fresh, std::int64_t at,
                                           [[maybe_unused]] auto whole) -> std::int64_t {
    const __m256i m = Lanes16::Load(row + x);
    const __m256i candidate = Lanes16::AtLeast(m, t);
    if (Lanes16::IsZero(candidate)) return 0;
    if ((Lanes16::LaneBits(candidate) & fresh) == 0) return 0;
    // The lanes that are no candidates read whatever angle bytes the row holds: their
    // sums are computed and never kept.
    const __m128i angleBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(angle + x));
    const __m256i firstAxis = _mm256_cmpeq_epi16(
        _mm256_and_si256(_mm256_cvtepu8_epi16(angleBytes), _mm256_set1_epi16(64)), _mm256_setzero_si256());
    const SidePairs pairs = SelectPairs(above + x, row + x, below + x, m, firstAxis);
    __m256i sums[2][2];
    __m256i kept[2];
    XYHalf<0>(pairs, angle + x, m, sums[0], kept[0]);
    XYHalf<1>(pairs, angle + x, m, sums[1], kept[1]);
    const std::uint32_t bits =
        Lanes16::LaneBits(_mm256_and_si256(_mm256_packs_epi32(kept[0], kept[1]), candidate)) & fresh;
    if constexpr (decltype(whole)::value) return AppendKeptWhole(bits, x, sums, columns + at, upper + at, lower + at);
    return bits == 0 ? 0 : AppendKept(bits, x, sums, columns + at, upper + at, lower + at);
  });
}

[[gnu::flatten]] std::int64_t ContourKeptColumnsAvx2(const std::uint16_t* above, const std::uint16_t* row, const std::uint16_t* below,
                                    const std::uint8_t* angle, std::int64_t first, std::int64_t end,
                                    std::uint16_t threshold, std::int32_t* columns, std::int32_t* upper,
                                    std::int32_t* lower) {
  const __m256i t = Lanes16::Splat(threshold);
  return WalkDecidedBlocks(first, end, [&](std::int64_t x, std::uint32_t fresh, std::int64_t at,
                                           [[maybe_unused]] auto whole) -> std::int64_t {
    const __m256i m = Lanes16::Load(row + x);
    const __m256i candidate = Lanes16::AtLeast(m, t);
    if (Lanes16::IsZero(candidate)) return 0;
    const std::uint32_t candidates = Lanes16::LaneBits(candidate) & fresh;
    if (__builtin_popcount(candidates) <= kSparseCandidates)
      return AppendUndecided(candidates, x, columns + at, upper + at);
    const __m256i angles = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(angle + x)));
    const __m256i firstAxis =
        _mm256_cmpeq_epi16(_mm256_and_si256(angles, _mm256_set1_epi16(64)), _mm256_setzero_si256());
    const SidePairs pairs = SelectPairs(above + x, row + x, below + x, m, firstAxis);
    __m256i values[2][2];
    __m256i kept[2];
    ContourHalf<0>(pairs, angle + x, m, values[0], kept[0]);
    ContourHalf<1>(pairs, angle + x, m, values[1], kept[1]);
    const std::uint32_t bits =
        Lanes16::LaneBits(_mm256_and_si256(_mm256_packs_epi32(kept[0], kept[1]), candidate)) & fresh;
    if constexpr (decltype(whole)::value) return AppendKeptWhole(bits, x, values, columns + at, upper + at, lower + at);
    return bits == 0 ? 0 : AppendKept(bits, x, values, columns + at, upper + at, lower + at);
  });
}

namespace {

// The offset bytes of eight kept pixels from their terms. A zero divisor (its
// numerator is 0 too) divides by 1 and takes 65 after.
void EightOffsetBytes(const std::int32_t* n, const std::int32_t* d, std::uint8_t* out) {
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i divisor = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(n))),
                                 _mm256_cvtepi32_ps(_mm256_max_epi32(divisor, one)));
  const __m256i b = _mm256_blendv_epi8(_mm256_add_epi32(_mm256_cvttps_epi32(q), one), _mm256_set1_epi32(65),
                                       _mm256_cmpeq_epi32(divisor, _mm256_setzero_si256()));
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

}  // namespace

// A tail shorter than eight goes through a copy padded with zero terms, so that
// nothing past `count` is read or written.
void KeptOffsetBytesAvx2(const std::int32_t* n, const std::int32_t* d, std::int64_t count, std::uint8_t* bytes) {
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) EightOffsetBytes(n + i, d + i, bytes + i);
  if (i == count) return;
  std::int32_t tailN[8] = {}, tailD[8] = {};
  std::uint8_t tailBytes[8];
  std::copy(n + i, n + count, tailN);
  std::copy(d + i, d + count, tailD);
  EightOffsetBytes(tailN, tailD, tailBytes);
  std::copy(tailBytes, tailBytes + (count - i), bytes + i);
}

const EdgelRowKernels kEdgelRows256{SquaredMagnitudeRowAvx2, ColumnsAtLeastAvx2, OctantCandidateColumnsAvx2,
                                    XYKeptColumnsAvx2, ContourKeptColumnsAvx2, KeptOffsetBytesAvx2};

// 128-bit column passes of the Shen filter: eight 16-bit lanes per vector,
// 128 columns per step. Only SSE2 operations are used; the file is built for
// the processor level the 128-bit road is chosen on.
#include <emmintrin.h>

#include "filters/shen_band_passes.h"
#include "filters/shen_column_kernels.h"

namespace {

// Supplies the 128-bit operations on which the shared column templates in shen_columns are
// instantiated, with the same operation names as the 256-bit type so that one template body can
// serve both widths. It is stateless, and kLanes and kBytes tell the templates how far one vector
// reaches. The three entry points at the end forward to ColumnDerivative8, ColumnSmoothing and
// ColumnDerivative16 with this type.
struct Vector128 {
  using V = __m128i;
  static constexpr int kLanes = 8;
  static constexpr int kBytes = 16;

  // The address must be a multiple of 16 bytes, or the load faults.
  static V LoadAligned(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static V LoadUnaligned(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void StoreAligned(std::int16_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static void StoreUnaligned(std::int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // Eight 8-bit samples widened so that lane j holds column j.
  static V LoadWidened(const std::uint8_t* p) {
    // Loads only 8 bytes, then interleaves them with zeros; each zero becomes a high byte, so 200
    // widens to 0x00C8 and not to a negative lane.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  static V Set1(std::int16_t v) { return _mm_set1_epi16(v); }
  static V Set1x32(std::int32_t v) { return _mm_set1_epi32(v); }
  static V Set1Pair(std::int16_t even, std::int16_t odd) {
    // The even value lands in the low half of each 32-bit lane, where MultiplyAddPairs multiplies
    // it by the even lane of the other operand.
    return _mm_set1_epi32(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(odd)) << 16) | static_cast<std::uint16_t>(even)));
  }
  // All ones in the lanes j >= first.
  static V LanesFrom(int first) {
    // With first = 5 the compare is against 4, so lanes 5 to 7 are set; first = 8 gives an empty
    // mask.
    return _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                           _mm_set1_epi16(static_cast<std::int16_t>(first - 1)));
  }
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  // Clamps to -32768..32767, whereas Add wraps: 32767 + 1 stays 32767 here.
  static V AddSaturate(V a, V b) { return _mm_adds_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  // Treats lanes as 0 to 65535: 0xFFFF times 2 gives 1, while the signed MulHigh gives -1.
  static V MulHighUnsigned(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V MulHigh(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static V MulLow(V a, V b) { return _mm_mullo_epi16(a, b); }
  // Each 32-bit lane receives a0 b0 + a1 b1, the sum of two adjacent full products.
  static V MultiplyAddPairs(V a, V b) { return _mm_madd_epi16(a, b); }
  // Yields a0 b0 a1 b1 up to a3 b3, and UnpackHigh16 the rest, so Pack32 of results from the low
  // and high parts restores lane order.
  static V UnpackLow16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V UnpackHigh16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V Pack32(V a, V b) { return _mm_packs_epi32(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  template <int n>
  static V ShiftLeft(V v) {
    return _mm_slli_epi16(v, n);
  }
  template <int n>
  static V ShiftRight(V v) {
    // Copies the sign bit in, which rounds towards minus infinity: -3 shifted by 1 gives -2.
    return _mm_srai_epi16(v, n);
  }
  template <int n>
  static V ShiftRightLogical(V v) {
    // Fills with zeros, so a negative lane turns positive: -2 shifted by 1 gives 32767.
    return _mm_srli_epi16(v, n);
  }
  template <int n>
  static V ShiftLeft32(V v) {
    return _mm_slli_epi32(v, n);
  }
  template <int n>
  static V ShiftRight32(V v) {
    return _mm_srai_epi32(v, n);
  }
  static V ShiftRightBy(V v, int n) { return _mm_sra_epi16(v, _mm_cvtsi32_si128(n)); }
  // A count above 15 clears every lane.
  static V ShiftLeftBy(V v, int n) { return _mm_sll_epi16(v, _mm_cvtsi32_si128(n)); }
  static V ShiftRight32By(V v, int n) { return _mm_sra_epi32(v, _mm_cvtsi32_si128(n)); }
};

}  // namespace

void ShenColumnDerivativeSse2(const FilterKernelSet&, const ShenPassBlock& block) {
  shen_columns::ColumnDerivative8<Vector128>(block);
}

void ShenColumnSmoothingSse2(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                             std::int64_t a, std::int64_t, std::int64_t multiplier, std::uint8_t shift,
                             std::uint8_t shortcut) {
  shen_columns::ColumnSmoothing<Vector128>(buffer, width, height, pitch, a, multiplier, shift, shortcut);
}

void ShenColumnDerivative16Sse2(const FilterKernelSet&, const ShenPassBlock& block) {
  shen_columns::ColumnDerivative16<Vector128>(block);
}

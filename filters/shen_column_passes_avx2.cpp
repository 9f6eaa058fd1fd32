// 256-bit column passes of the Shen filter: sixteen 16-bit lanes per vector,
// 128 columns per step; the same values as the 128-bit passes.
#include <immintrin.h>

#include "filters/shen_band_passes.h"
#include "filters/shen_column_kernels.h"

namespace {

// Supplies the 256-bit operations on which the shared column templates in shen_columns are
// instantiated, so the algorithm is written once and this type settles only the vector width and
// the instructions. It holds no state: every operation is a static wrapper around intrinsics. The
// two entry points at the end pass their arguments on to ColumnDerivative8 and ColumnSmoothing
// with this type, and must run only on a processor with AVX2.
struct Vector256 {
  using V = __m256i;
  static constexpr int kLanes = 16;
  static constexpr int kBytes = 32;

  // The address must be a multiple of 32 bytes, or the load faults; LoadUnaligned takes any
  // address.
  static V LoadAligned(const std::int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static V LoadUnaligned(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void StoreAligned(std::int16_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  static void StoreUnaligned(std::int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // Sixteen 8-bit samples widened so that lane j holds column j.
  static V LoadWidened(const std::uint8_t* p) {
    // Reads exactly 16 bytes and zero-extends them across both halves, so samples 0 to 255 stay
    // non-negative in signed lanes.
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static V Set1(std::int16_t v) { return _mm256_set1_epi16(v); }
  static V Set1x32(std::int32_t v) { return _mm256_set1_epi32(v); }
  static V Set1Pair(std::int16_t even, std::int16_t odd) {
    // The casts through uint16_t keep a negative even value from spreading its sign into the odd
    // half: even = -1, odd = 2 gives 0x0002FFFF.
    return _mm256_set1_epi32(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(odd)) << 16) | static_cast<std::uint16_t>(even)));
  }
  static V LanesFrom(int first) {
    // The compare is a strict greater-than, hence first - 1: first = 3 sets lanes 3 to 15, 0 sets
    // all lanes and 16 none.
    return _mm256_cmpgt_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                              _mm256_set1_epi16(static_cast<std::int16_t>(first - 1)));
  }
  static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  static V AddSaturate(V a, V b) { return _mm256_adds_epi16(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V MulHighUnsigned(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V MulHigh(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  static V MulLow(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V MultiplyAddPairs(V a, V b) { return _mm256_madd_epi16(a, b); }
  // Unpack and pack both work within 128-bit halves, so a pack of the two
  // unpacked halves puts every lane back in its place.
  static V UnpackLow16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHigh16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  // Narrows with signed saturation, so 40000 becomes 32767 instead of wrapping.
  static V Pack32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  // The complement applies to the first operand, (~a) & b, so the operands can't be swapped.
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  template <int n>
  static V ShiftLeft(V v) {
    return _mm256_slli_epi16(v, n);
  }
  template <int n>
  static V ShiftRight(V v) {
    return _mm256_srai_epi16(v, n);
  }
  template <int n>
  static V ShiftRightLogical(V v) {
    return _mm256_srli_epi16(v, n);
  }
  template <int n>
  static V ShiftLeft32(V v) {
    return _mm256_slli_epi32(v, n);
  }
  template <int n>
  static V ShiftRight32(V v) {
    return _mm256_srai_epi32(v, n);
  }
  // One run-time count serves all lanes; a count above 15 leaves only copies of the sign bit.
  static V ShiftRightBy(V v, int n) { return _mm256_sra_epi16(v, _mm_cvtsi32_si128(n)); }
  static V ShiftLeftBy(V v, int n) { return _mm256_sll_epi16(v, _mm_cvtsi32_si128(n)); }
  static V ShiftRight32By(V v, int n) { return _mm256_sra_epi32(v, _mm_cvtsi32_si128(n)); }
};

}  // namespace

void ShenColumnDerivativeAvx2(const FilterKernelSet&, const ShenPassBlock& block) {
  shen_columns::ColumnDerivative8<Vector256>(block);
}

// The results go back into buffer, the only image pointer passed.
void ShenColumnSmoothingAvx2(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                             std::int64_t a, std::int64_t, std::int64_t multiplier, std::uint8_t shift,
                             std::uint8_t shortcut) {
  shen_columns::ColumnSmoothing<Vector256>(buffer, width, height, pitch, a, multiplier, shift, shortcut);
}

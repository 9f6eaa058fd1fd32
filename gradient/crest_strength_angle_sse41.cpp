// The 128-bit crest kernel, eight 16-bit lanes per step: exact integer square root
// digit by digit and a 16-bit vectoring CORDIC, every lane operation wrapping.
#include <smmintrin.h>

#include "gradient/crest_strength_angle.h"

namespace {

__m128i Load(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// -1 in the lanes where v < 0, +1 elsewhere.
__m128i Sign(__m128i v) { return _mm_or_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16(1)); }

// v * s for s = +1 or -1 in every lane (wrapping).
__m128i Times(__m128i v, __m128i s) { return _mm_sign_epi16(v, s); }

__m128i Clamp(__m128i v) {
  return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(kCrestSecondDerivativeLimit)),
                       _mm_set1_epi16(-kCrestSecondDerivativeLimit));
}

}  // namespace

void CrestStrengthAngleRowSse41(const std::int16_t* xx, const std::int16_t* yy, const std::int16_t* xy,
                                std::int16_t* strength, std::uint8_t* angle, std::int64_t count, bool writeStrength,
                                bool writeAngle, std::uint32_t magnitudeType) {
  static const std::int16_t kArctangents[7] = {4096, 2418, 1277, 648, 325, 162, 81};
  for (std::int64_t i = 0; i + 8 <= count; i += 8) {
    const __m128i a = Clamp(Load(xx + i));
    const __m128i b = Clamp(Load(yy + i));
    const __m128i c = Clamp(Load(xy + i));
    const __m128i d = _mm_srai_epi16(_mm_sub_epi16(a, b), 1);
    // q = (c^2 + d^2) >> 6 in 32 bits, at most 32767.
    const __m128i c2lo = _mm_mullo_epi16(c, c), c2hi = _mm_mulhi_epi16(c, c);
    const __m128i d2lo = _mm_mullo_epi16(d, d), d2hi = _mm_mulhi_epi16(d, d);
    __m128i q0 = _mm_add_epi32(_mm_unpacklo_epi16(c2lo, c2hi), _mm_unpacklo_epi16(d2lo, d2hi));
    __m128i q1 = _mm_add_epi32(_mm_unpackhi_epi16(c2lo, c2hi), _mm_unpackhi_epi16(d2lo, d2hi));
    q0 = _mm_min_epi32(_mm_srai_epi32(q0, 6), _mm_set1_epi32(32767));
    q1 = _mm_min_epi32(_mm_srai_epi32(q1, 6), _mm_set1_epi32(32767));
    __m128i q = _mm_packs_epi32(q0, q1);
    // Exact integer square root, one binary digit at a time.
    __m128i r = _mm_setzero_si128();
    for (int k = 128; k >= 1; k >>= 1) {
      const __m128i kk = _mm_set1_epi16(static_cast<std::int16_t>(k));
      const __m128i t = _mm_mullo_epi16(_mm_add_epi16(_mm_add_epi16(r, r), kk), kk);
      const __m128i take = _mm_cmpgt_epi16(t, q);  // all ones where q < t
      q = _mm_sub_epi16(q, _mm_andnot_si128(take, t));
      r = _mm_add_epi16(r, _mm_andnot_si128(take, kk));
    }
    const __m128i s = _mm_slli_epi16(_mm_add_epi16(a, b), 4);
    const __m128i root = _mm_slli_epi16(r, 8);
    const __m128i lambda = _mm_add_epi16(s, Times(root, Sign(s)));
    if (writeStrength) {
      __m128i v = lambda;
      if (magnitudeType == 1) {
        const __m128i h = _mm_mulhi_epi16(lambda, lambda);
        v = Times(_mm_add_epi16(h, h), Sign(lambda));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(strength + i), v);
    }
    if (writeAngle) {
      const __m128i l = _mm_srai_epi16(lambda, 5);
      const __m128i u = _mm_sub_epi16(l, a);
      const __m128i v = _mm_sub_epi16(l, b);
      // |u| > |v| strictly: (c, u); else (v, c).
      const __m128i firstForm = _mm_cmpgt_epi16(_mm_abs_epi16(u), _mm_abs_epi16(v));
      const __m128i x = _mm_blendv_epi8(v, c, firstForm);
      const __m128i y = _mm_blendv_epi8(c, u, firstForm);
      // t = -1 when y > 0, else +1.
      const __m128i t = _mm_or_si128(_mm_cmpgt_epi16(y, _mm_setzero_si128()), _mm_set1_epi16(1));
      __m128i X = _mm_slli_epi16(Times(x, t), 3);
      __m128i Y = _mm_sub_epi16(_mm_setzero_si128(), _mm_slli_epi16(Times(y, t), 3));
      __m128i sigma = Sign(Y);
      __m128i A = _mm_mullo_epi16(_mm_set1_epi16(8192), sigma);
      const __m128i X0 = X;
      X = Times(Y, sigma);
      Y = _mm_sub_epi16(_mm_setzero_si128(), Times(X0, sigma));
      for (int k = 0; k < 7; ++k) {
        sigma = Sign(Y);
        A = _mm_add_epi16(A, Times(_mm_set1_epi16(kArctangents[k]), sigma));
        const __m128i sx = _mm_sra_epi16(Times(Y, sigma), _mm_cvtsi32_si128(k));
        const __m128i sy = _mm_sra_epi16(Times(X, sigma), _mm_cvtsi32_si128(k));
        X = _mm_add_epi16(X, sx);
        Y = _mm_sub_epi16(Y, sy);
      }
      A = _mm_add_epi16(A, Times(_mm_set1_epi16(40), Sign(Y)));
      const __m128i n = _mm_srai_epi16(_mm_add_epi16(A, _mm_set1_epi16(64)), 7);
      // Saturated to -128..127 as a signed byte, except that 128 stays 128.
      const __m128i is128 = _mm_cmpeq_epi16(n, _mm_set1_epi16(128));
      const __m128i bytes = _mm_packs_epi16(n, n);
      const __m128i fixed = _mm_blendv_epi8(bytes, _mm_set1_epi8(-128), _mm_packs_epi16(is128, is128));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(angle + i), fixed);
    }
  }
}

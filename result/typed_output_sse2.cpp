// 128-bit form of the clamped double-to-32-bit array conversion.
#include <emmintrin.h>

#include "result/typed_output_vector.h"

void ConvertDoublesToInt32Sse2(int32_t* out, const double* values, int64_t count) {
  // maxpd answers its second operand when the first is NaN, so NaN takes the lower bound
  // exactly as the scalar clamp does.
  const __m128d low = _mm_set1_pd(-2147483648.0);
  const __m128d high = _mm_set1_pd(2147483647.0);
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i packed[2];
    for (int half = 0; half < 2; ++half) {
      const double* in = values + i + 4 * half;
      const __m128d a = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(in), low), high);
      const __m128d b = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(in + 2), low), high);
      packed[half] = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), packed[1]);
  }
  for (; i < count; ++i) {
    out[i] = ClampTruncateToInt32(values[i]);
  }
}

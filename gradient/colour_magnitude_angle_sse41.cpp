// 128-bit form of the colour gradient kernel, four pixels per step. The band
// sums, the discriminant and the half trace are single precision as in the
// scalar kernel; the square roots are taken in double precision and rounded
// to single once, as there; the orientation is computed per pixel by the
// scalar rule. A width that is not a multiple of four ends with the scalar
// steps on the last columns.
#include <emmintrin.h>

#include "gradient/colour_magnitude_angle.h"

namespace {

// The double-precision value f(v) of each of four lanes, rounded to single.
template <class F>
__m128 InDouble(__m128 v, F&& f) {
  const __m128d lo = f(_mm_cvtps_pd(v));
  const __m128d hi = f(_mm_cvtps_pd(_mm_movehl_ps(v, v)));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

__m128 SumOfProducts(const __m128 a[3], const __m128 b[3]) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])), _mm_mul_ps(a[2], b[2]));
}

}  // namespace

void ColourMagnitudeAngleSse41(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                               float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height, int mode,
                               std::uint32_t magnitudeType) {
  const bool writeMagnitude = (mode == kMagnitudeOnly || mode == kMagnitudeAndAngle) && magnitude != nullptr;
  const bool writeAngle = (mode == kAngleOnly || mode == kMagnitudeAndAngle) && angle != nullptr;
  const std::int64_t vectorWidth = width - width % 4;
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d squareNormScale = _mm_set1_pd(0.0078125);
  const __m128d normScale = _mm_set1_pd(16.0);
  for (std::int64_t row = 0; row < height; ++row) {
    for (std::int64_t column = 0; column < vectorWidth; column += 4) {
      const std::int64_t offsetX = row * planes.pitchX + column;
      const std::int64_t offsetY = row * planes.pitchY + column;
      __m128 x[3], y[3];
      for (int band = 0; band < 3; ++band) {
        x[band] = _mm_loadu_ps(planes.x[band] + offsetX);
        y[band] = _mm_loadu_ps(planes.y[band] + offsetY);
      }
      const __m128 gxx = SumOfProducts(x, x);
      const __m128 gyy = SumOfProducts(y, y);
      const __m128 gxy = SumOfProducts(x, y);
      const __m128 difference = _mm_sub_ps(gxx, gyy);
      const __m128 d =
          _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), gxy), gxy), _mm_mul_ps(difference, difference));
      const __m128 halfTrace = _mm_mul_ps(_mm_add_ps(gxx, gyy), _mm_set1_ps(0.5f));
      // lambda = sqrt(d) * 0.5 + halfTrace, in double precision.
      const __m128d htLo = _mm_cvtps_pd(halfTrace);
      const __m128d htHi = _mm_cvtps_pd(_mm_movehl_ps(halfTrace, halfTrace));
      const __m128d dLo = _mm_cvtps_pd(d);
      const __m128d dHi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
      const __m128 lambda = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(dLo), half), htLo)),
                                          _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(dHi), half), htHi)));
      if (writeMagnitude) {
        const __m128 m = magnitudeType == 1
                             ? InDouble(lambda, [&](__m128d v) { return _mm_mul_pd(v, squareNormScale); })
                             : InDouble(lambda, [&](__m128d v) { return _mm_mul_pd(_mm_sqrt_pd(v), normScale); });
        _mm_storeu_ps(magnitude + row * magnitudePitch + column, m);
      }
      if (writeAngle) {
        alignas(16) float sxx[4], sxy[4], sl[4];
        _mm_store_ps(sxx, gxx);
        _mm_store_ps(sxy, gxy);
        _mm_store_ps(sl, lambda);
        float* out = angle + row * anglePitch + column;
        for (int lane = 0; lane < 4; ++lane) out[lane] = ColourOrientation(sxx[lane], sxy[lane], sl[lane]);
      }
    }
  }
  if (vectorWidth < width) {
    ColourDerivativePlanes rest = planes;
    for (int band = 0; band < 3; ++band) {
      rest.x[band] += vectorWidth;
      rest.y[band] += vectorWidth;
    }
    ColourMagnitudeAngleScalar(rest, magnitude != nullptr ? magnitude + vectorWidth : nullptr, magnitudePitch,
                               angle != nullptr ? angle + vectorWidth : nullptr, anglePitch, width - vectorWidth,
                               height, mode, magnitudeType);
  }
}

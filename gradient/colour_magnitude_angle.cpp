// Gradient magnitude and orientation of three-band (colour) derivatives: the
// largest eigenvalue of the band-summed structure matrix and its direction.
#include "gradient/colour_magnitude_angle.h"

#include <cmath>

namespace {

struct StructureMatrix {
  float gxx;
  float gyy;
  float gxy;
};

StructureMatrix BandSums(const float x[3], const float y[3]) {
  // The sums associate left to right; a vector form may differ in the last bit.
  StructureMatrix m;
  m.gxx = (x[0] * x[0] + x[1] * x[1]) + x[2] * x[2];
  m.gyy = (y[0] * y[0] + y[1] * y[1]) + y[2] * y[2];
  m.gxy = (x[0] * y[0] + x[1] * y[1]) + x[2] * y[2];
  return m;
}

// Largest eigenvalue; only the square root is taken in double precision.
float LargestEigenvalue(const StructureMatrix& m) {
  const float difference = m.gxx - m.gyy;
  const float d = 4.0f * m.gxy * m.gxy + difference * difference;
  const float halfTrace = (m.gxx + m.gyy) * 0.5f;
  return static_cast<float>(std::sqrt(static_cast<double>(d)) * 0.5 + static_cast<double>(halfTrace));
}

float Magnitude(float lambda, std::uint32_t magnitudeType) {
  if (magnitudeType == 1) {
    return static_cast<float>(lambda * 0.0078125);
  }
  return static_cast<float>(std::sqrt(static_cast<double>(lambda)) * 16.0);
}

// gxx - lambda is never positive, so the angle is an orientation in [0, 128]:
// the direction of the colour edge without its polarity.
float Angle(const StructureMatrix& m, float lambda) {
  const double a = std::atan2(static_cast<double>(m.gxx - lambda), static_cast<double>(-m.gxy));
  const double units = a > 0.0 ? 256.0 - a * kColourAngleUnitsPerRadian : -a * kColourAngleUnitsPerRadian;
  return static_cast<float>(units);
}

}  // namespace

void ColourMagnitudeAngleScalar(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                                float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                int mode, std::uint32_t magnitudeType) {
  const bool writeMagnitude = (mode == kMagnitudeOnly || mode == kMagnitudeAndAngle) && magnitude != nullptr;
  const bool writeAngle = (mode == kAngleOnly || mode == kMagnitudeAndAngle) && angle != nullptr;
  for (std::int64_t row = 0; row < height; ++row) {
    for (std::int64_t column = 0; column < width; ++column) {
      const std::int64_t offsetX = row * planes.pitchX + column;
      const std::int64_t offsetY = row * planes.pitchY + column;
      const float x[3] = {planes.x[0][offsetX], planes.x[1][offsetX], planes.x[2][offsetX]};
      const float y[3] = {planes.y[0][offsetY], planes.y[1][offsetY], planes.y[2][offsetY]};
      const StructureMatrix m = BandSums(x, y);
      const float lambda = LargestEigenvalue(m);
      if (writeMagnitude) {
        magnitude[row * magnitudePitch + column] = Magnitude(lambda, magnitudeType);
      }
      if (writeAngle) {
        angle[row * anglePitch + column] = Angle(m, lambda);
      }
    }
  }
}

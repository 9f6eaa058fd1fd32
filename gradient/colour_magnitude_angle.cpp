// Gradient magnitude and orientation of three-band (colour) derivatives: the
// largest eigenvalue of the band-summed structure matrix and its direction.
#include "gradient/colour_magnitude_angle.h"

#include <cmath>

#include "framework/parallel_team.h"
#include "platform/mp/zav_mp.h"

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

}  // namespace

// gxx - lambda is never positive, so the angle is an orientation in [0, 128]:
// the direction of the colour edge without its polarity.
float ColourOrientation(float gxx, float gxy, float lambda) {
  const double a = std::atan2(static_cast<double>(gxx - lambda), static_cast<double>(-gxy));
  const double units = a > 0.0 ? 256.0 - a * kColourAngleUnitsPerRadian : -a * kColourAngleUnitsPerRadian;
  return static_cast<float>(units);
}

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
        angle[row * anglePitch + column] = ColourOrientation(m.gxx, m.gxy, lambda);
      }
    }
  }
}

namespace {

// The call's inputs and outputs, shared read-only by the bands.
struct ColourBandArgs {
  std::int64_t bandCount;
  ColourDerivativePlanes planes;
  float* magnitude;
  float* angle;
  std::int64_t width, height;
  std::int64_t pitchMagnitude, pitchAngle;
  int mode;
  std::uint32_t magnitudeType;
};

// The rows of one band through the 128-bit kernel: every output pixel depends
// only on the inputs at its own position, so bands write disjoint rows.
std::int64_t ColourMagnitudeAngleBandFloat(std::int64_t, std::int32_t band, void* data) {
  const auto& args = *static_cast<const ColourBandArgs*>(data);
  const std::int64_t q = args.height / args.bandCount;
  const std::int64_t first = band * q;
  const std::int64_t end = band == args.bandCount - 1 ? args.height : first + q;
  ColourDerivativePlanes planes = args.planes;
  for (int b = 0; b < 3; ++b) {
    planes.x[b] += first * planes.pitchX;
    planes.y[b] += first * planes.pitchY;
  }
  float* magnitude = args.magnitude != nullptr ? args.magnitude + first * args.pitchMagnitude : nullptr;
  float* angle = args.angle != nullptr ? args.angle + first * args.pitchAngle : nullptr;
  ColourMagnitudeAngleSse41(planes, magnitude, args.pitchMagnitude, angle, args.pitchAngle, args.width, end - first,
                            args.mode, args.magnitudeType);
  return 0;
}

}  // namespace

void RunMagnitudeAngleBandsFloat(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                                 float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                 int mode, std::uint32_t magnitudeType) {
  ColourBandArgs args{1, planes, magnitude, angle, width, height, magnitudePitch, anglePitch, mode, magnitudeType};
  if (width > Value_10006740 && height > Value_10006740 &&
      RunPartsOnTeam(height / 16, ColourMagnitudeAngleBandFloat, &args, &args.bandCount))
    return;
  ColourMagnitudeAngleBandFloat(0, 0, &args);
}

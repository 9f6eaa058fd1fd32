// Gradient magnitude and orientation of three-band (colour) derivatives: the
// largest eigenvalue of the band-summed structure matrix and its direction.
#pragma once

#include <cstdint>

// Which outputs a magnitude-and-angle step writes.
enum MagnitudeAngleMode : int {
  kMagnitudeOnly = 2,
  kAngleOnly = 3,
  kMagnitudeAndAngle = 4,
};

// 128 divided by the single-precision value of pi: 8-bit angle units per radian.
inline constexpr double kColourAngleUnitsPerRadian = 40.74366429772945;

// The six single-precision derivative planes of a colour pixel grid: bands 0,
// 1 and 2 of X share one pitch, those of Y another (pitches in floats).
struct ColourDerivativePlanes {
  const float* x[3] = {nullptr, nullptr, nullptr};
  const float* y[3] = {nullptr, nullptr, nullptr};
  std::int64_t pitchX = 0;
  std::int64_t pitchY = 0;
};

// For every pixel of the width x height area: magnitude (modes 2 and 4) as the
// norm 16 sqrt(lambda) (magnitudeType 0) or the square norm lambda / 128 (1);
// angle (modes 3 and 4) as the orientation in [0, 128] of 8-bit angle units.
// Outputs not written by the mode may be null.
void ColourMagnitudeAngleScalar(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                                float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                int mode, std::uint32_t magnitudeType);

// Orientation of the eigenvector of the largest eigenvalue lambda, in [0, 128]
// of 8-bit angle units, from the double-precision arctangent.
float ColourOrientation(float gxx, float gxy, float lambda);

// 128-bit form of the same kernel, four pixels per step: the same single- and
// double-precision operations in the same order, the orientation per pixel
// as above, so its outputs equal the scalar kernel's bit for bit.
void ColourMagnitudeAngleSse41(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                               float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height, int mode,
                               std::uint32_t magnitudeType);

// Runs the 128-bit kernel over bands of rows: split over a worker team when
// width and height both exceed the multi-processing module's colour tuning
// value (one band per started worker, asked for height / 16 bands; band i of
// n takes the rows i*q .. i*q + q - 1 with q = height / n, the last one the
// rest), else as one band on the calling thread. The outputs do not depend on
// the split.
void RunMagnitudeAngleBandsFloat(const ColourDerivativePlanes& planes, float* magnitude, std::int64_t magnitudePitch,
                                 float* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                 int mode, std::uint32_t magnitudeType);

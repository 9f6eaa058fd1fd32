// Per-pixel crest kernels: from the second derivatives XX, YY and XY the signed
// eigenvalue of larger magnitude of the Hessian (the crest strength, 32 times the
// eigenvalue) and the orientation of its eigenvector in 8-bit angle units modulo a
// half turn (0 along +x, 64 towards the row above); and the two by-products of XX
// and YY alone, the trace and the direction of the vector (XX, YY).
//
// Pitches are in pixels. Every kernel walks width x height pixels row by row.
#pragma once

#include <cstdint>

// What a crest kernel writes: trace modes 3 (trace), 4 (trace angle), 7 (both);
// strength modes 5 (strength), 6 (angle), 8 (both).
enum CrestKernelMode : std::int32_t {
  kCrestTraceOnly = 3,
  kCrestTraceAngleOnly = 4,
  kCrestStrengthOnly = 5,
  kCrestAngleOnly = 6,
  kCrestTraceAndAngle = 7,
  kCrestStrengthAndAngle = 8,
};

// 128 / pi: 8-bit angle units per radian over a half turn.
inline constexpr double kCrestAngleUnitsPerRadian = 40.74366429772945;

// The largest second derivative the 16-bit kernel takes: larger values are saturated
// to it, so that the square-root index stays inside its table.
inline constexpr std::int32_t kCrestSecondDerivativeLimit = 1023;

struct CrestPlanes16 {
  const std::int16_t* xx = nullptr;
  const std::int16_t* yy = nullptr;
  const std::int16_t* xy = nullptr;
  std::int64_t pitchXX = 0;
  std::int64_t pitchYY = 0;
  std::int64_t pitchXY = 0;
};

struct CrestPlanesFloat {
  const float* xx = nullptr;
  const float* yy = nullptr;
  const float* xy = nullptr;
  std::int64_t pitchXX = 0;
  std::int64_t pitchYY = 0;
  std::int64_t pitchXY = 0;
};

// 16-bit strength (norm for magnitudeType 0, square norm for 1; stored as the low 16
// bits) and 8-bit angle; either output may be null when the mode leaves it out.
void CrestStrengthAngle16(const CrestPlanes16& in, std::int16_t* strength, std::int64_t strengthPitch,
                          std::uint8_t* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                          std::int32_t mode, std::uint32_t magnitudeType);

// Float strength and angle (the angle keeps its fraction).
void CrestStrengthAngleFloat(const CrestPlanesFloat& in, float* strength, std::int64_t strengthPitch, float* angle,
                             std::int64_t anglePitch, std::int64_t width, std::int64_t height, std::int32_t mode,
                             std::uint32_t magnitudeType);

// Float trace XX + YY and trace angle (direction of (XX, YY), 0..256).
void SecondDerivativeTraceFloat(const CrestPlanesFloat& in, float* trace, std::int64_t tracePitch, float* traceAngle,
                                std::int64_t traceAnglePitch, std::int64_t width, std::int64_t height,
                                std::int32_t mode);

// 128-bit form of CrestStrengthAngle16 (width at least 16), over bands of rows on the
// worker team when both sizes exceed the crest tuning value. Its own arithmetic:
// 16-bit lanes that wrap, an exact integer square root, a zero trace taking the
// positive root, a square norm of 2 floor(L^2 / 65536), and the angle from a 16-bit
// CORDIC rounded to nearest; so its values differ from the scalar kernel's (the
// saturation of the inputs to -1023..1023 is the same). Modes 5 and 8 with a magnitude
// type other than 0 or 1, or another mode, write nothing.
void RunCrestStrengthAngleBands(const CrestPlanes16& in, std::int16_t* strength, std::int64_t strengthPitch,
                                std::uint8_t* angle, std::int64_t anglePitch, std::int64_t width, std::int64_t height,
                                std::int32_t mode, std::uint32_t magnitudeType);
// One row segment of `count` pixels (count a multiple of 8) of the 128-bit kernel.
void CrestStrengthAngleRowSse41(const std::int16_t* xx, const std::int16_t* yy, const std::int16_t* xy,
                                std::int16_t* strength, std::uint8_t* angle, std::int64_t count, bool writeStrength,
                                bool writeAngle, std::uint32_t magnitudeType);

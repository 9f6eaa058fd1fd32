// Line passes of the recursive Shen filter: smoothing and derivative along rows
// or columns, in 16-bit fixed point and in 32-bit float.
//
// Images are row-major with a pitch counted in elements of the buffer's own
// type; source and destination pitches may differ. A row pass runs `height`
// lines of `width` samples, a column pass `width` lines of `height` samples;
// both sizes are at least 1. Smoothing passes may run in place; derivative
// passes read one buffer and write another.
//
// Fixed point: a is trunc(128 b) of the axis's pole and s the number of
// fraction bits of a (7 in every call); an 8-bit source enters the derivative
// passes multiplied by 2^s. Smoothing passes end with the normalisation
// out = floor((z M + r) / 2^k), r = 2^(k-1) for k > 0, else 0.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"

// Multiplier and shift that bring a smoothed fixed-point derivative to
// 4 x (grey-level derivative) / bmax.
struct ShenNormalisationFactors {
  std::int64_t multiplier = 1;  // M
  int shift = 0;                // k
};

// Index of the highest set bit of v; -1 for 0.
int FloorLog2(std::uint64_t v);

// Bound of the wide normalisation: |z| M stays below 2^30 for every value an
// 8-bit source can produce.
inline constexpr double kShenWideNormalisationBound = (1073741824.0 - 1.0) / 255.0;

// Wide factors (k = 20 for every pole), used by the scalar driver.
ShenNormalisationFactors ShenNormalisation(float bmax, std::uint8_t amax);
// Narrow factors: M fits a signed 16-bit lane.
ShenNormalisationFactors ShenNarrowNormalisation(float bmax);

// --- Fixed point -----------------------------------------------------------

void ShenRowDerivative(const FilterKernelSet& kernels, const std::uint8_t* source, std::int16_t* destination,
                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                       int a, int s);
void ShenColumnDerivative(const FilterKernelSet& kernels, const std::uint8_t* source, std::int16_t* destination,
                          std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                          std::int64_t destinationPitch, int a, int s);
// Mixed derivative of a 16-bit image: out = floor((z - y) M / 2^k), no rounding term.
void ShenColumnDerivative16(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                            std::int64_t destinationPitch, int a, int s, std::int64_t multiplier, int shift);
void ShenRowSmoothing(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                      std::int64_t width, std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                      int a, int s, std::int64_t multiplier, int shift);
void ShenColumnSmoothing(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                         std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                         std::int64_t destinationPitch, int a, int s, std::int64_t multiplier, int shift);

// --- Float: step (1 - b) q + b p in single precision -------------------------

void ShenFloatRowDerivativeFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                    std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                    std::int64_t destinationPitch, float b);
void ShenFloatRowDerivative(const FilterKernelSet& kernels, const float* source, float* destination, std::int64_t width,
                            std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b);
void ShenFloatColumnDerivativeFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                       std::int64_t destinationPitch, float b);
void ShenFloatColumnDerivative(const FilterKernelSet& kernels, const float* source, float* destination,
                               std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                               std::int64_t destinationPitch, float b);
void ShenFloatRowSmoothingFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                   std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                   std::int64_t destinationPitch, float b, float scale);
void ShenFloatRowSmoothing(const FilterKernelSet& kernels, const float* source, float* destination, std::int64_t width,
                           std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b,
                           float scale);
void ShenFloatColumnSmoothingFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                      std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                      std::int64_t destinationPitch, float b, float scale);
void ShenFloatColumnSmoothing(const FilterKernelSet& kernels, const float* source, float* destination,
                              std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                              std::int64_t destinationPitch, float b, float scale);

// Scalar line passes of the recursive Deriche filter: a second-order recursion run
// forwards (causal) and backwards (anticausal) along every row or column, as a first
// derivative or a smoothing, in fixed point (16-bit states) or from single-precision
// stored values in double-precision steps.
//
// Every pass reads width x height samples of the source and writes the same rectangle of
// the destination; pitches are in pixels of each buffer's own type. Source and
// destination must not overlap. A line needs at least two samples along the recursion: a
// pass over shorter lines writes nothing. Both derivatives give next-minus-previous: a
// brightness rising with the column (row passes) or the row index (column passes) gives
// positive values.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"

// Fixed-point coefficients of a derivative pass at unit 2^F (row passes take q as the
// single-precision e x e, column passes the double exp(-2 alpha)).
struct DericheDerivativeCoefficients {
  std::int64_t a = 0;   // numerator (1 - e)^2
  std::int64_t b1 = 0;  // 2e
  std::int64_t b2 = 0;  // -q
};
DericheDerivativeCoefficients DericheColumnDerivativeCoefficients(float alpha, int fractionBits);
DericheDerivativeCoefficients DericheRowDerivativeCoefficients(float alpha, int fractionBits);

// Column smoothing at unit 512; p and m are the causal and anticausal boundary factors.
struct DericheColumnSmoothingCoefficients {
  std::int64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, b1 = 0, b2 = 0, p = 0, m = 0;
};
DericheColumnSmoothingCoefficients DericheColumnSmoothingCoefficientsFor(float alpha);

// Row smoothing at unit 512 with 5 guard bits: a1 and a3 are formed from the a0 and a2
// products (factors a1f and c), b2 from the b1 product (factor d); p and m at unit 16384.
struct DericheRowSmoothingCoefficients {
  std::int64_t a0 = 0, a1f = 0, a2 = 0, c = 0, b1 = 0, b2 = 0, d = 0, p = 0, m = 0;
};
DericheRowSmoothingCoefficients DericheRowSmoothingCoefficientsFor(float alpha);

// --- Fixed point -------------------------------------------------------------------------

// Derivative with fraction bits F and the input shifted left by S bits; column passes
// write -(c + d), row passes c + d, each wrapped to 16 bits.
void DericheColumnDerivative(const FilterKernelSet& kernels, const std::uint8_t* source, std::int16_t* destination,
                             std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                             std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                             std::int64_t inputShift);
void DericheColumnDerivative16(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                               std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                               std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                               std::int64_t inputShift);
void DericheRowDerivative(const FilterKernelSet& kernels, const std::uint8_t* source, std::int16_t* destination,
                          std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                          std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                          std::int64_t inputShift);
void DericheRowDerivative16(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                            std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                            std::int64_t inputShift);
// Smoothing scaled by a factor: the column form truncates the scaled sum toward zero, the
// row form rounds toward minus infinity.
void DericheColumnSmoothing(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                            std::int64_t destinationPitch, float alpha, float factor);
void DericheRowSmoothing(const FilterKernelSet& kernels, const std::int16_t* source, std::int16_t* destination,
                         std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                         std::int64_t destinationPitch, float alpha, float factor);

// --- Float -------------------------------------------------------------------------------

void DericheFloatColumnDerivativeFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source,
                                          float* destination, std::int64_t width, std::int64_t height,
                                          std::int64_t sourcePitch, std::int64_t destinationPitch, float alpha,
                                          float factor);
void DericheFloatColumnDerivative(const FilterKernelSet& kernels, const float* source, float* destination,
                                  std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                  std::int64_t destinationPitch, float alpha, float factor);
void DericheFloatRowDerivativeFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                       std::int64_t destinationPitch, float alpha);
void DericheFloatRowDerivative(const FilterKernelSet& kernels, const float* source, float* destination,
                               std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                               std::int64_t destinationPitch, float alpha);
void DericheFloatColumnSmoothingFrom8Bit(const FilterKernelSet& kernels, const std::uint8_t* source, float* destination,
                                         std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                         std::int64_t destinationPitch, float alpha, float factor);
void DericheFloatColumnSmoothing(const FilterKernelSet& kernels, const float* source, float* destination,
                                 std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                 std::int64_t destinationPitch, float alpha, float factor);
void DericheFloatRowSmoothing(const FilterKernelSet& kernels, const float* source, float* destination,
                              std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                              std::int64_t destinationPitch, float alpha, float factor);

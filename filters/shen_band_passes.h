// Band passes of the recursive Shen filter for the vector road: column passes
// on 128-bit (eight 16-bit lanes) and 256-bit vectors (sixteen lanes), 128
// columns per step, and row passes over bands of whole
// rows (scalar, and 128-bit or 256-bit with one row per lane), all driven by one parameter
// block per pass.
//
// What differs from the scalar line passes, on purpose:
// - the 8-bit column derivative yields y - z, the negation of the scalar z - y
//   (the Y road compensates with a negated multiplier in the row smoothing);
// - the column smoothing normalises through a 16-bit high-half product, exact
//   for k of 17 to 31 and a 16-bit M (the narrow factors);
// - with a = 64 and the shortcut flag the column smoothing averages rounded
//   down and outputs (z + 8) >> 4, and the row smoothing outputs
//   -((z + 8) >> 4), whatever M and k are;
// - the 16-bit column derivative halves its samples and floors each product of
//   a step on its own.
// Every column (or row) is filtered on its own, so a band's result never
// depends on the blocking or on the other bands; the 128-bit and 256-bit
// column passes give identical images.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"

// One pass over one band (or the whole image). Pitches are in elements of
// their own buffer's type; in-place passes use only the destination.
struct ShenPassBlock {
  const void* source = nullptr;
  void* destination = nullptr;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int64_t sourcePitch = 0;
  std::int64_t destinationPitch = 0;
  std::int64_t a = 0;           // trunc(128 b) of the pole along the pass's lines
  std::int64_t s = 7;           // fraction bits of a
  std::int64_t multiplier = 1;  // M; 1 without normalisation
  std::uint8_t shift = 0;       // k; 0 without normalisation
  std::uint8_t shortcut = 0;    // 1 allows the a = 64 shortcut forms
};

// The calling shape of every pass a band task runs.
using ShenPassEntry = void (*)(const FilterKernelSet& kernels, const ShenPassBlock& block);

// --- Row passes over a band of whole rows (any width and height) ------------

// Equals ShenRowDerivative exactly.
void ShenRowDerivativeBand(const FilterKernelSet& kernels, const ShenPassBlock& block);
// In place; M read as a signed 32-bit value.
void ShenRowSmoothingBand(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                          std::int64_t a, std::int64_t s, std::int32_t multiplier, std::uint8_t shift,
                          std::uint8_t shortcut);
void RunShenRowSmoothingBand(const FilterKernelSet& kernels, const ShenPassBlock& block);

// 128-bit forms of the two row band passes (eight rows per step): the same
// images as the scalar band passes; only where the processor has them.
void ShenRowDerivativeBandSse2(const FilterKernelSet& kernels, const ShenPassBlock& block);
void RunShenRowSmoothingBandSse2(const FilterKernelSet& kernels, const ShenPassBlock& block);
// 256-bit forms (sixteen rows per step): the same images again.
void ShenRowDerivativeBandAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block);
void RunShenRowSmoothingBandAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block);

// --- 128-bit column passes (width at least 16); only where the processor has them

void ShenColumnDerivativeSse2(const FilterKernelSet& kernels, const ShenPassBlock& block);
// In place. M = 1 with k = 0 leaves the smoothed values as they are; any other
// M is read as a signed 16-bit value (its low 16 bits).
void ShenColumnSmoothingSse2(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                             std::int64_t a, std::int64_t s, std::int64_t multiplier, std::uint8_t shift,
                             std::uint8_t shortcut);
void RunShenColumnSmoothingSse2(const FilterKernelSet& kernels, const ShenPassBlock& block);
// 16-bit source to 16-bit destination, out = floor((z - y) M / 2^k) on halved samples.
void ShenColumnDerivative16Sse2(const FilterKernelSet& kernels, const ShenPassBlock& block);

// --- 256-bit column passes (width at least 32); only where the processor has them

void ShenColumnDerivativeAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block);
void ShenColumnSmoothingAvx2(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                             std::int64_t a, std::int64_t s, std::int64_t multiplier, std::uint8_t shift,
                             std::uint8_t shortcut);
void RunShenColumnSmoothingAvx2(const FilterKernelSet& kernels, const ShenPassBlock& block);

// Band kernels of the Deriche filter for the 128-bit path: three scalar row kernels that
// run over a band of whole rows, and two 128-bit column kernels that run down a strip of
// whole columns, eight columns per vector. They keep their own fixed-point formats, so
// their results are close to, not equal to, those of the scalar line passes.
//
// Each kernel takes one parameter block describing its band or strip, so that a band
// driver can hand every band its own copy; run over the whole image, a kernel is the
// whole pass.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"

struct DerichePassBlock {
  const void* source = nullptr;  // first source pixel of the band
  void* destination = nullptr;   // first destination pixel of the band (16-bit signed)
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t sourcePitch = 0;  // in pixels of each buffer's own type
  std::int64_t destinationPitch = 0;
  double alpha = 0.0;            // the axis's single-precision alpha, widened
  std::int64_t outputShift = 0;  // right shift of the column kernels' output (at most 15)
  std::uint8_t shortcut = 0;     // permits the shift-only form
};

// The 14-bit coefficients (unit 16384) of the band kernels.
struct DericheTileCoefficients {
  std::int64_t b1 = 0, b2 = 0, d = 0;
  std::int64_t na = 0;    // minus the derivative numerator (8-bit row and column kernels)
  std::int64_t na16 = 0;  // the same for the 16-bit row kernel
  std::int64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
  std::int64_t p = 0, m = 0;  // column smoothing boundary factors (0.99 - k for m)
  bool shiftOnly = false;     // e rounds to 1/2 at unit 128
};
DericheTileCoefficients DericheTileCoefficientsFor(double alpha);

// Rows, 8-bit source: 32 x the next-minus-previous derivative.
void DericheRowDerivativeBand(const FilterKernelSet& kernels, const DerichePassBlock& block);
// Rows, 16-bit source, without the factor 32.
void DericheRowDerivativeBand16(const FilterKernelSet& kernels, const DerichePassBlock& block);
// Rows, 8-bit source: 32 x the smoothed value.
void DericheRowSmoothingBand(const FilterKernelSet& kernels, const DerichePassBlock& block);
// Columns of a 16-bit strip at least 8 wide and 3 high; each output shifted right by the
// block's shift.
void DericheColumnSmoothingSse2(const FilterKernelSet& kernels, const DerichePassBlock& block);
void DericheColumnDerivativeSse2(const FilterKernelSet& kernels, const DerichePassBlock& block);

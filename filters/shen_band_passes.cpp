// Row passes over bands of whole rows (the line passes, and the a = 64 shortcut
// of the row smoothing), and the pass entries that unpack a parameter block for
// the in-place smoothing passes.
#include "filters/shen_band_passes.h"

#include "filters/shen_line_passes.h"
#include "filters/shen_row_groups.h"
#include "framework/conversions.h"

namespace {

// a = 64 with the shortcut flag: the rounded mean (the general step's values),
// and the output -((z + 8) >> 4) in place of the normalisation, which is what
// the Y road's negated factors give for a pole of exactly 0.5 except where z/16
// lies halfway between two integers.
std::int16_t HalfStep(std::int16_t p, std::int16_t x) {
  return static_cast<std::int16_t>(ShiftRightArithmetic32(std::int32_t{p} + x + 1, 1));
}

std::int16_t NegatedSixteenth(std::int16_t z) {
  return static_cast<std::int16_t>(-ShiftRightArithmetic32(std::int32_t{z} + 8, 4));
}

}  // namespace

void ShenRowDerivativeBand(const FilterKernelSet& kernels, const ShenPassBlock& block) {
  if (block.source == nullptr || block.destination == nullptr) {
    return;
  }
  ShenRowDerivative(kernels, static_cast<const std::uint8_t*>(block.source),
                    static_cast<std::int16_t*>(block.destination), static_cast<std::int64_t>(block.width),
                    static_cast<std::int64_t>(block.height), block.sourcePitch, block.destinationPitch,
                    static_cast<int>(block.a), static_cast<int>(block.s));
}

void ShenRowSmoothingBand(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                          std::int64_t a, std::int64_t s, std::int32_t multiplier, std::uint8_t shift,
                          std::uint8_t shortcut) {
  if (buffer == nullptr || width < 1 || height < 1) {
    return;
  }
  const auto w = static_cast<std::int64_t>(width);
  const auto h = static_cast<std::int64_t>(height);
  if (a != 64 || shortcut == 0) {
    ShenRowSmoothing(FilterKernelSet{}, buffer, buffer, w, h, pitch, pitch, static_cast<int>(a), static_cast<int>(s),
                     multiplier, shift);
    return;
  }
  shen_rows::ForRowGroups(h, [&](auto rows, std::int64_t r) {
    shen_rows::SmoothRowGroup<decltype(rows)::value>(buffer + r * pitch, pitch, buffer + r * pitch, pitch, w, HalfStep,
                                                     NegatedSixteenth);
  });
}

void RunShenRowSmoothingBand(const FilterKernelSet&, const ShenPassBlock& block) {
  ShenRowSmoothingBand(
      static_cast<std::int16_t*>(block.destination), block.width, block.height, block.destinationPitch, block.a,
      block.s, static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(block.multiplier))),
      block.shift, block.shortcut);
}

void RunShenColumnSmoothingSse2(const FilterKernelSet&, const ShenPassBlock& block) {
  ShenColumnSmoothingSse2(static_cast<std::int16_t*>(block.destination), block.width, block.height,
                          block.destinationPitch, block.a, block.s, block.multiplier, block.shift, block.shortcut);
}

void RunShenColumnSmoothingAvx2(const FilterKernelSet&, const ShenPassBlock& block) {
  ShenColumnSmoothingAvx2(static_cast<std::int16_t*>(block.destination), block.width, block.height,
                          block.destinationPitch, block.a, block.s, block.multiplier, block.shift, block.shortcut);
}

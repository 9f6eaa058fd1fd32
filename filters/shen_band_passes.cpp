// Scalar row passes over bands of whole rows, and the pass entries that unpack
// a parameter block for the in-place smoothing passes.
#include "filters/shen_band_passes.h"

#include <type_traits>

#include "filters/fixed_point.h"
#include "framework/conversions.h"

namespace {

using fixed_point::Low16;

// The row passes are one recursion per row, each step waiting for the one
// before: four rows run side by side so that their steps overlap. Every row
// is still filtered on its own, with the values of the line passes.
constexpr int kRowsPerStep = 4;

std::int32_t FloorShift32(std::int32_t value, int shift) { return ShiftRightArithmetic32(value, shift); }

// Steps in 32 bits with the running value kept to 16 bits, as the line passes keep it.
struct RowDerivativeStep {
  std::int32_t a, fresh, s;
  std::int16_t operator()(std::int32_t p, std::int32_t x) const {
    return static_cast<std::int16_t>(FloorShift32(p * a, s) + fresh * x);
  }
  std::int16_t Start(std::int32_t x) const { return static_cast<std::int16_t>(x << s); }
};

template <int R>
void DifferentiateRows(const std::uint8_t* source, std::int64_t sourcePitch, std::int16_t* destination,
                       std::int64_t destinationPitch, std::int64_t width, RowDerivativeStep step) {
  const std::uint8_t* x[R];
  std::int16_t* out[R];
  std::int16_t y[R];
  for (int k = 0; k < R; ++k) {
    x[k] = source + k * sourcePitch;
    out[k] = destination + k * destinationPitch;
    y[k] = step.Start(x[k][0]);
    out[k][0] = y[k];
  }
  for (std::int64_t i = 1; i < width; ++i) {
    for (int k = 0; k < R; ++k) {
      y[k] = step(y[k], x[k][i]);
      out[k][i] = y[k];
    }
  }
  std::int16_t z[R];
  for (int k = 0; k < R; ++k) {
    z[k] = step.Start(x[k][width - 1]);
    out[k][width - 1] = static_cast<std::int16_t>(z[k] - out[k][width - 1]);
  }
  for (std::int64_t i = width - 2; i >= 0; --i) {
    for (int k = 0; k < R; ++k) {
      z[k] = step(z[k], x[k][i]);
      out[k][i] = static_cast<std::int16_t>(z[k] - out[k][i]);
    }
  }
}

// General step S with the normalisation floor((z M + r) / 2^k), the product in 64 bits.
struct RowSmoothing {
  std::int32_t a, fresh, s, half;
  std::int64_t multiplier, rounding;
  int shift;
  std::int16_t Step(std::int32_t p, std::int32_t x) const {
    return static_cast<std::int16_t>(FloorShift32(a * p + fresh * x + half, s));
  }
  std::int16_t Output(std::int32_t z) const {
    return Low16(ShiftRightArithmetic(
        WrappingAdd<std::int64_t>(WrappingMultiply<std::int64_t>(z, multiplier), rounding), shift));
  }
};

// a = 64 with the shortcut flag: the rounded mean (the general step's values),
// and the output -((z + 8) >> 4) in place of the normalisation, which is what
// the Y road's negated factors give for a pole of exactly 0.5 except where z/16
// lies halfway between two integers.
struct RowSmoothingByHalves {
  std::int16_t Step(std::int32_t p, std::int32_t x) const {
    return static_cast<std::int16_t>(FloorShift32(p + x + 1, 1));
  }
  std::int16_t Output(std::int32_t z) const { return static_cast<std::int16_t>(-FloorShift32(z + 8, 4)); }
};

template <int R, typename Smoothing>
void SmoothRows(std::int16_t* buffer, std::int64_t pitch, std::int64_t width, const Smoothing& smoothing) {
  std::int16_t* row[R];
  std::int16_t y[R];
  for (int k = 0; k < R; ++k) {
    row[k] = buffer + k * pitch;
    y[k] = row[k][0];
  }
  for (std::int64_t i = 1; i < width; ++i) {
    for (int k = 0; k < R; ++k) {
      y[k] = smoothing.Step(y[k], row[k][i]);
      row[k][i] = y[k];
    }
  }
  std::int16_t z[R];
  for (int k = 0; k < R; ++k) {
    z[k] = y[k];
    row[k][width - 1] = smoothing.Output(z[k]);
  }
  for (std::int64_t i = width - 2; i >= 0; --i) {
    for (int k = 0; k < R; ++k) {
      z[k] = smoothing.Step(z[k], row[k][i]);
      row[k][i] = smoothing.Output(z[k]);
    }
  }
}

// Rows in groups of four, then the rest one by one.
template <typename Group, typename Single>
void ForRowGroups(std::int64_t height, Group group, Single single) {
  std::int64_t r = 0;
  for (; r + kRowsPerStep <= height; r += kRowsPerStep) {
    group(r);
  }
  for (; r < height; ++r) {
    single(r);
  }
}

int FractionBits(std::int64_t s) { return s < 1 ? 1 : (s > 15 ? 15 : static_cast<int>(s)); }

}  // namespace

void ShenRowDerivativeBand(const FilterKernelSet&, const ShenPassBlock& block) {
  const auto width = static_cast<std::int64_t>(block.width);
  const auto height = static_cast<std::int64_t>(block.height);
  if (block.source == nullptr || block.destination == nullptr || width < 1 || height < 1) {
    return;
  }
  const auto* source = static_cast<const std::uint8_t*>(block.source);
  auto* destination = static_cast<std::int16_t*>(block.destination);
  const int s = FractionBits(block.s);
  const auto a = static_cast<std::int32_t>(block.a & 0xFF);
  const RowDerivativeStep step{a, (std::int32_t{1} << s) - a, s};
  const auto rows = [&](auto count, std::int64_t r) {
    DifferentiateRows<decltype(count)::value>(source + r * block.sourcePitch, block.sourcePitch,
                                              destination + r * block.destinationPitch, block.destinationPitch, width,
                                              step);
  };
  ForRowGroups(
      height, [&](std::int64_t r) { rows(std::integral_constant<int, kRowsPerStep>{}, r); },
      [&](std::int64_t r) { rows(std::integral_constant<int, 1>{}, r); });
}

void ShenRowSmoothingBand(std::int16_t* buffer, std::uint64_t width, std::uint64_t height, std::int64_t pitch,
                          std::int64_t a, std::int64_t s, std::int32_t multiplier, std::uint8_t shift,
                          std::uint8_t shortcut) {
  if (buffer == nullptr || width < 1 || height < 1) {
    return;
  }
  const auto w = static_cast<std::int64_t>(width);
  const auto run = [&](const auto& smoothing) {
    using Smoothing = std::decay_t<decltype(smoothing)>;
    ForRowGroups(
        static_cast<std::int64_t>(height),
        [&](std::int64_t r) { SmoothRows<kRowsPerStep, Smoothing>(buffer + r * pitch, pitch, w, smoothing); },
        [&](std::int64_t r) { SmoothRows<1, Smoothing>(buffer + r * pitch, pitch, w, smoothing); });
  };
  if (a == 64 && shortcut != 0) {
    run(RowSmoothingByHalves{});
    return;
  }
  const int bits = FractionBits(s);
  const int k = shift > 62 ? 62 : shift;
  const auto coefficient = static_cast<std::int32_t>(a & 0xFF);
  run(RowSmoothing{coefficient, (std::int32_t{1} << bits) - coefficient, bits, std::int32_t{1} << (bits - 1),
                   multiplier, k > 0 ? std::int64_t{1} << (k - 1) : 0, k});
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

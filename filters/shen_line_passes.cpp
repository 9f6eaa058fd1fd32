// Line passes of the recursive Shen filter: smoothing and derivative along rows
// or columns, in 16-bit fixed point and in 32-bit float.
#include "filters/shen_line_passes.h"

#include <cmath>
#include <cstddef>

#include "filters/fixed_point.h"
#include "filters/shen_row_groups.h"

namespace {

using fixed_point::FloorShift;
using fixed_point::Low16;

// A line of an image: its first sample and the distance between samples.
template <typename T>
struct Line {
  T* first;
  std::ptrdiff_t step;
  T& operator[](std::int64_t i) const { return first[i * step]; }
};

// Rows are lines of step 1, columns lines of step pitch.
template <typename T>
Line<T> Row(T* image, std::int64_t pitch, std::int64_t row) {
  return {image + row * pitch, 1};
}

template <typename T>
Line<T> Column(T* image, std::int64_t pitch, std::int64_t column) {
  return {image + column, static_cast<std::ptrdiff_t>(pitch)};
}

// --- Fixed-point recursion steps ---------------------------------------------

// S(p, q) = floor((a p + (2^s - a) q + 2^(s-1)) / 2^s): a rounded weighted mean,
// so the values never leave the input's range.
struct SmoothingStep {
  int a;
  int s;
  std::int16_t operator()(std::int64_t p, std::int64_t q) const {
    const std::int64_t one = std::int64_t{1} << s;
    const std::int64_t half = s > 0 ? (std::int64_t{1} << (s - 1)) : 0;
    return Low16(FloorShift(a * p + (one - a) * q + half, s));
  }
};

// With 7 fraction bits, a = 64 is the plain mean and a = 32 a quarter step;
// both equal the general step exactly and save the multiplications.
struct HalfSmoothingStep {
  std::int16_t operator()(std::int64_t p, std::int64_t q) const { return Low16(FloorShift(p + q + 1, 1)); }
};

struct QuarterSmoothingStep {
  std::int16_t operator()(std::int64_t p, std::int64_t q) const { return Low16(FloorShift(p - q + 2, 2) + q); }
};

// D(p, Q) = floor((a p + (2^s - a) Q) / 2^s), no rounding term. An 8-bit sample
// x stands for Q = x 2^s, which makes D = floor(a p / 2^s) + (2^s - a) x.
struct DerivativeStepFrom8Bit {
  int a;
  int s;
  std::int16_t operator()(std::int64_t p, std::int64_t x) const {
    const std::int64_t one = std::int64_t{1} << s;
    return Low16(FloorShift(a * p, s) + (one - a) * x);
  }
  std::int16_t Start(std::int64_t x) const { return Low16(x * (std::int64_t{1} << s)); }
};

struct DerivativeStepFrom16Bit {
  int a;
  int s;
  std::int16_t operator()(std::int64_t p, std::int64_t q) const {
    const std::int64_t one = std::int64_t{1} << s;
    return Low16(FloorShift(a * p + (one - a) * q, s));
  }
  std::int16_t Start(std::int64_t x) const { return Low16(x); }
};

// out = floor((z M + r) / 2^k), in 64 bits, low 16 bits kept.
struct Normalise {
  std::int64_t multiplier;
  int shift;
  std::int16_t operator()(std::int64_t z) const {
    const std::int64_t rounding = shift > 0 ? (std::int64_t{1} << (shift - 1)) : 0;
    return Low16(FloorShift(fixed_point::WrappingAdd(fixed_point::WrappingMultiply(z, multiplier), rounding), shift));
  }
};

int ClampedShift(int shift) { return shift < 0 ? 0 : (shift > 62 ? 62 : shift); }

int ClampedFractionBits(int s) { return s < 1 ? 1 : (s > 15 ? 15 : s); }

// Causal recursion over the source, then the anticausal one over its result,
// then the normalisation, written over the causal values.
template <typename Step>
void SmoothLine(Line<const std::int16_t> x, Line<std::int16_t> out, std::int64_t n, Step step, Normalise normalise) {
  std::int16_t y = x[0];
  out[0] = y;
  for (std::int64_t i = 1; i < n; ++i) {
    y = step(y, x[i]);
    out[i] = y;
  }
  std::int16_t z = out[n - 1];
  out[n - 1] = normalise(z);
  for (std::int64_t i = n - 2; i >= 0; --i) {
    z = step(z, out[i]);
    out[i] = normalise(z);
  }
}

// Columns are smoothed a block of adjacent columns at a time, walking the rows
// down and then up, so that every step reads and writes whole cache lines and
// the block stays in the cache between the two walks. Each column gets exactly
// the values of its own line pass.
constexpr std::int64_t kColumnBlock = 64;

// Walks each block down the rows (down(x, previous, out, n), previous null on
// the first row) and then up (up(x, out, z, n, last), last on the first step).
template <typename Src, typename Dst, typename Down, typename Up>
void WalkColumnBlocks(const Src* source, Dst* destination, std::int64_t width, std::int64_t height,
                      std::int64_t sourcePitch, std::int64_t destinationPitch, Down down, Up up) {
  Dst z[kColumnBlock];
  for (std::int64_t c0 = 0; c0 < width; c0 += kColumnBlock) {
    const std::int64_t n = width - c0 < kColumnBlock ? width - c0 : kColumnBlock;
    const Src* x = source + c0;
    Dst* out = destination + c0;
    down(x, static_cast<const Dst*>(nullptr), out, n);
    for (std::int64_t r = 1; r < height; ++r) {
      const Dst* previous = out;
      x += sourcePitch;
      out += destinationPitch;
      down(x, previous, out, n);
    }
    up(x, out, z, n, true);
    for (std::int64_t r = height - 2; r >= 0; --r) {
      x -= sourcePitch;
      out -= destinationPitch;
      up(x, out, z, n, false);
    }
  }
}

// The causal walk shared by smoothing and derivative: start on the first row,
// then one step per row from the row above.
template <typename Start, typename Step>
auto CausalRows(Start start, Step step) {
  return [start, step](const auto* x, const auto* previous, auto* out, std::int64_t n) {
    if (previous == nullptr) {
      for (std::int64_t c = 0; c < n; ++c) out[c] = start(x[c]);
    } else {
      for (std::int64_t c = 0; c < n; ++c) out[c] = step(previous[c], x[c]);
    }
  };
}

template <typename Src, typename Dst, typename Start, typename Step, typename Output>
void SmoothColumnBlocks(const Src* source, Dst* destination, std::int64_t width, std::int64_t height,
                        std::int64_t sourcePitch, std::int64_t destinationPitch, Start start, Step step,
                        Output output) {
  WalkColumnBlocks(source, destination, width, height, sourcePitch, destinationPitch, CausalRows(start, step),
                   [step, output](const Src*, Dst* out, Dst* z, std::int64_t n, bool last) {
                     for (std::int64_t c = 0; c < n; ++c) {
                       z[c] = last ? out[c] : step(z[c], out[c]);
                       out[c] = output(z[c]);
                     }
                   });
}

template <typename Step>
void SmoothLines(bool rows, const std::int16_t* source, std::int16_t* destination, std::int64_t width,
                 std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, Step step,
                 Normalise normalise) {
  if (!rows) {
    SmoothColumnBlocks(
        source, destination, width, height, sourcePitch, destinationPitch, [](std::int16_t x) { return x; },
        [step](std::int16_t p, std::int16_t x) { return step(p, x); }, normalise);
    return;
  }
  shen_rows::ForRowGroups(height, [&](auto rows, std::int64_t r) {
    shen_rows::SmoothRowGroup<decltype(rows)::value>(source + r * sourcePitch, sourcePitch,
                                                     destination + r * destinationPitch, destinationPitch, width, step,
                                                     normalise);
  });
}

void SmoothFixed(bool rows, const std::int16_t* source, std::int16_t* destination, std::int64_t width,
                 std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, int a, int s,
                 std::int64_t multiplier, int shift) {
  if (width < 1 || height < 1) {
    return;
  }
  s = ClampedFractionBits(s);
  const Normalise normalise{multiplier, ClampedShift(shift)};
  if (s == 7 && a == 64) {
    SmoothLines(rows, source, destination, width, height, sourcePitch, destinationPitch, HalfSmoothingStep{},
                normalise);
  } else if (s == 7 && a == 32) {
    SmoothLines(rows, source, destination, width, height, sourcePitch, destinationPitch, QuarterSmoothingStep{},
                normalise);
  } else {
    SmoothLines(rows, source, destination, width, height, sourcePitch, destinationPitch, SmoothingStep{a, s},
                normalise);
  }
}

// --- Float recursion ----------------------------------------------------------

// F(p, q) = (1 - b) q + b p: each product rounded to single, then the sum.
struct FloatStep {
  float b;
  float oneMinusB;
  float operator()(float p, float q) const {
    const float fresh = oneMinusB * q;
    const float carried = b * p;
    return fresh + carried;
  }
};

FloatStep MakeFloatStep(float b) { return {b, 1.0f - b}; }

// Smoothing: causal over the source into the destination, anticausal over
// that, scaled on output.
template <typename Src>
void SmoothFloatLine(Line<const Src> x, Line<float> out, std::int64_t n, FloatStep step, float scale) {
  float y = static_cast<float>(x[0]);
  out[0] = y;
  for (std::int64_t i = 1; i < n; ++i) {
    y = step(y, static_cast<float>(x[i]));
    out[i] = y;
  }
  float z = out[n - 1];
  out[n - 1] = z * scale;
  for (std::int64_t i = n - 2; i >= 0; --i) {
    z = step(z, out[i]);
    out[i] = z * scale;
  }
}

template <typename Src>
void SmoothFloat(bool rows, const Src* source, float* destination, std::int64_t width, std::int64_t height,
                 std::int64_t sourcePitch, std::int64_t destinationPitch, float b, float scale) {
  if (width < 1 || height < 1) {
    return;
  }
  const FloatStep step = MakeFloatStep(b);
  if (!rows) {
    SmoothColumnBlocks(
        source, destination, width, height, sourcePitch, destinationPitch, [](Src x) { return static_cast<float>(x); },
        [step](float p, auto x) { return step(p, static_cast<float>(x)); }, [scale](float z) { return z * scale; });
    return;
  }
  for (std::int64_t l = 0; l < height; ++l) {
    SmoothFloatLine(Row(source, sourcePitch, l), Row(destination, destinationPitch, l), width, step, scale);
  }
}

// Derivative along a row: the anticausal values first into the destination,
// then the causal values subtracted in a forward sweep (z - y).
template <typename Src, typename Dst, typename Recurse, typename Start, typename Difference>
void DifferentiateRows(const Src* source, Dst* destination, std::int64_t width, std::int64_t height,
                       std::int64_t sourcePitch, std::int64_t destinationPitch, Recurse recurse, Start start,
                       Difference difference) {
  for (std::int64_t r = 0; r < height; ++r) {
    const Line<const Src> x = Row(source, sourcePitch, r);
    const Line<Dst> out = Row(destination, destinationPitch, r);
    Dst z = start(x[width - 1]);
    out[width - 1] = z;
    for (std::int64_t i = width - 2; i >= 0; --i) {
      z = recurse(z, x[i]);
      out[i] = z;
    }
    Dst y = start(x[0]);
    out[0] = difference(out[0], y);
    for (std::int64_t i = 1; i < width; ++i) {
      y = recurse(y, x[i]);
      out[i] = difference(out[i], y);
    }
  }
}

// Derivative along the columns, a block of columns at a time: the causal
// sweep down the rows, then the anticausal sweep up, subtracting the causal
// values (z - y); memory is read in row order throughout.
template <typename Src, typename Dst, typename Recurse, typename Start, typename Difference>
void DifferentiateColumns(const Src* source, Dst* destination, std::int64_t width, std::int64_t height,
                          std::int64_t sourcePitch, std::int64_t destinationPitch, Recurse recurse, Start start,
                          Difference difference) {
  WalkColumnBlocks(source, destination, width, height, sourcePitch, destinationPitch, CausalRows(start, recurse),
                   [recurse, start, difference](const Src* x, Dst* y, Dst* z, std::int64_t n, bool last) {
                     for (std::int64_t c = 0; c < n; ++c) {
                       z[c] = last ? start(x[c]) : recurse(z[c], x[c]);
                       y[c] = difference(z[c], y[c]);
                     }
                   });
}

std::int16_t FixedDifference(std::int16_t minuend, std::int16_t subtrahend) {
  return Low16(std::int64_t{minuend} - subtrahend);
}

float FloatDifference(float minuend, float subtrahend) { return minuend - subtrahend; }

template <typename Src>
float FloatStart(Src x) {
  return static_cast<float>(x);
}

}  // namespace

int FloorLog2(std::uint64_t v) {
  int index = -1;
  while (v != 0) {
    v >>= 1;
    ++index;
  }
  return index;
}

namespace {

// floor of a non-negative double as an unsigned 64-bit count; NaN and negative
// values give 0, values beyond the range the largest count.
std::uint64_t FloorToCount(double value) {
  if (!(value >= 1.0)) {
    return 0;
  }
  if (value >= 18446744073709551616.0) {
    return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(value);
}

// M = trunc(2^L / bmax), k = L + 5. L is 12 to 15 for every pole the settings
// can give; it is held within 0..30 so that 2^L stays a 32-bit integer.
ShenNormalisationFactors FactorsFromBound(std::uint64_t v, float bmax) {
  int level = FloorLog2(v);
  level = level < 0 ? 0 : (level > 30 ? 30 : level);
  const double power = static_cast<double>(std::int32_t{1} << level);
  const double m = std::trunc(power / static_cast<double>(bmax));
  ShenNormalisationFactors factors;
  factors.multiplier = (m >= 0.0 && m < 9.0e18) ? static_cast<std::int64_t>(m) : 0;
  factors.shift = level + 5;
  return factors;
}

}  // namespace

ShenNormalisationFactors ShenNormalisation(float bmax, std::uint8_t amax) {
  const double v = std::floor(kShenWideNormalisationBound / static_cast<double>(amax) * static_cast<double>(bmax));
  return FactorsFromBound(FloorToCount(v), bmax);
}

ShenNormalisationFactors ShenNarrowNormalisation(float bmax) {
  const double v = std::floor(32767.0 * static_cast<double>(bmax));
  return FactorsFromBound(FloorToCount(v), bmax);
}

void ShenRowDerivative(const FilterKernelSet&, const std::uint8_t* source, std::int16_t* destination,
                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                       int a, int s) {
  if (width < 1 || height < 1) {
    return;
  }
  const DerivativeStepFrom8Bit step{a, ClampedFractionBits(s)};
  shen_rows::ForRowGroups(height, [&](auto rows, std::int64_t r) {
    shen_rows::DifferentiateRowGroup<decltype(rows)::value>(
        source + r * sourcePitch, sourcePitch, destination + r * destinationPitch, destinationPitch, width,
        [step](std::int16_t p, std::uint8_t x) { return step(p, x); }, [step](std::uint8_t x) { return step.Start(x); },
        FixedDifference);
  });
}

void ShenColumnDerivative(const FilterKernelSet&, const std::uint8_t* source, std::int16_t* destination,
                          std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                          std::int64_t destinationPitch, int a, int s) {
  if (width < 1 || height < 1) {
    return;
  }
  const DerivativeStepFrom8Bit step{a, ClampedFractionBits(s)};
  DifferentiateColumns(
      source, destination, width, height, sourcePitch, destinationPitch,
      [step](std::int16_t p, std::uint8_t x) { return step(p, x); }, [step](std::uint8_t x) { return step.Start(x); },
      FixedDifference);
}

void ShenColumnDerivative16(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                            std::int64_t destinationPitch, int a, int s, std::int64_t multiplier, int shift) {
  if (width < 1 || height < 1) {
    return;
  }
  const DerivativeStepFrom16Bit step{a, ClampedFractionBits(s)};
  const int k = ClampedShift(shift);
  // The normalised difference has no rounding term: floor((z - y) M / 2^k).
  const auto difference = [multiplier, k](std::int16_t z, std::int16_t y) {
    return Low16(FloorShift(fixed_point::WrappingMultiply(std::int64_t{z} - y, multiplier), k));
  };
  DifferentiateColumns(
      source, destination, width, height, sourcePitch, destinationPitch,
      [step](std::int16_t p, std::int16_t q) { return step(p, q); }, [step](std::int16_t x) { return step.Start(x); },
      difference);
}

void ShenRowSmoothing(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination, std::int64_t width,
                      std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, int a, int s,
                      std::int64_t multiplier, int shift) {
  SmoothFixed(true, source, destination, width, height, sourcePitch, destinationPitch, a, s, multiplier, shift);
}

void ShenColumnSmoothing(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination,
                         std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                         std::int64_t destinationPitch, int a, int s, std::int64_t multiplier, int shift) {
  SmoothFixed(false, source, destination, width, height, sourcePitch, destinationPitch, a, s, multiplier, shift);
}

namespace {

template <typename Src>
void DifferentiateFloat(bool rows, const Src* source, float* destination, std::int64_t width, std::int64_t height,
                        std::int64_t sourcePitch, std::int64_t destinationPitch, float b) {
  if (width < 1 || height < 1) {
    return;
  }
  const FloatStep step = MakeFloatStep(b);
  const auto recurse = [step](float p, Src x) { return step(p, static_cast<float>(x)); };
  if (rows) {
    DifferentiateRows(source, destination, width, height, sourcePitch, destinationPitch, recurse, FloatStart<Src>,
                      FloatDifference);
  } else {
    DifferentiateColumns(source, destination, width, height, sourcePitch, destinationPitch, recurse, FloatStart<Src>,
                         FloatDifference);
  }
}

}  // namespace

void ShenFloatRowDerivativeFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                    std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                    std::int64_t destinationPitch, float b) {
  DifferentiateFloat(true, source, destination, width, height, sourcePitch, destinationPitch, b);
}

void ShenFloatRowDerivative(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                            std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b) {
  DifferentiateFloat(true, source, destination, width, height, sourcePitch, destinationPitch, b);
}

void ShenFloatColumnDerivativeFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                       std::int64_t destinationPitch, float b) {
  DifferentiateFloat(false, source, destination, width, height, sourcePitch, destinationPitch, b);
}

void ShenFloatColumnDerivative(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                               std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b) {
  DifferentiateFloat(false, source, destination, width, height, sourcePitch, destinationPitch, b);
}

void ShenFloatRowSmoothingFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                   std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                   std::int64_t destinationPitch, float b, float scale) {
  SmoothFloat(true, source, destination, width, height, sourcePitch, destinationPitch, b, scale);
}

void ShenFloatRowSmoothing(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                           std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b,
                           float scale) {
  SmoothFloat(true, source, destination, width, height, sourcePitch, destinationPitch, b, scale);
}

void ShenFloatColumnSmoothingFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                      std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                      std::int64_t destinationPitch, float b, float scale) {
  SmoothFloat(false, source, destination, width, height, sourcePitch, destinationPitch, b, scale);
}

void ShenFloatColumnSmoothing(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                              std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float b,
                              float scale) {
  SmoothFloat(false, source, destination, width, height, sourcePitch, destinationPitch, b, scale);
}

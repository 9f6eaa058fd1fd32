// Scalar line passes of the recursive Deriche filter.
#include "filters/deriche_line_passes.h"

#include <cmath>
#include <vector>

#include "filters/deriche_row_smoothing.h"
#include "filters/fixed_point.h"
#include "framework/conversions.h"

namespace {

using fixed_point::FloorShift;
using fixed_point::Low16;

// Turns coefficients and factors into integers by dropping the fraction, so a caller that wants
// another rounding adds or subtracts 0.5 first, as the smoothing coefficients do.
std::int64_t Trunc(double value) { return TruncateToInt64(value); }

// Both recursions of a line read the same coefficients; the single-precision e is the
// one every pass starts from.
float SingleE(float alpha) { return std::exp(-alpha); }

// Takes its own exponential in double instead of squaring the single-precision e. The two differ
// in the last bits, enough to move a truncated coefficient by a unit, so they cannot be swapped
// freely.
double DoubleQ(float alpha) { return std::exp(-2.0 * static_cast<double>(alpha)); }

// Normalisation of the smoothing kernel k (alpha |n| + 1) e^(-alpha |n|), in double.
double SmoothingNormalisation(double alpha, double e, double q) {
  // Makes the sampled kernel sum to 1 over an unbounded line. For alpha = 2 ln 2, e is 0.25 and q
  // is 0.0625, giving 0.5625 / (0.6931 + 0.9375), about 0.345. Alpha must not be 0, where
  // numerator and denominator both vanish.
  return (1.0 - e) * (1.0 - e) / (2.0 * alpha * e + 1.0 - q);
}

// --- Fixed-point derivative -------------------------------------------------------------

// One line of a fixed-point derivative recursion; sign +1 for columns, -1 for rows.
struct DerivativeStep {
  // Coefficients scaled by 2^f, with r half of that scale. The initialisers below rely on this
  // member order: k, f, r, sign.
  DericheDerivativeCoefficients k;
  int f = 14;
  std::int64_t r = 0;
  std::int64_t sign = 1;

  // One recursion step: the sum is formed in 64 bits, rounded to nearest by adding r before the
  // floor shift, then narrowed to 16 bits. The sample passed in is the neighbour one step back
  // along the recursion, not the current one, because the derivative kernel is zero at its centre.
  std::int16_t Next(std::int64_t previous, std::int64_t beforePrevious, std::int64_t sample) const {
    return Low16(FloorShift(k.b1 * previous + k.b2 * beforePrevious + sign * k.a * sample + r, f));
  }
};

template <typename S>
std::int64_t Shifted(S sample, std::int64_t shift) {
  // Widens before shifting, so the shift does not overflow the sample's own type. The shifted
  // value still has to fit 16 bits, because the start states are narrowed: 255 shifted by 7 is
  // 32640 and fits, shifted by 8 it would not.
  return ShiftLeft(static_cast<std::int64_t>(sample), static_cast<int>(shift));
}

template <typename S>
void ColumnDerivative(const S* source, std::int16_t* destination, std::int64_t w, std::int64_t h, std::int64_t sp,
                      std::int64_t dp, float alpha, std::int64_t fractionBits, std::int64_t inputShift) {
  // Both border states are written to two rows, so fewer than two leave the destination untouched.
  // The second sweep reads the source again after results are written, so the two buffers must not
  // overlap.
  if (w < 1 || h < 2) return;
  const int f = static_cast<int>(fractionBits);
  // The rounding term 1 << (f - 1) needs at least one fraction bit; with 14 bits it is 8192.
  const DerivativeStep step{DericheColumnDerivativeCoefficients(alpha, f), f, std::int64_t{1} << (f - 1), 1};
  auto x = [&](std::int64_t row, std::int64_t col) { return Shifted(source[row * sp + col], inputShift); };
  // Causal values of whole rows go into the destination first.
  for (std::int64_t col = 0; col < w; ++col) {
    // On a constant line the recursion settles at A / (1 - b1 - b2) = (1 - e)^2 / (1 - e)^2 = 1
    // times the sample. Starting both states from the border sample therefore acts as if the image
    // continued with that value, and a flat column begins without a false edge.
    const std::int16_t start = Low16(x(0, col));
    destination[col] = start;
    destination[dp + col] = start;
  }
  // The destination rows double as the recursion's memory, so this sweep must be complete before
  // emit replaces any causal value with a final one.
  for (std::int64_t row = 2; row < h; ++row)
    for (std::int64_t col = 0; col < w; ++col)
      destination[row * dp + col] =
          step.Next(destination[(row - 1) * dp + col], destination[(row - 2) * dp + col], x(row - 1, col));
  // Anticausal values up every column, two rows of states.
  std::vector<std::int16_t> next(static_cast<std::size_t>(w)), afterNext(static_cast<std::size_t>(w));
  for (std::int64_t col = 0; col < w; ++col) {
    // The anticausal side starts from the negated border value, which cancels the causal side on a
    // flat column. Negating -32768 gives 32768, which no longer fits, hence the second narrowing.
    const std::int16_t start = Low16(-Low16(x(h - 1, col)));
    next[col] = start;
    afterNext[col] = start;
  }
  // Replaces the causal value by -(c + d), which makes the result next minus previous, positive
  // where grey grows downwards. With alpha = 2 ln 2 and a column 0, 10, 20, the causal values are
  // 0, 0, 6 and the anticausal ones -14, -20, -20, so the output is 14, 20, 14.
  auto emit = [&](std::int64_t row, std::int64_t col, std::int64_t d) {
    std::int16_t& out = destination[row * dp + col];
    out = Low16(-(static_cast<std::int64_t>(out) + d));
  };
  // The last two rows share one anticausal start value. With h = 2 these are the whole column and
  // the loop below does not run.
  for (std::int64_t col = 0; col < w; ++col) {
    emit(h - 1, col, next[col]);
    emit(h - 2, col, next[col]);
  }
  for (std::int64_t row = h - 3; row >= 0; --row)
    for (std::int64_t col = 0; col < w; ++col) {
      // The anticausal recursion runs on -A x(n+1): the sign flips against the causal one.
      const std::int16_t d = Low16(
          FloorShift(step.k.b1 * next[col] + step.k.b2 * afterNext[col] - step.k.a * x(row + 1, col) + step.r, f));
      // The older state must be saved before next is overwritten, or both states would hold the
      // same row.
      afterNext[col] = next[col];
      next[col] = d;
      emit(row, col, d);
    }
}

template <typename S>
void RowDerivative(const S* source, std::int16_t* destination, std::int64_t w, std::int64_t h, std::int64_t sp,
                   std::int64_t dp, float alpha, std::int64_t fractionBits, std::int64_t inputShift) {
  // Needs two columns for the two start values on each side. The source row is read again for the
  // causal values after the output row has been filled, so a row cannot be filtered in place.
  if (w < 2 || h < 1) return;
  const int f = static_cast<int>(fractionBits);
  // The signs are the reverse of the column pass, so adding the two sides gives next minus
  // previous directly, without a final negation.
  const DerivativeStep causal{DericheRowDerivativeCoefficients(alpha, f), f, std::int64_t{1} << (f - 1), -1};
  DerivativeStep anticausal = causal;
  anticausal.sign = 1;
  const DericheDerivativeCoefficients& k = causal.k;
  for (std::int64_t row = 0; row < h; ++row) {
    const S* in = source + row * sp;
    std::int16_t* out = destination + row * dp;
    auto x = [&](std::int64_t n) { return Shifted(in[n], inputShift); };
    // Anticausal values first. Every row but the first of the rectangle starts from the
    // steady state of a line continuing with its end value, not from a copy of it.
    const std::int16_t last = Low16(x(w - 1));
    out[w - 1] = last;
    // The truncated coefficients need not add up to exactly 2^f, so the steady state can differ
    // from the copy: if they fall 3 short of 16384, an end value of 32000 gives 31994. Row 0 means
    // the first row of the rectangle passed in, so cutting an image into bands changes which rows
    // take the copy.
    out[w - 2] = row == 0 ? last : Low16(FloorShift((k.a + k.b1 + k.b2) * x(w - 1) + causal.r, f));
    // Reads its two states back from out, which works because no causal value has been added yet.
    for (std::int64_t n = w - 3; n >= 0; --n) out[n] = anticausal.Next(out[n + 1], out[n + 2], x(n + 1));
    // Causal values added in.
    const std::int16_t first = Low16(-Low16(x(0)));
    // The causal states live in locals because out now holds sums of both sides and can no longer
    // feed the recursion.
    std::int64_t beforePrevious = first;
    std::int64_t previous = first;
    out[0] = Low16(out[0] + static_cast<std::int64_t>(first));
    out[1] = Low16(out[1] + static_cast<std::int64_t>(first));
    for (std::int64_t n = 2; n < w; ++n) {
      const std::int16_t c = causal.Next(previous, beforePrevious, x(n - 1));
      beforePrevious = previous;
      previous = c;
      out[n] = Low16(out[n] + static_cast<std::int64_t>(c));
    }
  }
}

// --- Float recursions --------------------------------------------------------------------

template <typename S>
double Sample(S value) {
  return static_cast<double>(value);
}

// The magnitudes shared by both directions; the passes put the sign on a themselves.
struct FloatDerivative {
  double a = 0.0, b1 = 0.0, b2 = 0.0;
};

// The row form squares the single-precision e for b2, while the column form uses the double
// exponential, so the two axes can differ in the last bits. Dividing and multiplying by e in a
// cancels on paper, but removing the pair can change the rounding.
FloatDerivative FloatDerivativeFor(float alpha, bool rows) {
  const float e = SingleE(alpha);
  const double ed = e;
  FloatDerivative k;
  k.a = (1.0 - ed) * (1.0 - ed) / ed * ed;
  k.b1 = 2.0 * ed;
  k.b2 = rows ? -static_cast<double>(e * e) : -DoubleQ(alpha);
  return k;
}

// k is the kernel's centre tap. a0 and a1 weight the current and previous sample of the causal
// side, a2 and a3 the next and next but one of the anticausal side; b1 and b2 serve both
// recursions.
struct FloatSmoothing {
  double k = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, b1 = 0.0, b2 = 0.0;
};

// The centre sample belongs to the causal side alone, so it is not counted twice. The causal taps
// then sum to (1 + k) / 2 and the anticausal ones to (1 - k) / 2, together 1: with k = 0.345,
// 0.6725 and 0.3275.
FloatSmoothing FloatSmoothingFor(float alpha) {
  const double ed = SingleE(alpha);
  const double a = alpha;
  const double q = DoubleQ(alpha);
  FloatSmoothing s;
  s.k = SmoothingNormalisation(a, ed, q);
  s.a0 = s.k;
  s.a1 = (a - 1.0) * ed * s.k;
  s.a2 = (a + 1.0) * ed * s.k;
  s.a3 = -q * s.k;
  s.b1 = 2.0 * ed;
  s.b2 = -q;
  return s;
}

// One row of the float derivative: causal values into out, then the anticausal ones
// added (next-minus-previous: the causal side runs on -A x, the anticausal on +A x).
template <typename S>
void FloatRowDerivativeLine(const S* in, float* out, std::int64_t n, const FloatDerivative& k) {
  auto x = [&](std::int64_t i) { return Sample(in[i]); };
  // The causal side starts from the negated first sample, its steady state on a constant line. The
  // caller guarantees at least two samples.
  const float start = static_cast<float>(-x(0));
  out[0] = start;
  out[1] = start;
  float previous = start;
  float beforePrevious = start;
  for (std::int64_t i = 2; i < n; ++i) {
    // The sum is formed in double, but each state is rounded to single before it feeds the next
    // step; keeping it in double would change the results.
    const float c = static_cast<float>(k.b1 * previous + k.b2 * beforePrevious + -k.a * x(i - 1));
    out[i] = c;
    beforePrevious = previous;
    previous = c;
  }
  const float end = static_cast<float>(x(n - 1));
  float next = end;
  float afterNext = end;
  auto emit = [&](std::int64_t i, float d) {
    out[i] = static_cast<float>(static_cast<double>(out[i]) + static_cast<double>(d));
  };
  emit(n - 1, end);
  emit(n - 2, end);
  for (std::int64_t i = n - 3; i >= 0; --i) {
    const float d = static_cast<float>(k.b1 * next + k.b2 * afterNext + k.a * x(i + 1));
    afterNext = next;
    next = d;
    emit(i, d);
  }
}

// One row of the float smoothing; its last two outputs are added and scaled in single
// precision.
void FloatRowSmoothingLine(const float* in, float* out, std::int64_t n, const FloatSmoothing& k, float factor) {
  auto x = [&](std::int64_t i) { return static_cast<double>(in[i]); };
  // (k + 1) / 2 times the border sample is the causal steady state for a line that continues with
  // that sample. The second value uses c0 for both earlier states, which follows from the same
  // assumption.
  float c0 = static_cast<float>((k.k + 1.0) * 0.5 * x(0));
  float c1 = static_cast<float>(k.a1 * x(0) + k.a0 * x(1) + (k.b1 + k.b2) * c0);
  out[0] = c0;
  out[1] = c1;
  for (std::int64_t i = 2; i < n; ++i) {
    const float c = static_cast<float>(k.a1 * x(i - 1) + k.a0 * x(i) + k.b1 * c1 + k.b2 * c0);
    out[i] = c;
    c0 = c1;
    c1 = c;
  }
  // Mirror of the causal start: (1 - k) / 2 is the anticausal steady state, and the second last
  // position sees the border sample as both of its following samples, hence a2 + a3.
  const float dLast = static_cast<float>((1.0 - k.k) * 0.5 * x(n - 1));
  const float dSecond = static_cast<float>((k.a2 + k.a3) * x(n - 1) + (k.b1 + k.b2) * dLast);
  out[n - 1] = (out[n - 1] + dLast) * factor;
  out[n - 2] = (out[n - 2] + dSecond) * factor;
  // From here the anticausal states stay in double, unlike the causal ones, which are singles.
  double next = dSecond;
  double afterNext = dLast;
  for (std::int64_t i = n - 3; i >= 0; --i) {
    const double d = k.a2 * x(i + 1) + k.a3 * x(i + 2) + k.b1 * next + k.b2 * afterNext;
    afterNext = next;
    next = d;
    // The factor scales the output alone. Multiplying it into d before the states are updated
    // would compound it along the line.
    out[i] = static_cast<float>((static_cast<double>(out[i]) + d) * factor);
  }
}

// The column passes run row after row over all columns, so that memory is read row by
// row; the anticausal states of every column are kept in two rows. The column derivative
// runs on +A x causally and -A x anticausally, and writes -(c + d) x factor.
template <typename S>
void FloatColumnDerivative(const S* source, float* destination, std::int64_t w, std::int64_t h, std::int64_t sp,
                           std::int64_t dp, float alpha, float factor) {
  // Two rows are needed for the start values; otherwise the destination is left as it was. The
  // source must not overlap the destination, since both sweeps read it.
  if (h < 2 || w < 1) return;
  const FloatDerivative k = FloatDerivativeFor(alpha, false);
  auto x = [&](std::int64_t row, std::int64_t col) { return Sample(source[row * sp + col]); };
  auto out = [&](std::int64_t row) { return destination + row * dp; };
  for (std::int64_t col = 0; col < w; ++col) out(0)[col] = out(1)[col] = static_cast<float>(x(0, col));
  for (std::int64_t row = 2; row < h; ++row)
    for (std::int64_t col = 0; col < w; ++col)
      out(row)[col] = static_cast<float>(k.b1 * out(row - 1)[col] + k.b2 * out(row - 2)[col] + k.a * x(row - 1, col));
  std::vector<float> next(static_cast<std::size_t>(w)), afterNext(static_cast<std::size_t>(w));
  // Applies the factor in double, narrows to single and then negates, turning previous minus next
  // into next minus previous. The unscaled d stays in the state rows.
  auto emit = [&](std::int64_t row, std::int64_t col, float d) {
    float& o = out(row)[col];
    o = -static_cast<float>((static_cast<double>(o) + static_cast<double>(d)) * factor);
  };
  for (std::int64_t col = 0; col < w; ++col) {
    next[col] = afterNext[col] = static_cast<float>(-x(h - 1, col));
    emit(h - 1, col, next[col]);
    emit(h - 2, col, next[col]);
  }
  // Each row needs the anticausal values of the two rows below, so the sweep runs bottom up; they
  // come from next and afterNext because the destination already holds final results there.
  for (std::int64_t row = h - 3; row >= 0; --row)
    for (std::int64_t col = 0; col < w; ++col) {
      const float d = static_cast<float>(k.b1 * next[col] + k.b2 * afterNext[col] - k.a * x(row + 1, col));
      afterNext[col] = next[col];
      next[col] = d;
      emit(row, col, d);
    }
}

template <typename S>
void FloatRowDerivative(const S* source, float* destination, std::int64_t w, std::int64_t h, std::int64_t sp,
                        std::int64_t dp, float alpha) {
  // Guards the width alone, since each line writes two start values at either end; a height below
  // 1 simply runs no rows.
  if (w < 2) return;
  const FloatDerivative k = FloatDerivativeFor(alpha, true);
  for (std::int64_t row = 0; row < h; ++row) FloatRowDerivativeLine(source + row * sp, destination + row * dp, w, k);
}

template <typename S>
void FloatColumnSmoothing(const S* source, float* destination, std::int64_t w, std::int64_t h, std::int64_t sp,
                          std::int64_t dp, float alpha, float factor) {
  // A single row cannot hold the two start values, so nothing is written for it. The source must
  // stay intact through the upward sweep, which rules out filtering in place.
  if (h < 2 || w < 1) return;
  const FloatSmoothing k = FloatSmoothingFor(alpha);
  auto x = [&](std::int64_t row, std::int64_t col) { return Sample(source[row * sp + col]); };
  auto out = [&](std::int64_t row) { return destination + row * dp; };
  for (std::int64_t col = 0; col < w; ++col) {
    // The row above the image is taken to repeat row 0, so the causal side starts at its steady
    // state, (k + 1) / 2 times the sample, and row 1 uses that value for both earlier states.
    const float c0 = static_cast<float>((k.k + 1.0) * 0.5 * x(0, col));
    out(0)[col] = c0;
    out(1)[col] = static_cast<float>(k.a1 * x(0, col) + k.a0 * x(1, col) + (k.b1 + k.b2) * c0);
  }
  for (std::int64_t row = 2; row < h; ++row)
    for (std::int64_t col = 0; col < w; ++col)
      out(row)[col] = static_cast<float>(k.a1 * x(row - 1, col) + k.a0 * x(row, col) + k.b1 * out(row - 1)[col] +
                                         k.b2 * out(row - 2)[col]);
  // The two boundary states are singles; the later anticausal states stay in double.
  std::vector<double> next(static_cast<std::size_t>(w)), afterNext(static_cast<std::size_t>(w));
  // Here the sum and the factor are handled in double for the last two rows as well, whereas the
  // row version computes its last two outputs in single precision.
  auto emit = [&](std::int64_t row, std::int64_t col, double d) {
    float& o = out(row)[col];
    o = static_cast<float>((static_cast<double>(o) + d) * factor);
  };
  // Overwriting these two rows is harmless to the recursion, because the upward sweep reads the
  // source and the state rows, not the finished output below it.
  for (std::int64_t col = 0; col < w; ++col) {
    const float dLast = static_cast<float>((1.0 - k.k) * 0.5 * x(h - 1, col));
    const float dSecond = static_cast<float>((k.a2 + k.a3) * x(h - 1, col) + (k.b1 + k.b2) * dLast);
    emit(h - 1, col, dLast);
    emit(h - 2, col, dSecond);
    next[col] = dSecond;
    afterNext[col] = dLast;
  }
  for (std::int64_t row = h - 3; row >= 0; --row)
    for (std::int64_t col = 0; col < w; ++col) {
      const double d = k.a2 * x(row + 1, col) + k.a3 * x(row + 2, col) + k.b1 * next[col] + k.b2 * afterNext[col];
      afterNext[col] = next[col];
      next[col] = d;
      emit(row, col, d);
    }
}

}  // namespace

// Scales the recursion by 2^fractionBits and truncates. For alpha = 2 ln 2 and 14 bits the values
// lie near a = 9216, b1 = 8192 and b2 = -1024, whose sum is about 16384, the unit gain that the
// border start values count on.
DericheDerivativeCoefficients DericheColumnDerivativeCoefficients(float alpha, int fractionBits) {
  const float e = SingleE(alpha);
  const double unit = std::ldexp(1.0, fractionBits);
  DericheDerivativeCoefficients k;
  k.a = Trunc(static_cast<double>((1.0f - e) * (1.0f - e) / e * e) * unit);
  k.b1 = Trunc(static_cast<double>(2.0f * e) * unit);
  k.b2 = Trunc(-(DoubleQ(alpha) * unit));
  return k;
}

// Shares a and b1 with the columns but forms b2 from the single-precision square of e, so it can
// truncate to a different integer than the column's b2.
DericheDerivativeCoefficients DericheRowDerivativeCoefficients(float alpha, int fractionBits) {
  DericheDerivativeCoefficients k = DericheColumnDerivativeCoefficients(alpha, fractionBits);
  const float e = SingleE(alpha);
  k.b2 = Trunc(static_cast<double>(e * e * static_cast<float>(-std::ldexp(1.0, fractionBits))));
  return k;
}

// Taps in units of 1/512. p and m are the two steady-state gains (k + 1) / 2 and (1 - k) / 2 in
// the same unit, which is why they carry 256. For alpha = 2 ln 2 they come to a0 = 176, a1 = 17,
// a2 = 105, a3 = -10, b1 = 255, b2 = -32, p = 344 and m = 167. The 0.5 offsets differ from tap to
// tap and decide the last unit.
DericheColumnSmoothingCoefficients DericheColumnSmoothingCoefficientsFor(float alpha) {
  const float e = SingleE(alpha);
  const double ed = e;
  const double a = alpha;
  const double q = DoubleQ(alpha);
  const double k = SmoothingNormalisation(a, ed, q);
  DericheColumnSmoothingCoefficients c;
  c.a0 = Trunc(512.0 * k);
  c.a1 = Trunc(512.0 * ((a - 1.0) * ed * k) + 0.5);
  c.a2 = Trunc(512.0 * ((a + 1.0) * ed * k) + 0.5);
  c.a3 = Trunc(512.0 * (-q * k) + 0.5);
  c.b1 = Trunc(static_cast<double>(1024.0f * e - 0.5f));
  c.b2 = Trunc(-0.5 - 512.0 * q);
  c.p = Trunc(256.0 * (k + 1.0));
  c.m = Trunc(256.0 * (1.0 - k));
  return c;
}

// Some values here are ratios rather than taps: a1f is a1 / a0, c is a3 / a2 = -e / (alpha + 1),
// and d is b2 / b1 = -e / 2, each times 512. p and m are the border gains in units of 1/32768,
// finer than in the column set, so the two sets are not interchangeable. For alpha = 2 ln 2, a1f
// is 49, c is -54, d is -64 and p is 22035.
DericheRowSmoothingCoefficients DericheRowSmoothingCoefficientsFor(float alpha) {
  const float e = SingleE(alpha);
  const double ed = e;
  const double a = alpha;
  const double q = DoubleQ(alpha);
  const double k = SmoothingNormalisation(a, ed, q);
  // The a2 numerator takes its normalisation from single-precision pieces.
  const double kPrime =
      static_cast<double>((1.0f - e) * (1.0f - e)) / (static_cast<double>(2.0f * alpha * e + 1.0f) - q);
  DericheRowSmoothingCoefficients c;
  c.a0 = Trunc(512.0 * k);
  c.a1f = Trunc(static_cast<double>(512.0f * (alpha - 1.0f) * e));
  c.a2 = Trunc(512.0 * kPrime * ed * (a + 1.0));
  c.c = Trunc(static_cast<double>(-0.5f - 512.0f * e / (alpha + 1.0f)));
  c.b1 = Trunc(static_cast<double>(1024.0f * e + 0.5f));
  c.b2 = Trunc(-0.5 - 512.0 * q);
  c.d = Trunc(static_cast<double>(-0.5f - 256.0f * e));
  c.p = Trunc(16384.0 * (k + 1.0));
  c.m = Trunc(16384.0 * (1.0 - k));
  return c;
}

void DericheColumnDerivative(const FilterKernelSet&, const std::uint8_t* source, std::int16_t* destination,
                             std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                             std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                             std::int64_t inputShift) {
  // The kernel set is unnamed and plays no part in the result. Pitches count elements of their
  // buffer's type, not bytes.
  ColumnDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, fractionBits, inputShift);
}

void DericheColumnDerivative16(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination,
                               std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                               std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                               std::int64_t inputShift) {
  // Same recursion on signed 16-bit input. The source pitch counts 16-bit samples, so a byte pitch
  // would have to be halved first.
  ColumnDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, fractionBits, inputShift);
}

void DericheRowDerivative(const FilterKernelSet&, const std::uint8_t* source, std::int16_t* destination,
                          std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                          std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                          std::int64_t inputShift) {
  RowDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, fractionBits, inputShift);
}

void DericheRowDerivative16(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                            std::int64_t destinationPitch, float alpha, std::int64_t fractionBits,
                            std::int64_t inputShift) {
  RowDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, fractionBits, inputShift);
}

void DericheColumnSmoothing(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination,
                            std::int64_t w, std::int64_t h, std::int64_t sp, std::int64_t dp, float alpha,
                            float factor) {
  // Needs two rows for its start values. Source and destination must be separate, because the
  // upward sweep reads source rows below those it writes.
  if (w < 1 || h < 2) return;
  const DericheColumnSmoothingCoefficients k = DericheColumnSmoothingCoefficientsFor(alpha);
  auto x = [&](std::int64_t row, std::int64_t col) { return static_cast<std::int64_t>(source[row * sp + col]); };
  auto at = [&](std::int64_t row, std::int64_t col) -> std::int16_t& { return destination[row * dp + col]; };
  for (std::int64_t col = 0; col < w; ++col) {
    // Adding 256 before the shift by 9 rounds to the nearest unit. With alpha = 2 ln 2 and a flat
    // column of 100, the causal start is (344 * 100 + 256) >> 9 = 67 and the anticausal one (167 *
    // 100 + 256) >> 9 = 33; they add up to 100 again.
    at(0, col) = Low16(FloorShift(k.p * x(0, col) + 256, 9));
    at(1, col) = Low16(FloorShift(k.a0 * x(1, col) + k.a1 * x(0, col) + (k.b1 + k.b2) * at(0, col) + 256, 9));
  }
  for (std::int64_t row = 2; row < h; ++row)
    for (std::int64_t col = 0; col < w; ++col)
      at(row, col) = Low16(FloorShift(
          k.a0 * x(row, col) + k.a1 * x(row - 1, col) + k.b1 * at(row - 1, col) + k.b2 * at(row - 2, col) + 256, 9));
  // Output: the 32-bit sum to single, times the single factor, truncated toward zero.
  auto emit = [&](std::int64_t row, std::int64_t col, std::int64_t d) {
    // Two 16-bit values cannot overflow the 32-bit sum. Truncation toward zero treats both signs
    // alike: with a factor of 0.5, 101 becomes 50 and -101 becomes -50.
    const auto sum = static_cast<std::int32_t>(at(row, col) + d);
    at(row, col) = Low16(TruncateToInt32(static_cast<double>(static_cast<float>(sum) * factor)));
  };
  // The anticausal states need rows of their own, since emit leaves the scaled sum in the
  // destination instead of d.
  std::vector<std::int16_t> next(static_cast<std::size_t>(w)), afterNext(static_cast<std::size_t>(w));
  for (std::int64_t col = 0; col < w; ++col) {
    afterNext[col] = Low16(FloorShift(k.m * x(h - 1, col) + 256, 9));
    next[col] = Low16(FloorShift((k.a2 + k.a3) * x(h - 1, col) + (k.b1 + k.b2) * afterNext[col] + 256, 9));
    emit(h - 1, col, afterNext[col]);
    emit(h - 2, col, next[col]);
  }
  // The two nearest source rows below are weighted by a2 and a3; the current row is left out
  // because the causal side already counted it through a0.
  for (std::int64_t row = h - 3; row >= 0; --row)
    for (std::int64_t col = 0; col < w; ++col) {
      const std::int16_t d = Low16(FloorShift(
          k.a2 * x(row + 1, col) + k.a3 * x(row + 2, col) + k.b1 * next[col] + k.b2 * afterNext[col] + 256, 9));
      afterNext[col] = next[col];
      next[col] = d;
      emit(row, col, d);
    }
}

void DericheRowSmoothing(const FilterKernelSet&, const std::int16_t* source, std::int16_t* destination, std::int64_t w,
                         std::int64_t h, std::int64_t sp, std::int64_t dp, float alpha, float factor) {
  if (w < 2 || h < 1) return;
  const DericheRowSmoothingCoefficients k = DericheRowSmoothingCoefficientsFor(alpha);
  deriche_detail::RowSmoothingOutput mode;
  // Splits the factor into a whole part and a remainder in 1/512, both truncated toward zero so
  // that they share its sign: 2.25 gives 2 and 128, -1.5 gives -1 and -256. The remainder must be
  // taken after fi is known.
  mode.fi = Trunc(static_cast<double>(factor));
  mode.ff = Trunc(static_cast<double>((factor - static_cast<float>(mode.fi)) * 512.0f));
  for (std::int64_t row = 0; row < h; ++row)
    deriche_detail::RowSmoothingLine(source + row * sp, destination + row * dp, w, k, false, mode);
}

void DericheFloatColumnDerivativeFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                          std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                          std::int64_t destinationPitch, float alpha, float factor) {
  // The 8-bit samples are used at their own grey level; unlike the fixed-point passes there is no
  // input shift, and scaling is left to the factor.
  FloatColumnDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, factor);
}

void DericheFloatColumnDerivative(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                                  std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                                  float alpha, float factor) {
  FloatColumnDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha, factor);
}

void DericheFloatRowDerivativeFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                       std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                       std::int64_t destinationPitch, float alpha) {
  // Takes no factor, so the row derivative comes out unscaled and any normalisation has to happen
  // in another pass.
  FloatRowDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha);
}

void DericheFloatRowDerivative(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                               std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                               float alpha) {
  FloatRowDerivative(source, destination, width, height, sourcePitch, destinationPitch, alpha);
}

void DericheFloatColumnSmoothingFrom8Bit(const FilterKernelSet&, const std::uint8_t* source, float* destination,
                                         std::int64_t width, std::int64_t height, std::int64_t sourcePitch,
                                         std::int64_t destinationPitch, float alpha, float factor) {
  FloatColumnSmoothing(source, destination, width, height, sourcePitch, destinationPitch, alpha, factor);
}

void DericheFloatColumnSmoothing(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                                 std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch,
                                 float alpha, float factor) {
  FloatColumnSmoothing(source, destination, width, height, sourcePitch, destinationPitch, alpha, factor);
}

void DericheFloatRowSmoothing(const FilterKernelSet&, const float* source, float* destination, std::int64_t width,
                              std::int64_t height, std::int64_t sourcePitch, std::int64_t destinationPitch, float alpha,
                              float factor) {
  // The coefficients depend on alpha alone and are computed once for all rows. Each row is then
  // independent of the others, so splitting the image into bands leaves the results unchanged.
  if (width < 2) return;
  const FloatSmoothing k = FloatSmoothingFor(alpha);
  for (std::int64_t row = 0; row < height; ++row)
    FloatRowSmoothingLine(source + row * sourcePitch, destination + row * destinationPitch, width, k, factor);
}

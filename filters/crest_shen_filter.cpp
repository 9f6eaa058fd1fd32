// The recursive Shen filter as a crest derivative operator.
#include "filters/crest_shen_filter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "filters/band_dispatch.h"
#include "filters/kernel_buffer_access.h"
#include "filters/pass_chain.h"
#include "filters/shen_band_passes.h"
#include "filters/shen_line_passes.h"
#include "filters/shen_poles.h"
#include "platform/core/zav_core.h"

namespace {

// The poles aX and aY are whole numbers of 1/128, so the integer passes are told to take 7
// fraction bits.
constexpr int kFractionBits = 7;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// The passes write the source's size: every other image must be at least as large.
template <typename S, typename D>
bool Covers(const PassImage<S>& source, const PassImage<D>& other) {
  return other.width >= source.width && other.height >= source.height;
}

// L = floor(log2 v), M = trunc((2^L / B + 2^L) f), k = L + 6.
CrestShenFactors FactorsOfBound(double v, double B, double f) {
  // The bound has to lie between 1 and 2^31: zero has no logarithm, and the power below is formed
  // by shifting a signed 32-bit 1.
  const int l = FloorLog2(static_cast<std::uint64_t>(v));
  const auto p = static_cast<double>(static_cast<std::int32_t>(1) << l);
  CrestShenFactors factors;
  // Whatever L is, M / 2^k comes to (1 / B + 1) f / 64, apart from the truncation; a larger L only
  // keeps more digits. For B = 0.5, f = 1 and L = 13, M is 24576 and k is 19, which gives 0.046875
  // = 3 / 64.
  factors.multiplier = static_cast<std::int64_t>(std::trunc((p / B + p) * f));
  factors.shift = static_cast<std::uint8_t>(l + 6);
  return factors;
}

}  // namespace

// Picks the largest power of two for which the multiplier times the estimated peak of the values
// it meets stays at about 2^30, inside a signed 32-bit product. The peak estimate depends on the
// output, so XX, YY and XY can get different shifts.
CrestShenFactors CrestShenScalarFactors(float bX, float bY, float bmax, std::int32_t output) {
  const double B = bmax;
  // The inverse of the 1 / B + 1 that FactorsOfBound multiplies in, so the bound v already allows
  // for that growth.
  const double r = static_cast<double>(bmax / (bmax + 1.0f));
  const double x = bX;
  const double y = bY;
  double v = 0.0;
  double f = 1.0;
  // The mixed output carries an extra factor 0.25 / B. It enters the bound as well as the
  // multiplier, so the product limit holds for XY too.
  if (output == 2) {
    f = 0.25 / B;
    v = std::floor(r * 1073741823.0 / (B * 65534.0 * B * f));
  } else {
    const double t1 = B * 32767.0 / (B + 1.0);
    // The YY bound takes bmax where the mirror of XX would take bY.
    const double t2 = output == 0 ? (1.0 - y) * x * 65534.0 / ((B + 1.0) * (B + 1.0))
                                  : (1.0 - x) * B * 65534.0 / ((B + 1.0) * (B + 1.0));
    // The larger estimate decides. With all three poles at 0.5, t1 is about 10922 and t2 about
    // 7282, so v is 32769, L is 15, M is 98304 and k is 21: the same 3 / 64 as the vector factors
    // give.
    v = std::floor(r * 1073741823.0 / std::max(t1, t2));
  }
  return FactorsOfBound(v, B, f);
}

// Here the limit is on the multiplier itself, which must fit a signed 16-bit lane: 2^L is at most
// v, so M is at most 32767. For bmax = 0.5 and XX, v is 10922, L is 13 and M is 24576. Unlike the
// scalar factors, these do not depend on the separate X and Y poles.
CrestShenFactors CrestShenVectorFactors(float bmax, std::int32_t output) {
  const double B = bmax;
  const double f = output == 2 ? static_cast<double>(static_cast<float>(0.25 / B)) : 1.0;
  const double v = std::floor(32767.0 / ((1.0 / B + 1.0) * f));
  return FactorsOfBound(v, B, f);
}

CrestShenFilter::CrestShenFilter(ZavId onSystem, double x, double y) : CrestDerivativeOperator(onSystem, x, y) {}

CrestShenFilter::~CrestShenFilter() = default;

// Has to run before anything reads aX, aY or poles. The entry points that use them call it
// themselves, so a changed smoothness takes effect on the next call.
void CrestShenFilter::UpdateCrestShenPoles() {
  const auto quantise = [](double smoothness, std::uint8_t& a, float& b) {
    // Truncated, not rounded: a pole of 0.3 gives 38.4 and is stored as 38.
    a = static_cast<std::uint8_t>(std::trunc(128.0 * ShenPole(smoothness, 1.0)));
    // The float pole is taken back from the integer one (38 / 128 = 0.296875), not from the exact
    // value, so the float and fixed-point passes filter with the same pole. A multiple of 1/128
    // this small is exact in single precision.
    b = static_cast<float>(static_cast<double>(a) * 0.0078125);
  };
  quantise(smoothnessX, aX, poles.bX);
  quantise(smoothnessY, aY, poles.bY);
  // One pole sets the normalisation for both axes, so this must follow both quantise calls.
  poles.bmax = std::max(poles.bX, poles.bY);
}

std::int64_t CrestShenFilter::WriteKernelImage(ZavId kernel, std::int64_t output) {
  UpdateCrestShenPoles();
  return BuildCrestShenKernelImage(poles, kernel, output);
}

std::int64_t CrestShenFilter::KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX,
                                         std::int64_t* sizeY, std::int64_t minimumX, std::int64_t minimumY) {
  UpdateCrestShenPoles();
  return ComputeCrestShenKernelSize(poles, output, bitDepth, sizeX, sizeY, minimumX, minimumY);
}

bool CrestShenFilter::Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut,
                              ZavId traceAngleOut, ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag,
                              std::uint8_t padWidth) {
  return ComputeFromSource(sourceImage, xxOut, yyOut, xyOut, traceOut, traceAngleOut, strengthOut, angleOut, abortFlag,
                           padWidth, false);
}

bool CrestShenFilter::SecondDerivativePass(ZavId sourceImage, ZavId convertedSource, ZavId* slot, bool colour,
                                           bool floatFlag, std::int32_t output, bool given, bool clearBorder) {
  // The band runner supplies the three images for a band, and the callback adds the number format
  // and the output. It captures by reference, so it may only be called while this method is
  // running.
  return RunSecondDerivativeBands(sourceImage, convertedSource, slot, colour, floatFlag, given, clearBorder,
                                  [&](ZavId source, ZavId converted, ZavId destination) {
                                    return RunCrestShenDerivative(source, converted, destination, floatFlag, output);
                                  });
}

bool CrestShenFilter::RunCrestShenDerivative(ZavId sourceImage, ZavId convertedSource, ZavId destination,
                                             bool floatFlag, std::int32_t output) {
  UpdateCrestShenPoles();
  // An unknown output counts as success with nothing written, so it does not stop a caller that
  // checks the result.
  if (output < 0 || output > 2) {
    return true;
  }
  if (floatFlag) {
    // The source type selects the template instance. Any type other than 32-bit float takes the
    // 8-bit road, where the image is described as ZAV_8U.
    if (Inquire(sourceImage, ZAV_BUFFER_TYPE) == ZAV_32F) {
      return FloatPasses<float>(sourceImage, ZAV_32F, destination, output);
    }
    return FloatPasses<std::uint8_t>(sourceImage, ZAV_8U, destination, output);
  }
  // The one place that chooses the form: the 128-bit dispatchers for images of at least
  // 16 x 16 when the processor offers them, else the scalar passes.
  if (processorFeatures[kProcessor128Bit] != 0 && width >= 16 && height >= 16) {
    // XX and YY start from the 16-bit converted source because they subtract it from its own
    // smoothing in 16 bits. XY takes no such difference and reads the 8-bit source directly.
    switch (output) {
      case 0: return RunCrestShenDerivativeXXSse2(convertedSource, destination);
      case 1: return RunCrestShenDerivativeYYSse2(convertedSource, destination);
      default: return RunCrestShenDerivativeXYSse2(sourceImage, destination);
    }
  }
  return FixedPointPasses(sourceImage, convertedSource, destination, output);
}

namespace {

// The block of a pass over the whole image; in-place passes have no source.
ShenPassBlock WholeImageBlock(const void* source, std::int64_t sourcePitch, void* destination,
                              std::int64_t destinationPitch, std::int64_t width, std::int64_t height, std::int64_t a,
                              const CrestShenFactors& factors, std::uint8_t shortcut) {
  ShenPassBlock block;
  // Null for in-place passes, which read the values they overwrite; the source pitch is then 0 and
  // means nothing.
  block.source = source;
  block.destination = destination;
  block.width = static_cast<std::uint64_t>(width);
  block.height = static_cast<std::uint64_t>(height);
  block.sourcePitch = sourcePitch;
  block.destinationPitch = destinationPitch;
  block.a = a;
  block.s = kFractionBits;
  block.multiplier = factors.multiplier;
  block.shift = static_cast<std::uint8_t>(factors.shift);
  block.shortcut = shortcut;
  return block;
}

// Multiplier 1 and shift 0 leave a result at its input's scale. First passes use it so that the
// crest factors are applied once, by the second pass.
constexpr CrestShenFactors kNoNormalisation{1, 0};

}  // namespace

bool CrestShenFilter::RunCrestShenDerivativeXXSse2(ZavId convertedSource, ZavId output) {
  return SmoothedSecondDerivativeSse2(convertedSource, output, 0);
}

bool CrestShenFilter::RunCrestShenDerivativeYYSse2(ZavId convertedSource, ZavId output) {
  return SmoothedSecondDerivativeSse2(convertedSource, output, 1);
}

// S(J) - J along the derivative axis, then the smoothing across, all in place on the
// output. The shortcut forms stay off: for a = 64 they put out z / 16, the contour
// filter's normalisation, whatever the crest factors are.
bool CrestShenFilter::SmoothedSecondDerivativeSse2(ZavId convertedSource, ZavId output, std::int32_t k) {
  PassImage<const std::int16_t> j;
  PassImage<std::int16_t> dst;
  // Both images are checked before the copy, so a refusal leaves the output as it was.
  if (!DescribePassImage(convertedSource, ZAV_16S, j) || !DescribePassImage(output, ZAV_16S, dst) || !Covers(j, dst)) {
    return false;
  }
  const CrestShenFactors factors = CrestShenVectorFactors(poles.bmax, k);
  // The passes work in place, so the output must hold J before the first one. The converted source
  // itself stays unchanged, as the subtraction still needs it afterwards.
  ZavBufferCopy(convertedSource, output);
  const auto inPlace = [&](std::int64_t a, const CrestShenFactors& f) {
    return WholeImageBlock(nullptr, 0, dst.host, dst.pitch, j.width, j.height, a, f, 0);
  };
  // For XX the rows are the derivative axis and stay unnormalised, since a scaled S(J) could not
  // be compared with J. For YY the rows do the smoothing across and carry the factors; the columns
  // below mirror this.
  const ::BandPass rows{RunShenRowSmoothingBandSse2, RunBandPass16Bit, BandAxis::kRows,
                        inPlace(aX, k == 0 ? kNoNormalisation : factors)};
  const ::BandPass columns{RunShenColumnSmoothingSse2, RunBandPass16Bit, BandAxis::kStrips,
                           inPlace(aY, k == 0 ? factors : kNoNormalisation)};
  const auto subtract = [&] { SubtractInPlace(dst, j); };
  // The derivative axis goes first, and the subtraction belongs between the two passes. After the
  // second pass, J would be taken from values already smoothed across and scaled.
  if (k == 0) {
    RunTwoBandPasses(kernelSet, rows, columns, j.width, j.height, k128BitStrips, subtract);
  } else {
    RunTwoBandPasses(kernelSet, columns, rows, j.width, j.height, k128BitStrips, subtract);
  }
  return true;
}

bool CrestShenFilter::RunCrestShenDerivativeXYSse2(ZavId sourceImage, ZavId output) {
  // Describes the source and the output and provides the 16-bit work image between them. It must
  // stay alive until both passes have run, because the blocks hold raw pointers into that image.
  const PassChain<std::uint8_t, std::int16_t> images(*this, sourceImage, ZAV_8U, output, ZAV_16S);
  if (!images.ok()) {
    return false;
  }
  const auto& src = images.src;
  const auto& dst = images.dst;
  const auto& mid = images.mid;
  // The row derivative reads 8-bit pixels and writes unnormalised 16-bit values to the work image;
  // only the column derivative after it applies the XY factors.
  const ::BandPass rowDerivative{
      ShenRowDerivativeBandSse2, RunBandPass8Bit, BandAxis::kRows,
      WholeImageBlock(src.host, src.pitch, mid.host, mid.pitch, src.width, src.height, aX, kNoNormalisation, 1)};
  const ::BandPass columnDerivative{ShenColumnDerivative16Sse2, RunBandPass16Bit, BandAxis::kStrips,
                                    WholeImageBlock(mid.host, mid.pitch, dst.host, dst.pitch, src.width, src.height, aY,
                                                    CrestShenVectorFactors(poles.bmax, 2), 1)};
  RunTwoBandPasses(kernelSet, rowDerivative, columnDerivative, src.width, src.height, k128BitStrips);
  return true;
}

bool CrestShenFilter::FixedPointPasses(ZavId sourceImage, ZavId convertedSource, ZavId destination,
                                       std::int32_t output) {
  PassImage<std::int16_t> dst;
  if (!DescribePassImage(destination, ZAV_16S, dst)) {
    return false;
  }
  const CrestShenFactors factors = CrestShenScalarFactors(poles.bX, poles.bY, poles.bmax, output);
  if (output == 2) {
    PassImage<const std::uint8_t> src;
    if (!DescribePassImage(sourceImage, ZAV_8U, src) || !Covers(src, dst)) {
      return false;
    }
    // Owns the memory that mid points into, so it has to outlive the passes. A failed allocation
    // shows up when the image is described just below.
    const PassWorkImage work(*this, src.width, src.height, ZAV_16S);
    PassImage<std::int16_t> mid;
    if (!DescribePassImage(work.image(), ZAV_16S, mid)) {
      return false;
    }
    // The order matters: the column derivative reads what the row derivative wrote. Bands of rows
    // keep rows whole and strips keep columns whole, as a recursive filter carries its state along
    // the full line.
    const LineBandPass passes[] = {
        {BandAxis::kRows,
         [&](const Band& band) {
           const auto in = BandView(src, band);
           const auto out = BandView(mid, band);
           ShenRowDerivative(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, aX, kFractionBits);
         }},
        {BandAxis::kStrips, [&](const Band& band) {
           const auto in = BandView(mid, band);
           const auto out = BandView(dst, band);
           ShenColumnDerivative16(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, aY,
                                  kFractionBits, factors.multiplier, factors.shift);
         }}};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
    return true;
  }
  PassImage<const std::int16_t> j;
  if (!DescribePassImage(convertedSource, ZAV_16S, j) || !Covers(j, dst)) {
    return false;
  }
  // S(J) - J along the derivative axis, then the smoothing across, in place.
  const auto smoothAndSubtract = [&](const Band& band) {
    const auto in = BandView(j, band);
    const auto out = BandView(dst, band);
    if (output == 0)
      ShenRowSmoothing(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, aX, kFractionBits, 1, 0);
    else
      ShenColumnSmoothing(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, aY, kFractionBits, 1,
                          0);
    // Done within the band as soon as it is smoothed, since later stages overwrite the output.
    // Where smoothing changes nothing, as in flat areas, the result is 0.
    SubtractInPlace(out, in);
  };
  // Reads and writes the same image, so the difference is replaced by its smoothed and normalised
  // form without a work image.
  const auto smoothAcross = [&](const Band& band) {
    const auto out = BandView(dst, band);
    const auto w = band.columnCount;
    const auto h = band.rowCount;
    if (output == 0)
      ShenColumnSmoothing(kernelSet, out.host, out.host, w, h, out.pitch, out.pitch, aY, kFractionBits,
                          factors.multiplier, factors.shift);
    else
      ShenRowSmoothing(kernelSet, out.host, out.host, w, h, out.pitch, out.pitch, aX, kFractionBits, factors.multiplier,
                       factors.shift);
  };
  // XX smooths along rows first and columns second; YY swaps the two axes.
  const BandAxis along = output == 0 ? BandAxis::kRows : BandAxis::kStrips;
  const BandAxis across = output == 0 ? BandAxis::kStrips : BandAxis::kRows;
  const LineBandPass passes[] = {{along, smoothAndSubtract}, {across, smoothAcross}};
  RunLineBandPasses(passes, j.width, j.height, kDericheStrips);
  return true;
}

template <typename S>
bool CrestShenFilter::FloatPasses(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int32_t output) {
  PassImage<const S> src;
  PassImage<float> dst;
  if (!DescribePassImage(sourceImage, sourceType, src) || !DescribePassImage(destination, ZAV_32F, dst) ||
      !Covers(src, dst)) {
    return false;
  }
  const double bmax = poles.bmax;
  // Twice 1 / bmax + 1, the growth term of the fixed-point factors without their 1/64. For bmax =
  // 0.5 it is 6.
  const auto scaleOut = static_cast<float>(2.0 / bmax + 2.0);
  if (output == 0 || output == 1) {
    // S(I) - I along the derivative axis, then the smoothing across, in place.
    const auto smoothAndSubtract = [&](const Band& band) {
      const auto in = BandView(src, band);
      const auto out = BandView(dst, band);
      const auto w = band.columnCount;
      const auto h = band.rowCount;
      // Decided at compile time because the float and 8-bit routines take different source
      // pointers; with a plain if, both calls would have to compile for both source types. The
      // scale of 1.0 keeps S(I) comparable with I.
      if constexpr (std::is_same_v<S, float>) {
        if (output == 0)
          ShenFloatRowSmoothing(kernelSet, in.host, out.host, w, h, in.pitch, out.pitch, poles.bX, 1.0f);
        else
          ShenFloatColumnSmoothing(kernelSet, in.host, out.host, w, h, in.pitch, out.pitch, poles.bY, 1.0f);
      } else {
        if (output == 0)
          ShenFloatRowSmoothingFrom8Bit(kernelSet, in.host, out.host, w, h, in.pitch, out.pitch, poles.bX, 1.0f);
        else
          ShenFloatColumnSmoothingFrom8Bit(kernelSet, in.host, out.host, w, h, in.pitch, out.pitch, poles.bY, 1.0f);
      }
      SubtractInPlace(out, in);
    };
    // The only place where the XX and YY scale is applied, after the difference has been formed.
    const auto smoothAcross = [&](const Band& band) {
      const auto out = BandView(dst, band);
      const auto w = band.columnCount;
      const auto h = band.rowCount;
      if (output == 0)
        ShenFloatColumnSmoothing(kernelSet, out.host, out.host, w, h, out.pitch, out.pitch, poles.bY, scaleOut);
      else
        ShenFloatRowSmoothing(kernelSet, out.host, out.host, w, h, out.pitch, out.pitch, poles.bX, scaleOut);
    };
    const BandAxis along = output == 0 ? BandAxis::kRows : BandAxis::kStrips;
    const BandAxis across = output == 0 ? BandAxis::kStrips : BandAxis::kRows;
    const LineBandPass passes[] = {{along, smoothAndSubtract}, {across, smoothAcross}};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
    return true;
  }
  // XY needs a float work image because its two derivatives run from source to mid to destination.
  // XX and YY return above without allocating one.
  const PassWorkImage work(*this, src.width, src.height, ZAV_32F);
  PassImage<float> mid;
  if (!DescribePassImage(work.image(), ZAV_32F, mid)) {
    return false;
  }
  // The XY scale is scaleOut times the 0.25 / B that the fixed-point factors also give this
  // output. For bmax = 0.5 it is 0.5 * 6 = 3.
  const auto c = static_cast<float>(static_cast<double>(static_cast<float>(0.25 / bmax)) * (2.0 / bmax + 2.0));
  const LineBandPass passes[] = {
      {BandAxis::kRows,
       [&](const Band& band) {
         const auto in = BandView(src, band);
         const auto out = BandView(mid, band);
         if constexpr (std::is_same_v<S, float>)
           ShenFloatRowDerivative(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, poles.bX);
         else
           ShenFloatRowDerivativeFrom8Bit(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch,
                                          poles.bX);
       }},
      {BandAxis::kStrips, [&](const Band& band) {
         const auto in = BandView(mid, band);
         const auto out = BandView(dst, band);
         ShenFloatColumnDerivative(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, poles.bY);
         // The column derivative takes no scale, so it is applied here while the band is at hand.
         // The pitch counts floats, not bytes, and only the view's width is touched, not the rest
         // of a wider row.
         for (std::int64_t y = 0; y < out.height; ++y) {
           float* row = out.host + y * out.pitch;
           for (std::int64_t x = 0; x < out.width; ++x) row[x] = row[x] * c;
         }
       }}};
  RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
  return true;
}

double CrestShenFilter::CrestShenOutputGain(std::int64_t output, std::uint8_t analytic) {
  if (output < 0 || output > 2) {
    return 0.0;
  }
  // The analytic answer comes from the smoothness values and does not use the quantised poles; the
  // other one is measured from the kernel.
  if (analytic != 0) {
    return CrestShenOutputGainAt(smoothnessX, smoothnessY, output);
  }
  return MeasuredKernelGain(output);
}

double CrestShenFilter::CrestShenOutputGainAt(double x, double y, std::int64_t output) {
  // Only exactly -1.0 or a NaN falls back to x, so (50, -1) is treated as (50, 50). Other negative
  // values are passed on as they are.
  const double yy = (y == -1.0 || std::isnan(y)) ? x : y;
  switch (output) {
    // The kernel is separable, so its sum of squares is the product of the sums along the two
    // axes: second derivative along X times smoothing along Y, swapped for YY, and two first
    // derivatives for XY.
    case 0: return ShenSecondDerivativeGain(x, 1.0) * ShenSmoothingGain(yy, 1.0);
    case 1: return ShenSmoothingGain(x, 1.0) * ShenSecondDerivativeGain(yy, 1.0);
    case 2: return ShenFirstDerivativeGain(x, 1.0) * ShenFirstDerivativeGain(yy, 1.0);
    default: return 0.0;
  }
}

// The X factor of the product in CrestShenOutputGainAt, for the current smoothnessX.
double CrestShenFilter::CrestShenAxisGainX(std::int64_t output) {
  switch (output) {
    case 0: return ShenSecondDerivativeGain(smoothnessX, 1.0);
    case 1: return ShenSmoothingGain(smoothnessX, 1.0);
    case 2: return ShenFirstDerivativeGain(smoothnessX, 1.0);
    default: return 0.0;
  }
}

// The matching Y factor. It uses smoothnessY as stored, without the fallback to X, so the two axis
// gains multiply to the output gain only when smoothnessY is neither -1.0 nor a NaN.
double CrestShenFilter::CrestShenAxisGainY(std::int64_t output) {
  switch (output) {
    case 0: return ShenSmoothingGain(smoothnessY, 1.0);
    case 1: return ShenSecondDerivativeGain(smoothnessY, 1.0);
    case 2: return ShenFirstDerivativeGain(smoothnessY, 1.0);
    default: return 0.0;
  }
}

// The recursive Deriche filter as a crest derivative operator.
#include "filters/crest_deriche_filter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "filters/band_dispatch.h"
#include "filters/crest_deriche_kernel_sizes.h"
#include "filters/deriche_gains.h"
#include "filters/deriche_line_passes.h"
#include "filters/deriche_tile_kernels.h"
#include "filters/kernel_buffer_access.h"
#include "filters/pass_chain.h"
#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

// Fixed-point settings of the scalar derivative passes in FixedPointPasses. The input shift goes
// with the passes that read the 8-bit source, while those that read a 16-bit intermediate image
// are given 0.
constexpr int kFractionBits = 14;
constexpr int kInputShift = 4;
// Given to the smoothing pass of XX and YY. XY has no smoothing pass and is divided by 8 after its
// last pass instead.
constexpr float kSmoothingFactor = 0.125f;
constexpr std::int16_t kSecondDerivativeLimit = 1023;
// The largest value whose eighth still truncates to 1023: 8191 / 8 gives 1023, while 8192 / 8
// would give 1024.
constexpr std::int16_t kMixedLimit = 8191;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// The first-derivative passes take the alpha widened by 1.6, rounded to single.
float Widened(float alpha) { return static_cast<float>(static_cast<double>(alpha) * 1.6); }

// Holds every value of the pass's rectangle to -limit..limit.
void Clip(const PassImage<std::int16_t>& out, std::int64_t width, std::int64_t height, std::int16_t limit) {
  // The pitch counts 16-bit elements, not bytes, because it is added to a typed pointer. Values
  // between the width and the pitch are not touched.
  for (std::int64_t y = 0; y < height; ++y) {
    std::int16_t* row = out.host + y * out.pitch;
    for (std::int64_t x = 0; x < width; ++x) row[x] = std::clamp<std::int16_t>(row[x], -limit, limit);
  }
}

// Unit-slope derivative kernel of a Deriche alpha: (c / 2) n e^(-alpha |n|), c = (1 - e)^2 / e.
std::vector<double> DerivativeKernel(double alpha, int half) {
  const double e = std::exp(-alpha);
  // With this c the taps of positive n add up to 1/2 in a long kernel, since the sum of n e^n over
  // n >= 1 is e / (1 - e)^2. The taps of negative n add up to -1/2.
  const double c = (1.0 - e) * (1.0 - e) / e;
  // Tap n is stored at index n + half, so half = 160 takes 321 entries with the centre at index
  // 160. The centre tap is 0 and the kernel is odd.
  std::vector<double> k(static_cast<std::size_t>(2 * half + 1));
  for (int n = -half; n <= half; ++n)
    k[static_cast<std::size_t>(n + half)] = 0.5 * c * n * std::exp(-alpha * std::abs(n));
  return k;
}

}  // namespace

// Builds the second derivative as the first-derivative kernel convolved with itself, as the filter
// applies it in two passes along one axis, and returns the sum of its squared taps.
double DericheSecondDerivativeGain(double smoothness) {
  // Alpha is rounded to single both before and after the widening, the same steps that give the
  // scalar passes their wx and wy.
  const double alpha = static_cast<double>(Widened(static_cast<float>(DericheAlpha(smoothness, 1.0))));
  // The smallest alpha is about 0.43: e^(-alpha n) is below 1e-30 from n = 160 on.
  constexpr int kHalf = 160;
  const std::vector<double> d = DerivativeKernel(alpha, kHalf);
  double sum = 0.0;
  // Two kernels reaching from -160 to 160 convolve to one reaching from -320 to 320.
  for (int m = -2 * kHalf; m <= 2 * kHalf; ++m) {
    double v = 0.0;
    // The bounds keep both n and m - n inside the kernel: for m = 200, n runs from 40 to 160 and m
    // - n from 160 down to 40.
    for (int n = std::max(-kHalf, m - kHalf); n <= std::min(kHalf, m + kHalf); ++n)
      v += d[static_cast<std::size_t>(n + kHalf)] * d[static_cast<std::size_t>(m - n + kHalf)];
    // For independent input noise of variance 1, the sum of squared taps is the variance of the
    // output.
    sum += v * v;
  }
  return sum;
}

CrestDericheFilter::CrestDericheFilter(ZavId onSystem, double x, double y) : CrestDerivativeOperator(onSystem, x, y) {}

CrestDericheFilter::~CrestDericheFilter() = default;

// The alphas are a stored copy derived from the smoothness. KernelSize, WriteKernelImage and
// RunCrestDericheDerivative refresh them on entry, so a changed smoothness takes effect without a
// separate call.
void CrestDericheFilter::UpdateCrestDericheAlphas() {
  alphaX = static_cast<float>(DericheAlpha(smoothnessX, 1.0));
  alphaY = static_cast<float>(DericheAlpha(smoothnessY, 1.0));
}

std::int64_t CrestDericheFilter::KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX,
                                            std::int64_t* sizeY, std::int64_t minimumX, std::int64_t minimumY) {
  UpdateCrestDericheAlphas();
  return ComputeCrestDericheKernelSize(output, bitDepth, smoothnessX, smoothnessY, sizeX, sizeY, minimumX, minimumY);
}

namespace {

// A cleared float work image of the kernel's size; the process stops without one.
ZavId NewResponseImage(std::int64_t width, std::int64_t height) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  if (image == 0) FatalMemoryError(kBufferMemoryExhaustedText);
  ZavBufferClear(image, 0.0);
  return image;
}

}  // namespace

// Obtains the kernel by running the filter on a single unit pixel. A float kernel receives the
// response as it is; an integer one receives it times 2^s, and s is returned so that the caller
// can undo the scale. Refused arguments also return 0.
std::int64_t CrestDericheFilter::WriteKernelImage(ZavId kernel, std::int64_t output) {
  UpdateCrestDericheAlphas();
  if (kernel == 0 || output < 0 || output > 2) return 0;
  const std::int64_t type = Inquire(kernel, ZAV_BUFFER_TYPE);
  if (type != ZAV_32F && type != ZAV_8S && type != ZAV_16S && type != ZAV_32S) return 0;
  const std::int64_t w = Inquire(kernel, ZAV_BUFFER_SIZE_X);
  const std::int64_t h = Inquire(kernel, ZAV_BUFFER_SIZE_Y);
  // A kernel with a side below 3 is filled with -1 and no filter is run.
  if (w < 3 || h < 3) {
    ZavBufferClear(kernel, -1.0);
    return 0;
  }
  const ZavId impulse = NewResponseImage(w, h);
  PassImage<float> unit;
  // The unit pixel sits at the centre, rounded down: in a 7 x 5 kernel that is column 3, row 2.
  if (DescribePassImage(impulse, ZAV_32F, unit)) unit.host[(h >> 1) * unit.pitch + (w >> 1)] = 1.0f;
  if (type == ZAV_32F) {
    // Float mode is needed here because the impulse image is float; the fixed-point forms read
    // their source as 8-bit.
    RunCrestDericheDerivative(impulse, kernel, true, static_cast<std::int32_t>(output));
    ZavBufferFree(impulse);
    return 0;
  }
  // An integer kernel needs a float image in between, as the scale can be chosen only once the
  // whole response is known.
  const ZavId response = NewResponseImage(w, h);
  RunCrestDericheDerivative(impulse, response, true, static_cast<std::int32_t>(output));
  double positive = 0.0;
  double negative = 0.0;
  double largest = 0.0;
  PassImage<float> r;
  if (DescribePassImage(response, ZAV_32F, r)) {
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        // Positive and negative taps are summed apart. Added together they would cancel, as in a
        // derivative kernel, and hide how large a partial sum can grow.
        const double v = r.host[y * r.pitch + x];
        (v > 0.0 ? positive : negative) += v;
        largest = std::max(largest, std::fabs(v));
      }
    }
  }
  // The integer kernel's sums stay within 2^22 and its taps within the tap width.
  const double sum = std::max(positive, -negative);
  int s = sum == 0.0 ? 0 : DericheBoundExponent(4194304.0, sum);
  // The tap bound is 2^(bits - 1), which is 128 for an 8-bit kernel and 32768 for a 16-bit one.
  // The smaller of the two exponents respects both bounds.
  const auto bits = static_cast<int>(Inquire(kernel, ZAV_BUFFER_BIT_DEPTH));
  s = std::min(s, DericheBoundExponent(std::ldexp(1.0, bits - 1), largest));
  // The scaling has to come before the copy, because fractional taps would be lost in the integer
  // kernel. With s = 8, a tap of 0.25 is stored as 64.
  ZavImArith(static_cast<double>(response), std::ldexp(1.0, s), response, ZAV_ARITH_MULT_CONST);
  ZavBufferCopy(response, kernel);
  ZavBufferFree(response);
  ZavBufferFree(impulse);
  return s;
}

bool CrestDericheFilter::Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut,
                                 ZavId traceAngleOut, ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag,
                                 std::uint8_t padWidth) {
  return ComputeFromSource(sourceImage, xxOut, yyOut, xyOut, traceOut, traceAngleOut, strengthOut, angleOut, abortFlag,
                           padWidth, true);
}

bool CrestDericheFilter::SecondDerivativePass(ZavId sourceImage, ZavId, ZavId* slot, bool colour, bool floatFlag,
                                              std::int32_t output, bool given, bool clearBorder) {
  // Every pass reads the source copy itself: there is no converted source.
  return RunSecondDerivativeBands(sourceImage, 0, slot, colour, floatFlag, given, clearBorder,
                                  [&](ZavId source, ZavId, ZavId destination) {
                                    return RunCrestDericheDerivative(source, destination, floatFlag, output);
                                  });
}

// Common entry of the band lambda in SecondDerivativePass and of WriteKernelImage. It picks the
// arithmetic from the float flag and the source type, then the vector or scalar form; both integer
// forms take an 8-bit source and a 16-bit destination.
bool CrestDericheFilter::RunCrestDericheDerivative(ZavId sourceImage, ZavId destination, bool floatFlag,
                                                   std::int32_t output) {
  UpdateCrestDericheAlphas();
  // An unknown output is reported as done, with the destination left unchanged.
  if (output < 0 || output > 2) {
    return true;
  }
  if (floatFlag) {
    // The source type selects the template. Any type other than ZAV_32F is described as 8-bit, so
    // in float mode the source has to be one of these two.
    if (Inquire(sourceImage, ZAV_BUFFER_TYPE) == ZAV_32F) {
      return FloatPasses<float>(sourceImage, ZAV_32F, destination, output);
    }
    return FloatPasses<std::uint8_t>(sourceImage, ZAV_8U, destination, output);
  }
  // The one place that chooses the form: the 128-bit dispatchers for images of at least
  // 16 x 16 when the processor offers them, else the scalar passes.
  if (processorFeatures[kProcessor128Bit] != 0 && width >= 16 && height >= 16) {
    switch (output) {
      case 0: return RunCrestDericheDerivativeXXSse2(sourceImage, destination);
      case 1: return RunCrestDericheDerivativeYYSse2(sourceImage, destination);
      default: return RunCrestDericheDerivativeXYSse2(sourceImage, destination);
    }
  }
  return FixedPointPasses(sourceImage, destination, output);
}

// The three dispatchers differ only in the output number they hand to BandKernelPasses.
bool CrestDericheFilter::RunCrestDericheDerivativeXXSse2(ZavId sourceImage, ZavId output) {
  return BandKernelPasses(sourceImage, output, 0);
}

bool CrestDericheFilter::RunCrestDericheDerivativeYYSse2(ZavId sourceImage, ZavId output) {
  return BandKernelPasses(sourceImage, output, 1);
}

bool CrestDericheFilter::RunCrestDericheDerivativeXYSse2(ZavId sourceImage, ZavId output) {
  return BandKernelPasses(sourceImage, output, 2);
}

// The 8-bit row kernels deliver 32 times their result, the 16-bit row kernel keeps the
// scale of its input and the column kernels shift right by the block's shift: 5 on the
// last pass leaves twice the second difference. Two passes along the same axis run in
// one band task one after the other: the second reads only the band's own lines.
bool CrestDericheFilter::BandKernelPasses(ZavId sourceImage, ZavId destination, std::int32_t output) {
  // Opens the source, the destination and a work image for the passes; without them nothing is
  // filtered and the caller gets false.
  const PassChain<std::uint8_t, std::int16_t> images(*this, sourceImage, ZAV_8U, destination, ZAV_16S);
  if (!images.ok()) {
    return false;
  }
  const auto& src = images.src;
  const auto& dst = images.dst;
  // The destination doubles as a work image. XX and YY go from source to dst, to mid and back to
  // dst, while XY goes from source to mid to dst. No pass writes the image it reads, and each
  // chain ends in dst.
  const auto& mid = images.mid;
  // The band kernels take the single alphas widened to double, the derivative ones
  // times 1.6 unrounded.
  const double smoothX = alphaX;
  const double smoothY = alphaY;
  const double derivativeX = smoothX * 1.6;
  const double derivativeY = smoothY * 1.6;
  // Packs the two images, the band, the alpha and the shift into the argument block the kernels
  // take, so that each pass below is a single line.
  const auto block = [](const auto& from, const auto& to, const Band& b, double alpha, std::int64_t shift) {
    return DericheBandBlock(from, to, b, alpha, shift);
  };
  const FilterKernelSet& k = kernelSet;
  const auto run = [&](BandAxis first, const std::function<void(const Band&)>& a, BandAxis second,
                       const std::function<void(const Band&)>& b) {
    // The order of the two entries matters: a strip reads whole columns, so the row pass must have
    // finished every band before the first strip starts.
    const LineBandPass passes[] = {{first, a}, {second, b}};
    RunLineBandPasses(passes, src.width, src.height, k128BitStrips);
  };
  if (output == 0) {
    run(
        BandAxis::kRows,
        [&](const Band& b) {
          // Differentiates along the rows twice within one task, with dst holding the first
          // derivative. The column smoothing then turns mid into the final image.
          DericheRowDerivativeBand(k, block(src, dst, b, derivativeX, 1));
          DericheRowDerivativeBand16(k, block(dst, mid, b, derivativeX, 1));
        },
        BandAxis::kStrips, [&](const Band& b) { DericheColumnSmoothingSse2(k, block(mid, dst, b, smoothY, 5)); });
  } else if (output == 1) {
    // YY smooths the rows first here, while the scalar form leaves that to the end. The filters of
    // the two axes are linear and separate, so either order gives the same image apart from
    // rounding and limiting.
    run(
        BandAxis::kRows, [&](const Band& b) { DericheRowSmoothingBand(k, block(src, dst, b, smoothX, 1)); },
        BandAxis::kStrips,
        [&](const Band& b) {
          // The first derivative shifts by 1 and only the last pass by 5, which keeps more low
          // bits for the second derivative to work on.
          DericheColumnDerivativeSse2(k, block(dst, mid, b, derivativeY, 1));
          DericheColumnDerivativeSse2(k, block(mid, dst, b, derivativeY, 5));
        });
  } else {
    // XY needs one derivative along each axis, so two passes through mid are enough and dst is
    // written once.
    run(
        BandAxis::kRows, [&](const Band& b) { DericheRowDerivativeBand(k, block(src, mid, b, derivativeX, 1)); },
        BandAxis::kStrips, [&](const Band& b) { DericheColumnDerivativeSse2(k, block(mid, dst, b, derivativeY, 5)); });
  }
  return true;
}

// The scalar integer form. It passes through the images as BandKernelPasses does, but with
// single-precision alphas and with explicit limits on the finished image.
bool CrestDericheFilter::FixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t output) {
  const PassChain<std::uint8_t, std::int16_t> images(*this, sourceImage, ZAV_8U, destination, ZAV_16S);
  if (!images.ok()) {
    return false;
  }
  const auto& src = images.src;
  const auto& dst = images.dst;
  const auto& mid = images.mid;
  // The widened alphas go to the derivative passes. The smoothing passes below take the plain
  // alphaX or alphaY, so the two must not be swapped.
  const float wx = Widened(alphaX);
  const float wy = Widened(alphaY);
  const FilterKernelSet& k = kernelSet;
  // These give the start of a band in the source, destination and work image. Each is paired with
  // the pitch of its own image in the calls below.
  const auto in = [&](const Band& b) { return BandOrigin(src.host, src.pitch, b); };
  const auto out = [&](const Band& b) { return BandOrigin(dst.host, dst.pitch, b); };
  const auto between = [&](const Band& b) { return BandOrigin(mid.host, mid.pitch, b); };
  // Every pass treats each of its lines on its own, so bands of rows and strips of columns
  // give the image the whole-image passes give.
  const auto pass = [](BandAxis axis, auto run) { return LineBandPass{axis, run}; };
  if (output == 0) {
    const LineBandPass passes[] = {pass(BandAxis::kRows,
                                        [&](const Band& b) {
                                          DericheRowDerivative(k, in(b), out(b), b.columnCount, b.rowCount, src.pitch,
                                                               dst.pitch, wx, kFractionBits, kInputShift);
                                          // Reads the first derivative from dst, which is 16-bit,
                                          // hence the 16-bit kernel and an input shift of 0.
                                          DericheRowDerivative16(k, out(b), between(b), b.columnCount, b.rowCount,
                                                                 dst.pitch, mid.pitch, wx, kFractionBits, 0);
                                        }),
                                   pass(BandAxis::kStrips, [&](const Band& b) {
                                     DericheColumnSmoothing(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch,
                                                            dst.pitch, alphaY, kSmoothingFactor);
                                   })};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
    // The limit is applied after both passes. Clipping an intermediate image would change what the
    // next pass computes.
    Clip(dst, src.width, src.height, kSecondDerivativeLimit);
  } else if (output == 1) {
    // Here the columns are differentiated first, straight from the 8-bit source, and the rows are
    // smoothed last.
    const LineBandPass passes[] = {pass(BandAxis::kStrips,
                                        [&](const Band& b) {
                                          DericheColumnDerivative(k, in(b), out(b), b.columnCount, b.rowCount,
                                                                  src.pitch, dst.pitch, wy, kFractionBits, kInputShift);
                                          DericheColumnDerivative16(k, out(b), between(b), b.columnCount, b.rowCount,
                                                                    dst.pitch, mid.pitch, wy, kFractionBits, 0);
                                        }),
                                   pass(BandAxis::kRows, [&](const Band& b) {
                                     DericheRowSmoothing(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch,
                                                         dst.pitch, alphaX, kSmoothingFactor);
                                   })};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
    Clip(dst, src.width, src.height, kSecondDerivativeLimit);
  } else {
    // The 8-bit derivative goes to mid and the 16-bit one from mid to dst. Neither pass smooths,
    // so this result still carries the factor of 8 that the last step removes.
    const LineBandPass passes[] = {pass(BandAxis::kRows,
                                        [&](const Band& b) {
                                          DericheRowDerivative(k, in(b), between(b), b.columnCount, b.rowCount,
                                                               src.pitch, mid.pitch, wx, kFractionBits, kInputShift);
                                        }),
                                   pass(BandAxis::kStrips, [&](const Band& b) {
                                     DericheColumnDerivative16(k, between(b), out(b), b.columnCount, b.rowCount,
                                                               mid.pitch, dst.pitch, wy, kFractionBits, 0);
                                   })};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
    // Held to -8191..8191 and divided by 8 (toward zero): within -1023..1023 like XX and YY.
    Clip(dst, src.width, src.height, kMixedLimit);
    for (std::int64_t y = 0; y < src.height; ++y) {
      std::int16_t* row = dst.host + y * dst.pitch;
      // Division truncates toward zero, where a right shift would round down: -8191 / 8 is -1023,
      // but -8191 >> 3 is -1024 and would leave the range.
      for (std::int64_t x = 0; x < src.width; ++x) row[x] = static_cast<std::int16_t>(row[x] / 8);
    }
  }
  return true;
}

// S is the pixel type of the source and has to agree with sourceType: float with ZAV_32F, an 8-bit
// type with ZAV_8U. The results are float and are not limited.
template <typename S>
bool CrestDericheFilter::FloatPasses(ZavId sourceImage, std::int64_t sourceType, ZavId destination,
                                     std::int32_t output) {
  // Known at compile time so that if constexpr can drop the branch whose kernel would not accept
  // this pixel type.
  constexpr bool kFloatSource = std::is_same_v<S, float>;
  const PassChain<S, float> images(*this, sourceImage, sourceType, destination, ZAV_32F);
  if (!images.ok()) {
    return false;
  }
  const auto& src = images.src;
  const auto& dst = images.dst;
  const auto& mid = images.mid;
  const float wx = Widened(alphaX);
  const float wy = Widened(alphaY);
  const FilterKernelSet& k = kernelSet;
  const auto in = [&](const Band& b) { return BandOrigin(src.host, src.pitch, b); };
  const auto out = [&](const Band& b) { return BandOrigin(dst.host, dst.pitch, b); };
  const auto between = [&](const Band& b) { return BandOrigin(mid.host, mid.pitch, b); };
  // Writes the row derivative into mid from either the source or dst, choosing the kernel by the
  // type of the pointer. The const is stripped before the comparison; otherwise a const float
  // pointer would select the 8-bit kernel.
  const auto rowDerivativeIntoWork = [&](const Band& b, auto* from, std::int64_t fromPitch) {
    const std::int64_t w = b.columnCount;
    const std::int64_t h = b.rowCount;
    if constexpr (std::is_same_v<std::remove_const_t<std::remove_pointer_t<decltype(from)>>, float>)
      DericheFloatRowDerivative(k, from, between(b), w, h, fromPitch, mid.pitch, wx);
    else
      DericheFloatRowDerivativeFrom8Bit(k, from, between(b), w, h, fromPitch, mid.pitch, wx);
  };
  const auto run = [&](BandAxis first, const std::function<void(const Band&)>& a, BandAxis second,
                       const std::function<void(const Band&)>& b) {
    const LineBandPass passes[] = {{first, a}, {second, b}};
    RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
  };
  if (output == 0) {
    // A float source is smoothed first, an 8-bit one differentiated first; the results
    // agree up to rounding.
    if constexpr (kFloatSource) {
      run(
          BandAxis::kStrips,
          [&](const Band& b) {
            // The factor 2 is given to one pass of each output: the smoothing pass for XX and YY,
            // the column derivative for XY. Changing it in one place would put the three outputs
            // on different scales.
            DericheFloatColumnSmoothing(k, in(b), out(b), b.columnCount, b.rowCount, src.pitch, dst.pitch, alphaY,
                                        2.0f);
          },
          BandAxis::kRows,
          [&](const Band& b) {
            // dst holds the smoothed image at this point. Its derivative goes to mid first, and
            // the second derivative then overwrites dst.
            rowDerivativeIntoWork(b, static_cast<const float*>(out(b)), dst.pitch);
            DericheFloatRowDerivative(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch, dst.pitch, wx);
          });
    } else {
      run(
          BandAxis::kRows,
          [&](const Band& b) {
            DericheFloatRowDerivativeFrom8Bit(k, in(b), out(b), b.columnCount, b.rowCount, src.pitch, dst.pitch, wx);
            // The first derivative in dst is already float, so this call selects the float kernel
            // although the source is 8-bit.
            rowDerivativeIntoWork(b, static_cast<const float*>(out(b)), dst.pitch);
          },
          BandAxis::kStrips,
          [&](const Band& b) {
            DericheFloatColumnSmoothing(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch, dst.pitch, alphaY,
                                        2.0f);
          });
    }
  } else if (output == 1) {
    run(
        BandAxis::kStrips,
        [&](const Band& b) {
          // Only the first derivative reads the source and depends on its type. The second reads
          // dst, which is float in both cases.
          if constexpr (kFloatSource)
            DericheFloatColumnDerivative(k, in(b), out(b), b.columnCount, b.rowCount, src.pitch, dst.pitch, wy, 1.0f);
          else
            DericheFloatColumnDerivativeFrom8Bit(k, in(b), out(b), b.columnCount, b.rowCount, src.pitch, dst.pitch, wy,
                                                 1.0f);
          DericheFloatColumnDerivative(k, out(b), between(b), b.columnCount, b.rowCount, dst.pitch, mid.pitch, wy,
                                       1.0f);
        },
        BandAxis::kRows,
        [&](const Band& b) {
          DericheFloatRowSmoothing(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch, dst.pitch, alphaX,
                                   2.0f);
        });
  } else {
    // The source pointer keeps its own type here, so the helper selects the 8-bit or float kernel
    // by itself.
    run(
        BandAxis::kRows, [&](const Band& b) { rowDerivativeIntoWork(b, in(b), src.pitch); }, BandAxis::kStrips,
        [&](const Band& b) {
          DericheFloatColumnDerivative(k, between(b), out(b), b.columnCount, b.rowCount, mid.pitch, dst.pitch, wy,
                                       2.0f);
        });
  }
  return true;
}

// A nonzero analytic computes the gain from the kernel formulas with the current smoothness; zero
// leaves it to MeasuredKernelGain.
double CrestDericheFilter::CrestDericheOutputGain(std::int64_t output, std::uint8_t analytic) {
  if (output < 0 || output > 2) {
    return 0.0;
  }
  if (analytic != 0) {
    return CrestDericheOutputGainAt(smoothnessX, smoothnessY, output);
  }
  return MeasuredKernelGain(output);
}

// Each output is a row filter times a column filter, so the squared taps of the 2D kernel sum to
// the product of the two 1D sums. With taps 1, 2 and 1, 3 that is 5 * 10 = 50, the same as 1 + 9 +
// 4 + 36.
double CrestDericheFilter::CrestDericheOutputGainAt(double x, double y, std::int64_t output) {
  // A y of -1 means the same smoothness as x, so 50 and -1 give 50 on both axes. NaN needs its own
  // test because it compares unequal to everything.
  const double yy = (y == -1.0 || std::isnan(y)) ? x : y;
  switch (output) {
    case 0: return DericheSecondDerivativeGain(x) * DericheSmoothingGain(yy);
    case 1: return DericheSmoothingGain(x) * DericheSecondDerivativeGain(yy);
    case 2: return DericheFirstDerivativeGain(x) * DericheFirstDerivativeGain(yy);
    default: return 0.0;
  }
}

// The X factor of the product in CrestDericheOutputGainAt, for the stored smoothness. XX
// differentiates twice along X, YY smooths and XY differentiates once.
double CrestDericheFilter::CrestDericheAxisGainX(std::int64_t output) {
  switch (output) {
    case 0: return DericheSecondDerivativeGain(smoothnessX);
    case 1: return DericheSmoothingGain(smoothnessX);
    case 2: return DericheFirstDerivativeGain(smoothnessX);
    default: return 0.0;
  }
}

// The Y factor, with the roles of XX and YY exchanged. smoothnessY is used as stored: the
// replacement of -1 or NaN by the X value takes place only in CrestDericheOutputGainAt.
double CrestDericheFilter::CrestDericheAxisGainY(std::int64_t output) {
  switch (output) {
    case 0: return DericheSmoothingGain(smoothnessY);
    case 1: return DericheSecondDerivativeGain(smoothnessY);
    case 2: return DericheFirstDerivativeGain(smoothnessY);
    default: return 0.0;
  }
}

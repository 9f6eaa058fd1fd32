// The recursive Deriche filter as a contour derivative operator.
#include "filters/contour_deriche_filter.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "filters/band_dispatch.h"
#include "filters/contour_shen_filter.h"
#include "filters/deriche_line_passes.h"
#include "filters/deriche_tile_kernels.h"
#include "filters/kernel_buffer_access.h"
#include "filters/pass_chain.h"
#include "framework/conversions.h"
#include "framework/heap_memory.h"
#include "platform/imaging/zav_imaging.h"

namespace {

constexpr std::int64_t kGainKernelAttribute = 0x400010;
constexpr int kFractionBits = 14;
constexpr int kInputShift = 5;
// The integer path multiplies the 8-bit source by 32 and the smoothing by 1/8; the float
// path multiplies by 4 once: both deliver about four times the smoothed derivative.
constexpr float kIntegerSmoothingFactor = 0.125f;
constexpr float kFloatFactor = 4.0f;
// Fixed-point results stay within this range, whatever the image.
constexpr double kClipBound = 1023.0;
// The extent loops stop here should the response no longer decay (alpha <= 0 for a
// smoothness above the accepted range).
constexpr std::int64_t kMaximumExtent = 32767;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// floor(log2 v) for v > 0, 0 for v = 0.
int DericheFloorLog2(std::uint64_t v) { return v == 0 ? 0 : 63 - __builtin_clzll(v); }

// What the kernel image and the kernel size share: the poles of both axes in single
// precision, the derivative normalisation along X, the smoothing normalisation along Y,
// and the continuous maximum of the X-derivative kernel on its centre row.
struct DericheKernelQuantities {
  double e1 = 0.0;
  double e2 = 0.0;
  double c1 = 0.0;
  double k2 = 0.0;
  double peak = 0.0;
};

DericheKernelQuantities KernelQuantities(const DericheAlphaSet& a) {
  DericheKernelQuantities q;
  q.e1 = std::exp(-a.alphaX);
  q.e2 = std::exp(-a.alphaY);
  q.c1 = (1.0 - q.e1) * (1.0 - q.e1) / q.e1;
  q.k2 = (1.0 - q.e2) * (1.0 - q.e2) / (static_cast<double>(2.0f * a.alphaY) * q.e2 + 1.0 - q.e2 * q.e2);
  const double nmax = -1.0 / std::log(q.e1);
  q.peak = std::pow(q.e1, nmax) * (q.c1 * 4.0 * q.k2) * nmax;
  return q;
}

// 2^s x peak stays within 2^22 and within 2^(b-1).
int ScaleExponent(double peak, std::int64_t bitDepth) {
  if (peak == 0.0) return 0;
  return std::min(DericheBoundExponent(4194304.0, peak),
                  DericheBoundExponent(std::ldexp(1.0, static_cast<int>(bitDepth) - 1), peak));
}

}  // namespace

int DericheBoundExponent(double numerator, double denominator) {
  return DericheFloorLog2(SaturatingTruncate<std::uint64_t>(numerator / denominator));
}

ContourDericheFilter::ContourDericheFilter(ZavId onSystem, double x, double y)
    : ContourDerivativeOperator(onSystem, x, y) {}

ContourDericheFilter::~ContourDericheFilter() = default;

bool ContourDericheFilter::Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                                   const std::uint8_t* abortFlag, std::uint8_t padWidth) {
  if (sourceImage == 0 || (xOut == 0 && yOut == 0 && magnitudeOut == 0 && angleOut == 0)) return true;
  RefreshProcessorFlags();
  SetSourceImage(sourceImage);
  return ComputeContourGradient(source, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
}

// --- Finite kernels ------------------------------------------------------------------------

std::int64_t ContourDericheFilter::KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX,
                                              std::int64_t* sizeY, std::int64_t minimumX, std::int64_t minimumY) {
  UpdateDericheAlphas();
  const DericheKernelQuantities q = KernelQuantities(alphas);
  const int s = ScaleExponent(q.peak, bitDepth);
  const double scaleFactor = std::ldexp(1.0, s) * q.c1 * 4.0 * q.k2;
  // Last offsets where the derivative profile n e1^n and the smoothing profile as
  // (1 + m e2) e2^m, times the largest derivative tap, still reach one unit.
  std::int64_t n = 0;
  while (n < kMaximumExtent &&
         std::pow(q.e1, static_cast<double>(n + 1)) * static_cast<double>(n + 1) >= 1.0 / scaleFactor)
    ++n;
  std::int64_t m = 0;
  while (m < kMaximumExtent && static_cast<double>(m + 1) * std::pow(q.e2, static_cast<double>(m + 2)) +
                                       std::pow(q.e2, static_cast<double>(m + 1)) >=
                                   1.0 / (scaleFactor * q.e1))
    ++m;
  const std::int64_t derivativeSide = std::max<std::int64_t>(2 * n + 1, 3);
  const std::int64_t smoothingSide = std::max<std::int64_t>(2 * m + 1, 3);
  return AssignKernelExtents(output, derivativeSide, smoothingSide, minimumX, minimumY, sizeX, sizeY);
}

std::int64_t ContourDericheFilter::WriteKernelImage(ZavId kernel, std::int64_t output) {
  UpdateDericheAlphas();
  KernelBufferView view;
  if (!OpenKernelImage(kernel, 0.0, view)) return 0;
  const bool floatKernel = view.type == ZAV_32F;
  const DericheKernelQuantities q = KernelQuantities(alphas);
  const int s = floatKernel ? 0 : ScaleExponent(q.peak, view.bitDepth);
  const double factor = std::ldexp(1.0, s) * 4.0;
  const std::int64_t hw = view.width >> 1;
  const std::int64_t hh = view.height >> 1;
  const double alphaX = alphas.alphaX;
  const double alphaY = alphas.alphaY;
  if (output == 0) {
    const double gain = -q.c1 * factor * q.k2;
    for (std::int64_t r = 0; r < view.height; ++r)
      for (std::int64_t c = 0; c < view.width; ++c) {
        const double dx = static_cast<double>(c - hw);
        const double dy = std::fabs(static_cast<double>(r - hh));
        const double k = std::pow(q.e1, std::fabs(dx)) * (alphaY * dy + 1.0) * gain * std::pow(q.e2, dy) * (-dx);
        StoreKernelTap(view, r, c, k);
      }
  } else if (output == 1) {
    // The axes exchange roles: the derivative along the columns with alpha Y.
    const double ex = q.e1;
    const double ey = q.e2;
    const double kx = (1.0 - ex) * (1.0 - ex) / (static_cast<double>(2.0f * alphas.alphaX) * ex + 1.0 - ex * ex);
    const double cy = (1.0 - ey) * (1.0 - ey) / ey;
    const double gain = kx * factor * (-cy);
    for (std::int64_t r = 0; r < view.height; ++r)
      for (std::int64_t c = 0; c < view.width; ++c) {
        const double dx = std::fabs(static_cast<double>(c - hw));
        const double dy = static_cast<double>(r - hh);
        const double k = std::pow(ex, dx) * (alphaX * dx + 1.0) * gain * (-dy) * std::pow(ey, std::fabs(dy));
        StoreKernelTap(view, r, c, k);
      }
  }
  return s;
}

// --- Gains ---------------------------------------------------------------------------------

double ContourDericheFilter::DericheOutputGain(std::int64_t output, std::uint8_t analytic) {
  if (analytic != 0) return DericheContourOutputGain(smoothnessX, smoothnessY, output);
  // No kernel size exists for another output, so there is no kernel to measure.
  if (output != 0 && output != 1) return 0.0;
  std::int64_t kernelWidth = 3;
  std::int64_t kernelHeight = 3;
  KernelSize(output, 16, &kernelWidth, &kernelHeight, 3, 3);
  const ZavId kernel = ZavBufferAlloc2d(system, kernelWidth, kernelHeight, ZAV_16S, kGainKernelAttribute, nullptr);
  if (kernel == 0) FatalMemoryError(kBufferMemoryExhaustedText);
  WriteKernelImage(kernel, output);
  const double gain = KernelNoiseGain(kernel);
  ZavBufferFree(kernel);
  return gain;
}

double ContourDericheFilter::DericheOutputGainAt(double x, double y, std::int64_t output) {
  const double effectiveY = (y == -1.0 || std::isnan(y)) ? x : y;
  return DericheContourOutputGain(x, effectiveY, output);
}

double ContourDericheFilter::DericheAxisGainX(std::int64_t output) {
  switch (output) {
    case 0: return DericheFirstDerivativeGain(smoothnessX);
    case 1: return DericheSmoothingGain(smoothnessX);
    default: return 0.0;
  }
}

double ContourDericheFilter::DericheAxisGainY(std::int64_t output) {
  switch (output) {
    case 0: return DericheSmoothingGain(smoothnessY);
    case 1: return DericheFirstDerivativeGain(smoothnessY);
    default: return 0.0;
  }
}

// --- Filtering -----------------------------------------------------------------------------

bool ContourDericheFilter::ComputeDericheDerivative(ZavId sourceImage, ZavId* slot, bool colour, bool floatFlag,
                                                    std::int32_t direction, bool given, bool clearBorder) {
  if (slot == nullptr || sourceImage == 0) return false;
  if (!given && *slot == 0) {
    const std::int64_t sizeX = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
    const std::int64_t sizeY = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
    const std::int64_t type = floatFlag ? ZAV_32F : ZAV_16S;
    const ZavId owner = colour ? AllocateDerivativeImage3Band(*this, *slot, 3, sizeX, sizeY, type)
                               : AllocateDerivativeImage(*this, *slot, sizeX, sizeY, type);
    if (owner == 0) return false;
  }
  if (clearBorder) ClearImageBorder(*slot, borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0);
  if (!colour) return RunDericheDerivative(sourceImage, *slot, floatFlag, direction);
  bool ok = true;
  for (std::int64_t band = 0; band < 3 && ok; ++band) {
    const ZavId sourceBand = ZavBufferChildColor(sourceImage, band, nullptr);
    const ZavId destinationBand = ZavBufferChildColor(*slot, band, nullptr);
    ok = RunDericheDerivative(sourceBand, destinationBand, floatFlag, direction);
    if (sourceBand != 0) ZavBufferFree(sourceBand);
    if (destinationBand != 0) ZavBufferFree(destinationBand);
  }
  return ok;
}

bool ContourDericheFilter::RunDericheDerivative(ZavId sourceImage, ZavId destination, bool floatFlag,
                                                std::int32_t direction) {
  UpdateDericheAlphas();
  if (direction != 0 && direction != 1) return true;
  if (floatFlag) {
    if (Inquire(sourceImage, ZAV_BUFFER_TYPE) == ZAV_32F)
      return direction == 0 ? FloatSourcePassX(sourceImage, destination) : FloatSourcePassY(sourceImage, destination);
    return direction == 0 ? EightBitSourcePassX(sourceImage, destination)
                          : EightBitSourcePassY(sourceImage, destination);
  }
  // The one place that chooses the form: the 128-bit band kernels for images of at least
  // 16 x 16 when the processor offers them, else the scalar passes.
  if (processorFeatures[kProcessor128Bit] != 0 && width >= 16 && height >= 16)
    return RunBandKernels(sourceImage, destination, direction);
  return RunFixedPointPasses(sourceImage, destination, direction);
}

namespace {

// The two passes of a derivative run through a work image of the source's size: S the
// source pixel, T the work and destination pixel. False, with nothing written, when the
// images are missing, of another type, the destination is smaller than the source or no
// work image can be had.
template <typename S, typename T, typename Passes>
bool WithWorkImage(const DerivativeOperator& op, ZavId sourceImage, std::int64_t sourceType, ZavId destination,
                   std::int64_t type, const Passes& passes) {
  const PassChain<S, T> images(op, sourceImage, sourceType, destination, type);
  if (!images.ok()) return false;
  passes(images.src, images.mid, images.dst);
  return true;
}

// X derivative: rows then columns; Y derivative: columns then rows.
template <typename Rows, typename Columns>
void RunPassPair(std::int32_t direction, const Rows& rows, const Columns& columns, std::int64_t width,
                 std::int64_t height) {
  const LineBandPass x[] = {{BandAxis::kRows, rows}, {BandAxis::kStrips, columns}};
  const LineBandPass y[] = {{BandAxis::kStrips, columns}, {BandAxis::kRows, rows}};
  RunLineBandPasses(direction == 0 ? std::span<const LineBandPass>(x) : std::span<const LineBandPass>(y), width, height,
                    kDericheStrips);
}

}  // namespace

bool ContourDericheFilter::RunFixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t direction) {
  const bool ok = WithWorkImage<std::uint8_t, std::int16_t>(
      *this, sourceImage, ZAV_8U, destination, ZAV_16S, [&](const auto& src, const auto& tmp, const auto& dst) {
        const auto in = [&](const Band& b) { return BandOrigin(src.host, src.pitch, b); };
        const auto mid = [&](const Band& b) { return BandOrigin(tmp.host, tmp.pitch, b); };
        const auto out = [&](const Band& b) { return BandOrigin(dst.host, dst.pitch, b); };
        const float ax = alphas.alphaX;
        const float ay = alphas.alphaY;
        const FilterKernelSet& k = kernelSet;
        const auto rows = [&](const Band& b) {
          if (direction == 0)
            DericheRowDerivative(k, in(b), mid(b), b.columnCount, b.rowCount, src.pitch, tmp.pitch, ax, kFractionBits,
                                 kInputShift);
          else
            DericheRowSmoothing(k, mid(b), out(b), b.columnCount, b.rowCount, tmp.pitch, dst.pitch, ax,
                                kIntegerSmoothingFactor);
        };
        const auto columns = [&](const Band& b) {
          if (direction == 0)
            DericheColumnSmoothing(k, mid(b), out(b), b.columnCount, b.rowCount, tmp.pitch, dst.pitch, ay,
                                   kIntegerSmoothingFactor);
          else
            DericheColumnDerivative(k, in(b), mid(b), b.columnCount, b.rowCount, src.pitch, tmp.pitch, ay,
                                    kFractionBits, kInputShift);
        };
        RunPassPair(direction, rows, columns, src.width, src.height);
      });
  if (ok) ZavImClip(destination, destination, ZAV_CLIP_OUT_RANGE, -kClipBound, kClipBound, -kClipBound, kClipBound);
  return ok;
}

// Row kernel into a 16-bit work image, then column kernel into the destination, each
// band of rows or strip of columns with its own copy of the block, on the worker team for
// large images. The results are not clipped.
bool ContourDericheFilter::RunBandKernels(ZavId sourceImage, ZavId destination, std::int32_t direction) {
  return WithWorkImage<std::uint8_t, std::int16_t>(
      *this, sourceImage, ZAV_8U, destination, ZAV_16S, [&](const auto& src, const auto& tmp, const auto& dst) {
        const auto block = [](const auto& from, const auto& to, const Band& b, double alpha, std::int64_t shift) {
          return DericheBandBlock(from, to, b, alpha, shift);
        };
        const auto rows = [&](const Band& b) {
          if (direction == 0)
            DericheRowDerivativeBand(kernelSet, block(src, tmp, b, alphas.alphaX, 1));
          else
            DericheRowSmoothingBand(kernelSet, block(src, tmp, b, alphas.alphaX, 1));
        };
        const auto columns = [&](const Band& b) {
          if (direction == 0)
            DericheColumnSmoothingSse2(kernelSet, block(tmp, dst, b, alphas.alphaY, 4));
          else
            DericheColumnDerivativeSse2(kernelSet, block(tmp, dst, b, alphas.alphaY, 4));
        };
        // Rows first in both directions: the row kernel always reads the source.
        const LineBandPass passes[] = {{BandAxis::kRows, rows}, {BandAxis::kStrips, columns}};
        RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
      });
}

namespace {

void FloatColumnSmoothing(const FilterKernelSet& k, const float* s, float* d, std::int64_t w, std::int64_t h,
                          std::int64_t sp, std::int64_t dp, float a, float f) {
  DericheFloatColumnSmoothing(k, s, d, w, h, sp, dp, a, f);
}

void FloatColumnSmoothing(const FilterKernelSet& k, const std::uint8_t* s, float* d, std::int64_t w, std::int64_t h,
                          std::int64_t sp, std::int64_t dp, float a, float f) {
  DericheFloatColumnSmoothingFrom8Bit(k, s, d, w, h, sp, dp, a, f);
}

void FloatColumnDerivative(const FilterKernelSet& k, const float* s, float* d, std::int64_t w, std::int64_t h,
                           std::int64_t sp, std::int64_t dp, float a, float f) {
  DericheFloatColumnDerivative(k, s, d, w, h, sp, dp, a, f);
}

void FloatColumnDerivative(const FilterKernelSet& k, const std::uint8_t* s, float* d, std::int64_t w, std::int64_t h,
                           std::int64_t sp, std::int64_t dp, float a, float f) {
  DericheFloatColumnDerivativeFrom8Bit(k, s, d, w, h, sp, dp, a, f);
}

}  // namespace

// X: the columns smoothed first (factor 4), then the rows differentiated; Y: the columns
// differentiated first, then the rows smoothed (factor 4). Float results are not clipped.
template <typename S>
bool ContourDericheFilter::RunFloatSlot(ZavId sourceImage, std::int64_t sourceType, ZavId destination,
                                        std::int32_t direction) {
  UpdateDericheAlphas();
  return WithWorkImage<S, float>(
      *this, sourceImage, sourceType, destination, ZAV_32F, [&](const auto& src, const auto& tmp, const auto& dst) {
        const auto columns = [&](const Band& b) {
          const auto in = BandView(src, b);
          const auto out = BandView(tmp, b);
          if (direction == 0)
            FloatColumnSmoothing(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, alphas.alphaY,
                                 kFloatFactor);
          else
            FloatColumnDerivative(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch, alphas.alphaY,
                                  1.0f);
        };
        const auto rows = [&](const Band& b) {
          const auto in = BandView(tmp, b);
          const auto out = BandView(dst, b);
          if (direction == 0)
            DericheFloatRowDerivative(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch,
                                      alphas.alphaX);
          else
            DericheFloatRowSmoothing(kernelSet, in.host, out.host, in.width, in.height, in.pitch, out.pitch,
                                     alphas.alphaX, kFloatFactor);
        };
        const LineBandPass passes[] = {{BandAxis::kStrips, columns}, {BandAxis::kRows, rows}};
        RunLineBandPasses(passes, src.width, src.height, kDericheStrips);
      });
}

bool ContourDericheFilter::FloatSourcePassX(ZavId sourceImage, ZavId destination) {
  return RunFloatSlot<float>(sourceImage, ZAV_32F, destination, 0);
}

bool ContourDericheFilter::FloatSourcePassY(ZavId sourceImage, ZavId destination) {
  return RunFloatSlot<float>(sourceImage, ZAV_32F, destination, 1);
}

bool ContourDericheFilter::EightBitSourcePassX(ZavId sourceImage, ZavId destination) {
  return RunFloatSlot<std::uint8_t>(sourceImage, ZAV_8U, destination, 0);
}

bool ContourDericheFilter::EightBitSourcePassY(ZavId sourceImage, ZavId destination) {
  return RunFloatSlot<std::uint8_t>(sourceImage, ZAV_8U, destination, 1);
}

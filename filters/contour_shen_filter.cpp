// The recursive Shen filter as a contour derivative operator: X and Y
// derivative images in 16-bit fixed point or 32-bit float, and its noise gains.
#include "filters/contour_shen_filter.h"

#include <algorithm>
#include <cmath>

#include "edgels/threshold_step.h"
#include "filters/pass_images.h"
#include "filters/shen_band_dispatch.h"
#include "filters/shen_line_passes.h"
#include "filters/shen_poles.h"
#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

namespace {

constexpr int kFractionBits = 7;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

}  // namespace

ZavId AllocateDerivativeImage(const DerivativeOperator& op, ZavId& image, std::int64_t width, std::int64_t height,
                              std::int64_t type) {
  return AllocatePaddedDerivativeImage(op, image, 1, width, height, type);
}

ZavId AllocateDerivativeImage3Band(const DerivativeOperator& op, ZavId& image, std::int64_t bands, std::int64_t width,
                                   std::int64_t height, std::int64_t type) {
  return AllocatePaddedDerivativeImage(op, image, bands, width, height, type);
}

ContourShenFilter::ContourShenFilter(ZavId onSystem, double x, double y) : ContourDerivativeOperator(onSystem, x, y) {}

ContourShenFilter::~ContourShenFilter() = default;

void ContourShenFilter::UpdateShenPoles() { poles = ComputeShenPoleSet(smoothnessX, smoothnessY, scale); }

bool ContourShenFilter::ComputeRecursiveContourGradient(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut,
                                                        ZavId angleOut, const std::uint8_t* abortFlag,
                                                        std::uint8_t padWidth) {
  if (sourceImage == 0 || (xOut == 0 && yOut == 0 && magnitudeOut == 0 && angleOut == 0)) {
    return true;
  }
  RefreshProcessorFlags();
  SetSourceImage(sourceImage);
  // A calculation left by an exception leaves no X pass held for the next one.
  struct Pairing {
    ContourShenFilter& filter;
    ~Pairing() {
      filter.pairDerivatives_ = false;
      filter.heldX_ = HeldDerivative{};
    }
  } pairing{*this};
  // The Y derivative follows the X derivative whenever it is wanted, with no test between
  // them when there is no abort flag.
  pairDerivatives_ = abortFlag == nullptr && (yOut != 0 || magnitudeOut != 0 || angleOut != 0);
  const bool ok = ComputeContourGradient(source, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
  pairDerivatives_ = false;
  // Only a Y pass that failed before it ran leaves the X pass held.
  RunHeldDerivativeX();
  return ok;
}

bool ContourShenFilter::ComputeShenDerivative(ZavId sourceImage, ZavId* slot, bool colour, bool floatFlag,
                                              std::int32_t direction, bool given, bool clearBorder) {
  if (slot == nullptr || sourceImage == 0) {
    return false;
  }
  if (!given && *slot == 0) {
    const std::int64_t sizeX = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
    const std::int64_t sizeY = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
    const std::int64_t type = floatFlag ? ZAV_32F : ZAV_16S;
    const ZavId owner = colour ? AllocateDerivativeImage3Band(*this, *slot, 3, sizeX, sizeY, type)
                               : AllocateDerivativeImage(*this, *slot, sizeX, sizeY, type);
    if (owner == 0) {
      return false;
    }
  }
  if (clearBorder) {
    ClearImageBorder(*slot, borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0);
  }
  if (!colour) {
    return RunDerivative(sourceImage, *slot, floatFlag, direction, pairDerivatives_);
  }
  bool ok = true;
  for (std::int64_t band = 0; band < 3 && ok; ++band) {
    const ZavId sourceBand = ZavBufferChildColor(sourceImage, band, nullptr);
    const ZavId destinationBand = ZavBufferChildColor(*slot, band, nullptr);
    ok = RunShenDerivative(sourceBand, destinationBand, floatFlag, direction);
    if (sourceBand != 0) {
      ZavBufferFree(sourceBand);
    }
    if (destinationBand != 0) {
      ZavBufferFree(destinationBand);
    }
  }
  return ok;
}

bool ContourShenFilter::RunShenDerivative(ZavId sourceImage, ZavId destination, bool floatFlag,
                                          std::int32_t direction) {
  return RunDerivative(sourceImage, destination, floatFlag, direction, false);
}

bool ContourShenFilter::RunDerivative(ZavId sourceImage, ZavId destination, bool floatFlag, std::int32_t direction,
                                      bool pair) {
  UpdateShenPoles();
  width = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
  height = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
  if (direction != 0 && direction != 1) {
    return true;
  }
  if (floatFlag) {
    RunHeldDerivativeX();
    return RunFloatPasses(sourceImage, destination, direction);
  }
  // The one place the fixed-point form is chosen: from the processor's vector
  // support and the band's size (the vector column passes need a block of
  // columns at least).
  if (processorFeatures[kProcessor256Bit] != 0 && width >= 32 && height >= 32) {
    return RunVectorDerivative(sourceImage, destination, direction, VectorRoad::k256Bit, pair);
  }
  if (processorFeatures[kProcessor128Bit] != 0 && width >= 16 && height >= 16) {
    return RunVectorDerivative(sourceImage, destination, direction, VectorRoad::k128Bit, pair);
  }
  RunHeldDerivativeX();
  return RunFixedPointPasses(sourceImage, destination, direction);
}

bool ContourShenFilter::RunVectorDerivative(ZavId sourceImage, ZavId destination, std::int32_t direction,
                                            VectorRoad road, bool pair) {
  const bool wide = road == VectorRoad::k256Bit;
  if (direction == 0 && pair) {
    RunHeldDerivativeX();
    // Refused now as the pass itself would refuse it.
    if (!ShenDerivativeImagesUsable(sourceImage, destination)) {
      return false;
    }
    heldX_ = HeldDerivative{sourceImage, destination, road};
    return true;
  }
  if (direction == 1 && heldX_.source == sourceImage && heldX_.road == road) {
    const HeldDerivative x = heldX_;
    heldX_ = HeldDerivative{};
    // The threshold step's histogram of the derivatives, when its calculation asks for it,
    // made as their rows are done; its border is the one the calculation takes from here.
    GradientHistogramRequest* histogram = OpenGradientHistogramRequest();
    if (histogram != nullptr) {
      const auto border = borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0;
      histogram->minimumBorder = DerivativeHistogramBorder(static_cast<std::uint64_t>(border));
    }
    if ((wide ? RunShenDerivativesAvx2 : RunShenDerivativesSse2)(kernelSet, poles, sourceImage, x.destination,
                                                                  destination, histogram)) {
      return true;
    }
    // The Y images are refused: the X pass runs alone, as it would have before.
    heldX_ = x;
    RunHeldDerivativeX();
    return false;
  }
  RunHeldDerivativeX();
  if (wide) {
    return direction == 0 ? RunShenDerivativeXAvx2(kernelSet, poles, sourceImage, destination)
                          : RunShenDerivativeYAvx2(kernelSet, poles, sourceImage, destination);
  }
  return direction == 0 ? RunShenDerivativeXSse2(kernelSet, poles, sourceImage, destination)
                        : RunShenDerivativeYSse2(kernelSet, poles, sourceImage, destination);
}

void ContourShenFilter::RunHeldDerivativeX() {
  if (heldX_.source == 0) {
    return;
  }
  const HeldDerivative x = heldX_;
  heldX_ = HeldDerivative{};
  if (x.road == VectorRoad::k256Bit) {
    RunShenDerivativeXAvx2(kernelSet, poles, x.source, x.destination);
  } else {
    RunShenDerivativeXSse2(kernelSet, poles, x.source, x.destination);
  }
}

bool ContourShenFilter::RunFloatPasses(ZavId sourceImage, ZavId destination, std::int32_t direction) {
  const bool floatSource = Inquire(sourceImage, ZAV_BUFFER_TYPE) == ZAV_32F;
  if (floatSource) {
    return direction == 0 ? FloatSourcePassX(sourceImage, destination) : FloatSourcePassY(sourceImage, destination);
  }
  return direction == 0 ? EightBitSourcePassX(sourceImage, destination) : EightBitSourcePassY(sourceImage, destination);
}

// Derivative along the axis, then smoothing along the other one in place,
// normalised by the wide factors to 4 x (grey-level derivative) / bmax.
bool ContourShenFilter::RunFixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t direction) {
  PassImage<const std::uint8_t> src;
  PassImage<std::int16_t> dst;
  if (!DescribePass(sourceImage, ZAV_8U, destination, ZAV_16S, src, dst)) {
    return false;
  }
  const ShenNormalisationFactors factors = ShenNormalisation(poles.bmax, poles.amax);
  if (direction == 0) {
    ShenRowDerivative(kernelSet, src.host, dst.host, src.width, src.height, src.pitch, dst.pitch, poles.aX,
                      kFractionBits);
    ShenColumnSmoothing(kernelSet, dst.host, dst.host, src.width, src.height, dst.pitch, dst.pitch, poles.aY,
                        kFractionBits, factors.multiplier, factors.shift);
  } else {
    ShenColumnDerivative(kernelSet, src.host, dst.host, src.width, src.height, src.pitch, dst.pitch, poles.aY,
                         kFractionBits);
    ShenRowSmoothing(kernelSet, dst.host, dst.host, src.width, src.height, dst.pitch, dst.pitch, poles.aX,
                     kFractionBits, factors.multiplier, factors.shift);
  }
  return true;
}

namespace {

// The float derivative passes by source type, so that one slot body serves both.
void FloatRowDerivative(const FilterKernelSet& k, const float* s, float* d, std::int64_t w, std::int64_t h,
                        std::int64_t sp, std::int64_t dp, float b) {
  ShenFloatRowDerivative(k, s, d, w, h, sp, dp, b);
}

void FloatRowDerivative(const FilterKernelSet& k, const std::uint8_t* s, float* d, std::int64_t w, std::int64_t h,
                        std::int64_t sp, std::int64_t dp, float b) {
  ShenFloatRowDerivativeFrom8Bit(k, s, d, w, h, sp, dp, b);
}

void FloatColumnDerivative(const FilterKernelSet& k, const float* s, float* d, std::int64_t w, std::int64_t h,
                           std::int64_t sp, std::int64_t dp, float b) {
  ShenFloatColumnDerivative(k, s, d, w, h, sp, dp, b);
}

void FloatColumnDerivative(const FilterKernelSet& k, const std::uint8_t* s, float* d, std::int64_t w, std::int64_t h,
                           std::int64_t sp, std::int64_t dp, float b) {
  ShenFloatColumnDerivativeFrom8Bit(k, s, d, w, h, sp, dp, b);
}

}  // namespace

// Pass 1 along the derivative axis with that axis's pole, pass 2 the smoothing
// along the other axis in place with the other pole, scaled by 4 / bmax (the
// division in double, the scale stored as float).
template <typename S>
bool ContourShenFilter::FloatDerivativeSlot(ZavId sourceImage, std::int64_t sourceType, ZavId destination,
                                            std::int32_t direction) {
  PassImage<const S> src;
  PassImage<float> dst;
  if (!DescribePass(sourceImage, sourceType, destination, ZAV_32F, src, dst)) {
    return false;
  }
  const float scaleOut = static_cast<float>(4.0 / static_cast<double>(poles.bmax));
  if (direction == 0) {
    FloatRowDerivative(kernelSet, src.host, dst.host, src.width, src.height, src.pitch, dst.pitch, poles.bX);
    ShenFloatColumnSmoothing(kernelSet, dst.host, dst.host, src.width, src.height, dst.pitch, dst.pitch, poles.bY,
                             scaleOut);
  } else {
    FloatColumnDerivative(kernelSet, src.host, dst.host, src.width, src.height, src.pitch, dst.pitch, poles.bY);
    ShenFloatRowSmoothing(kernelSet, dst.host, dst.host, src.width, src.height, dst.pitch, dst.pitch, poles.bX,
                          scaleOut);
  }
  return true;
}

bool ContourShenFilter::ShenFloatDerivativeX(ZavId sourceImage, ZavId destination) {
  return FloatDerivativeSlot<float>(sourceImage, ZAV_32F, destination, 0);
}

bool ContourShenFilter::ShenFloatDerivativeY(ZavId sourceImage, ZavId destination) {
  return FloatDerivativeSlot<float>(sourceImage, ZAV_32F, destination, 1);
}

bool ContourShenFilter::ShenFloatDerivativeXFrom8Bit(ZavId sourceImage, ZavId destination) {
  return FloatDerivativeSlot<std::uint8_t>(sourceImage, ZAV_8U, destination, 0);
}

bool ContourShenFilter::ShenFloatDerivativeYFrom8Bit(ZavId sourceImage, ZavId destination) {
  return FloatDerivativeSlot<std::uint8_t>(sourceImage, ZAV_8U, destination, 1);
}

double ContourShenFilter::ShenOutputGain(std::int64_t output, std::uint8_t analytic) {
  if (analytic != 0) {
    return ShenContourOutputGain(smoothnessX, smoothnessY, output);
  }
  // No kernel size exists for another output, so there is no kernel to measure.
  if (output != 0 && output != 1) {
    return 0.0;
  }
  return MeasuredKernelGain(output);
}

double ContourShenFilter::ShenOutputGainAt(double x, double y, std::int64_t output) {
  const double effectiveY = (y == -1.0 || std::isnan(y)) ? x : y;
  return ShenContourOutputGain(x, effectiveY, output);
}

double ContourShenFilter::ShenAxisGainX(std::int64_t output) {
  switch (output) {
    case 0: return ShenFirstDerivativeGain(smoothnessX, 1.0);
    case 1: return ShenSmoothingGain(smoothnessX, 1.0);
    default: return 0.0;
  }
}

double ContourShenFilter::ShenAxisGainY(std::int64_t output) {
  switch (output) {
    case 0: return ShenSmoothingGain(smoothnessY, 1.0);
    case 1: return ShenFirstDerivativeGain(smoothnessY, 1.0);
    default: return 0.0;
  }
}

// The vector road of the contour Shen filter over bands on the worker team.
#include "filters/shen_band_dispatch.h"

#include "filters/band_dispatch.h"
#include "filters/pass_images.h"
#include "filters/shen_line_passes.h"

namespace {

constexpr std::int64_t kFractionBits = 7;

// Each road runs rows and columns with the passes of its own vector width.
struct ShenRoad {
  ShenPassEntry columnDerivative;
  ShenPassEntry columnSmoothing;
  ShenPassEntry rowDerivative;
  ShenPassEntry rowSmoothing;
  StripShape strips;
};

constexpr ShenRoad k128BitRoad{ShenColumnDerivativeSse2, RunShenColumnSmoothingSse2, ShenRowDerivativeBandSse2,
                               RunShenRowSmoothingBandSse2, k128BitStrips};
constexpr ShenRoad k256BitRoad{ShenColumnDerivativeAvx2, RunShenColumnSmoothingAvx2, ShenRowDerivativeBandAvx2,
                               RunShenRowSmoothingBandAvx2, k256BitStrips};

ShenPassBlock Block(const PassImage<const std::uint8_t>& src, const PassImage<std::int16_t>& dst, bool withSource,
                    std::int64_t a, std::int64_t multiplier, int shift) {
  ShenPassBlock block;
  block.source = withSource ? src.host : nullptr;
  block.destination = dst.host;
  block.width = static_cast<std::uint64_t>(src.width);
  block.height = static_cast<std::uint64_t>(src.height);
  block.sourcePitch = src.pitch;
  block.destinationPitch = dst.pitch;
  block.a = a;
  block.s = kFractionBits;
  block.multiplier = multiplier;
  block.shift = static_cast<std::uint8_t>(shift);
  block.shortcut = 1;
  return block;
}

bool RunShenDerivative(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination,
                       int direction, const ShenRoad& road) {
  PassImage<const std::uint8_t> src;
  PassImage<std::int16_t> dst;
  if (!DescribePass(source, ZAV_8U, destination, ZAV_16S, src, dst)) {
    return false;
  }
  if (direction == 0) {
    const ShenNormalisationFactors factors = ShenNarrowNormalisation(poles.bmax);
    const BandPass rowDerivative{road.rowDerivative, RunBandPass8Bit, BandAxis::kRows,
                                 Block(src, dst, true, poles.aX, 1, 0)};
    const BandPass columnSmoothing{road.columnSmoothing, RunBandPass16Bit, BandAxis::kStrips,
                                   Block(src, dst, false, poles.aY, factors.multiplier, factors.shift)};
    RunTwoBandPasses(kernels, rowDerivative, columnSmoothing, src.width, src.height, road.strips);
  } else {
    const ShenNormalisationFactors factors = ShenNormalisation(poles.bmax, poles.amax);
    const BandPass columnDerivative{road.columnDerivative, RunBandPass8Bit, BandAxis::kStrips,
                                    Block(src, dst, true, poles.aY, 1, 0)};
    const BandPass rowSmoothing{road.rowSmoothing, RunBandPass16Bit, BandAxis::kRows,
                                Block(src, dst, false, poles.aX, -factors.multiplier, factors.shift)};
    RunTwoBandPasses(kernels, columnDerivative, rowSmoothing, src.width, src.height, road.strips);
  }
  return true;
}

}  // namespace

bool RunShenDerivativeXSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination) {
  return RunShenDerivative(kernels, poles, source, destination, 0, k128BitRoad);
}

bool RunShenDerivativeYSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination) {
  return RunShenDerivative(kernels, poles, source, destination, 1, k128BitRoad);
}

bool RunShenDerivativeXAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination) {
  return RunShenDerivative(kernels, poles, source, destination, 0, k256BitRoad);
}

bool RunShenDerivativeYAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination) {
  return RunShenDerivative(kernels, poles, source, destination, 1, k256BitRoad);
}

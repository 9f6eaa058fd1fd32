// The vector road of the contour Shen filter over bands on the worker team.
#include "filters/shen_band_dispatch.h"

#include <algorithm>
#include <memory>

#include "edgels/edgel_buffers.h"
#include "filters/band_dispatch.h"
#include "filters/pass_images.h"
#include "filters/shen_line_passes.h"

namespace {

constexpr std::int64_t kFractionBits = 7;
// Chain strips an image must hold for both derivatives to run over them.
constexpr std::int64_t kFewestChainStrips = 4;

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

// The two passes of one derivative on one road, the derivative pass first: the X
// derivative's row derivative and column smoothing, the Y derivative's column derivative
// and row smoothing.
struct DerivativePasses {
  BandPass derivative;
  BandPass smoothing;
};

DerivativePasses PassesOf(const ShenPoleSet& poles, const PassImage<const std::uint8_t>& src,
                          const PassImage<std::int16_t>& dst, int direction, const ShenRoad& road) {
  if (direction == 0) {
    const ShenNormalisationFactors factors = ShenNarrowNormalisation(poles.bmax);
    return {BandPass{road.rowDerivative, RunBandPass8Bit, BandAxis::kRows, Block(src, dst, true, poles.aX, 1, 0)},
            BandPass{road.columnSmoothing, RunBandPass16Bit, BandAxis::kStrips,
                     Block(src, dst, false, poles.aY, factors.multiplier, factors.shift)}};
  }
  const ShenNormalisationFactors factors = ShenNormalisation(poles.bmax, poles.amax);
  return {BandPass{road.columnDerivative, RunBandPass8Bit, BandAxis::kStrips, Block(src, dst, true, poles.aY, 1, 0)},
          BandPass{road.rowSmoothing, RunBandPass16Bit, BandAxis::kRows,
                   Block(src, dst, false, poles.aX, -factors.multiplier, factors.shift)}};
}

bool RunShenDerivative(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destination,
                       int direction, const ShenRoad& road) {
  PassImage<const std::uint8_t> src;
  PassImage<std::int16_t> dst;
  if (!DescribePass(source, ZAV_8U, destination, ZAV_16S, src, dst)) {
    return false;
  }
  const DerivativePasses passes = PassesOf(poles, src, dst, direction, road);
  RunTwoBandPasses(kernels, passes.derivative, passes.smoothing, src.width, src.height, road.strips);
  return true;
}

// The planes of the two derivative buffers as the threshold step reads them, when the
// passes write every pixel of them.
bool HistogramPlanes(ZavId destinationX, ZavId destinationY, std::int64_t width, std::int64_t height,
                     ImagePlane<const std::int16_t>& x, ImagePlane<const std::int16_t>& y) {
  const ImagePlane<std::int16_t> px = PlaneOfBuffer<std::int16_t>(destinationX);
  const ImagePlane<std::int16_t> py = PlaneOfBuffer<std::int16_t>(destinationY);
  x = {px.data, px.pitch, std::min(px.width, py.width), std::min(px.height, py.height)};
  y = {py.data, py.pitch, py.width, py.height};
  return px.data != nullptr && py.data != nullptr && x.width == width && x.height == height;
}

// Both derivatives of one source in one team run: the X row derivative's bands, the Y column
// derivative's strips, then the X column smoothing's strips and the Y row smoothing's bands,
// each smoothing once its own derivative is done.
bool RunShenDerivatives(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destinationX,
                        ZavId destinationY, const ShenRoad& road, GradientHistogramRequest* histogram) {
  PassImage<const std::uint8_t> src;
  PassImage<std::int16_t> dstX;
  PassImage<const std::uint8_t> srcY;
  PassImage<std::int16_t> dstY;
  if (!DescribePass(source, ZAV_8U, destinationX, ZAV_16S, src, dstX) ||
      !DescribePass(source, ZAV_8U, destinationY, ZAV_16S, srcY, dstY)) {
    return false;
  }
  const DerivativePasses x = PassesOf(poles, src, dstX, 0, road);
  const DerivativePasses y = PassesOf(poles, src, dstY, 1, road);
  ImagePlane<const std::int16_t> planeX, planeY;
  std::unique_ptr<GradientHistogramBands> bands;
  RowsDone rowsDone;
  if (histogram != nullptr && HistogramPlanes(destinationX, destinationY, src.width, src.height, planeX, planeY)) {
    rowsDone.prepare = [&](std::int64_t count) {
      bands = std::make_unique<GradientHistogramBands>(planeX, planeY, histogram->bins.size(), histogram->scale,
                                                       histogram->cap, histogram->minimumBorder, count);
    };
    rowsDone.done = [&](const Band& band, std::int64_t index) {
      bands->AddRows(index, band.rowStart, band.rowStart + band.rowCount);
    };
  }
  // Images narrower than a few chain strips keep the road's own narrow strips: their column
  // passes would otherwise run on one or two threads.
  const StripShape strips = src.width >= kFewestChainStrips * kChainStrips.minimumWidth
                                ? kChainStrips
                                : StripShape{road.strips.minimumWidth, road.strips.alignment, kChainStrips.perThread};
  RunBandPassChains(kernels, BandPassChain{x.derivative, x.smoothing}, BandPassChain{y.derivative, y.smoothing},
                    src.width, src.height, strips, rowsDone, kChainRowBands);
  if (bands != nullptr) {
    histogram->samples = bands->Finish(histogram->bins, histogram->tail);
    histogram->dX = planeX;
    histogram->dY = planeY;
    histogram->made = true;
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

bool RunShenDerivativesSse2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destinationX,
                            ZavId destinationY, GradientHistogramRequest* histogram) {
  return RunShenDerivatives(kernels, poles, source, destinationX, destinationY, k128BitRoad, histogram);
}

bool RunShenDerivativesAvx2(const FilterKernelSet& kernels, const ShenPoleSet& poles, ZavId source, ZavId destinationX,
                            ZavId destinationY, GradientHistogramRequest* histogram) {
  return RunShenDerivatives(kernels, poles, source, destinationX, destinationY, k256BitRoad, histogram);
}

bool ShenDerivativeImagesUsable(ZavId source, ZavId destination) {
  PassImage<const std::uint8_t> src;
  PassImage<std::int16_t> dst;
  return DescribePass(source, ZAV_8U, destination, ZAV_16S, src, dst);
}

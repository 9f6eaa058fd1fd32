// Convolution base of the contour derivative filters.
#include "filters/convolution_filter.h"

#include <algorithm>

#include "filters/contour_shen_filter.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

// These two type values are handed to the allocators by DerivativePass, and ConvolveCrestBand
// compares a destination's type with the first one to decide whether to clip.
constexpr std::int64_t kSigned16 = 0x8000010;
constexpr std::int64_t kFloat32 = 0x48000020;
// Passed as the side limit when a kernel is wanted just for its gain, where there is no band whose
// size could restrict it.
constexpr std::uint64_t kNoSideLimit = 0x7FFFFFFF;

constexpr double kCrestSecondDerivativeLimit = 1023.0;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// Either pointer may be null when the caller wants only the returned side.
std::int64_t FixedKernelSize(std::int64_t* sizeX, std::int64_t* sizeY) {
  if (sizeX != nullptr) *sizeX = 3;
  if (sizeY != nullptr) *sizeY = 3;
  return 3;
}

// The kernel size limit of a band: the smaller of its sides.
std::uint64_t BandSideLimit(ZavId band) {
  // Taking the smaller side lets a square kernel fit in both directions: a 640 x 480 band gives
  // 480.
  return static_cast<std::uint64_t>(std::min(Inquire(band, ZAV_BUFFER_SIZE_X), Inquire(band, ZAV_BUFFER_SIZE_Y)));
}

}  // namespace

ContourDerivativeFilter::ContourDerivativeFilter(ZavId onSystem) : ContourDerivativeOperator(onSystem, 50.0, -1.0) {
  maxKernelSize = 0;
}

std::int64_t ContourDerivativeFilter::KernelSize(std::int64_t, std::int64_t, std::int64_t* sizeX, std::int64_t* sizeY,
                                                 std::int64_t, std::int64_t) {
  return FixedKernelSize(sizeX, sizeY);
}

bool ContourDerivativeFilter::Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                                      const std::uint8_t* abortFlag, std::uint8_t padWidth) {
  // The arguments are checked before anything is stored, so a refused call leaves the filter's
  // source and flags as they were.
  if (sourceImage == 0 || (xOut == 0 && yOut == 0 && magnitudeOut == 0 && angleOut == 0)) return false;
  RefreshProcessorFlags();
  SetSourceImage(sourceImage);
  // The member source is passed on, not the argument, so SetSourceImage has to run first.
  return ComputeContourGradient(source, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
}

// The slot is both input and output. An internal slot that is empty gets a new image, one that is
// filled is reused as it stands, and an external slot is never allocated here, so it must already
// hold an image.
bool ContourDerivativeFilter::DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode,
                                             std::int32_t direction, bool slotIsExternal, bool clearBorder) {
  ZavId image = *slot;
  if (!slotIsExternal && image == 0) {
    const std::int64_t w = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
    const std::int64_t h = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
    const std::int64_t type = floatMode ? kFloat32 : kSigned16;
    if (threeBand)
      AllocateDerivativeImage3Band(*this, image, 3, w, h, type);
    else
      AllocateDerivativeImage(*this, image, w, h, type);
    // The slot has not been written yet, so after a failed allocation it still holds 0 and a later
    // pass can try again.
    if (image == 0) return false;
  }
  // Must come before the convolution, which writes into the same image. In automatic mode the
  // border is as wide as the larger half kernel: halves of 2 and 3 give 3.
  if (clearBorder) ClearImageBorder(image, borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0);
  bool ok = true;
  if (threeBand) {
    // The first band that fails ends the loop. The two child buffers belong to one turn and are
    // freed in it, whatever the convolution returned.
    for (std::int64_t band = 0; band < 3 && ok; ++band) {
      const ZavId from = ZavBufferChildColor(sourceImage, band, nullptr);
      const ZavId to = ZavBufferChildColor(image, band, nullptr);
      ok = ConvolveContourBand(from, to, floatMode, direction);
      ZavBufferFree(from);
      ZavBufferFree(to);
    }
  } else {
    ok = ConvolveContourBand(sourceImage, image, floatMode, direction);
  }
  *slot = image;
  // The slot is filled even when a band failed, so the caller still holds the image allocated
  // above.
  return ok;
}

bool ContourDerivativeFilter::ConvolveContourBand(ZavId sourceImage, ZavId destination, bool floatKernel,
                                                  std::int32_t direction) {
  const std::uint64_t limit = BandSideLimit(sourceImage);
  ZavId kernel = 0;
  // A direction other than 0 or 1 returns true before the convolution and leaves the destination
  // as it was.
  if (direction == 0)
    kernel = XKernelImage(floatKernel, limit);
  else if (direction == 1)
    kernel = YKernelImage(floatKernel, limit);
  else
    return true;
  // The kernel comes from a virtual call that gives 0 in this class, so a derived class has to
  // supply one for the directions it runs. It is not freed here and stays with its supplier.
  ZavImConvolve(sourceImage, destination, kernel);
  return true;
}

// Returns a reference so that a caller can fill the slot as well as read it. Any output other than
// 0 selects the Y slots.
ZavId& ContourDerivativeFilter::KernelSlot(std::int64_t output, bool floatKernel) {
  if (output == 0) return floatKernel ? xKernelFloat : xKernelInteger;
  return floatKernel ? yKernelFloat : yKernelInteger;
}

ZavId ContourDerivativeFilter::XKernelImage(bool, std::uint64_t) { return 0; }

ZavId ContourDerivativeFilter::YKernelImage(bool, std::uint64_t) { return 0; }

// The Y kernel is requested only when the X call gives 0, so a class that overrides just one of
// the two still gets a gain from it.
double ContourDerivativeFilter::ContourFilterKernelGain(bool floatKernel) {
  const ZavId x = XKernelImage(floatKernel, kNoSideLimit);
  return KernelNoiseGain(x != 0 ? x : YKernelImage(floatKernel, kNoSideLimit));
}

// The smoothness is a lasting change: later passes of this filter use the new values too.
double ContourDerivativeFilter::ContourFilterGainAt(double smoothnessXValue, double smoothnessYValue,
                                                    bool floatKernel) {
  SetSmoothness(smoothnessXValue, smoothnessYValue, 1.0);
  return ContourFilterKernelGain(floatKernel);
}

CrestDerivativeFilter::CrestDerivativeFilter(ZavId onSystem) : CrestDerivativeOperator(onSystem, 50.0, -1.0) {
  maxKernelSize = 0;
}

std::int64_t CrestDerivativeFilter::KernelSize(std::int64_t, std::int64_t, std::int64_t* sizeX, std::int64_t* sizeY,
                                               std::int64_t, std::int64_t) {
  return FixedKernelSize(sizeX, sizeY);
}

bool CrestDerivativeFilter::Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut,
                                    ZavId traceAngleOut, ZavId strengthOut, ZavId angleOut,
                                    const std::uint8_t* abortFlag, std::uint8_t padWidth) {
  return ComputeFromSource(sourceImage, xxOut, yyOut, xyOut, traceOut, traceAngleOut, strengthOut, angleOut, abortFlag,
                           padWidth, false);
}

// Slot and band handling is left to RunSecondDerivativeBands, and the lambda filters a single
// band. The pass input is given as 0, which is why the lambda ignores its second parameter.
bool CrestDerivativeFilter::SecondDerivativePass(ZavId sourceImage, ZavId, ZavId* slot, bool threeBand, bool floatMode,
                                                 std::int32_t output, bool slotIsExternal, bool clearBorder) {
  return RunSecondDerivativeBands(sourceImage, 0, slot, threeBand, floatMode, slotIsExternal, clearBorder,
                                  [&](ZavId source, ZavId, ZavId destination) {
                                    return ConvolveCrestBand(source, destination, floatMode, output);
                                  });
}

bool CrestDerivativeFilter::ConvolveCrestBand(ZavId sourceImage, ZavId destination, bool floatKernel,
                                              std::int64_t output) {
  // An output outside 0..2 counts as done and leaves the destination alone.
  if (output < 0 || output > 2) return true;
  const ZavId kernel = CrestKernelImage(output, floatKernel, BandSideLimit(sourceImage));
  ZavImConvolve(sourceImage, destination, kernel);
  // The destination's own type decides, not floatKernel, so a float result keeps its full range.
  // The clip works in place: 1500 becomes 1023 and -2000 becomes -1023.
  if (Inquire(destination, ZAV_BUFFER_TYPE) == kSigned16) {
    // The strength look-up reads second derivatives within -1023..1023 only.
    ZavImClip(destination, destination, ZAV_CLIP_OUT_RANGE, -kCrestSecondDerivativeLimit, kCrestSecondDerivativeLimit,
              -kCrestSecondDerivativeLimit, kCrestSecondDerivativeLimit);
  }
  return true;
}

ZavId CrestDerivativeFilter::CrestKernelImage(std::int64_t, bool, std::uint64_t) { return 0; }

// The XY kernel is not consulted; without an XX and a YY kernel, KernelNoiseGain receives 0.
double CrestDerivativeFilter::CrestFilterKernelGain(bool floatKernel) {
  const ZavId xx = CrestKernelImage(0, floatKernel, kNoSideLimit);
  return KernelNoiseGain(xx != 0 ? xx : CrestKernelImage(1, floatKernel, kNoSideLimit));
}

double CrestDerivativeFilter::CrestFilterGainAt(double smoothnessXValue, double smoothnessYValue, bool floatKernel) {
  SetSmoothness(smoothnessXValue, smoothnessYValue, 1.0);
  return CrestFilterKernelGain(floatKernel);
}

// Convolution base of the contour derivative filters.
#include "filters/convolution_filter.h"

#include <algorithm>

#include "filters/contour_shen_filter.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

constexpr std::int64_t kSigned16 = 0x8000010;
constexpr std::int64_t kFloat32 = 0x48000020;
constexpr std::uint64_t kNoSideLimit = 0x7FFFFFFF;

std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

}  // namespace

ContourDerivativeFilter::ContourDerivativeFilter(ZavId onSystem) : ContourDerivativeOperator(onSystem, 50.0, -1.0) {
  maxKernelSize = 0;
}

std::int64_t ContourDerivativeFilter::KernelSize(std::int64_t, std::int64_t, std::int64_t* sizeX, std::int64_t* sizeY,
                                                 std::int64_t, std::int64_t) {
  if (sizeX != nullptr) *sizeX = 3;
  if (sizeY != nullptr) *sizeY = 3;
  return 3;
}

bool ContourDerivativeFilter::Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                                      const std::uint8_t* abortFlag, std::uint8_t padWidth) {
  if (sourceImage == 0 || (xOut == 0 && yOut == 0 && magnitudeOut == 0 && angleOut == 0)) return false;
  RefreshProcessorFlags();
  SetSourceImage(sourceImage);
  return ComputeContourGradient(source, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
}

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
    if (image == 0) return false;
  }
  if (clearBorder) ClearImageBorder(image, borderMode == kBorderAutomatic ? std::max(halfKernelX, halfKernelY) : 0);
  bool ok = true;
  if (threeBand) {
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
  return ok;
}

bool ContourDerivativeFilter::ConvolveContourBand(ZavId sourceImage, ZavId destination, bool floatKernel,
                                                  std::int32_t direction) {
  const std::int64_t w = Inquire(sourceImage, ZAV_BUFFER_SIZE_X);
  const std::int64_t h = Inquire(sourceImage, ZAV_BUFFER_SIZE_Y);
  const auto limit = static_cast<std::uint64_t>(std::min(w, h));
  ZavId kernel = 0;
  if (direction == 0)
    kernel = XKernelImage(floatKernel, limit);
  else if (direction == 1)
    kernel = YKernelImage(floatKernel, limit);
  else
    return true;
  ZavImConvolve(sourceImage, destination, kernel);
  return true;
}

ZavId ContourDerivativeFilter::XKernelImage(bool, std::uint64_t) { return 0; }

ZavId ContourDerivativeFilter::YKernelImage(bool, std::uint64_t) { return 0; }

double ContourDerivativeFilter::ContourFilterKernelGain(bool floatKernel) {
  const ZavId x = XKernelImage(floatKernel, kNoSideLimit);
  return KernelNoiseGain(x != 0 ? x : YKernelImage(floatKernel, kNoSideLimit));
}

double ContourDerivativeFilter::ContourFilterGainAt(double smoothnessXValue, double smoothnessYValue,
                                                    bool floatKernel) {
  SetSmoothness(smoothnessXValue, smoothnessYValue, 1.0);
  return ContourFilterKernelGain(floatKernel);
}

// Base of the contour filters that make their derivative images by convolving each
// band of the source with kernel images the derived classes supply.
#pragma once

#include <cstdint>

#include "gradient/contour_derivative_operator.h"

class ContourDerivativeFilter : public ContourDerivativeOperator {
 public:
  // Smoothness 50 (Y the same as X), no kernel-size limit, no kernel images.
  explicit ContourDerivativeFilter(ZavId system);
  ~ContourDerivativeFilter() override = default;

  bool ClassAnswer() const override { return false; }
  std::int32_t Kind() const override { return 5; }
  // Always 3 x 3, whatever limit, bit depth or minimums are asked.
  std::int64_t KernelSize(std::int64_t direction, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  // The gradient stage on the source: false for no source or no output.
  bool Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
               const std::uint8_t* abortFlag, std::uint8_t padWidth) override;
  // One derivative image by convolution, band by band for a colour source.
  bool DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode, std::int32_t direction,
                      bool slotIsExternal, bool clearBorder) override;

  // Kernel images of the X and Y derivatives (float or integer, at most maxSide wide);
  // none in the base.
  virtual ZavId XKernelImage(bool floatKernel, std::uint64_t maxSide);
  virtual ZavId YKernelImage(bool floatKernel, std::uint64_t maxSide);

  // Noise gain of the X kernel, of the Y kernel when there is no X kernel.
  virtual double ContourFilterKernelGain(bool floatKernel);
  // Sets the smoothness (scale 1.0), then the kernel gain.
  virtual double ContourFilterGainAt(double smoothnessX, double smoothnessYValue, bool floatKernel);

  // One band: source convolved into the destination with the kernel of the direction;
  // another direction convolves nothing.
  bool ConvolveContourBand(ZavId sourceImage, ZavId destination, bool floatKernel, std::int32_t direction);

  ZavId xKernelInteger = 0;
  ZavId yKernelInteger = 0;
  ZavId xKernelFloat = 0;
  ZavId yKernelFloat = 0;
};

// Base of the contour filters that make their derivative images by convolving each
// band of the source with kernel images the derived classes supply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gradient/contour_derivative_operator.h"
#include "gradient/crest_derivative_operator.h"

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

  // The kernel slot of an output (0 X, 1 Y) and its half size, for the kernel forms.
  ZavId& KernelSlot(std::int64_t output, bool floatKernel);
  std::uint64_t& HalfKernel(std::int64_t output) { return output == 0 ? halfKernelX : halfKernelY; }

  ZavId xKernelInteger = 0;
  ZavId yKernelInteger = 0;
  ZavId xKernelFloat = 0;
  ZavId yKernelFloat = 0;
};

// Base of the crest filters that make their second-derivative images by convolving
// each band of the source with kernel images the derived classes supply.
class CrestDerivativeFilter : public CrestDerivativeOperator {
 public:
  // Smoothness 50 (Y the same as X), no kernel-size limit, no kernel images.
  explicit CrestDerivativeFilter(ZavId system);
  ~CrestDerivativeFilter() override = default;

  bool ClassAnswer() const override { return false; }
  std::int32_t Kind() const override { return 5; }
  // Always 3 x 3, whatever limit, bit depth or minimums are asked.
  std::int64_t KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  // The crest stage on the source: false for no source or no output.
  bool Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId traceAngleOut,
               ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth) override;
  // One second-derivative image by convolution of the source (the pass input is not
  // read), band by band for a colour source.
  bool SecondDerivativePass(ZavId sourceImage, ZavId passInput, ZavId* slot, bool threeBand, bool floatMode,
                            std::int32_t output, bool slotIsExternal, bool clearBorder) override;

  // Kernel image of output 0 (XX), 1 (YY) or 2 (XY), float or integer, at most maxSide
  // wide; none in the base.
  virtual ZavId CrestKernelImage(std::int64_t output, bool floatKernel, std::uint64_t maxSide);

  // Noise gain of the XX kernel, of the YY kernel when there is no XX kernel.
  virtual double CrestFilterKernelGain(bool floatKernel);
  // Sets the smoothness (scale 1.0), then the kernel gain.
  virtual double CrestFilterGainAt(double smoothnessX, double smoothnessYValue, bool floatKernel);

  // One band of output k into the destination; another k convolves nothing. A 16-bit
  // result is held to -1023..1023, as every integer crest path is.
  bool ConvolveCrestBand(ZavId sourceImage, ZavId destination, bool floatKernel, std::int64_t output);

  ZavId& KernelSlot(std::int64_t output, bool floatKernel) {
    return kernels[static_cast<std::size_t>((floatKernel ? 3 : 0) + output)];
  }
  std::uint64_t& HalfKernel(std::int64_t output) {
    return output == 0 ? halfKernelXX : (output == 1 ? halfKernelYY : halfKernelXY);
  }

  // XX, YY, XY for integer outputs, then XX, YY, XY for float outputs.
  ZavId kernels[6] = {};
};

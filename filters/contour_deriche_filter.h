// The recursive Deriche filter as a contour derivative operator: X and Y derivative
// images in 16-bit fixed point (clipped to +-1023) or 32-bit float, the equivalent
// finite kernels and their sizes, and the noise gains.
#pragma once

#include <cstdint>

#include "filters/deriche_gains.h"
#include "framework/filter_kernel_set.h"
#include "gradient/contour_derivative_operator.h"

class ContourDericheFilter : public ContourDerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX; every creator passes 50.0 and -1.0.
  ContourDericheFilter(ZavId system, double smoothnessX, double smoothnessY);
  ~ContourDericheFilter() override;

  bool ClassAnswer() const override { return true; }
  std::int32_t Kind() const override { return 10; }
  // The sampled analytic kernel of output 0 (X) or 1 (Y), scaled by 4 (and by 2^s in an
  // integer buffer); answers s. No buffer, another type or output: nothing, 0. A buffer
  // smaller than 3 x 3 is cleared to 0.
  std::int64_t WriteKernelImage(ZavId kernel, std::int64_t output) override;
  // Side where the kernel falls below one unit at the bit depth, for output 0 or 1 (the
  // derivative extent always from alpha X, the smoothing extent from alpha Y); answers the
  // larger of width and height.
  std::int64_t KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  bool Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
               const std::uint8_t* abortFlag, std::uint8_t padWidth) override;
  bool DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode, std::int32_t direction,
                      bool slotIsExternal, bool clearBorder) override {
    return ComputeDericheDerivative(sourceImage, slot, threeBand, floatMode, direction, slotIsExternal, clearBorder);
  }
  bool FloatSourcePassX(ZavId sourceImage, ZavId destination) override;
  bool FloatSourcePassY(ZavId sourceImage, ZavId destination) override;
  bool EightBitSourcePassX(ZavId sourceImage, ZavId destination) override;
  bool EightBitSourcePassY(ZavId sourceImage, ZavId destination) override;

  // Noise gains; output 0 is the X derivative, 1 the Y derivative, any other answers 0.0.
  // Without the analytic flag the gain is measured on the 16-bit kernel image.
  virtual double DericheOutputGain(std::int64_t output, std::uint8_t analytic);
  // Analytic gain for given smoothness values; y of -1.0 (or NaN) stands for x.
  virtual double DericheOutputGainAt(double x, double y, std::int64_t output);
  virtual double DericheAxisGainX(std::int64_t output);
  virtual double DericheAxisGainY(std::int64_t output);

  // One derivative image (direction 0 X, 1 Y) into *slot, allocated unless the caller
  // gave it; a three-band source is filtered band by band.
  bool ComputeDericheDerivative(ZavId sourceImage, ZavId* slot, bool colour, bool floatFlag, std::int32_t direction,
                                bool given, bool clearBorder);
  // One band. Integer mode takes an 8-bit source through a 16-bit work image: with the
  // 128-bit flag and an image of at least 16 x 16 the band kernels (row pass, then column
  // pass), else the scalar derivative and smoothing passes, clipped to +-1023. Float mode
  // takes the float slots. Another direction succeeds with nothing done. False when the
  // images cannot be filtered.
  bool RunDericheDerivative(ZavId sourceImage, ZavId destination, bool floatFlag, std::int32_t direction);

  // Recomputes the alphas from the current smoothness.
  void UpdateDericheAlphas() { alphas = ComputeDericheAlphas(smoothnessX, smoothnessY); }

  DericheAlphaSet alphas;
  FilterKernelSet kernelSet;

 private:
  bool RunFixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t direction);
  bool RunBandKernels(ZavId sourceImage, ZavId destination, std::int32_t direction);
  template <typename S>
  bool RunFloatSlot(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int32_t direction);
};

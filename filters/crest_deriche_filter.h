// The recursive Deriche filter as a crest derivative operator: the second
// derivatives XX, YY and XY in 16-bit fixed point or 32-bit float, made of
// first-derivative passes with the alpha widened by 1.6 and a smoothing pass across:
// XX = 2 S_Y(D'_X(D'_X(I))), YY the mirror, XY = 2 D'_Y(D'_X(I)). Every output is
// twice the second difference; the fixed-point outputs are held to -1023..1023.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"
#include "gradient/crest_derivative_operator.h"

// Noise gain of the unit-curvature second-derivative filter of a smoothness: the sum of
// squares of the sampled kernel made of two derivative kernels at the widened alpha.
double DericheSecondDerivativeGain(double smoothness);

class CrestDericheFilter : public CrestDerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX; every creator passes 50.0 and -1.0.
  CrestDericheFilter(ZavId system, double smoothnessX, double smoothnessY);
  ~CrestDericheFilter() override;

  std::int32_t Kind() const override { return 10; }
  // The finite kernel of output 0 (XX), 1 (YY) or 2 (XY): the response of the float
  // passes to a unit impulse at the buffer's centre; an integer kernel holds it times
  // 2^s (s answered), with s kept to the kernel's sum and tap range. A buffer under 3 x 3
  // is cleared to -1 (answer 0); no buffer, another type or output: 0, nothing written.
  std::int64_t WriteKernelImage(ZavId kernel, std::int64_t output) override;
  std::int64_t KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  // Sets the source and runs the crest stage; true with nothing done for no source or
  // no output.
  bool Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId traceAngleOut,
               ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth) override;
  bool SecondDerivativePass(ZavId sourceImage, ZavId passInput, ZavId* slot, bool threeBand, bool floatMode,
                            std::int32_t direction, bool slotIsExternal, bool clearBorder) override;

  // One band of output k (0 XX, 1 YY, 2 XY; any other: true, nothing written). False
  // when the images cannot be filtered or a work image cannot be allocated.
  bool RunCrestDericheDerivative(ZavId sourceImage, ZavId destination, bool floatFlag, std::int32_t output);

  // The 128-bit road: the Deriche band kernels (scalar rows, 128-bit columns) on the
  // 8-bit source through a 16-bit work image, each pass over bands on the worker team
  // for large images. Every output is twice the second difference like the scalar
  // path's, in the kernels' own fixed-point formats, and is neither clipped nor
  // divided. False, with nothing written, when the images cannot be filtered or no work
  // image can be had.
  bool RunCrestDericheDerivativeXXSse2(ZavId sourceImage, ZavId output);
  bool RunCrestDericheDerivativeYYSse2(ZavId sourceImage, ZavId output);
  bool RunCrestDericheDerivativeXYSse2(ZavId sourceImage, ZavId output);

  // Noise gains of output 0 (XX), 1 (YY), 2 (XY); any other output answers 0.0.
  virtual double CrestDericheOutputGain(std::int64_t output, std::uint8_t analytic);
  // Gain for given smoothness values; y of -1.0 (or NaN) stands for x.
  virtual double CrestDericheOutputGainAt(double x, double y, std::int64_t output);
  virtual double CrestDericheAxisGainX(std::int64_t output);
  virtual double CrestDericheAxisGainY(std::int64_t output);

  // Recomputes the alphas (rounded to single precision) from the current smoothness.
  void UpdateCrestDericheAlphas();

  float alphaX = 0.0f;
  float alphaY = 0.0f;
  FilterKernelSet kernelSet;

 private:
  bool FixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t output);
  bool BandKernelPasses(ZavId sourceImage, ZavId destination, std::int32_t output);
  template <typename S>
  bool FloatPasses(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int32_t output);
};

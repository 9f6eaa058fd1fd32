// The recursive Shen filter as a crest derivative operator: the second
// derivatives XX, YY and XY in 16-bit fixed point or 32-bit float, their finite
// kernels and sizes, and their noise gains.
//
// S(I) - I of the symmetric exponential smoothing is a second derivative along the
// smoothing axis, so XX = (2 + 2/bmax) S_Y(S_X(I) - I), YY its mirror, and
// XY = (2 + 2/bmax)(0.25/bmax) D_Y(D_X(I)) of the two derivative passes.
#pragma once

#include <cstdint>

#include "filters/crest_shen_kernels.h"
#include "framework/filter_kernel_set.h"
#include "gradient/crest_derivative_operator.h"

// Multiplier M and shift k of the last pass of one output.
struct CrestShenFactors {
  std::int64_t multiplier = 1;
  int shift = 0;
};

// Normalisation of the scalar passes (output 0 XX, 1 YY, 2 XY): the results are
// (2 + 2/bmax) times the second difference (XX, YY) and that times 0.25/bmax (XY)
// of the grey level, for a source given as grey level x 128.
CrestShenFactors CrestShenScalarFactors(float bX, float bY, float bmax, std::int32_t output);
// Normalisation of the 128-bit dispatchers: the same scales with M kept within a
// 16-bit lane (v bounded by 32767 in place of the 30-bit bound of the scalar passes).
CrestShenFactors CrestShenVectorFactors(float bmax, std::int32_t output);

class CrestShenFilter : public CrestDerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX; every creator passes 50.0 and -1.0.
  CrestShenFilter(ZavId system, double smoothnessX, double smoothnessY);
  ~CrestShenFilter() override;

  std::int32_t Kind() const override { return 3; }
  std::int64_t WriteKernelImage(ZavId kernel, std::int64_t output) override;
  std::int64_t KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  // Sets the source and runs the crest stage; false for no source or no output.
  bool Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId traceAngleOut,
               ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth) override;
  bool SecondDerivativePass(ZavId sourceImage, ZavId passInput, ZavId* slot, bool threeBand, bool floatMode,
                            std::int32_t direction, bool slotIsExternal, bool clearBorder) override;
  // The integer passes read grey level x 128.
  std::int32_t PreShiftCount(bool) override { return 7; }

  // One band of output k (0 XX, 1 YY, 2 XY; any other: true, nothing written): the
  // float passes in float mode, else the fixed-point passes on the converted source
  // (XX, YY) or the 8-bit source (XY). False when the images cannot be filtered or the
  // XY work image cannot be allocated.
  bool RunCrestShenDerivative(ZavId sourceImage, ZavId convertedSource, ZavId destination, bool floatFlag,
                              std::int32_t output);

  // The 128-bit road: XX and YY from the converted source (the source copied into
  // the output, the first smoothing in place, output - source on the calling thread,
  // the second smoothing in place), XY from the 8-bit source through a 16-bit work
  // image; each pass over bands on the worker team for large images. The results can
  // differ from the scalar passes by a unit of rounding (the factors), XY also by the
  // halving and separate floors of its 16-bit column derivative. False, with nothing
  // written, when the images cannot be filtered or (XY) no work image can be had.
  bool RunCrestShenDerivativeXXSse2(ZavId convertedSource, ZavId output);
  bool RunCrestShenDerivativeYYSse2(ZavId convertedSource, ZavId output);
  bool RunCrestShenDerivativeXYSse2(ZavId sourceImage, ZavId output);

  // Noise gains of output 0 (XX), 1 (YY), 2 (XY); any other output answers 0.0. The
  // analytic gains are taken at scale 1.0.
  virtual double CrestShenOutputGain(std::int64_t output, std::uint8_t analytic);
  // Gain for given smoothness values; y of -1.0 (or NaN) stands for x.
  virtual double CrestShenOutputGainAt(double x, double y, std::int64_t output);
  virtual double CrestShenAxisGainX(std::int64_t output);
  virtual double CrestShenAxisGainY(std::int64_t output);

  // Recomputes the quantised poles from the current smoothness (always at scale 1.0).
  void UpdateCrestShenPoles();

  CrestShenPoles poles;
  std::uint8_t aX = 0;
  std::uint8_t aY = 0;
  FilterKernelSet kernelSet;

 private:
  bool FixedPointPasses(ZavId sourceImage, ZavId convertedSource, ZavId destination, std::int32_t output);
  bool SmoothedSecondDerivativeSse2(ZavId convertedSource, ZavId output, std::int32_t k);
  template <typename S>
  bool FloatPasses(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int32_t output);
};

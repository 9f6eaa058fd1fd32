// Crest branch of the derivative operators: owns the three second-derivative
// images XX, YY and XY and drives the step after them, the crest strength (the
// signed eigenvalue of larger magnitude of the Hessian) and the crest angle, with
// the trace and trace angle as by-products.
#pragma once

#include <cstdint>
#include <functional>

#include "gradient/derivative_operator.h"

class CrestDerivativeOperator : public DerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX.
  CrestDerivativeOperator(ZavId system, double smoothnessX, double smoothnessY);
  // Frees the own second-derivative images (with their padded parents) and the source copy.
  ~CrestDerivativeOperator() override;

  bool ClassAnswer() const override { return true; }
  std::int32_t Kind() const override { return 2; }

  // The whole crest stage. The plain operator only refreshes its processor flags;
  // the derived filters set the source and run ComputeCrestGradient.
  virtual bool Compute(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId traceAngleOut,
                       ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth);
  // One second derivative (direction 0 XX, 1 YY, 2 XY) into *slot, allocated when
  // none: 16-bit signed from the pass input, or float from the source in float mode.
  // False stops the computation. The plain operator answers true.
  virtual bool SecondDerivativePass(ZavId sourceImage, ZavId passInput, ZavId* slot, bool threeBand, bool floatMode,
                                    std::int32_t direction, bool slotIsExternal, bool clearBorder);
  // Called before each pass and border decision; derived filters set the half kernel
  // size of the direction here.
  virtual void PreparePass(std::int32_t direction, bool floatMode);
  // Bits by which the source is shifted left into the 16-bit pass input, for a clear
  // or a set processor flag 1; 0 means the passes read the source itself.
  virtual std::int32_t PreShiftCount(bool flagSet);

  void RefreshCrestProcessorFlags() { ReadProcessorFlags(processorFeatures, system); }

  // Runs the passes the given outputs need, clears the output borders the settings ask
  // for and computes strength, angle, trace and trace angle. Note the argument order:
  // strength before trace angle. False when the source is smaller than 3 x 3, when
  // the pass input cannot be made, when a pass fails, when an abort between passes
  // left the outputs uncomputed, or when the strength-and-angle step failed. Any
  // output may be 0; abortFlag may be null.
  bool ComputeCrestGradient(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId strengthOut,
                            ZavId traceAngleOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth);
  // Strength and angle (and trace, trace angle) from second-derivative images. False
  // for a missing XX or YY, for strength or angle without XY, for a 16-bit trace angle,
  // and for images the kernels cannot read.
  bool ComputeCrestStrengthAngle(ZavId xx, ZavId yy, ZavId xy, ZavId trace, ZavId traceAngle, ZavId strength,
                                 ZavId angle);
  bool MustClearCrestBorder(std::int32_t direction, bool floatMode, bool honour);
  void FreeSecondDerivativeImages();
  void ReleaseCrestTemporaries();
  // The body of a derived filter's compute operation: `nothingToDo` for no source or no
  // output; else the processor flags, the source and ComputeCrestGradient.
  bool ComputeFromSource(ZavId sourceImage, ZavId xxOut, ZavId yyOut, ZavId xyOut, ZavId traceOut, ZavId traceAngleOut,
                         ZavId strengthOut, ZavId angleOut, const std::uint8_t* abortFlag, std::uint8_t padWidth,
                         bool nothingToDo);
  // The body of a derived filter's pass: allocates *slot unless given (16-bit signed, or
  // float in float mode; three bands for a colour pass), clears its border when asked and
  // runs one band (source, pass input, output) at a time, band views for a colour pass;
  // stops at the first failed band.
  using BandPass = std::function<bool(ZavId sourceBand, ZavId passInputBand, ZavId outputBand)>;
  bool RunSecondDerivativeBands(ZavId sourceImage, ZavId passInput, ZavId* slot, bool colour, bool floatMode,
                                bool given, bool clearBorder, const BandPass& pass);
  // The largest of the three half kernel sizes.
  std::uint64_t CrestBorderWidth() const;

  ZavId derivativeXX = 0;
  ZavId derivativeYY = 0;
  ZavId derivativeXY = 0;
  std::uint8_t derivativeXXExternal = 1;
  std::uint8_t derivativeYYExternal = 1;
  std::uint8_t derivativeXYExternal = 1;
  std::uint64_t halfKernelXX = 0;
  std::uint64_t halfKernelYY = 0;
  std::uint64_t halfKernelXY = 0;
  ZavId passInput = 0;

 private:
  bool BorderModeClears() const;
  bool StrengthAngleOfBand(ZavId xx, ZavId yy, ZavId xy, ZavId trace, ZavId traceAngle, ZavId strength, ZavId angle);
};

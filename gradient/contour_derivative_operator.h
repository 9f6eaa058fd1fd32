// Contour branch of the derivative operators: owns the X and Y derivative
// images and drives the step after them, the gradient magnitude (norm or
// square norm) and the 8-bit gradient angle.
#pragma once

#include <cstdint>

#include "gradient/derivative_operator.h"

class ContourDerivativeOperator : public DerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX.
  ContourDerivativeOperator(ZavId system, double smoothnessX, double smoothnessY);
  // Frees the own derivative images (with their padded parents) and the source copy.
  ~ContourDerivativeOperator() override;

  bool ClassAnswer() const override { return false; }
  std::int32_t Kind() const override { return 1; }

  // The whole gradient stage. The plain operator only refreshes its processor
  // flags; the derived filters set the source and run ComputeContourGradient.
  virtual bool Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                       const std::uint8_t* abortFlag, std::uint8_t padWidth);
  // Kernel side for the current data mode; the plain operator answers 0.
  virtual std::int64_t KernelSizeForDataMode(std::int32_t direction, bool floatMode);
  // One derivative image into *slot (allocated when none: 16-bit signed, or
  // float in float mode; three bands for a three-band source), its border
  // cleared when asked. False stops the computation. The plain operator does
  // nothing and answers true.
  virtual bool DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode, std::int32_t direction,
                              bool slotIsExternal, bool clearBorder);
  // Called before every pass; derived filters set halfKernelX or halfKernelY here.
  virtual void PreparePass(std::int32_t direction, bool floatMode);
  // Source-specific passes of the derived filters: float source X and Y,
  // 8-bit source X and Y. The plain operator answers true.
  virtual bool FloatSourcePassX(ZavId sourceImage, ZavId destination);
  virtual bool FloatSourcePassY(ZavId sourceImage, ZavId destination);
  virtual bool EightBitSourcePassX(ZavId sourceImage, ZavId destination);
  virtual bool EightBitSourcePassY(ZavId sourceImage, ZavId destination);
  // Four values of the derived filters; the plain operator answers 0.0.
  virtual double ReservedValue0();
  virtual double ReservedValue1();
  virtual double ReservedValue2();
  virtual double ReservedValue3();

  void RefreshProcessorFlags() { ReadProcessorFlags(processorFeatures, system); }

  // Runs the X and Y passes that the given outputs need, clears the output
  // borders the settings ask for and computes magnitude and angle. False when
  // the source is smaller than 3 x 3, when a pass fails, when an abort
  // between passes left the outputs uncomputed, or when the magnitude and
  // angle could not be computed. Any output may be 0; abortFlag may be null.
  bool ComputeContourGradient(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                              const std::uint8_t* abortFlag, std::uint8_t padWidth);
  // Magnitude and angle from X and Y derivative images: one band through the
  // image-processing module, three bands by the module's own kernel. False
  // when X or Y is missing or unusable, or a temporary cannot be allocated.
  bool ComputeMagnitudeAngle(ZavId x, ZavId y, ZavId magnitude, ZavId angle);
  bool MustClearContourBorder(std::int32_t direction, bool floatMode, bool honour);
  void FreeDerivativeImages();
  void ReleaseContourTemporaries();

  ZavId derivativeX = 0;
  ZavId derivativeY = 0;
  std::uint8_t derivativeXExternal = 1;
  std::uint8_t derivativeYExternal = 1;
  std::uint64_t halfKernelX = 0;
  std::uint64_t halfKernelY = 0;

 private:
  std::uint64_t OutputBorderWidth() const;
  bool BorderModeClears() const;
};

// The recursive Shen filter as a contour derivative operator: X and Y
// derivative images in 16-bit fixed point or 32-bit float, and its noise gains.
#pragma once

#include <cstdint>

#include "framework/filter_kernel_set.h"
#include "filters/shen_poles.h"
#include "gradient/contour_derivative_operator.h"

class ContourShenFilter : public ContourDerivativeOperator {
 public:
  // smoothnessY < 0 means the same as smoothnessX; every creator passes 50.0 and -1.0.
  ContourShenFilter(ZavId system, double smoothnessX, double smoothnessY);
  ~ContourShenFilter() override;

  bool ClassAnswer() const override { return true; }
  std::int32_t Kind() const override { return 3; }
  // The finite kernel of output 0 (X) or 1 (Y) built from the poles, scaled by 4 / bmax
  // (and by 2^s in an integer buffer); answers s. No buffer, another type or output:
  // nothing, 0. A buffer smaller than 3 x 3 is cleared to 0.
  std::int64_t WriteKernelImage(ZavId kernel, std::int64_t output) override;
  // Size where the X-derivative kernel falls below one unit at the bit depth (output 1
  // gets the same extents exchanged); answers the larger of width and height.
  std::int64_t KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX, std::int64_t* sizeY,
                          std::int64_t minimumX, std::int64_t minimumY) override;
  bool Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
               const std::uint8_t* abortFlag, std::uint8_t padWidth) override {
    return ComputeRecursiveContourGradient(sourceImage, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
  }
  bool DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode, std::int32_t direction,
                      bool slotIsExternal, bool clearBorder) override {
    return ComputeShenDerivative(sourceImage, slot, threeBand, floatMode, direction, slotIsExternal, clearBorder);
  }
  bool FloatSourcePassX(ZavId sourceImage, ZavId destination) override {
    return ShenFloatDerivativeX(sourceImage, destination);
  }
  bool FloatSourcePassY(ZavId sourceImage, ZavId destination) override {
    return ShenFloatDerivativeY(sourceImage, destination);
  }
  bool EightBitSourcePassX(ZavId sourceImage, ZavId destination) override {
    return ShenFloatDerivativeXFrom8Bit(sourceImage, destination);
  }
  bool EightBitSourcePassY(ZavId sourceImage, ZavId destination) override {
    return ShenFloatDerivativeYFrom8Bit(sourceImage, destination);
  }

  // Noise gains. Output 0 is the X derivative, 1 the Y derivative, any other
  // answers 0.0; the analytic gains are always taken at scale 1.0.
  virtual double ShenOutputGain(std::int64_t output, std::uint8_t analytic);
  // Gain for given smoothness values; y of -1.0 (or NaN) stands for x.
  virtual double ShenOutputGainAt(double x, double y, std::int64_t output);
  virtual double ShenAxisGainX(std::int64_t output);
  virtual double ShenAxisGainY(std::int64_t output);

  // Sets the source and runs the gradient stage; true at once when there is
  // no source or no output.
  bool ComputeRecursiveContourGradient(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
                                       const std::uint8_t* abortFlag, std::uint8_t padWidth);
  // One derivative image (direction 0 X, 1 Y) into *slot, allocated unless
  // the caller gave it; a three-band source is filtered band by band.
  bool ComputeShenDerivative(ZavId sourceImage, ZavId* slot, bool colour, bool floatFlag, std::int32_t direction,
                             bool given, bool clearBorder);
  // One band: the float passes when floatFlag is set, else the fixed-point
  // passes. False when the images cannot be filtered (missing, of another
  // type, or the destination smaller than the source).
  bool RunShenDerivative(ZavId sourceImage, ZavId destination, bool floatFlag, std::int32_t direction);
  bool ShenFloatDerivativeX(ZavId sourceImage, ZavId destination);
  bool ShenFloatDerivativeY(ZavId sourceImage, ZavId destination);
  bool ShenFloatDerivativeXFrom8Bit(ZavId sourceImage, ZavId destination);
  bool ShenFloatDerivativeYFrom8Bit(ZavId sourceImage, ZavId destination);

  // Recomputes the poles and coefficients from the current smoothness and scale.
  void UpdateShenPoles();

  // bX, bY, bmax and aX, aY, amax, refreshed before every use.
  ShenPoleSet poles;
  FilterKernelSet kernelSet;

 private:
  template <typename S>
  bool FloatDerivativeSlot(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int32_t direction);
  bool RunFloatPasses(ZavId sourceImage, ZavId destination, std::int32_t direction);
  bool RunFixedPointPasses(ZavId sourceImage, ZavId destination, std::int32_t direction);
  // The vector road of one single-band derivative. While a gradient is computed with both
  // derivatives and nothing to test between them, the X pass is held until the Y pass of
  // the same source comes and the two run together (one team run in place of four).
  enum class VectorRoad { k128Bit, k256Bit };
  bool RunVectorDerivative(ZavId sourceImage, ZavId destination, std::int32_t direction, VectorRoad road, bool pair);
  // Runs a held X pass on its own (the Y pass did not come, or not for its source).
  void RunHeldDerivativeX();

  struct HeldDerivative {
    ZavId source = 0;
    ZavId destination = 0;
    VectorRoad road = VectorRoad::k128Bit;
  };
  // RunShenDerivative, with the X pass held when `pair` is set.
  bool RunDerivative(ZavId sourceImage, ZavId destination, bool floatFlag, std::int32_t direction, bool pair);

  bool pairDerivatives_ = false;  // set while an X pass may wait for its Y pass
  HeldDerivative heldX_;
};

// A derivative work image of width x height: with the operator's padding flag
// set, a view of that size on a buffer whose rows are padded to a multiple of
// 16 pixels. Stores the usable image in `image` and answers the buffer that owns
// the memory, 0 (with `image` 0) when none could be obtained.
ZavId AllocateDerivativeImage(const DerivativeOperator& op, ZavId& image, std::int64_t width, std::int64_t height,
                              std::int64_t type);
ZavId AllocateDerivativeImage3Band(const DerivativeOperator& op, ZavId& image, std::int64_t bands, std::int64_t width,
                                   std::int64_t height, std::int64_t type);

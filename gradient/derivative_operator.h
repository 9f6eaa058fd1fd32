// Root of every object that turns a source image into derivative images: the
// shared settings, the processor-feature flags, the working source copy, and
// the border-clearing and kernel-noise-gain services.
#pragma once

#include <array>
#include <cstdint>

#include "framework/heap_memory.h"
#include "zav_platform.h"

// Border-mode codes that make the operators clear invalid output borders:
// automatic (a frame of the kernel half size) and clear-everything.
inline constexpr std::int64_t kBorderAutomatic = -9999;
inline constexpr std::int64_t kBorderClearAll = 0x1000059;

// Indices of the processor-feature flags, in the order they are inquired.
enum ProcessorFlag : int {
  kProcessorSse2 = 0,
  kProcessorSsse3 = 1,
  kProcessor128Bit = 2,  // enables the 128-bit kernels and passes
  kProcessor256Bit = 3,  // enables the 256-bit passes
};

using ProcessorFlags = std::array<std::uint8_t, 4>;

// Objects of every operator class come from the module's heap.
class DerivativeOperator : public FrameworkAllocated {
 public:
  DerivativeOperator(ZavId system, double smoothnessX, double smoothnessY);
  DerivativeOperator(const DerivativeOperator&) = delete;
  DerivativeOperator& operator=(const DerivativeOperator&) = delete;
  virtual ~DerivativeOperator();

  // A fixed answer of the class (contour branch false, crest branch true).
  virtual bool ClassAnswer() const = 0;
  // Writes the equivalent kernel of an output into a kernel buffer; the root writes nothing.
  virtual std::int64_t WriteKernelImage(ZavId kernel, std::int64_t direction);
  // Kernel width and height of an output at a bit depth; the root answers 3 x 3.
  virtual std::int64_t KernelSize(std::int64_t direction, std::int64_t bitDepth, std::int64_t* sizeX,
                                  std::int64_t* sizeY, std::int64_t minimumX, std::int64_t minimumY);
  virtual std::int32_t Kind() const = 0;

  // A negative (or NaN) smoothness Y means the same as X.
  void SetSmoothness(double x, double y, double newScale);
  void SetMagnitudeType(std::uint32_t type) { magnitudeType = type; }

  // Sets the working source (the image itself, or an own copy when it cannot
  // be used in place) and records its size; false only for no source.
  bool SetSourceImage(ZavId image);
  // The image to work on: the source itself or a new copy on the system; 0
  // when the copy cannot be allocated.
  ZavId PrepareSourceImage(ZavId image, ZavId onSystem);
  // Writes 0 into a frame of the given width; width 0, or a frame that
  // covers the image, clears the whole image.
  void ClearImageBorder(ZavId image, std::uint64_t borderWidth) const;
  // Sum of squared taps over the square of the sum of absolute taps; 0.0 for
  // no kernel, NaN for a pixel type without taps.
  double KernelNoiseGain(ZavId kernel) const;
  // Noise gain of the kernel image of an output at 16 bits (at least 3 x 3), built in
  // a temporary kernel buffer on the operator's system.
  double MeasuredKernelGain(std::int64_t output);

  static void ReadProcessorFlags(ProcessorFlags& flags, ZavId onSystem);

  // Settings, written by the owner (engine or filter) before a computation.
  std::uint64_t maxKernelSize = 0;  // 0: no limit
  double scale = 1.0;
  std::uint32_t dataMode = 2;  // 0/1: 8-bit, 2/3: 16-bit, 4/5: 32-bit source
  ZavId system;
  ProcessorFlags processorFeatures{};
  std::uint8_t releaseTemporaries = 1;
  std::uint8_t padDerivativeWidth = 0;
  double smoothnessX;
  double smoothnessY;

  // The working source and what is known of it.
  ZavId source = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint8_t singleBandSource = 1;
  std::uint8_t floatDerivatives = 0;
  std::uint32_t magnitudeType = 0;  // 0 norm, 1 square norm
  std::uint8_t sizeChanged = 0;
  std::uint8_t floatModeChanged = 0;
  std::uint8_t ownsSourceCopy = 0;

  std::int64_t borderMode = kBorderAutomatic;
  double borderValue = 0.0;
  std::uint8_t clearOutputBorders = 1;
  std::int64_t kernelOriginX = Z_DEFAULT;
  std::int64_t kernelOriginY = Z_DEFAULT;

 protected:
  // Frees the own source copy, if any, and forgets the source.
  void ReleaseSourceCopy();
};

// Frees an image and, when it is a view, the buffer it belongs to.
void FreeImageAndParent(ZavId image);
// A caller's image is borrowed for one computation only: it takes the slot (whose own
// image is freed); with none given an own image stays in its slot for reuse.
void AdoptGivenImage(ZavId given, ZavId& slot, std::uint8_t& external);
// A derivative image of width x height (bands 1 or 3): with the operator's padding flag
// set, a view of that size on a buffer whose rows are padded to a multiple of 16
// pixels. Stores the usable image in `image` and answers the buffer that owns the
// memory, 0 (with `image` 0) when none could be obtained.
ZavId AllocatePaddedDerivativeImage(const DerivativeOperator& op, ZavId& image, std::int64_t bands,
                                    std::int64_t width, std::int64_t height, std::int64_t type);

// An own work image of a pass (AllocatePaddedDerivativeImage, one band), freed with the
// buffer that owns it; image() is 0 when none could be obtained.
class PassWorkImage {
 public:
  PassWorkImage(const DerivativeOperator& op, std::int64_t width, std::int64_t height, std::int64_t type) {
    owner_ = AllocatePaddedDerivativeImage(op, image_, 1, width, height, type);
  }
  ~PassWorkImage() {
    if (owner_ != 0) FreeImageAndParent(image_);
  }
  PassWorkImage(const PassWorkImage&) = delete;
  PassWorkImage& operator=(const PassWorkImage&) = delete;
  ZavId image() const { return owner_ != 0 ? image_ : 0; }

 private:
  ZavId image_ = 0;
  ZavId owner_ = 0;
};

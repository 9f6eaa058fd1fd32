// Kernel forms of the recursive contour and crest filters: the source is convolved with finite
// kernel images that a member recursive filter sizes and fills, cut where the response
// falls below one unit of the kernel's bit depth and fitted to the kernel-size limit by
// lowering the smoothness.
#ifndef ZEDGE_CONTEXT_KERNEL_FORM_FILTERS_H
#define ZEDGE_CONTEXT_KERNEL_FORM_FILTERS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/convolution_filter.h"

// Tap bits of an integer kernel for a data class: 0 and 1 -> 8, 2 and 3 -> 16, 4 and 5
// -> 32, any other 0.
int64_t KernelBitsForDataClass(uint32_t data_class);

// The kernel form of a recursive filter over a convolution base (contour: outputs X and
// Y; crest: XX, YY and XY).
template <class Base, int kOutputs>
class KernelFormFilter : public Base {
 public:
  // Frees the kernel images and destroys the member.
  ~KernelFormFilter() override;

  // FitKernelSize of the output; both sizes receive the side.
  int64_t KernelSize(int64_t output, int64_t bit_depth, int64_t* size_x, int64_t* size_y, int64_t minimum_x,
                     int64_t minimum_y) override;
  void PreparePass(int32_t direction, bool float_mode) override { RefreshKernelHalfSize(direction, float_mode); }

  // Kernel side of an output at the bit depth: the member's side at the filter's
  // smoothness, odd and at least 3; under a kernel-size limit the smoothness is lowered by
  // 1.0, 2.0, ... until it fits, and when nothing above 0 fits the output is marked
  // truncated and the limit (at least 3) answered. The filter's own smoothness is kept.
  int64_t FitKernelSize(int64_t output, int64_t bit_depth, int64_t minimum_x, int64_t minimum_y);
  // The kernel image of an output, integer or float, at most max_side wide: reused while
  // the smoothness, the limit (with the maximum side) and, for integer kernels, the data
  // class are those it was built with, else built again. Its border items follow the
  // filter's current border mode and value on every use. 0 for an output the form lacks.
  ZavId BuildEquivalentKernelImage(int64_t output, bool float_kernel, uint64_t max_side);
  // A new side x side kernel buffer in the slot (the old one freed) and the half size of
  // the output; answers the side.
  int64_t AllocateKernelImage(ZavId& slot, int64_t output, bool float_kernel, int64_t minimum_x, int64_t minimum_y,
                              uint64_t max_side);
  // The half size of an output for the coming pass, unless its kernel is built for the
  // current smoothness (and, for float, the float kernel exists).
  void RefreshKernelHalfSize(int64_t output, bool float_kernel);
  // Kernel side for the data mode: bit depth 16 for float, else by data class.
  int64_t KernelSizeAtDataDepth(int64_t output, bool float_kernel);
  // The integer kernel of an output centred in the destination on zeros; another output
  // changes nothing. Answers 0.
  int64_t CopyKernelImage(ZavId destination, int64_t output);

  bool Truncated(int64_t output) const { return HasOutput(output) && truncated_[Index(output)] != 0; }
  DerivativeOperator& Member() { return *member_; }

 protected:
  // Takes ownership of the member recursive filter.
  KernelFormFilter(ZavId system, DerivativeOperator* member);

  static bool HasOutput(int64_t output) { return output >= 0 && output < kOutputs; }
  static size_t Index(int64_t output) { return static_cast<size_t>(output); }

 private:
  struct BuildParameters {
    double smoothness_x = 0.0;
    double smoothness_y = 0.0;
    uint64_t limit = 0;
    uint32_t data_class = 0;
  };
  // The kernel-size limit under a maximum side (0x7FFFFFFF: none).
  uint64_t EffectiveLimit(uint64_t max_side) const;
  BuildParameters& Parameters(int64_t output, bool float_kernel);
  void GiveMemberSmoothness(double x, double y);

  DerivativeOperator* member_;
  std::array<uint8_t, kOutputs> truncated_{};
  std::array<BuildParameters, 2 * kOutputs> built_{};  // integer outputs, then float outputs
  std::array<std::array<double, 2>, kOutputs> last_build_{};
  std::array<bool, kOutputs> ever_built_{};
};

class ContourKernelFormFilter : public KernelFormFilter<ContourDerivativeFilter, 2> {
 public:
  ZavId XKernelImage(bool float_kernel, uint64_t max_side) override {
    return BuildEquivalentKernelImage(0, float_kernel, max_side);
  }
  ZavId YKernelImage(bool float_kernel, uint64_t max_side) override {
    return BuildEquivalentKernelImage(1, float_kernel, max_side);
  }
  int64_t CopyContourKernelImage(ZavId destination, int64_t output) { return CopyKernelImage(destination, output); }

 protected:
  using KernelFormFilter::KernelFormFilter;
};

class CrestKernelFormFilter : public KernelFormFilter<CrestDerivativeFilter, 3> {
 public:
  ZavId CrestKernelImage(int64_t output, bool float_kernel, uint64_t max_side) override {
    return BuildEquivalentKernelImage(output, float_kernel, max_side);
  }
  int64_t CopyCrestKernelImage(ZavId destination, int64_t output) { return CopyKernelImage(destination, output); }

 protected:
  // The filter's own smoothness X and Y (a negative Y: the same as X).
  CrestKernelFormFilter(ZavId system, double smoothness_x, double smoothness_y, DerivativeOperator* member);
};

class ContourShenDerivativeFilter : public ContourKernelFormFilter {
 public:
  explicit ContourShenDerivativeFilter(ZavId system);
  int32_t Kind() const override { return 4; }
  int64_t KernelSizeForDataMode(int32_t direction, bool float_mode) override {
    return KernelSizeAtDataDepth(direction, float_mode);
  }
};

class ContourDericheDerivativeFilter : public ContourKernelFormFilter {
 public:
  explicit ContourDericheDerivativeFilter(ZavId system);
  int32_t Kind() const override { return 9; }
};

class CrestShenDerivativeFilter : public CrestKernelFormFilter {
 public:
  CrestShenDerivativeFilter(ZavId system, double smoothness_x, double smoothness_y);
  int32_t Kind() const override { return 4; }
};

class CrestDericheDerivativeFilter : public CrestKernelFormFilter {
 public:
  CrestDericheDerivativeFilter(ZavId system, double smoothness_x, double smoothness_y);
  int32_t Kind() const override { return 9; }
};

#endif

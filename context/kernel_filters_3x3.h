// The 3x3 Sobel, Prewitt and FreiChen contour filters: fixed X and Y kernels convolved
// with each band of the source; smoothness has no effect on them.
#ifndef ZEDGE_CONTEXT_KERNEL_FILTERS_3X3_H
#define ZEDGE_CONTEXT_KERNEL_FILTERS_3X3_H

#include <array>
#include <cstdint>

#include "filters/convolution_filter.h"

// Coefficients of one 3x3 filter, rows from top to bottom: the X kernel varies along a
// row, the Y kernel along a column.
struct Kernel3x3Coefficients {
  std::array<int8_t, 9> integer_x;
  std::array<int8_t, 9> integer_y;
  std::array<float, 9> float_x;
  std::array<float, 9> float_y;
  int64_t normalisation;  // 0: none
};

// Border mode, border value (truncated) and the default centre on a kernel buffer.
void SetBorderItems(ZavId kernel, int64_t border_mode, double border_value);

const Kernel3x3Coefficients& SobelCoefficients();
const Kernel3x3Coefficients& PrewittCoefficients();
const Kernel3x3Coefficients& FreiChenCoefficients();

class Kernel3x3DerivativeFilter : public ContourDerivativeFilter {
 public:
  Kernel3x3DerivativeFilter(ZavId system, const Kernel3x3Coefficients& coefficients, int32_t kind);
  // Frees the four kernel images.
  ~Kernel3x3DerivativeFilter() override;

  int32_t Kind() const override { return kind_; }
  ZavId XKernelImage(bool float_kernel, uint64_t max_side) override;
  ZavId YKernelImage(bool float_kernel, uint64_t max_side) override;

  // The kernel image of a direction (0 X, 1 Y) and number form, built on first use; its
  // border items follow the filter's current border mode and value on every use.
  ZavId Build3x3KernelImage(int direction, bool float_kernel);

 private:
  const Kernel3x3Coefficients& coefficients_;
  int32_t kind_;
};

class SobelDerivativeFilter : public Kernel3x3DerivativeFilter {
 public:
  explicit SobelDerivativeFilter(ZavId system) : Kernel3x3DerivativeFilter(system, SobelCoefficients(), 6) {}
};

class PrewittDerivativeFilter : public Kernel3x3DerivativeFilter {
 public:
  explicit PrewittDerivativeFilter(ZavId system) : Kernel3x3DerivativeFilter(system, PrewittCoefficients(), 7) {}
};

class FreiChenDerivativeFilter : public Kernel3x3DerivativeFilter {
 public:
  explicit FreiChenDerivativeFilter(ZavId system) : Kernel3x3DerivativeFilter(system, FreiChenCoefficients(), 8) {}
};

#endif

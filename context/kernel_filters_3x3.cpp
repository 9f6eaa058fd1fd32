// The 3x3 Sobel, Prewitt and FreiChen contour filters and their kernel images.
#include "context/kernel_filters_3x3.h"

#include <cmath>

#include "framework/heap_memory.h"
#include "platform/core/zav_core.h"

namespace {

// Builds and hands out small fixed convolution kernels for contour derivatives. The coefficient
// tables are made once and shared by reference, while each filter object owns up to four kernel
// buffers: X and Y, each in integer and float form. A request for a kernel image picks the slot
// for its direction and number form, allocates and fills it if it is still empty, then refreshes
// its border controls before returning it. The buffers live until the filter is destroyed.
constexpr int64_t kSigned8 = 0x8000008;
constexpr int64_t kFloat32 = 0x48000020;

std::array<float, 9> AsFloat(const std::array<int8_t, 9>& k) {
  std::array<float, 9> f{};
  for (size_t i = 0; i < 9; ++i) f[i] = static_cast<float>(k[i]);
  return f;
}

// (-1 0 1 / -r 0 r / -1 0 1) x g with r = sqrt(2) and g = 1.0617, each a 32-bit float,
// every entry multiplied by g in single precision.
Kernel3x3Coefficients MakeFreiChen() {
  const float r = static_cast<float>(std::sqrt(2.0));
  const float g = 1.0617f;
  const float one = 1.0f * g;
  const float rg = r * g;
  // The integer entries are the float ones times 32, rounded: 1.0617 x 32 = 33.97 gives 34, and
  // 1.5015 x 32 = 48.05 gives 48. The closing 32 is the matching normalisation, so a changed entry
  // must keep that ratio.
  return {{-34, 0, 34, -48, 0, 48, -34, 0, 34},
          {-34, -48, -34, 0, 0, 0, 34, 48, 34},
          {-one, 0.0f * g, one, -rg, 0.0f * g, rg, -one, 0.0f * g, one},
          {-one, -rg, -one, 0.0f * g, 0.0f * g, 0.0f * g, one, rg, one},
          32};
}

Kernel3x3Coefficients MakePlain(const std::array<int8_t, 9>& x, const std::array<int8_t, 9>& y) {
  return {x, y, AsFloat(x), AsFloat(y), 0};
}

}  // namespace

void SetBorderItems(ZavId kernel, int64_t border_mode, double border_value) {
  ZavBufferControl(kernel, ZAV_KERNEL_BORDER_MODE, static_cast<double>(border_mode));
  // Truncation goes toward zero: 12.7 becomes 12 and -12.7 becomes -12.
  ZavBufferControl(kernel, ZAV_KERNEL_BORDER_VALUE, std::trunc(border_value));
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_X, static_cast<double>(Z_DEFAULT));
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_Y, static_cast<double>(Z_DEFAULT));
}

const Kernel3x3Coefficients& SobelCoefficients() {
  // Static storage matters here: filters keep only a reference to the table, so it must outlive
  // them.
  static const Kernel3x3Coefficients k = MakePlain({-1, 0, 1, -2, 0, 2, -1, 0, 1}, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
  return k;
}

const Kernel3x3Coefficients& PrewittCoefficients() {
  static const Kernel3x3Coefficients k = MakePlain({-1, 0, 1, -1, 0, 1, -1, 0, 1}, {-1, -1, -1, 0, 0, 0, 1, 1, 1});
  return k;
}

const Kernel3x3Coefficients& FreiChenCoefficients() {
  static const Kernel3x3Coefficients k = MakeFreiChen();
  return k;
}

Kernel3x3DerivativeFilter::Kernel3x3DerivativeFilter(ZavId system, const Kernel3x3Coefficients& coefficients,
                                                     int32_t kind)
    : ContourDerivativeFilter(system), coefficients_(coefficients), kind_(kind) {
  halfKernelX = 1;
  halfKernelY = 1;
}

Kernel3x3DerivativeFilter::~Kernel3x3DerivativeFilter() {
  for (ZavId* kernel : {&xKernelInteger, &yKernelInteger, &xKernelFloat, &yKernelFloat}) {
    if (*kernel != 0) ZavBufferFree(*kernel);
    *kernel = 0;
  }
}

ZavId Kernel3x3DerivativeFilter::XKernelImage(bool float_kernel, uint64_t) {
  return Build3x3KernelImage(0, float_kernel);
}

ZavId Kernel3x3DerivativeFilter::YKernelImage(bool float_kernel, uint64_t) {
  return Build3x3KernelImage(1, float_kernel);
}

ZavId Kernel3x3DerivativeFilter::Build3x3KernelImage(int direction, bool float_kernel) {
  // A reference to the slot, so the buffer allocated below is stored in the filter itself and
  // found again by the next call and by the destructor.
  ZavId& held =
      direction == 0 ? (float_kernel ? xKernelFloat : xKernelInteger) : (float_kernel ? yKernelFloat : yKernelInteger);
  if (held == 0) {
    held = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 3, float_kernel ? kFloat32 : kSigned8, ZAV_ATTR_KERNEL, nullptr);
    if (held == 0) FatalMemoryError(L"Not enough buffer memory to process.");
    if (float_kernel)
      ZavBufferPut2d(held, 0, 0, 3, 3, (direction == 0 ? coefficients_.float_x : coefficients_.float_y).data());
    else
      ZavBufferPut2d(held, 0, 0, 3, 3, (direction == 0 ? coefficients_.integer_x : coefficients_.integer_y).data());
    // Float kernels already hold their final values; only an integer kernel with a non-zero
    // normalisation, here FreiChen with 32, needs the control.
    if (!float_kernel && coefficients_.normalisation != 0)
      ZavBufferControl(held, ZAV_KERNEL_NORMALIZATION, static_cast<double>(coefficients_.normalisation));
  }
  // The border controls may change between calculations while the filter object is
  // reused, so the kernel takes them on every use, not only when it is built.
  SetBorderItems(held, borderMode, borderValue);
  return held;
}

// Typed access to kernel images and pass images.
#include "filters/kernel_buffer_access.h"

#include <algorithm>

#include "framework/conversions.h"

namespace {

// Fetches buffer properties one inquiry at a time and turns them into host pointers with sizes and
// pitches. Kernel images are checked by OpenKernelImage and then filled through StoreKernelTap,
// which relies on that check; pass images go through DescribePassBuffer, whose type check precedes
// the cast to a typed pointer.
std::int64_t Inquire(ZavId buffer, std::int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

void* HostAddress(ZavId buffer) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(Inquire(buffer, ZAV_BUFFER_HOST_ADDRESS)));
}

}  // namespace

// A zero id leaves the view untouched, but a null host address returns false with the other fields
// already filled in.
bool DescribeKernelBuffer(ZavId buffer, KernelBufferView& view) {
  if (buffer == 0) return false;
  view.width = Inquire(buffer, ZAV_BUFFER_SIZE_X);
  view.height = Inquire(buffer, ZAV_BUFFER_SIZE_Y);
  view.pitch = Inquire(buffer, ZAV_BUFFER_PITCH);
  view.type = Inquire(buffer, ZAV_BUFFER_TYPE);
  view.bitDepth = Inquire(buffer, ZAV_BUFFER_BIT_DEPTH);
  view.host = HostAddress(buffer);
  return view.host != nullptr;
}

bool OpenKernelImage(ZavId kernel, double clearValue, KernelBufferView& view) {
  if (!DescribeKernelBuffer(kernel, view)) return false;
  if (view.type != ZAV_8S && view.type != ZAV_16S && view.type != ZAV_32S && view.type != ZAV_32F) return false;
  if (view.width < 3 || view.height < 3) {
    // The clear completes an undersized image, so false tells the caller to store no taps.
    ZavBufferClear(kernel, clearValue);
    return false;
  }
  return true;
}

// Row and column are not range-checked and must lie inside the image.
void StoreKernelTap(const KernelBufferView& view, std::int64_t row, std::int64_t column, double value) {
  const std::int64_t at = row * view.pitch + column;
  if (view.type == ZAV_32F) {
    static_cast<float*>(view.host)[at] = static_cast<float>(value);
    return;
  }
  // Narrowing wraps rather than saturates: 300.7 becomes 300, then 44 in an 8-bit tap.
  const std::int32_t tap = TruncateToInt32(value);
  switch (view.type) {
    case ZAV_8S: static_cast<std::int8_t*>(view.host)[at] = static_cast<std::int8_t>(tap); break;
    case ZAV_16S: static_cast<std::int16_t*>(view.host)[at] = static_cast<std::int16_t>(tap); break;
    case ZAV_32S: static_cast<std::int32_t*>(view.host)[at] = tap; break;
    default: break;
  }
}

// For output 1, along 5, across 3 and minimums of 3 by 7, the width is 3, the height 7 and the
// result 7.
std::int64_t AssignKernelExtents(std::int64_t output, std::int64_t along, std::int64_t across, std::int64_t minimumX,
                                 std::int64_t minimumY, std::int64_t* sizeX, std::int64_t* sizeY) {
  std::int64_t w = minimumX;
  std::int64_t h = minimumY;
  if (output == 0) {
    w = std::max(minimumX, along);
    h = std::max(minimumY, across);
  } else if (output == 1) {
    h = std::max(minimumY, along);
    w = std::max(minimumX, across);
  }
  if (sizeX != nullptr) *sizeX = w;
  if (sizeY != nullptr) *sizeY = h;
  return std::max(w, h);
}

bool DescribePassBuffer(ZavId image, std::int64_t type, void** host, std::int64_t* width, std::int64_t* height,
                        std::int64_t* pitch) {
  if (image == 0 || Inquire(image, ZAV_BUFFER_TYPE) != type) return false;
  *host = HostAddress(image);
  *width = Inquire(image, ZAV_BUFFER_SIZE_X);
  *height = Inquire(image, ZAV_BUFFER_SIZE_Y);
  *pitch = Inquire(image, ZAV_BUFFER_PITCH);
  // A pitch below the width would make rows overlap. On this failure the output arguments have
  // already been written.
  return *host != nullptr && *width >= 1 && *height >= 1 && *pitch >= *width;
}

// Typed access to the taps of a kernel image and to the pixels of a pass's images
// through their host address, size and pitch.
#pragma once

#include <cstdint>

#include "zav_platform.h"

struct KernelBufferView {
  void* host = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pitch = 0;     // in taps
  std::int64_t type = 0;      // 0x8000008, 0x8000010, 0x8000020 or 0x48000020
  std::int64_t bitDepth = 0;  // 8, 16 or 32
};

// Size, pitch, type and host address of a buffer; false for no buffer.
bool DescribeKernelBuffer(ZavId buffer, KernelBufferView& view);

// A kernel image ready for its taps: false, with nothing written, for no buffer or a type
// other than the four; a buffer smaller than 3 x 3 is cleared to the value and answers
// false too.
bool OpenKernelImage(ZavId kernel, double clearValue, KernelBufferView& view);

// Stores a tap: integer types receive the value truncated toward zero to 32 bits and then
// the element's low bits, the float type the value rounded to single precision.
void StoreKernelTap(const KernelBufferView& view, std::int64_t row, std::int64_t column, double value);

// Kernel width and height of a contour output from the extents along the derivative
// axis and across it: output 0 has the derivative along the rows, output 1 down the
// columns; each at least its minimum. Another output gets the minimums. Writes the sizes
// given an address and answers the larger.
std::int64_t AssignKernelExtents(std::int64_t output, std::int64_t along, std::int64_t across, std::int64_t minimumX,
                                 std::int64_t minimumY, std::int64_t* sizeX, std::int64_t* sizeY);

// Host address, size and pitch of one band of a line pass, its type checked.
template <typename T>
struct PassImage {
  T* host = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pitch = 0;
};

bool DescribePassBuffer(ZavId image, std::int64_t type, void** host, std::int64_t* width, std::int64_t* height,
                        std::int64_t* pitch);

template <typename T>
bool DescribePassImage(ZavId image, std::int64_t type, PassImage<T>& out) {
  void* host = nullptr;
  if (!DescribePassBuffer(image, type, &host, &out.width, &out.height, &out.pitch)) return false;
  out.host = static_cast<T*>(host);
  return true;
}

// Host address, size and pitch of the images a filter pass reads and writes,
// from the core library's buffer inquiries.
#pragma once

#include <cstdint>

#include "platform/core/zav_core.h"

template <typename T>
struct PassImage {
  T* host = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pitch = 0;  // in pixels
};

// False for no image, another pixel type, no memory or a pitch below the width.
template <typename T>
bool DescribePassImage(ZavId image, std::int64_t type, PassImage<T>& out) {
  if (image == 0 || ZavBufferInquire(image, ZAV_BUFFER_TYPE, nullptr) != type) {
    return false;
  }
  out.host =
      reinterpret_cast<T*>(static_cast<std::intptr_t>(ZavBufferInquire(image, ZAV_BUFFER_HOST_ADDRESS, nullptr)));
  out.width = ZavBufferInquire(image, ZAV_BUFFER_SIZE_X, nullptr);
  out.height = ZavBufferInquire(image, ZAV_BUFFER_SIZE_Y, nullptr);
  out.pitch = ZavBufferInquire(image, ZAV_BUFFER_PITCH, nullptr);
  return out.host != nullptr && out.width >= 1 && out.height >= 1 && out.pitch >= out.width;
}

// The passes write the source's size into the destination: it must be at least as large.
template <typename S, typename D>
bool DescribePass(ZavId sourceImage, std::int64_t sourceType, ZavId destination, std::int64_t destinationType,
                  PassImage<S>& src, PassImage<D>& dst) {
  return DescribePassImage(sourceImage, sourceType, src) && DescribePassImage(destination, destinationType, dst) &&
         dst.width >= src.width && dst.height >= src.height;
}

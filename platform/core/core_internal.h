// Internal interface of the core stand-in for the other stand-ins (image processing,
// calibration, multi-processing) and its own translation units. Not for the module.
#ifndef ZAV_CORE_INTERNAL_H
#define ZAV_CORE_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/zav_core.h"

namespace zav_core {

// Pixel storage shared by a buffer and its views; caller memory is not owned.
struct PixelStorage {
  unsigned char* memory = nullptr;
  bool owned = false;
  ~PixelStorage();
};

// A snapshot of one buffer or view: enough to read and write its pixels without the lock.
struct BufferView {
  ZavId id = 0;
  int64_t bands = 0;
  int64_t sizeX = 0;
  int64_t sizeY = 0;
  int64_t type = 0;
  int64_t pixelBytes = 0;
  int64_t pitch = 0;                      // pixels
  int64_t bandPitchBytes = 0;             // bytes from one band plane to the next
  unsigned char* host = nullptr;          // pixel (0, 0) of band 0
  std::shared_ptr<PixelStorage> storage;  // keeps the pixels alive

  unsigned char* Pixel(int64_t band, int64_t x, int64_t y) const {
    return host + band * bandPitchBytes + (y * pitch + x) * pixelBytes;
  }
};

// Looks a buffer up; false (and no report) when the identifier names no buffer.
ZAV_EXPORT bool FindBuffer(ZavId id, BufferView* view);
// As FindBuffer, but an unknown identifier is reported under the operation's name.
ZAV_EXPORT bool RequireBuffer(ZavId id, BufferView* view, const wchar_t* operation);
// Reads a kernel control item of a buffer (52 to 56); fallback when never set.
ZAV_EXPORT double BufferControlValue(ZavId id, int64_t item, double fallback);

// Objects of the other stand-ins kept in the core's registry.
ZAV_EXPORT ZavId RegisterForeign(int64_t objectType, std::shared_ptr<void> object, int64_t bitDepth);
ZAV_EXPORT std::shared_ptr<void> FindForeign(ZavId id, int64_t objectType);

// The affine matrix of the calibration associated with an object (or of the calibration
// itself); false when there is none.
ZAV_EXPORT bool CalibrationMatrix(ZavId object, double matrix[6]);

// Reports an error of a stand-in operation: category "Invalid parameter." (31002).
ZAV_EXPORT void ReportInvalid(const wchar_t* operation, const wchar_t* detail);

}  // namespace zav_core

#endif

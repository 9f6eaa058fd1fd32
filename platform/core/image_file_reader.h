// Decoding of the image files the core reads back into buffers: binary (P5) and plain (P2)
// PGM natively, PNG through libpng when the build found it. Every failure is a message, never
// a crash.
#ifndef ZAV_PLATFORM_CORE_IMAGE_FILE_READER_H
#define ZAV_PLATFORM_CORE_IMAGE_FILE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "zav_platform.h"

namespace zav_image_files {

// Largest width or height accepted; the edge module itself handles at most 32768.
inline constexpr int64_t kMaximumSide = 32768;

// An image of one (grey) or three (red, green, blue) bands of 8- or 16-bit samples, band
// planes one after the other, rows packed, 16-bit samples in host byte order.
struct DecodedImage {
  bool ok = false;
  int64_t bands = 0;
  int64_t depth = 8;  // bits per sample: 8 or 16
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> planes;
  std::string message;  // why decoding failed
};

// Parses a PGM held in memory (P5 or P2, maximum value 1 to 65535; comments allowed in the
// header); a maximum above 255 gives 16-bit samples (two bytes each in P5, most significant
// first), all read as stored. Values above the stated maximum are refused, as are truncated
// data and sizes of 0 or above kMaximumSide.
ZAV_EXPORT DecodedImage ParsePgm(const std::vector<uint8_t>& bytes);

// Reads a PGM or PNG file, chosen by its first bytes. A grey PNG gives one band, any other
// one three; samples are read as stored (8 or 16 bits, no gamma step), alpha is dropped, never
// composited. Messages name the file.
ZAV_EXPORT DecodedImage ReadImageFile(const std::string& path);

// True when this build decodes PNG files.
ZAV_EXPORT bool PngSupported();

}  // namespace zav_image_files

#endif

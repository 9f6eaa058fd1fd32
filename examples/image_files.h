// Reading 8-bit grey images for the example program through the core's file restore (PGM,
// and PNG where libpng is installed), and writing colour PNG files. Every failure is a
// message, never a crash.
#ifndef ZEDGE_EXAMPLES_IMAGE_FILES_H
#define ZEDGE_EXAMPLES_IMAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "synthetic_scenes.h"

namespace image_files {

// Largest width or height written.
inline constexpr int64_t kMaximumSide = 32768;

struct ReadOutcome {
  bool ok = false;
  scenes::GreyImage image;      // 8-bit grey, for pictures (16-bit files scaled by their largest sample)
  std::vector<uint16_t> deep;   // a 16-bit file's grey samples as stored; empty for 8-bit files
  std::string message;          // why reading failed
};

// Reads a PGM or PNG file, chosen by its first bytes. A colour file is converted to grey with
// the usual luma weights, in 8 bits or, for a 16-bit file, in 16.
ReadOutcome ReadImageFile(const std::string& path);

// True when this build writes PNG files.
bool PngSupported();

// Writes an 8-bit colour image (red, green, blue per pixel, rows packed) as a PNG file; false
// with a message when it cannot (no libpng in this build, a size that does not match, or a
// file that cannot be written).
bool WriteColourPng(const std::string& path, int64_t width, int64_t height, const std::vector<uint8_t>& rgb,
                    std::string* message);

}  // namespace image_files

#endif

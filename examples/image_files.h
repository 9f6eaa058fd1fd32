// Reading 8-bit grey images for the example program: binary (P5) and plain (P2) PGM natively,
// PNG through libpng when the build found it. Every failure is a message, never a crash.
#ifndef ZEDGE_EXAMPLES_IMAGE_FILES_H
#define ZEDGE_EXAMPLES_IMAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "synthetic_scenes.h"

namespace image_files {

// Largest width or height accepted; the module itself handles at most 32768.
inline constexpr int64_t kMaximumSide = 32768;

struct ReadOutcome {
  bool ok = false;
  scenes::GreyImage image;
  std::string message;  // why reading failed
};

// Parses a PGM held in memory (P5 or P2, maximum value 1 to 255; comments allowed in the
// header). Values above the stated maximum are refused, as are truncated data and sizes of 0
// or above kMaximumSide.
ReadOutcome ParsePgm(const std::vector<uint8_t>& bytes);

// Reads a PGM or PNG file, chosen by its first bytes. A colour or 16-bit PNG is converted to
// 8-bit grey by libpng.
ReadOutcome ReadImageFile(const std::string& path);

// True when this build reads and writes PNG files.
bool PngSupported();

// Writes an 8-bit colour image (red, green, blue per pixel, rows packed) as a PNG file; false
// with a message when it cannot (no libpng in this build, a size that does not match, or a
// file that cannot be written).
bool WriteColourPng(const std::string& path, int64_t width, int64_t height, const std::vector<uint8_t>& rgb,
                    std::string* message);

}  // namespace image_files

#endif

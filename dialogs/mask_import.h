// The images the mask editor loads from the clipboard: the library's own "CF_ZAV" block or a
// device-independent bitmap. Both are untrusted: every size is checked against the block's
// real length before anything is read.
#ifndef ZEDGE_DIALOGS_MASK_IMPORT_H
#define ZEDGE_DIALOGS_MASK_IMPORT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ClipboardImage {
  int64_t width = 0, height = 0, bands = 0;
  int64_t depth = 8;  // bits per band value
  // "CF_ZAV": band planes as the block holds them; a bitmap: three bytes per pixel in blue,
  // green, red order, rows top-down.
  std::vector<uint8_t> pixels;
  bool from_bitmap = false;
};

// Answers nothing for a block that is too short, empty, or describes an image it cannot hold.
std::optional<ClipboardImage> DecodeZavClipboard(const uint8_t* data, size_t size);
// 8-bit (colour table), 24-bit and 32-bit (bit fields) bitmaps; anything else answers nothing.
std::optional<ClipboardImage> DecodeDib(const uint8_t* data, size_t size);
// "CF_ZAV" when the clipboard holds it, else the bitmap; nothing when neither gave an image
// (the editor then says "Unsupported image format").
std::optional<ClipboardImage> ReadClipboardMaskImage();

#endif

// Clipboard readers of the mask editor.
#include "dialogs/mask_import.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/widgets/winui.h"

namespace {

// Four 64-bit fields at offsets 0, 8, 16 and 24 (width, height, bands, depth) come before the
// pixels: 4 * 8 = 32 bytes.
constexpr size_t kZavHeader = 32;
// The colour table, or the bit-field masks, is taken to begin directly after these 40 bytes.
constexpr size_t kDibHeader = 40;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// Copies the bytes instead of casting the pointer, since a field's offset in the block need not
// suit the alignment of T. The caller must already have checked that offset + sizeof(T) lies
// inside the block.
template <class T>
T Read(const uint8_t* data, size_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}

// a * b, or nothing when it leaves the range of sizes.
std::optional<size_t> Multiply(size_t a, size_t b) {
  // Dividing the limit by a tests for overflow before the product is formed; a == 0 is let through
  // first because it cannot be a divisor.
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return std::nullopt;
  return a * b;
}

// The clipboard must be open. The decoder is given the number of bytes really copied, not the size
// announced before, so its bounds checks hold for what the buffer was filled with.
std::optional<ClipboardImage> ReadFormat(winui::UINT format,
                                         std::optional<ClipboardImage> (*decode)(const uint8_t*, size_t)) {
  const size_t size = winui::GetClipboardDataSize(format);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> block(size);
  const size_t got = winui::GetClipboardData(format, block.data(), block.size());
  return decode(block.data(), got);
}

}  // namespace

std::optional<ClipboardImage> DecodeZavClipboard(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kZavHeader) return std::nullopt;
  ClipboardImage image;
  image.width = Read<int64_t>(data, 0);
  image.height = Read<int64_t>(data, 8);
  image.bands = Read<int64_t>(data, 16);
  // Only the low eight bits give the depth, so a stored 0x108 counts as 8.
  image.depth = Read<int64_t>(data, 24) & 0xFF;
  if (image.width <= 0 || image.height <= 0 || (image.bands != 1 && image.bands != 3)) return std::nullopt;
  if (image.depth != 8 && image.depth != 16 && image.depth != 32) return std::nullopt;
  // Each product is checked before the next one. An image of 4 x 2 with 3 bands of 16 bits needs 4
  // * 2 * 3 * 2 = 48 bytes; a longer block is accepted and its tail ignored.
  std::optional<size_t> count = Multiply(static_cast<size_t>(image.width), static_cast<size_t>(image.height));
  if (count) count = Multiply(*count, static_cast<size_t>(image.bands));
  if (count) count = Multiply(*count, static_cast<size_t>(image.depth / 8));
  if (!count || *count > size - kZavHeader) return std::nullopt;
  image.pixels.assign(data + kZavHeader, data + kZavHeader + *count);
  return image;
}

std::optional<ClipboardImage> DecodeDib(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kDibHeader) return std::nullopt;
  const int32_t width = Read<int32_t>(data, 4);
  const int32_t height = Read<int32_t>(data, 8);
  const uint16_t bits = Read<uint16_t>(data, 14);
  const uint32_t compression = Read<uint32_t>(data, 16);
  const uint32_t size_image = Read<uint32_t>(data, 20);
  const uint32_t colours_used = Read<uint32_t>(data, 32);
  // Rows stored top-down (a negative height) are not provided for.
  if (width <= 0 || height <= 0) return std::nullopt;
  size_t table_entries = 0;
  if (bits == 8 && compression == kRgb) {
    if (colours_used > 256) return std::nullopt;
    // A count of zero stands for the full table of an 8-bit bitmap.
    table_entries = colours_used == 0 ? 256 : colours_used;
  } else if (bits == 24 && compression == kRgb) {
    // These pixels hold their own colours; a table, when present, is only stepped over to find
    // them.
    table_entries = colours_used;
  } else if (bits == 32 && compression == kBitFields) {
    // With no colour count the table's place holds the three 32-bit channel masks.
    table_entries = colours_used == 0 ? 3 : colours_used;
  } else {
    return std::nullopt;
  }
  const std::optional<size_t> table_bytes = Multiply(table_entries, 4);
  if (!table_bytes || *table_bytes > size - kDibHeader) return std::nullopt;
  const uint8_t* table = data + kDibHeader;
  const size_t pixel_offset = kDibHeader + *table_bytes;
  const size_t bytes_per_pixel = bits / 8u;
  const std::optional<size_t> row_bits = Multiply(bits, static_cast<size_t>(width));
  if (!row_bits) return std::nullopt;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, 16 bytes.
  const size_t stride = (*row_bits + 31) / 32 * 4;
  const std::optional<size_t> needed = Multiply(stride, static_cast<size_t>(height));
  // The stated image size must hold every row, and the block must hold the stated size.
  const size_t stated = size_image != 0 ? size_image : (needed ? *needed : 0);
  if (!needed || stated < *needed || stated > size - pixel_offset) return std::nullopt;
  std::optional<size_t> out_bytes = Multiply(static_cast<size_t>(width), static_cast<size_t>(height));
  if (out_bytes) out_bytes = Multiply(*out_bytes, 3);
  if (!out_bytes) return std::nullopt;
  ClipboardImage image;
  image.width = width;
  image.height = height;
  image.bands = 3;
  image.from_bitmap = true;
  image.pixels.assign(*out_bytes, 0);
  // Masks that put red in the lowest byte mean pixels stored red first; their outer bytes are
  // exchanged to reach the blue-first output. With other masks the bytes are copied in their
  // stored order.
  bool swap = false;
  if (bits == 32 && table_entries >= 3)
    swap = Read<uint32_t>(table, 0) == 0xFFu && Read<uint32_t>(table, 4) == 0xFF00u &&
           Read<uint32_t>(table, 8) == 0xFF0000u;
  const uint8_t* pixels = data + pixel_offset;
  for (int32_t y = 0; y < height; ++y) {
    // The row stored last is the top row.
    const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    // Output rows are packed at three bytes per pixel without padding, unlike the stored rows, so
    // out and row advance by different steps.
    for (int32_t x = 0; x < width; ++x, out += 3) {
      const uint8_t* in = row + static_cast<size_t>(x) * bytes_per_pixel;
      if (bits == 8) {
        // An index past the table names no colour: black.
        if (*in < table_entries) std::memcpy(out, table + static_cast<size_t>(*in) * 4, 3);
      } else {
        out[0] = in[swap ? 2 : 0];
        out[1] = in[1];
        out[2] = in[swap ? 0 : 2];
      }
    }
  }
  return image;
}

std::optional<ClipboardImage> ReadClipboardMaskImage() {
  const winui::UINT zav = winui::RegisterClipboardFormat(L"CF_ZAV");
  if (!winui::OpenClipboard()) return std::nullopt;
  std::optional<ClipboardImage> image;
  // A format is picked by its presence alone: a "CF_ZAV" block that fails to decode is not
  // followed by a try at the bitmap.
  if (winui::GetClipboardDataSize(zav) != 0)
    image = ReadFormat(zav, DecodeZavClipboard);
  else if (winui::GetClipboardDataSize(winui::CF_DIB) != 0)
    image = ReadFormat(winui::CF_DIB, DecodeDib);
  // Both decoders report failure through an empty result, so the clipboard is closed here after a
  // failed read too.
  winui::CloseClipboard();
  return image;
}

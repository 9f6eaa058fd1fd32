// PGM parsing and PNG decoding for the core's image-file restore.
#include "platform/core/image_file_reader.h"

#include "platform/core/core_internal.h"
#include "platform/core/core_state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(ZAV_CORE_WITH_PNG)
#include <png.h>
#endif

namespace zav_image_files {

namespace {

DecodedImage Failure(std::string message) {
  DecodedImage outcome;
  outcome.message = std::move(message);
  return outcome;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Walks the bytes of a PGM: header numbers with comments between them, then the data.
class PgmCursor {
 public:
  PgmCursor(const std::vector<uint8_t>& bytes, size_t start) : bytes_(bytes), pos_(start) {}

  size_t position() const { return pos_; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }

  // Skips white space and comments (from '#' to the end of the line).
  void SkipSeparators() {
    while (!AtEnd()) {
      if (bytes_[pos_] == '#') {
        while (!AtEnd() && bytes_[pos_] != '\n' && bytes_[pos_] != '\r') ++pos_;
      } else if (IsSpace(bytes_[pos_])) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Reads an unsigned decimal number no larger than limit; false when there is none or it is
  // too large.
  bool ReadNumber(int64_t limit, int64_t& value) {
    SkipSeparators();
    if (AtEnd() || !IsDigit(bytes_[pos_])) return false;
    value = 0;
    while (!AtEnd() && IsDigit(bytes_[pos_])) {
      value = value * 10 + (bytes_[pos_] - '0');
      if (value > limit) return false;
      ++pos_;
    }
    return true;
  }

  // The single white-space byte that ends a binary header.
  bool TakeOneSpace() {
    if (AtEnd() || !IsSpace(bytes_[pos_])) return false;
    ++pos_;
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

}  // namespace

namespace {

// Stores sample i of a plane of 8- or 16-bit samples (16-bit in host byte order).
void PutSample(DecodedImage& image, size_t i, uint16_t v) {
  if (image.depth == 8) {
    image.planes[i] = static_cast<uint8_t>(v);
    return;
  }
  std::memcpy(&image.planes[2 * i], &v, 2);
}

}  // namespace

DecodedImage ParsePgm(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '2'))
    return Failure("not a grey PGM file (it must start with P5 or P2)");
  const bool binary = bytes[1] == '5';
  PgmCursor numbers(bytes, 2);
  if (numbers.AtEnd() || (!IsSpace(bytes[2]) && bytes[2] != '#')) return Failure("malformed PGM header");
  int64_t width = 0;
  int64_t height = 0;
  int64_t maximum = 0;
  if (!numbers.ReadNumber(kMaximumSide, width) || !numbers.ReadNumber(kMaximumSide, height))
    return Failure("malformed PGM header: width and height must be numbers from 1 to " + std::to_string(kMaximumSide));
  if (width == 0 || height == 0) return Failure("PGM image of size 0");
  if (!numbers.ReadNumber(65535, maximum) || maximum == 0)
    return Failure("malformed PGM header: bad maximum grey value");

  // A maximum above 255 makes two bytes a sample (most significant first), read as stored.
  DecodedImage outcome;
  outcome.bands = 1;
  outcome.depth = maximum > 255 ? 16 : 8;
  outcome.width = width;
  outcome.height = height;
  const size_t count = static_cast<size_t>(width * height);
  const size_t sample_bytes = outcome.depth / 8;
  outcome.planes.resize(count * sample_bytes);
  if (binary) {
    if (!numbers.TakeOneSpace()) return Failure("malformed PGM header: no white space before the data");
    const size_t start = numbers.position();
    if ((bytes.size() - start) / sample_bytes < count)
      return Failure("truncated PGM file: " + std::to_string(count) + " pixels expected, " +
                     std::to_string((bytes.size() - start) / sample_bytes) + " present");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = &bytes[start + i * sample_bytes];
      const auto v = static_cast<uint16_t>(sample_bytes == 1 ? p[0] : (p[0] << 8) | p[1]);
      if (v > maximum) return Failure("PGM pixel value above the stated maximum grey value");
      PutSample(outcome, i, v);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      int64_t v = 0;
      if (!numbers.ReadNumber(maximum, v))
        return Failure("plain PGM data ends early or holds a value above the maximum grey value (pixel " +
                       std::to_string(i) + ")");
      PutSample(outcome, i, static_cast<uint16_t>(v));
    }
  }
  outcome.ok = true;
  return outcome;
}

bool PngSupported() {
#if defined(ZAV_CORE_WITH_PNG)
  return true;
#else
  return false;
#endif
}

namespace {

#if defined(ZAV_CORE_WITH_PNG)
// The bytes of a PNG held in memory, handed to libpng as it reads.
struct PngSource {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

// Why libpng stopped, kept for the message.
struct PngFailure {
  char text[200];
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->bytes->size() - source->position < length) png_error(png, "file ends early");
  std::memcpy(out, source->bytes->data() + source->position, length);
  source->position += length;
}

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Decodes a PNG's rows, the samples as stored: no gamma or colour-space step, alpha dropped
// (never composited), palettes expanded to colour, grey of 1, 2 or 4 bits widened to 8,
// 16-bit samples in host byte order. libpng reports errors by a long jump back to this frame,
// whose locals are all plain data; the memory belongs to the caller: `rows` (width, height,
// channels, bit depth, bytes per row) answers where each row goes, or null to refuse the image.
template <typename Rows>
bool ReadPngRows(png_structp png, png_infop info, Rows rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  const int colour = png_get_color_type(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png);
  if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_bytep* pointers = rows(png_get_image_width(png, info), png_get_image_height(png, info),
                             png_get_channels(png, info), png_get_bit_depth(png, info), png_get_rowbytes(png, info));
  if (pointers == nullptr) return false;
  png_read_image(png, pointers);
  png_read_end(png, nullptr);
  return true;
}

DecodedImage DecodePng(const std::vector<uint8_t>& bytes) {
  PngFailure failure{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) return Failure("unreadable PNG file: no memory to decode it");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Failure("unreadable PNG file: no memory to decode it");
  }
  PngSource source{&bytes, 0};
  png_set_read_fn(png, &source, ReadPngBytes);
  DecodedImage outcome;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  std::string refusal;
  const auto place = [&](png_uint_32 width, png_uint_32 height, int channels, int depth,
                         size_t row_bytes) -> png_bytep* {
    if (width == 0 || height == 0 || width > kMaximumSide || height > kMaximumSide) {
      refusal = "PNG image size must be from 1 to " + std::to_string(kMaximumSide) + " on each side";
      return nullptr;
    }
    outcome.bands = channels == 1 ? 1 : 3;
    outcome.depth = depth;
    outcome.width = width;
    outcome.height = height;
    rows.assign(row_bytes * height, 0);
    pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows.data() + y * row_bytes;
    return pointers.data();
  };
  const bool read = ReadPngRows(png, info, place);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return Failure(!refusal.empty() ? refusal : std::string("damaged PNG file: ") + failure.text);
  // The buffers are planar: one plane per band.
  const size_t count = static_cast<size_t>(outcome.width * outcome.height);
  const size_t bands = static_cast<size_t>(outcome.bands);
  const size_t sample = static_cast<size_t>(outcome.depth / 8);
  const size_t row_bytes = rows.size() / static_cast<size_t>(outcome.height);
  outcome.planes.resize(count * bands * sample);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* pixel = &rows[(i / outcome.width) * row_bytes + (i % outcome.width) * bands * sample];
    for (size_t b = 0; b < bands; ++b) std::memcpy(&outcome.planes[(b * count + i) * sample], pixel + b * sample, sample);
  }
  outcome.ok = true;
  return outcome;
}
#endif

bool LooksLikePng(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// Reads the whole file through C streams, which report a directory or a read error as a
// status rather than an exception.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& message) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    message = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) != 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    message = "cannot read " + path + ": " + std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace

DecodedImage ReadImageFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string message;
  if (!ReadWholeFile(path, bytes, message)) return Failure(message);
  if (bytes.empty()) return Failure(path + " is empty");
  DecodedImage outcome;
  if (LooksLikePng(bytes)) {
#if defined(ZAV_CORE_WITH_PNG)
    outcome = DecodePng(bytes);
#else
    outcome = Failure("a PNG file, and this build reads no PNG (libpng was not found)");
#endif
  } else if (bytes[0] != 'P' || bytes.size() < 2 || (bytes[1] != '5' && bytes[1] != '2')) {
    outcome = Failure(PngSupported() ? "not an image file that can be read: PGM (P5 or P2) and PNG files are read"
                                     : "not an image file that can be read: PGM files (P5 or P2) are read, and "
                                       "this build reads no PNG (libpng was not found)");
  } else {
    outcome = ParsePgm(bytes);
  }
  if (!outcome.ok) outcome.message = path + ": " + outcome.message;
  return outcome;
}

}  // namespace zav_image_files

// Restores an image file into a new 8- or 16-bit buffer of one or three bands on a system. A file
// that cannot be read or decoded leaves no buffer and a "File error." report naming it.
ZAV_EXPORT ZavId ZavBufferRestore(const char* fileName, ZavId system) {
  if (fileName == nullptr || *fileName == '\0') {
    zav_core::ReportInvalid(L"ZavBufferRestore", L"No file name.");
    return 0;
  }
  const zav_image_files::DecodedImage image = zav_image_files::ReadImageFile(fileName);
  if (!image.ok) {
    // The message is ASCII apart from the file name, whose bytes are widened one by one.
    zav_core::SetCurrentError(L"ZavBufferRestore", 31004, L"File error.",
                              std::wstring(image.message.begin(), image.message.end()));
    return 0;
  }
  const ZavId buffer = ZavBufferAllocColor(system, image.bands, image.width, image.height,
                                           image.depth == 16 ? ZAV_16U : ZAV_8U, ZAV_ATTR_PROC, nullptr);
  if (buffer == 0) return 0;  // the allocation reported why
  ZavBufferPutBlock(buffer, image.planes.data(), 0, ZAV_ALL_BANDS);
  return buffer;
}

// PGM parsing and PNG decoding for the core's image-file restore.
#include "platform/core/image_file_reader.h"

#include "platform/core/core_internal.h"
#include "platform/core/core_state.h"

#include <algorithm>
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
  if (maximum > 255) return Failure("16-bit PGM files are not supported (maximum grey value above 255)");

  DecodedImage outcome;
  outcome.bands = 1;
  outcome.width = width;
  outcome.height = height;
  const size_t count = static_cast<size_t>(width * height);
  outcome.planes.resize(count);
  if (binary) {
    if (!numbers.TakeOneSpace()) return Failure("malformed PGM header: no white space before the data");
    const size_t start = numbers.position();
    if (bytes.size() - start < count)
      return Failure("truncated PGM file: " + std::to_string(count) + " pixels expected, " +
                     std::to_string(bytes.size() - start) + " present");
    for (size_t i = 0; i < count; ++i) {
      const uint8_t v = bytes[start + i];
      if (v > maximum) return Failure("PGM pixel value above the stated maximum grey value");
      outcome.planes[i] = v;
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      int64_t v = 0;
      if (!numbers.ReadNumber(maximum, v))
        return Failure("plain PGM data ends early or holds a value above the maximum grey value (pixel " +
                       std::to_string(i) + ")");
      outcome.planes[i] = static_cast<uint8_t>(v);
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
// libpng's simplified interface does its own error recovery, so no long jump crosses this code.
DecodedImage DecodePng(const std::vector<uint8_t>& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
    return Failure(std::string("unreadable PNG file: ") + png.message);
  if (png.width == 0 || png.height == 0 || png.width > kMaximumSide || png.height > kMaximumSide) {
    png_image_free(&png);
    return Failure("PNG image size must be from 1 to " + std::to_string(kMaximumSide) + " on each side");
  }
  const bool grey = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  DecodedImage outcome;
  outcome.bands = grey ? 1 : 3;
  outcome.width = png.width;
  outcome.height = png.height;
  std::vector<uint8_t> packed(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, packed.data(), 0, nullptr) == 0) {
    const std::string message = png.message;
    png_image_free(&png);
    return Failure("damaged PNG file: " + message);
  }
  // The buffers are planar: one plane per band.
  const size_t count = static_cast<size_t>(outcome.width * outcome.height);
  const size_t bands = static_cast<size_t>(outcome.bands);
  outcome.planes.resize(count * bands);
  for (size_t i = 0; i < count; ++i)
    for (size_t b = 0; b < bands; ++b) outcome.planes[b * count + i] = packed[i * bands + b];
  png_image_free(&png);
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
  } else {
    outcome = ParsePgm(bytes);
  }
  if (!outcome.ok) outcome.message = path + ": " + outcome.message;
  return outcome;
}

}  // namespace zav_image_files

// Restores an image file into a new 8-bit buffer of one or three bands on a system. A file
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
  const ZavId buffer =
      ZavBufferAllocColor(system, image.bands, image.width, image.height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  if (buffer == 0) return 0;  // the allocation reported why
  ZavBufferPutBlock(buffer, image.planes.data(), 0, ZAV_ALL_BANDS);
  return buffer;
}

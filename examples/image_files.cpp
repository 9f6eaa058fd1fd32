// Image reading through the core's file restore, and PNG writing, for the example program.
#include "image_files.h"

#include <cwchar>

#include "zav_platform.h"

#if defined(ZEDGE_EXAMPLE_WITH_PNG)
#include <png.h>
#endif

namespace image_files {

namespace {

ReadOutcome Failure(std::string message) {
  ReadOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

// The detail of the calling thread's last report (ASCII apart from file names).
std::string LastErrorDetail() {
  ZavErrorInfo info{};
  ZavGetLastError(&info);
  std::string text;
  for (const wchar_t* c = info.detail; *c != L'\0'; ++c) text.push_back(static_cast<char>(*c));
  return text;
}

}  // namespace

bool PngSupported() {
#if defined(ZEDGE_EXAMPLE_WITH_PNG)
  return true;
#else
  return false;
#endif
}

ReadOutcome ReadImageFile(const std::string& path) {
  ZavClearLastError();
  const ZavId buffer = ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM);
  if (buffer == 0) return Failure(LastErrorDetail());
  const int64_t bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
  ReadOutcome outcome;
  outcome.image.width = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr);
  outcome.image.height = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr);
  const size_t count = static_cast<size_t>(outcome.image.width * outcome.image.height);
  std::vector<uint8_t> planes(count * static_cast<size_t>(bands));
  ZavBufferGetBlock(buffer, planes.data(), 0, ZAV_ALL_BANDS);
  ZavBufferFree(buffer);
  if (bands == 1) {
    outcome.image.pixels = std::move(planes);
  } else {
    // A colour file becomes grey with the usual luma weights (in 1/256).
    outcome.image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
      outcome.image.pixels[i] =
          static_cast<uint8_t>((77 * planes[i] + 150 * planes[count + i] + 29 * planes[2 * count + i] + 128) >> 8);
  }
  outcome.ok = true;
  return outcome;
}

bool WriteColourPng(const std::string& path, int64_t width, int64_t height, const std::vector<uint8_t>& rgb,
                    std::string* message) {
  if (width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide ||
      rgb.size() != static_cast<size_t>(width * height * 3)) {
    *message = "The image to write has no pixels or another size.";
    return false;
  }
#if defined(ZEDGE_EXAMPLE_WITH_PNG)
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    *message = "Cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
#else
  (void)path;
  *message = "This build has no PNG support (libpng was not found).";
  return false;
#endif
}

}  // namespace image_files

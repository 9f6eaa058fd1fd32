// Image reading through the core's file restore, and PNG writing, for the example program.
#include "image_files.h"

#include <algorithm>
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

namespace {

// Grey of one pixel of three planes with the usual luma weights (in 1/256).
template <typename T>
T Luma(const std::vector<T>& planes, size_t count, size_t i) {
  return static_cast<T>((77 * static_cast<uint32_t>(planes[i]) + 150 * static_cast<uint32_t>(planes[count + i]) +
                         29 * static_cast<uint32_t>(planes[2 * count + i]) + 128) >>
                        8);
}

// The buffer's samples as grey values of type T (one band as it is, three by their luma).
template <typename T>
std::vector<T> GreySamples(ZavId buffer, int64_t bands, size_t count) {
  std::vector<T> planes(count * static_cast<size_t>(bands));
  ZavBufferGetBlock(buffer, planes.data(), 0, ZAV_ALL_BANDS);
  if (bands == 1) return planes;
  std::vector<T> grey(count);
  for (size_t i = 0; i < count; ++i) grey[i] = Luma(planes, count, i);
  return grey;
}

}  // namespace

ReadOutcome ReadImageFile(const std::string& path) {
  ZavClearLastError();
  const ZavId buffer = ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM);
  if (buffer == 0) return Failure(LastErrorDetail());
  const int64_t bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
  const bool deep = ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr) == ZAV_16U;
  ReadOutcome outcome;
  outcome.image.width = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr);
  outcome.image.height = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr);
  const size_t count = static_cast<size_t>(outcome.image.width * outcome.image.height);
  if (deep) {
    outcome.deep = GreySamples<uint16_t>(buffer, bands, count);
    // The picture spans the samples' own range: 12-bit data is not drawn dark.
    const uint32_t largest = std::max<uint32_t>(1, *std::max_element(outcome.deep.begin(), outcome.deep.end()));
    outcome.image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
      outcome.image.pixels[i] = static_cast<uint8_t>((255u * outcome.deep[i] + largest / 2) / largest);
  } else {
    outcome.image.pixels = GreySamples<uint8_t>(buffer, bands, count);
  }
  ZavBufferFree(buffer);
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

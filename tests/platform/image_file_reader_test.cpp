// The core's image-file restore: PGM in both forms and PNG give their pixels in a new buffer;
// every malformed, missing or foreign file gives a "File error." report naming it and no buffer.
#include "platform/core/image_file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "zav_platform.h"

namespace {

using zav_image_files::ParsePgm;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string WriteTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A 3 x 2 8-bit grey PNG holding the rows 0 128 255 and 7 77 200 (made with zlib by hand).
const std::vector<uint8_t> kGreyPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0xb8, 0x1f, 0x39, 0xc6, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x68, 0xf8, 0xcf, 0xc0, 0xee, 0x7b, 0x02, 0x00, 0x09, 0x7a, 0x02, 0x9c,
    0xe1, 0x2a, 0x77, 0x5b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::vector<uint8_t> kExpectedPixels = {0, 128, 255, 7, 77, 200};

TEST(ImageFileReaderTest, BinaryAndPlainPgmGiveTheirPixels) {
  std::vector<uint8_t> binary = Bytes("P5\n# made by hand\n3 2\n255\n");
  binary.insert(binary.end(), kExpectedPixels.begin(), kExpectedPixels.end());
  const std::vector<uint8_t> plain = Bytes("P2 3 # comment between numbers\n 2 255\n0 128 255\n7 77\n200\n");
  for (const auto& bytes : {binary, plain}) {
    const zav_image_files::DecodedImage read = ParsePgm(bytes);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.bands, 1);
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.planes, kExpectedPixels);
  }
}

TEST(ImageFileReaderTest, MalformedPgmIsRefusedWithAMessage) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"colour PPM", "P6\n1 1\n255\n\x01\x02\x03"},
      {"no separator after the magic number", "P51 1\n255\n\x01"},
      {"missing height", "P5\n3\n"},
      {"zero width", "P5\n0 2\n255\n"},
      {"side above the limit", "P5\n40000 1\n255\n"},
      {"huge number", "P5\n99999999999999999999999 1\n255\n"},
      {"maximum 0", "P5\n1 1\n0\n\x00"},
      {"16-bit data", "P5\n1 1\n65535\n\x01\x02"},
      {"truncated binary data", "P5\n4 4\n255\n\x01\x02\x03"},
      {"no byte after the header", "P5\n1 1\n255"},
      {"binary value above the maximum", "P5\n2 1\n15\n\x03\x10"},
      {"plain data ends early", "P2\n2 2\n255\n1 2 3"},
      {"plain value above the maximum", "P2\n2 1\n100\n1 101"},
      {"plain value not a number", "P2\n2 1\n255\n1 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zav_image_files::DecodedImage read = ParsePgm(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.message.empty());
  }
}

TEST(ImageFileReaderTest, RestoreGivesABufferOrAReportNamingTheFile) {
  std::vector<uint8_t> pgm = Bytes("P5 3 2 255\n");
  pgm.insert(pgm.end(), kExpectedPixels.begin(), kExpectedPixels.end());
  std::vector<std::string> good = {WriteTemporary("restore.pgm", pgm)};
  if (zav_image_files::PngSupported()) good.push_back(WriteTemporary("restore.png", kGreyPng));
  for (const std::string& path : good) {
    SCOPED_TRACE(path);
    ZavClearLastError();
    const ZavId buffer = ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM);
    ASSERT_NE(buffer, 0);
    EXPECT_EQ(ZavGetLastError(nullptr), 0);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr), 1);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr), ZAV_8U);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr), 3);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr), 2);
    std::vector<uint8_t> pixels(6);
    ZavBufferGetBlock(buffer, pixels.data(), 0, ZAV_ALL_BANDS);
    EXPECT_EQ(pixels, kExpectedPixels);
    ZavBufferFree(buffer);
  }

  std::vector<uint8_t> truncated(kGreyPng.begin(), kGreyPng.begin() + 45);
  const std::string bad[] = {WriteTemporary("no_image.pgm", Bytes("P5 4 4 255\n\x01")),
                             WriteTemporary("cut.png", truncated), WriteTemporary("empty.pgm", {}),
                             ::testing::TempDir() + "no_such_file.png", ::testing::TempDir()};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    ZavClearLastError();
    EXPECT_EQ(ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM), 0);
    ZavErrorInfo info{};
    EXPECT_EQ(ZavGetLastError(&info), 31004);
    EXPECT_EQ(std::wstring(info.category), L"File error.");
    EXPECT_NE(std::wstring(info.detail).find(std::wstring(path.begin(), path.end())), std::wstring::npos);
  }
  ZavClearLastError();
  EXPECT_EQ(ZavBufferRestore(nullptr, ZAV_DEFAULT_SYSTEM), 0);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
  EXPECT_EQ(ZavBufferRestore(good[0].c_str(), 987654), 0);  // no such system
  EXPECT_NE(ZavGetLastError(nullptr), 0);
}

}  // namespace

// The core's image-file restore: PGM in both forms and PNG give their pixels in a new buffer;
// every malformed, missing or foreign file gives a "File error." report naming it and no buffer.
#include "platform/core/image_file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "zav_platform.h"

namespace {

using zav_image_files::ParsePgm;

// The text's length decides how much is copied, and a literal passed in ends at its first zero
// byte. Tests whose samples include a zero therefore append them to the vector afterwards instead
// of writing them into the text.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Prefixes the process id so that test processes running side by side do not overwrite each
// other's files. The stream is closed when the function returns, so the bytes are written out
// before a reader opens the path; a name used again in one process replaces the earlier content.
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
// Row by row, 3 wide and 2 high. The PGM and PNG tests share these values, so both formats must
// give the same pixels.
const std::vector<uint8_t> kExpectedPixels = {0, 128, 255, 7, 77, 200};

// Made with zlib by hand: a 4 x 1 16-bit grey PNG holding 10, 50, 129 and 40000 with a gamma
// chunk of 1/2.2 (which must not change them); a 2 x 1 8-bit colour PNG with alpha, pixels
// (10, 20, 30) fully transparent and (40, 50, 60) opaque; a 2 x 1 16-bit grey PNG with
// alpha, 1000 transparent and 2000 opaque.
const std::vector<uint8_t> kGrey16Png = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x8c, 0xc7, 0x8c, 0x52, 0x00, 0x00, 0x00, 0x04, 0x67,
    0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61, 0x05, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54,
    0x78, 0xda, 0x63, 0x60, 0xe0, 0x62, 0x30, 0x62, 0x68, 0x9c, 0xe3, 0x00, 0x00, 0x04, 0x44, 0x01, 0x9a, 0x87, 0xfd,
    0x35, 0x66, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::vector<uint8_t> kRgbaPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xe0, 0x12, 0x91, 0x63, 0xd0, 0x30, 0xb2, 0xf9, 0x0f, 0x00, 0x04, 0x46, 0x01,
    0xd2, 0x4a, 0x0d, 0x15, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const std::vector<uint8_t> kGreyAlpha16Png = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x04, 0x00, 0x00, 0x00, 0x0e, 0xbb, 0x6b, 0x42, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x7e, 0xc1, 0xc0, 0xc0, 0x7e, 0xe1, 0xff, 0x7f, 0x00, 0x0c, 0x02, 0x03,
    0xc1, 0x8f, 0xd9, 0xa4, 0x04, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(ImageFileReaderTest, BinaryAndPlainPgmGiveTheirPixels) {
  // A single newline after the maximum ends the header, and the next byte is already the first
  // sample. The samples start with 0, which would cut a literal short, so they are appended.
  std::vector<uint8_t> binary = Bytes("P5\n# made by hand\n3 2\n255\n");
  binary.insert(binary.end(), kExpectedPixels.begin(), kExpectedPixels.end());
  // The comment sits between width and height, and the line breaks ignore the rows: 200 stands
  // alone although it belongs to the second row. Only the order of the numbers counts in the plain
  // form.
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

// Each case breaks one rule of the format. The test asks for a refusal with some message and
// leaves the wording free.
TEST(ImageFileReaderTest, MalformedPgmIsRefusedWithAMessage) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Some cases by number: two 16-bit samples need 4 bytes and get 3; 0x03 0xe9 is 1001 against a
  // maximum of 1000; 0x10 is 16 against 15; the huge width has more digits than a 64-bit integer
  // can hold.
  const Case cases[] = {
      {"empty", ""},
      {"colour PPM", "P6\n1 1\n255\n\x01\x02\x03"},
      {"no separator after the magic number", "P51 1\n255\n\x01"},
      {"missing height", "P5\n3\n"},
      {"zero width", "P5\n0 2\n255\n"},
      {"side above the limit", "P5\n40000 1\n255\n"},
      {"huge number", "P5\n99999999999999999999999 1\n255\n"},
      {"maximum 0", "P5\n1 1\n0\n\x00"},
      {"truncated 16-bit data", "P5\n2 1\n65535\n\x01\x02\x03"},
      {"16-bit value above the maximum", std::string("P5\n1 1\n1000\n\x03\xe9", 14)},
      {"truncated binary data", "P5\n4 4\n255\n\x01\x02\x03"},
      {"no byte after the header", "P5\n1 1\n255"},
      {"binary value above the maximum", "P5\n2 1\n15\n\x03\x10"},
      {"plain data ends early", "P2\n2 2\n255\n1 2 3"},
      {"plain value above the maximum", "P2\n2 1\n100\n1 101"},
      {"plain value not a number", "P2\n2 1\n255\n1 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies by the string's own length, so control characters and bytes above 0x7f reach the
    // parser unchanged.
    const zav_image_files::DecodedImage read = ParsePgm(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.message.empty());
  }
}

TEST(ImageFileReaderTest, SixteenBitPgmIsReadAsSixteenBitSamples) {
  // 1000 = 0x03e8 and 65535 = 0xffff, most significant byte first in the binary form.
  const std::vector<uint16_t> expected = {1000, 7, 65535};
  // A maximum above 255 makes each binary sample two bytes wide, so three samples take six bytes.
  std::vector<uint8_t> binary = Bytes("P5 3 1 65535\n");
  for (uint8_t b : {0x03, 0xe8, 0x00, 0x07, 0xff, 0xff}) binary.push_back(b);
  const std::vector<uint8_t> plain = Bytes("P2 3 1 65535\n1000 7\n65535\n");
  for (const auto& bytes : {binary, plain}) {
    const zav_image_files::DecodedImage read = ParsePgm(bytes);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.depth, 16);
    std::vector<uint16_t> samples(3);
    // The planes are kept as bytes even at depth 16. The size must be asserted first, because the
    // copy below reads six bytes.
    ASSERT_EQ(read.planes.size(), 6u);
    // Copying straight into 16-bit integers shows that the parser leaves samples in the machine's
    // byte order, no longer in the file's.
    std::memcpy(samples.data(), read.planes.data(), 6);
    EXPECT_EQ(samples, expected);
  }
  // Sends the same binary file through the whole restore, to show that depth 16 becomes a 16-bit
  // unsigned buffer with the same values.
  const ZavId buffer = ZavBufferRestore(WriteTemporary("deep.pgm", binary).c_str(), ZAV_DEFAULT_SYSTEM);
  ASSERT_NE(buffer, 0);
  EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr), ZAV_16U);
  std::vector<uint16_t> pixels(3);
  ZavBufferGetBlock(buffer, pixels.data(), 0, ZAV_ALL_BANDS);
  EXPECT_EQ(pixels, expected);
  ZavBufferFree(buffer);
}

// What each PNG reads as: samples as stored, in a buffer of their width, alpha dropped.
struct PngCase {
  const char* what;
  // Points at one of the constants above, which outlive the cases.
  const std::vector<uint8_t>* bytes;
  int64_t type;
  int64_t bands;
  // Held as 16-bit for both sample types, so 8-bit pixels are widened before they are compared.
  std::vector<uint16_t> planes;  // band planes one after the other
};

TEST(ImageFileReaderTest, PngSamplesAreReadAsStoredAndAlphaIsDropped) {
  // PNG reading depends on the build, so its absence skips the test instead of failing it.
  if (!zav_image_files::PngSupported()) GTEST_SKIP() << "this build reads no PNG";
  // In the colour case, pixels (10, 20, 30) and (40, 50, 60) become the planes 10 40, 20 50 and 30
  // 60. The first keeps its colour although it is fully transparent.
  const PngCase cases[] = {
      {"16-bit grey with a gamma chunk", &kGrey16Png, ZAV_16U, 1, {10, 50, 129, 40000}},
      {"8-bit colour with alpha", &kRgbaPng, ZAV_8U, 3, {10, 40, 20, 50, 30, 60}},
      {"16-bit grey with alpha", &kGreyAlpha16Png, ZAV_16U, 1, {1000, 2000}},
      {"8-bit grey", &kGreyPng, ZAV_8U, 1, {0, 128, 255, 7, 77, 200}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.what);
    ZavClearLastError();
    const ZavId buffer = ZavBufferRestore(WriteTemporary("case.png", *c.bytes).c_str(), ZAV_DEFAULT_SYSTEM);
    ASSERT_NE(buffer, 0);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr), c.type);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr), c.bands);
    std::vector<uint16_t> read(c.planes.size());
    // The block is copied in the buffer's own sample width, so the receiving array must have
    // elements of that size.
    if (c.type == ZAV_16U) {
      ZavBufferGetBlock(buffer, read.data(), 0, ZAV_ALL_BANDS);
    } else {
      std::vector<uint8_t> bytes(c.planes.size());
      ZavBufferGetBlock(buffer, bytes.data(), 0, ZAV_ALL_BANDS);
      read.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(read, c.planes);
    ZavBufferFree(buffer);
  }
  // Cut anywhere inside the data, a file is refused with a report, never read in part.
  for (size_t cut : {size_t{40}, size_t{60}, kGrey16Png.size() - 13}) {
    // The closing chunk of a PNG takes 12 bytes, so the last cut, 13 bytes short, also removes one
    // byte of the chunk before it.
    const std::vector<uint8_t> part(kGrey16Png.begin(), kGrey16Png.begin() + static_cast<long>(cut));
    ZavClearLastError();
    EXPECT_EQ(ZavBufferRestore(WriteTemporary("cut16.png", part).c_str(), ZAV_DEFAULT_SYSTEM), 0) << cut;
    EXPECT_EQ(ZavGetLastError(nullptr), 31004);
  }
  // The refusals above are expected, so their report is cleared before it can reach a later test.
  ZavClearLastError();
}

TEST(ImageFileReaderTest, RestoreGivesABufferOrAReportNamingTheFile) {
  std::vector<uint8_t> pgm = Bytes("P5 3 2 255\n");
  pgm.insert(pgm.end(), kExpectedPixels.begin(), kExpectedPixels.end());
  std::vector<std::string> good = {WriteTemporary("restore.pgm", pgm)};
  // The PNG joins the good files only where the build can read it. The bad list needs no such
  // check, since its PNG paths must be refused either way.
  if (zav_image_files::PngSupported()) good.push_back(WriteTemporary("restore.png", kGreyPng));
  for (const std::string& path : good) {
    SCOPED_TRACE(path);
    ZavClearLastError();
    const ZavId buffer = ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM);
    ASSERT_NE(buffer, 0);
    // The error was cleared at the top of the pass, so a 0 here shows that a successful restore
    // reports nothing.
    EXPECT_EQ(ZavGetLastError(nullptr), 0);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr), 1);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr), ZAV_8U);
    // Width and height differ, so swapping them would be noticed.
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr), 3);
    EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr), 2);
    std::vector<uint8_t> pixels(6);
    ZavBufferGetBlock(buffer, pixels.data(), 0, ZAV_ALL_BANDS);
    EXPECT_EQ(pixels, kExpectedPixels);
    ZavBufferFree(buffer);
  }

  // Signature and header chunk together take 33 bytes in a PNG, so both survive the cut and the
  // file goes wrong only after them.
  std::vector<uint8_t> truncated(kGreyPng.begin(), kGreyPng.begin() + 45);
  // The first file promises 16 samples and holds one. The last path is the temporary directory
  // itself, which exists but is no image file.
  const std::string bad[] = {WriteTemporary("no_image.pgm", Bytes("P5 4 4 255\n\x01")),
                             WriteTemporary("cut.png", truncated), WriteTemporary("empty.pgm", {}),
                             ::testing::TempDir() + "no_such_file.png", ::testing::TempDir()};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    // Cleared for each path, so the report checked below belongs to this restore and not to the
    // one before.
    ZavClearLastError();
    EXPECT_EQ(ZavBufferRestore(path.c_str(), ZAV_DEFAULT_SYSTEM), 0);
    ZavErrorInfo info{};
    EXPECT_EQ(ZavGetLastError(&info), 31004);
    EXPECT_EQ(std::wstring(info.category), L"File error.");
    // Widens the path character by character, which suits plain ASCII paths, and looks for the
    // whole path inside the detail text.
    EXPECT_NE(std::wstring(info.detail).find(std::wstring(path.begin(), path.end())), std::wstring::npos);
  }
  ZavClearLastError();
  // A null path names no file, so it is reported under a different code from the file errors
  // above.
  EXPECT_EQ(ZavBufferRestore(nullptr, ZAV_DEFAULT_SYSTEM), 0);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
  // The path is one that restored above, which leaves the system id as the reason for the refusal.
  EXPECT_EQ(ZavBufferRestore(good[0].c_str(), 987654), 0);  // no such system
  EXPECT_NE(ZavGetLastError(nullptr), 0);
}

}  // namespace

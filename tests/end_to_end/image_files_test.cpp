// The example program's image reading through the core: a colour PNG is three bands in the
// core and grey (luma weights) in the example; every missing or broken file gives a message
// naming it.
#include "image_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "zav_platform.h"

namespace {

using image_files::ReadImageFile;

std::string TemporaryPath(const std::string& name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

TEST(ImageFilesTest, ColourFilesBecomeGreyAndBadOnesAreNamed) {
  const image_files::ReadOutcome missing = ReadImageFile(TemporaryPath("no_such_image.pgm"));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("no_such_image.pgm"), std::string::npos);
  EXPECT_FALSE(ReadImageFile(::testing::TempDir()).ok);  // a directory

  if (!image_files::PngSupported()) GTEST_SKIP() << "this build writes no PNG";
  // (77 r + 150 g + 29 b + 128) / 256 for red, green, blue and (10, 20, 30).
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const std::string colour = TemporaryPath("colour.png");
  std::string message;
  ASSERT_TRUE(image_files::WriteColourPng(colour, 2, 2, rgb, &message)) << message;
  const ZavId buffer = ZavBufferRestore(colour.c_str(), ZAV_DEFAULT_SYSTEM);
  ASSERT_NE(buffer, 0);
  EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr), 3);
  std::vector<uint8_t> planes(12);
  ZavBufferGetBlock(buffer, planes.data(), 0, ZAV_ALL_BANDS);
  EXPECT_EQ(planes, (std::vector<uint8_t>{255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30}));
  ZavBufferFree(buffer);
  const image_files::ReadOutcome grey = ReadImageFile(colour);
  ASSERT_TRUE(grey.ok) << grey.message;
  EXPECT_EQ(grey.image.width, 2);
  EXPECT_EQ(grey.image.height, 2);
  EXPECT_EQ(grey.image.pixels, (std::vector<uint8_t>{77, 149, 29, 18}));

  // The same file cut short.
  std::ifstream in(colour, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string broken = TemporaryPath("broken.png");
  std::ofstream(broken, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  const image_files::ReadOutcome cut = ReadImageFile(broken);
  EXPECT_FALSE(cut.ok);
  EXPECT_NE(cut.message.find("broken.png"), std::string::npos);
}

// A 16-bit file keeps its samples for the calculation; its picture spans their range
// (255 · v / 4000, rounded: 64, 255, 0, 128).
TEST(ImageFilesTest, SixteenBitFilesKeepTheirSamples) {
  const std::string path = TemporaryPath("deep.pgm");
  std::ofstream(path, std::ios::binary) << "P2 2 2 65535\n1000 4000\n0 2000\n";
  const image_files::ReadOutcome read = ReadImageFile(path);
  ASSERT_TRUE(read.ok) << read.message;
  EXPECT_EQ(read.deep, (std::vector<uint16_t>{1000, 4000, 0, 2000}));
  EXPECT_EQ(read.image.pixels, (std::vector<uint8_t>{64, 255, 0, 128}));
  const std::string shallow = TemporaryPath("shallow.pgm");
  std::ofstream(shallow, std::ios::binary) << "P2 2 1 255\n9 200\n";
  const image_files::ReadOutcome eight = ReadImageFile(shallow);
  ASSERT_TRUE(eight.ok) << eight.message;
  EXPECT_TRUE(eight.deep.empty());
  EXPECT_EQ(eight.image.pixels, (std::vector<uint8_t>{9, 200}));
}

}  // namespace

// The clipboard readers of the mask editor on hand-built blocks: the accepted bitmaps, the
// library's own block, and blocks whose stated sizes do not fit what they hold.
#include "dialogs/mask_import.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/widgets/winui.h"

namespace {

// Copies the raw bytes of value to offset, growing the block first if it is too short. The new
// bytes are zero, and an offset equal to the current size appends. T has to be named at each call,
// because it sets how many bytes the field takes.
template <class T>
void Put(std::vector<uint8_t>& block, size_t offset, T value) {
  if (block.size() < offset + sizeof(T)) block.resize(offset + sizeof(T));
  std::memcpy(block.data() + offset, &value, sizeof(T));
}

// A bitmap header followed by a table and the rows as given (bottom row first).
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t used,
                         const std::vector<uint32_t>& table, const std::vector<uint8_t>& rows,
                         uint32_t size_image = 0) {
  // Header fields that get no Put below stay zero.
  std::vector<uint8_t> block(40, 0);
  Put<uint32_t>(block, 0, 40);
  Put<int32_t>(block, 4, width);
  Put<int32_t>(block, 8, height);
  Put<uint16_t>(block, 12, 1);
  Put<uint16_t>(block, 14, bits);
  Put<uint32_t>(block, 16, compression);
  // size_image and used are written as passed and never compared with rows or table, which lets a
  // test state sizes that disagree with the contents.
  Put<uint32_t>(block, 20, size_image);
  Put<uint32_t>(block, 32, used);
  for (const uint32_t entry : table) Put<uint32_t>(block, block.size(), entry);
  block.insert(block.end(), rows.begin(), rows.end());
  return block;
}

// Builds four 64-bit words, 32 bytes in all, followed by pixel bytes counting up from 1.
// pixel_bytes is independent of the dimensions, so a block can be made too short on purpose.
std::vector<uint8_t> Zav(int64_t width, int64_t height, int64_t bands, int64_t depth, size_t pixel_bytes) {
  std::vector<uint8_t> block;
  Put<int64_t>(block, 0, width);
  Put<int64_t>(block, 8, height);
  Put<int64_t>(block, 16, bands);
  Put<int64_t>(block, 24, depth);
  for (size_t i = 0; i < pixel_bytes; ++i) block.push_back(static_cast<uint8_t>(i + 1));
  return block;
}

TEST(MaskImportTest, EightBitBitmapUsesItsTableAndTurnsRowsTopDown) {
  // 2 x 2, rows padded to 4 bytes; table entries as blue, green, red, 0. biClrUsed 0: 256.
  std::vector<uint32_t> table(256, 0);
  table[1] = 0x00302010;  // blue 0x10, green 0x20, red 0x30
  table[255] = 0x00FFFFFF;
  const std::vector<uint8_t> rows = {1, 0, 0, 0, /* top row: */ 255, 1, 0, 0};
  // The pointer and the size come from two separate temporaries, so both argument lists must stay
  // identical. The temporaries live until the initialiser is complete, which keeps the pointer
  // valid during the call.
  const auto image = DecodeDib(Dib(2, 2, 8, 0, 0, table, rows).data(), Dib(2, 2, 8, 0, 0, table, rows).size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  // The top row 255, 1 comes first, as white and then 0x10, 0x20, 0x30. The bottom row 1, 0
  // follows. The two padding bytes of each row are gone.
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0, 0, 0}));
  // A table of two entries: an index past it is black, never read past the table.
  const std::vector<uint8_t> block = Dib(1, 1, 8, 0, 2, {0, 0x00FFFFFF}, {200, 0, 0, 0});
  const auto short_table = DecodeDib(block.data(), block.size());
  ASSERT_TRUE(short_table);
  // Entry 1 is white, so clamping index 200 to the last entry would give 0xFF bytes here instead
  // of zeros.
  EXPECT_EQ(short_table->pixels, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MaskImportTest, TwentyFourAndThirtyTwoBitLayouts) {
  const std::vector<uint8_t> rgb24 = Dib(1, 1, 24, 0, 0, {}, {1, 2, 3, 0});
  EXPECT_EQ(DecodeDib(rgb24.data(), rgb24.size())->pixels, (std::vector<uint8_t>{1, 2, 3}));
  // The three table entries act as the red, green and blue masks. Red in 0xFF0000 means the bytes
  // already lie as blue, green, red, and the fourth byte is dropped.
  const std::vector<uint8_t> bgr32 = Dib(1, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4});
  EXPECT_EQ(DecodeDib(bgr32.data(), bgr32.size())->pixels, (std::vector<uint8_t>{1, 2, 3}));
  // With red in the low byte, the stored 1, 2, 3 are red, green, blue and must come out swapped as
  // 3, 2, 1.
  const std::vector<uint8_t> rgb32 = Dib(1, 1, 32, 3, 0, {0xFF, 0xFF00, 0xFF0000}, {1, 2, 3, 4});
  EXPECT_EQ(DecodeDib(rgb32.data(), rgb32.size())->pixels, (std::vector<uint8_t>{3, 2, 1}));
}

// Sizes here are chosen close to the limits. A 4 x 4 image at 24 bits needs 4 rows of 12 bytes,
// 48, and gets 47. A 2 x 2 one needs 2 rows of 8, 16, but states 8. With a used count of 0 an
// 8-bit table takes 256 entries, far more than the two given. The huge image needs almost 2^64
// bytes, beyond a signed 64-bit size.
TEST(MaskImportTest, BitmapsThatGiveNoImage) {
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"16-bit", Dib(1, 1, 16, 0, 0, {}, {0, 0, 0, 0})},
      {"24-bit with bit fields", Dib(1, 1, 24, 3, 0, {}, {0, 0, 0, 0})},
      {"run-length 8-bit", Dib(1, 1, 8, 1, 0, std::vector<uint32_t>(256), {0, 0, 0, 0})},
      {"negative height", Dib(1, -1, 24, 0, 0, {}, {0, 0, 0, 0})},
      {"zero width", Dib(0, 1, 24, 0, 0, {}, {0, 0, 0, 0})},
      {"rows missing", Dib(4, 4, 24, 0, 0, {}, std::vector<uint8_t>(47))},
      {"stated size past the block", Dib(1, 1, 24, 0, 0, {}, {0, 0, 0, 0}, 1000)},
      {"stated size short of the rows", Dib(2, 2, 24, 0, 0, {}, std::vector<uint8_t>(16), 8)},
      {"table past the block", Dib(1, 1, 8, 0, 0, {1, 2}, {0, 0, 0, 0})},
      {"more colours than 8 bits name", Dib(1, 1, 8, 0, 300, std::vector<uint32_t>(300), {0, 0, 0, 0})},
      {"huge dimensions", Dib(0x7FFFFFFF, 0x7FFFFFFF, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}, {0, 0, 0, 0})},
      {"header cut short", std::vector<uint8_t>(39, 0)},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeDib(c.block.data(), c.block.size())) << c.what;
}

TEST(MaskImportTest, LibraryBlock) {
  const std::vector<uint8_t> good = Zav(3, 2, 1, 8, 6);
  const auto image = DecodeZavClipboard(good.data(), good.size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  // Only the low byte of the depth word counts.
  const std::vector<uint8_t> depth = Zav(1, 1, 3, 0x1008, 3);
  EXPECT_TRUE(DecodeZavClipboard(depth.data(), depth.size()));
  // Several blocks hold enough bytes, so the field itself must be refused: two bands come with 2
  // bytes, and depth 12 with 2. In the overflowing case 2^40 times 2^40 is 2^80, which wraps to 0
  // in 64 bits and would seem to fit the 8 bytes. The last block is one byte short of the 32-byte
  // header.
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } bad[] = {{"pixels missing", Zav(3, 2, 1, 8, 5)},      {"zero height", Zav(3, 0, 1, 8, 6)},
             {"negative width", Zav(-3, 2, 1, 8, 6)},     {"two bands", Zav(1, 1, 2, 8, 2)},
             {"depth 12", Zav(1, 1, 1, 12, 2)},           {"overflowing size", Zav(1LL << 40, 1LL << 40, 3, 32, 8)},
             {"header only", std::vector<uint8_t>(31, 0)}};
  for (const auto& c : bad) EXPECT_FALSE(DecodeZavClipboard(c.block.data(), c.block.size())) << c.what;
}

TEST(MaskImportTest, ClipboardPrefersTheLibraryBlock) {
  winui::SetClipboardOpenFails(false);
  winui::OpenClipboard();
  winui::EmptyClipboard();
  EXPECT_FALSE(ReadClipboardMaskImage());
  const std::vector<uint8_t> bitmap = Dib(1, 1, 24, 0, 0, {}, {1, 2, 3, 0});
  winui::SetClipboardData(winui::CF_DIB, bitmap.data(), bitmap.size());
  ASSERT_TRUE(ReadClipboardMaskImage());
  EXPECT_TRUE(ReadClipboardMaskImage()->from_bitmap);
  const std::vector<uint8_t> own = Zav(2, 1, 1, 8, 2);
  // The clipboard is not emptied in between, so both formats are present now. The widths differ, 1
  // for the bitmap and 2 for this block, which shows whose pixels were read.
  winui::SetClipboardData(winui::RegisterClipboardFormat(L"CF_ZAV"), own.data(), own.size());
  ASSERT_TRUE(ReadClipboardMaskImage());
  EXPECT_FALSE(ReadClipboardMaskImage()->from_bitmap);
  EXPECT_EQ(ReadClipboardMaskImage()->width, 2);
  // Both formats are still on the clipboard, so the missing image can only come from the failed
  // open.
  winui::SetClipboardOpenFails(true);
  EXPECT_FALSE(ReadClipboardMaskImage());
  // The failure switch and the contents outlive this test body, so both are put back for whatever
  // runs next.
  winui::SetClipboardOpenFails(false);
  winui::EmptyClipboard();
}

}  // namespace

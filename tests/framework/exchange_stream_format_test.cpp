// The bytes of the exchange stream, checked against layouts worked out by hand.
#include <gtest/gtest.h>

#include "exchange_stream_test_support.h"
#include "platform/testing/zav_test_control.h"

namespace stream_test {
namespace {

// Pins down the exact bytes a stream writes, so a change of layout shows even when writer and
// reader still agree with each other. The first tests open streams without content and read the
// reserved records, tagged with these constants, at fixed offsets. ExpectedItems then builds a
// whole stream by hand, WriteItems sends the same values through the exchange functions, and the
// two must be equal for a file and for memory. The remaining tests cover counting without writing
// and the form that follows from a requested version.
constexpr std::uint32_t kFB = 0xFFFFFFFBu, kFD = 0xFFFFFFFDu, kFE = 0xFFFFFFFEu, kFC = 0xFFFFFFFCu, kFA = 0xFFFFFFFAu,
                        kF9 = 0xFFFFFFF9u;

class ExchangeStreamFormat : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  // A test that changes the library's answer does not put it back itself; the reset after the test
  // keeps that answer out of the next one.
  void TearDown() override { zav_test::ResetPlatform(); }
};

// In the 64-bit form a record is a 4-byte tag, an 8-byte size and the payload, so an 8-byte value
// takes 20 bytes and the record at 4 is followed by one at 24.
TEST_F(ExchangeStreamFormat, EmptyCurrentStreamHasTheReservedRecordsAtTheirOffsets) {
  const ByteVector bytes = WriteFileStream(TempPath("empty.zef"), kForms[0], kEdgeStreamType, [](ExchangeStream&) {});
  ASSERT_EQ(bytes.size(), 164u);
  // Offsets 0, 4, 24, 44, 64, 104, 124 and the end record at 160.
  EXPECT_EQ(ReadU32(bytes, 0), 0x98765432u);
  EXPECT_EQ(ReadU32(bytes, 4), kFB);
  EXPECT_EQ(ReadU64(bytes, 8), 8u);
  // The byte count covers the end record too: its word sits at 160 and takes 4 bytes.
  EXPECT_EQ(ReadU64(bytes, 16), 164u);
  EXPECT_EQ(ReadU32(bytes, 24), kFD);
  EXPECT_EQ(ReadU64(bytes, 28), 8u);
  EXPECT_EQ(ReadU64(bytes, 36), 0x22222222u);
  EXPECT_EQ(ReadU32(bytes, 44), kFE);
  EXPECT_EQ(ReadU64(bytes, 48), 8u);
  EXPECT_EQ(ReadU64(bytes, 56), 0x4025000000000000u);  // 10.5
  EXPECT_EQ(ReadU32(bytes, 64), kFC);
  // A string payload is its length and then its characters with the closing zero counted in: 8 +
  // 20 = 28.
  EXPECT_EQ(ReadU64(bytes, 68), 28u);
  EXPECT_EQ(ReadU64(bytes, 76), 20u);
  // The explicit length keeps the closing zero in the comparison; a string made from the literal
  // alone would stop at 19 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[84]), 20), std::string("ZAV EXCHANGE STREAM\0", 20));
  EXPECT_EQ(ReadU32(bytes, 104), kFA);
  EXPECT_EQ(ReadU64(bytes, 108), 8u);
  EXPECT_EQ(ReadU64(bytes, 116), 0x4025000000000000u);
  EXPECT_EQ(ReadU32(bytes, 124), kF9);
  EXPECT_EQ(ReadU64(bytes, 128), 24u);
  EXPECT_EQ(ReadU64(bytes, 136), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[144]), 16), std::string("ZAV EDGE STREAM\0", 16));
  EXPECT_EQ(ReadU32(bytes, 160), 0xFFFFFFFFu);
}

TEST_F(ExchangeStreamFormat, LegacyHeaderOffsets) {
  const ByteVector bytes = WriteFileStream(TempPath("legacy.zef"), kForms[1], kEdgeStreamType, [](ExchangeStream&) {});
  ASSERT_EQ(bytes.size(), 124u);
  // With 4-byte sizes an integer record takes 12 bytes and a double record 16. The magic text
  // takes 8 + 4 + 20 = 32, which moves the next record from 44 to 76.
  const std::pair<std::size_t, std::uint32_t> records[] = {{4, kFB},  {16, kFD}, {28, kFE},
                                                           {44, kFC}, {76, kFA}, {92, kF9}};
  for (const auto& [offset, tag] : records) EXPECT_EQ(ReadU32(bytes, offset), tag) << offset;
  EXPECT_EQ(ReadU32(bytes, 8), 4u);
  EXPECT_EQ(ReadU32(bytes, 12), 124u);
  EXPECT_EQ(ReadU32(bytes, 120), 0xFFFFFFFFu);
}

TEST_F(ExchangeStreamFormat, VersionOneStreamStartsWithItsHeaderText) {
  const ByteVector bytes = WriteFileStream(TempPath("v1.zef"), kForms[2], nullptr, [](ExchangeStream&) {});
  EXPECT_EQ(ReadU32(bytes, 0), 0x22222222u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4])), kContextHeader);
  EXPECT_EQ(bytes[44], 0);
  // The first record follows the 40 characters and their zero.
  EXPECT_EQ(ReadU32(bytes, 45), kFB);
  EXPECT_EQ(ReadU32(bytes, 49), 4u);
  EXPECT_EQ(ReadU32(bytes, 53), bytes.size());
  // Library version 1.0 and saved version 7.0.
  EXPECT_EQ(ReadU32(bytes, 69), kFE);
  EXPECT_EQ(ReadU64(bytes, 77), 0x3FF0000000000000u);
  EXPECT_EQ(ReadU32(bytes, 117), kFA);
  EXPECT_EQ(ReadU64(bytes, 125), 0x401C000000000000u);
}

// One item of each kind, written by hand for the form.
ByteVector ExpectedItems(const Form& form) {
  Bytes b(form.width);
  b.U32(form.first_word);
  if (form.header != nullptr) b.Text(form.header);
  // The count's value lies behind the tag and size of the record written next. After a header text
  // of 40 characters the size here is 45, so the count is at 45 + 4 + 4 = 53.
  const std::size_t count_offset = b.size() + 4 + form.width;
  b.IntegerRecord(kFB, 0)
      .IntegerRecord(kFD, 0x22222222u)
      .DoubleRecord(kFE, form.header != nullptr ? 1.0 : 10.5)
      .StringRecord(kFC, "ZAV EXCHANGE STREAM")
      .DoubleRecord(kFA, form.saved_version)
      .StringRecord(kF9, kEdgeStreamType);
  b.DoubleRecord(0xFFFF0001u, 2.5);
  // -7 in the item's width.
  b.Head(0xFFFF0002u, form.width).W(form.width == 8 ? 0xFFFFFFFFFFFFFFF9u : 0xFFFFFFF9u);
  b.StringRecord(0xFFFF0003u, "ab");
  b.StringRecord(0xFFFF0004u, "");
  b.Head(0xFFFF0005u, form.width + 16).W(2).F64(1.0).F64(-2.0);
  // Integer elements take the width of the form, while doubles stay 8 bytes. 4294967295 therefore
  // fills a 4-byte element completely.
  if (form.width == 8)
    b.Head(0xFFFF0006u, 8 + 16).W(2).U64(3).U64(0xFFFFFFFFu);
  else
    b.Head(0xFFFF0006u, 4 + 8).W(2).U32(3).U32(0xFFFFFFFFu);
  // An empty array still gets a record, whose payload is just the zero count.
  b.Head(0xFFFF0007u, form.width).W(0);
  b.End();
  // Patched after the end record, because the count includes that record and is not known earlier.
  b.PatchW(count_offset, b.size());
  return b.bytes();
}

// Order, tags and values must match ExpectedItems, since whole streams are compared. The values
// are locals because the exchange functions take them by reference, for reading as well as
// writing.
void WriteItems(ExchangeStream& s) {
  double d = 2.5;
  std::int64_t i = -7;
  std::string text = "ab", empty;
  std::vector<double> doubles{1.0, -2.0}, none;
  std::vector<std::int64_t> integers{3, 4294967295LL};
  EXPECT_TRUE(ExchangeDouble(s, d, 0xFFFF0001u));
  EXPECT_TRUE(ExchangeInt64(s, i, 0xFFFF0002u));
  EXPECT_TRUE(ExchangeString(s, text, 0xFFFF0003u));
  EXPECT_TRUE(ExchangeString(s, empty, 0xFFFF0004u));
  EXPECT_TRUE(ExchangeDoubleArray(s, doubles, 0xFFFF0005u));
  EXPECT_TRUE(ExchangeInt64Array(s, integers, 0xFFFF0006u));
  EXPECT_TRUE(ExchangeDoubleArray(s, none, 0xFFFF0007u));
}

TEST_F(ExchangeStreamFormat, ItemLayoutsInEveryFormMatchTheHandWrittenBytes) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const ByteVector expected = ExpectedItems(form);
    const ByteVector file =
        WriteFileStream(TempPath(std::string(form.name) + ".zef"), form, kEdgeStreamType, WriteItems);
    EXPECT_EQ(file, expected);
    EXPECT_EQ(WriteMemoryStream(form, kEdgeStreamType, WriteItems), expected);
  }
}

TEST_F(ExchangeStreamFormat, CountModeMeasuresTheBytesAWriteProduces) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    // Count mode gets no block at all: the size must come from adding up the items.
    MemoryExchangeStream counter(nullptr, kStreamCount, kEdgeStreamType, form.header, form.version);
    WriteItems(counter);
    const ByteVector file =
        WriteFileStream(TempPath(std::string(form.name) + ".zef"), form, kEdgeStreamType, WriteItems);
    EXPECT_EQ(GetStreamByteSize(counter), static_cast<std::int64_t>(file.size()));
    FileExchangeStream file_counter(TempPath("unused"), kStreamCount, kEdgeStreamType, form.header, form.version);
    WriteItems(file_counter);
    EXPECT_EQ(GetStreamByteSize(file_counter), static_cast<std::int64_t>(file.size()));
  }
  EXPECT_FALSE(std::filesystem::exists(TempPath("unused")));
}

// From 9.0 up the requests give the 64-bit form, from 8.6 down the 32-bit one. The saved version
// is not always the requested one: 8.4 is kept, but 8.0 and 7.5 are saved as 7.0.
TEST_F(ExchangeStreamFormat, RequestedVersionChoosesFormAndSavedVersion) {
  struct Case {
    double requested;
    std::uint32_t first_word;
    double saved;
  };
  const Case cases[] = {
      {kStreamDefaultVersion, 0x98765432u, 10.5},
      {10.0, 0x98765432u, 10.0},
      {9.0, 0x98765432u, 9.0},
      {8.6, 0x87654321u, 8.6},
      {8.4, 0x87654321u, 8.4},
      {8.0, 0x87654321u, 7.0},
      {7.5, 0x87654321u, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // A counting stream opened with the same request must settle on the saved version that the
    // written bytes carry.
    MemoryExchangeStream counter(nullptr, kStreamCount, nullptr, nullptr, c.requested);
    const Form form{"case", c.requested, nullptr, c.first_word, c.first_word == 0x98765432u ? 8u : 4u, c.saved};
    const ByteVector bytes = WriteMemoryStream(form, nullptr, [](ExchangeStream&) {});
    EXPECT_EQ(ReadU32(bytes, 0), c.first_word);
    // Record 0xFFFFFFFA is the fifth: at 104 (64-bit sizes) or 76 (32-bit sizes).
    const std::size_t saved_at = form.width == 8 ? 104 + 12 : 76 + 8;
    double saved = 0.0;
    std::memcpy(&saved, &bytes[saved_at], 8);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(counter.saved_version(), c.saved);
  }
}

TEST_F(ExchangeStreamFormat, DefaultVersionFollowsAnOlderLibraryInWidth) {
  // With a library that answers 8.0, the default request gives 32-bit sizes, yet the saved version
  // stays 10.5.
  zav_test::SetLibraryAnswer(15001, 8.0);
  const Form form{"old library", kStreamDefaultVersion, nullptr, 0x87654321u, 4, 10.5};
  const ByteVector bytes = WriteMemoryStream(form, nullptr, [](ExchangeStream&) {});
  EXPECT_EQ(ReadU32(bytes, 0), 0x87654321u);
  EXPECT_EQ(ReadU64(bytes, 28 + 8), 0x4020000000000000u);  // library version 8.0
  EXPECT_EQ(ReadU64(bytes, 76 + 8), 0x4025000000000000u);  // saved version 10.5
}

}  // namespace
}  // namespace stream_test

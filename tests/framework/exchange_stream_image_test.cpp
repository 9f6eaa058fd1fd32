// Image items of the exchange stream: fields, pixel bytes, the flag places of old
// streams, empty items and buffer failures.
#include <gtest/gtest.h>

#include "exchange_stream_test_support.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"

namespace stream_test {
namespace {

// Sends image buffers through the exchange stream and checks both the stored bytes and the buffers
// that reading creates. A test makes a source buffer, writes it to a memory block or file, and
// compares the record field by field or reads it back and queries the new buffer. Source buffers
// and those read back are collected in one list, which TearDown frees before it resets the
// platform. A buffer created by a read belongs to the caller, so a new test has to pass its id to
// Keep.
class ExchangeStreamImage : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override {
    for (const ZavId id : buffers_) ZavBufferFree(id);
    zav_test::ResetPlatform();
  }
  ZavId Make(std::int64_t bands, std::int64_t x, std::int64_t y, std::int64_t type, std::int64_t attribute) {
    const ZavId id = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, x, y, type, attribute, nullptr);
    EXPECT_NE(id, 0);
    buffers_.push_back(id);
    return id;
  }
  // Takes over a buffer that a read created. Zero stands for no buffer and is left out, so this
  // can be called before the id is checked.
  ZavId Keep(ZavId id) {
    if (id != 0) buffers_.push_back(id);
    return id;
  }
  std::vector<ZavId> buffers_;
};

// Header bytes of a stream without stream type: 124 in the 64-bit form, 92 in the
// legacy one; the image record follows.
constexpr std::size_t kCurrentContent = 124;
constexpr std::size_t kLegacyContent = 92;

// The caller must give the packed size of all bands, because the vector is the only room the copy
// has.
std::vector<std::uint8_t> Block(const ZavId buffer, std::size_t bytes) {
  std::vector<std::uint8_t> block(bytes);
  ZavBufferGetBlock(buffer, block.data(), ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  return block;
}

TEST_F(ExchangeStreamImage, ColourImageRoundTripsInEveryFormAndMedium) {
  // 8-bit, 3 bands, 100 x 50: D = 15000.
  const ZavId source = Make(3, 100, 50, ZAV_8U, ZAV_ATTR_PROC);
  std::vector<std::uint8_t> pixels(15000);
  // The product alone repeats after 256 bytes. Adding k / 256 makes byte 256 a 1 where byte 0 is
  // 0, so pixels shifted by a whole 256 bytes are noticed.
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 + k / 256);
  ZavBufferPutBlock(source, pixels.data(), ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);

  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto content = [&](ExchangeStream& s) {
      // A copy, since the function takes the id by reference; writing must leave it as it was.
      BufferId id = source;
      EXPECT_TRUE(ExchangeImageBuffer(s, id, 0xFFFF0031u));
      EXPECT_EQ(id, source);
    };
    ByteVector block = WriteMemoryStream(form, nullptr, content);
    const ByteVector empty = WriteMemoryStream(form, nullptr, [](ExchangeStream&) {});
    // The end records cancel out, leaving tag, size, eight fields and pixels: 4 + 8 + 64 + 15000 =
    // 15076 bytes in the 64-bit form, 15040 in the others.
    EXPECT_EQ(block.size() - empty.size(), 4 + form.width + 8 * form.width + 15000);
    const auto path = TempPath(std::string(form.name) + ".zef");
    EXPECT_EQ(WriteFileStream(path, form, nullptr, content), block);

    // The readers ask for the default version, so the form must be recognised from the bytes
    // themselves.
    MemoryExchangeStream memory(block.data(), kStreamRead, nullptr, form.header, kStreamDefaultVersion);
    FileExchangeStream file(path, kStreamRead, nullptr, form.header, kStreamDefaultVersion);
    for (ExchangeStream* s : {static_cast<ExchangeStream*>(&memory), static_cast<ExchangeStream*>(&file)}) {
      BufferId read = 0;
      ASSERT_TRUE(ExchangeImageBuffer(*s, read, 0xFFFF0031u));
      Keep(read);
      ASSERT_NE(read, 0);
      EXPECT_NE(read, source);
      EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_SIZE_X, nullptr), 100);
      EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_SIZE_Y, nullptr), 50);
      EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_BANDS, nullptr), 3);
      EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_TYPE, nullptr), ZAV_8U);
      EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_ATTRIBUTE, nullptr), ZAV_ATTR_PROC);
      EXPECT_EQ(Block(read, 15000), pixels);
    }
  }
}

TEST_F(ExchangeStreamImage, FieldsOfAOneBitImage) {
  // 10 x 3 pixels, 1 band, bit depth 1: D = (30 + 7) / 8 = 4.
  const ZavId source = Make(1, 10, 3, ZAV_1BIT, ZAV_ATTR_PROC);
  // The 30 pixels run on across row ends: three full bytes and six bits, which is why the last
  // byte has its top two bits clear.
  const std::uint8_t packed[4] = {0x01, 0x80, 0xFF, 0x3F};
  ZavBufferPutBlock(source, packed, ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  const ByteVector bytes = WriteMemoryStream(kForms[0], nullptr, [&](ExchangeStream& s) {
    BufferId id = source;
    ExchangeImageBuffer(s, id, 0xFFFF0031u);
  });
  Bytes expected(8);
  // The payload is eight 8-byte fields and the 4 pixel bytes. The last field repeats the pixel
  // byte count.
  expected.Head(0xFFFF0031u, 64 + 4).U64(4).U64(10).U64(3).U64(1).U64(1).U64(0).U64(ZAV_ATTR_PROC).U64(4);
  expected.U32(0x3FFF8001u);  // the four packed bytes
  const ByteVector& want = expected.bytes();
  // Keeps the range taken below inside the vector when the stream came out too short.
  ASSERT_GE(bytes.size(), kCurrentContent + want.size());
  EXPECT_EQ(ByteVector(bytes.begin() + kCurrentContent, bytes.begin() + kCurrentContent + want.size()), want);

  MemoryExchangeStream reader(const_cast<std::uint8_t*>(bytes.data()), kStreamRead, nullptr, nullptr,
                              kStreamDefaultVersion);
  BufferId read = 0;
  ASSERT_TRUE(ExchangeImageBuffer(reader, read, 0xFFFF0031u));
  Keep(read);
  EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_BIT_DEPTH, nullptr), 1);
  EXPECT_EQ(Block(read, 4), ByteVector(std::begin(packed), std::end(packed)));
}

TEST_F(ExchangeStreamImage, OldStreamsKeepTheSignAndAttributeBitsElsewhere) {
  struct Case {
    std::int64_t type;
    std::int64_t attribute;
    std::uint32_t stored_flags;
    std::uint32_t stored_attribute;
  };
  // Below 9.0 bit 27 of the flags is stored as bit 31 and attribute bit 6 as bit 28.
  const Case cases[] = {
      {ZAV_8S, 0x40 | ZAV_ATTR_PROC, 0x80000000u, 0x10000000u | ZAV_ATTR_PROC},
      {ZAV_32F, ZAV_ATTR_PROC, 0xC0000000u, ZAV_ATTR_PROC},
      {ZAV_16U, 0x40, 0u, 0x10000000u},
  };
  // For the 32-bit float type, bit 30 stays where it is and bit 31 joins it, giving 0xC0000000.
  // For attribute 0x40 alone, the stored value is 0x10000000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const ZavId source = Make(1, 4, 2, c.type, c.attribute);
    ByteVector bytes = WriteMemoryStream(kForms[1], nullptr, [&](ExchangeStream& s) {
      BufferId id = source;
      EXPECT_TRUE(ExchangeImageBuffer(s, id, 7));
    });
    // Record head (8 bytes), then the fields: constant, x, y, bands, depth, flags, attribute, D.
    const std::size_t fields = kLegacyContent + 8;
    EXPECT_EQ(ReadU32(bytes, fields), 4u);
    EXPECT_EQ(ReadU32(bytes, fields + 16), static_cast<std::uint32_t>(c.type & 0xFF));
    // The flags are the sixth field, so they start 5 * 4 = 20 bytes in, and the attribute follows
    // at 24.
    EXPECT_EQ(ReadU32(bytes, fields + 20), c.stored_flags);
    EXPECT_EQ(ReadU32(bytes, fields + 24), c.stored_attribute);
    MemoryExchangeStream reader(bytes.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
    BufferId read = 0;
    ASSERT_TRUE(ExchangeImageBuffer(reader, read, 7));
    Keep(read);
    EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_TYPE, nullptr), c.type);
    EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_ATTRIBUTE, nullptr), c.attribute);
  }
  // The current form stores them as they are, and a reader turns bit 31 back whatever the version.
  const ZavId source = Make(1, 4, 2, ZAV_8S, 0x40);
  ByteVector bytes = WriteMemoryStream(kForms[0], nullptr, [&](ExchangeStream& s) {
    BufferId id = source;
    ExchangeImageBuffer(s, id, 7);
  });
  const std::size_t fields = kCurrentContent + 12;
  EXPECT_EQ(ReadU64(bytes, fields + 40), static_cast<std::uint64_t>(ZAV_SIGNED));
  EXPECT_EQ(ReadU64(bytes, fields + 48), 0x40u);
  // Values are little-endian, so byte 3 holds bits 24 to 31. Overwriting it clears bit 27 and sets
  // bit 31 in one step.
  bytes[fields + 40 + 3] = 0x80;  // flags 0x80000000
  MemoryExchangeStream reader(bytes.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  BufferId read = 0;
  ASSERT_TRUE(ExchangeImageBuffer(reader, read, 7));
  Keep(read);
  EXPECT_EQ(ZavBufferInquire(read, ZAV_BUFFER_TYPE, nullptr), ZAV_8S);
}

TEST_F(ExchangeStreamImage, EmptyItemHoldsEightZeroFields) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    ByteVector bytes = WriteMemoryStream(form, nullptr, [](ExchangeStream& s) {
      BufferId none = 0;
      EXPECT_TRUE(ExchangeImageBuffer(s, none, 7));
    });
    const ByteVector empty = WriteMemoryStream(form, nullptr, [](ExchangeStream&) {});
    ASSERT_EQ(bytes.size(), empty.size() + 4 + 9 * form.width);
    // The item starts where the empty stream has its 4-byte end record.
    const std::size_t at = empty.size() - 4;
    EXPECT_EQ(ReadU32(bytes, at), 7u);
    for (std::size_t k = 4; k < 4 + 9 * form.width; ++k) {
      // The size field is compared byte by byte from its low end: 8 * 8 = 64 gives 0x40 first and
      // then zeros. The bytes after it are the eight zero fields.
      const std::uint8_t want = k < 4 + form.width ? static_cast<std::uint8_t>((8 * form.width) >> (8 * (k - 4))) : 0;
      EXPECT_EQ(bytes[at + k], want) << k;
    }
    const std::int64_t allocations = zav_test::BufferAllocationCount();
    MemoryExchangeStream reader(bytes.data(), kStreamRead, nullptr, form.header, kStreamDefaultVersion);
    // Starts as a nonzero id, so the zero below must have been set by the read, which succeeds
    // without allocating a buffer.
    BufferId read = 99;
    EXPECT_TRUE(ExchangeImageBuffer(reader, read, 7));
    EXPECT_EQ(read, 0);
    EXPECT_EQ(zav_test::BufferAllocationCount(), allocations);
  }
}

TEST_F(ExchangeStreamImage, BufferThatCannotBeMadeFailsTheItem) {
  const ZavId source = Make(1, 8, 8, ZAV_8U, ZAV_ATTR_PROC);
  ByteVector bytes = WriteMemoryStream(kForms[0], nullptr, [&](ExchangeStream& s) {
    BufferId id = source;
    ExchangeImageBuffer(s, id, 7);
  });
  MemoryExchangeStream reader(bytes.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  // Set only now, after the source buffer has been made, so that it is the reader's allocation
  // that fails.
  zav_test::FailBufferAllocations(0, 1);
  BufferId read = 5;
  EXPECT_FALSE(ExchangeImageBuffer(reader, read, 7));
  // A failed read leaves the caller's id alone, unlike an empty item, which sets it to zero.
  EXPECT_EQ(read, 5);
  EXPECT_EQ(reader.error(), kStreamIoError);
}

}  // namespace
}  // namespace stream_test

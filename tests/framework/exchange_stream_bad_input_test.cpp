// Exchange streams from untrusted files and memory: corrupt sizes are refused
// before anything is allocated, memory blocks are never read past their recorded
// byte count, and no truncation or damaged byte crashes a reader.
#include <array>

#include <gtest/gtest.h>

#include "exchange_stream_test_support.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"

namespace stream_test {
namespace {

class ExchangeStreamBadInput : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// The reserved records of an untyped stream; the caller adds records and the end.
Bytes Header(std::uint64_t width) {
  Bytes b(width);
  b.U32(width == 8 ? 0x98765432u : 0x87654321u)
      .IntegerRecord(0xFFFFFFFBu, 0)
      .IntegerRecord(0xFFFFFFFDu, 0x22222222u)
      .DoubleRecord(0xFFFFFFFEu, 10.5)
      .StringRecord(0xFFFFFFFCu, "ZAV EXCHANGE STREAM");
  return b;
}

// Patches record 0xFFFFFFFB (right after the first word) with the block's length.
ByteVector Complete(Bytes b, std::uint64_t width) {
  b.End();
  b.PatchW(4 + 4 + width, b.size());
  return b.bytes();
}

// Both media over the same bytes; the memory block is a heap copy of exactly their
// length, so a read past it is caught by the address sanitizer.
class BothMedia {
 public:
  explicit BothMedia(const ByteVector& bytes) : block_(bytes) {
    path_ = TempPath("bad.zef");
    WriteFileBytes(path_, bytes);
  }
  std::unique_ptr<ExchangeStream> File() {
    return ConstructFileExchangeStream(path_, kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  }
  std::unique_ptr<ExchangeStream> Memory() {
    return ConstructMemoryExchangeStream(block_.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  }
  std::array<std::unique_ptr<ExchangeStream>, 2> Both() { return {File(), Memory()}; }

 private:
  std::filesystem::path path_;
  ByteVector block_;
};

TEST_F(ExchangeStreamBadInput, ImageWhoseStoredSizeDisagreesWithItsFieldsIsASizeError) {
  struct Case {
    const char* name;
    std::uint64_t stored_d;
    std::uint64_t data_bytes;
  };
  // 10 x 3 pixels, 8 bits, 1 band: the fields imply D = 30.
  const Case cases[] = {
      {"larger D with its data", 100, 100},
      {"smaller D", 20, 20},
      {"right D, record too short", 30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = Header(8);
    b.Head(7, 64 + c.data_bytes).U64(4).U64(10).U64(3).U64(1).U64(8).U64(0).U64(20).U64(c.stored_d);
    b.Chars(std::string(c.data_bytes, '\x11'));
    BothMedia media(Complete(b, 8));
    for (auto& s : media.Both()) {
      ASSERT_EQ(s->error(), kStreamNoError);
      const std::int64_t allocations = zav_test::BufferAllocationCount();
      BufferId buffer = 11;
      EXPECT_FALSE(ExchangeImageBuffer(*s, buffer, 7));
      EXPECT_EQ(s->error(), kStreamSizeError);
      EXPECT_EQ(buffer, 11);
      EXPECT_EQ(zav_test::BufferAllocationCount(), allocations);
    }
  }
}

TEST_F(ExchangeStreamBadInput, CountsAndLengthsThatReachPastTheirRecordAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> record;
    int open_error;
    int item_error;
  };
  const Case cases[] = {
      // Size fields that agree with a huge count but reach past the stream: the tag
      // scan refuses the stream before any item is read.
      {"array of 2^40 doubles", [](Bytes& b) { b.Head(7, 8 + (1ull << 43)).U64(1ull << 40).F64(1.0); }, kStreamIoError,
       0},
      {"string of 2^40 bytes", [](Bytes& b) { b.Head(7, 8 + (1ull << 40)).U64(1ull << 40).Text("ab"); }, kStreamIoError,
       0},
      // Inside a sound record: counts and lengths that do not fit it.
      {"array count 3 in room for 2", [](Bytes& b) { b.Head(7, 8 + 16).U64(3).F64(1.0).F64(2.0); }, 0,
       kStreamSizeError},
      {"array count 2^61", [](Bytes& b) { b.Head(7, 8 + 16).U64(1ull << 61).F64(1.0).F64(2.0); }, 0, kStreamSizeError},
      {"string length 1000 in 5 bytes", [](Bytes& b) { b.Head(7, 8 + 5).U64(1000).Text("abcd"); }, 0, kStreamSizeError},
      {"string length 0", [](Bytes& b) { b.Head(7, 8 + 4).U64(0).Text("abc"); }, 0, kStreamSizeError},
      {"record shorter than its size field", [](Bytes& b) { b.Head(7, 4).U32(0); }, 0, kStreamSizeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = Header(8);
    c.record(b);
    BothMedia media(Complete(b, 8));
    for (auto& s : media.Both()) {
      EXPECT_EQ(s->error(), c.open_error);
      std::vector<double> doubles{5.0};
      std::string text = "kept";
      const bool read = c.name[0] == 's' ? ExchangeString(*s, text, 7) : ExchangeDoubleArray(*s, doubles, 7);
      EXPECT_FALSE(read);
      EXPECT_EQ(s->error(), c.open_error != 0 ? c.open_error : c.item_error);
      EXPECT_EQ(doubles, std::vector<double>{5.0});
      EXPECT_EQ(text, "kept");
    }
  }
}

TEST_F(ExchangeStreamBadInput, StringEndsAtItsStoredLength) {
  // Three stored bytes "abc" without a zero.
  Bytes b = Header(4);
  b.Head(7, 4 + 3).U32(3).Chars("abc");
  BothMedia media(Complete(b, 4));
  for (auto& s : media.Both()) {
    ASSERT_EQ(s->error(), kStreamNoError);
    std::string text;
    EXPECT_TRUE(ExchangeString(*s, text, 7));
    EXPECT_EQ(text, "abc");
  }
}

TEST_F(ExchangeStreamBadInput, MemoryStreamStopsAtItsRecordedByteCount) {
  const ByteVector valid = WriteMemoryStream(kForms[0], kEdgeStreamType, [](ExchangeStream& s) {
    double d = 1.0;
    ExchangeDouble(s, d, 1);
  });
  struct Case {
    const char* name;
    std::function<void(ByteVector&)> damage;
    int error;
  };
  const Case cases[] = {
      {"end record overwritten", [](ByteVector& b) { b[b.size() - 1] = 0x12; }, kStreamIoError},
      {"byte count below the records", [](ByteVector& b) { b[16] = 100; }, kStreamIoError},
      {"byte count smaller than its own record", [](ByteVector& b) { b[16] = 20; }, kStreamOpenError},
      {"byte count 0", [](ByteVector& b) { b[16] = 0; }, kStreamOpenError},
      {"byte count record not first", [](ByteVector& b) { b[4] = 0xFA; }, kStreamOpenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteVector bytes = valid;
    c.damage(bytes);
    // A block of exactly the bytes the header claims (when that is at least the
    // record holding the claim), so a read past the claim is a read past the block.
    const std::size_t claimed = ReadU64(bytes, 16);
    ByteVector block = bytes;
    if (claimed >= 24 && claimed < bytes.size()) block.resize(claimed);
    MemoryExchangeStream s(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
    EXPECT_EQ(s.error(), c.error);
    double d = 0.0;
    EXPECT_FALSE(ExchangeDouble(s, d, 1));
  }
}

// The written stream of every item kind, damaged in every way a short or flipped
// byte can: readers report an error or read what is there, and never crash.
TEST_F(ExchangeStreamBadInput, NoTruncationOrDamagedByteCrashesAReader) {
  const ZavId image = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 1, 3, 2, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const auto content = [&](ExchangeStream& s) {
    double d = 2.0;
    std::int64_t i = 3;
    std::string text = "name";
    std::vector<double> doubles{1.0, 2.0};
    std::vector<std::int64_t> integers{4, 5};
    BufferId id = image;
    ExchangeDouble(s, d, 1);
    ExchangeInt64(s, i, 2);
    ExchangeString(s, text, 3);
    ExchangeDoubleArray(s, doubles, 4);
    ExchangeInt64Array(s, integers, 5);
    ExchangeImageBuffer(s, id, 6);
  };
  const auto read_all = [](ExchangeStream& s) {
    double d = 0.0;
    std::int64_t i = 0;
    std::string text;
    std::vector<double> doubles;
    std::vector<std::int64_t> integers;
    BufferId id = 0;
    ExchangeDouble(s, d, 1);
    ExchangeInt64(s, i, 2);
    ExchangeString(s, text, 3);
    ExchangeDoubleArray(s, doubles, 4);
    ExchangeInt64Array(s, integers, 5);
    if (ExchangeImageBuffer(s, id, 6) && id != 0) ZavBufferFree(id);
    GetStreamByteSize(s);
  };
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const ByteVector valid = WriteMemoryStream(form, kEdgeStreamType, content);
    // Where record 0xFFFFFFFB keeps its value.
    const std::size_t count_at = 4 + (form.header != nullptr ? std::strlen(form.header) + 1 : 0) + 4 + form.width;
    const auto run = [&](const ByteVector& bytes) {
      BothMedia media(bytes);
      read_all(*media.File());
      // A memory block is only as safe as the byte count it records.
      if (MemoryBlockIsSelfBounded(bytes.data(), bytes.size())) read_all(*media.Memory());
    };
    for (std::size_t length = 0; length < valid.size(); ++length) {
      ByteVector cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
      if (cut.size() >= count_at + form.width) {
        for (std::size_t k = 0; k < form.width; ++k) cut[count_at + k] = static_cast<std::uint8_t>(length >> (8 * k));
      }
      run(cut);
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
      for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
        ByteVector damaged = valid;
        damaged[at] = value;
        run(damaged);
      }
    }
  }
  ZavBufferFree(image);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

}  // namespace
}  // namespace stream_test

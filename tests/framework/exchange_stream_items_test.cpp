// Exchange stream items: round trips in every form and medium, the 32-bit range,
// the translator, the object name and the stream errors.
#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "exchange_stream_test_support.h"
#include "platform/testing/zav_test_control.h"

namespace stream_test {
namespace {

// Drives the exchange functions through files and memory blocks and checks what comes back, what
// is refused and which error stays behind. Most tests write a stream with one of the forms, or
// build its bytes by hand, and then open a reader that has to recognise the form by itself. Two
// kinds of failure are kept apart: a refused or absent item returns false and leaves the stream
// usable, while a stream error makes later items fail as well. Tests on files close or destroy the
// writer before they look at the file, because its content is complete only then.
class ExchangeStreamItems : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// The starting values differ from what Written returns. The text "unchanged" and the one-element
// vector make sure that reading an empty item really empties its target.
struct Values {
  double d = 0.0;
  std::int64_t i = 0;
  std::int64_t negative = 0;
  std::string text, empty = "unchanged";
  std::vector<double> doubles;
  std::vector<std::int64_t> integers;
  std::vector<double> none{9.0};
};

void ExchangeAll(ExchangeStream& s, Values& v) {
  // Read back in another order than written: records are found by tag.
  const bool reading = s.mode() == kStreamRead;
  // The integer array is written sixth but asked for first, so the reader has to pass over five
  // records and then find the earlier ones again.
  if (reading) {
    EXPECT_TRUE(ExchangeInt64Array(s, v.integers, 0xFFFF0006u));
  }
  EXPECT_TRUE(ExchangeDouble(s, v.d, 0xFFFF0001u));
  EXPECT_TRUE(ExchangeInt64(s, v.i, 0xFFFF0002u));
  EXPECT_TRUE(ExchangeInt64(s, v.negative, 0xFFFF0003u));
  EXPECT_TRUE(ExchangeString(s, v.text, 0xFFFF0004u));
  EXPECT_TRUE(ExchangeString(s, v.empty, 0xFFFF0005u));
  if (!reading) {
    EXPECT_TRUE(ExchangeInt64Array(s, v.integers, 0xFFFF0006u));
  }
  EXPECT_TRUE(ExchangeDoubleArray(s, v.doubles, 0xFFFF0007u));
  EXPECT_TRUE(ExchangeDoubleArray(s, v.none, 0xFFFF0008u));
}

// Values at the edges: 4000000000 fits 32 bits only when unsigned, -2147483648 is the lowest
// signed one, and 5e-324 is the smallest double above zero. The array stays within the signed
// 32-bit range, so it comes back unchanged in the narrow forms too.
Values Written() {
  Values v;
  v.d = -1.0 / 3.0;
  v.i = 4000000000LL;
  v.negative = -2147483648LL;
  v.text = "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM";
  v.empty = "";
  v.doubles = {0.5, -0.0, 1e300, 5e-324};
  v.integers = {0, -1, 2147483647, -2147483648LL};
  v.none = {};
  return v;
}

TEST_F(ExchangeStreamItems, EveryItemKindRoundTripsInEveryFormAndMedium) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    Values written = Written();
    const auto write = [&](ExchangeStream& s) { ExchangeAll(s, written); };
    const auto path = TempPath(std::string(form.name) + ".zef");
    WriteFileStream(path, form, kEdgeStreamType, write);
    ByteVector block = WriteMemoryStream(form, kEdgeStreamType, write);

    FileExchangeStream file(path, kStreamRead, kEdgeStreamType, form.header, kStreamDefaultVersion);
    MemoryExchangeStream memory(block.data(), kStreamRead, kEdgeStreamType, form.header, kStreamDefaultVersion);
    for (ExchangeStream* s : {static_cast<ExchangeStream*>(&file), static_cast<ExchangeStream*>(&memory)}) {
      // Stops here if opening failed, since the checks below would then only repeat that failure.
      ASSERT_EQ(s->error(), kStreamNoError);
      EXPECT_EQ(s->narrow(), form.width == 4);
      EXPECT_EQ(s->saved_version(), form.saved_version);
      EXPECT_EQ(s->library_version(), form.header != nullptr ? 1.0 : 10.5);
      // The size a reader reports is that of the whole stream, header and end record included, for
      // a file as well as for memory.
      EXPECT_EQ(GetStreamByteSize(*s), static_cast<std::int64_t>(block.size()));
      Values read;
      ExchangeAll(*s, read);
      EXPECT_EQ(read.d, written.d);
      // A 32-bit stream keeps the low word and sign-extends it.
      EXPECT_EQ(read.i, form.width == 4 ? 4000000000LL - 4294967296LL : 4000000000LL);
      EXPECT_EQ(read.negative, written.negative);
      EXPECT_EQ(read.text, written.text);
      EXPECT_EQ(read.empty, "");
      EXPECT_EQ(read.doubles.size(), 4u);
      // Compared as bytes because 0.0 == -0.0 holds, so a lost sign would pass an ordinary
      // comparison. The size test in the loop keeps the index valid when too few elements were
      // read.
      for (std::size_t k = 0; k < read.doubles.size() && k < 4; ++k)
        EXPECT_EQ(std::memcmp(&read.doubles[k], &written.doubles[k], 8), 0) << k;
      EXPECT_EQ(read.integers, written.integers);
      EXPECT_TRUE(read.none.empty());
      EXPECT_EQ(s->error(), kStreamNoError);
    }
  }
}

// A 32-bit stream takes values from -2147483648 to 4294967295, the signed and unsigned ranges
// together. The stored word is read as signed, so 4294967295 comes back as -1 and 2147483648 as
// -2147483648.
TEST_F(ExchangeStreamItems, IntegersInThirtyTwoBitStreamsKeepTheirRange) {
  struct Case {
    std::int64_t value;
    bool written;
    std::int64_t read;
  };
  const Case cases[] = {
      {4294967296LL, false, 0},
      {4294967295LL, true, -1},
      {2147483648LL, true, -2147483648LL},
      {-2147483648LL, true, -2147483648LL},
      {-2147483649LL, false, 0},
      {-1, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Version 8.6 selects 32-bit sizes, and counting shows the outcome without a block.
    MemoryExchangeStream counter(nullptr, kStreamCount, nullptr, nullptr, 8.6);
    const std::int64_t before = GetStreamByteSize(counter);
    std::int64_t value = c.value;
    EXPECT_EQ(ExchangeInt64(counter, value, 1), c.written);
    // A value out of range sets the overflow flag but no stream error, so the caller has to look
    // at the flag or the return value.
    EXPECT_EQ(counter.overflow(), !c.written);
    EXPECT_EQ(counter.error(), kStreamNoError);
    // An accepted integer adds tag, size and value, 4 bytes each. A refused one adds nothing, so
    // no half record is left in the stream.
    EXPECT_EQ(GetStreamByteSize(counter) - before, c.written ? 12 : 0);
    // One element out of range refuses the whole array, even though the 1 before it would fit.
    std::vector<std::int64_t> array{1, c.value};
    EXPECT_EQ(ExchangeInt64Array(counter, array, 2), c.written);

    ByteVector block = WriteMemoryStream(kForms[1], nullptr, [&](ExchangeStream& s) {
      std::int64_t v = c.value;
      std::vector<std::int64_t> a{1, c.value};
      ExchangeInt64(s, v, 1);
      ExchangeInt64Array(s, a, 2);
    });
    MemoryExchangeStream reader(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
    std::int64_t read = 0;
    std::vector<std::int64_t> read_array;
    // A refused item was never stored, so the reader finds no such tag and returns false as well.
    EXPECT_EQ(ExchangeInt64(reader, read, 1), c.written);
    EXPECT_EQ(ExchangeInt64Array(reader, read_array, 2), c.written);
    if (c.written) {
      EXPECT_EQ(read, c.read);
      EXPECT_EQ(read_array, (std::vector<std::int64_t>{1, c.read}));
    }
  }
}

// Adds 1000 to doubles under tag 1 and 1 to integers under tag 2, on both ways.
class AddingTranslator final : public StreamVersionTranslator {
 public:
  void TranslateInt64(std::uint32_t tag, std::int64_t& value) override { value += tag == 2 ? 1 : 0; }
  void TranslateDouble(std::uint32_t tag, double& value) override { value += tag == 1 ? 1000.0 : 0.0; }
};

// The translator runs once on writing and once on reading: 1.5 is stored as 1001.5 and read as
// 2001.5, and 40 becomes 41 and then 42. The writer's own variables must not change, so the stream
// has to translate a copy.
TEST_F(ExchangeStreamItems, TranslatorChangesScalarsOnCopiesOnly) {
  double d = 1.5;
  std::int64_t i = 40;
  std::string text = "1";
  ByteVector block = WriteMemoryStream(kForms[0], nullptr, [&](ExchangeStream& s) {
    s.SetTranslator(std::make_unique<AddingTranslator>());
    EXPECT_TRUE(ExchangeDouble(s, d, 1));
    EXPECT_TRUE(ExchangeInt64(s, i, 2));
    EXPECT_TRUE(ExchangeString(s, text, 3));
  });
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(i, 40);
  // The stream type record is missing here. It would take 4 + 8 + 24 = 36 bytes, which moves the
  // first item from 160 to 124.
  const std::size_t first = 160 - 36;  // no stream type: content starts at 124
  EXPECT_EQ(ReadU32(block, first), 1u);
  double stored = 0.0;
  std::memcpy(&stored, &block[first + 12], 8);
  EXPECT_EQ(stored, 1001.5);
  // The double record takes 20 bytes, and the integer's value lies 12 bytes into the next one,
  // behind tag and size.
  EXPECT_EQ(ReadU64(block, first + 20 + 12), 41u);

  MemoryExchangeStream reader(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  reader.SetTranslator(std::make_unique<AddingTranslator>());
  double rd = 0.0;
  std::int64_t ri = 0;
  std::string rt;
  EXPECT_TRUE(ExchangeDouble(reader, rd, 1));
  EXPECT_TRUE(ExchangeInt64(reader, ri, 2));
  EXPECT_TRUE(ExchangeString(reader, rt, 3));
  EXPECT_EQ(rd, 2001.5);
  EXPECT_EQ(ri, 42);
  EXPECT_EQ(rt, "1");

  AddingTranslator translator;
  SetTranslatorReadMode(translator, kStreamRead);
  EXPECT_TRUE(translator.read_flag);
  // Update mode does not count as reading for the translator, although an update stream can read
  // items.
  SetTranslatorReadMode(translator, kStreamUpdate);
  EXPECT_FALSE(translator.read_flag);
  EXPECT_EQ(translator.current_version, 10.5);
  EXPECT_EQ(translator.stream_version, 10.5);
}

// A tag that is not in the stream is no error: each call returns false, keeps the target's old
// value and leaves the stream usable. A caller can therefore preset defaults and read optional
// items over them.
TEST_F(ExchangeStreamItems, AbsentTagLeavesTargetAndErrorAlone) {
  ByteVector block = WriteMemoryStream(kForms[0], nullptr, [](ExchangeStream&) {});
  MemoryExchangeStream reader(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  double d = 3.0;
  std::int64_t i = 4;
  std::string text = "kept";
  std::vector<double> doubles{1.0};
  BufferId buffer = 77;
  EXPECT_FALSE(ExchangeDouble(reader, d, 5));
  EXPECT_FALSE(ExchangeInt64(reader, i, 5));
  EXPECT_FALSE(ExchangeString(reader, text, 5));
  EXPECT_FALSE(ExchangeDoubleArray(reader, doubles, 5));
  EXPECT_FALSE(ExchangeImageBuffer(reader, buffer, 5));
  EXPECT_EQ(reader.error(), kStreamNoError);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(doubles, std::vector<double>{1.0});
  EXPECT_EQ(buffer, 77);
}

// Record 1 is well formed as a record but has the wrong size for a double. It does harm only when
// it is asked for as one.
TEST_F(ExchangeStreamItems, SizeErrorIsStickyForEveryLaterItem) {
  // A double item whose size field says 4, then a good one.
  Bytes b(8);
  b.U32(0x98765432u)
      .IntegerRecord(0xFFFFFFFBu, 0)
      .IntegerRecord(0xFFFFFFFDu, 0x22222222u)
      .DoubleRecord(0xFFFFFFFEu, 10.5)
      .StringRecord(0xFFFFFFFCu, "ZAV EXCHANGE STREAM")
      .Head(1, 4)
      .U32(0)
      .DoubleRecord(2, 6.0)
      .End();
  // The count's value is at 16: the first word, then the tag and size of the first record, 4 + 4 +
  // 8. A memory reader relies on this count because the block has no size of its own.
  b.PatchW(16, b.size());
  ByteVector block = b.bytes();
  MemoryExchangeStream reader(block.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  ASSERT_EQ(reader.error(), kStreamNoError);
  EXPECT_EQ(reader.saved_version(), 7.0);  // no record 0xFFFFFFFA
  double d = 0.0;
  // Read before the error occurs. It shows that the odd record in front can be passed over and
  // that record 2 is sound, so its failure below comes from the error alone.
  EXPECT_TRUE(ExchangeDouble(reader, d, 2));
  EXPECT_FALSE(ExchangeDouble(reader, d, 1));
  EXPECT_EQ(reader.error(), kStreamSizeError);
  // A value that is not in the stream, so a refused read that still wrote to its target would be
  // noticed.
  d = -1.0;
  EXPECT_FALSE(ExchangeDouble(reader, d, 2));
  EXPECT_EQ(d, -1.0);
  std::string text;
  // The refusal extends to other kinds of items, here a string whose record is intact.
  EXPECT_FALSE(ExchangeString(reader, text, 0xFFFFFFFCu));
}

TEST_F(ExchangeStreamItems, OpeningErrors) {
  const auto missing = TempPath("missing.zef");
  FileExchangeStream absent(missing, kStreamRead, kEdgeStreamType, nullptr, kStreamDefaultVersion);
  EXPECT_EQ(absent.error(), kStreamOpenError);
  // The names are set even when the file could not be opened, so they can be queried on a failed
  // stream.
  EXPECT_EQ(absent.stream_type(), kEdgeStreamType);
  EXPECT_TRUE(absent.magic_text() == "ZAV EXCHANGE STREAM");

  // First word 0: a file is refused with the open error, a memory block with the I/O error.
  ByteVector zero = WriteMemoryStream(kForms[0], nullptr, [](ExchangeStream&) {});
  // Clears only the first word. The rest stays valid, so the refusal must come from that word.
  zero[0] = zero[1] = zero[2] = zero[3] = 0;
  const auto path = TempPath("zero.zef");
  WriteFileBytes(path, zero);
  EXPECT_EQ(FileExchangeStream(path, kStreamRead, nullptr, nullptr, kStreamDefaultVersion).error(), kStreamOpenError);
  EXPECT_EQ(MemoryExchangeStream(zero.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion).error(),
            kStreamIoError);
}

// Three outcomes: a different stored type is an error, a stream that stores no type is accepted,
// and a reader that names none takes over the stored one.
TEST_F(ExchangeStreamItems, StreamTypeIsCheckedWhenTheReaderNamesOne) {
  ByteVector other = WriteMemoryStream(kForms[0], "OTHER", [](ExchangeStream&) {});
  ByteVector untyped = WriteMemoryStream(kForms[0], nullptr, [](ExchangeStream&) {});
  EXPECT_EQ(MemoryExchangeStream(other.data(), kStreamRead, kEdgeStreamType, nullptr, kStreamDefaultVersion).error(),
            kStreamTypeError);
  EXPECT_EQ(MemoryExchangeStream(untyped.data(), kStreamRead, kEdgeStreamType, nullptr, kStreamDefaultVersion).error(),
            kStreamNoError);
  MemoryExchangeStream adopting(other.data(), kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  EXPECT_EQ(adopting.error(), kStreamNoError);
  EXPECT_EQ(adopting.stream_type(), "OTHER");
}

// Builds a version-one stream with no more than the byte count, one double under tag 7 and the end
// record. The other reserved records are left out, so the reader has to fall back to its defaults
// for them.
ByteVector VersionOneBytes(std::uint32_t first_word, const std::string& header) {
  Bytes b(4);
  b.U32(first_word).Text(header);
  // Taken after the text and before the record: 4 bytes of tag and 4 of size come ahead of the
  // count's value.
  const std::size_t count_at = b.size() + 8;
  b.IntegerRecord(0xFFFFFFFBu, 0).DoubleRecord(7, 2.0).End();
  b.PatchW(count_at, b.size());
  return b.bytes();
}

// The first word may be a repeated digit from 1 to 7, so 0x88888888 is refused. Without an
// expected header, a reader takes any text that is not too long: 510 characters and the zero make
// 511 bytes and pass, one more fails.
TEST_F(ExchangeStreamItems, VersionOneHeaderTextIsCheckedOnReading) {
  struct Case {
    std::uint32_t first_word;
    std::string stored;
    const char* expected;
    bool accepted;
  };
  const Case cases[] = {
      {0x55555555u, "ANY HEADER", nullptr, true},
      {0x11111111u, "CONTEXT EDGE EXTRACTOR 7.2 EXCHANGE FILE", kContextHeader, true},
      {0x77777777u, "CONTEXT RIZI RIZUDA EXCHANGE FILE", kContextHeader, false},
      {0x33333333u, std::string(510, 'h'), nullptr, true},
      {0x44444444u, std::string(511, 'h'), nullptr, false},
      {0x88888888u, "ANY HEADER", nullptr, false},
  };
  for (const Case& c : cases) {
    // Shortens the long texts in the trace. The length is added because the two long cases begin
    // alike.
    SCOPED_TRACE(c.stored.substr(0, 20) + " " + std::to_string(c.stored.size()));
    ByteVector block = VersionOneBytes(c.first_word, c.stored);
    const auto path = TempPath("v1.zef");
    WriteFileBytes(path, block);
    MemoryExchangeStream memory(block.data(), kStreamRead, nullptr, c.expected, kStreamDefaultVersion);
    FileExchangeStream file(path, kStreamRead, nullptr, c.expected, kStreamDefaultVersion);
    for (ExchangeStream* s : {static_cast<ExchangeStream*>(&memory), static_cast<ExchangeStream*>(&file)}) {
      EXPECT_EQ(s->error() == kStreamNoError, c.accepted);
      // A refused stream is checked only for having an error. Which one it is may differ, and
      // there are no items to read.
      if (!c.accepted) continue;
      EXPECT_TRUE(s->version_one());
      EXPECT_EQ(s->header_text(), c.stored);
      // Neither version is stored in these bytes, so 1.0 and 7.0 are the reader's defaults for
      // this form.
      EXPECT_EQ(s->library_version(), 1.0);
      EXPECT_EQ(s->saved_version(), 7.0);
      EXPECT_EQ(GetStreamByteSize(*s), static_cast<std::int64_t>(block.size()));
      double d = 0.0;
      EXPECT_TRUE(ExchangeDouble(*s, d, 7));
      EXPECT_EQ(d, 2.0);
    }
  }
}

TEST_F(ExchangeStreamItems, VersionOneByteCountFallsBackToTheEndRecord) {
  // Record 0xFFFFFFFB holds 0: the byte count is the offset past the end record.
  Bytes b(4);
  b.U32(0x22222222u).Text("H").IntegerRecord(0xFFFFFFFBu, 0).End();
  const auto path = TempPath("fallback.zef");
  WriteFileBytes(path, b.bytes());
  FileExchangeStream file(path, kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  EXPECT_EQ(file.error(), kStreamNoError);
  // First word, "H" with its zero, the 12-byte count record and the end word: 22 bytes.
  EXPECT_EQ(GetStreamByteSize(file), 4 + 2 + 12 + 4);

  // A record 0xFFFFFFFB whose size is not 4 is a size error.
  Bytes wrong(4);
  // This form has 4-byte values, so a size of 8 is wrong for the count even though eight bytes do
  // follow it.
  wrong.U32(0x22222222u).Text("H").Head(0xFFFFFFFBu, 8).U64(22).End();
  WriteFileBytes(path, wrong.bytes());
  EXPECT_EQ(FileExchangeStream(path, kStreamRead, nullptr, nullptr, kStreamDefaultVersion).error(), kStreamSizeError);
}

// Below saved version 9.0 the object name is an item under the given content tag; from 9.0 on none
// is written, and the write still returns true. Matching is strict only where a name can be
// expected: a wrong name fails below 9.0, and a missing one fails there too unless the stream is
// version one.
TEST_F(ExchangeStreamItems, ObjectNameUnderTheContentTagOnlyBelowNine) {
  constexpr std::string_view kName = "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM";
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    ByteVector named =
        WriteMemoryStream(form, nullptr, [&](ExchangeStream& s) { EXPECT_TRUE(WriteStreamObjectName(s, kName, 50)); });
    ByteVector unnamed = WriteMemoryStream(form, nullptr, [](ExchangeStream&) {});
    const bool below_nine = form.saved_version < 9.0;
    // Tag, size, length and the 38 characters with their zero: 4 + 4 + 4 + 39 = 51 bytes in a
    // 32-bit form.
    EXPECT_EQ(named.size() - unnamed.size(), below_nine ? 4 + 2 * form.width + kName.size() + 1 : 0);

    MemoryExchangeStream with(named.data(), kStreamRead, nullptr, form.header, kStreamDefaultVersion);
    EXPECT_TRUE(MatchStreamObjectName(with, kName, 50));
    EXPECT_EQ(MatchStreamObjectName(with, "RESULT EDGE EXTRACTOR EXCHANGE STREAM", 50), !below_nine);
    // Absent: passes from 9.0 on, and for a version-1.0 stream.
    MemoryExchangeStream without(unnamed.data(), kStreamRead, nullptr, form.header, kStreamDefaultVersion);
    EXPECT_EQ(MatchStreamObjectName(without, kName, 50), !below_nine || form.header != nullptr);
  }
}

TEST_F(ExchangeStreamItems, ObjectNameRecordIsReadIntoTheStream) {
  ByteVector block = WriteMemoryStream(kForms[0], kEdgeStreamType, [](ExchangeStream& s) {
    s.set_object_name("RESULT EDGE EXTRACTOR EXCHANGE STREAM");
    std::string name = s.object_name();
    // The flag is raised around this one item, which uses a reserved tag, and lowered again so
    // that later items count as content.
    s.set_header_item_flag(true);
    EXPECT_TRUE(ExchangeString(s, name, kTagObjectName));
    s.set_header_item_flag(false);
  });
  MemoryExchangeStream reader(block.data(), kStreamRead, kEdgeStreamType, nullptr, kStreamDefaultVersion);
  // No item was asked for: opening the reader has already picked the name up.
  EXPECT_EQ(reader.object_name(), "RESULT EDGE EXTRACTOR EXCHANGE STREAM");
}

// The first item under a tag wins. A second one is refused whatever its kind, and so is a tag that
// the header already uses. No stream error is set, so the writer can go on.
TEST_F(ExchangeStreamItems, RepeatedTagIsRefusedAndTheStreamStaysSound) {
  const auto path = TempPath("repeat.zef");
  const auto content = [](ExchangeStream& s) {
    double first = 1.0, second = 2.0;
    EXPECT_TRUE(ExchangeDouble(s, first, 9));
    EXPECT_FALSE(ExchangeDouble(s, second, 9));
    std::string text = "x";
    EXPECT_FALSE(ExchangeString(s, text, 9));
    EXPECT_FALSE(ExchangeString(s, text, kTagMagic));
    EXPECT_EQ(s.error(), kStreamNoError);
  };
  const ByteVector file = WriteFileStream(path, kForms[0], nullptr, content);
  const ByteVector memory = WriteMemoryStream(kForms[0], nullptr, content);
  EXPECT_EQ(file, memory);
  // The 124 header bytes, one 20-byte double record and the end word: the refused items left no
  // bytes behind, and the count agrees.
  ASSERT_EQ(file.size(), 124u + 20 + 4);
  EXPECT_EQ(ReadU64(file, 16), file.size());
  FileExchangeStream reader(path, kStreamRead, nullptr, nullptr, kStreamDefaultVersion);
  double d = 0.0;
  EXPECT_TRUE(ExchangeDouble(reader, d, 9));
  EXPECT_EQ(d, 1.0);
}

TEST_F(ExchangeStreamItems, UpdateModeReadsAndRewritesTheEnd) {
  const auto path = TempPath("update.zef");
  const ByteVector written = WriteFileStream(path, kForms[1], kEdgeStreamType, [](ExchangeStream& s) {
    double d = 4.0;
    ExchangeDouble(s, d, 1);
  });
  {
    FileExchangeStream update(path, kStreamUpdate, kEdgeStreamType, nullptr, kStreamDefaultVersion);
    ASSERT_EQ(update.error(), kStreamNoError);
    double d = 0.0;
    EXPECT_TRUE(ExchangeDouble(update, d, 1));
    EXPECT_EQ(d, 4.0);
    // Checked while the stream is still open. Its destructor runs at the end of this block, before
    // the bytes are compared, so the comparison covers what an update leaves on disk.
    EXPECT_EQ(GetStreamByteSize(update), static_cast<std::int64_t>(written.size()));
  }
  EXPECT_EQ(ReadFileBytes(path), written);
}

// A file whose write fails part-way never takes the place of the file it was to replace:
// the old file keeps its bytes, a new name gets no file, and nothing is left beside them.
TEST_F(ExchangeStreamItems, FailedWriteLeavesTheOldFileAndNoPartOfTheNewOne) {
  // A folder of its own, so that the files beside the two are this test's only.
  const auto folder = TempPath("folder");
  // Clears what an interrupted earlier run may have left, which would otherwise spoil the entry
  // count.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto old_path = folder / "kept.zef";
  const auto new_path = folder / "never.zef";
  {
    FileExchangeStream stream(old_path, kStreamWrite, kEdgeStreamType, nullptr, kStreamDefaultVersion);
    double d = 7.0;
    ASSERT_TRUE(ExchangeDouble(stream, d, 2));
    ASSERT_TRUE(stream.Close());
  }
  const ByteVector before = ReadFileBytes(old_path);
  ASSERT_GE(before.size(), 24u);
  const auto folder_entries = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  };
  // Counted after the first file is finished, so this is the state both failed writes must leave.
  const size_t entries_before = folder_entries();
  for (const auto& path : {old_path, new_path}) {
    SCOPED_TRACE(path.string());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails instead and the stream can report it.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without special rights. The array
    // below holds 4096 * 8 = 32768 bytes, far above 1024.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results live outside the block, so they can be checked after the stream is gone and the
    // limit is lifted.
    int error = kStreamNoError;
    bool closed = true;
    {
      FileExchangeStream stream(path, kStreamWrite, kEdgeStreamType, nullptr, kStreamDefaultVersion);
      std::vector<double> big(4096, 1.0);
      // The result is not checked here; the failure has to show in the next item and in Close.
      ExchangeDoubleArray(stream, big, 1);
      double d = 1.0;
      EXPECT_FALSE(ExchangeDouble(stream, d, 2));
      // Close comes before the error is read, so a failure on closing is included.
      closed = stream.Close();
      error = stream.error();
    }
    // Limit and handler are restored before the checks, so that neither affects what the test
    // program writes from here on.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(error, kStreamIoError);
  }
  EXPECT_EQ(ReadFileBytes(old_path), before);
  EXPECT_FALSE(std::filesystem::exists(new_path));
  // Catches a partial file under another name, which the checks on the two known paths would miss.
  EXPECT_EQ(folder_entries(), entries_before) << "a temporary file was left behind";
  std::filesystem::remove_all(folder);
}

TEST_F(ExchangeStreamItems, WideFileNames) {
  // The directory part is plain ASCII; the file's own name is not.
  const std::string directory = TempPath("").string();
  // Widens the directory byte by byte, which is right only while it is plain ASCII.
  const std::wstring name = std::wstring(directory.begin(), directory.end()) + L"\u00e9t\u00e9\U0001F600.zef";
  {
    auto writer =
        ConstructFileExchangeStream(name.c_str(), kStreamWrite, kEdgeStreamType, nullptr, kStreamDefaultVersion);
    ASSERT_EQ(writer->error(), kStreamNoError);
    double d = 8.0;
    EXPECT_TRUE(ExchangeDouble(*writer, d, 1));
  }
  auto reader = ConstructFileExchangeStream(name.c_str(), kStreamRead, kEdgeStreamType, nullptr, kStreamDefaultVersion);
  double d = 0.0;
  EXPECT_TRUE(ExchangeDouble(*reader, d, 1));
  EXPECT_EQ(d, 8.0);
  // The name on disk is UTF-8: each accented letter takes two bytes and the last character four.
  EXPECT_TRUE(std::filesystem::exists(directory + "\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80.zef"));
  // A null name still gives a stream object, with the open error set, so the caller need not test
  // the pointer.
  const wchar_t* null_name = nullptr;
  EXPECT_EQ(ConstructFileExchangeStream(null_name, kStreamRead, nullptr, nullptr, kStreamDefaultVersion)->error(),
            kStreamOpenError);
  // 0x7FFFFFFF is above 0x10FFFF, the highest Unicode code point, so it has no UTF-8 form. The
  // open error must come even for writing, where a missing file is no obstacle.
  const wchar_t unencodable[] = {L'a', static_cast<wchar_t>(0x7FFFFFFF), 0};
  EXPECT_EQ(ConstructFileExchangeStream(unencodable, kStreamWrite, nullptr, nullptr, kStreamDefaultVersion)->error(),
            kStreamOpenError);
}

// The error object depends on the kind of stream. Count mode lets both be made without a block or
// a file, and addresses are compared because the same shared objects must be returned.
TEST_F(ExchangeStreamItems, ErrorObjectsNameTheKindOfStream) {
  MemoryExchangeStream memory(nullptr, kStreamCount, nullptr, nullptr, kStreamDefaultVersion);
  FileExchangeStream file(TempPath("none.zef"), kStreamCount, nullptr, nullptr, kStreamDefaultVersion);
  EXPECT_EQ(&file.GetErrorObject(), &xGeneric::g_CFileErrorOrInvalidStream);
  EXPECT_EQ(&memory.GetErrorObject(), &xGeneric::g_CInvalidStream);
}

}  // namespace
}  // namespace stream_test

// Context streams: round trips through memory and files, the record layout, the old
// headers and versions, the legacy filter types, and refused streams.
#include "context/context_persistence.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "context/edge_context.h"
#include "framework/exchange_stream_memory.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/context_test_support.h"

namespace {

// Stored for a setting that was never changed, and also passed as the version to ask for the
// default one.
constexpr double kDefault = 268435456.0;
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;

// ---- A small reader of the stream bytes, independent of the stream classes ----

struct Record {
  // One entry of the stream. data holds only the payload; the size field in front of it is read
  // and dropped by Parse.
  uint32_t tag;
  std::vector<unsigned char> data;
};

// width is the number of bytes in a size field, 8 or 4. header stays empty unless the stream opens
// with the word for the text header.
struct Parsed {
  uint32_t first_word = 0;
  std::string header;
  int width = 8;
  std::vector<Record> records;
};

// Copies byte by byte, because records follow each other without padding and a value may start at
// an unaligned address.
template <typename T>
T Read(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Expects a well-formed stream. The first word decides the layout: 0x98765432 means 8-byte sizes,
// anything else 4-byte ones, and 0x22222222 is followed by a zero-terminated text. Then come
// records of tag, size and payload; a double in the 8-byte form takes 4 + 8 + 8 = 20 bytes.
Parsed Parse(const std::vector<unsigned char>& bytes) {
  Parsed out;
  size_t at = 0;
  out.first_word = Read<uint32_t>(bytes.data());
  at = 4;
  out.width = out.first_word == 0x98765432u ? 8 : 4;
  if (out.first_word == 0x22222222u) {
    while (bytes[at] != 0) out.header.push_back(static_cast<char>(bytes[at++]));
    ++at;
  }
  while (at + 4 <= bytes.size()) {
    Record r{Read<uint32_t>(&bytes[at]), {}};
    at += 4;
    // The end tag carries no size, so it must be caught before one is read. Stopping here also
    // lets a block be larger than its stream, as the tests with fixed-size blocks need.
    if (r.tag == 0xFFFFFFFFu) {
      out.records.push_back(r);
      break;
    }
    const uint64_t size = out.width == 8 ? Read<uint64_t>(&bytes[at]) : Read<uint32_t>(&bytes[at]);
    at += static_cast<size_t>(out.width);
    r.data.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    at += static_cast<size_t>(size);
    out.records.push_back(r);
  }
  return out;
}

// Gives the first record with the tag, or null. The pointer leads into p, so p must outlive it.
const Record* Find(const Parsed& p, uint32_t tag) {
  for (const Record& r : p.records)
    if (r.tag == tag) return &r;
  return nullptr;
}

// A missing record fails the test. A record that is not 8 bytes long only gives -1.0, which the
// caller's comparison then has to catch.
double DoubleAt(const Parsed& p, uint32_t tag) {
  const Record* r = Find(p, tag);
  EXPECT_NE(nullptr, r) << std::hex << tag;
  return r != nullptr && r->data.size() == 8 ? Read<double>(r->data.data()) : -1.0;
}

std::string StringAt(const Parsed& p, uint32_t tag) {
  const Record* r = Find(p, tag);
  if (r == nullptr) return "<none>";
  return std::string(reinterpret_cast<const char*>(r->data.data()) + p.width);
}

// ---- Helpers on contexts ----

int Set(EdgeContext& c, uint64_t type, double v) { return AccessContextValue(c, type, &v, 128); }
// The last argument picks the direction: 64 reads into v, while the 128 used by Set writes.
double Get(EdgeContext& c, uint64_t type) {
  double v = 0.0;
  AccessContextValue(c, type, &v, 64);
  return v;
}

// Works in two passes: with a null target the first only measures, the second writes into a block
// of exactly that size. Both must report the same size, or the block would be too small or partly
// unwritten.
std::vector<unsigned char> SaveToMemory(EdgeContext& c, double version = kDefault) {
  const int64_t size = SaveContextToStream(c, nullptr, 7, version);
  EXPECT_GT(size, 0);
  // Filled with a value other than zero, so that bytes the writer skips do not pass for written
  // zeros.
  std::vector<unsigned char> block(static_cast<size_t>(size), 0xCD);
  EXPECT_EQ(size, SaveContextToStream(c, block.data(), kStreamTypeMemory, version));
  return block;
}

// The tags a context writes, in order, as the record table lists them; C marks
// crest-only rows and K the contour-only row.
struct Row {
  // Only the low 16 bits; in the stream the tag is 0xFFFF0000 with this value set in it.
  uint32_t tag;
  char only;
};
// The order matters, since the layout test compares the whole sequence. Of the 103 rows a contour
// context writes 101, leaving out the two marked C, and a crest context 102, leaving out the one
// marked K.
const std::vector<Row> kRows = {
    {0x02, 0},   {0x59, 0}, {0x18, 0}, {0x0C, 0}, {0x79, 0}, {0x15, 'C'}, {0x14, 0}, {0x37, 0}, {0x23, 0}, {0x25, 0},
    {0x24, 0},   {0x26, 0}, {0x09, 0}, {0x03, 0}, {0x05, 0}, {0x04, 0},   {0x06, 0}, {0x55, 0}, {0x07, 0}, {0x08, 0},
    {0x28, 0},   {0x29, 0}, {0x2A, 0}, {0x2B, 0}, {0x42, 0}, {0x43, 0},   {0x49, 0}, {0x44, 0}, {0x45, 0}, {0x46, 0},
    {0x47, 0},   {0x48, 0}, {0x4C, 0}, {0x4A, 0}, {0x7A, 0}, {0x7B, 0},   {0x4B, 0}, {0x4E, 0}, {0x0A, 0}, {0x0B, 0},
    {0x17, 'C'}, {0x20, 0}, {0x21, 0}, {0x34, 0}, {0x35, 0}, {0x57, 0},   {0x58, 0}, {0x1D, 0}, {0x6D, 0}, {0x19, 0},
    {0x1B, 0},   {0x1C, 0}, {0x1E, 0}, {0x2C, 0}, {0x61, 0}, {0x62, 0},   {0x63, 0}, {0x7D, 0}, {0x7E, 0}, {0x64, 0},
    {0x65, 0},   {0x66, 0}, {0x67, 0}, {0x68, 0}, {0x69, 0}, {0x6A, 0},   {0x6F, 0}, {0x70, 0}, {0x71, 0}, {0x72, 0},
    {0x73, 0},   {0x74, 0}, {0x75, 0}, {0x2D, 0}, {0x0D, 0}, {0x0E, 0},   {0x78, 0}, {0x76, 0}, {0x77, 0}, {0x3B, 0},
    {0x3C, 0},   {0x3D, 0}, {0x3E, 0}, {0x6C, 0}, {0x0F, 0}, {0x7C, 'K'}, {0x1A, 0}, {0x7F, 0}, {0x10, 0}, {0x11, 0},
    {0x12, 0},   {0x13, 0}, {0x5A, 0}, {0x5B, 0}, {0x5C, 0}, {0x5E, 0},   {0x5D, 0}, {0x4F, 0}, {0x50, 0}, {0x51, 0},
    {0x52, 0},   {0x53, 0}, {0x54, 0}};

// Settings that differ from the defaults, valid on both kinds.
void SetMany(EdgeContext& c) {
  // Control 10 takes a different value for each kind, and the settings after the table exist for
  // one kind only.
  const bool crest = c.kind == kCrestKind;
  const std::vector<std::pair<uint64_t, double>> values = {
      {2077, 1500.0},    {888, kEnable},   {1111, 5.0},
      {70, kEnable},     {51, kDisable},   {10, crest ? 4001.0 : 4000.0},
      {11, kEnable},     {13, kEnable},    {61, kEnable},
      {26, 12.5},        {33, 21.0},       {3001, 3.5},
      {3002, 9.25},      {44, 2.5},        {45, 30.0},
      {38, 70.0},        {46, 67.0},       {91, -1.0},
      {53, 16777312.0},  {54, 7.0},        {94, 0.5},
      {95, 0.75},        {106, 4.0},       {108, 62.5},
      {109, 7.0},        {122, 4194304.0}, {368, 16.0},
      {1046, 9437194.0}, {3000, 25.0},     {0x10200, 128.0},
      {62, 45.0},        {63, 16.0},       {90, -90.0},
      {92, 90.0},        {3072, kEnable},  {6, kEnable},
      {1, kDisable},     {87, kEnable},    {17408, kEnable}};
  for (const auto& [type, value] : values) EXPECT_EQ(1, Set(c, type, value)) << type;
  if (crest) {
    EXPECT_EQ(1, Set(c, 4, 128.0));
    EXPECT_EQ(1, Set(c, 28, kEnable));
  } else {
    EXPECT_EQ(1, Set(c, 4096, 1.0));
  }
  // These two fill sort keys: the first makes feature 3072 key 0 with direction 0, the second
  // makes feature 6 key 2 with direction 1. Both features were enabled in the table above.
  EXPECT_EQ(0, Set(c, 3072 + 0x2000000 + 0x8000000, kEnable));
  EXPECT_EQ(0, Set(c, 6 + 0x6000000, kEnable));
}

// Gives 0 when the context has no mask, because id starts at 0.
uint64_t MaskOf(EdgeContext& c) {
  uint64_t id = 0;
  AccessContextMask(c, &id, 64);
  return id;
}

std::vector<unsigned char> Pixels(uint64_t id, int64_t w, int64_t h) {
  std::vector<unsigned char> p(static_cast<size_t>(w * h));
  ZavBufferGet2d(static_cast<ZavId>(id), 0, 0, w, h, p.data());
  return p;
}

// Gives the context a mask in which every third pixel is 9, so a round trip has a pattern to
// compare and not a uniform image.
void GiveMask(EdgeContext& c, int64_t w, int64_t h) {
  const ZavId id = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, 8, 20, nullptr);
  std::vector<unsigned char> p(static_cast<size_t>(w * h), 0);
  for (size_t i = 0; i < p.size(); i += 3) p[i] = 9;
  ZavBufferPut2d(id, 0, 0, w, h, p.data());
  uint64_t u = static_cast<uint64_t>(id);
  EXPECT_EQ(0, AccessContextMask(c, &u, 128));
  // The caller's buffer goes away at once, so the mask pixels that later tests read must come from
  // a buffer the context holds itself.
  ZavBufferFree(id);
}

// Goes through the context's own record table, so a setting added there is compared too. The sort
// arrays are compared apart from it.
void ExpectSameSettings(EdgeContext& a, EdgeContext& b) {
  EXPECT_EQ(a.kind, b.kind);
  for (const ContextRecord& r : ContextStreamRecords()) {
    // 0 means that the record belongs to both kinds; a record of the other kind is left out
    // because this context does not have it.
    if (r.only_kind != 0 && r.only_kind != a.kind) continue;
    EXPECT_EQ(Get(a, r.control_type), Get(b, r.control_type)) << "control " << std::hex << r.control_type;
  }
  EXPECT_EQ(a.sort_codes, b.sort_codes);
  EXPECT_EQ(a.sort_directions, b.sort_directions);
}

// The process number keeps test processes that run at the same time from writing to each other's
// file.
std::wstring TempName(const char* stem) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zedge_" + std::string(stem) + "_" + std::to_string(::getpid()) + ".zes");
  return path.wstring();
}

class ContextStream : public PlatformFixture<::testing::TestWithParam<int64_t>> {};

TEST_P(ContextStream, MemoryRoundTripGivesBackEverySettingAndTheMask) {
  const int64_t kind = GetParam();
  EdgeContext a(kDefaultSystem, kind);
  SetMany(a);
  GiveMask(a, 7, 5);
  const std::vector<unsigned char> block = SaveToMemory(a);
  // Into a context of the other kind, which takes the stored kind and a new engine.
  EdgeContext b(kDefaultSystem, kind == kContourKind ? kCrestKind : kContourKind);
  // The stream also holds this control, with 62.5, so the 12.0 must be gone after the restore.
  Set(b, 108, 12.0);
  Set(b, 111, 4.0);  // not saved: stays on the explicit-set list across the kind change
  int64_t size = 0;
  ASSERT_TRUE(RestoreContextFromStream(b, const_cast<unsigned char*>(block.data()), kStreamTypeMemory, &size));
  EXPECT_EQ(static_cast<int64_t>(block.size()), size);
  ExpectSameSettings(a, b);
  EXPECT_EQ(3072, b.sort_codes[0]);
  EXPECT_EQ(0, b.sort_directions[0]);
  EXPECT_EQ(6, b.sort_codes[2]);
  EXPECT_EQ(1, b.sort_directions[2]);
  // Checks the engine's own field as well: the change of kind gives the context a new engine, and
  // the restored value has to reach that one.
  EXPECT_EQ(62.5, b.engine->smoothness);
  ASSERT_NE(0u, MaskOf(b));
  // Different identifiers with equal pixels: the restored mask is a buffer of its own and not a
  // reference to the one in the saving context.
  EXPECT_NE(MaskOf(a), MaskOf(b));
  EXPECT_EQ(Pixels(MaskOf(a), 7, 5), Pixels(MaskOf(b), 7, 5));
  // Controls 29 and 30 give the width and height of the mask, here 7 and 5.
  EXPECT_EQ(7.0, Get(b, 29));
  EXPECT_EQ(5.0, Get(b, 30));
  EXPECT_TRUE(b.OnExplicitSetList(111));
}

// Saves once through the plain file call, then once for each version to the same name, each save
// replacing the last. The size must agree in three places: the save's answer, the file on disk and
// the restore's report.
TEST_P(ContextStream, FileRoundTripInEveryVersionForm) {
  const int64_t kind = GetParam();
  EdgeContext a(kDefaultSystem, kind);
  SetMany(a);
  GiveMask(a, 4, 4);
  const std::wstring name = TempName(kind == kContourKind ? "contour_ctx" : "crest_ctx");
  ASSERT_TRUE(SaveContextToFile(a, name.c_str()));
  {
    EdgeContext b(kDefaultSystem, kContourKind);
    ASSERT_TRUE(RestoreContextFromFile(b, name.c_str()));
    ExpectSameSettings(a, b);
    EXPECT_EQ(Pixels(MaskOf(a), 4, 4), Pixels(MaskOf(b), 4, 4));
  }
  // Covers each form of the stream start: 7.5 gives the text header, 8.9 the first word
  // 0x87654321, and 9.0 and 10.5 the form with 8-byte sizes.
  for (double version : {7.5, 8.9, 9.0, 10.5}) {
    SCOPED_TRACE(version);
    const int64_t size = SaveContextToStream(a, const_cast<wchar_t*>(name.c_str()), kStreamTypeFile, version);
    ASSERT_GT(size, 0);
    EXPECT_EQ(static_cast<uintmax_t>(size), std::filesystem::file_size(name));
    EdgeContext b(kDefaultSystem, kCrestKind);
    int64_t read_size = 0;
    ASSERT_TRUE(RestoreContextFromStream(b, const_cast<wchar_t*>(name.c_str()), kStreamTypeFileDefault, &read_size));
    EXPECT_EQ(size, read_size);
    ExpectSameSettings(a, b);
  }
  std::filesystem::remove(name);
  // The file is gone by now, so the restore has to answer false.
  EdgeContext c(kDefaultSystem, kContourKind);
  EXPECT_FALSE(RestoreContextFromFile(c, name.c_str()));
}

TEST_P(ContextStream, RecordLayoutOfANewContext) {
  const int64_t kind = GetParam();
  EdgeContext c(kDefaultSystem, kind);
  const Parsed p = Parse(SaveToMemory(c));
  EXPECT_EQ(0x98765432u, p.first_word);
  EXPECT_EQ(10.5, DoubleAt(p, 0xFFFFFFFA));
  EXPECT_EQ("ZAV EDGE STREAM", StringAt(p, 0xFFFFFFF9));
  EXPECT_EQ("CONTEXT EDGE EXTRACTOR EXCHANGE STREAM", StringAt(p, 0xFFFFFFF8));
  // The object name under tag 50 belongs to versions before 9; the current form carries it only
  // under 0xFFFFFFF8.
  EXPECT_EQ(nullptr, Find(p, 50));
  std::vector<uint32_t> content;
  for (const Record& r : p.records)
    if ((r.tag >> 16) == 0xFFFF && r.tag != 0xFFFFFFFFu && r.tag < 0xFFFFFFF0u) content.push_back(r.tag);
  std::vector<uint32_t> expected;
  for (const Row& row : kRows) {
    if (row.only == 'C' && kind != kCrestKind) continue;
    if (row.only == 'K' && kind != kContourKind) continue;
    expected.push_back(0xFFFF0000u | row.tag);
  }
  EXPECT_EQ(expected, content);
  EXPECT_EQ(kind == kContourKind ? 101u : 102u, content.size());
  // A new context stores its real kind, 0 for the six sort records, since no key is set, and the
  // default marker for the rest. A setting left alone is thus saved as "default" and not as the
  // value it currently stands for.
  for (uint32_t tag : content) {
    const double v = DoubleAt(p, tag);
    if (tag == 0xFFFF0002)
      EXPECT_EQ(static_cast<double>(kind), v);
    else if (tag >= 0xFFFF004F && tag <= 0xFFFF0054)
      EXPECT_EQ(0.0, v) << std::hex << tag;
    else
      EXPECT_EQ(kDefault, v) << std::hex << tag;
  }
  EXPECT_EQ(0xFFFFFFFFu, p.records.back().tag);
  // With a mask, its image is the last record.
  GiveMask(c, 3, 2);
  // The mask comes after the settings and directly before the end tag, hence the last record but
  // one.
  const Parsed with_mask = Parse(SaveToMemory(c));
  ASSERT_GE(with_mask.records.size(), 2u);
  EXPECT_EQ(0xFFFF0031u, with_mask.records[with_mask.records.size() - 2].tag);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ContextStream, ::testing::Values(kContourKind, kCrestKind));

// Inherits a parameterized fixture but is used with TEST_F, so its tests must not call GetParam;
// each picks the kinds it needs.
class ContextStreamForms : public ContextStream {};

TEST_F(ContextStreamForms, OldVersionsCarryTheHeaderTheNameAndTheLegacyFilterTypes) {
  struct Case {
    double version;
    uint32_t first_word;
    // The version found in the stream, which can differ from the one asked for: 7.5 is stored as
    // 7.0.
    double saved;
    bool name_under_50;
    bool legacy_values;
  };
  const Case cases[] = {
      {7.5, 0x22222222u, 7.0, true, true}, {8.9, 0x87654321u, 8.9, true, true}, {9.0, 0x98765432u, 9.0, false, false}};
  // 0x900007..0x90000A and the values older streams stored for them.
  const double filters[][2] = {{9437191.0, 2148532231.0},
                               {9437192.0, 2148532232.0},
                               {9437193.0, 2148532233.0},
                               {9437194.0, 2148532234.0},
                               {2050.0, 2050.0}};
  for (const Case& k : cases) {
    for (const auto& f : filters) {
      SCOPED_TRACE(::testing::Message() << k.version << " filter " << f[0]);
      // The filter type is saved in its older number below version 9, for example 0x900007 as
      // 0x80100007, and must come back as the current number. 2050 has no older form and passes
      // through unchanged in each version.
      EdgeContext c(kDefaultSystem, kContourKind);
      ASSERT_EQ(1, Set(c, 1046, f[0]));
      const std::vector<unsigned char> block = SaveToMemory(c, k.version);
      const Parsed p = Parse(block);
      EXPECT_EQ(k.first_word, p.first_word);
      if (k.first_word == 0x22222222u) {
        EXPECT_EQ("CONTEXT EDGE EXTRACTOR 7.2 EXCHANGE FILE", p.header);
        // This record appears along with the text header and is checked only for that form.
        EXPECT_EQ(1.0, DoubleAt(p, 0xFFFFFFFE));
      }
      EXPECT_EQ(k.saved, DoubleAt(p, 0xFFFFFFFA));
      EXPECT_EQ(k.name_under_50 ? "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM" : "<none>", StringAt(p, 50));
      EXPECT_EQ(k.legacy_values ? f[1] : f[0], DoubleAt(p, 0xFFFF000D));
      // Restored into the other kind, so the value cannot have been there before the stream was
      // read.
      EdgeContext back(kDefaultSystem, kCrestKind);
      ASSERT_TRUE(RestoreContextFromStream(back, const_cast<unsigned char*>(block.data()), kStreamTypeMemory, nullptr));
      EXPECT_EQ(f[0], Get(back, 1046));
    }
  }
}

TEST_F(ContextStreamForms, AStreamUnderTheCurrentHeaderTextIsRead) {
  EdgeContext a(kDefaultSystem, kCrestKind);
  SetMany(a);
  // Larger than the stream needs and filled with zeros; reading stops at the end tag, so the rest
  // does not matter.
  std::vector<unsigned char> block(8192, 0);
  {
    auto stream =
        ConstructMemoryExchangeStream(block.data(), kStreamWrite, kEdgeStreamType, kContextHeaderCurrent, 7.0);
    // Writes the fields straight to a stream built by hand, because the save call would choose the
    // older header text for a version this low. The stream is destroyed at the end of the scope,
    // before the block is read.
    ASSERT_TRUE(WriteContextFields(a, *stream, kStreamTypeMemory));
  }
  EXPECT_EQ(0x22222222u, Parse(block).first_word);
  EXPECT_EQ(kContextHeaderCurrent, Parse(block).header);
  EdgeContext b(kDefaultSystem, kContourKind);
  ASSERT_TRUE(RestoreContextFromStream(b, block.data(), kStreamTypeMemory, nullptr));
  ExpectSameSettings(a, b);
}

// Writes a hand-made context stream: the object name, then the given records.
template <typename Fill>
std::vector<unsigned char> HandMade(const char* object_name, Fill fill) {
  // A fixed block with room for the few small records the tests put in; fill must not write more
  // than fits.
  std::vector<unsigned char> block(4096, 0);
  auto stream =
      ConstructMemoryExchangeStream(block.data(), kStreamWrite, kEdgeStreamType, nullptr, kStreamDefaultVersion);
  std::string name = object_name;
  ExchangeString(*stream, name, kTagObjectName);
  fill(*stream);
  // The stream works on a pointer into block, so it has to be finished before block is handed to
  // the caller.
  stream.reset();
  return block;
}

// What a stream leaves out must stay as it was. The context therefore gets a mask, a first sort
// key and a smoothness beforehand, and the hand-made stream brings only a second sort key and a
// zero.
TEST_F(ContextStreamForms, MaskRecordsSortKeyZerosAndMissingKind) {
  EdgeContext c(kDefaultSystem, kContourKind);
  GiveMask(c, 5, 3);
  ASSERT_EQ(1, Set(c, 57, kEnable));
  ASSERT_EQ(1, Set(c, 34 + 0x2000000, kEnable));
  ASSERT_EQ(1, Set(c, 108, 20.0));
  const uint64_t mask = MaskOf(c);
  // No kind record: the other settings keep their values; no mask record: the mask stays;
  // 0 under a sort-key record sets nothing.
  auto keys = HandMade(kContextObjectName, [](ExchangeStream& s) {
    double zero = 0.0, feature = 57.0;
    ExchangeDouble(s, zero, 0xFFFF0052);
    ExchangeDouble(s, feature, 0xFFFF0050);
  });
  ASSERT_TRUE(RestoreContextFromStream(c, keys.data(), kStreamTypeMemory, nullptr));
  // Key 0 keeps feature 34, which was set before the restore; only key 1 is taken from the stream.
  EXPECT_EQ(34, c.sort_codes[0]);
  EXPECT_EQ(57, c.sort_codes[1]);
  EXPECT_EQ(0, c.sort_directions[1]);
  EXPECT_EQ(20.0, Get(c, 108));
  EXPECT_EQ(mask, MaskOf(c));
  // An empty image under the mask tag clears the mask.
  auto empty = HandMade(kContextObjectName, [](ExchangeStream& s) {
    // Buffer 0 writes a record that is present but empty. This differs from no record at all,
    // which left the mask in place above.
    BufferId none = 0;
    ExchangeImageBuffer(s, none, 0xFFFF0031);
  });
  ASSERT_TRUE(RestoreContextFromStream(c, empty.data(), kStreamTypeMemory, nullptr));
  EXPECT_EQ(0u, MaskOf(c));
  EXPECT_EQ(0.0, Get(c, 29));
}

// The three tags after the kind are absent from kRows: the context still reads them but does not
// write them. The stored kind 2049 also turns the contour context into a crest one, which control
// 28 needs.
TEST_F(ContextStreamForms, ReaderOnlyTagsOfOlderStreamsApply) {
  auto old = HandMade(kContextObjectName, [](ExchangeStream& s) {
    double kind = 2049.0, enable = kEnable;
    ExchangeDouble(s, kind, 0xFFFF0002);
    ExchangeDouble(s, enable, 0xFFFF0016);  // auxiliary output, older tag
    ExchangeDouble(s, enable, 0xFFFF001F);  // group 259
    ExchangeDouble(s, enable, 0xFFFF0022);  // group 257
  });
  EdgeContext c(kDefaultSystem, kContourKind);
  ASSERT_TRUE(RestoreContextFromStream(c, old.data(), kStreamTypeMemory, nullptr));
  EXPECT_EQ(kCrestKind, c.kind);
  EXPECT_EQ(kEnable, Get(c, 28));
  // The two group records together switch on these six features, so enabling a group through the
  // stream must reach its members.
  for (uint64_t f : {34, 35, 6, 7, 8, 9}) EXPECT_EQ(kEnable, Get(c, f)) << f;
}

// Four refusals: an object name of another type, an unknown kind, bytes that are no stream, and a
// null pointer. Kind, smoothness and change counter are compared after all of them.
TEST_F(ContextStreamForms, ForeignAndBrokenStreamsAreRefusedBeforeAnyChange) {
  EdgeContext c(kDefaultSystem, kContourKind);
  ASSERT_EQ(1, Set(c, 108, 20.0));
  // Read after the setting above, whose own change must not count in the comparison.
  const uint64_t counter = c.change_counter;
  auto result = HandMade("RESULT EDGE EXTRACTOR EXCHANGE STREAM", [](ExchangeStream& s) {
    double kind = 2049.0, smooth = 70.0;
    ExchangeDouble(s, kind, 0xFFFF0002);
    ExchangeDouble(s, smooth, 0xFFFF000E);
  });
  EXPECT_FALSE(RestoreContextFromStream(c, result.data(), kStreamTypeMemory, nullptr));
  // The object name is right this time, so only the unknown kind 3000 can cause the refusal.
  auto odd_kind = HandMade(kContextObjectName, [](ExchangeStream& s) {
    double kind = 3000.0;
    ExchangeDouble(s, kind, 0xFFFF0002);
  });
  EXPECT_FALSE(RestoreContextFromStream(c, odd_kind.data(), kStreamTypeMemory, nullptr));
  std::vector<unsigned char> garbage(64, 0x5A);
  EXPECT_FALSE(RestoreContextFromStream(c, garbage.data(), kStreamTypeMemory, nullptr));
  EXPECT_FALSE(RestoreContextFromStream(c, nullptr, kStreamTypeMemory, nullptr));
  EXPECT_EQ(kContourKind, c.kind);
  EXPECT_EQ(20.0, Get(c, 108));
  EXPECT_EQ(counter, c.change_counter);
}

TEST_F(ContextStreamForms, MeasuringMatchesTheMemorySizeAndTheSizeInquiry) {
  EdgeContext c(kDefaultSystem, kCrestKind);
  SetMany(c);
  GiveMask(c, 11, 3);
  // With a null target and a type that is no real stream type, such as 12345 here or 7 in
  // SaveToMemory, the call only measures.
  const int64_t measured = SaveContextToStream(c, nullptr, 12345, kDefault);
  const std::vector<unsigned char> block = SaveToMemory(c);
  EXPECT_EQ(static_cast<int64_t>(block.size()), measured);
  // Control 5061 must give the same size without a save, and the stream stores it once more in its
  // own record under 0xFFFFFFFB.
  EXPECT_EQ(static_cast<double>(measured), Get(c, 5061));
  const Parsed p = Parse(block);
  EXPECT_EQ(static_cast<double>(measured), static_cast<double>(Read<int64_t>(Find(p, 0xFFFFFFFB)->data.data())));
  // With the memory type a null target counts as a failed save and not as measuring, hence 0.
  EXPECT_EQ(0, SaveContextToStream(c, nullptr, kStreamTypeMemory, kDefault));
}

// Reading turns the older number into the current one and writing does the reverse. It applies to
// the filter tag alone, in the tried versions 0.0, 7.0 and 8.9 but not at -1.0, 8.95 or 9.0, and a
// value that is already in the target form or unknown stays as it is.
TEST(LegacyFilterTypes, TranslationOnlyForTheFilterTypeOfOldVersions) {
  EdgeVersionTranslator t;
  struct Case {
    double version;
    bool read;
    uint32_t tag;
    double in;
    double out;
  };
  const Case cases[] = {
      {8.9, true, 0xFFFF000D, 2148532231.0, 9437191.0},
      {7.0, true, 0xFFFF000D, 2148532234.0, 9437194.0},
      {0.0, true, 0xFFFF000D, 2148532233.0, 9437193.0},
      {8.9, false, 0xFFFF000D, 9437192.0, 2148532232.0},
      {9.0, true, 0xFFFF000D, 2148532231.0, 2148532231.0},
      {8.9, true, 0xFFFF000E, 2148532231.0, 2148532231.0},
      {8.9, true, 0xFFFF000D, 2050.0, 2050.0},
      {8.9, false, 0xFFFF000D, 2148532231.0, 2148532231.0},
      {-1.0, true, 0xFFFF000D, 2148532231.0, 2148532231.0},
      {8.95, false, 0xFFFF000D, 9437191.0, 9437191.0},
  };
  for (const Case& k : cases) {
    // One translator serves all the cases, so both the version and the direction have to be set
    // again for each.
    t.stream_version = k.version;
    t.read_flag = k.read;
    double v = k.in;
    t.TranslateDouble(k.tag, v);
    EXPECT_EQ(k.out, v) << k.version << " " << k.in;
  }
}

}  // namespace

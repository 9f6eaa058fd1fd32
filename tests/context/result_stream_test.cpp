// The result stream: its bytes against a hand-built stream, what a save leaves behind, round
// trips of hand-made results, saved image slots, and streams a reader must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <variant>

#include "framework/exchange_stream_test_support.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "result/neighbour_grid.h"
#include "result/result_state.h"
#include "context/result_stream.h"
#include "tests/result/result_fixtures.h"

namespace {

using stream_test::Bytes;
using stream_test::ByteVector;

// 2 to the 28th. A setting that was never set reads as this value, so a real setting stored as
// exactly this number cannot be told from an unset one. The neighbour maximum cases below probe
// both sides of it.
constexpr double kZDefault = 268435456.0;
// The save controls travel as doubles in items 99 to 101, so the two marks are doubles here as
// well.
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;
// The third argument of a save picks the target: kCount takes a null pointer and returns just the
// byte size, kMemory writes into a caller's block, and kFile takes a wide file name.
constexpr int64_t kMemory = 15120;
constexpr int64_t kFile = 25;
constexpr int64_t kCount = 5061;

// Sets the upper 16 bits and keeps the item number in the lower ones, so item 6 becomes
// 0xFFFF0006. The header records use 0xFFFFFFF8 and above, far from the small item numbers used
// here.
constexpr uint32_t Tag(uint32_t k) { return 0xFFFF0000u | k; }

// ASSERT_EQ returns from this helper alone. After a refused control the calling fixture or test
// goes on with the failure recorded.
void SetControl(EdgeResult& result, uint64_t control, double value) {
  ASSERT_EQ(AccessResultValue(result, control, 0x10000000, &value, nullptr, kResultSet, false), 1) << control;
}

// Two edges: label 1 with two edgels and two angle values, included; label 2 with one
// edgel, put by the caller and excluded. Only the per-edgel save control is on.
std::unique_ptr<EdgeResult> SmallResult() {
  // The references to both records are kept across the second AddEdge, so the fixture depends on
  // records staying where they are when the pool takes another edge.
  auto result = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
  result->edge_type = kEdgeTypeContour;
  EdgeSet& set = *result->edge_set;
  EdgeRecord& first = AddEdge(set, {{1.0, 2.0}, {3.0, 4.0}});
  EdgeRecord& second = AddEdge(set, {{5.0, 6.0}});
  // Two values for the two edgels of this edge. The counts must agree: a stream whose attribute
  // count differs from the edge's edgel count is refused.
  first.EnsureAttributes().slots[kAttributeSlotAngle] = {10.0, 20.0};
  second.put = kEdgePutByUser;
  // The 1 is a position in the pool, counted from 0, not a label; it names the edge with label 2.
  // The included lists follow these flags only once RebuildEdgeLists has run, so the order of the
  // two calls matters.
  SetEdgeIncluded(set, 1, false);
  RebuildEdgeLists(*result);
  result->last_low_threshold = 12.5;
  result->last_high_threshold = 30.0;
  // Control 98 shows up as item 100 of the stream and control 116 as item 34. One enabled save
  // control is enough for a save to write anything.
  SetControl(*result, 98, kEnable);
  SetControl(*result, 116, 3.5);
  return result;
}

Bytes& IntArray(Bytes& b, uint32_t k, std::initializer_list<uint64_t> values) {
  // The payload is an 8-byte element count followed by 8 bytes for each element. One value gives a
  // length of 16; an empty array still makes a record, with length 8 and count 0.
  b.Head(Tag(k), 8 + 8 * values.size()).W(values.size());
  for (uint64_t v : values) b.U64(v);
  return b;
}

// Same layout as IntArray, with the elements written as doubles. A coordinate list holds x and y
// in turn, so its count is twice the number of edgels.
Bytes& DoubleArray(Bytes& b, uint32_t k, std::initializer_list<double> values) {
  b.Head(Tag(k), 8 + 8 * values.size()).W(values.size());
  for (double v : values) b.F64(v);
  return b;
}

// The stream of SmallResult, record by record, in the current form.
ByteVector ExpectedSmallStream() {
  Bytes b(8);
  b.U32(0x98765432u);
  // The first record's value lies behind its 4-byte tag and 8-byte length. With the 4-byte mark in
  // front, the offset is 4 + 12 = 16, the same place the random-bytes test patches.
  const size_t count_offset = b.size() + 12;
  // The 0 in the first record holds the place of the total size, which is known only when
  // everything else has been appended.
  b.IntegerRecord(0xFFFFFFFBu, 0)
      .IntegerRecord(0xFFFFFFFDu, 0x22222222u)
      .DoubleRecord(0xFFFFFFFEu, 10.5)
      .StringRecord(0xFFFFFFFCu, "ZAV EXCHANGE STREAM")
      .DoubleRecord(0xFFFFFFFAu, 10.5)
      .StringRecord(0xFFFFFFF9u, "ZAV EDGE STREAM")
      .StringRecord(0xFFFFFFF8u, "RESULT EDGE EXTRACTOR EXCHANGE STREAM");
  // One edge is included, label 1. Items 21, 20 and 51 then run over both edges in pool order,
  // excluded ones too: labels 1 and 2, edgel counts 2 and 1, and put flags where 1 means extracted
  // and 0 means put by the caller.
  b.IntegerRecord(Tag(4), 1);
  IntArray(b, 5, {1});
  b.IntegerRecord(Tag(6), 2);
  IntArray(b, 21, {1, 2});
  IntArray(b, 20, {2, 1});
  IntArray(b, 51, {1, 0});
  // The edgel total is 2 + 1 = 3, so the flat position list holds 6 doubles. The reader cuts it up
  // again with the counts of item 20, hence the edges must follow each other in that same order.
  b.IntegerRecord(Tag(7), 3);
  DoubleArray(b, 8, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
  // Attribute values are stored sparsely: the labels of the edges that have them, how many each
  // has, then all values in a row. Edge 2 has no angles and is not listed.
  IntArray(b, 52, {1});
  IntArray(b, 53, {2});
  DoubleArray(b, 54, {10.0, 20.0});
  // These items have no elements for this result, yet they are written as empty arrays and not
  // left out.
  IntArray(b, 55, {});
  IntArray(b, 56, {});
  DoubleArray(b, 57, {});
  for (uint32_t k = 10; k <= 13; ++k) b.IntegerRecord(Tag(k), 0);
  // 2048 is the kind number of contour edges; crest edges use 2049, as the test on kind and
  // polarity shows.
  b.IntegerRecord(Tag(2), 2048).IntegerRecord(Tag(58), 0x11000000u);
  b.DoubleRecord(Tag(14), 12.5).DoubleRecord(Tag(15), 30.0);
  b.DoubleRecord(Tag(47), 1.0).DoubleRecord(Tag(48), 0.0).DoubleRecord(Tag(49), 1.0).DoubleRecord(Tag(50), 1.0);
  b.IntegerRecord(Tag(16), 9).DoubleRecord(Tag(17), -1.0).IntegerRecord(Tag(18), 0).IntegerRecord(Tag(37), 0);
  // Save controls and result settings never set read Z_DEFAULT, except the polarity
  // tolerance of item 43 (control 123): a new result holds 360, not its default 180.
  b.DoubleRecord(Tag(99), kZDefault).DoubleRecord(Tag(100), kEnable).DoubleRecord(Tag(101), kZDefault);
  // The items are not in numeric order: 38, 39 and 46 come last. The test compares whole byte
  // blocks, so the order of writing is as much a part of the format as the values.
  for (uint32_t k : {29, 30, 31, 32, 33, 34, 40, 41, 42, 43, 44, 45, 38, 39, 46})
    b.DoubleRecord(Tag(k), k == 34 ? 3.5 : (k == 43 ? 360.0 : kZDefault));
  b.End();
  // Patched after End, because the total counts the closing record too.
  b.PatchW(count_offset, b.size());
  return b.bytes();
}

// Saves in two passes. The first only measures, the second writes into a block of just that size
// and must return the same number, since a memory save is given no block length. A size of 0 skips
// the second pass and gives an empty block. The 0xCD fill makes bytes the writer skipped differ
// from zeros.
ByteVector SaveToMemory(EdgeResult& result, double version = kStreamDefaultVersion) {
  const int64_t size = SaveResultStream(result, nullptr, kCount, version);
  ByteVector block(static_cast<size_t>(size), 0xCD);
  if (size > 0) {
    EXPECT_EQ(SaveResultStream(result, block.data(), kMemory, version), size);
  }
  return block;
}

// What a reader can see of a result, to compare two of them.
struct Digest {
  // Needed apart from the labels: two results with the same edges can still differ in the label
  // the next edge would get.
  int64_t next_label = 0;
  std::vector<int64_t> labels, included_labels, counts;
  std::vector<uint32_t> put;
  std::vector<double> pixel, world;
  std::vector<std::vector<double>> angles, magnitudes;
  std::vector<std::vector<std::pair<int64_t, int64_t>>> segments;
  uint32_t edge_type = 0, subtype = 0, approximation_state = 0;
  double low = 0, high = 0, scale_x = 0, scale_y = 0;
  std::vector<double> settings;

  // Compares member by member, with plain == for doubles. A value that is not a number would make
  // a digest differ even from itself.
  bool operator==(const Digest&) const = default;
};

// Edges are taken in pool order, while included_labels keeps the order of the result's own list. A
// digest therefore notices both a moved edge and a changed sort order.
Digest DigestOf(EdgeResult& result) {
  Digest d;
  EdgeSet& set = *result.edge_set;
  d.next_label = set.next_label;
  d.included_labels = result.included_labels;
  for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    d.labels.push_back(edge.label);
    d.counts.push_back(edge.pixel_edgels.Count());
    d.put.push_back(edge.put);
    for (const EdgePoint& p : edge.pixel_edgels) d.pixel.insert(d.pixel.end(), {p.x, p.y});
    for (const EdgePoint& p : *edge.world_edgels) d.world.insert(d.world.end(), {p.x, p.y});
    // An edge without attributes and an edge with an empty slot both give an empty list, so the
    // digest does not tell them apart.
    d.angles.push_back(edge.attributes ? edge.attributes->slots[kAttributeSlotAngle] : std::vector<double>{});
    d.magnitudes.push_back(edge.attributes ? edge.attributes->slots[kAttributeSlotMagnitude] : std::vector<double>{});
    // Each edge gets an entry, even without an approximation, so that segments[i] and labels[i]
    // speak of the same edge.
    d.segments.emplace_back();
    if (edge.approximation)
      for (const ApproximationSegment& s : edge.approximation->segments)
        d.segments.back().emplace_back(s.vertex_start, s.vertex_end);
  }
  d.edge_type = result.edge_type;
  d.subtype = result.edge_subtype;
  d.approximation_state = result.approximation_state;
  d.low = result.last_low_threshold;
  d.high = result.last_high_threshold;
  d.scale_x = result.extraction_scale_x;
  d.scale_y = result.extraction_scale_y;
  // The values are stored by position in this list. The return value is not looked at: a control
  // that cannot be read keeps the 0.0 it starts with.
  for (uint64_t control : {19, 98, 99, 115, 116, 117, 118, 120, 121, 122, 123, 126, 256, 319, 320, 2048, 3203, 3204}) {
    double value = 0.0;
    AccessResultValue(result, control | 0x5000000000, 0x10000000, &value, nullptr, kResultGet, false);
    d.settings.push_back(value);
  }
  return d;
}

// On success the size reported by the reader must equal the whole block, which catches a reader
// that stops early or counts wrongly. After a refusal the size is not checked.
bool Restore(EdgeResult& result, ByteVector& block) {
  int64_t size = 0;
  const bool ok = RestoreResultFromStream(result, block.data(), kMemory, &size);
  if (ok) {
    EXPECT_EQ(size, static_cast<int64_t>(block.size()));
  }
  return ok;
}

class ResultStreamTest : public ::testing::Test {
 protected:
  // Platform state is reset on both sides of each test. The results a test owns are locals of its
  // body and are gone before TearDown runs.
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
  std::filesystem::path TempFile(const std::string& name) { return stream_test::TempPath(name); }
};

// The other save tests mostly compare one save with another and would miss an error that is the
// same in both. This one fixes the actual bytes, for a block and for a file.
TEST_F(ResultStreamTest, SmallResultIsWrittenAsTheHandBuiltStreamToMemoryFileAndCount) {
  auto result = SmallResult();
  const ByteVector expected = ExpectedSmallStream();
  EXPECT_EQ(SaveToMemory(*result), expected);
  const auto path = TempFile("small.zef");
  EXPECT_EQ(SaveResultStream(*result, path.wstring().c_str(), kFile, kStreamDefaultVersion),
            static_cast<int64_t>(expected.size()));
  EXPECT_EQ(stream_test::ReadFileBytes(path), expected);
}

TEST_F(ResultStreamTest, NothingIsSavedWithoutAnEnabledSaveControl) {
  auto result = SmallResult();
  SetControl(*result, 98, kDisable);
  // Control 81 plays no part.
  SetControl(*result, 81, kEnable);
  const auto path = TempFile("none.zef");
  EXPECT_EQ(SaveResultStream(*result, path.wstring().c_str(), kFile, kStreamDefaultVersion), 0);
  // No file may be left behind, not even an empty one, so the controls have to be looked at before
  // the file is created.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(SaveResultStream(*result, nullptr, kCount, kStreamDefaultVersion), 0);
}

TEST_F(ResultStreamTest, SaveLeavesSelectionOrderAndViewAsTheyWereAndCountEqualsWrite) {
  auto result = SmallResult();
  // Adds a third edge, so that two edges are included with the excluded one between them in the
  // pool. With a single included edge there would be no order to preserve.
  AddRun(*result->edge_set, 3, 0.0, 9.0);
  RebuildEdgeLists(*result);
  // A sort order that is not the pool order, and the world view.
  std::swap(result->included_positions[0], result->included_positions[1]);
  // Positions and labels are parallel lists and must be swapped together. The swap has to follow
  // RebuildEdgeLists, which builds the lists afresh from the edge flags.
  std::swap(result->included_labels[0], result->included_labels[1]);
  // The stream holds pixel positions in item 8 whatever view is selected. The save must therefore
  // give the same bytes under this view and leave it selected, as checked at the end.
  SelectEdgelView(*result->edge_set, kEdgelViewWorld);
  const auto positions = result->included_positions;
  const auto labels = result->included_labels;
  const auto excluded = result->excluded_positions;
  const auto map = result->label_map;
  const auto counter = result->change_counter;
  // The copies above are taken before this first call, so that a change made by the measuring pass
  // alone is caught as well.
  const int64_t measured = SaveResultStream(*result, nullptr, kCount, kStreamDefaultVersion);
  const ByteVector first = SaveToMemory(*result);
  EXPECT_EQ(static_cast<int64_t>(first.size()), measured);
  EXPECT_EQ(SaveToMemory(*result), first) << "a second save writes the same bytes";
  EXPECT_EQ(result->included_positions, positions);
  EXPECT_EQ(result->included_labels, labels);
  EXPECT_EQ(result->excluded_positions, excluded);
  EXPECT_EQ(result->label_map, map);
  EXPECT_EQ(result->change_counter, counter);
  EXPECT_EQ(result->edge_set->included_count, 2);
  EXPECT_EQ(GetLiveEdge(result->edge_set->pool, 1).included, 0);
  EXPECT_EQ(result->edge_set->view, static_cast<uint32_t>(kEdgelViewWorld));
  // A reader lists the included edges in the saved order.
  ByteVector block = first;
  auto restored = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
  ASSERT_TRUE(Restore(*restored, block));
  // The saved order is not pool order. A reader that rebuilt the list from the included flags
  // alone would fail here.
  EXPECT_EQ(restored->included_labels, labels);
}

// Labels 3, 7 and 9, one excluded, values in both attribute slots, world edgels and an
// approximation on every edge: an open chain, a closed one, and a closed one last.
std::unique_ptr<EdgeResult> RichResult() {
  auto result = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
  result->edge_type = kEdgeTypeCrest;
  result->edge_subtype = 1;
  EdgeSet& set = *result->edge_set;
  EdgeRecord& open = AddRun(set, 5, 0.0, 1.0);
  EdgeRecord& closed = AddEdge(set, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EdgeRecord& last = AddEdge(set, {{5, 5}, {6, 5}, {6, 6}, {5, 6}});
  const int64_t labels[] = {3, 7, 9};
  EdgeRecord* edges[] = {&open, &closed, &last};
  for (int i = 0; i < 3; ++i) {
    EdgeRecord& e = *edges[i];
    // Labels with gaps show any place that mistakes a position for a label. As they are set by
    // hand, next_label must be raised by hand too, to one above the largest, 10.
    e.label = labels[i];
    // Without a calibration the world edgels are copies of the pixel ones.
    e.MakeWorldEdgels().Assign(e.pixel_edgels.Data(), e.pixel_edgels.Count());
    auto& slots = e.EnsureAttributes().slots;
    slots[kAttributeSlotMagnitude].assign(static_cast<size_t>(e.pixel_edgels.Count()), 40.0 + i);
    // The middle edge gets magnitudes but no angles, so the two attribute slots list different
    // edges. A reader that pairs values with edges by position would give the angles of label 9 to
    // label 7.
    if (i != 1) slots[kAttributeSlotAngle].assign(static_cast<size_t>(e.pixel_edgels.Count()), 64.0 + i);
    e.approximation = std::make_unique<ChainApproximation>();
  }
  set.next_label = 10;
  auto segment = [](const EdgeRecord& e, int64_t start, int64_t end) {
    ApproximationSegment s;
    // A segment points at the edgel array of its own edge, so it is valid only as long as that
    // edge record lives and stays in place.
    s.points = &e.pixel_edgels;
    s.vertex_start = start;
    s.vertex_end = end;
    return s;
  };
  open.approximation->segments = {segment(open, 0, 2), segment(open, 2, 4)};
  // The second segment runs from vertex 2 back to edgel 0, which closes the chain. The stream
  // holds vertices and one closure flag per edge, not segments, so this step back to the start
  // must be rebuilt on reading.
  for (EdgeRecord* e : {&closed, &last}) e->approximation->segments = {segment(*e, 0, 2), segment(*e, 2, 0)};
  SetEdgeIncluded(set, 1, false);
  RebuildEdgeLists(*result);
  SetApproximationState(*result, kItemAll);
  result->output_units = kUnitsWorld;
  // The two axes differ, so that swapped scales would show. Their inverses, 2 and 4, are exact in
  // binary and can be compared with plain equality.
  result->extraction_scale_x = 0.5;
  result->extraction_scale_y = 0.25;
  for (uint64_t control : {98, 99}) SetControl(*result, control, kEnable);
  SetControl(*result, 3203, 2.5);
  SetControl(*result, 122, 4.0);
  return result;
}

TEST_F(ResultStreamTest, RichResultComesBackWithLabelsSelectionValuesWorldEdgelsAndApproximation) {
  auto original = RichResult();
  ByteVector block = SaveToMemory(*original);
  // Restores over a result that already has edges, thresholds and settings of its own. Anything
  // merged or left over would show in the digest.
  auto restored = SmallResult();
  ASSERT_TRUE(Restore(*restored, block));
  Digest before = DigestOf(*original);
  Digest after = DigestOf(*restored);
  EXPECT_EQ(after.labels, (std::vector<int64_t>{3, 7, 9}));
  EXPECT_EQ(after.next_label, 10);
  EXPECT_EQ(after.included_labels, (std::vector<int64_t>{3, 9}));
  EXPECT_EQ(after.segments, before.segments) << "closed groups get their closing segment, the last one too";
  EXPECT_EQ(after.approximation_state, static_cast<uint32_t>(kItemAll));
  // The restored state has just been checked by itself. Copying the original's value over it keeps
  // this one member out of the full comparison below.
  after.approximation_state = before.approximation_state;
  EXPECT_EQ(after.scale_x, 0.5);
  // The inverse scales are not set on the original by the fixture; the reader derives them from
  // the stored scales, 1 / 0.5 = 2 and 1 / 0.25 = 4.
  EXPECT_EQ(restored->edge_set->inverse_scale_x, 2.0);
  EXPECT_EQ(restored->edge_set->inverse_scale_y, 4.0);
  EXPECT_EQ(after, before);
}

TEST_F(ResultStreamTest, WorldEdgelsAreSavedForWorldUnitsOnly) {
  auto result = RichResult();
  // Opens the saved block as a plain stream instead of restoring it, because a restored result
  // would not show whether its world edgels were in the stream or were made on reading.
  const auto has_world_item = [&] {
    ByteVector block = SaveToMemory(*result);
    auto stream =
        ConstructMemoryExchangeStream(block.data(), kStreamRead, "ZAV EDGE STREAM", nullptr, kStreamDefaultVersion);
    std::vector<double> world, pixel;
    EXPECT_TRUE(ExchangeDoubleArray(*stream, pixel, Tag(8)));
    const bool present = ExchangeDoubleArray(*stream, world, Tag(102));
    // The edges have 5 + 4 + 4 = 13 edgels, two coordinates each.
    EXPECT_EQ(pixel.size(), 26u);
    if (present) {
      EXPECT_EQ(world, pixel);
    }
    return present;
  };
  EXPECT_TRUE(has_world_item());
  result->output_units = kUnitsAutomatic;  // no calibration: pixel
  EXPECT_FALSE(has_world_item());
  result->output_units = kUnitsPixel;
  EXPECT_FALSE(has_world_item());
}

TEST_F(ResultStreamTest, OlderVersionsCarryTheirHeaderTextAndNameAndReadBack) {
  struct Case {
    double version;
    const char* header;
    bool name_item;
  };
  const Case cases[] = {{10.5, nullptr, false},
                        {9.0, nullptr, false},
                        {8.0, "ZAV RIZI RIZUDA EXCHANGE FILE", true},
                        {7.5, "RESULT EDGE EXTRACTOR 7.5 EXCHANGE FILE", true}};
  const auto contains = [](const ByteVector& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto original = SmallResult();
    ByteVector block = SaveToMemory(*original, c.version);
    // Of the four versions only 8.0 carries this text. 7.5 has its own, and from 9.0 on neither
    // old text appears.
    EXPECT_EQ(contains(block, "ZAV RIZI RIZUDA EXCHANGE FILE"), c.header != nullptr && c.version > 7.5);
    EXPECT_EQ(contains(block, "RESULT EDGE EXTRACTOR 7.5 EXCHANGE FILE"), c.version <= 7.5);
    // The name under tag 3 and in the header record: twice before 9.0, once after.
    const std::string name = "RESULT EDGE EXTRACTOR EXCHANGE STREAM";
    auto second = std::search(block.begin(), block.end(), name.begin(), name.end());
    // Must stop the test here: the next search starts at second + 1, which would be past the end
    // if the name were not found.
    ASSERT_NE(second, block.end());
    // Starting one byte further on keeps the search from finding the first match again.
    second = std::search(second + 1, block.end(), name.begin(), name.end());
    EXPECT_EQ(second != block.end(), c.name_item);
    auto restored = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
    ASSERT_TRUE(Restore(*restored, block));
    EXPECT_EQ(DigestOf(*restored), DigestOf(*original));
  }
}

TEST_F(ResultStreamTest, SlotStoredLargerThanItsSizeComesBackAsAChildWithTheLargeParent) {
  auto result = SmallResult();
  // The slot uses the upper left 5 by 4 pixels of an 8 by 6 buffer. The second slot uses its 3 by
  // 2 buffer whole and has no parent, so both shapes pass through one stream.
  const ZavId parent = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 6, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId whole = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 2, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  // Filled before the child is made and before the save, so that the restored child can be
  // recognised by its pixels and not by its size alone.
  ZavBufferClear(parent, 7.0);
  result->image_slot_parents[kSlotMagnitude] = static_cast<uint64_t>(parent);
  result->image_slot_buffers[kSlotMagnitude] = static_cast<uint64_t>(ZavBufferChild2d(parent, 0, 0, 5, 4, nullptr));
  result->image_slot_parameters[kSlotMagnitude] = {0, ZAV_8U, ZAV_ATTR_PROC, 1, 5, 4, 1};
  result->image_slot_states[kSlotMagnitude] = 2;
  result->image_slot_buffers[kSlotAngle] = static_cast<uint64_t>(whole);
  result->image_slot_parameters[kSlotAngle] = {0, ZAV_8U, ZAV_ATTR_PROC, 1, 3, 2, 0};
  result->image_slot_states[kSlotAngle] = 2;
  ByteVector block = SaveToMemory(*result);

  auto restored = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
  ASSERT_TRUE(Restore(*restored, block));
  const auto size_of = [](uint64_t id) {
    return std::make_pair(ZavBufferInquire(static_cast<ZavId>(id), ZAV_BUFFER_SIZE_X, nullptr),
                          ZavBufferInquire(static_cast<ZavId>(id), ZAV_BUFFER_SIZE_Y, nullptr));
  };
  EXPECT_EQ(restored->image_slot_states[kSlotMagnitude], 2);
  EXPECT_EQ(size_of(restored->image_slot_buffers[kSlotMagnitude]), std::make_pair(int64_t{5}, int64_t{4}));
  EXPECT_EQ(size_of(restored->image_slot_parents[kSlotMagnitude]), std::make_pair(int64_t{8}, int64_t{6}));
  EXPECT_EQ(restored->image_slot_parameters[kSlotMagnitude], result->image_slot_parameters[kSlotMagnitude]);
  EXPECT_EQ(restored->image_slot_states[kSlotAngle], 2);
  EXPECT_EQ(restored->image_slot_parents[kSlotAngle], 0u);
  EXPECT_EQ(size_of(restored->image_slot_buffers[kSlotAngle]), std::make_pair(int64_t{3}, int64_t{2}));
  uint8_t pixel = 0;
  // Column 4, row 3 is the last pixel of the 5 by 4 child. Since pixel starts at 0, a read that
  // delivers nothing fails too.
  ZavBufferGet2d(static_cast<ZavId>(restored->image_slot_buffers[kSlotMagnitude]), 4, 3, 1, 1, &pixel);
  EXPECT_EQ(pixel, 7);
}

TEST_F(ResultStreamTest, FailedWriteOrCloseSavesNothing) {
  // This device can be opened but refuses writes as if the disk were full. With buffered output
  // the error may appear only at flush or close, so it tests that a late failure still returns 0.
  // Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto result = SmallResult();
  EXPECT_EQ(SaveResultStream(*result, L"/dev/full", kFile, kStreamDefaultVersion), 0);
  EXPECT_EQ(SaveResultStream(*result, L"/nonexistent/dir/r.zef", kFile, kStreamDefaultVersion), 0);
  EXPECT_EQ(SaveResultStream(*result, nullptr, kMemory, kStreamDefaultVersion), 0);
}

// ---- streams written item by item, to damage one item at a time ----

using Item = std::variant<int64_t, double, std::vector<int64_t>, std::vector<double>>;
using Items = std::map<uint32_t, Item>;

// A valid stream of two edges (labels 4 and 6, both included) with angles on the first and
// a closed approximation of the second.
Items ValidItems() {
  // The numbers depend on each other: edgel counts 2 + 3 give item 7's total of 5 and item 8's 10
  // coordinates. Item 65 names edges by position, so its three 1s mean label 6, and item 64 counts
  // edgels within that edge. Item 60 has one closure flag per edge. The map writes items in
  // ascending number, not in the order a save uses, and a reader must accept that.
  return Items{
      {2, int64_t{2048}},
      {4, int64_t{2}},
      {5, std::vector<int64_t>{4, 6}},
      {6, int64_t{2}},
      {21, std::vector<int64_t>{4, 6}},
      {20, std::vector<int64_t>{2, 3}},
      {51, std::vector<int64_t>{1, 1}},
      {7, int64_t{5}},
      {8, std::vector<double>{0, 0, 1, 0, 4, 4, 5, 4, 5, 5}},
      {52, std::vector<int64_t>{4}},
      {53, std::vector<int64_t>{2}},
      {54, std::vector<double>{1.0, 2.0}},
      {61, int64_t{3}},
      {64, std::vector<int64_t>{0, 1, 2}},
      {65, std::vector<int64_t>{1, 1, 1}},
      {60, std::vector<int64_t>{0, 1}},
      {49, 1.0},
      {50, 1.0},
      {99, kDisable},
      {100, kEnable},
      {101, kEnable},
  };
}

ByteVector WriteItems(const Items& items, const char* object_name = kResultObjectName) {
  const auto write = [&](ExchangeStream& s) {
    std::string name = object_name;
    // The flag is raised for the object name alone and must be down again before the ordinary
    // items are written.
    s.set_header_item_flag(true);
    ExchangeString(s, name, kTagObjectName);
    s.set_header_item_flag(false);
    // Each entry is copied because the exchange functions also serve reading, where they fill the
    // value they are given, while items is const here.
    for (auto entry : items) {
      const uint32_t k = entry.first;
      std::visit(
          [&](auto& v) {
            using V = std::decay_t<decltype(v)>;
            // V is the type held at run time, so exactly one of the four branches is compiled for
            // each alternative. A type added to Item needs a branch here, or its items would be
            // dropped without notice.
            if constexpr (std::is_same_v<V, int64_t>) ExchangeInt64(s, v, Tag(k));
            if constexpr (std::is_same_v<V, double>) ExchangeDouble(s, v, Tag(k));
            if constexpr (std::is_same_v<V, std::vector<int64_t>>) ExchangeInt64Array(s, v, Tag(k));
            if constexpr (std::is_same_v<V, std::vector<double>>) ExchangeDoubleArray(s, v, Tag(k));
          },
          entry.second);
    }
  };
  return stream_test::WriteMemoryStream(stream_test::kForms[0], "ZAV EDGE STREAM", write);
}

TEST_F(ResultStreamTest, ValidItemStreamIsReadAsWritten) {
  ByteVector block = WriteItems(ValidItems());
  auto result = SmallResult();
  ASSERT_TRUE(Restore(*result, block));
  const Digest d = DigestOf(*result);
  EXPECT_EQ(d.labels, (std::vector<int64_t>{4, 6}));
  // The stream has no item for the next label here; the reader takes the largest label plus one, 6
  // + 1.
  EXPECT_EQ(d.next_label, 7);
  EXPECT_EQ(d.angles[0], (std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(d.angles[1].empty());
  // Vertices 0, 1, 2 give two segments, and the closure flag adds the one from 2 back to 0.
  EXPECT_EQ(d.segments[1], (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 2}, {2, 0}}));
  EXPECT_EQ(result->source_copy.buffer, 0u);

  // Included labels that name no edge are passed over; the other edges are excluded.
  Items items = ValidItems();
  // The count in item 4 stays 2 and matches the two listed labels, so the list is well formed
  // although no edge has label 99.
  items[5] = std::vector<int64_t>{4, 99};
  block = WriteItems(items);
  ASSERT_TRUE(Restore(*result, block));
  EXPECT_EQ(result->included_labels, (std::vector<int64_t>{4}));
  EXPECT_EQ(GetLiveEdge(result->edge_set->pool, 1).included, 0);

  // Put flags may come one per included edge, in included order.
  items = ValidItems();
  // With one included edge and one flag, the 0 belongs to label 6. Label 4 has no flag of its own
  // and comes back as extracted.
  items[4] = int64_t{1};
  items[5] = std::vector<int64_t>{6};
  items[51] = std::vector<int64_t>{0};
  block = WriteItems(items);
  ASSERT_TRUE(Restore(*result, block));
  EXPECT_EQ(DigestOf(*result).put, (std::vector<uint32_t>{kEdgeExtracted, kEdgePutByUser}));

  // A maximum neighbour count just above Z_DEFAULT is a count like any other.
  items = ValidItems();
  // Truncates to 268435457, one above the unset value, so it stays distinct. The refused case
  // 268435456.0016 would truncate to the unset value itself.
  items[38] = 268435457.5;
  block = WriteItems(items);
  ASSERT_TRUE(Restore(*result, block));
  EXPECT_EQ(result->neighbour_grid->max_neighbours, 268435457u);
}

TEST_F(ResultStreamTest, SourceImageSaveWithoutAnImageGivesABlankCopyCoveringTheEdgels) {
  Items items = ValidItems();
  items[99] = kEnable;
  ByteVector block = WriteItems(items);
  auto result = SmallResult();
  ASSERT_TRUE(Restore(*result, block));
  const ImageCopyRecord& copy = result->source_copy;
  ASSERT_NE(copy.buffer, 0u);
  // The largest edgel coordinate is 5 on both axes: 5 + 2 pixels.
  EXPECT_EQ(ZavBufferInquire(static_cast<ZavId>(copy.buffer), ZAV_BUFFER_SIZE_X, nullptr), 7);
  EXPECT_EQ(ZavBufferInquire(static_cast<ZavId>(copy.buffer), ZAV_BUFFER_SIZE_Y, nullptr), 7);
  EXPECT_EQ(copy.band_count, 1);
  EXPECT_EQ(copy.data_type, 8);
  // Starts at 1, so that the expected 0 can only come from the read. Pixel (6, 6) is the last one
  // of the 7 by 7 copy.
  uint8_t pixel = 1;
  ZavBufferGet2d(static_cast<ZavId>(copy.buffer), 6, 6, 1, 1, &pixel);
  EXPECT_EQ(pixel, 0);
}

TEST_F(ResultStreamTest, InconsistentStreamsAreRefusedAndLeaveTheResultAsItWas) {
  struct Case {
    const char* what;
    void (*damage)(Items&);
  };
  const Case cases[] = {
      {"edge count above the arrays", [](Items& i) { i[6] = int64_t{3}; }},
      {"negative edge count", [](Items& i) { i[6] = int64_t{-2}; }},
      {"edgel count beyond the positions",
       [](Items& i) {
         // 2 + 4 = 6 edgels, while the positions hold 5.
         i[20] = std::vector<int64_t>{2, 4};
       }},
      {"negative edgel count",
       [](Items& i) {
         // The sum 6 - 1 still equals 5, so a check of the total alone would let this through;
         // each count has to be checked.
         i[20] = std::vector<int64_t>{6, -1};
       }},
      {"labels short", [](Items& i) { i[21] = std::vector<int64_t>{4}; }},
      {"label 0",
       [](Items& i) {
         i[21] = std::vector<int64_t>{0, 6};
       }},
      {"label twice",
       [](Items& i) {
         i[21] = std::vector<int64_t>{6, 6};
       }},
      {"label far above the edge count",
       [](Items& i) {
         i[21] = std::vector<int64_t>{4, int64_t{1} << 40};
       }},
      {"world positions short",
       [](Items& i) {
         i[102] = std::vector<double>{1.0, 2.0};
       }},
      {"put flags of another length",
       [](Items& i) {
         // Three flags fit neither the two edges nor the two included ones, the two lengths a
         // reader could accept.
         i[51] = std::vector<int64_t>{1, 1, 1};
       }},
      {"included count above its labels", [](Items& i) { i[4] = int64_t{3}; }},
      {"attribute count not the edge's", [](Items& i) { i[53] = std::vector<int64_t>{1}; }},
      {"attribute values short", [](Items& i) { i[54] = std::vector<double>{1.0}; }},
      {"attribute labels without counts",
       [](Items& i) {
         // Two labels against the single count in item 53.
         i[52] = std::vector<int64_t>{4, 6};
       }},
      {"vertex count above the vertices", [](Items& i) { i[61] = int64_t{4}; }},
      {"vertex of an edge that does not exist",
       [](Items& i) {
         // Edges are named by position here, so with two edges the valid values are 0 and 1.
         i[65] = std::vector<int64_t>{1, 1, 2};
       }},
      {"vertex edgel past its edge",
       [](Items& i) {
         // The second edge has 3 edgels, so index 3 is the first one past its end.
         i[64] = std::vector<int64_t>{0, 1, 3};
       }},
      {"negative vertex edgel",
       [](Items& i) {
         i[64] = std::vector<int64_t>{0, -1, 2};
       }},
      {"closure flags short", [](Items& i) { i[60] = std::vector<int64_t>{1}; }},
      {"extraction scale 0", [](Items& i) { i[49] = 0.0; }},
      {"extraction scale negative", [](Items& i) { i[50] = -1.0; }},
      {"extraction scale not a number", [](Items& i) { i[50] = std::nan(""); }},
      {"extraction scale infinite", [](Items& i) { i[49] = INFINITY; }},
      // Stored as 268435456, which reads back as Z_DEFAULT: callers would size for 1.
      {"neighbour maximum beside Z_DEFAULT", [](Items& i) { i[38] = 268435456.0016; }},
      {"neighbour maximum no caller can hold answers for", [](Items& i) { i[38] = 1e18; }},
      {"neighbour maximum 0", [](Items& i) { i[38] = 0.0; }},
      {"edgel x not a number",
       [](Items& i) {
         i[8] = std::vector<double>{0, 0, std::nan(""), 0, 4, 4, 5, 4, 5, 5};
       }},
      {"edgel y infinite",
       [](Items& i) {
         i[8] = std::vector<double>{0, 0, 1, 0, 4, 4, 5, 4, 5, -INFINITY};
       }},
      // The last edgel is a vertex of the approximation.
      {"vertex edgel not a number",
       [](Items& i) {
         i[8] = std::vector<double>{0, 0, 1, 0, 4, 4, 5, 4, std::nan(""), 5};
       }},
      {"world coordinate infinite",
       [](Items& i) {
         // The list has the right length, so only a check of the values themselves can refuse it.
         i[102] = std::vector<double>{0, 0, 1, 0, INFINITY, 4, 5, 4, 5, 5};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Items items = ValidItems();
    c.damage(items);
    ByteVector block = WriteItems(items);
    // Differs from the stream in labels, thresholds and edges. A reader that stored part of the
    // data before finding the damage would change the digest.
    auto result = SmallResult();
    const Digest before = DigestOf(*result);
    EXPECT_FALSE(Restore(*result, block));
    EXPECT_EQ(DigestOf(*result), before);
  }
}

// A coordinate that is not a number is refused by every reader: memory, a file named as a
// stream, and a file restore.
TEST_F(ResultStreamTest, NonFiniteCoordinatesAreRefusedOnEveryReadPath) {
  Items items = ValidItems();
  // The bad number is the y of the third edgel, the first edgel of the second edge.
  items[8] = std::vector<double>{0, 0, 1, 0, 4, std::nan(""), 5, 4, 5, 5};
  ByteVector block = WriteItems(items);
  const auto path = TempFile("nan.zef");
  stream_test::WriteFileBytes(path, block);
  const std::wstring name = path.wstring();
  // The three readers take different arguments. One common signature lets both loops run them
  // alike; each uses the block or the file name and ignores the other.
  struct Path {
    const char* what;
    bool (*restore)(EdgeResult&, ByteVector&, const std::wstring&);
  };
  const Path paths[] = {
      {"memory",
       [](EdgeResult& r, ByteVector& b, const std::wstring&) {
         int64_t size = 0;
         return RestoreResultFromStream(r, b.data(), kMemory, &size);
       }},
      {"file stream",
       [](EdgeResult& r, ByteVector&, const std::wstring& n) {
         int64_t size = 0;
         return RestoreResultFromStream(r, const_cast<wchar_t*>(n.c_str()), kFile, &size);
       }},
      {"file", [](EdgeResult& r, ByteVector&, const std::wstring& n) { return RestoreResultFromFile(r, n.c_str()); }},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    auto result = SmallResult();
    const Digest before = DigestOf(*result);
    EXPECT_FALSE(p.restore(*result, block, name));
    EXPECT_EQ(DigestOf(*result), before);
  }
  // The same stream with the number mended is read.
  items[8] = std::vector<double>{0, 0, 1, 0, 4, 4, 5, 4, 5, 5};
  // Block and file must both be written anew, since two of the three paths read from disk. This
  // half shows that the bad number, and not the way of calling, caused the refusals.
  block = WriteItems(items);
  stream_test::WriteFileBytes(path, block);
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    auto result = SmallResult();
    EXPECT_TRUE(p.restore(*result, block, name));
  }
}

TEST_F(ResultStreamTest, StreamOfAnotherObjectIsRefused) {
  // The items are the valid ones, so the object name is the only possible reason for the refusal.
  ByteVector block = WriteItems(ValidItems(), "CONTEXT EDGE EXTRACTOR EXCHANGE STREAM");
  auto result = SmallResult();
  const Digest before = DigestOf(*result);
  EXPECT_FALSE(Restore(*result, block));
  EXPECT_EQ(DigestOf(*result), before);
}

TEST_F(ResultStreamTest, WhatTheSaveControlsLeaveOutIsNotRead) {
  struct Case {
    const char* what;
    // In the order of items 99, 100 and 101. The last row shows that item 101 brings the per-edgel
    // values along even when item 100 is disabled.
    double controls[3];
    bool angles;
    bool approximation;
  };
  const Case cases[] = {
      {"all disabled", {kDisable, kDisable, kDisable}, false, false},
      {"per-edgel values only", {kDisable, kEnable, kDisable}, true, false},
      {"approximation", {kDisable, kDisable, kEnable}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Items items = ValidItems();
    for (uint32_t k = 0; k < 3; ++k) items[99 + k] = c.controls[k];
    // With the approximation left out, its damaged items do not matter.
    if (!c.approximation) items[65] = std::vector<int64_t>{9};
    ByteVector block = WriteItems(items);
    auto result = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
    ASSERT_TRUE(Restore(*result, block));
    const Digest d = DigestOf(*result);
    // Only the first edge of the valid stream has angles and only the second has an approximation,
    // hence the two indexes.
    EXPECT_EQ(!d.angles[0].empty(), c.angles);
    EXPECT_EQ(!d.segments[1].empty(), c.approximation);
  }
}

TEST_F(ResultStreamTest, KindAndPolarityOfTheStream) {
  struct Case {
    std::optional<int64_t> kind;
    int64_t polarity;
    uint32_t type;
    uint32_t subtype;
  };
  // Without a kind the edges are contours. Polarity counts for kind 2049 alone, where 0 and 1 are
  // kept and other values become 2; the other kinds get subtype 2 whatever the polarity. An
  // unknown kind such as 7 is not refused but gives no edge type.
  const Case cases[] = {{std::nullopt, 0, kEdgeTypeContour, 2}, {2048, 1, kEdgeTypeContour, 2},
                        {2049, 0, kEdgeTypeCrest, 0},           {2049, 1, kEdgeTypeCrest, 1},
                        {2049, 5, kEdgeTypeCrest, 2},           {7, 1, kEdgeTypeNone, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.value_or(0) * 10 + c.polarity);
    Items items{{6, int64_t{0}}, {58, c.polarity}, {33, 6.0}};
    if (c.kind) items[2] = *c.kind;
    ByteVector block = WriteItems(items);
    auto result = SmallResult();
    ASSERT_TRUE(Restore(*result, block));
    EXPECT_EQ(result->edge_type, c.type);
    EXPECT_EQ(result->edge_subtype, c.subtype);
    EXPECT_EQ(GetLiveEdgeCount(*result->edge_set), 0) << "a stream without edges restores none";
    EXPECT_EQ(result->settings[4], 6.0);
  }
}

// Offsets at which a record of the stream begins (after the container's own header).
std::vector<size_t> RecordBoundaries(const ByteVector& bytes) {
  std::vector<size_t> boundaries;
  // Skips the 4-byte mark at the start. A record is a 4-byte tag, an 8-byte length and the
  // payload, so a first record with an 8-byte value moves the walk from 4 to 4 + 12 + 8 = 24.
  // Lengths are followed as they stand, so the bytes must be a well-formed stream.
  size_t at = 4;
  while (at + 12 <= bytes.size()) {
    boundaries.push_back(at);
    at += 12 + static_cast<size_t>(stream_test::ReadU64(bytes, at + 4));
  }
  // The place where the walk stops, with fewer than 12 bytes left for another record head.
  boundaries.push_back(at);
  return boundaries;
}

TEST_F(ResultStreamTest, StreamTruncatedAtAnyRecordIsRefused) {
  auto original = RichResult();
  const ByteVector block = SaveToMemory(*original);
  const auto path = TempFile("cut.zef");
  // Makes sure that the walk found a full stream; with a few boundaries the loop below would pass
  // while testing almost nothing.
  ASSERT_GT(RecordBoundaries(block).size(), 40u);
  for (size_t boundary : RecordBoundaries(block)) {
    if (boundary + 4 >= block.size()) continue;  // only the end record missing
    SCOPED_TRACE(boundary);
    // Keeps the bytes before the boundary, so each cut falls between records and the first leaves
    // just the 4-byte mark. A file is used because it has an end the reader can run into, while a
    // memory restore is given no length.
    stream_test::WriteFileBytes(path, ByteVector(block.begin(), block.begin() + static_cast<long>(boundary)));
    auto result = SmallResult();
    const Digest before = DigestOf(*result);
    EXPECT_FALSE(RestoreResultFromFile(*result, path.wstring().c_str()));
    EXPECT_EQ(DigestOf(*result), before);
  }
}

TEST_F(ResultStreamTest, RandomBytesAfterAValidHeaderNeverHarmTheResult) {
  auto original = RichResult();
  const ByteVector valid = SaveToMemory(*original);
  // The container's header and the object name: the first eight records.
  const size_t header_end = RecordBoundaries(valid)[7];
  // A fixed seed gives the same 300 blocks on each run, so a failing round can be repeated.
  std::mt19937_64 rng(18);
  for (int round = 0; round < 300; ++round) {
    ByteVector block(valid.begin(), valid.begin() + static_cast<long>(header_end));
    const size_t tail = rng() % 400;
    for (size_t i = 0; i < tail; ++i) block.push_back(static_cast<uint8_t>(rng()));
    stream_test::Bytes end;
    end.End();
    // A closing record after the random tail ends the block as a real stream would.
    block.insert(block.end(), end.bytes().begin(), end.bytes().end());
    const uint64_t total = block.size();
    // Writes the new total into the first record, at 4 + 12 = 16. With the old total the header
    // would no longer match the block, and the random items might not be what is tested.
    std::memcpy(&block[16], &total, 8);
    auto result = SmallResult();
    const Digest before = DigestOf(*result);
    // Random bytes may happen to be accepted, and then only the size check in Restore applies.
    // What must hold is that a refusal leaves the result as it was.
    if (!Restore(*result, block)) {
      EXPECT_EQ(DigestOf(*result), before);
    }
    // Stops at the first bad round, so that one fault does not report itself hundreds of times.
    if (HasFailure()) return;
  }
}

}  // namespace

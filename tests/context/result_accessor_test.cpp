/*
 * Tests AccessResultValue, a single entry point that reads values, counts elements, answers
 * availability questions and sets controls. The request word combines a type number with width,
 * statistic and packing bits, the index names a subset, a position or a label, and a mode number
 * with a final count flag selects the kind of access. HandBuiltResult supplies three edges whose
 * answers can be worked out by hand, while Controls starts from an untouched result. Reads go
 * through guarded buffers in ReadAt or through preset variables, so that missing and surplus
 * writes both show.
 */
#include "context/result_accessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "result/edge_selection.h"
#include "result/result_state.h"
#include "tests/result/result_fixtures.h"

namespace {

// Index codes. A small plain number is a position in the included list, and kLabel plus a number
// names an edge by its label, included or not: kLabel + 3 reaches the excluded edge, which no
// position does.
constexpr int64_t kSubset = 0x400000;
constexpr int64_t kExcluded = 0x800000;
constexpr int64_t kAll = 0x200000;
constexpr int64_t kLabel = 0x1000000;
// Width bits, combined with the type by OR; without them a value is written as a double. The two
// 64-bit integer forms differ for values that are converted by width: 2.7 becomes 2 with kI64T and
// 3 with kI64R.
constexpr uint64_t kI32 = 0x3000000000ULL;
constexpr uint64_t kF64 = 0x5000000000ULL;
constexpr uint64_t kI64T = 0x6000000000ULL;
constexpr uint64_t kI64R = 0x8000000000ULL;
// Modifier bits, also combined by OR. kMean and kMin reduce the selected values to a statistic,
// and kPacked interleaves the components in the first output instead of using two outputs.
constexpr uint64_t kMean = 0x8000000;
constexpr uint64_t kMin = 0x2000000;
constexpr uint64_t kPacked = 0x20000;

// Three hand-built edges. Label 1: a run along y = 0 of four edgels, extracted; label 2:
// three edgels, put by the caller; label 3: two edgels, excluded. Magnitudes, angles, an
// approximation (label 1: segments 0-2 and 2-3, open; label 2: segment 0-2, open) and a
// few stored feature columns are set by hand.
struct HandBuiltResult : ::testing::Test {
  // The lists are rebuilt only after label 3 is excluded, so position 0 is label 1, position 1 is
  // label 2 and position 2 is already out of range. Most expected numbers below come straight from
  // these values.
  void SetUp() override {
    EdgeSet& set = *result.edge_set;
    EdgeRecord& a = AddEdge(set, {{0.4, 0}, {1.5, 0}, {2.5, 0}, {3.5, 0}});
    // Slot 1 holds magnitudes and slot 2 angles, one value per edgel. EnsureAttributes has to run
    // first, because the next line goes through the attributes pointer directly.
    a.EnsureAttributes().slots[1] = {10.9, 20, 30, 40.5};
    a.attributes->slots[2] = {1, 2, 3, 4};
    Approximate(a, {{0, 2, 0.25}, {2, 3, 0.75}});
    EdgeRecord& b = AddEdge(set, {{5, 5}, {5, 6}, {6, 7}});
    // Marking this edge as put makes the origin of the included subset mixed and brings the extent
    // of the edges into the image size.
    b.put = kEdgePutByUser;
    b.EnsureAttributes().slots[1] = {1, 2, 3};
    b.attributes->slots[2] = {90.7, 180, 270};
    Approximate(b, {{0, 2, 0.0}});
    EdgeRecord& c = AddEdge(set, {{10, 10}, {11, 11}});
    c.EnsureAttributes().slots[1] = {5, 5};
    c.attributes->slots[2] = {6, 6};
    SetEdgeIncluded(set, 2, false);
    RebuildEdgeLists(result);
    result.edge_type = kEdgeTypeContour;
    result.last_low_threshold = 10.25;
    result.last_high_threshold = 20.75;
    // Stored attribute values are not enough for a read: these states decide whether they count as
    // available, and a later test lowers one to kItemSome to get a refusal.
    result.item_states[kItemEdgelMagnitudes] = kItemIncluded;
    result.item_states[kItemEdgelAngles] = kItemIncluded;
    SetApproximationState(result, kItemIncluded);
    // Values are listed in label order. Size is also computed for the excluded edge and the other
    // columns are not, which lets the tests tell a missing value from a bad index. The length 1e10
    // is too large for 32 bits and exercises clamping.
    Feature(1, {4, 3, 2}, {true, true, true});         // "Size"
    Feature(5, {2.5, -10.5, 0}, {true, true, false});  // "Center of Gravity x"
    Feature(6, {0.0, 6.0, 0}, {true, true, false});    // "Center of Gravity y"
    Feature(2, {12.7, 1e10, 0}, {true, true, false});  // "Length"
  }
  // Each triple is start edgel, end edgel and shape value. Neighbouring segments share a vertex,
  // so 0-2 and 2-3 give the three vertices 0, 2 and 3. The vertex numbers index the edge's current
  // view, so the edgels must exist before this is called.
  static void Approximate(EdgeRecord& r, std::vector<std::array<double, 3>> segments) {
    r.approximation = std::make_unique<ChainApproximation>();
    for (const auto& s : segments) {
      ApproximationSegment seg;
      seg.points = r.current_view;
      seg.vertex_start = static_cast<int64_t>(s[0]);
      seg.vertex_end = static_cast<int64_t>(s[1]);
      seg.shape_value = s[2];
      r.approximation->segments.push_back(seg);
    }
  }
  // Columns are indexed by label, so element 0 stays unused and three edges need four elements.
  // Both arguments must have the same length, at most three. A false entry still stores its value
  // but leaves the flag at 0, which makes the value count as absent.
  void Feature(int slot, std::vector<double> values, std::vector<bool> computed) {
    auto& v = result.feature_values[static_cast<size_t>(slot)];
    auto& f = result.computed_flags[static_cast<size_t>(slot)];
    v.assign(4, 0.0);
    f.assign(4, 0);
    for (size_t i = 0; i < values.size(); ++i) {
      v[i + 1] = values[i];
      f[i + 1] = computed[i] ? kFeatureValueComputed : 0;
    }
    result.feature_states[static_cast<size_t>(slot)] = kFeatureComputedForIncluded;
  }
  EdgeResult result{0};
};

// Reads a request at one width; the elements written are compared as doubles, and the
// element after them must be untouched.
struct Read {
  // The status is kept beside the decoded values so that a caller can check a refusal and the
  // untouched buffer together.
  int status;
  std::vector<double> values;
  bool overrun;
};

// The buffer is filled with a known byte before the call, then n elements are decoded and the next
// one is checked against that byte. Fewer writes than n leave filler among the values, and one
// write too many sets overrun.
Read ReadAt(EdgeResult& result, uint64_t type, uint64_t width, int64_t index, size_t n, void* second = nullptr) {
  constexpr unsigned char kFill = 0xA5;
  // Room for n + 1 elements at the widest size, so a surplus element of any width still lands
  // inside the buffer.
  std::vector<unsigned char> buffer(8 * (n + 1), kFill);
  Read r{AccessResultValue(result, type | width, index, buffer.data(), second, 64, false), {}, false};
  // Only kI32 uses four bytes. Width 0 falls through to the double branch below, just like kF64.
  const size_t size = width == kI32 ? 4 : 8;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = buffer.data() + i * size;
    if (width == kI32) {
      // Copying the bytes avoids reading an unsigned char buffer through a pointer of another
      // type.
      int32_t v;
      std::memcpy(&v, p, 4);
      r.values.push_back(v);
    } else if (width == kI64T || width == kI64R) {
      int64_t v;
      std::memcpy(&v, p, 8);
      r.values.push_back(static_cast<double>(v));
    } else {
      double v;
      std::memcpy(&v, p, 8);
      r.values.push_back(v);
    }
  }
  // The guard is one element of the current width: with n = 2 at kI32 it is bytes 8 to 11, at the
  // other widths bytes 16 to 23.
  for (size_t k = n * size; k < (n + 1) * size; ++k) r.overrun = r.overrun || buffer[k] != kFill;
  return r;
}

// One result type at one index, with the values expected at each width (worked out by
// hand); an empty integer column means the integers equal the doubles.
struct Row {
  // The text appears in the failure trace, and the columns left out default to empty.
  const char* what;
  uint64_t type;
  int64_t index;
  std::vector<double> f64;
  std::vector<double> i32 = {};
  std::vector<double> i64t = {};
  std::vector<double> i64r = {};
};

TEST_F(HandBuiltResult, EveryResultTypeAtEveryWidth) {
  // An edge's last element has no successor. In the chain codes it gets 8, so label 2 with steps
  // (0, 1) and (1, 1) reads 6, 7, 8. In the segment values it gets 0, so label 1 with two segments
  // reads 0.25, 0.75, 0. Packed rows repeat all components per edgel or vertex before going on to
  // the next. Edge positions refer to the included list, hence -1 for the excluded edge.
  const Row rows[] = {
      {"labels of the subset", 1, kSubset, {1, 2}},
      {"label at position 1", 1, 1, {2}},
      {"label by label", 1, kLabel + 3, {3}},
      {"mean of the labels", 1 | kMean, kSubset, {1.5}, {2}, {1}, {2}},
      {"polarity of a contour result", 4, kSubset, {285212672}},
      {"timed out", 10, kSubset, {0}},
      {"edgels of the subset", 56, kSubset, {7}},
      {"edgels of position 0", 56, 0, {4}},
      {"edgels of an excluded edge", 56, kLabel + 3, {2}},
      {"vertices of the subset", 73, kSubset, {5}},
      {"vertices of position 0", 73, 0, {3}},
      {"filter flag", 78, kSubset, {0}},
      {"inclusion of the subset", 90, kSubset, {0x400000}},
      {"inclusion of an excluded edge", 90, kLabel + 3, {0x800000}},
      {"origin of mixed subset", 93, kSubset, {-9999}},
      {"origin of a put edge", 93, 1, {0}},
      {"origin of an extracted edge", 93, kLabel + 1, {1}},
      {"extraction scale x", 94, kSubset, {1}},
      {"extraction scale y", 95, kSubset, {1}},
      {"edge type", 162, kSubset, {2048}},
      {"image width enlarged by the put edge", 1536, kSubset, {6}},
      {"image height", 1537, kSubset, {7}},
      {"included count", 1897, kSubset, {2}},
      {"low threshold", 3001, kSubset, {10.25}, {10}, {10}, {10}},
      {"high threshold", 3002, kSubset, {20.75}, {21}, {20}, {21}},
      {"change counter", 5010, kSubset, {1}},
      {"size of the subset", 3072, kSubset, {4, 3}},
      {"size of an excluded edge by label", 3072, kLabel + 3, {2}},
      {"centre x of the subset (rounded)", 34, kSubset, {2.5, -10.5}, {3, -11}, {3, -11}, {3, -11}},
      {"centre x of one edge", 34, 0, {2.5}, {3}, {2}, {3}},
      {"length of the subset (clamped)", 8192, kSubset, {12.7, 1e10}, {12, 2147483647}, {12, 1e10}, {12, 1e10}},
      {"length of one edge (rounded, clamped)", 8192, 0, {12.7}, {13}, {12}, {13}},
      {"mean size", 3072 | kMean, kSubset, {3.5}, {3}, {3}, {3}},
      {"centre pair packed",
       259 | kPacked,
       kSubset,
       {2.5, 0, -10.5, 6},
       {3, 0, -11, 6},
       {3, 0, -11, 6},
       {3, 0, -11, 6}},
      {"centre pair packed, one edge", 259 | kPacked, 1, {-10.5, 6}, {-11, 6}, {-10, 6}, {-11, 6}},
      {"edgel x of the subset",
       65,
       kSubset,
       {0.4, 1.5, 2.5, 3.5, 5, 5, 6},
       {0, 2, 3, 4, 5, 5, 6},
       {0, 2, 3, 4, 5, 5, 6},
       {0, 2, 3, 4, 5, 5, 6}},
      {"edgel y of one edge", 144, 1, {5, 6, 7}},
      {"edgel x, y packed of one edge", 0x200D1, kLabel + 3, {10, 10, 11, 11}},
      {"magnitudes (truncated)",
       36,
       kSubset,
       {10.9, 20, 30, 40.5, 1, 2, 3},
       {10, 20, 30, 40, 1, 2, 3},
       {10, 20, 30, 40, 1, 2, 3},
       {10, 20, 30, 40, 1, 2, 3}},
      {"angles of one edge", 258, 1, {90.7, 180, 270}, {90, 180, 270}, {90, 180, 270}, {90, 180, 270}},
      {"magnitude and angle packed",
       0x20126,
       kLabel + 2,
       {1, 90.7, 2, 180, 3, 270},
       {1, 90, 2, 180, 3, 270},
       {1, 90, 2, 180, 3, 270},
       {1, 90, 2, 180, 3, 270}},
      {"x, y, magnitude, angle packed", 0x201F7, kLabel + 3, {10, 10, 5, 6, 11, 11, 5, 6}},
      {"x, y, magnitude packed", 0x200F5, 1, {5, 5, 1, 5, 6, 2, 6, 7, 3}},
      {"x, y, angle packed",
       0x201D3,
       1,
       {5, 5, 90.7, 5, 6, 180, 6, 7, 270},
       {5, 5, 90, 5, 6, 180, 6, 7, 270},
       {5, 5, 90, 5, 6, 180, 6, 7, 270},
       {5, 5, 90, 5, 6, 180, 6, 7, 270}},
      {"chain codes of the subset", 58, kSubset, {0, 0, 0, 8, 6, 7, 8}},
      {"edge position per edgel", 67, kSubset, {0, 0, 0, 0, 1, 1, 1}},
      {"edge position of an excluded edge", 67, kLabel + 3, {-1, -1}},
      {"vertex x", 68, kSubset, {0.4, 2.5, 3.5, 5, 6}, {0, 3, 4, 5, 6}, {0, 3, 4, 5, 6}, {0, 3, 4, 5, 6}},
      {"vertex y of one edge", 40, 1, {5, 7}},
      {"segment values", 145, kSubset, {0.25, 0.75, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"vertex x, y packed of one edge", 0x2006C, 1, {5, 5, 6, 7}},
      {"vertex x, y, segment value",
       0x200FD,
       0,
       {0.4, 0, 0.25, 2.5, 0, 0.75, 3.5, 0, 0},
       {0, 0, 0, 3, 0, 0, 4, 0, 0},
       {0, 0, 0, 3, 0, 0, 4, 0, 0},
       {0, 0, 0, 3, 0, 0, 4, 0, 0}},
      {"edge position per vertex", 79, kSubset, {0, 0, 0, 1, 1}},
      {"vertex edgel index", 71, kSubset, {0, 2, 3, 0, 2}},
      {"magnitude at vertices",
       63,
       kSubset,
       {10.9, 30, 40.5, 1, 3},
       {10, 30, 40, 1, 3},
       {10, 30, 40, 1, 3},
       {10, 30, 40, 1, 3}},
      {"angle at vertices of one edge", 64, 1, {90.7, 270}, {90, 270}, {90, 270}, {90, 270}},
      {"magnitude and angle at vertices",
       0x2007F,
       1,
       {1, 90.7, 3, 270},
       {1, 90, 3, 270},
       {1, 90, 3, 270},
       {1, 90, 3, 270}},
      {"minimum edgel x", 65 | kMin, kSubset, {0.4}, {0}, {0}, {0}},
  };
  // Width 0 has no column of its own: it must give the same doubles as kF64.
  const uint64_t widths[] = {kF64, 0, kI32, kI64T, kI64R};
  for (const Row& row : rows) {
    for (uint64_t width : widths) {
      SCOPED_TRACE(testing::Message() << row.what << " at width 0x" << std::hex << width);
      // An empty column falls back to the doubles for that width only, so a row can override one
      // width and leave the others.
      const std::vector<double>& expected = (width == kI32 && !row.i32.empty())     ? row.i32
                                            : (width == kI64T && !row.i64t.empty()) ? row.i64t
                                            : (width == kI64R && !row.i64r.empty()) ? row.i64r
                                                                                    : row.f64;
      // The length of the expected list sets how much is decoded, so the row also fixes the number
      // of elements written.
      const Read r = ReadAt(result, row.type, width, row.index, expected.size());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.values, expected);
      EXPECT_FALSE(r.overrun);
    }
  }
}

TEST_F(HandBuiltResult, SubsetAliasesAnswerLikeTheSubset) {
  for (uint64_t type : {1ULL, 56ULL, 3072ULL, 65ULL, 68ULL}) {
    // Seven is the largest count among these types, the edgels of both included edges. For shorter
    // answers the comparison also covers the filler behind them, which decodes to an ordinary
    // number equal to itself.
    const Read subset = ReadAt(result, type, kF64, kSubset, 7);
    for (int64_t alias : {int64_t{0x10000000}, int64_t{0x40000000}, kSubset | 0x2000000}) {
      const Read other = ReadAt(result, type, kF64, alias, 7);
      EXPECT_EQ(other.status, subset.status) << type;
      EXPECT_EQ(other.values, subset.values) << type;
    }
  }
}

TEST_F(HandBuiltResult, BadIndicesAndTheExcludedSubsetAnswerThree) {
  for (uint64_t type : {1ULL, 56ULL, 90ULL, 93ULL, 65ULL, 58ULL, 3072ULL, 8192ULL, 259ULL}) {
    SCOPED_TRACE(type);
    double out[8] = {};
    // The second output is supplied so that the pair type 259 fails on its index with 3, and not
    // on a missing output with 7.
    double second[8] = {};
    EXPECT_EQ(AccessResultValue(result, type, 2, out, second, 64, false), 3);           // position = count
    EXPECT_EQ(AccessResultValue(result, type, kLabel + 9, out, second, 64, false), 3);  // no such label
    EXPECT_EQ(AccessResultValue(result, type, kExcluded, out, second, 64, false), 3);
  }
  // Arrays of per-edgel values are refused by their availability check first: 7.
  double out = 0;
  EXPECT_EQ(AccessResultValue(result, 36, 2, &out, nullptr, 64, false), 7);
  // A label that names no edge, for a feature without any computed flags, answers 7.
  EXPECT_EQ(AccessResultValue(result, 76, kLabel + 9, &out, nullptr, 64, false), 7);
  // A feature value that is not computed for that edge, while the column exists: 3.
  EXPECT_EQ(AccessResultValue(result, 34, kLabel + 3, &out, nullptr, 64, false), 3);
}

TEST_F(HandBuiltResult, ValuesNotThereAnswerSeven) {
  // The calls below pass no second output, which is enough to refuse two-output types such as 3003
  // and 259 even though their values exist. Type 4711 is refused because it is not known at all.
  double out[16] = {};
  EXPECT_EQ(AccessResultValue(result, 76, kSubset, out, nullptr, 64, false), 7);    // never computed
  EXPECT_EQ(AccessResultValue(result, 3003, kSubset, out, nullptr, 64, false), 7);  // second output missing
  EXPECT_EQ(AccessResultValue(result, 294, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(AccessResultValue(result, 259, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(AccessResultValue(result, 0x10200, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(AccessResultValue(result, 257, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(AccessResultValue(result, 4711, kSubset, out, nullptr, 64, false), 7);
  // Angles held for some edges only do not satisfy a request for the subset.
  result.item_states[kItemEdgelAngles] = kItemSome;
  EXPECT_EQ(AccessResultValue(result, 258, kSubset, out, nullptr, 64, false), 7);
  SetApproximationState(result, kItemNone);
  EXPECT_EQ(AccessResultValue(result, 68, kSubset, out, nullptr, 64, false), 7);
  // Without an approximation the vertex coordinates are refused, but their number can still be
  // asked for and is 0. The preset -1 proves that the 0 was written.
  double vertices = -1;
  EXPECT_EQ(AccessResultValue(result, 73, kSubset, &vertices, nullptr, 64, false), 0);
  EXPECT_EQ(vertices, 0.0);
}

// Without the packed bit the first output takes one component and the second the other, at the
// same element positions.
TEST_F(HandBuiltResult, TwoOutputFormsWriteBothOutputs) {
  double first[8] = {};
  double second[8] = {};
  ASSERT_EQ(AccessResultValue(result, 3003, kSubset, first, second, 64, false), 0);
  EXPECT_EQ(first[0], 10.25);
  EXPECT_EQ(second[0], 20.75);
  ASSERT_EQ(AccessResultValue(result, 209, 1, first, second, 64, false), 0);
  EXPECT_EQ(std::vector<double>(first, first + 3), (std::vector<double>{5, 5, 6}));
  EXPECT_EQ(std::vector<double>(second, second + 3), (std::vector<double>{5, 6, 7}));
  ASSERT_EQ(AccessResultValue(result, 259, kSubset, first, second, 64, false), 0);
  EXPECT_EQ(std::vector<double>(first, first + 2), (std::vector<double>{2.5, -10.5}));
  EXPECT_EQ(std::vector<double>(second, second + 2), (std::vector<double>{0, 6}));
  ASSERT_EQ(AccessResultValue(result, 108, kSubset, first, nullptr, 64, false), 0);  // second is optional
  // The fifth vertex x is the last one of label 2, so the whole list was written although no
  // second address was given.
  EXPECT_EQ(first[4], 6.0);
}

struct CountCase {
  uint64_t type;
  int64_t index;
  int64_t first;
  int64_t second;
};

TEST_F(HandBuiltResult, ElementCounts) {
  // Packed counts include the components: 7 edgels with x, y and magnitude make 21, 4 edgels with
  // four values make 16, 2 vertices with three values make 6. Unpacked pairs report the same count
  // for each output, as 2 and 2 for type 259 against 4 and 0 when packed. A statistic counts as
  // one element per output.
  const CountCase cases[] = {
      {65, kSubset, 7, 0},          {209, kSubset, 7, 7},
      {0x200F5, kSubset, 21, 0},    {0x201F7, 0, 16, 0},
      {68, kSubset, 5, 0},          {108, kSubset, 5, 5},
      {0x200FD, 1, 6, 0},           {58, kLabel + 3, 2, 0},
      {3072, kSubset, 2, 0},        {3072, 0, 1, 0},
      {259, kSubset, 2, 2},         {259 | kPacked, kSubset, 4, 0},
      {1, kSubset, 2, 0},           {56, kSubset, 1, 0},
      {3003, kSubset, 1, 1},        {0x18000, kSubset, 1, 1},
      {116, kSubset, 1, 0},         {3072 | kMean, kSubset, 1, 0},
      {209 | kMean, kSubset, 1, 1},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.type);
    int64_t counts[2] = {-1, -1};
    // With the last argument true the outputs receive counts instead of values. The counts are
    // read here as 64-bit integers, which the width bits request.
    ASSERT_EQ(AccessResultValue(result, c.type | kI64R, c.index, &counts[0], &counts[1], 64, true), 0);
    EXPECT_EQ(counts[0], c.first);
    EXPECT_EQ(counts[1], c.second);
  }
  int64_t counts[2];
  EXPECT_EQ(AccessResultValue(result, 4711 | kI64R, kSubset, &counts[0], &counts[1], 64, true), 7);
  // With no edge included, the count for a feature statistic drops from 1 to 0.
  ExcludeEdges(*result.edge_set, kAllEdges);
  RebuildEdgeLists(result);
  ASSERT_EQ(AccessResultValue(result, (3072 | kMean) | kI64R, kSubset, &counts[0], &counts[1], 64, true), 0);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[1], 0);
}

TEST_F(HandBuiltResult, AvailabilityAndSupport) {
  struct Case {
    uint64_t type;
    int64_t index;
    int status;
  };
  // Mode 2 answers 2 for something known but not available, 3 for a bad position and 7 for a type
  // it does not handle. Size is computed for every edge and passes for all subsets, while the
  // centre lacks label 3 and fails for the excluded subset, for all edges and for that label.
  // Label 3 has no approximation, so its vertices answer 2.
  const Case cases[] = {
      {3072, kSubset, 0},
      {3072, kExcluded, 0},
      {3072, kAll, 0},
      {34, kSubset, 0},
      {34, kExcluded, 2},
      {34, kAll, 2},
      {34, kLabel + 3, 2},
      {34, 5, 3},
      {76, kSubset, 2},
      {1, kSubset, 2},
      {1, 1, 0},
      {1, 2, 2},
      {65, kSubset, 0},
      {36, kSubset, 0},
      {36, kExcluded, 0},
      {258, kLabel + 3, 0},
      {68, kSubset, 0},
      {68, kLabel + 3, 2},
      {0x10200, kSubset, 0},
      {63, kSubset, 0},
      {0x10000, kSubset, 2},
      {0x4000000, kSubset, 2},
      {56, kSubset, 0},
      {4, kSubset, 7},
      {5010, kSubset, 7},
      {259, kSubset, 0},
      {259, kExcluded, 2},
      {4711, kSubset, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " index " << c.index);
    double answer = -1;
    EXPECT_EQ(AccessResultValue(result, c.type, c.index, &answer, nullptr, 2, false), c.status);
    // The answer is written on refusal too, as 0, so a caller that ignores the status still reads
    // "no".
    EXPECT_EQ(answer, c.status == 0 ? 1.0 : 0.0);
  }
  // Mode 1 asks about the type as such. It refuses 81, although the Controls tests can set and
  // read that type in other modes.
  int32_t answer = -1;
  EXPECT_EQ(AccessResultValue(result, 116 | kI32, kSubset, &answer, nullptr, 1, false), 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(AccessResultValue(result, 81 | kI32, kSubset, &answer, nullptr, 1, false), 2);
  EXPECT_EQ(answer, 0);
  // In mode 3 the variable is an input: the value to be judged. For type 116 a distance of 5
  // passes and -5 is refused.
  double value = 5.0;
  EXPECT_EQ(AccessResultValue(result, 116, kSubset, &value, nullptr, 3, false), 0);  // valid and inquirable
  value = -5.0;
  EXPECT_EQ(AccessResultValue(result, 116, kSubset, &value, nullptr, 3, false), 7);
  value = -9997.0;
  EXPECT_EQ(AccessResultValue(result, 81, kSubset, &value, nullptr, 3, false), 7);
  EXPECT_EQ(AccessResultValue(result, 3072, kSubset, &value, nullptr, 32, false), 0);  // unknown mode
}

TEST_F(HandBuiltResult, SavedImagesAndCopies) {
  double out[2] = {-1, -1};
  // Nothing is saved yet. The refusal still replaces the preset -1 with 0, so no stale id stays in
  // the output.
  EXPECT_EQ(AccessResultValue(result, 0x10000, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(out[0], 0.0);
  // The ids 77 and 78 are plain numbers, not real buffers; the test only checks that they are
  // handed back. A slot needs both its state and its id set to be readable.
  result.image_slot_states[0] = 2;
  result.image_slot_buffers[0] = 77;
  result.image_slot_states[1] = 2;
  result.image_slot_buffers[1] = 78;
  EXPECT_EQ(AccessResultValue(result, 0x10000, kSubset, out, nullptr, 64, false), 0);
  EXPECT_EQ(out[0], 77.0);
  double second = 0;
  // This type returns two slots at once, slot 0 in the first output and slot 1 in the second, and
  // so is refused when the second address is missing.
  EXPECT_EQ(AccessResultValue(result, 0x18000, kSubset, out, &second, 64, false), 0);
  EXPECT_EQ(second, 78.0);
  EXPECT_EQ(AccessResultValue(result, 0x18000, kSubset, out, nullptr, 64, false), 7);
  EXPECT_EQ(AccessResultValue(result, 0x5000, kSubset, out, &second, 64, false), 7);
  out[0] = -1;
  EXPECT_EQ(AccessResultValue(result, 0x4000000, kSubset, out, nullptr, 64, false), 0);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(AccessResultValue(result, 0x4000000 + 0x600, kSubset, out, nullptr, 64, false), 3);
  EXPECT_EQ(AccessResultValue(result, 0x4080000, kSubset, out, nullptr, 64, false), 3);
}

TEST_F(HandBuiltResult, PutEdgesEnlargeTheImageSize) {
  // No source copy: the size is the rounded extent of the included edges on that axis,
  // x from 0 (min 0.4 -> 0.9 -> 0) to 6.5 -> 6; y from 0 to 7.5 -> 7.
  result.source_copy.width = 0;
  double w = 0;
  double h = 0;
  ASSERT_EQ(AccessResultValue(result, 1536, kSubset, &w, nullptr, 64, false), 0);
  ASSERT_EQ(AccessResultValue(result, 1537, kSubset, &h, nullptr, 64, false), 0);
  EXPECT_EQ(w, 6.0);
  EXPECT_EQ(h, 7.0);
  // The extent can only enlarge the size: a copy 100 wide stays 100, since the edges reach no
  // further than 6.
  result.source_copy.width = 100;
  ASSERT_EQ(AccessResultValue(result, 1536, kSubset, &w, nullptr, 64, false), 0);
  EXPECT_EQ(w, 100.0);
  // Only extracted edges: the copy's size as it is.
  ExcludeEdges(*result.edge_set, 1);
  RebuildEdgeLists(result);
  // Label 1 reaches x = 3.5, yet the width stays 0, because the extent is used only when a put
  // edge is included.
  result.source_copy.width = 0;
  ASSERT_EQ(AccessResultValue(result, 1536, kSubset, &w, nullptr, 64, false), 0);
  EXPECT_EQ(w, 0.0);
}

// ---- result controls ----

struct Controls : ::testing::Test {
  // Mode 128 reads the new value through the output pointer, here the address of the by-value
  // parameter. The status is 1 for a change, 0 for none, 3 for a refused value and 7 for a type
  // that cannot be set.
  int Set(uint64_t type, double v) { return AccessResultValue(result, type, kSubset, &v, nullptr, 128, false); }
  // Mode 64 reads the current setting and mode 16 its default. The odd preset makes a call that
  // answers 0 without writing visible.
  double Get(uint64_t type, int32_t mode = 64) {
    double v = -12345;
    EXPECT_EQ(AccessResultValue(result, type, kSubset, &v, nullptr, mode, false), 0);
    return v;
  }
  EdgeResult result{0};
};

// The stored members are compared with the inquired defaults because the two can differ: a control
// that was never set may store a working value and still read back as the default code.
TEST_F(Controls, NewResultDefaults) {
  EXPECT_EQ(result.edge_type, 0u);
  EXPECT_EQ(result.sort_keys, (std::array<uint32_t, 3>{71, 71, 71}));
  EXPECT_EQ(result.output_units, 1301);
  EXPECT_EQ(result.search_distance, 2.0);
  EXPECT_EQ(result.save_controls, (std::array<double, 4>{-9999.0, -9999.0, -9999.0, -9999.0}));
  EXPECT_EQ(result.timeout, -1.0);
  EXPECT_EQ(Get(116, 16), 2.0);
  EXPECT_EQ(Get(1300, 16), 1301.0);
  EXPECT_EQ(Get(122, 16), 285212672.0);
}

TEST_F(Controls, NeighbourSettingsOfANewResultAndTheirDefaults) {
  // A new result tests no polarity (tolerance 360) and takes candidates at any distance.
  EXPECT_EQ(result.neighbour_grid->polarity_tolerance, 360.0);
  EXPECT_EQ(result.neighbour_grid->min_distance, 0.0);
  EXPECT_EQ(result.neighbour_grid->max_distance, -1.0);
  EXPECT_EQ(Set(123, 20.0), 1);
  EXPECT_EQ(Get(123), 20.0);
  // 268435456 is the default code. It selects the documented default of the control, which need
  // not be the value a new result starts with.
  EXPECT_EQ(Set(123, 268435456.0), 1);
  EXPECT_EQ(result.neighbour_grid->polarity_tolerance, 180.0) << "the default half turn, not the new result's 360";
  EXPECT_EQ(Set(121, -1.0), 1);
  EXPECT_EQ(Get(121), -1.0);
  EXPECT_EQ(Set(121, 268435456.0), 1);
  EXPECT_EQ(result.neighbour_grid->min_distance, 0.0);
}

TEST_F(Controls, SearchDistanceMinusOneMeansNoLimit) {
  EXPECT_EQ(Get(116), 268435456.0);  // never set: Z_DEFAULT
  EXPECT_EQ(Set(116, -1.0), 1);
  // No limit is stored as the largest finite double and turned back into -1 when read. Other
  // negative distances are refused.
  EXPECT_EQ(result.search_distance, 1.7976931348623157e308);
  EXPECT_EQ(Get(116), -1.0);
  EXPECT_EQ(Get(116, 16), 2.0);
  EXPECT_EQ(Set(116, -2.0), 3);
  EXPECT_EQ(Set(116, 268435456.0), 1);  // back to the default
  EXPECT_EQ(result.search_distance, 2.0);
  // The stored distance is 2 again, but the read gives the default code and not 2, so the result
  // also keeps track of whether the control was set.
  EXPECT_EQ(Get(116), 268435456.0);
}

TEST_F(Controls, StoredFormsAndReadBack) {
  // Directions are stored with the opposite sense of turn around the full circle: 270 is kept as
  // 270 - 360 = -90 and read back as 270, and 360 becomes 0. Values above 360 are refused.
  EXPECT_EQ(Set(256, 270.0), 1);
  EXPECT_EQ(result.neighbour_grid->direction_offset, -90.0);
  EXPECT_EQ(Get(256), 270.0);
  EXPECT_EQ(Set(256, 360.0), 1);
  EXPECT_EQ(result.neighbour_grid->direction_offset, 0.0);
  EXPECT_EQ(Set(256, 361.0), 3);
  // These controls are stored as internal codes, so the member and the value read back differ: 4
  // is kept as 2 for type 122, while for type 126 5 is kept as 0 and 4 as -1.
  EXPECT_EQ(Set(122, 4.0), 1);
  EXPECT_EQ(result.neighbour_grid->polarity_mode, 2);
  EXPECT_EQ(Get(122), 4.0);
  EXPECT_EQ(Set(126, 5.0), 1);
  EXPECT_EQ(result.neighbour_grid->direction_sense, 0.0);
  EXPECT_EQ(Get(126), 5.0);
  EXPECT_EQ(Set(126, 4.0), 1);
  EXPECT_EQ(result.neighbour_grid->direction_sense, -1.0);
  EXPECT_EQ(Set(117, 268435456.0), 0);  // not set before: nothing changes
  EXPECT_EQ(Set(117, 3.0), 1);
  EXPECT_EQ(result.neighbour_grid->min_separation, 3.0);
  // Counts are truncated, not rounded, so 2.9 allows two neighbours.
  EXPECT_EQ(Set(118, 2.9), 1);
  EXPECT_EQ(result.neighbour_grid->max_neighbours, 2u);
  EXPECT_EQ(Set(118, 1e300), 1);  // a huge count saturates instead of overflowing
  EXPECT_EQ(result.neighbour_grid->max_neighbours, UINT64_MAX);
  // A save control takes its enable code but not an ordinary number such as 1.
  EXPECT_EQ(Set(19, -9997.0), 1);
  EXPECT_EQ(result.save_controls[0], -9997.0);
  EXPECT_EQ(Set(19, 1.0), 3);
  EXPECT_EQ(Set(3203, 0.0), 3);
  EXPECT_EQ(Set(319, -5.0), 1);
  EXPECT_EQ(result.settings[0], -5.0);
}

// Setting the same units twice separates the two success codes: 1 when the stored value changed, 0
// when it already had that value.
TEST_F(Controls, OutputUnitsSetTwiceAnswersChangedThenUnchanged) {
  EXPECT_EQ(Set(1300, 4096.0), 1);
  EXPECT_EQ(Set(1300, 4096.0), 0);
  EXPECT_EQ(result.output_units, 4096);
  EXPECT_EQ(Set(1300, 4097.0), 3);
}

TEST_F(Controls, SaveMaskSettableButNotInquirableAndTimeoutNotReadable) {
  EXPECT_EQ(Set(81, -9997.0), 1);
  EXPECT_EQ(Get(81), -9997.0);
  // The timeout goes into timeout_setting and can be set but not read. The last two sets fail with
  // 7 for different reasons: 4711 is unknown, and 3072 is a computed value.
  EXPECT_EQ(Set(2077, 150.0), 1);
  EXPECT_EQ(result.timeout_setting, 150.0);
  double v = 0;
  EXPECT_EQ(AccessResultValue(result, 2077, kSubset, &v, nullptr, 64, false), 7);
  EXPECT_EQ(Set(4711, 1.0), 7);
  EXPECT_EQ(Set(3072, 1.0), 7);
}

TEST_F(Controls, ControlReadsAtIntegerWidths) {
  EXPECT_EQ(Set(116, 2.7), 1);
  int64_t t = 0;
  int64_t r = 0;
  // Controls follow the width bits, unlike magnitudes, which truncate at both widths.
  ASSERT_EQ(AccessResultValue(result, 116 | kI64T, kSubset, &t, nullptr, 64, false), 0);
  ASSERT_EQ(AccessResultValue(result, 116 | kI64R, kSubset, &r, nullptr, 64, false), 0);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(r, 3);
}

}  // namespace

namespace {

TEST_F(HandBuiltResult, EmptySubsetReadsAndStatistics) {
  // Reads go through the rebuilt lists, so excluding the edges takes effect for them only together
  // with the next line.
  ExcludeEdges(*result.edge_set, kAllEdges);
  RebuildEdgeLists(result);
  double out[4] = {-1, -1, -1, -1};
  // A pair without a second output is not refused when no edge is included.
  EXPECT_EQ(AccessResultValue(result, 259, 0x400000, out, nullptr, 64, false), 0);
  // The mean over no edge is the statistic's own answer for an empty set.
  ASSERT_EQ(AccessResultValue(result, 3072 | 0x8000000, 0x400000, out, nullptr, 64, false), 0);
  // NaN compares unequal to everything, itself included, so it needs its own test.
  EXPECT_TRUE(std::isnan(out[0]));
  // A statistic of an empty edgel array writes nothing.
  out[0] = -1;
  ASSERT_EQ(AccessResultValue(result, 65 | 0x2000000, 0x400000, out, nullptr, 64, false), 0);
  EXPECT_EQ(out[0], -1.0);
  // Origin of an empty subset writes nothing either.
  ASSERT_EQ(AccessResultValue(result, 93, 0x400000, out, nullptr, 64, false), 0);
  EXPECT_EQ(out[0], -1.0);
}

TEST_F(HandBuiltResult, StatisticsOfPackedArraysOnePerComponent) {
  // The edge at position 1 has the edgels (5, 5), (5, 6) and (6, 7), so the minima are 5 and 5 and
  // the largest x is 6. The address of second only announces that the caller has room for the
  // second component, which is written to out[1].
  double out[4] = {-1, -1, -1, -1};
  double second = 0;
  // Minimum of x, then of y, of one edge's edgels.
  ASSERT_EQ(AccessResultValue(result, 0x200D1 | 0x2000000, 1, out, &second, 64, false), 0);
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(out[1], 5.0);
  // Reset, so that a y maximum written without permission would replace the -1.
  out[1] = -1;
  ASSERT_EQ(AccessResultValue(result, 0x200D1 | 0x4000000, 1, out, nullptr, 64, false), 0);
  EXPECT_EQ(out[0], 6.0);
  EXPECT_EQ(out[1], -1.0);  // no second address: the first component only
}

}  // namespace

namespace {

TEST_F(HandBuiltResult, NearestEdgelCoordinatesFromSlot44) {
  // Slot 44 holds edgel numbers, not coordinates. The requests look them up in each edge, giving
  // (2.5, 0) for label 1 and (5, 6) for label 2.
  Feature(44, {2, 1, 0}, {true, true, false});  // edgel 2 of label 1, edgel 1 of label 2
  double packed[4] = {};
  ASSERT_EQ(AccessResultValue(result, 301 | 0x20000, 0x400000, packed, nullptr, 64, false), 0);
  EXPECT_EQ(std::vector<double>(packed, packed + 4), (std::vector<double>{2.5, 0, 5, 6}));
  int32_t x[2] = {};
  int32_t y[2] = {};
  ASSERT_EQ(AccessResultValue(result, 301 | 0x3000000000ULL, 0x400000, x, y, 64, false), 0);
  // Looked-up coordinates round like any edgel position, so 2.5 becomes 3 at this width.
  EXPECT_EQ(x[0], 3);
  EXPECT_EQ(x[1], 5);
  EXPECT_EQ(y[1], 6);
  double one = 0;
  ASSERT_EQ(AccessResultValue(result, 264, 1, &one, nullptr, 64, false), 0);
  EXPECT_EQ(one, 6.0);
  ASSERT_EQ(AccessResultValue(result, 37, 0x1000000 + 1, &one, nullptr, 64, false), 0);
  EXPECT_EQ(one, 2.5);
  // Label 3 exists but its flag in slot 44 is 0, so there is no edgel to look up.
  EXPECT_EQ(AccessResultValue(result, 37, 0x1000000 + 3, &one, nullptr, 64, false), 3);  // no value
}

}  // namespace

namespace {

// A statistic over the included edges is one element: the nearest-edgel coordinate
// requests must write that one element and nothing after it.
TEST_F(HandBuiltResult, NearestEdgelCoordinateStatisticsWriteOneElement) {
  Feature(44, {2, 1, 0}, {true, true, false});
  for (uint64_t type : {uint64_t{37}, uint64_t{264}}) {
    for (uint64_t width : {kF64, kI32, kI64T, kI64R}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " width " << width);
      int64_t counts[2] = {-1, -1};
      // The count is requested first, since a caller would size its buffer by it; the read below
      // must then stay within that one element.
      ASSERT_EQ(AccessResultValue(result, type | kMin | kI64T, kSubset, counts, nullptr, 64, true), 0);
      EXPECT_EQ(counts[0], 1);
      const Read r = ReadAt(result, type | kMin, width, kSubset, 1);
      EXPECT_FALSE(r.overrun);
      // The nearest edgels are (2.5, 0) and (5, 6): the smallest x and y, rounded as a
      // position (type 6 truncates).
      const double expected = type == 37 ? (width == kF64 ? 2.5 : (width == kI64T ? 2.0 : 3.0)) : 0.0;
      EXPECT_EQ(r.values, std::vector<double>{expected});
    }
  }
  // The pair form: one statistic per coordinate, into both outputs or packed (the y after
  // the x only when a second address is given, as the count of one element asks).
  double packed[3] = {-1, -1, -1};
  ASSERT_EQ(AccessResultValue(result, 301 | kPacked | kMin, kSubset, packed, nullptr, 64, false), 0);
  EXPECT_EQ(std::vector<double>(packed, packed + 3), (std::vector<double>{2.5, -1, -1}));
  double unused = -1;
  // The second address acts as a signal here: the y minimum goes to packed[1], and unused keeps
  // its -1.
  ASSERT_EQ(AccessResultValue(result, 301 | kPacked | kMin, kSubset, packed, &unused, 64, false), 0);
  EXPECT_EQ(std::vector<double>(packed, packed + 3), (std::vector<double>{2.5, 0.0, -1}));
  EXPECT_EQ(unused, -1.0);
  double x[2] = {-1, -1};
  double y[2] = {-1, -1};
  // Without packing each coordinate gets its own output, again one element each.
  ASSERT_EQ(AccessResultValue(result, 301 | kMin, kSubset, x, y, 64, false), 0);
  EXPECT_EQ(std::vector<double>(x, x + 2), (std::vector<double>{2.5, -1}));
  EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{0.0, -1}));
}

}  // namespace

namespace {

// A statistic counts one element, also for a packed pair: its second value goes after the
// first only when a second address is given, as for the packed arrays.
TEST_F(HandBuiltResult, PackedPairStatisticsWriteTheCountedElement) {
  // The subset and a single edge are both tried, because a statistic must keep to one element in
  // either case. For one edge it is simply that edge's own value.
  for (int64_t index : {kSubset, int64_t{0}}) {
    SCOPED_TRACE(index);
    int64_t counts[2] = {-1, -1};
    ASSERT_EQ(AccessResultValue(result, 259 | kPacked | kMin | kI64T, index, &counts[0], &counts[1], 64, true), 0);
    EXPECT_EQ(counts[0], 1);
    const Read r = ReadAt(result, 259 | kPacked | kMin, kF64, index, 1);
    EXPECT_FALSE(r.overrun);
    // Centres of gravity (2.5, 0) and (-10.5, 6): the smallest x.
    EXPECT_EQ(r.values, std::vector<double>{index == kSubset ? -10.5 : 2.5});
  }
  double both[3] = {-1, -1, -1};
  double second = -1;
  ASSERT_EQ(AccessResultValue(result, 259 | kPacked | kMin, kSubset, both, &second, 64, false), 0);
  // The minimum is taken per component, so the pair mixes two edges: x = -10.5 comes from label 2
  // and y = 0 from label 1.
  EXPECT_EQ(std::vector<double>(both, both + 3), (std::vector<double>{-10.5, 0.0, -1}));
  EXPECT_EQ(second, -1.0);
}

}  // namespace

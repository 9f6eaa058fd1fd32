/*
 * Pins down how numbers are written into untyped output buffers and how edgel coordinates are
 * fetched through them. The first tests cover single values, whole arrays and the pairing of x and
 * y halves, with rounding, truncation and out-of-range results depending on output type and mode.
 * The CoordinateLookup tests then run real edges through GetEdgelCoordinateByIndex, where the
 * caller's buffer supplies edgel indices and receives coordinates in their place.
 */
#include "result/typed_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// The output starts at 7 so that a store which writes nothing shows up in the comparison.
int32_t Rounded32(double v, int mode) {
  int32_t out = 7;
  StoreRoundedValue(&out, kOutputInt32, v, mode);
  return out;
}
int64_t Rounded64(double v, int type, int mode) {
  int64_t out = 7;
  StoreRoundedValue(&out, type, v, mode);
  return out;
}

// The type sits from bit 36 upward: 0x3000000000 is 3 << 36, and the 56 in the low bits has no
// effect. Widths 7 and 1 are not accepted and give 0.
TEST(TypedOutput, OutputTypeOfRequestKeepsOnlyKnownWidths) {
  EXPECT_EQ(OutputTypeOfRequest(0x3000000000ULL | 56), 3);
  EXPECT_EQ(OutputTypeOfRequest(0x5000000000ULL), 5);
  EXPECT_EQ(OutputTypeOfRequest(0x6000000000ULL), 6);
  EXPECT_EQ(OutputTypeOfRequest(0x8000000000ULL), 8);
  EXPECT_EQ(OutputTypeOfRequest(0x7000000000ULL), 0);
  EXPECT_EQ(OutputTypeOfRequest(0x1000000000ULL), 0);
}

// Values worked out by hand from the rounding rule r = v + 0.5 (v > 0) else v - 0.5.
struct RoundCase {
  double value;
  int mode;
  // Depends on the mode: 3e9 clamps to 2147483647 with kRoundValue but wraps with kRoundPosition.
  int32_t int32;
  int64_t int64_round;     // 0x8000000000
  int64_t int64_truncate;  // 0x6000000000
};

// For 1e19 with kRoundPosition the 64-bit conversion yields the smallest int64, whose low 32 bits
// are 0, hence the 0 in the int32 column. NaN with kRoundSetting gives 0 the same way.
TEST(TypedOutput, StoreRoundedValueTable) {
  const RoundCase cases[] = {
      {2.5, kRoundValue, 3, 3, 2},
      {-2.5, kRoundValue, -3, -3, -2},
      {2.7, kRoundValue, 3, 3, 2},
      {2.7, kRoundSetting, 3, 3, 2},
      {-0.2, kRoundPosition, 0, 0, 0},
      {0.0, kRoundValue, -0, 0, 0},  // 0 is not positive: 0 - 0.5 truncates to 0
      // Above the 32-bit range: mode 2 clamps, modes 0 and 1 keep the low 32 bits of
      // 3000000000 (3000000000 - 2^32 = -1294967296).
      {3e9, kRoundValue, 2147483647, 3000000000, 3000000000},
      {3e9, kRoundPosition, -1294967296, 3000000000, 3000000000},
      {-3e9, kRoundValue, -2147483647 - 1, -3000000000, -3000000000},
      // Beyond 2^63 - 2048: saturation in mode 2 and for the truncating type; the plain
      // rounding path gives the indefinite smallest value.
      {1e19, kRoundValue, 2147483647, kMax64, kMax64},
      {1e19, kRoundPosition, 0, kMin64, kMax64},
      {-1e19, kRoundValue, -2147483647 - 1, kMin64, kMin64},
      {9223372036854773760.0, kRoundValue, 2147483647, kMax64, kMax64},
      {kNan, kRoundValue, -2147483647 - 1, kMin64, kMin64},
      {kNan, kRoundSetting, 0, kMin64, kMin64},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
    EXPECT_EQ(Rounded32(c.value, c.mode), c.int32);
    EXPECT_EQ(Rounded64(c.value, kOutputInt64, c.mode), c.int64_round);
    EXPECT_EQ(Rounded64(c.value, kOutputInt64Truncating, c.mode), c.int64_truncate);
    double d = 0.0;
    StoreRoundedValue(&d, kOutputDouble, c.value, c.mode);
    // Double output is stored unrounded in every mode tested. NaN never equals itself, so it needs
    // its own check.
    EXPECT_TRUE(d == c.value || (std::isnan(d) && std::isnan(c.value)));
  }
}

TEST(TypedOutput, UnknownOutputTypeWritesNothing) {
  int64_t out = 42;
  StoreRoundedValue(&out, 7, 3.0, kRoundValue);
  StoreIntegerValue(&out, 7, 3);
  EXPECT_EQ(out, 42);
}

// Integers are cut to the low 32 bits, not clamped: 0x100000005 leaves 5.
TEST(TypedOutput, StoreIntegerValueWidths) {
  int32_t i32 = 0;
  StoreIntegerValue(&i32, kOutputInt32, 0x100000005LL);
  EXPECT_EQ(i32, 5);
  int64_t i64 = 0;
  StoreIntegerValue(&i64, kOutputInt64Truncating, -7);
  EXPECT_EQ(i64, -7);
  double d = 0;
  StoreIntegerValue(&d, kOutputDouble0, 12);
  EXPECT_EQ(d, 12.0);
}

// Arrays are truncated where single values are rounded, so 1.9 gives 1. The truncating 64-bit type
// also differs from StoreRoundedValue here: 1e19 becomes the smallest int64 instead of saturating,
// while kOutputInt64 does clamp it.
TEST(TypedOutput, ArrayConversionTruncatesAndClamps) {
  const double values[] = {1.9, -1.9, 3e9, -3e9, 1e19, kNan};
  int32_t i32[6];
  ConvertDoubleArrayToOutput(i32, kOutputInt32, values, 6);
  EXPECT_EQ(i32[0], 1);
  EXPECT_EQ(i32[1], -1);
  EXPECT_EQ(i32[2], 2147483647);
  EXPECT_EQ(i32[3], -2147483647 - 1);
  EXPECT_EQ(i32[4], 2147483647);
  EXPECT_EQ(i32[5], -2147483647 - 1);
  int64_t t64[6];
  ConvertDoubleArrayToOutput(t64, kOutputInt64Truncating, values, 6);
  EXPECT_EQ(t64[0], 1);
  EXPECT_EQ(t64[1], -1);
  EXPECT_EQ(t64[2], 3000000000);
  EXPECT_EQ(t64[4], kMin64);  // truncation without clamp: indefinite
  int64_t s64[6];
  ConvertDoubleArrayToOutput(s64, kOutputInt64, values, 6);
  EXPECT_EQ(s64[1], -1);
  EXPECT_EQ(s64[4], kMax64);
  EXPECT_EQ(s64[5], kMin64);
  double d[6];
  ConvertDoubleArrayToOutput(d, kOutputDouble, values, 6);
  EXPECT_EQ(d[2], 3e9);
}

// The count is the number of pairs, and the reordering happens in place: {1, 2, 3, 10, 20, 30}
// becomes {1, 10, 2, 20, 3, 30}. A single pair is already in order.
TEST(TypedOutput, InterleaveHalvesIntoPairs) {
  int32_t a[4] = {1, 2, 10, 20};  // two x values, then two y values
  InterleaveCoordinateHalves(a, kOutputInt32, 2);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 10);
  EXPECT_EQ(a[2], 2);
  EXPECT_EQ(a[3], 20);
  double b[6] = {1, 2, 3, 10, 20, 30};
  InterleaveCoordinateHalves(b, kOutputDouble, 3);
  EXPECT_EQ(b[1], 10.0);
  EXPECT_EQ(b[4], 3.0);
  EXPECT_EQ(b[5], 30.0);
  double one[2] = {4, 5};
  InterleaveCoordinateHalves(one, kOutputDouble, 1);
  EXPECT_EQ(one[0], 4.0);
  EXPECT_EQ(SecondHalfOfOutput(a, kOutputInt32, 2), static_cast<void*>(a + 2));
  EXPECT_EQ(SecondHalfOfOutput(b, kOutputInt64, 3), static_cast<void*>(b + 3));
}

// The first edge has pixel edgels only. The second also has world edgels with clearly different
// numbers, so a result reveals which set was read.
struct CoordinateLookup : ::testing::Test {
  void SetUp() override {
    EdgeSet& set = *result.edge_set;
    AddEdge(set, {{0.4, 10.0}, {2.5, 11.0}, {-2.5, 12.6}});
    EdgeRecord& b = AddEdge(set, {{5.0, 5.0}, {6.0, 6.0}});
    EdgelArray& w = b.MakeWorldEdgels();
    const EdgePoint world[] = {{50.0, 500.0}, {60.0, 600.0}};
    w.Assign(world, 2);
    RebuildEdgeLists(result);
  }
  EdgeResult result{0};
};

// Entry i holds an edgel index for included edge i and is overwritten with that edgel's
// coordinate. Asking for world coordinates falls back to pixel edgels for the first edge, which
// has none. The set stays in the world view afterwards, yet the next call, passing false, reads
// pixel values again: 5.0, not 500.0.
TEST_F(CoordinateLookup, IncludedSubsetReplacesEachIndexAndLeavesViewSwitched) {
  int32_t x[2] = {1, 1};
  GetEdgelCoordinateByIndex(result, 37, 0x400000, false, kOutputInt32, x, true);
  EXPECT_EQ(x[0], 3);   // 2.5 rounds half away from zero
  EXPECT_EQ(x[1], 60);  // world edgels of the second edge
  EXPECT_EQ(result.edge_set->view, kEdgelViewWorld);
  double y[2] = {2.0, 0.0};
  GetEdgelCoordinateByIndex(result, 264, 0x400000, false, kOutputDouble, y, false);
  EXPECT_EQ(y[0], 12.6);
  EXPECT_EQ(y[1], 5.0);
  int64_t bad[2] = {7, -1};  // edgel indices outside the edges stay as they are
  GetEdgelCoordinateByIndex(result, 37, 0x400000, false, kOutputInt64, bad, false);
  EXPECT_EQ(bad[0], 7);
  EXPECT_EQ(bad[1], -1);
}

// Asking for one edge switches only for the duration of the call, unlike the subset request. An
// unknown position or label leaves the caller's buffer as it was.
TEST_F(CoordinateLookup, OneEdgeRestoresItsView) {
  EdgeRecord& b = GetLiveEdge(result.edge_set->pool, 1);
  ASSERT_EQ(b.current_view, &b.pixel_edgels);
  double x = 1.0;
  GetEdgelCoordinateByIndex(result, 37, 2, true, kOutputDouble, &x, true);  // label 2, world
  EXPECT_EQ(x, 60.0);
  EXPECT_EQ(b.current_view, &b.pixel_edgels);
  int32_t y = 2;
  GetEdgelCoordinateByIndex(result, 264, 0, false, kOutputInt32, &y, false);  // position 0
  EXPECT_EQ(y, 13);
  int32_t none = 5;
  GetEdgelCoordinateByIndex(result, 37, 2, false, kOutputInt32, &none, false);  // no position 2
  GetEdgelCoordinateByIndex(result, 37, 9, true, kOutputInt32, &none, false);   // no label 9
  EXPECT_EQ(none, 5);
}

}  // namespace

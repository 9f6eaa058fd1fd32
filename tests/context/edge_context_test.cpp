// The context object: construction and defaults, kind change, the deadline test, and
// the context's mask.
#include "context/edge_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/context_test_support.h"

namespace {

// These are doubles because AccessContextValue passes each setting through a double. Integers of
// this size are held exactly, so the tests can compare them with EXPECT_EQ.
constexpr double kDefault = 268435456.0;
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;
constexpr double kAny = 285212672.0;

// The returned status is dropped and v starts at 0.0, so a refused read can look like a setting of
// zero. A test that cares about refusal has to call AccessContextValue itself, as the check with
// kind 7 does.
double Get(EdgeContext& c, uint64_t type, int64_t mode = 64) {
  double v = 0.0;
  AccessContextValue(c, type, &v, mode);
  return v;
}

class EdgeContextTest : public PlatformFixture<::testing::Test> {};

TEST_F(EdgeContextTest, ANewContextHoldsTheResetValues) {
  EdgeContext c(kDefaultSystem, kContourKind);
  EXPECT_EQ(-1.0, c.timeout);
  EXPECT_FALSE(c.timed_out);
  EXPECT_EQ(2048.0, Get(c, 162));
  // The same setting answers differently by mode: mode 64 gives the marker kDefault, while mode 16
  // gives 50.0, the number in effect behind it.
  EXPECT_EQ(kDefault, Get(c, 108));
  EXPECT_EQ(2050.0, Get(c, 1046, 16));
  EXPECT_EQ(50.0, Get(c, 108, 16));
  EXPECT_EQ(4001.0, Get(c, 10, 16));
  EXPECT_EQ(kDisable, c.float_mode);
  EXPECT_EQ(kEnable, c.work_buffer_flag);
  EXPECT_EQ(kDisable, c.timeout_setting);
  EXPECT_EQ(kDisable, c.chain_approximation);
  EXPECT_EQ(50.0, c.approximation_tolerance);
  // A failure here does not say which of the six flags was wrong, since the loop adds no index to
  // the message.
  for (double flag :
       {c.save_image, c.save_mask, c.save_magnitude, c.save_angle, c.save_chain_magnitude, c.save_chain_angle})
    EXPECT_EQ(kDisable, flag);
  EXPECT_EQ(1.0, c.scale_x);
  EXPECT_EQ(1.0, c.scale_y);
  EXPECT_EQ(0.0, c.gap_distance);
  EXPECT_EQ(kAny, c.gap_polarity);
  EXPECT_EQ(360.0, c.gap_angle);
  EXPECT_EQ(50.0, c.gap_continuity);
  EXPECT_EQ(kAny, c.gap_candidate);
  EXPECT_EQ(kDefault, c.all_features_value);
  // Only the field whose layout code is 1 starts enabled. The index is printed because the
  // expected value is worked out per field.
  for (int i = 0; i < kFeatureEnableFieldCount; ++i)
    EXPECT_EQ(kFeatureEnableLayout[i] == 1 ? kEnable : kDisable, c.feature_enables[i]) << i;
  EXPECT_EQ((std::array<int64_t, 3>{0, 0, 0}), c.sort_codes);
  EXPECT_EQ(0.0, c.feret_general_angle);
  EXPECT_EQ(8.0, c.number_of_ferets);
  EXPECT_EQ(0.0, c.feret_range_start);
  EXPECT_EQ(360.0, c.feret_range_end);
  EXPECT_TRUE(c.explicit_set.empty());
  EXPECT_EQ(0, c.status);
  EXPECT_FALSE(c.busy);

  EdgeContext crest(kDefaultSystem, kCrestKind);
  EXPECT_EQ(2049.0, Get(crest, 162));
  EXPECT_EQ(4000.0, Get(crest, 10, 16));
  EXPECT_EQ(0, crest.engine->magnitude_type);

  // Kind 7 is neither the contour nor the crest kind, so the context gets no engine, and reading
  // setting 108 returns status 2 instead of reaching through the null pointer.
  EdgeContext other(kDefaultSystem, 7);
  EXPECT_EQ(nullptr, other.engine);
  EXPECT_EQ(2.0, [&] {
    double v = 0;
    return static_cast<double>(AccessContextValue(other, 108, &v, 64));
  }());
}

TEST_F(EdgeContextTest, TheFeatureFieldLayoutNamesEveryFeatureAndGroupOnce) {
  std::vector<int64_t> seen;
  int unreached = 0;
  // Unreached entries share one marker value, so they are counted apart and skipped before the
  // duplicate check, which would otherwise fail on the second one. With 63 distinct codes and 2
  // markers the layout has 65 entries.
  for (int64_t code : kFeatureEnableLayout) {
    if (code == kUnreachedFeatureField) {
      ++unreached;
      continue;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), code), 0) << code;
    seen.push_back(code);
  }
  EXPECT_EQ(2, unreached);
  EXPECT_EQ(54u + 9u, seen.size());  // every feature and every group but 256
  EXPECT_EQ(kUnreachedFeatureField, kFeatureEnableLayout[kFirstUnreachedFeatureField]);
  // Code 256 is the one group without a field of its own, and its lookup answers -1, so a caller
  // must test the index before using it.
  EXPECT_EQ(-1, FeatureEnableFieldIndex(256));
  EXPECT_EQ(0, FeatureEnableFieldIndex(1));
  EXPECT_EQ(63, FeatureEnableFieldIndex(2));
}

TEST_F(EdgeContextTest, ResetKeepsTheListTheKeysAndTheCounter) {
  EdgeContext c(kDefaultSystem, kContourKind);
  double v = 70.0;
  AccessContextValue(c, 108, &v, 128);
  v = kEnable;
  AccessContextValue(c, 34 + 0x2000000, &v, 128);
  v = kEnable;
  AccessContextValue(c, 70, &v, 128);
  // Status and timeout are assigned directly, not through AccessContextValue, so they add nothing
  // to the change counter checked below.
  c.status = 2;
  c.timeout = 5.0;
  ResetContextDefaults(c);
  EXPECT_EQ(50.0, c.engine->smoothness);
  EXPECT_EQ(kDisable, c.float_mode);
  EXPECT_EQ(kDisable, c.FeatureEnable(34));
  EXPECT_TRUE(c.OnExplicitSetList(108));
  EXPECT_EQ(34, c.sort_codes[0]);
  // The count is 3, one for each of the three writes in mode 128 above. Neither the reset nor the
  // direct assignments raise it.
  EXPECT_EQ(3u, c.change_counter);
  EXPECT_EQ(2, c.status);
  EXPECT_EQ(5.0, c.timeout);
}

TEST_F(EdgeContextTest, KindChangeMakesANewEngineAndKeepsTheList) {
  EdgeContext c(kDefaultSystem, kContourKind);
  double v = 2.0;
  AccessContextValue(c, 1046, &v, 128);
  c.ChangeKind(kCrestKind);
  ResetContextDefaults(c);
  // The cast checks the concrete engine class, because a context that kept its old engine could
  // still answer some settings plausibly.
  ASSERT_NE(nullptr, dynamic_cast<CrestExtractionEngine*>(c.engine.get()));
  EXPECT_EQ(2049.0, Get(c, 162));
  EXPECT_TRUE(c.OnExplicitSetList(1046));
  EXPECT_EQ(2050.0, Get(c, 1046));  // listed, and the new engine holds the default
  EXPECT_EQ(0, c.engine->magnitude_type);
}

TEST_F(EdgeContextTest, AKindChangeMakesTheIdentifierAnswerTheNewObjectType) {
  EdgeContext c(kDefaultSystem, kContourKind);
  const ZavId id = ZavRegisterObject(kDefaultSystem, nullptr, 0x28000001, &c);
  ASSERT_NE(0, id);
  c.ChangeKind(kCrestKind);
  // ChangeKind is given only the kind, so the type number that the identifier reports is brought
  // into step by this separate call after each change.
  SetContextObjectType(c, static_cast<uint64_t>(id));
  EXPECT_EQ(0x28000002, ZavObjectInquire(id, 29, nullptr));
  c.ChangeKind(kContourKind);
  SetContextObjectType(c, static_cast<uint64_t>(id));
  EXPECT_EQ(0x28000001, ZavObjectInquire(id, 29, nullptr));
  // The registration was made with the address of c, so the identifier is released while c is
  // still in scope.
  ZavReleaseId(nullptr, id);
}

TEST_F(EdgeContextTest, DeadlineTestIsStickyAndReadsTheTimerOnlyWithATimeout) {
  EdgeObject o;
  o.timeout = kDisable;
  o.deadline = 10.0;
  zav_test::SetTimerReading(20.0);
  // The timer at 20 is past the deadline of 10, yet the answer is false because the timeout is
  // disabled.
  EXPECT_FALSE(CheckCalculationTimeout(o));
  o.timeout = 100.0;
  zav_test::SetTimerReading(9.999);
  EXPECT_FALSE(CheckCalculationTimeout(o));
  zav_test::SetTimerReading(10.0);  // at the deadline counts as passed
  EXPECT_TRUE(CheckCalculationTimeout(o));
  EXPECT_TRUE(o.timed_out);
  zav_test::SetTimerReading(0.0);
  o.timeout = kDisable;
  // Both reasons to answer false now hold, a disabled timeout and a timer before the deadline, but
  // timed_out was set by the previous check and decides alone.
  EXPECT_TRUE(CheckCalculationTimeout(o));
}

class ContextMask : public EdgeContextTest {
 protected:
  // A 6 x 4 caller mask with three non-zero pixels.
  uint64_t CallerMask() {
    // The caller owns the returned buffer and has to free it; the context's copy does not take it
    // over.
    const ZavId id = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 6, 4, 8, 20, nullptr);
    // The pixels run row by row, six to a row. Index 1 is column 1 of row 0, index 16 is column 4
    // of row 2 (2 * 6 + 4), and index 23 is the last pixel.
    const unsigned char pixels[24] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 1};
    ZavBufferPut2d(id, 0, 0, 6, 4, pixels);
    return static_cast<uint64_t>(id);
  }
};

TEST_F(ContextMask, TheContextKeepsItsOwnCopy) {
  EdgeContext c(kDefaultSystem, kContourKind);
  uint64_t id = 0;
  EXPECT_EQ(0, AccessContextMask(c, &id, 64));
  EXPECT_EQ(0u, id);
  const uint64_t caller = CallerMask();
  id = caller;
  EXPECT_EQ(0, AccessContextMask(c, &id, 128));
  // Freeing the caller's buffer before anything is read back means the later checks can pass only
  // on a separate copy.
  ZavBufferFree(static_cast<ZavId>(caller));
  uint64_t copy = 0;
  EXPECT_EQ(0, AccessContextMask(c, &copy, 64));
  EXPECT_NE(0u, copy);
  EXPECT_NE(caller, copy);
  // Settings 29 and 30 follow the mask's width and height, and go back to 0 once the mask is
  // removed.
  EXPECT_EQ(6.0, Get(c, 29));
  EXPECT_EQ(4.0, Get(c, 30));
  EXPECT_EQ(6.0, Get(c, 29, 16));
  EXPECT_EQ(8, InquireBuffer(copy, ZAV_BUFFER_TYPE));
  unsigned char pixels[24] = {};
  ZavBufferGet2d(static_cast<ZavId>(copy), 0, 0, 6, 4, pixels);
  // The copy is normalised: the values 3, 200 and 1 all become 255 and zeros stay 0, so the
  // original grey levels cannot be recovered from it.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(i == 1 || i == 16 || i == 23 ? 255 : 0, pixels[i]) << i;
  // Other modes change nothing.
  id = 0;
  // Identifier 0 removes the mask only in mode 128; the same identifier in mode 16 returns 0 and
  // leaves the mask in place.
  EXPECT_EQ(0, AccessContextMask(c, &id, 16));
  EXPECT_EQ(0, AccessContextMask(c, &copy, 64));
  EXPECT_NE(0u, copy);
  // Identifier 0 removes the mask.
  id = 0;
  EXPECT_EQ(0, AccessContextMask(c, &id, 128));
  EXPECT_EQ(0, AccessContextMask(c, &copy, 64));
  EXPECT_EQ(0u, copy);
  EXPECT_EQ(0.0, Get(c, 29));
  EXPECT_EQ(0.0, Get(c, 30));
}

TEST_F(ContextMask, ARefusedCopyKeepsTheOldMaskAndRecordsTheStatus) {
  EdgeContext c(kDefaultSystem, kCrestKind);
  const uint64_t first = CallerMask();
  uint64_t id = first;
  ASSERT_EQ(0, AccessContextMask(c, &id, 128));
  uint64_t held = 0;
  AccessContextMask(c, &held, 64);

  const ZavId second = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 9, 9, 8, 20, nullptr);
  // The failure is armed after the second buffer exists, so that it strikes the context's copy and
  // not this test's own allocation.
  zav_test::FailBufferAllocations(0, 1);
  id = static_cast<uint64_t>(second);
  EXPECT_EQ(8, AccessContextMask(c, &id, 128));
  EXPECT_EQ(kContextStatusMaskRefused, c.status);
  uint64_t after = 0;
  AccessContextMask(c, &after, 64);
  // The identifier itself is unchanged, so the old copy was neither freed nor remade when its
  // replacement failed.
  EXPECT_EQ(held, after);
  EXPECT_EQ(6.0, Get(c, 29));
  EXPECT_EQ(4.0, Get(c, 30));
  // An earlier status stays.
  c.status = kContextStatusImageFailure2;
  // The failure is armed again because one arming covers a single refusal, which is also why the
  // third attempt below succeeds.
  zav_test::FailBufferAllocations(0, 1);
  EXPECT_EQ(8, AccessContextMask(c, &id, 128));
  EXPECT_EQ(kContextStatusImageFailure2, c.status);
  // A successful replacement frees the old copy.
  EXPECT_EQ(0, AccessContextMask(c, &id, 128));
  EXPECT_EQ(9.0, Get(c, 29));
  ZavBufferFree(second);
  ZavBufferFree(static_cast<ZavId>(first));
}

}  // namespace

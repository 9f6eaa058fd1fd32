/*
 * Drives holders that own or borrow a platform identifier and judges them by the number of live
 * buffers and by asking the platform whether a graphics context still exists. The second argument
 * of a constructor or of ReplaceHeldId is true for a borrowed identifier, which stays with the
 * caller, and false for one the holder must release. The platform is reset before a test, so the
 * errors read at teardown belong to that test alone.
 */
#include "framework/id_holders.h"

#include <gtest/gtest.h>

#include "platform/testing/zav_test_control.h"

namespace {

class IdHolders : public testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  // A surplus release need not show in the live count, so the platform's error list has to be
  // empty too.
  void TearDown() override { EXPECT_TRUE(zav_test::Errors().empty()) << "a release of something not held"; }

  static ZavId NewBuffer() { return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr); }
  // Also asked about contexts already freed, so the inquiry must answer zero there without
  // recording an error.
  static bool GraphicsExists(ZavId gc) { return ZavObjectInquire(gc, ZAV_INQ_OBJECT_TYPE, nullptr) != 0; }
};

TEST_F(IdHolders, BufferHolderReleasesOnlyWhatItOwns) {
  const int64_t live = zav_test::LiveBufferCount();
  {
    BufferHolder holder(NewBuffer(), false);
    const ZavId first = holder.HeldId();
    holder.ReplaceHeldId(first, false);  // the same identifier: nothing released
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);

    const ZavId second = NewBuffer();
    holder.ReplaceHeldId(second, false);  // the owned first one goes
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
    EXPECT_EQ(holder.HeldId(), second);

    const ZavId borrowed = NewBuffer();
    holder.ReplaceHeldId(borrowed, true);
    // Three buffers have been allocated and two released, so the one left is the borrowed one.
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);  // second released, borrowed kept
    holder.ResetIdHolder();
    EXPECT_EQ(holder.HeldId(), 0);
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);  // a borrowed one is never released
    ZavBufferFree(borrowed);

    // No variable keeps this identifier, so only the holder can bring the count back.
    holder.ReplaceHeldId(NewBuffer(), false);
  }  // destroying the holder releases its owned buffer
  EXPECT_EQ(zav_test::LiveBufferCount(), live);
}

TEST_F(IdHolders, GraphicsContextHolderReleasesThroughTheGraphicsFree) {
  const ZavId owned = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  const ZavId borrowed = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  {
    GraphicsContextHolder holder(owned, false);
    EXPECT_TRUE(GraphicsExists(owned));
    holder.ReplaceHeldId(borrowed, true);
    EXPECT_FALSE(GraphicsExists(owned));
  }
  // The holder ended while borrowing this context; the next one takes it as owned and frees it.
  EXPECT_TRUE(GraphicsExists(borrowed));
  { GraphicsContextHolder holder(borrowed, false); }
  EXPECT_FALSE(GraphicsExists(borrowed));
}

TEST_F(IdHolders, TrackedHolderKeepsTheBuffersTrackedValue) {
  const int64_t live = zav_test::LiveBufferCount();
  const ZavId a = NewBuffer();
  const ZavId b = NewBuffer();
  const int64_t tracked_a = ZavObjectInquire(a, ZAV_INQ_TRACKED_VALUE, nullptr);
  const int64_t tracked_b = ZavObjectInquire(b, ZAV_INQ_TRACKED_VALUE, nullptr);
  // Zero is what a reset holder reports, and equal values would hide a missed update.
  ASSERT_NE(tracked_a, 0);
  ASSERT_NE(tracked_a, tracked_b);
  {
    TrackedBufferHolder holder(a, false);
    EXPECT_EQ(holder.TrackedValue(), tracked_a);
    IdHolder& as_base = holder;
    as_base.ReplaceHeldId(b, false);  // through the base: still the tracked form
    EXPECT_EQ(holder.TrackedValue(), tracked_b);
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
    holder.ResetIdHolder();
    EXPECT_EQ(holder.TrackedValue(), 0);  // cleared with the release
    EXPECT_EQ(zav_test::LiveBufferCount(), live);
    holder.ReplaceHeldId(NewBuffer(), false);
  }
  EXPECT_EQ(zav_test::LiveBufferCount(), live);
}

}  // namespace

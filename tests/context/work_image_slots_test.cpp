// Work-image slots: reuse while the parameters stay equal, padding, and the hand-over
// of images to the engine.
#include "context/work_image_slots.h"

#include <gtest/gtest.h>

#include "platform/testing/zav_test_control.h"
#include "tests/context/pipeline_test_support.h"

namespace {

class WorkImageSlotsTest : public PlatformFixture<::testing::Test> {};

// The slot's state lives in the result between calls. The first call passes no caller image; the
// second repeats every other argument, so it must return the same buffer, now holding the caller's
// pixels.
TEST_F(WorkImageSlotsTest, UnchangedParametersReuseTheBufferAndOnlyCopyTheCallerImage) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  const uint64_t caller = MakeImage(4, 1, 16, {1, 2, 3, 4});
  const uint64_t first = GetWorkBuffer(result, 5, ZAV_DEFAULT_SYSTEM, 16, 20, 1, 4, 1, false, true, 0);
  ASSERT_NE(0u, first);
  // Taken after the first call, so an equal count later shows that the repeat allocated nothing.
  const int64_t allocations = zav_test::BufferAllocationCount();
  EXPECT_EQ(first, GetWorkBuffer(result, 5, ZAV_DEFAULT_SYSTEM, 16, 20, 1, 4, 1, false, true, caller));
  EXPECT_EQ(allocations, zav_test::BufferAllocationCount());
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), ReadPixels(first));
  // Another size makes a new buffer.
  const uint64_t wider = GetWorkBuffer(result, 5, ZAV_DEFAULT_SYSTEM, 16, 20, 1, 5, 1, false, true, 0);
  EXPECT_EQ(5, InquireBuffer(wider, ZAV_BUFFER_SIZE_X));
  FreeImage(caller);
}

TEST_F(WorkImageSlotsTest, PaddedSlotIsAChildOfAParentRoundedTo16) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  // A width of 100 rounds up to 112, the next multiple of 16, so the slot holds a 100-wide child
  // and the parent is kept beside it.
  const uint64_t padded = GetWorkBuffer(result, 0, ZAV_DEFAULT_SYSTEM, 0x8000010, 20, 1, 100, 3, true, true, 0);
  ASSERT_NE(0u, padded);
  EXPECT_EQ(100, InquireBuffer(padded, ZAV_BUFFER_SIZE_X));
  ASSERT_NE(0u, result.image_slot_parents[0]);
  EXPECT_EQ(112, InquireBuffer(result.image_slot_parents[0], ZAV_BUFFER_SIZE_X));
  // 112 is already 7 * 16, so no parent is needed and its entry stays 0.
  GetWorkBuffer(result, 1, ZAV_DEFAULT_SYSTEM, 0x8000010, 20, 1, 112, 3, true, true, 0);
  EXPECT_EQ(0u, result.image_slot_parents[1]);
}

TEST_F(WorkImageSlotsTest, UnwantedSlotIsEmptiedAndAnswersTheCallerImage) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  GetWorkBuffer(result, 6, ZAV_DEFAULT_SYSTEM, 8, 20, 1, 8, 8, false, true, 0);
  // Only the last flag and the caller image differ from the call before. 77 is a plain number, not
  // a created buffer, and must come back unchanged while the slot's own buffer is dropped.
  EXPECT_EQ(77u, GetWorkBuffer(result, 6, ZAV_DEFAULT_SYSTEM, 8, 20, 1, 8, 8, false, false, 77));
  EXPECT_EQ(0u, result.image_slot_buffers[6]);
}

TEST_F(WorkImageSlotsTest, SupplyingNothingNeverFreesTheEngineOwnImage) {
  ContourExtractionEngine engine;
  engine.width = 8;
  engine.height = 8;
  engine.AllocateEngineImage(engine.images[kContourAngle], 8, 1);
  const uint64_t own = engine.images[kContourAngle].image;
  ASSERT_NE(0u, own);
  // With its own image in place, supplying 0 changes nothing.
  SupplyEngineImage(engine, engine.images[kContourAngle], 0);
  EXPECT_EQ(own, engine.images[kContourAngle].image);
  const uint64_t given = MakeImage(8, 8, 8, std::vector<double>(64, 0.0));
  // Counted while both the engine's own image and the given one exist, so one fewer afterwards
  // means a single buffer was freed.
  const int64_t live = zav_test::LiveBufferCount();
  SupplyEngineImage(engine, engine.images[kContourAngle], given);  // the own image goes
  EXPECT_EQ(live - 1, zav_test::LiveBufferCount());
  EXPECT_EQ(1, engine.images[kContourAngle].supplied);
  // The count stays the same here because a supplied image still belongs to the caller, who frees
  // it below.
  SupplyEngineImage(engine, engine.images[kContourAngle], 0);  // forgotten, not freed
  EXPECT_EQ(0u, engine.images[kContourAngle].image);
  EXPECT_EQ(live - 1, zav_test::LiveBufferCount());
  FreeImage(given);
}

}  // namespace

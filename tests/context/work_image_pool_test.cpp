// Work-image pool: pitch and placement rules, entry reuse, release, and the list of
// images to avoid.
#include "framework/work_image_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "context/edge_context.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/context_test_support.h"

namespace {

constexpr uint64_t kSystem = 0x7F000003;

uint64_t Host(uint64_t buffer) { return static_cast<uint64_t>(InquireBuffer(buffer, ZAV_BUFFER_HOST_ADDRESS)); }
int64_t PitchBytes(uint64_t buffer) { return InquireBuffer(buffer, ZAV_BUFFER_PITCH_BYTE); }

// The pool's pitch rule, worked out from its alignment a and margin m.
int64_t PoolPitch(int64_t w, int64_t b, int64_t a, int64_t m) { return ((w + 2 * m) * b + a - 1) / a * a; }

class WorkImagePoolTest : public PlatformFixture<::testing::Test> {};

TEST_F(WorkImagePoolTest, AlignmentAndMarginComeFromTheSystemWithTheLongFormRetry) {
  // The stand-in answers Z_DEFAULT for the short items, then 16 and 8 for the long ones.
  WorkImagePool pool;
  EXPECT_EQ(16, pool.pitch_alignment);
  EXPECT_EQ(8, pool.margin);
  EXPECT_EQ(2048, pool.row_reserve);
  EXPECT_EQ(128, pool.placement_step);
  zav_test::SetSystemAnswer(2294, 64);
  zav_test::SetSystemAnswer(32769, 4);
  WorkImagePool answered;
  EXPECT_EQ(64, answered.pitch_alignment);
  EXPECT_EQ(4, answered.margin);
}

TEST_F(WorkImagePoolTest, FirstImageIsAllocatedDirectlyUnlessItsPitchIsAMultipleOf512) {
  WorkImagePool pool;
  // 100 + 16 = 116 bytes, rounded to 128: allocated directly.
  uint64_t out = 0;
  const uint64_t narrow = pool.AllocateWorkImage(kSystem, 100, 10, 8, 20, &out);
  ASSERT_NE(0u, narrow);
  EXPECT_EQ(narrow, out);
  EXPECT_EQ(std::vector<uint64_t>{0}, pool.outer_buffers);
  EXPECT_EQ(std::vector<uint64_t>{0}, pool.parent_buffers);
  EXPECT_EQ(std::vector<uint64_t>{narrow}, pool.images);
  EXPECT_EQ(100, InquireBuffer(narrow, ZAV_BUFFER_SIZE_X));
  EXPECT_TRUE(pool.ReleaseWorkImage(narrow));
  EXPECT_TRUE(pool.images.empty());

  // 496 + 16 = 512 bytes: made on an outer buffer (16 + 512) - 16 = 512 pixels wide.
  const uint64_t wide = pool.AllocateWorkImage(kSystem, 496, 10, 8, 20, nullptr);
  ASSERT_NE(0u, wide);
  ASSERT_EQ(1u, pool.outer_buffers.size());
  const uint64_t outer = pool.outer_buffers[0];
  ASSERT_NE(0u, outer);
  EXPECT_EQ(512, InquireBuffer(outer, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(10, InquireBuffer(outer, ZAV_BUFFER_SIZE_Y));
  EXPECT_EQ(Host(outer), Host(wide));
  EXPECT_EQ(PitchBytes(outer), PitchBytes(wide));
  EXPECT_EQ(496, InquireBuffer(wide, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(0u, pool.parent_buffers[0]);
  EXPECT_TRUE(pool.ReleaseWorkImage(wide));
}

TEST_F(WorkImagePoolTest, FurtherImagesGetExtraRowsAndDoNotAliasModulo65536) {
  struct Case {
    int64_t type;
    int64_t bytes;
    int64_t width;
  };
  for (const Case& c : {Case{8, 1, 100}, Case{0x8000010, 2, 100}, Case{0x48000020, 4, 37}, Case{8, 1, 496}}) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " width " << c.width);
    WorkImagePool pool;
    std::vector<uint64_t> images;
    for (int i = 0; i < 4; ++i) {
      const uint64_t image = pool.AllocateWorkImage(kSystem, c.width, 12, c.type, 20, nullptr);
      ASSERT_NE(0u, image);
      images.push_back(image);
      if (i == 0) continue;
      // Extra rows e = 2048 * (parents so far) / b / w + 1, in integer divisions.
      const int64_t extra = 2048 * i / c.bytes / c.width + 1;
      const uint64_t parent = pool.parent_buffers[i];
      ASSERT_NE(0u, parent);
      EXPECT_EQ(12 + extra, InquireBuffer(parent, ZAV_BUFFER_SIZE_Y));
      const uint64_t offset = Host(image) - Host(parent);
      EXPECT_EQ(0u, offset % 128);
      EXPECT_EQ(PitchBytes(parent), PitchBytes(image));
    }
    for (size_t i = 0; i < images.size(); ++i)
      for (size_t j = i + 1; j < images.size(); ++j) {
        const uint64_t a = Host(images[i]);
        const uint64_t b = Host(images[j]);
        EXPECT_NE(0u, (a > b ? a - b : b - a) & 0xFFFF) << i << " and " << j;
      }
    for (uint64_t image : images) EXPECT_TRUE(pool.ReleaseWorkImage(image));
    EXPECT_TRUE(pool.images.empty());
    EXPECT_TRUE(pool.parent_buffers.empty());
    EXPECT_TRUE(pool.outer_buffers.empty());
  }
}

TEST_F(WorkImagePoolTest, PlacementTakesTheFirstCandidateThatAvoidsEveryListedImage) {
  // Images registered to avoid: one at the start of a 64 KiB window and one 128 bytes
  // further, in memory of our own; a new image must not start at either residue.
  std::vector<unsigned char> memory(4 * 65536);
  const uint64_t base = reinterpret_cast<uintptr_t>(memory.data());
  WorkImagePool pool;
  const uint64_t first = pool.AllocateWorkImage(kSystem, 100, 8, 8, 20, nullptr);
  ASSERT_NE(0u, first);
  const uint64_t second = pool.AllocateWorkImage(kSystem, 100, 8, 8, 20, nullptr);
  ASSERT_NE(0u, second);
  // Residues the next parent's candidates will meet are unknown before it exists, so the
  // test checks the rule against the addresses it gets.
  std::vector<ZavId> avoid;
  for (uint64_t k = 0; k < 3; ++k) {
    const uint64_t target = base + 65536 + ((Host(second) + 128 * k - base) & 0xFFFF);
    avoid.push_back(ZavBufferCreate(static_cast<ZavId>(kSystem), 16, 1, 8, 20, ZAV_ON_HOST_MEMORY, 16,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(target)), nullptr));
    ASSERT_NE(0, avoid.back());
    RegisterPoolImage(pool, static_cast<uint64_t>(avoid.back()));
  }
  const uint64_t third = pool.AllocateWorkImage(kSystem, 100, 8, 8, 20, nullptr);
  ASSERT_NE(0u, third);
  const uint64_t parent = pool.parent_buffers[2];
  std::vector<uint64_t> others = {Host(first), Host(second)};
  for (ZavId id : avoid) others.push_back(Host(static_cast<uint64_t>(id)));
  // Model: candidates P + 128k for k below r·e·b/128 with r = w, e = 2·2048/100 + 1 = 41.
  const int64_t candidates = 100 * 41 / 128;
  uint64_t expected = 0;
  for (int64_t k = 0; k < candidates; ++k) {
    const uint64_t address = Host(parent) + 128 * static_cast<uint64_t>(k);
    bool clear = true;
    for (uint64_t o : others) clear = clear && (((address > o ? address - o : o - address) & 0xFFFF) != 0);
    if (clear) {
      expected = 128 * static_cast<uint64_t>(k);
      break;
    }
  }
  EXPECT_EQ(expected, Host(third) - Host(parent));
  for (uint64_t o : others) {
    const uint64_t a = Host(third);
    EXPECT_NE(0u, (a > o ? a - o : o - a) & 0xFFFF);
  }
  for (uint64_t image : {first, second, third}) EXPECT_TRUE(pool.ReleaseWorkImage(image));
  for (ZavId id : avoid) ZavBufferFree(id);
}

TEST_F(WorkImagePoolTest, FreedEntriesAreReusedLastFirstAndTheLastReleaseEmptiesTheLists) {
  WorkImagePool pool;
  std::vector<uint64_t> images;
  for (int i = 0; i < 4; ++i) images.push_back(pool.AllocateWorkImage(kSystem, 64, 4, 8, 20, nullptr));
  EXPECT_TRUE(pool.ReleaseWorkImage(images[1]));
  EXPECT_TRUE(pool.ReleaseWorkImage(images[2]));
  EXPECT_EQ(4u, pool.images.size());
  EXPECT_EQ(0u, pool.images[1]);
  EXPECT_EQ(0u, pool.parent_buffers[2]);
  EXPECT_FALSE(pool.ReleaseWorkImage(images[2]));
  const uint64_t again = pool.AllocateWorkImage(kSystem, 64, 4, 8, 20, nullptr);
  EXPECT_EQ(again, pool.images[2]);
  EXPECT_EQ(4u, pool.images.size());
  for (uint64_t image : {images[0], images[3], again}) EXPECT_TRUE(pool.ReleaseWorkImage(image));
  EXPECT_TRUE(pool.images.empty());
  // Back to a first image: no parent, no extra rows.
  const uint64_t fresh = pool.AllocateWorkImage(kSystem, 64, 4, 8, 20, nullptr);
  EXPECT_EQ(std::vector<uint64_t>{0}, pool.parent_buffers);
  EXPECT_TRUE(pool.ReleaseWorkImage(fresh));
}

TEST_F(WorkImagePoolTest, RefusedAllocationsRecordNothing) {
  WorkImagePool pool;
  zav_test::FailBufferAllocations(0, 1);
  uint64_t out = 99;
  EXPECT_EQ(0u, pool.AllocateWorkImage(kSystem, 100, 10, 8, 20, &out));
  EXPECT_EQ(0u, out);
  EXPECT_TRUE(pool.images.empty());
  const uint64_t first = pool.AllocateWorkImage(kSystem, 100, 10, 8, 20, nullptr);
  zav_test::FailBufferAllocations(0, 1);
  EXPECT_EQ(0u, pool.AllocateWorkImage(kSystem, 100, 10, 8, 20, nullptr));
  EXPECT_EQ(1u, pool.images.size());
  EXPECT_EQ(0u, pool.AllocateWorkImage(kSystem, 100, 10, 12, 20, nullptr));  // no pool type
  EXPECT_TRUE(pool.ReleaseWorkImage(first));
}

TEST_F(WorkImagePoolTest, NoWorkImagePitchIsAMultipleOf512Bytes) {
  // The rule needs the core's 2-D pitch to be the pool's own formula. The stand-in pads
  // rows to 16 pixels, which is that formula for an alignment of 16 pixels' bytes and no
  // margin; the test answers those through the system inquiry.
  struct Case {
    int64_t type;
    int64_t bytes;
  };
  for (const Case& c : {Case{8, 1}, Case{0x8000010, 2}, Case{0x48000020, 4}}) {
    SCOPED_TRACE(c.type);
    zav_test::SetSystemAnswer(2294, 16 * c.bytes);
    zav_test::SetSystemAnswer(32769, 0);
    WorkImagePool pool;
    ASSERT_EQ(16 * c.bytes, pool.pitch_alignment);
    ASSERT_EQ(0, pool.margin);
    int checked_on_outer = 0;
    for (int64_t w = 1; w <= 1100; ++w) {
      const uint64_t a = pool.AllocateWorkImage(kSystem, w, 2, c.type, 20, nullptr);
      const uint64_t b = pool.AllocateWorkImage(kSystem, w, 2, c.type, 20, nullptr);
      ASSERT_NE(0u, a);
      ASSERT_NE(0u, b);
      const int64_t pitch = PoolPitch(w, c.bytes, pool.pitch_alignment, pool.margin);
      if (pitch % 512 != 0) {
        // Allocated directly: the core's pitch is the formula's.
        ASSERT_EQ(pitch, PitchBytes(a)) << "width " << w;
      } else {
        ++checked_on_outer;
        EXPECT_EQ(pitch + pool.pitch_alignment, PitchBytes(a)) << "width " << w;
      }
      EXPECT_NE(0, PitchBytes(a) % 512) << "width " << w;
      EXPECT_NE(0, PitchBytes(b) % 512) << "width " << w;
      pool.ReleaseWorkImage(a);
      pool.ReleaseWorkImage(b);
    }
    EXPECT_GT(checked_on_outer, 0);
  }
}

TEST(PoolImageList, RegistrationFillsTheFirstHoleElseAppends) {
  zav_test::ResetPlatform();
  WorkImagePool pool;
  pool.images_to_avoid = {5, 0, 7};
  RegisterPoolImage(pool, 9);
  EXPECT_EQ((std::vector<uint64_t>{5, 9, 7}), pool.images_to_avoid);
  pool.images_to_avoid = {5, 7};
  RegisterPoolImage(pool, 9);
  EXPECT_EQ((std::vector<uint64_t>{5, 7, 9}), pool.images_to_avoid);
  RegisterPoolImage(pool, 0);
  EXPECT_EQ((std::vector<uint64_t>{5, 7, 9}), pool.images_to_avoid);
  ClearPoolImageList(pool);
  EXPECT_TRUE(pool.images_to_avoid.empty());
}

TEST_F(WorkImagePoolTest, ReleasedImagesComeBackForTheSameRequestsAndGoOnAnotherSize) {
  const int64_t baseline = zav_test::LiveBufferCount();
  {
    WorkImagePool pool;
    struct Request {
      int64_t width, type;
    };
    // The first image made on an outer buffer (pitch 512), then two in parents.
    const Request requests[] = {{496, 8}, {100, 0x8000010}, {100, 8}};
    const auto allocate = [&] {
      std::vector<uint64_t> ids;
      for (const Request& r : requests)
        ids.push_back(pool.AllocateWorkImage(kSystem, r.width, 12, r.type, 20, nullptr));
      return ids;
    };
    const std::vector<uint64_t> first = allocate();
    const std::vector<uint64_t> parents = pool.parent_buffers;
    const std::vector<uint64_t> outers = pool.outer_buffers;
    for (uint64_t image : first) EXPECT_TRUE(pool.ReleaseWorkImage(image));
    // The lists empty as before; the memory stays.
    EXPECT_TRUE(pool.images.empty());
    EXPECT_TRUE(pool.parent_buffers.empty());
    EXPECT_EQ(3u, pool.kept.size());
    EXPECT_FALSE(pool.ReleaseWorkImage(first[0])) << "a kept image is no longer listed";

    const int64_t allocations = zav_test::BufferAllocationCount();
    EXPECT_EQ(first, allocate());
    EXPECT_EQ(allocations, zav_test::BufferAllocationCount());
    EXPECT_EQ(parents, pool.parent_buffers);
    EXPECT_EQ(outers, pool.outer_buffers);
    EXPECT_TRUE(pool.kept.empty());

    for (uint64_t image : first) EXPECT_TRUE(pool.ReleaseWorkImage(image));
    // Another size: everything kept goes back to the core before the new image is made.
    const uint64_t other = pool.AllocateWorkImage(kSystem, 64, 12, 8, 20, nullptr);
    ASSERT_NE(0u, other);
    EXPECT_TRUE(pool.kept.empty());
    EXPECT_EQ(baseline + 1, zav_test::LiveBufferCount());
    EXPECT_TRUE(pool.ReleaseWorkImage(other));
    EXPECT_EQ(1u, pool.kept.size());
  }
  // The pool frees what it keeps when it goes.
  EXPECT_EQ(baseline, zav_test::LiveBufferCount());
}

}  // namespace

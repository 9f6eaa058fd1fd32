#include <gtest/gtest.h>

#include <vector>

#include "edgels/edgel_detection.h"
#include "zav_platform.h"

namespace {

struct Buffers {
  std::vector<ZavId> ids;
  ~Buffers() {
    for (ZavId id : ids) ZavBufferFree(id);
  }
  ZavId Add(std::int64_t w, std::int64_t h, std::int64_t type) {
    ids.push_back(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr));
    return ids.back();
  }
};

TEST(EdgelDetectionBuffers, WorkedRowThroughCoreBuffers) {
  Buffers b;
  const ZavId dx = b.Add(3, 3, ZAV_16S), dy = b.Add(3, 3, ZAV_16S), m = b.Add(3, 3, ZAV_16U), a = b.Add(3, 3, ZAV_8U),
              map = b.Add(3, 3, ZAV_8U);
  const std::int16_t row[9] = {72, 80, 76, 72, 80, 76, 72, 80, 76};
  ZavBufferPut2d(dx, 0, 0, 3, 3, row);
  SeedList seeds;
  EXPECT_EQ(DetectContourEdgelsXY(0, dx, dy, m, a, map, seeds, 1.0, 1.0, true, 0, false, false), 1);
  std::uint8_t out[9] = {};
  ZavBufferGet2d(map, 0, 0, 3, 3, out);
  EXPECT_EQ(out[4], 86);
  ASSERT_EQ(seeds.Count(), 1);

  // The octant path on the same derivatives: the square-norm crest of the row.
  EXPECT_EQ(DetectEdgelsOctant(0, nullptr, dx, dy, m, a, map, seeds, 1.0, 1.0, 2, 1, 1, false, true, 0), 1);
  ZavBufferGet2d(map, 0, 0, 3, 3, out);
  EXPECT_EQ(out[4], 86);

  // And the magnitude and angle family on the magnitude just written.
  EXPECT_EQ(DetectContourEdgels(0, nullptr, m, a, map, seeds, 1.0, 1.0, false, 0), 1);
  ZavBufferGet2d(map, 0, 0, 3, 3, out);
  EXPECT_EQ(out[4], 65);
}

TEST(EdgelDetectionBuffers, MissingOrMistypedBuffersDetectNothing) {
  Buffers b;
  const ZavId f = b.Add(8, 8, ZAV_32F), f2 = b.Add(8, 8, ZAV_32F), f3 = b.Add(8, 8, ZAV_32F);
  const ZavId u8 = b.Add(8, 8, ZAV_8U), u16 = b.Add(8, 8, ZAV_16U), s16 = b.Add(8, 8, ZAV_16S);
  ZavBufferClear(f, 100.0);
  ZavBufferClear(u8, 7.0);
  SeedList seeds;
  // Float images handed to the 16-bit forms, 16-bit ones to the float forms.
  EXPECT_EQ(DetectContourEdgelsXY(0, f, f2, u16, u8, u8, seeds, 1.0, 1.0, true, 0, true, true), 0);
  EXPECT_EQ(DetectContourEdgels(0, nullptr, f, u8, u8, seeds, 1.0, 1.0, true, 0), 0);
  EXPECT_EQ(DetectContourEdgelsFloat(nullptr, u16, f2, f3, seeds, 1.0, 1.0, true, 0), 0);
  EXPECT_EQ(DetectContourEdgelsXYFloat(s16, s16, f, f2, f3, seeds, 1.0, 1.0, true, 0, true, true), 0);
  EXPECT_EQ(DetectEdgelsOctant(0, nullptr, s16, 0, u16, u8, u8, seeds, 1.0, 1.0, 2, 1, 1, true, true, 0), 0);
  EXPECT_EQ(seeds.Count(), 0);
  std::uint8_t out[64] = {};
  ZavBufferGet2d(u8, 0, 0, 8, 8, out);
  for (std::uint8_t v : out) EXPECT_EQ(v, 7);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chains/edgel_chaining.h"
#include "zav_platform.h"

namespace {

// A buffer of the core library whose pitch differs from its width, so the entry must
// read pixels through the pitch it asks for.
struct Buffer {
  Buffer(int64_t w, int64_t h, int64_t type) {
    id = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr);
    host = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(ZavBufferInquire(id, ZAV_BUFFER_HOST_ADDRESS, nullptr)));
    pitch = ZavBufferInquire(id, ZAV_BUFFER_PITCH, nullptr);
  }
  ~Buffer() { ZavBufferFree(id); }
  ZavId id = 0;
  uint8_t* host = nullptr;
  int64_t pitch = 0;
};

TEST(ChainingImages, ChainsTheMapOfACoreBufferThroughItsPitch) {
  Buffer map(7, 5, ZAV_8U), angle(7, 5, ZAV_8U);
  ASSERT_NE(map.id, 0);
  ASSERT_GT(map.pitch, 7);
  for (int x = 1; x <= 4; ++x) map.host[2 * map.pitch + x] = 65;
  map.host[2 * map.pitch + 4] = 129;  // half a pixel along angle 0
  std::vector<void*> seeds{&map.host[2 * map.pitch + 2]};
  EdgeSet set;
  ASSERT_EQ(SelectSubpixelCorrection(seeds, map.id, angle.id, 0, 4, set, 1, 1, kChainFast, 0), 1);
  const EdgelArray& points = GetLiveEdge(GetEdgePool(set), 0).pixel_edgels;
  ASSERT_EQ(points.Count(), 4);
  EXPECT_EQ(points[0].x, 4 + 262144 * 1.907348632812e-6);
  EXPECT_EQ(points[0].y, 2.0);
  EXPECT_EQ(points[3].x, 1.0);
  EXPECT_EQ(map.host[2 * map.pitch + 3], 0);
}

TEST(ChainingImages, AnAngleImageOfAnotherLayoutChainsNothing) {
  Buffer map(7, 5, ZAV_8U), angle(7, 5, ZAV_32F);
  for (int x = 1; x <= 4; ++x) map.host[2 * map.pitch + x] = 65;
  std::vector<void*> seeds{&map.host[2 * map.pitch + 2]};
  EdgeSet set;
  EXPECT_EQ(SelectSubpixelCorrection(seeds, map.id, angle.id, 0, 4, set, 1, 1, kChainFast, 0), 0);
  EXPECT_EQ(SelectSubpixelCorrection(seeds, 0, 0, 0, 4, set, 1, 1, kChainFast, 0), 0);
}

// An angle image of its own pitch, narrower than the map (the map of a work buffer without
// padding is wider than the image): the angles are read through the angle image's pitch,
// in the Fast walk and in the guided angle method, and only the pixels both cover chain.
TEST(ChainingImages, AnglesAreReadThroughTheirOwnPitch) {
  for (const uint32_t method : {uint32_t{kChainFast}, uint32_t{kChainNearestAngle}}) {
    SCOPED_TRACE(method);
    Buffer map(40, 5, ZAV_8U), angle(7, 5, ZAV_8U);
    ASSERT_NE(map.pitch, angle.pitch);
    for (int x = 1; x <= 4; ++x) map.host[2 * map.pitch + x] = 65;
    map.host[2 * map.pitch + 4] = 129;     // half a pixel along its angle
    angle.host[2 * angle.pitch + 4] = 64;  // towards the row above
    map.host[2 * map.pitch + 20] = 65;     // beyond the angle image: not chained
    map.host[2 * map.pitch + 21] = 65;
    std::vector<void*> seeds{&map.host[2 * map.pitch + 2], &map.host[2 * map.pitch + 20]};
    EdgeSet set;
    ASSERT_EQ(SelectSubpixelCorrection(seeds, map.id, angle.id, 0, 6, set, 1, 1, method, 0), 1);
    const EdgelArray& points = GetLiveEdge(GetEdgePool(set), 0).pixel_edgels;
    ASSERT_EQ(points.Count(), 4);
    EXPECT_EQ(points[0].x, 4.0);
    EXPECT_EQ(points[0].y, 2.0 - 4096.0 * 64.0 * 1.907348632812e-6);
    EXPECT_EQ(points[3].x, 1.0);
  }
}

// The guided magnitude methods read the 16-bit magnitude buffer through its own pitch
// (in pixels it differs from the 8-bit map's); a buffer of another type is not read.
TEST(ChainingImages, MagnitudesAreReadThroughTheirOwnPitch) {
  for (const int64_t type : {ZAV_16U, ZAV_8U}) {
    Buffer map(7, 5, ZAV_8U), angle(7, 5, ZAV_8U), magnitude(7, 5, type);
    for (int x = 1; x <= 4; ++x) map.host[2 * map.pitch + x] = 65;
    map.host[1 * map.pitch + 5] = 65;  // a fork at (4, 2): up or down
    map.host[3 * map.pitch + 5] = 65;
    if (type == ZAV_16U) {
      ASSERT_NE(magnitude.pitch, map.pitch);
      auto* m = reinterpret_cast<uint16_t*>(magnitude.host);
      for (int64_t i = 0; i < magnitude.pitch * 5; ++i) m[i] = 7;
      m[3 * magnitude.pitch + 5] = 9;  // the larger magnitude is below
    }
    std::vector<void*> seeds{&map.host[2 * map.pitch + 1]};
    EdgeSet set;
    EXPECT_EQ(SelectSubpixelCorrection(seeds, map.id, angle.id, magnitude.id, 6, set, 1, 0, kChainMaxMagnitude, -1),
              type == ZAV_16U ? 1 : 0);
    if (type != ZAV_16U) continue;
    const EdgelArray& points = GetLiveEdge(GetEdgePool(set), 0).pixel_edgels;
    ASSERT_EQ(points.Count(), 5);
    EXPECT_EQ(points[0].x, 5.0);
    EXPECT_EQ(points[0].y, 3.0);
  }
}

}  // namespace

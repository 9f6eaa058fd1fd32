/*
 * Drives the edgel detection entry points through platform buffer ids. Each test allocates through
 * Buffers, loads derivatives or fill values, calls the detectors and copies the map back into a
 * host array to check it. The tests cover hand-worked offset bytes, agreement between runs with
 * and without a magnitude buffer, and missing or wrongly typed inputs. Seeds are addresses inside
 * the map buffer, so they mean something only while the owning Buffers lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edgels/edgel_detection.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"

namespace {

// Owns its ids and frees them on scope exit, even when an ASSERT returns early. Don't copy it:
// both copies would free the same ids.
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
  // Index 4 is pixel (1, 1), the only one in a 3 by 3 image with all its neighbours. The parabola
  // through 72, 80, 76 peaks at (76 - 72) / (2 * (160 - 72 - 76)) = 1/6 pixel, and 65 + 128/6
  // rounds to 86.
  EXPECT_EQ(out[4], 86);
  ASSERT_EQ(seeds.Count(), 1);

  // The octant path on the same derivatives: the square-norm crest of the row.
  EXPECT_EQ(DetectEdgelsOctant(0, nullptr, dx, dy, m, a, map, seeds, 1.0, 1.0, 2, 1, 1, false, true, 0), 1);
  ZavBufferGet2d(map, 0, 0, 3, 3, out);
  // The square norm stores dX * dX / 64, here 81, 100 and 90. Fitting their roots 9, 10 and 9.49
  // gives about 0.16 pixel, which again rounds to 86.
  EXPECT_EQ(out[4], 86);

  // And the magnitude and angle family on the magnitude just written.
  EXPECT_EQ(DetectContourEdgels(0, nullptr, m, a, map, seeds, 1.0, 1.0, false, 0), 1);
  ZavBufferGet2d(map, 0, 0, 3, 3, out);
  // 65 is the byte for a zero offset.
  EXPECT_EQ(out[4], 65);
}

// Without a magnitude buffer the X/Y family marks the same edgels, seeds and angles at
// every vector level, and on images too small for the vector forms.
TEST(EdgelDetectionBuffers, XYWithoutMagnitudeBufferMarksTheSameEdgels) {
  // Highest level this processor can run; going past it would execute unsupported instructions.
  const int levels = zav_test::ProcessorHasAvx2() ? 2 : (zav_test::ProcessorHasSse41() ? 1 : 0);
  for (const std::int64_t side : {12, 20, 70}) {
    Buffers b;
    const ZavId dx = b.Add(side, side, ZAV_16S), dy = b.Add(side, side, ZAV_16S);
    std::vector<std::int16_t> gx(static_cast<size_t>(side * side)), gy(gx.size());
    for (std::int64_t y = 0; y < side; ++y)
      for (std::int64_t x = 0; x < side; ++x) {
        // Rings around an off-centre point: maxima in every direction.
        const double rx = x - 0.37 * side, ry = y - 0.61 * side, r = std::sqrt(rx * rx + ry * ry) + 0.5;
        // The strength s stays within 0 to 6000, so both components fit in 16 bits. The 0.5 added
        // to r rules out a division by zero at the centre.
        const double s = 3000.0 * (1.0 + std::sin(r * 0.9));
        gx[static_cast<size_t>(y * side + x)] = static_cast<std::int16_t>(std::lround(s * rx / r));
        gy[static_cast<size_t>(y * side + x)] = static_cast<std::int16_t>(std::lround(s * ry / r));
      }
    ZavBufferPut2d(dx, 0, 0, side, side, gx.data());
    ZavBufferPut2d(dy, 0, 0, side, side, gy.data());
    for (int level = 0; level <= levels; ++level) {
      struct Run {
        std::int64_t count;
        std::vector<std::uint8_t> map, angle;
        std::vector<std::intptr_t> seeds;
      };
      auto run = [&](bool magnitude) {
        // Id 0 stands for no magnitude buffer.
        const ZavId m = magnitude ? b.Add(side, side, ZAV_16U) : 0;
        const ZavId a = b.Add(side, side, ZAV_8U), map = b.Add(side, side, ZAV_8U);
        SeedList seeds;
        Run out{DetectContourEdgelsXY(level, dx, dy, m, a, map, seeds, 100.0, 2000.0, true, 0, true, true),
                std::vector<std::uint8_t>(gx.size()),
                std::vector<std::uint8_t>(gx.size()),
                {}};
        ZavBufferGet2d(map, 0, 0, side, side, out.map.data());
        ZavBufferGet2d(a, 0, 0, side, side, out.angle.data());
        // Seeds as offsets into the map.
        const auto base = static_cast<std::intptr_t>(ZavBufferInquire(map, ZAV_BUFFER_HOST_ADDRESS, nullptr));
        // The two runs use different maps, so raw addresses would never match. Offsets include the
        // row pitch, which must therefore be equal in both maps.
        for (void* seed : seeds) out.seeds.push_back(reinterpret_cast<std::intptr_t>(seed) - base);
        return out;
      };
      const Run with = run(true), without = run(false);
      SCOPED_TRACE("side " + std::to_string(side) + ", level " + std::to_string(level));
      // Keeps the comparisons below from passing on two empty results.
      EXPECT_GT(with.count, 3);
      EXPECT_EQ(without.count, with.count);
      EXPECT_EQ(without.map, with.map);
      EXPECT_EQ(without.angle, with.angle);
      EXPECT_EQ(without.seeds, with.seeds);
    }
  }
}

TEST(EdgelDetectionBuffers, MissingOrMistypedBuffersDetectNothing) {
  Buffers b;
  const ZavId f = b.Add(8, 8, ZAV_32F), f2 = b.Add(8, 8, ZAV_32F), f3 = b.Add(8, 8, ZAV_32F);
  const ZavId u8 = b.Add(8, 8, ZAV_8U), u16 = b.Add(8, 8, ZAV_16U), s16 = b.Add(8, 8, ZAV_16S);
  ZavBufferClear(f, 100.0);
  // 7 is a marker: u8 serves as angle and map in the calls below, so a stray write to either would
  // show.
  ZavBufferClear(u8, 7.0);
  SeedList seeds;
  // Float images handed to the 16-bit forms, 16-bit ones to the float forms.
  EXPECT_EQ(DetectContourEdgelsXY(0, f, f2, u16, u8, u8, seeds, 1.0, 1.0, true, 0, true, true), 0);
  EXPECT_EQ(DetectContourEdgels(0, nullptr, f, u8, u8, seeds, 1.0, 1.0, true, 0), 0);
  EXPECT_EQ(DetectContourEdgelsFloat(nullptr, u16, f2, f3, seeds, 1.0, 1.0, true, 0), 0);
  EXPECT_EQ(DetectContourEdgelsXYFloat(s16, s16, f, f2, f3, seeds, 1.0, 1.0, true, 0, true, true), 0);
  // The types fit here, but the dY id is 0.
  EXPECT_EQ(DetectEdgelsOctant(0, nullptr, s16, 0, u16, u8, u8, seeds, 1.0, 1.0, 2, 1, 1, true, true, 0), 0);
  EXPECT_EQ(seeds.Count(), 0);
  std::uint8_t out[64] = {};
  ZavBufferGet2d(u8, 0, 0, 8, 8, out);
  for (std::uint8_t v : out) EXPECT_EQ(v, 7);
}

}  // namespace

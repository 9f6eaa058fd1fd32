// The Deriche and crest filter passes over bands on the worker team: every worker count
// gives the image the calling thread gives, for the contour Deriche filter's scalar
// passes and 128-bit band kernels and the crest Deriche and Shen second derivatives
// (16-bit and float).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "filters/band_dispatch.h"
#include "filters/contour_deriche_filter.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "gradient/image_helpers.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

class LineBandDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// Edges and noise in a view `offset` columns into a wider parent, so that bands start
// off any alignment.
ZavId NewSource(std::int64_t width, std::int64_t height, std::int64_t offset, ZavId& parent) {
  parent = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width + offset, height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  auto* host = test::Host<std::uint8_t>(parent);
  const std::int64_t pitch = test::Inquire(parent, ZAV_BUFFER_PITCH);
  std::uint32_t state = 7;
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width + offset; ++x) {
      state = state * 1664525u + 1013904223u;
      host[y * pitch + x] = static_cast<std::uint8_t>(((x / 9 + y / 7) % 2) * 180 + (state >> 28));
    }
  return ZavBufferChild2d(parent, offset, 0, width, height, nullptr);
}

// The X and Y derivatives of the contour Deriche filter and XX, YY, XY of both crest
// filters.
std::vector<std::vector<double>> Derivatives(std::int64_t width, std::int64_t height, std::int64_t offset,
                                             double smoothness) {
  ZavId parent = 0;
  const ZavId source = NewSource(width, height, offset, parent);
  std::vector<ZavId> outputs;
  for (int k = 0; k < 8; ++k)
    outputs.push_back(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_16S, ZAV_ATTR_PROC, nullptr));
  ContourDericheFilter contour(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
  EXPECT_TRUE(contour.Compute(source, outputs[0], outputs[1], 0, 0, nullptr, 0));
  CrestDericheFilter crest(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
  EXPECT_TRUE(crest.Compute(source, outputs[2], outputs[3], outputs[4], 0, 0, 0, 0, nullptr, 0));
  CrestShenFilter shen(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
  EXPECT_TRUE(shen.Compute(source, outputs[5], outputs[6], outputs[7], 0, 0, 0, 0, nullptr, 0));
  // Float derivatives of the contour filter and second derivatives of both crest filters.
  for (int k = 8; k < 16; ++k)
    outputs.push_back(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_32F, ZAV_ATTR_PROC, nullptr));
  EXPECT_TRUE(contour.Compute(source, outputs[14], outputs[15], 0, 0, nullptr, 0));
  EXPECT_TRUE(crest.Compute(source, outputs[8], outputs[9], outputs[10], 0, 0, 0, 0, nullptr, 0));
  EXPECT_TRUE(shen.Compute(source, outputs[11], outputs[12], outputs[13], 0, 0, 0, 0, nullptr, 0));
  std::vector<std::vector<double>> out;
  for (const ZavId image : outputs) {
    if (test::Inquire(image, ZAV_BUFFER_TYPE) == ZAV_32F)
      out.push_back(test::Pixels<float>(image));
    else
      out.push_back(test::Pixels<std::int16_t>(image));
    ZavBufferFree(image);
  }
  ZavBufferFree(source);
  ZavBufferFree(parent);
  return out;
}

TEST_F(LineBandDispatchTest, EveryWorkerCountGivesTheCallingThreadsImages) {
  struct Case {
    std::int64_t width, height, offset;
  };
  const Case cases[] = {{333, 64, 0}, {1000, 37, 3}, {97, 41, 1}, {40, 200, 5}};
  const std::int64_t defaultArea = Value_10002870;
  for (const int level : {0, 1}) {
    if (level == 1 && !zav_test::ProcessorHasSse41()) continue;
    zav_test::ForceVectorLevel(level);
    for (const Case& c : cases) {
      for (const double smoothness : {50.0, 80.0}) {
        zav_test::SetWorkerCount(1);
        const auto alone = Derivatives(c.width, c.height, c.offset, smoothness);
        zav_test::SetTuningValues(1, 0, 64, 64, 64, 64, 64);
        for (std::int64_t workers = 2; workers <= 15; ++workers) {
          zav_test::SetWorkerCount(workers);
          ASSERT_EQ(Derivatives(c.width, c.height, c.offset, smoothness), alone)
              << c.width << " x " << c.height << " offset " << c.offset << " level " << level << " workers " << workers
              << " smoothness " << smoothness;
        }
        zav_test::SetTuningValues(defaultArea, 0, 64, 64, 64, 64, 64);
      }
    }
  }
  EXPECT_GT(zav_test::TeamsCreated(), 0);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

}  // namespace

// The calculation driver: its three roads, deadline and time-out, busy flag and
// statuses, the recorded settings and the kept copies.
#include "context/calculation_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "context/work_image_slots.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/pipeline_test_support.h"

namespace {

class CalculationDriverTest : public PlatformFixture<::testing::Test> {};

TEST_F(CalculationDriverTest, SobelCalculationOfAVerticalStepFindsEdgelsOnTheStep) {
  auto context = MakeSobelContext();
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  const uint64_t image = MakeStepImage(64, 64, 32);
  ASSERT_EQ(0, CalculateEdges(*context, image, 0, 0, 0, 0, result));
  EXPECT_FALSE(context->busy);
  EXPECT_EQ(0, context->status);
  ASSERT_GT(LiveEdges(result), 0);
  EXPECT_EQ(1, Labels(result).front());
  for (int64_t i = 0; i < LiveEdges(result); ++i)
    for (const EdgePoint& p : GetLiveEdge(result.edge_set->pool, i).pixel_edgels) EXPECT_NEAR(31.5, p.x, 1.0);
  EXPECT_EQ(-9999.0, result.timeout);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(1u, result.edge_type);
  EXPECT_EQ(4u, result.last_filter_type);
  FreeImage(image);
}

}  // namespace

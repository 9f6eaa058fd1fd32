// Calculation set-up: feature requests, per-edgel values, gap parameters and the
// continuity mapping.
#include "context/calculation_setup.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/context/pipeline_test_support.h"

namespace {

// Each test changes fields of a new context, calls PrepareCalculation and reads what reached the
// engine and the result. No image is calculated.
class CalculationSetupTest : public PlatformFixture<::testing::Test> {};

// Lists the requested slots in ascending order, so the expected lists in the tests must be
// ascending too.
std::vector<int> Requested(const EdgeResult& result) {
  std::vector<int> slots;
  for (int i = 0; i < kFeatureSlotCount; ++i)
    if (result.requested_features[i] != 0) slots.push_back(i);
  return slots;
}

// Above 0 the weight is 0.4 * (1 - percent / 100): 51 gives 0.4 * 0.49 = 0.196 and 90 gives 0.04.
// 0 is no point of that line but switches the mapping off with -1.
TEST_F(CalculationSetupTest, ContinuityPercentMapsToTheGapWeight) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  // The settings' own values at 0 (off), 1, 50, 75 and 100; in between the weight falls
  // with the setting along the same line (51 once gave 9.29 and 90 a negative weight).
  const struct {
    double percent;
    double weight;
  } cases[] = {{0, -1.0}, {1, 0.396}, {50, 0.2}, {51, 0.196}, {75, 0.1}, {90, 0.04}, {100, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(c.weight, PercentToTolerance(context, c.percent), 1e-12) << c.percent;
}

TEST_F(CalculationSetupTest, ContinuityWeightFallsWithTheSettingAndIsNeverNegative) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  // Starts just above 0, since 0 itself gives -1 and would break the falling order. 0.001 percent
  // gives 0.399996, a little under the upper limit 0.4.
  double previous = PercentToTolerance(context, 0.001);
  EXPECT_LE(previous, 0.4);
  for (int k = 1; k <= 10000; ++k) {
    const double percent = k * 0.01;
    const double weight = PercentToTolerance(context, percent);
    EXPECT_GE(weight, 0.0) << percent;
    EXPECT_LT(weight, previous) << percent;
    previous = weight;
  }
  EXPECT_EQ(previous, 0.0);  // at 100
}

// Slot 0 is the label. It is requested without being enabled, which is why each expected list
// below starts with 0.
TEST_F(CalculationSetupTest, ANewContextRequestsOnlyTheLabel) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  ASSERT_EQ(0, PrepareCalculation(context, result));
  EXPECT_EQ(std::vector<int>{0}, Requested(result));
}

TEST_F(CalculationSetupTest, PositionGroupRequestsItsMembersAndPositionXAlone) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  context.FeatureEnable(1026) = kEnableValue;
  ASSERT_EQ(0, PrepareCalculation(context, result));
  // The extra parentheses keep the preprocessor from taking the commas of the list as separators
  // between macro arguments.
  EXPECT_EQ((std::vector<int>{0, 7, 8, 9}), Requested(result));

  EdgeContext single(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult other(ZAV_DEFAULT_SYSTEM);
  single.FeatureEnable(13312) = kEnableValue;
  ASSERT_EQ(0, PrepareCalculation(single, other));
  EXPECT_EQ((std::vector<int>{0, 8}), Requested(other));
}

// The fit and axis-feret group fields request the slots they enable even when their
// member fields are off (as a restored context can hold them).
TEST_F(CalculationSetupTest, FitAndFeretGroupFieldsRequestTheirSlots) {
  const struct {
    int64_t group;
    std::vector<int> slots;
  } cases[] = {
      {80, {0, 49, 50, 51, 52, 53, 54, 55}},
      {25, {0, 56, 57, 58, 59, 60}},
      {97, {0, 61, 62, 63, 64, 65, 66, 67}},
      {69, {0, 29, 30}},
  };
  for (const auto& k : cases) {
    // A new context and result for each group, so that the slots of one case cannot show up in the
    // next.
    EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    // Writes the group field alone and leaves the member fields off, so the slots can come only
    // from the group.
    context.FeatureEnable(k.group) = kEnableValue;
    ASSERT_EQ(0, PrepareCalculation(context, result));
    EXPECT_EQ(k.slots, Requested(result)) << k.group;
  }
}

// Enabling feature 55 is enough to make the engine collect magnitudes, but not angles, while the
// result's own item request stays 0.
TEST_F(CalculationSetupTest, StrengthFeatureAttachesPerEdgelMagnitudes) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  context.FeatureEnable(55) = kEnableValue;
  ASSERT_EQ(0, PrepareCalculation(context, result));
  EXPECT_TRUE(context.engine->edgel_magnitude_wanted);
  EXPECT_FALSE(context.engine->edgel_angle_wanted);
  EXPECT_EQ(0, result.item_requests[3]);
}

// The distance lives in two forms. With the scales 0.5 and 2.0 the engine works with 10.0, while
// the result keeps the 5.0 that was set. The polarity and candidate settings of -1.0 both arrive
// as code 1.
TEST_F(CalculationSetupTest, GapDistanceIsScaledForTheRunAndCopiedAsSetForTheResult) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  context.gap_distance = 5.0;
  context.scale_x = 0.5;
  context.scale_y = 2.0;
  context.gap_polarity = -1.0;
  context.gap_candidate = -1.0;
  ASSERT_EQ(0, PrepareCalculation(context, result));
  // Reads the run's value from the engine; the checks on the result below must see the unscaled
  // one.
  EXPECT_EQ(10.0, context.engine->gap_distance);
  EXPECT_EQ(1, context.engine->gap_polarity_code);
  EXPECT_EQ(1, context.engine->gap_candidate_code);
  EXPECT_EQ(1, result.gap_filling_enabled);
  EXPECT_EQ(5.0, result.gap_distance);
  EXPECT_EQ(1, result.gap_polarity_code);
  EXPECT_EQ(1, result.gap_candidate_flag);
}

// The context has no calibration here, and the tolerance of 30.0 reaches the result unchanged,
// with 4096 recorded as its unit.
TEST_F(CalculationSetupTest, LineApproximationTakesTheToleranceInPixels) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 2048);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  context.chain_approximation = 128.0;
  context.approximation_tolerance = 30.0;
  ASSERT_EQ(0, PrepareCalculation(context, result));
  EXPECT_EQ(1u, result.approximation_on);
  EXPECT_EQ(30.0, result.approximation_tolerance);
  EXPECT_EQ(4096, result.approximation_units);
}

}  // namespace

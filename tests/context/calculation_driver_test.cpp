// The calculation driver: its three roads, deadline and time-out, busy flag and
// statuses, the recorded settings and the kept copies.
#include "context/calculation_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "context/work_image_slots.h"
#include "platform/testing/zav_test_control.h"
#include "tests/context/pipeline_test_support.h"

namespace {

// A bare fixture: it adds no shared state to the platform fixture, so its test makes and frees its
// own context, result and image.
class CalculationDriverTest : public PlatformFixture<::testing::Test> {};

// The step lies between columns 31 and 32 of the 64 columns, so the edgels belong at x = 31.5,
// give or take a pixel.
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
  // -9999.0 is what a result holds when no time-out applied to its calculation; a real setting
  // such as 0.0 is recorded as it stands.
  EXPECT_EQ(-9999.0, result.timeout);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(1u, result.edge_type);
  // The recorded filter type 4 is the same number the Sobel rows of kRoads put into filter_index.
  EXPECT_EQ(4u, result.last_filter_type);
  FreeImage(image);
}

}  // namespace

namespace {

class DriverRoadsTest : public PlatformFixture<::testing::Test> {
 protected:
  // The base comes first, so the platform is set up before the context, the result and the image
  // are made on it. TearDown goes the other way round.
  void SetUp() override {
    PlatformFixture::SetUp();
    context_ = MakeSobelContext();
    result_ = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
    image_ = MakeStepImage(48, 48, 24);
  }
  // Result and context are dropped before the image and before the base's TearDown, so whatever
  // they release is given back while the platform is still up.
  void TearDown() override {
    result_.reset();
    context_.reset();
    FreeImage(image_);
    PlatformFixture::TearDown();
  }
  // Must be called before the calculation whose images are wanted. A later call without images can
  // extract edges again only from these; without them it answers 8.
  void KeepContourImages() {
    context_->save_magnitude = kEnableValue;
    context_->save_angle = kEnableValue;
    ContourEngine(*context_).images[kContourX].keep = true;
    ContourEngine(*context_).images[kContourY].keep = true;
  }
  std::unique_ptr<EdgeContext> context_;
  std::unique_ptr<EdgeResult> result_;
  uint64_t image_ = 0;
};

// A time-out is not an error: the call still answers 0 and tells of it through status 1 and
// timed_out. The set 0.0 is recorded in the result, which holds neither a label nor an edge.
TEST_F(DriverRoadsTest, ZeroTimeoutStopsAfterTheSetUpAndMarksTheResultTimedOut) {
  zav_test::SetTimerReading(100.0);
  context_->timeout_setting = 0.0;
  EXPECT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  EXPECT_FALSE(context_->busy);
  EXPECT_EQ(1, context_->status);
  EXPECT_TRUE(result_->timed_out);
  EXPECT_EQ(0.0, result_->timeout);
  EXPECT_EQ(0, result_->feature_states[0]);
  EXPECT_EQ(0, LiveEdges(*result_));
}

// Here the calculation fails after a time-out was set. Its status is 2, against 1 for a time-out,
// and the result's timeout must be back at -9999.0, or the check at the end would still measure
// against the old deadline.
TEST_F(DriverRoadsTest, AFailedCalculationLeavesNoTimeOutInTheResult) {
  zav_test::SetTimerReading(100.0);
  context_->timeout_setting = 5000.0;
  const uint64_t bits = MakeImage(8, 8, 1, std::vector<double>(64, 1.0));
  // Set only after MakeImage, so that the failure hits the calculation and not the making of the
  // source image.
  zav_test::FailBufferAllocations(0, 1);  // the 8-bit conversion of the 1-bit source
  EXPECT_EQ(8, CalculateEdges(*context_, bits, 0, 0, 0, 0, *result_));
  EXPECT_FALSE(context_->busy);
  EXPECT_EQ(2, context_->status);
  EXPECT_EQ(-9999.0, result_->timeout);
  zav_test::SetTimerReading(1000.0);  // long past the deadline the calculation had
  EXPECT_FALSE(CheckCalculationTimeout(*result_));
  FreeImage(bits);
}

// The first call fills the result and records the thresholds. The second has neither images nor
// new thresholds, so nothing asks for an extraction, and the planted coordinate must survive.
TEST_F(DriverRoadsTest, WithoutImagesAndUnchangedThresholdsOnlyThePostProcessingRuns) {
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  ASSERT_GT(LiveEdges(*result_), 0);
  EdgeRecord& first = GetLiveEdge(result_->edge_set->pool, 0);
  first.pixel_edgels[0].x = 1000.0;  // an engine run would chain the edgels anew
  const std::vector<int64_t> labels = Labels(*result_);
  EXPECT_EQ(0, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  EXPECT_EQ(labels, Labels(*result_));
  EXPECT_EQ(1000.0, GetLiveEdge(result_->edge_set->pool, 0).pixel_edgels[0].x);
  EXPECT_EQ(-9999.0, result_->timeout);
}

// The planted 1000.0 lies far outside the 48 columns. After the mode change it must be replaced by
// a position near 23.5, which shows that the edges were built again although no image was passed.
TEST_F(DriverRoadsTest, ChangedThresholdModeReExtractsFromKeptImages) {
  KeepContourImages();
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const int64_t edges = LiveEdges(*result_);
  ASSERT_GT(edges, 0);
  GetLiveEdge(result_->edge_set->pool, 0).pixel_edgels[0].x = 1000.0;
  context_->engine->threshold_mode_code = 4;  // disabled: both thresholds 0
  EXPECT_EQ(0, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  ASSERT_GT(LiveEdges(*result_), 0);
  EXPECT_NEAR(23.5, GetLiveEdge(result_->edge_set->pool, 0).pixel_edgels[0].x, 1.0);
  EXPECT_EQ(4u, result_->last_threshold_mode);
  EXPECT_EQ(1, Labels(*result_).front());
}

// The same mode change as in the test before, but without KeepContourImages: there is nothing to
// extract from, so the call fails, yet must still clear the busy flag and leave no time-out
// behind.
TEST_F(DriverRoadsTest, ReExtractionWithoutTheKeptImagesAnswersEight) {
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  context_->engine->threshold_mode_code = 4;
  EXPECT_EQ(8, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  EXPECT_FALSE(context_->busy);
  EXPECT_EQ(-9999.0, result_->timeout);
}

// No images are kept here, so a re-extraction would answer 8 as in the test above. The answer 0
// with unchanged labels therefore proves that the flag skipped it.
TEST_F(DriverRoadsTest, PostProcessFlagSkipsTheReExtractionEvenWhenThresholdsChanged) {
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const std::vector<int64_t> labels = Labels(*result_);
  context_->engine->threshold_mode_code = 4;
  EXPECT_EQ(0, CalculateEdges(*context_, 0, 0, 0, 0, 0x880, *result_));
  EXPECT_EQ(labels, Labels(*result_));
}

// The images are kept, so the answer 8 for missing images is ruled out and the outcome hangs on
// the low threshold of -1.0 alone.
TEST_F(DriverRoadsTest, UnsetUserLowThresholdReExtractsNothingAndKeepsTheEdges) {
  KeepContourImages();
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const int64_t edges = LiveEdges(*result_);
  context_->engine->user_low_threshold = -1.0;
  context_->engine->high_threshold = 999.0;  // differs from the recorded one: re-extraction
  EXPECT_EQ(0, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  EXPECT_EQ(edges, LiveEdges(*result_));
}

TEST_F(DriverRoadsTest, NeverCalculatedResultWithoutImagesAnswersZero) {
  EXPECT_EQ(0, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  EXPECT_EQ(0, LiveEdges(*result_));
  EXPECT_FALSE(context_->busy);
}

// Kind 7 is neither the contour nor the crest kind. The call is refused although the image is
// valid, and the busy flag stays clear.
TEST_F(DriverRoadsTest, ContextOfNeitherKindAnswersThree) {
  EdgeContext odd(ZAV_DEFAULT_SYSTEM, 7);
  EXPECT_EQ(3, CalculateEdges(odd, image_, 0, 0, 0, 0, *result_));
  EXPECT_FALSE(odd.busy);
}

// Refused, the calculation changes nothing of the result: its edges, calculated or put,
// stay (on every road).
TEST_F(DriverRoadsTest, WorldLineApproximationOnAnUncalibratedResultAnswersTenAndKeepsTheEdges) {
  // The refused setting is made only after a good calculation, so that there are edges which a
  // late refusal could destroy.
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const int64_t edges = LiveEdges(*result_);
  ASSERT_GT(edges, 0);
  context_->chain_approximation = 2175.0;
  // First without images, then with one, so both ways into the calculation have to refuse before
  // they touch the edges.
  EXPECT_EQ(10, CalculateEdges(*context_, 0, 0, 0, 0, 0, *result_));
  EXPECT_EQ(10, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  EXPECT_EQ(edges, LiveEdges(*result_));
  EXPECT_FALSE(context_->busy);
  EXPECT_EQ(-9999.0, result_->timeout);
}

TEST_F(DriverRoadsTest, SourceCopyIsKeptOnlyWhenAsked) {
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  EXPECT_EQ(0u, result_->source_copy.buffer);
  // The size of the source is recorded even when no copy is kept, so a width alone does not mean
  // that a buffer exists.
  EXPECT_EQ(48, result_->source_copy.width);
  context_->save_image = kEnableValue;
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  ASSERT_NE(0u, result_->source_copy.buffer);
  EXPECT_EQ(ReadPixels(image_), ReadPixels(result_->source_copy.buffer));
  EXPECT_EQ(1, result_->source_copy.flag);
}

TEST_F(DriverRoadsTest, RepeatedCalculationsReuseTheKeptSlotBuffers) {
  KeepContourImages();
  zav_test::SetSystemAnswer(2000, 0);  // the engine's edgel map straight from the core: one buffer
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  // Held by value, so the comparison at the end sees the buffer identifiers of the first run and
  // not the current ones.
  const auto slots = result_->image_slot_buffers;
  EXPECT_NE(0u, slots[kSlotMagnitude]);
  EXPECT_NE(0u, slots[kSlotDerivativeX]);
  // This second run is not counted. Buffers made once and kept from then on exist by its end, so
  // the count covers a settled run.
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const int64_t before = zav_test::BufferAllocationCount();
  ASSERT_EQ(0, CalculateEdges(*context_, image_, 0, 0, 0, 0, *result_));
  const int64_t per_run = zav_test::BufferAllocationCount() - before;
  EXPECT_EQ(slots, result_->image_slot_buffers);
  // Only the engine's own edgel map is made per run: the four kept images are reused.
  EXPECT_EQ(1, per_run);
}

// Every edgel of the result, edge after edge.
std::vector<double> Edgels(EdgeResult& result) {
  // The coordinates are stored as x, y, x, y, so comparing two such lists exactly also compares
  // the order of edges and of the edgels in them.
  std::vector<double> out;
  for (int64_t i = 0; i < LiveEdges(result); ++i)
    for (const EdgePoint& p : GetLiveEdge(result.edge_set->pool, i).pixel_edgels) {
      out.push_back(p.x);
      out.push_back(p.y);
    }
  return out;
}

TEST_F(DriverRoadsTest, RepeatedCalculationsOfOneSizeTakeTheKeptWorkImagesAndSeeNothingOfTheLastImage) {
  // A blob, then a step: the second calculation runs on the images the first gave
  // back and must find exactly what a fresh context finds.
  const uint64_t blob = MakeImage(48, 48, ZAV_8U, [] {
    // The blob is a disc around (20, 30). On row 30, column 30 gives 100 < 120 and is bright,
    // while column 31 gives 121 and is dark.
    std::vector<double> v(48 * 48);
    for (int64_t y = 0; y < 48; ++y)
      for (int64_t x = 0; x < 48; ++x)
        v[static_cast<size_t>(y * 48 + x)] = (x - 20) * (x - 20) + (y - 30) * (y - 30) < 120 ? 230 : 10;
    return v;
  }());
  const uint64_t step = MakeStepImage(48, 48, 31, 200.0, 30.0);
  // The reference comes from a context that never saw the blob; anything left over in a reused
  // work image would make the two edgel lists differ.
  auto fresh = MakeSobelContext();
  EdgeResult alone(ZAV_DEFAULT_SYSTEM);
  ASSERT_EQ(0, CalculateEdges(*fresh, step, 0, 0, 0, 0, alone));
  ASSERT_GT(LiveEdges(alone), 0);

  ASSERT_EQ(0, CalculateEdges(*context_, blob, 0, 0, 0, 0, *result_));
  ASSERT_GT(LiveEdges(*result_), 0);
  // Read after the step image and the fresh context are made, so only the allocations of the next
  // calculation count. Unlike the test before, this one does not set system answer 2000, and not a
  // single new buffer is allowed.
  const int64_t before = zav_test::BufferAllocationCount();
  ASSERT_EQ(0, CalculateEdges(*context_, step, 0, 0, 0, 0, *result_));
  EXPECT_EQ(before, zav_test::BufferAllocationCount()) << "no work image made anew";
  EXPECT_EQ(Edgels(alone), Edgels(*result_));

  // Another size gives the kept memory back to the core.
  const uint64_t small = MakeStepImage(40, 30, 20);
  ASSERT_EQ(0, CalculateEdges(*context_, small, 0, 0, 0, 0, *result_));
  // Without this check the loop would pass on an empty pool. With it, at least one image is kept,
  // and each has the new height 30 instead of 48.
  ASSERT_FALSE(context_->pool.kept.empty());
  for (const WorkImagePool::KeptImage& k : context_->pool.kept) EXPECT_EQ(30, k.shape.height);
  fresh.reset();
  for (uint64_t image : {blob, step, small}) FreeImage(image);
}

}  // namespace

namespace {

struct RoadCase {
  // Becomes the suffix of the test name, so it must be unique among the rows and use only letters,
  // digits and underscores.
  const char* name;
  int32_t filter_index;
  int32_t threshold_mode;  // 5 user thresholds, else estimated
  // Decides the data mode the engine must report after the run: 2 when set, 1 otherwise.
  bool float_mode;
  int64_t bands;
  int32_t magnitude_type;
};

// Every case finds the vertical step at column 24 of a 48 x 48 image.
const RoadCase kRoads[] = {
    {"Sobel_user_integer", 4, 5, false, 1, 1},     {"Prewitt_user_float", 5, 5, true, 1, 1},
    {"FreiChen_user_norm", 8, 5, false, 1, 0},     {"Shen_estimated_integer", 0, 1, false, 1, 1},
    {"Shen_estimated_norm", 0, 2, false, 1, 0},    {"Shen_estimated_float", 0, 1, true, 1, 1},
    {"Sobel_colour_estimated", 4, 1, false, 3, 1},  {"Deriche_estimated_integer", 2, 1, false, 1, 1},
    {"Deriche_estimated_float", 2, 1, true, 1, 1}, {"Deriche_colour_estimated", 2, 1, false, 3, 0},
    {"ShenKernel_estimated_integer", 1, 1, false, 1, 1}, {"ShenKernel_user_float", 1, 5, true, 1, 1},
    {"DericheKernel_estimated_integer", 3, 1, false, 1, 1}, {"DericheKernel_colour_estimated", 3, 1, false, 3, 1},
};

class CalculationRoadTest : public PlatformFixture<::testing::TestWithParam<RoadCase>> {};

// The context starts out as a Sobel one; the row then overwrites filter, threshold mode, magnitude
// type and float mode before the single calculation.
TEST_P(CalculationRoadTest, FindsTheStepThroughTheRealStages) {
  const RoadCase& c = GetParam();
  auto context = MakeSobelContext(400.0, 800.0);
  ExtractionEngine& engine = *context->engine;
  engine.filter_index = c.filter_index;
  engine.threshold_mode_code = c.threshold_mode;
  engine.magnitude_type = c.magnitude_type;
  context->float_mode = c.float_mode ? kEnableValue : kDisableValue;
  // The pixels go in band after band, and each band holds the same step from 20 to 220, so a
  // colour row expects the same edge position as a one-band row.
  std::vector<double> v;
  for (int64_t b = 0; b < c.bands; ++b)
    for (int64_t y = 0; y < 48; ++y)
      for (int64_t x = 0; x < 48; ++x) v.push_back(x < 24 ? 20.0 : 220.0);
  const uint64_t image = MakeImage(48, 48, 8, v, c.bands);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  ASSERT_EQ(0, CalculateEdges(*context, image, 0, 0, 0, 0, result));
  EXPECT_EQ(c.float_mode ? 2 : 1, engine.working_data_mode);
  ASSERT_GT(LiveEdges(result), 0);
  int64_t edgels = 0;
  for (int64_t i = 0; i < LiveEdges(result); ++i) {
    for (const EdgePoint& p : GetLiveEdge(result.edge_set->pool, i).pixel_edgels) {
      EXPECT_NEAR(23.5, p.x, 1.0);
      ++edgels;
    }
  }
  // One edgel per row would give 48; asking for 30 leaves room for rows lost near the image border
  // but still demands one long edge and not a few stray points.
  EXPECT_GE(edgels, 30);
  FreeImage(image);
}

INSTANTIATE_TEST_SUITE_P(Filters, CalculationRoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class ConversionFlagTest : public PlatformFixture<::testing::Test> {};

TEST_F(ConversionFlagTest, ImagesAreTakenAsTheyAreOnlyWithTheConversionOffFlag) {
  auto context = MakeSobelContext();
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  std::vector<double> v(32 * 32);
  // i % 32 is the column, so the left half is 0 and the right half 1020. With conversion on, the
  // scale is 255 / 1020 = 0.25, which brings the largest value to 255.
  for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 32) < 16 ? 0.0 : 1020.0;
  const uint64_t image = MakeImage(32, 32, 0x48000020, v);
  ASSERT_EQ(0, CalculateEdges(*context, image, 0, 0, 0, 0, result));
  EXPECT_EQ(0.25, context->engine->value_scale);
  // The same image again with the flag set: the values stay unscaled, hence 1.0, and data mode 2
  // is requested, the number the float rows of kRoads also end up with.
  ASSERT_EQ(0, CalculateEdges(*context, image, 0, 0, 0, 0x40000000, result));
  EXPECT_EQ(1.0, context->engine->value_scale);
  EXPECT_EQ(2, context->engine->requested_data_mode);
  FreeImage(image);
}

}  // namespace

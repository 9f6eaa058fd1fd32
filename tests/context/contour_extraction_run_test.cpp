// The contour extraction run: early stops, filter stage, thresholds, deadline, gap
// renumbering, per-edgel values and the correction tables of chaining.
#include "context/contour_extraction_run.h"

#include <gtest/gtest.h>

#include "platform/testing/zav_test_control.h"
#include "result/edge_selection.h"
#include "tests/context/pipeline_test_support.h"

namespace {

TEST(ContourCorrectionTable, FollowsAccuracyCodeFilterAndSmoothness) {
  const struct {
    int32_t code;
    int32_t index;
    double smoothness;
    int32_t table;
  } cases[] = {
      {0, 0, 50.0, -1}, {2, 0, 50.0, 0},  {1, 0, 15.0, 1},  {3, 0, 15.1, 2},  {1, 1, 28.0, 2},   {1, 0, 42.0, 3},
      {1, 0, 65.0, 4},  {1, 0, 82.0, 5},  {1, 0, 82.5, 6},  {1, 2, 10.0, 7},  {3, 3, 100.0, 12}, {1, 4, 50.0, 13},
      {1, 5, 50.0, 14}, {1, 6, 50.0, 16}, {1, 7, 50.0, 15}, {1, 8, 50.0, 17}, {3, 9, 50.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.table, ContourCorrectionTable(c.code, c.index, c.smoothness))
        << c.code << " " << c.index << " " << c.smoothness;
}

class ContourRunTest : public PlatformFixture<::testing::Test> {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    context_ = MakeSobelContext();
    engine_ = &ContourEngine(*context_);
    engine_->SetEngineEdgeSet(result_->edge_set.get());
    result_->timeout = kDisableValue;
  }
  void TearDown() override {
    context_.reset();
    result_.reset();
    FreeImage(source_);
    PlatformFixture::TearDown();
  }
  void Source(int64_t w, int64_t h) {
    source_ = MakeStepImage(w, h, w / 2);
    engine_->SetEngineSource(source_, 1, false, true);
  }
  // Buffers the context's pool keeps for the next run after the engine gave its images back.
  int64_t KeptBuffers() const {
    int64_t n = 0;
    for (const WorkImagePool::KeptImage& k : context_->pool.kept)
      n += (k.image != 0) + (k.parent != 0) + (k.outer != 0);
    return n;
  }
  // The engine holds none of its images and the pool lists none in use: every buffer
  // beyond `live` (and `extra`) is memory the pool keeps, freed with the context.
  void ExpectImagesBackInThePool(int64_t live, int64_t extra = 0) const {
    EXPECT_TRUE(context_->pool.images.empty());
    for (const EngineImage& slot : engine_->images) EXPECT_EQ(0u, slot.image);
    EXPECT_EQ(live + extra + KeptBuffers(), zav_test::LiveBufferCount());
  }
  std::unique_ptr<EdgeResult> result_ = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
  std::unique_ptr<EdgeContext> context_;
  ContourExtractionEngine* engine_ = nullptr;
  uint64_t source_ = 0;
};

TEST_F(ContourRunTest, ASourceNarrowerThanThreePixelsYieldsNoEdgesAndNoError) {
  Source(2, 100);
  EXPECT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(0, LiveEdges(*result_));
}

TEST_F(ContourRunTest, AFilterIndexWithoutFilterEndsWithoutEdgesAndReleasesItsImages) {
  Source(32, 32);
  const int64_t live = zav_test::LiveBufferCount();
  for (int32_t index : {6, 7}) {
    engine_->filter_index = index;
    EXPECT_TRUE(RunContourExtraction(*engine_, result_.get())) << index;
    EXPECT_EQ(0, LiveEdges(*result_));
    ExpectImagesBackInThePool(live);
  }
}

TEST_F(ContourRunTest, AFailedImageAllocationAnswersFalseWithAnEmptySet) {
  Source(32, 32);
  zav_test::FailBufferAllocations(1, 1);
  const int64_t live = zav_test::LiveBufferCount();
  EXPECT_FALSE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(0, LiveEdges(*result_));
  ExpectImagesBackInThePool(live);
}

TEST_F(ContourRunTest, APassedDeadlineSkipsDetectionAndReleasesTheImages) {
  Source(32, 32);
  zav_test::SetTimerReading(10.0);
  result_->timeout = 0.0;
  result_->deadline = 5.0;
  const int64_t live = zav_test::LiveBufferCount();
  EXPECT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(0, LiveEdges(*result_));
  // The filter's two kernel images stay, kept for the next run.
  ExpectImagesBackInThePool(live, 2);
  EXPECT_TRUE(result_->timed_out);
}

TEST_F(ContourRunTest, NoHysteresisMakesTheLowThresholdTheHighOne) {
  Source(32, 32);
  engine_->threshold_type_code = 2;
  ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(200.0, engine_->low_threshold);
  EXPECT_EQ(200.0, engine_->high_threshold);
}

TEST_F(ContourRunTest, TheFilterObjectIsKeptWhileItsKindFitsTheIndex) {
  Source(32, 32);
  ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
  DerivativeOperator* sobel = engine_->filter;
  ASSERT_NE(nullptr, sobel);
  EXPECT_EQ(6, sobel->Kind());
  ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(sobel, engine_->filter);
  engine_->filter_index = 8;
  ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(8, engine_->filter->Kind());
  EXPECT_GT(LiveEdges(*result_), 0);
}

TEST_F(ContourRunTest, EdgesAreLabelledFromOneAfterGapFillingAndCarryTheirMagnitudes) {
  Source(32, 32);
  engine_->edgel_magnitude_wanted = true;
  ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
  ASSERT_GT(LiveEdges(*result_), 0);
  const std::vector<int64_t> labels = Labels(*result_);
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(static_cast<int64_t>(i) + 1, labels[i]);
  EXPECT_EQ(static_cast<int64_t>(labels.size()) + 1, result_->edge_set->next_label);
  const EdgeRecord& edge = GetLiveEdge(result_->edge_set->pool, 0);
  ASSERT_TRUE(edge.attributes);
  const std::vector<double>& values = edge.attributes->slots[kAttributeSlotMagnitude];
  ASSERT_EQ(static_cast<size_t>(edge.pixel_edgels.Count()), values.size());
  // Square norm of the Sobel X derivative 4 x 200 of the step: 800^2 / 64.
  for (double v : values) EXPECT_EQ(10000.0, v);
}

// The run starts from a cleared set whatever the set held (edges, deleted records, a high
// next label), with gap filling off and on: its edges are labelled 1 to n and the next
// label follows the largest.
TEST_F(ContourRunTest, TheNextLabelFollowsTheRunsEdgesWhateverTheSetHeldBefore) {
  Source(48, 40);
  for (const double gap_distance : {0.0, 3.0, -1.0}) {
    EdgeSet& set = *result_->edge_set;
    for (int k = 0; k < 70; ++k) NewEdge(set).pixel_edgels.Resize(2);
    set.next_label = 200;
    DeleteEdges(set, {3, 65});
    engine_->gap_distance = gap_distance;
    ASSERT_TRUE(RunContourExtraction(*engine_, result_.get()));
    ASSERT_GT(LiveEdges(*result_), 0) << gap_distance;
    EXPECT_EQ(0, set.pool.DeletedCount()) << gap_distance;
    const std::vector<int64_t> labels = Labels(*result_);
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(static_cast<int64_t>(i) + 1, labels[i]) << gap_distance;
    EXPECT_EQ(static_cast<int64_t>(labels.size()) + 1, set.next_label) << gap_distance;
  }
}

TEST_F(ContourRunTest, IntermediateImagesOnlyMakeNoEdges) {
  Source(32, 32);
  engine_->run_scope = 1;
  engine_->image_stage = 0;
  EXPECT_TRUE(RunContourExtraction(*engine_, result_.get()));
  EXPECT_EQ(0, LiveEdges(*result_));
  EXPECT_EQ(nullptr, engine_->filter);  // returned before the filter stage
}

}  // namespace

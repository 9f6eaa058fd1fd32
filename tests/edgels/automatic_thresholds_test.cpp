/*
 * Checks how a pair of low and high edgel thresholds is obtained from a histogram of samples. A
 * mixture of two Rayleigh components is fitted to the bins, and the estimators fill
 * thresholdCandidates with pairs of neighbouring entries. The mode code then selects the pair that
 * becomes lowThreshold and highThreshold. Modes with fixed values are answered by
 * TakeFixedThresholds without a histogram, and ApplyHysteresis afterwards adjusts the low
 * threshold alone. The expected numbers are worked results for small histograms, so a change to a
 * formula or to the number of iterations shows up here.
 */
#include "edgels/automatic_thresholds.h"

#include <gtest/gtest.h>

#include <vector>

#include "edgels/rayleigh_mixture.h"

namespace {

// Bins not listed stay zero. A bin listed twice keeps its last count, and each index must be below
// n, as it is not checked.
std::vector<double> Bins(std::size_t n, std::initializer_list<std::pair<std::size_t, double>> counts) {
  std::vector<double> h(n, 0.0);
  for (auto [bin, count] : counts) h[bin] = count;
  return h;
}

// 60 samples in bin 2, 40 in bin 3 and 20 in bin 30.
std::vector<double> WorkedBins(std::size_t n) { return Bins(n, {{2, 60.0}, {3, 40.0}, {30, 20.0}}); }

// The two weights add up to 99.4088 + 20.5912 = 120, the number of samples: the fit shares the
// samples out between the components and loses none.
TEST(RayleighMixture, WorkedHistogramSettlesAfterTwoMainIterations) {
  const auto h = WorkedBins(1048);
  const RayleighMixture m = FitRayleighMixture(h);
  EXPECT_NEAR(m.sigma1, 2.71226, 5e-6);
  EXPECT_NEAR(m.weight1, 99.4088, 5e-5);
  EXPECT_NEAR(m.sigma2, 24.1048, 5e-5);
  EXPECT_NEAR(m.weight2, 20.5912, 5e-5);
}

TEST(RayleighMixture, TooSmallMeanSkipsTheRefinement) {
  // Mean bin value 1.0: s < 1, k1 = 0 and the weak weight is 0.
  const auto h = Bins(1048, {{0, 50.0}});
  const RayleighMixture m = FitRayleighMixture(h);
  // This is sqrt(2 / pi), the sigma of a Rayleigh distribution whose mean is 1. The components
  // keep their starting values of half and one and a half times it. The factor 0.82436 below is
  // sqrt(e) / 2, so the weights need not add up to the 50 samples here.
  const double s = 0.7978845608028658;
  EXPECT_DOUBLE_EQ(m.sigma1, 0.5 * s);
  EXPECT_DOUBLE_EQ(m.sigma2, 1.5 * s);
  EXPECT_EQ(m.weight1, 0.0);
  EXPECT_DOUBLE_EQ(m.weight2, 50.0 * 0.8243606353500641);
}

TEST(ContourThresholds, WorkedHistogramGivesTheCandidatePairs) {
  const auto h = WorkedBins(1048);
  for (bool crest : {false, true}) {
    EdgelThresholdState e;
    // Two marker values that the estimator would not produce, so that any write to this pair is
    // noticed.
    e.thresholdCandidates[6] = -1.0;
    e.thresholdCandidates[7] = -2.0;
    ASSERT_TRUE(crest ? EstimateCrestThresholds(e, h, 120) : EstimateContourThresholds(e, h, 120));
    // The pairs lie at 0 and 1 for Very High, 2 and 3 for High, 4 and 5 for Medium, 6 and 7 for
    // mode 11, and 8 and 9 for Low.
    const auto& c = e.thresholdCandidates;
    EXPECT_FLOAT_EQ(c[0], 6.640506267547607f);
    EXPECT_FLOAT_EQ(c[2], 6.640506267547607f);
    EXPECT_EQ(c[1], 30.0);
    EXPECT_FLOAT_EQ(c[3], 7.672647476196289f);
    // For this histogram the crest and contour estimators differ only in the Medium pair.
    const float low4 = crest ? 5.923065185546875f : 6.640506267547607f;
    EXPECT_FLOAT_EQ(c[4], low4);
    EXPECT_FLOAT_EQ(c[5], low4);
    EXPECT_EQ(c[8], 1.5);
    EXPECT_EQ(c[9], 3.0);
    // The mode-11 pair is not this estimator's: left as it was.
    EXPECT_EQ(c[6], -1.0);
    EXPECT_EQ(c[7], -2.0);
    // Default mode High.
    EXPECT_EQ(e.lowThreshold, c[2]);
    EXPECT_EQ(e.highThreshold, c[3]);
  }
}

TEST(ContourThresholds, FewSamplesInOneBinGiveEqualComponents) {
  const auto h = Bins(1048, {{10, 50.0}});
  EdgelThresholdState e;
  EstimateContourThresholds(e, h, 50);
  const auto& c = e.thresholdCandidates;
  // With a single occupied bin the Very High, High and Medium pairs collapse into one value, low
  // equal to high. Only the Low pair stays apart, at 5 and 10.
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) EXPECT_FLOAT_EQ(c[i], 24.478811264038086f) << i;
  EXPECT_EQ(c[8], 5.0);
  EXPECT_EQ(c[9], 10.0);
}

TEST(ContourThresholds, EachModePicksItsPair) {
  const auto h = WorkedBins(1048);
  struct Case {
    std::int32_t mode;
    float low;
    float high;
  };
  const Case cases[] = {
      {kThresholdVeryHigh, 6.640506267547607f, 30.0f},
      {kThresholdHigh, 6.640506267547607f, 7.672647476196289f},
      {kThresholdMedium, 6.640506267547607f, 6.640506267547607f},
      {kThresholdLow, 1.5f, 3.0f},
      // Mode 11 has no pair of its own on this estimator and takes High
      // rather than keeping (and so rescaling again) the previous values.
      {kThresholdMode11, 6.640506267547607f, 7.672647476196289f},
  };
  for (const Case& k : cases) {
    EdgelThresholdState e;
    e.thresholdModeCode = k.mode;
    // Neither value is a possible result, so a mode that selected no pair would leave them in
    // place and fail.
    e.lowThreshold = 123.0;
    e.highThreshold = 456.0;
    EstimateContourThresholds(e, h, 120);
    EXPECT_FLOAT_EQ(e.lowThreshold, k.low) << k.mode;
    EXPECT_FLOAT_EQ(e.highThreshold, k.high) << k.mode;
  }
}

TEST(ContourThresholds, Mode11DoesNotDriftOverRepeatedRuns) {
  const auto h = WorkedBins(1048);
  // The state is kept across the runs on purpose, because the drift could only come from
  // thresholds left by the run before. The high threshold is 7.6726 * 64 = 491.05 after each run;
  // a kept value would be scaled again to about 31427 in the second.
  EdgelThresholdState e;
  e.thresholdModeCode = kThresholdMode11;
  double first = 0.0;
  for (int run = 0; run < 3; ++run) {
    EstimateCrestThresholds(e, h, 120);
    // What the crest path then does with the estimate.
    e.lowThreshold *= 64.0;
    e.highThreshold *= 64.0;
    if (run == 0) first = e.highThreshold;
    EXPECT_EQ(e.highThreshold, first);
  }
}

TEST(DeriveThresholdPairs, AllSamplesInTheTail) {
  std::vector<double> h(101, 0.0);
  EdgelThresholdState e;
  // The bins are empty, so the 1000 samples counted by the last argument lie outside the
  // histogram. The third argument is the fourth times that number: 40000 * 1000 = 4.0e7.
  DeriveThresholdPairs(e, h, 4.0e7, 40000.0, 1000);
  const auto& c = e.thresholdCandidates;
  for (std::size_t i : {0u, 2u, 4u, 5u, 6u, 7u}) EXPECT_NEAR(c[i], 974.9866, 5e-4) << i;
  EXPECT_NEAR(c[1], 1079.9915, 5e-4);
  EXPECT_NEAR(c[3], 1079.9915, 5e-4);
  EXPECT_EQ(c[8], 156.25);
  EXPECT_EQ(c[9], 156.25);
  EXPECT_EQ(e.lowThreshold, c[2]);
  EXPECT_EQ(e.highThreshold, c[3]);
}

TEST(DeriveThresholdPairs, WorkedHistogramWithTail) {
  auto h = WorkedBins(101);
  EdgelThresholdState e;
  // The bins hold 120 of the 130 samples, which leaves 10 outside them, and 20000 * 10 = 200000.
  // The histogram is passed as a variable because the call may change it.
  DeriveThresholdPairs(e, h, 200000.0, 20000.0, 130);
  const auto& c = e.thresholdCandidates;
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[2], 1.0);
  EXPECT_EQ(c[4], 1.0);
  EXPECT_EQ(c[6], 1.0);
  EXPECT_FLOAT_EQ(c[1], 340.6959228515625f);
  EXPECT_FLOAT_EQ(c[3], 70.11860656738281f);
  EXPECT_FLOAT_EQ(c[5], 20.531583786010742f);
  EXPECT_FLOAT_EQ(c[7], 46.43202209472656f);
  EXPECT_EQ(c[8], 0.140625);
  EXPECT_EQ(c[9], 0.140625);
  // No second fit: the low bins are kept.
  EXPECT_EQ(h[2], 60.0);
}

TEST(DeriveThresholdPairs, Mode11SelectsItsOwnPair) {
  auto h = WorkedBins(101);
  EdgelThresholdState e;
  e.thresholdModeCode = kThresholdMode11;
  DeriveThresholdPairs(e, h, 200000.0, 20000.0, 130);
  // With the input of the test above, mode 11 takes candidates 6 and 7. This estimator fills that
  // pair itself, so there is no fallback to High as in the contour and crest estimators.
  EXPECT_EQ(e.lowThreshold, 1.0);
  EXPECT_FLOAT_EQ(e.highThreshold, 46.43202209472656f);
}

TEST(DeriveThresholdPairs, NarrowWeakComponentIsFittedAgainWithoutTheLowestBins) {
  // A spike in bins 0..1 below a broad bulk around bin 40.
  std::vector<double> h(101, 0.0);
  h[0] = 400.0;
  h[1] = 200.0;
  for (std::size_t i = 30; i < 50; ++i) h[i] = 60.0;
  EdgelThresholdState e;
  // The bins hold all 400 + 200 + 20 * 60 = 1800 samples, so nothing is given for a tail. The
  // second fit clears the lowest bins in the caller's own histogram, which therefore no longer
  // holds the original counts afterwards.
  DeriveThresholdPairs(e, h, 0.0, 0.0, 1800);
  EXPECT_EQ(h[0], 0.0);
  EXPECT_EQ(h[1], 0.0);
  EXPECT_EQ(h[30], 60.0);
}

TEST(FixedThresholds, UserDefinedAndDisable) {
  EdgelThresholdState e;
  e.userLowThreshold = 3.5;
  e.userHighThreshold = 9.25;
  e.thresholdModeCode = kThresholdUserDefined;
  ASSERT_TRUE(TakeFixedThresholds(e));
  EXPECT_EQ(e.lowThreshold, 3.5);
  EXPECT_EQ(e.highThreshold, 9.25);
  // The same state is used again, so the zeros show that Disable overwrites the user's values and
  // does not merely leave the thresholds alone.
  e.thresholdModeCode = kThresholdDisable;
  ASSERT_TRUE(TakeFixedThresholds(e));
  EXPECT_EQ(e.lowThreshold, 0.0);
  EXPECT_EQ(e.highThreshold, 0.0);
  e.thresholdModeCode = kThresholdHigh;
  // False tells the caller that the mode has no fixed values and that the thresholds must be
  // estimated.
  EXPECT_FALSE(TakeFixedThresholds(e));
}

TEST(FixedThresholds, HysteresisTypes) {
  struct Case {
    std::int32_t code;
    double low;
  };
  // Plain hysteresis keeps the low threshold of 2. The full form lowers it to 0, so weakness alone
  // excludes no edgel linked to a strong one. Without hysteresis it is raised to the high value of
  // 7, which leaves no band between the two.
  for (const Case& k : {Case{kHysteresis, 2.0}, Case{kFullHysteresis, 0.0}, Case{kNoHysteresis, 7.0}}) {
    EdgelThresholdState e;
    e.lowThreshold = 2.0;
    e.highThreshold = 7.0;
    e.hysteresisCode = k.code;
    ApplyHysteresis(e);
    EXPECT_EQ(e.lowThreshold, k.low);
    EXPECT_EQ(e.highThreshold, 7.0);
  }
}

}  // namespace

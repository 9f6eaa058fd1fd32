/*
 * Checks how edge and crest thresholds are settled from synthetic images of known content. A fresh
 * EdgelThresholdState holds the mode, the hysteresis and user values, and receives the resulting
 * low and high thresholds. ContourThresholdInputs carries bare image identifiers, so the Buffer
 * objects behind them must outlive the call. The contour tests follow one path: pick derivative or
 * magnitude input, estimate, convert the units, then apply hysteresis. Uniform images make the
 * estimates predictable enough to compare with fixed numbers.
 */
#include "edgels/threshold_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zav_platform.h"

namespace {

// A core-library buffer filled with one value, freed at the end of the test.
class Buffer {
 public:
  Buffer(std::int64_t w, std::int64_t h, std::int64_t type, double value)
      : id_(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr)) {
    ZavBufferClear(id_, value);
  }
  ~Buffer() { ZavBufferFree(id_); }
  // Each Buffer owns its identifier; a copy would free the same one twice.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ZavId id() const { return id_; }

 private:
  ZavId id_;
};

// All-tail estimate (every sample a squared magnitude of 40000).
constexpr float kTailLow = 974.9866333007812f;
constexpr float kTailHigh = 1079.991455078125f;

TEST(ThresholdStep, ConversionsUndoTheHistogramScales) {
  struct Case {
    ThresholdUnits units;
    double low, high, convertedLow, convertedHigh;
  };
  // The square-norm scale gives t * t / 16 (8 to 4, 12 to 9), the norm scale 64 * t (8 to 512),
  // and the capped scale 32 * sqrt(64 * t) (1 to 256, 4 to 512). Squared derivatives are already
  // in the final unit. These results are exact in double, so plain equality is enough.
  const Case cases[] = {
      {ThresholdUnits::kSquareNormMagnitude, 8, 12, 4, 9},
      {ThresholdUnits::kNormMagnitude, 8, 12, 512, 768},
      {ThresholdUnits::kCappedMagnitude, 1, 4, 256, 512},
      {ThresholdUnits::kSquaredDerivative, 8, 12, 8, 12},
  };
  for (const Case& c : cases) {
    EdgelThresholdState e;
    e.lowThreshold = c.low;
    e.highThreshold = c.high;
    ConvertEstimatedThresholds(e, c.units);
    EXPECT_EQ(e.lowThreshold, c.convertedLow);
    EXPECT_EQ(e.highThreshold, c.convertedHigh);
  }
}

TEST(ThresholdStep, DerivativePathEstimatesFromTheTail) {
  // 68 by 68 derivatives of 200: 3600 samples, all above the cap of 9999.
  Buffer dx(68, 68, ZAV_16S, 200.0), dy(68, 68, ZAV_16S, 0.0);
  EdgelThresholdState e;
  ContourThresholdInputs in;
  in.derivativeXImage = dx.id();
  in.derivativeYImage = dy.id();
  ASSERT_TRUE(SettleContourThresholds(e, in));
  EXPECT_FLOAT_EQ(e.lowThreshold, kTailLow);
  EXPECT_FLOAT_EQ(e.highThreshold, kTailHigh);

  // The float derivatives give the same.
  Buffer fx(68, 68, ZAV_32F, 200.0), fy(68, 68, ZAV_32F, 0.0);
  EdgelThresholdState f;
  // The float images go with this mode, so it changes together with both identifiers.
  in.imageMode = 2;
  in.derivativeXImage = fx.id();
  in.derivativeYImage = fy.id();
  SettleContourThresholds(f, in);
  EXPECT_EQ(f.lowThreshold, e.lowThreshold);
  EXPECT_EQ(f.highThreshold, e.highThreshold);
}

TEST(ThresholdStep, NormPathUsesTheCappedHistogram) {
  // Norm magnitudes of 6400: q = 200 above the cap, tail value 40000.
  Buffer m(68, 68, ZAV_16U, 6400.0);
  EdgelThresholdState e;
  ContourThresholdInputs in;
  in.magnitudeType = 0;
  in.magnitudeImage = m.id();
  SettleContourThresholds(e, in);
  // This is the capped conversion applied to the tail estimate: 32 * sqrt(64 * 974.99) is about
  // 7993.5.
  EXPECT_DOUBLE_EQ(e.lowThreshold, 32.0 * std::sqrt(64.0 * kTailLow));
  EXPECT_DOUBLE_EQ(e.highThreshold, 32.0 * std::sqrt(64.0 * kTailHigh));
}

TEST(ThresholdStep, FixedModesBuildNoHistogramAndAreNotConverted) {
  // The four trailing zeros leave the image identifiers null and the border at 0, so a fixed mode
  // has to settle without any image.
  const ContourThresholdInputs paths[] = {
      {false, 1, 1, 0, 0, 0, 0}, {false, 0, 1, 0, 0, 0, 0}, {true, 0, 1, 0, 0, 0, 0}, {true, 1, 2, 0, 0, 0, 0}};
  for (const ContourThresholdInputs& in : paths) {
    EdgelThresholdState e;
    e.userLowThreshold = 3.0;
    e.userHighThreshold = 7.0;
    e.thresholdModeCode = kThresholdUserDefined;
    SettleContourThresholds(e, in);
    // A conversion applied by mistake would show here: on the capped scale 3 would become about
    // 443.
    EXPECT_EQ(e.lowThreshold, 3.0);
    EXPECT_EQ(e.highThreshold, 7.0);
    // The state still holds 3 and 7 from the call before, so the zeros below must have been
    // written by this one.
    e.thresholdModeCode = kThresholdDisable;
    SettleContourThresholds(e, in);
    EXPECT_EQ(e.lowThreshold, 0.0);
    EXPECT_EQ(e.highThreshold, 0.0);
  }
  EdgelThresholdState c;
  c.thresholdModeCode = kThresholdUserDefined;
  c.userLowThreshold = 2.0;
  c.userHighThreshold = 5.0;
  // Without hysteresis the low threshold takes the high value, so the user's 2 becomes 5.
  c.hysteresisCode = kNoHysteresis;
  SettleCrestThresholds(c, 0, 1, 0);
  EXPECT_EQ(c.lowThreshold, 5.0);
  EXPECT_EQ(c.highThreshold, 5.0);
}

TEST(ThresholdStep, HysteresisAppliesAfterEveryPath) {
  Buffer dx(68, 68, ZAV_16S, 200.0), dy(68, 68, ZAV_16S, 0.0), m(68, 68, ZAV_16U, 6400.0);
  ContourThresholdInputs derivatives;
  derivatives.derivativeXImage = dx.id();
  derivatives.derivativeYImage = dy.id();
  // The copy keeps the derivative identifiers; magnitude type 0 is what turns the step to the
  // magnitude image.
  ContourThresholdInputs norm = derivatives;
  norm.magnitudeType = 0;
  norm.magnitudeImage = m.id();
  for (const ContourThresholdInputs& in : {derivatives, norm}) {
    EdgelThresholdState full;
    full.hysteresisCode = kFullHysteresis;
    SettleContourThresholds(full, in);
    EXPECT_EQ(full.lowThreshold, 0.0);
    EXPECT_GT(full.highThreshold, 0.0);
    EdgelThresholdState none;
    none.hysteresisCode = kNoHysteresis;
    SettleContourThresholds(none, in);
    EXPECT_EQ(none.lowThreshold, none.highThreshold);
  }
  // Other magnitude types have no threshold step at all.
  EdgelThresholdState other;
  // Full hysteresis would turn this 4 into 0, so its survival shows that hysteresis is skipped
  // along with the estimate.
  other.lowThreshold = 4.0;
  other.hysteresisCode = kFullHysteresis;
  ContourThresholdInputs odd = derivatives;
  odd.magnitudeType = 2;
  SettleContourThresholds(other, odd);
  EXPECT_EQ(other.lowThreshold, 4.0);
}

TEST(ThresholdStep, Mode11OnTheMagnitudePathsIsStableAcrossRuns) {
  // A three-band square-norm magnitude image and a crest strength image with
  // a few strong values: mode 11 gives the High pair, run after run.
  Buffer m(68, 68, ZAV_16U, 9.0), s(68, 68, ZAV_16S, -300.0);
  // Fifty pixels of row 30 stand out from the uniform background in both images.
  for (std::int64_t x = 10; x < 60; ++x) {
    const std::uint16_t strong = 900;
    const std::int16_t crest = -4000;
    ZavBufferPut2d(m.id(), x, 30, 1, 1, &strong);
    ZavBufferPut2d(s.id(), x, 30, 1, 1, &crest);
  }
  ContourThresholdInputs in;
  in.singleBandSource = false;
  in.magnitudeImage = m.id();
  EdgelThresholdState high;
  SettleContourThresholds(high, in);
  EdgelThresholdState crestHigh;
  SettleCrestThresholds(crestHigh, s.id(), 1, 0);

  EdgelThresholdState mode11, crest11;
  mode11.thresholdModeCode = crest11.thresholdModeCode = kThresholdMode11;
  // Both states are reused, so every run after the first starts from thresholds already settled;
  // they must not feed into the next estimate.
  for (int run = 0; run < 3; ++run) {
    SettleContourThresholds(mode11, in);
    SettleCrestThresholds(crest11, s.id(), 1, 0);
    EXPECT_EQ(mode11.lowThreshold, high.lowThreshold);
    EXPECT_EQ(mode11.highThreshold, high.highThreshold);
    EXPECT_EQ(crest11.lowThreshold, crestHigh.lowThreshold);
    EXPECT_EQ(crest11.highThreshold, crestHigh.highThreshold);
  }
  // Rules out a hollow match, in which the contour comparisons above would pass with all
  // thresholds at 0.
  EXPECT_GT(high.highThreshold, high.lowThreshold);
}

TEST(ThresholdStep, BorderWiderThanTheImageReadsNothing) {
  Buffer dx(4, 4, ZAV_16S, 200.0), dy(4, 4, ZAV_16S, 0.0);
  ContourThresholdInputs in;
  in.derivativeXImage = dx.id();
  in.derivativeYImage = dy.id();
  in.borderWidth = 10;
  EdgelThresholdState e;
  EXPECT_TRUE(SettleContourThresholds(e, in));
  // The extreme width also probes wrap-around: in unsigned 64-bit arithmetic 4 - UINT64_MAX is 5,
  // which would pass for a real image size.
  in.borderWidth = UINT64_MAX;
  EXPECT_TRUE(SettleContourThresholds(e, in));
}

}  // namespace

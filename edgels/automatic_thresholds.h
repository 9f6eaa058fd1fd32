// Automatic low and high thresholds of edgel detection, estimated from a
// magnitude histogram through a two-component Rayleigh fit, or taken from the
// user, and the hysteresis type applied to them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Threshold mode codes (from Z_THRESHOLD_MODE) and hysteresis codes (from
// Z_THRESHOLD_TYPE) as the extraction engines hold them.
enum ThresholdModeCode : std::int32_t {
  kThresholdVeryHigh = 0,
  kThresholdHigh = 1,
  kThresholdMedium = 2,
  kThresholdLow = 3,
  kThresholdDisable = 4,
  kThresholdUserDefined = 5,
  kThresholdMode11 = 6,
};
enum HysteresisCode : std::int32_t {
  kHysteresis = 0,
  kFullHysteresis = 1,
  kNoHysteresis = 2,
};

// The threshold fields of an extraction engine that the threshold step reads
// and writes. Thresholds and candidates are single-precision values held in
// doubles; the candidates are five (low, high) pairs c0..c9.
struct EdgelThresholdState {
  double lowThreshold = 0.0;
  double highThreshold = 0.0;
  double userLowThreshold = 0.0;
  double userHighThreshold = 0.0;
  std::array<double, 10> thresholdCandidates{};
  std::int32_t thresholdModeCode = kThresholdHigh;
  std::int32_t hysteresisCode = kHysteresis;
};

// 1048-bin magnitude histogram of a contour calculation, thresholds in bin
// units. Writes c0..c5, c8, c9 and, for the estimated modes, the thresholds.
// Mode 11 has no pair of its own here and takes the High pair, so that
// repeated calculations do not rescale the previous thresholds again.
bool EstimateContourThresholds(EdgelThresholdState& engine, std::span<const double> histogram,
                               std::uint64_t sampleCount);

// The same for the 1048-bin crest strength histogram (its Low pair differs).
bool EstimateCrestThresholds(EdgelThresholdState& engine, std::span<const double> histogram, std::uint64_t sampleCount);

// 101-bin histogram with a tail (derivative or capped magnitude histogram);
// thresholds in squared bin units divided by 64. Writes all ten candidates
// and, for the estimated modes and mode 11, the thresholds. May clear bins
// 0..2 of the histogram for a second fit.
bool DeriveThresholdPairs(EdgelThresholdState& engine, std::span<double> histogram, double tailSum, double tailMaximum,
                          std::uint64_t sampleCount);

// User-defined and disabled modes: whether the mode gives the thresholds
// without any histogram (and if so sets them).
bool TakeFixedThresholds(EdgelThresholdState& engine);

// The hysteresis type, applied after the pair is in place.
void ApplyHysteresis(EdgelThresholdState& engine);

// The threshold step of an engine run: after the gradient step and before
// edgel detection it settles the engine's low and high thresholds (user
// values, disabled, or estimated from a histogram of the run's images),
// converts them into the units edgel detection compares, and applies the
// hysteresis type.
#pragma once

#include <cstdint>

#include "edgels/automatic_thresholds.h"
#include "platform/core/zav_core.h"

// The engine settings and images the contour step reads.
struct ContourThresholdInputs {
  bool singleBandSource = true;
  std::int32_t magnitudeType = 1;  // 1 square norm, 0 norm
  std::int32_t imageMode = 1;      // 2 for float work images
  std::uint64_t borderWidth = 0;
  ZavId magnitudeImage = 0;
  ZavId derivativeXImage = 0;
  ZavId derivativeYImage = 0;
};

// Whether the contour step estimates its thresholds from the histogram of the 16-bit X and
// Y derivatives (kTailHistogramBins bins); its scale and cap, and its minimum border for a
// derivative border. A calculation that will may have the filter make it ahead, inside a
// GradientHistogramScope.
bool EstimatesFromDerivatives(const EdgelThresholdState& engine, const ContourThresholdInputs& inputs);
inline constexpr double kDerivativeHistogramScale = 1.0;
inline constexpr double kDerivativeHistogramCap = 9999.0;
std::uint64_t DerivativeHistogramBorder(std::uint64_t borderWidth);

// Units of an estimated pair and the conversion into detection units.
enum class ThresholdUnits {
  kSquareNormMagnitude,  // low := low*low/16 (bins of 4*sqrt of the square norm)
  kNormMagnitude,        // low := low*64 (bins of the norm / 64); also crest strength
  kCappedMagnitude,      // low := 32*sqrt(64*low) (squared bins of the norm / 32, over 64)
  kSquaredDerivative,    // unchanged
};
void ConvertEstimatedThresholds(EdgelThresholdState& engine, ThresholdUnits units);

// A single-band norm calculation: the capped magnitude histogram.
bool EstimateThresholdsFromCappedHistogram(EdgelThresholdState& engine, ZavId magnitudeImage, std::int32_t imageMode,
                                           std::uint64_t borderWidth);

// The contour engine's step (its three paths by source and magnitude type).
bool SettleContourThresholds(EdgelThresholdState& engine, const ContourThresholdInputs& inputs);

// The crest engine's step on its strength image.
bool SettleCrestThresholds(EdgelThresholdState& engine, ZavId strengthImage, std::int32_t imageMode,
                           std::uint64_t borderWidth);

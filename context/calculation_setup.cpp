// The start of every calculation: feature requests, kept images, per-edgel values,
// sort keys, chain approximation and gap-filling parameters.
#include "context/calculation_setup.h"

#include <algorithm>
#include <cmath>

#include "context/image_preparation.h"
#include "features/feature_slots.h"
#include "platform/core/zav_core.h"
#include "context/edge_sort.h"
#include "context/result_vocabulary.h"

namespace {

constexpr double kEnable = -9997.0;
constexpr double kDefault = 268435456.0;  // Z_DEFAULT
constexpr double kSame = -1.0;
constexpr double kAny = 285212672.0;  // 0x11000000
constexpr double kLineApproximation = 128.0;
constexpr double kWorldLineApproximation = 2175.0;

// The feature index a feature-enable field requests, -1 for none. The groups whose
// members all have slots of their own (the fits and the ferets along the axes) request
// the slots they enable: the fits as their blocks, the ferets along x and y both.
int RequestedIndexOfField(int field) {
  const int64_t code = kFeatureEnableLayout[field];
  if (code == kUnreachedFeatureField) return field == kFirstUnreachedFeatureField ? 27 : 69;
  switch (code) {
    case 259: return 4;
    case 1026: return 7;
    case 257: return 13;
    case 258: return 22;
    case 207: return 48;
    case 2: return 68;
    case 80: return 49;  // line fit block
    case 25: return 56;  // circle fit block
    case 97: return 61;  // ellipse fit block
    case 69: return 29;  // feret x, with feret y below
    default: break;
  }
  int index = -1;
  return FeatureIndexOfResultType(code, &index) ? index : -1;
}

void RequestContextFeatures(const EdgeContext& context, EdgeResult& result) {
  for (int field = 0; field < kFeatureEnableFieldCount; ++field) {
    const double value = context.feature_enables[field];
    const bool label_default = kFeatureEnableLayout[field] == 1 && value == kDefault;
    if (value != kEnable && !label_default) continue;
    const int index = RequestedIndexOfField(field);
    if (index >= 0) RequestFeature(result, static_cast<uint32_t>(index));
    if (kFeatureEnableLayout[field] == 69) RequestFeature(result, 30);
  }
  if (context.all_features_value == kEnable) RequestFeature(result, 70);
}

bool AnySaveControl(const EdgeResult& result) {
  return std::any_of(result.save_controls.begin(), result.save_controls.end(), [](double v) { return v == kEnable; });
}

// Result save controls 19, 81 and 98 keep the magnitude and the angle images.
bool ImageSaveControl(const EdgeResult& result) {
  return result.save_controls[0] == kEnable || result.save_controls[1] == kEnable || result.save_controls[2] == kEnable;
}

void SetKeepFlags(ExtractionEngine& engine, bool keep_magnitude, bool keep_angle) {
  if (auto* contour = dynamic_cast<ContourExtractionEngine*>(&engine)) {
    contour->images[kContourMagnitude].keep = keep_magnitude;
    contour->images[kContourAngle].keep = keep_angle;
  } else if (auto* crest = dynamic_cast<CrestExtractionEngine*>(&engine)) {
    crest->images[kCrestStrength].keep = keep_magnitude;
    crest->images[kCrestAngle].keep = keep_angle;
  }
}

// Gap polarity setting to the engine's code; false for a value no code stands for.
bool GapPolarityCode(double setting, int32_t& code) {
  const double p = std::trunc(setting);
  if (p == -1.0)
    code = 1;
  else if (p == 4.0)
    code = 2;
  else if (p == 67.0)
    code = 3;
  else if (p == kAny)
    code = 0;
  else
    return false;
  return true;
}

}  // namespace

// weight = (100 - p) * 0.004 for 0 < p <= 100: 0.4 just above 0, 0.2 at 50, 0.1 at 75, 0 at
// 100. A higher setting weighs the gap's length less against the continuation angles, at
// every step: the weight falls steadily and is never negative. (The cubic the settings
// once took above 50, 0.0001088 v^3 - 0.00032 v^2 - 0.056 v with v = 100 - p, jumped
// from 0.2 to 9.29 at 51 and went negative above about 75.8, which made farther gaps and
// worse continuations win; it agreed with this line only at 75 and 100.)
double PercentToTolerance(const EdgeContext& context, double p) {
  (void)context;
  if (p == 0.0) return -1.0;
  return std::max(0.0, (100.0 - p) * 0.004);
}

bool RefusesWorldLineApproximation(const EdgeContext& context, const EdgeResult& result) {
  // A result that keeps its approximation for streaming gets pixel lines whatever the context asks.
  if (result.save_controls[3] == kEnable || context.chain_approximation != kWorldLineApproximation) return false;
  return ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) == 0;
}

int PrepareCalculation(EdgeContext& context, EdgeResult& result) {
  ExtractionEngine& engine = *context.engine;
  if (result.save_controls[3] == kEnable) {
    context.chain_approximation = kLineApproximation;
    context.FeatureEnable(3072) = kEnable;
    context.FeatureEnable(77) = kEnable;
  }
  RequestContextFeatures(context, result);

  SetKeepFlags(engine, context.save_magnitude == kEnable || ImageSaveControl(result),
               context.save_angle == kEnable || ImageSaveControl(result));

  result.feret_general_angle = context.feret_general_angle;
  result.feret_count = context.number_of_ferets;
  result.feret_start_angle = context.feret_range_start;
  result.feret_end_angle = context.feret_range_end;

  result.item_requests.fill(0);
  engine.edgel_magnitude_wanted = false;
  engine.edgel_angle_wanted = false;
  if (result.requested_features[19] != 0 || result.requested_features[20] != 0 || result.requested_features[21] != 0)
    engine.edgel_magnitude_wanted = true;
  if (context.save_chain_magnitude == kEnable || AnySaveControl(result)) {
    result.item_requests[kItemEdgelMagnitudes] = 1;
    engine.edgel_magnitude_wanted = true;
  }
  if (context.save_chain_angle == kEnable || AnySaveControl(result)) {
    result.item_requests[kItemEdgelAngles] = 1;
    engine.edgel_angle_wanted = true;
  }

  result.sort_keys.fill(kNoFeatureIndex);
  for (int k = 0; k < 3; ++k) SetSortKey(result, context.sort_codes[k], context.sort_directions[k], k);

  if (context.chain_approximation == kLineApproximation) {
    result.approximation_tolerance = context.approximation_tolerance;
    result.approximation_units = kUnitsPixel;
    result.approximation_on = 1;
  } else if (context.chain_approximation == kWorldLineApproximation) {
    if (RefusesWorldLineApproximation(context, result)) return 10;
    result.approximation_tolerance = context.approximation_tolerance;
    result.approximation_units = kUnitsWorld;
    result.approximation_on = 1;
  } else {
    result.approximation_on = 0;
  }

  engine.gap_continuity_weight = PercentToTolerance(context, context.gap_continuity);
  engine.gap_angle = context.gap_angle;
  // The run works on the resized image.
  engine.gap_distance =
      context.gap_distance == -1.0 ? -1.0 : context.gap_distance * std::max(context.scale_x, context.scale_y);
  if (context.gap_candidate == kSame)
    engine.gap_candidate_code = 1;
  else if (context.gap_candidate == kAny)
    engine.gap_candidate_code = 0;

  int32_t polarity = 0;
  if (!GapPolarityCode(context.gap_polarity, polarity)) return 0;
  engine.gap_polarity_code = polarity;

  result.gap_filling_enabled = context.gap_distance > 0.0 ? 1 : 0;
  if (result.gap_filling_enabled != 0) {
    result.gap_distance = context.gap_distance;
    result.gap_angle = engine.gap_angle;
    result.gap_continuity_weight = PercentToTolerance(context, context.gap_continuity);
    result.gap_polarity_code = polarity;
    result.gap_candidate_flag = context.gap_candidate == kSame ? 1 : 0;
  }
  return 0;
}

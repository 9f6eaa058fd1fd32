// The calculation driver: deadline, the three roads and their endings (the API layer owns
// the busy mark, taken before any call lock).
#include "context/calculation_driver.h"

#include <algorithm>

#include "context/calculation_setup.h"
#include "framework/context_platform.h"
#include "framework/parallel_team.h"
#include "context/image_preparation.h"
#include "context/work_image_slots.h"
#include "platform/core/zav_core.h"
#include "context/result_vocabulary.h"

namespace {

// Runs one calculation by checking the context, setting the deadline and sending the work down one
// of three roads: new images, extraction again from kept images, or post-processing of the stored
// edges. Each road prepares the settings, does its work with deadline tests between the stages,
// and leaves through EndWithoutTimeout or EndTimedOut, which settle the result's time-out state.
// The detection settings recorded after a successful extraction decide, at a later call without
// images, whether the edges must be extracted again.
constexpr double kEnable = -9997.0;
constexpr double kNoTimeout = -9999.0;

// Every ending that is not a time-out leaves the result without a time-out, so later
// reads of the timed-out state and feature computations on it never stop early.
int EndWithoutTimeout(EdgeContext& /*context*/, EdgeResult& result, int status) {
  // CalculateEdges copied the context's time-out into the result at the start, so it is taken out
  // again here. The status passes through unchanged.
  result.timeout = kNoTimeout;
  result.timed_out = false;
  return status;
}

// The deadline passed: the result keeps the context's time-out and its flag.
int EndTimedOut(EdgeContext& context, EdgeResult& result, bool reset, int status) {
  // A stage cut short may leave partial data, so most callers ask for the reset; PostProcessRoad
  // declines it at its first test, when nothing new has been computed. The status is often 0, so
  // timed_out is what tells the caller that the deadline passed.
  if (reset) ResetComputedData(result);
  result.timed_out = true;
  if (context.status == kContextStatusNone) context.status = kContextStatusTimedOut;
  return status;
}

// Crest polarity 1 becomes 0, -1 becomes 1 and the rest 2, the value contours get too. The image
// road passes true for drop_copies; re-extraction passes false, as it still has to read the images
// the result kept.
void SetEdgeType(EdgeContext& context, EdgeResult& result, bool drop_copies) {
  if (context.kind == kCrestKind) {
    const auto* crest = dynamic_cast<const CrestExtractionEngine*>(context.engine.get());
    const int32_t polarity = crest != nullptr ? crest->crest_polarity_code : 0;
    SetResultEdgeType(result, kEdgeTypeCrest, polarity == 1 ? 0 : (polarity == -1 ? 1 : 2), drop_copies);
  } else {
    SetResultEdgeType(result, kEdgeTypeContour, 2, drop_copies);
  }
}

// Called only after a successful extraction, so a failed one leaves the former settings in place
// for OnlyPostProcess to compare with.
void RecordDetectionSettings(const ExtractionEngine& engine, EdgeResult& result) {
  result.last_low_threshold = engine.low_threshold;
  result.last_high_threshold = engine.high_threshold;
  result.last_threshold_mode = static_cast<uint32_t>(engine.threshold_mode_code);
  result.last_threshold_type = static_cast<uint32_t>(engine.threshold_type_code);
}

// When the mask is not to be kept, buffer 0 is handed over with the same size and bands. A false
// answer becomes status 8 in the roads.
bool StoreMaskCopy(const EdgeContext& context, EdgeResult& result) {
  const ExtractionEngine& engine = *context.engine;
  const bool keep = context.save_mask == kEnable;
  const int64_t type =
      engine.mask_buffer != 0 ? context_platform::InquireBuffer(engine.mask_buffer, context_platform::kType) : 0;
  return StoreImageCopy(result.mask_copy, keep ? engine.mask_buffer : 0, engine.mask_width, engine.mask_height,
                        engine.mask_bands, type, keep ? 1 : 0, true);
}

// The source copy record: the source's description always, its pixels when the context
// or one of the result's save controls asks to keep it.
bool StoreSourceCopy(const EdgeContext& context, uint64_t source, EdgeResult& result) {
  using namespace context_platform;
  const ExtractionEngine& engine = *context.engine;
  const bool keep =
      context.save_image == kEnable ||
      std::any_of(result.save_controls.begin(), result.save_controls.end(), [](double v) { return v == kEnable; });
  ImageCopyRecord& record = result.source_copy;
  // The former copy goes first, so a failed allocation below leaves a record that describes the
  // source but has buffer 0.
  ReleaseImageCopy(record);
  if (source != 0) {
    record.width = InquireBuffer(source, kSizeX);
    record.height = InquireBuffer(source, kSizeY);
    record.band_count = InquireBuffer(source, kBands);
    record.data_type = InquireBuffer(source, kType);
  } else {
    record.width = engine.width;
    record.height = engine.height;
  }
  // Follows the context's setting alone: pixels kept only because a save control asked for them
  // leave the flag at 0.
  record.flag = context.save_image == kEnable ? 1 : 0;
  // With derivative images there is no source to copy, and that counts as success.
  if (source == 0 || !keep) return true;
  record.buffer = AllocateBands(kDefaultSystem, record.band_count, record.width, record.height, record.data_type,
                                kWorkBufferAttribute);
  if (record.buffer == 0) return false;
  ZavBufferCopy(static_cast<ZavId>(source), static_cast<ZavId>(record.buffer));
  const ZavId images[1] = {static_cast<ZavId>(source)};
  ZavCalibrationService(ZAV_CAL_COPY, static_cast<ZavId>(record.buffer), images);
  return true;
}

// Extracts from the source if there is one, else from the derivatives, then replaces the computed
// data and stores the copies. After the extraction the deadline is tested before the status, so a
// run that the deadline stopped ends as a time-out and not as a failure.
int ImageRoad(EdgeContext& context, uint64_t source, uint64_t d1, uint64_t d2, uint64_t d3, bool conversion,
              EdgeResult& result) {
  ExtractionEngine& engine = *context.engine;
  // The workers wake while this thread checks and prepares the calculation, so that they
  // are up by the filter's run (a worker takes tens of microseconds to wake), and stay
  // awake from the first run to the walks over the edges after the extraction. (The
  // calculation export has woken them already, on its way in.)
  const TeamCalculationScope calculating;
  SetEdgeType(context, result, true);
  int status = PrepareCalculation(context, result);
  if (status != 0) return EndWithoutTimeout(context, result, status);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, 0);
  status = source != 0 ? CalculateFromSource(context, source, result, conversion)
                       : CalculateFromDerivatives(context, d1, d2, d3, result, conversion);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, status);
  if (status != 0) return EndWithoutTimeout(context, result, status);

  // The reset and the post-processing share this holding, so it must be built before the first and
  // outlive the second.
  LiveAttributeHolding holding;
  ResetComputedData(result, &holding);
  RecordDetectionSettings(engine, result);
  result.extraction_scale_x = context.scale_x;
  result.extraction_scale_y = context.scale_y;
  PostProcessResult(result, 0, &holding);
  // The feature loops stop early once the deadline has passed: their values are dropped.
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, 0);
  if (!StoreSourceCopy(context, source, result)) return EndWithoutTimeout(context, result, 8);
  if (!StoreMaskCopy(context, result)) return EndWithoutTimeout(context, result, 8);
  result.last_filter_type = static_cast<uint32_t>(engine.filter_index);
  result.last_smoothness = engine.smoothness;
  result.last_data_mode = static_cast<uint32_t>(engine.requested_data_mode);
  result.last_engine_flag = engine.magnitude_computed ? 1 : 0;
  return EndWithoutTimeout(context, result, status);
}

// Keeps the order of ImageRoad, except that the mask copy is stored before the post-processing.
// The source copy and the extraction scales stay as they are, since no new image came in.
int ReExtractionRoad(EdgeContext& context, EdgeResult& result) {
  SetEdgeType(context, result, false);
  int status = PrepareCalculation(context, result);
  if (status != 0) return EndWithoutTimeout(context, result, status);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, 0);
  status = ReExtractFromKeptImages(context, result);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, status);
  if (status != 0) return EndWithoutTimeout(context, result, status);
  LiveAttributeHolding holding;
  ResetComputedData(result, &holding);
  RecordDetectionSettings(*context.engine, result);
  if (!StoreMaskCopy(context, result)) return EndWithoutTimeout(context, result, 8);
  PostProcessResult(result, context.engine->mask_buffer, &holding);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, 0);
  return EndWithoutTimeout(context, result, 0);
}

int PostProcessRoad(EdgeContext& context, EdgeResult& result) {
  // Clears the requests of earlier calculations; PrepareCalculation then enters those of the
  // present settings.
  result.requested_features.fill(0);
  const int status = PrepareCalculation(context, result);
  if (status != 0) return EndWithoutTimeout(context, result, status);
  // The stored data stay as they were.
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, false, 0);
  if (!StoreMaskCopy(context, result)) return EndWithoutTimeout(context, result, 8);
  // A false answer becomes status 8, but a passed deadline is tested first and ends with 0.
  const bool ok = PostProcessResult(result, context.engine->mask_buffer);
  if (CheckCalculationTimeout(result)) return EndTimedOut(context, result, true, 0);
  return EndWithoutTimeout(context, result, ok ? 0 : 8);
}

// Whether a calculation without images only post-processes: a never calculated result,
// the post-process flag, or detection settings equal to those of the last extraction.
bool OnlyPostProcess(const EdgeContext& context, const EdgeResult& result, int64_t flag) {
  if (result.edge_type == kEdgeTypeNone || flag == kPostProcessOnly) return true;
  const ExtractionEngine& engine = *context.engine;
  if (static_cast<int32_t>(result.last_threshold_mode) != engine.threshold_mode_code ||
      static_cast<int32_t>(result.last_threshold_type) != engine.threshold_type_code)
    return false;
  // The thresholds count only in mode 5; in other modes an equal mode and type are enough. In mode
  // 5, an engine high threshold of 50 against a recorded 40 leads to re-extraction.
  return engine.threshold_mode_code != 5 ||
         (engine.high_threshold == result.last_high_threshold && engine.low_threshold == result.last_low_threshold);
}

}  // namespace

int ReExtractFromKeptImages(EdgeContext& context, EdgeResult& result) {
  if ((context.kind != kContourKind && context.kind != kCrestKind) || context.engine == nullptr) return 3;
  ExtractionEngine& engine = *context.engine;
  EdgeSet& set = *result.edge_set;
  // The run works with the set's scales at 1, and RescaleEdgels gets the old ones afterwards. Each
  // return between here and the run has to call put_back, or the set would stay at 1.
  const double scale_x = set.inverse_scale_x;
  const double scale_y = set.inverse_scale_y;
  set.inverse_scale_x = 1.0;
  set.inverse_scale_y = 1.0;
  auto put_back = [&] {
    set.inverse_scale_x = scale_x;
    set.inverse_scale_y = scale_y;
  };
  // Nothing is extracted in this case: the answer is 0 and the states below are not cleared.
  if (engine.threshold_mode_code == 5 && engine.user_low_threshold == -1.0) {
    put_back();
    return 0;
  }
  engine.run_scope = 2;
  engine.SetEngineEdgeSet(&set);
  // These states describe the edges about to be replaced, so they are cleared before the run.
  result.item_states.fill(0);
  result.feature_states.fill(0);
  result.approximation_state = 0;
  std::fill(result.approximation_flags.begin(), result.approximation_flags.end(), 0);

  struct Kept {
    int slot;
    EngineImage* engine_slot;
  };
  std::vector<Kept> kept;
  if (auto* contour = dynamic_cast<ContourExtractionEngine*>(&engine)) {
    auto& im = contour->images;
    kept = {{kSlotMagnitude, &im[kContourMagnitude]},
            {kSlotAngle, &im[kContourAngle]},
            {kSlotDerivativeX, &im[kContourX]},
            {kSlotDerivativeY, &im[kContourY]}};
  } else if (auto* crest = dynamic_cast<CrestExtractionEngine*>(&engine)) {
    auto& im = crest->images;
    kept = {{kSlotMagnitude, &im[kCrestStrength]},
            {kSlotAngle, &im[kCrestAngle]},
            {kSlotDerivativeXX, &im[kCrestXX]},
            {kSlotDerivativeYY, &im[kCrestYY]},
            {kSlotDerivativeXY, &im[kCrestXY]}};
  }
  // Ends as the final buffer of the list, whose size and band count become the engine's, so the
  // kept images are taken to be alike in both. One missing image fails the whole re-extraction.
  uint64_t last = 0;
  for (const Kept& k : kept) {
    uint64_t buffer = 0;
    if (GetSavedImageBuffer(result, k.slot, &buffer) != 0 || buffer == 0) {
      put_back();
      return 8;
    }
    SupplyEngineImage(engine, *k.engine_slot, buffer);
    last = buffer;
  }
  engine.width = context_platform::InquireBuffer(last, context_platform::kSizeX);
  engine.height = context_platform::InquireBuffer(last, context_platform::kSizeY);
  engine.band_count = context_platform::InquireBuffer(last, context_platform::kBands);
  engine.single_band = engine.band_count == 1;
  const bool ok = engine.RunExtraction(nullptr);
  RescaleEdgels(set, scale_x, scale_y);
  ClearPoolImageList(context.pool);
  return ok ? 0 : 8;
}

int CalculateEdges(EdgeContext& context, uint64_t source, uint64_t derivative1, uint64_t derivative2,
                   uint64_t derivative3, int64_t control_flag, EdgeResult& result) {
  // The roads dereference the engine without a test, so this check has to come first.
  if ((context.kind != kContourKind && context.kind != kCrestKind) || context.engine == nullptr) {
    result.timeout = kNoTimeout;
    result.timed_out = false;
    return 3;
  }
  // A refused world-unit approximation leaves the result's edges, calculated or put, as they were.
  if (RefusesWorldLineApproximation(context, result)) return EndWithoutTimeout(context, result, 10);
  const bool conversion = control_flag != kTakeImagesAsTheyAre;
  context.status = kContextStatusNone;
  ClearPoolImageList(context.pool);
  result.timeout = context.timeout_setting;
  result.timed_out = false;
  // The setting is scaled by 0.001: 250 puts the deadline 0.25 past the present timer reading, and
  // 0 puts it at the reading itself.
  result.deadline =
      context.timeout_setting == kNoTimeout ? 0.0 : context_platform::ReadTimer() + context.timeout_setting * 0.001;
  if (source != 0 || derivative1 != 0 || derivative2 != 0 || derivative3 != 0)
    return ImageRoad(context, source, derivative1, derivative2, derivative3, conversion, result);
  // Only a call without any image gets this far.
  if (OnlyPostProcess(context, result, control_flag)) return PostProcessRoad(context, result);
  return ReExtractionRoad(context, result);
}

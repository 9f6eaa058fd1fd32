// The crest extraction run: second derivatives, crest strength and angle,
// thresholds from the strength, crest edgels of the wanted polarity, chaining and
// gap filling, with the deadline tested between the stages.
#include <algorithm>
#include <span>

#include "chains/edgel_chaining.h"
#include "framework/context_platform.h"
#include "context/extraction_engine.h"
#include "context/extraction_run_stages.h"
#include "context/kernel_form_filters.h"
#include "edgels/edgel_detection.h"
#include "edgels/threshold_step.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "framework/filter_kernel_set.h"
#include "gradient/crest_derivative_operator.h"
#include "result/edge_set.h"

using namespace run_stages;

namespace {

// Supplies the crest-specific steps of an extraction and hands them to RunExtractionStages as
// callbacks that all work on one engine. The image steps allocate the derivative, strength and
// angle images and fill them through a crest filter; the edgel steps read strength and angle back
// to settle thresholds, mark edgels in the edgel map and chain the seeds into the engine's edge
// set. Results pass between steps through engine fields, the seed list and the detected count. The
// filter step must precede threshold settling and detection, because it sets the border both of
// them use.
ZavId Id(uint64_t buffer) { return static_cast<ZavId>(buffer); }

// Judges by the pixel type of the buffers that exist, not by working_data_mode. Empty slots are
// skipped, and one 32-bit float image is enough for true.
bool AnyFloatImage(const CrestExtractionEngine& engine) {
  for (int i = kCrestXX; i <= kCrestAngle; ++i) {
    const uint64_t image = engine.images[i].image;
    if (image != 0 && context_platform::InquireBuffer(image, context_platform::kType) == kType32Float) return true;
  }
  return false;
}

// All or nothing: if one slot is still 0 after its allocation, the images already made are
// released and the run gets false.
bool AllocateCrestImages(CrestExtractionEngine& engine) {
  if (engine.HasSettingsChanged()) engine.ReleaseCrestImages(true);
  const bool float_mode = engine.working_data_mode == 2;
  const int64_t second = float_mode ? kType32Float : kType16Signed;
  const int64_t byte = float_mode ? kType32Float : kType8Unsigned;
  const bool auxiliary = engine.auxiliary_output_enabled && engine.filter_index != kFilterGivenDerivatives;
  // Indexed by the slot constants, so the order of the entries must follow theirs. In mode 2 all
  // six become 32-bit float; otherwise the first and last are 8-bit unsigned and the four between
  // them 16-bit signed.
  const int64_t types[6] = {byte, second, second, second, second, byte};
  for (int i = auxiliary ? kCrestAuxiliary : kCrestXX; i <= kCrestAngle; ++i) {
    EngineImage& slot = engine.images[i];
    engine.AllocateEngineImage(slot, types[i], 1);
    if (slot.image == 0) {
      engine.ReleaseCrestImages(true);
      return false;
    }
  }
  return true;
}

// A new crest filter object for a filter index, null for an index without one.
CrestDerivativeOperator* CreateCrestFilter(int32_t index) {
  switch (index) {
    case kFilterShen: return new CrestShenFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    case kFilterShenKernel: return new CrestShenDerivativeFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    case kFilterDeriche: return new CrestDericheFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    case kFilterDericheKernel: return new CrestDericheDerivativeFilter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    // The base operator is enough here: for this index the filter stage only asks for strength and
    // angle from derivatives that are already in the images.
    case kFilterGivenDerivatives: return new CrestDerivativeOperator(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    default: return nullptr;
  }
}

bool RunCrestFilterStage(CrestExtractionEngine& engine, int32_t filter_index) {
  // The filter mode can turn the requested index into another one, so every choice below tests
  // index and not filter_index.
  const int32_t index = EffectiveFilterIndex(filter_index, engine.filter_mode);
  // Only the recursive Shen filter is kept from one run to the next.
  if (engine.filter != nullptr && !(engine.filter->Kind() == 3 && index == kFilterShen)) {
    // Clearing the pointer is what makes the creation step below run. For example, a kept Shen
    // filter is destroyed when the index becomes kFilterDeriche, and a Deriche filter takes its
    // place.
    DestroyEngineFilter(engine.filter);
    engine.filter = nullptr;
  }
  if (engine.filter == nullptr) engine.filter = CreateCrestFilter(index);
  // Null both for an index without a filter and for an object that is no crest operator. In either
  // case ok stays false and the border becomes 0.
  auto* op = dynamic_cast<CrestDerivativeOperator*>(engine.filter);
  bool ok = false;
  if (op != nullptr) {
    engine.ConfigureCrestFilter();
    const ZavId source = Id(engine.source_buffer);
    const ZavId xx = Id(engine.images[kCrestXX].image);
    const ZavId yy = Id(engine.images[kCrestYY].image);
    const ZavId xy = Id(engine.images[kCrestXY].image);
    const ZavId strength = Id(engine.images[kCrestStrength].image);
    const ZavId angle = Id(engine.images[kCrestAngle].image);
    const auto pad = static_cast<uint8_t>(engine.padding ? 1 : 0);
    if (index == kFilterGivenDerivatives) {
      // Here xx, yy and xy are inputs; the source buffer is not read.
      ok = op->ComputeCrestStrengthAngle(xx, yy, xy, 0, 0, strength, angle);
      engine.magnitude_computed = true;
    } else if (engine.run_scope == 1 && engine.image_stage == 1) {
      // Strength and angle are passed as 0, so only the second derivatives are requested, and
      // magnitude_computed is cleared to record that.
      ok = op->Compute(source, xx, yy, xy, 0, 0, 0, 0, nullptr, pad);
      engine.magnitude_computed = false;
    } else {
      ok = op->Compute(source, xx, yy, xy, 0, 0, strength, angle, nullptr, pad);
      engine.magnitude_computed = true;
    }
  }
  // The border is the kernel half size whatever the border mode.
  engine.border = op != nullptr ? static_cast<int64_t>(op->CrestBorderWidth()) : 0;
  return ok;
}

// Settles on a copy of the engine's threshold fields, so the final store is needed for detection
// to see the new limits. Needs the strength image and the border from the filter stage.
void SettleThresholds(CrestExtractionEngine& engine) {
  EdgelThresholdState state = ThresholdStateOf(engine);
  SettleCrestThresholds(state, Id(engine.images[kCrestStrength].image), engine.working_data_mode,
                        static_cast<uint64_t>(engine.border));
  StoreThresholdState(engine, state);
}

// The detection polarity of the engine's crest polarity code; -1 for none.
int32_t DetectionPolarity(int32_t crest_polarity_code) {
  switch (crest_polarity_code) {
    case 1: return kCrestPolarityPositive;
    case -1: return kCrestPolarityNegative;
    case 0: return kCrestPolarityBoth;
    default: return -1;
  }
}

int64_t DetectCrestEdgels(CrestExtractionEngine& engine, const FilterKernelSet& kernels, SeedList& seeds) {
  const int32_t polarity = DetectionPolarity(engine.crest_polarity_code);
  // A polarity code other than 1, -1 or 0 ends detection with no edgels and leaves the seed list
  // untouched.
  if (polarity < 0) return 0;
  const ZavId strength = Id(engine.images[kCrestStrength].image);
  const ZavId angle = Id(engine.images[kCrestAngle].image);
  const ZavId map = Id(engine.edgel_map.image);
  const bool subpixel = engine.subpixel_accuracy_code != 0;
  const auto border = static_cast<uint64_t>(engine.border);
  // Nothing writes the auxiliary output, so no profile test runs on it: an edgel
  // is never decided on pixels nobody wrote.
  if (engine.working_data_mode == 2)
    return DetectCrestEdgelsFloat(&kernels, strength, angle, map, seeds, engine.low_threshold, engine.high_threshold,
                                  polarity, subpixel, border, 0);
  // The 128-bit form, when the processor has it and the interior is large enough.
  const int vector_level = engine.vector128_allowed ? 1 : 0;
  return DetectCrestEdgels(vector_level, &kernels, strength, angle, map, seeds, engine.low_threshold,
                           engine.high_threshold, polarity, subpixel, border);
}

int64_t ChainCrestEdgels(CrestExtractionEngine& engine, SeedList& seeds, int64_t detected) {
  // Without seeds there is nothing to chain, so the map is not masked either.
  if (seeds.Count() == 0) return 0;
  // Masking comes after detection has written the map and before chaining reads it, so chains are
  // built from the masked map.
  if (engine.mask_buffer != 0) MaskEdgelMap(engine, engine.edgel_map.image);
  // Crest chains never take a correction table.
  const int32_t table = engine.subpixel_accuracy_code == 0 ? kIntegerPoints : 0;
  // The sense is inverted: a chain_all_neighbours of 1 gives 0, and any other value gives 1.
  const uint32_t forward_neighbours = engine.chain_all_neighbours == 1 ? 0 : 1;
  return SelectSubpixelCorrection(std::span<void* const>(seeds.Data(), static_cast<size_t>(seeds.Count())),
                                  Id(engine.edgel_map.image), Id(engine.images[kCrestAngle].image),
                                  Id(engine.images[kCrestStrength].image), detected, *engine.edge_set, 0,
                                  forward_neighbours, static_cast<uint32_t>(engine.GetChainingMethod()), table);
}

}  // namespace

// The callbacks hold references to the engine and read its fields when called, not when built. The
// angle identifier, for instance, is looked up at call time, so it is the one the allocation step
// put in the slot.
bool RunCrestExtraction(CrestExtractionEngine& engine, EdgeObject* timeout_object) {
  ImageStages images;
  images.allocate = [&] { return AllocateCrestImages(engine); };
  images.filter = [&] { return RunCrestFilterStage(engine, engine.filter_index); };
  images.any_float = [&] { return AnyFloatImage(engine); };
  images.release = [&] { engine.ReleaseCrestImages(false); };
  EdgelStages stages;
  stages.settle_thresholds = [&] { SettleThresholds(engine); };
  stages.detect = [&](const FilterKernelSet& kernels, SeedList& seeds) {
    return DetectCrestEdgels(engine, kernels, seeds);
  };
  stages.chain = [&](SeedList& seeds, int64_t detected) { return ChainCrestEdgels(engine, seeds, detected); };
  stages.angle = [&] { return Id(engine.images[kCrestAngle].image); };
  stages.attach_values = [&] { AttachCrestEdgelValues(engine); };
  return RunExtractionStages(engine, engine.edgel_map, timeout_object, images, stages);
}

bool AttachCrestEdgelValues(CrestExtractionEngine& engine) {
  AttachRunEdgelValues(engine, Id(engine.images[kCrestStrength].image), MagnitudePixels::kSigned16,
                       Id(engine.images[kCrestAngle].image));
  return true;
}

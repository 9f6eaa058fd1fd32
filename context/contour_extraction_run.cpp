// The contour extraction run and its stages.
#include "context/contour_extraction_run.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "chains/edgel_chaining.h"
#include "chains/gap_filling.h"
#include "context/context_platform.h"
#include "context/edge_object.h"
#include "context/kernel_filters_3x3.h"
#include "context/kernel_form_filters.h"
#include "context/work_image_pool.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/threshold_step.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "filters/filter_kernel_set.h"
#include "framework/heap_memory.h"
#include "gradient/contour_derivative_operator.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"
#include "result/edge_set.h"

namespace {

constexpr int64_t kType1Bit = 1;
constexpr int64_t kPresent = -9997;

bool DeadlinePassed(EdgeObject* timeout_object) {
  return timeout_object != nullptr && CheckCalculationTimeout(*timeout_object);
}

ZavId Id(uint64_t buffer) { return static_cast<ZavId>(buffer); }

// The filter kind that serves a filter index, -1 for none.
int32_t KindForIndex(int32_t index) {
  switch (index) {
    case kFilterShen: return 3;
    case kFilterShenKernel: return 4;
    case kFilterDeriche: return 10;
    case kFilterDericheKernel: return 9;
    case kFilterSobel: return 6;
    case kFilterPrewitt: return 7;
    case kFilterFreiChen: return 8;
    case kFilterGivenDerivatives: return 1;
    default: return -1;
  }
}

bool DerivativesOnly(const ContourExtractionEngine& engine) {
  return engine.single_band && engine.magnitude_type == 1 && !(engine.run_scope == 1 && engine.image_stage == 2);
}

void ClearEngineEdgeSet(EdgeSet& set) {
  set.inverse_scale_x = 1.0;
  set.inverse_scale_y = 1.0;
  ClearEdgeSet(set);
  FirstLiveEdge(set.pool.Iterator());
}

bool AllocateRunImages(ContourExtractionEngine& engine) {
  const bool float_mode = engine.working_data_mode == 2;
  const int64_t derivative_type = float_mode ? kType32Float : kType16Signed;
  const int64_t types[4] = {derivative_type, derivative_type, float_mode ? kType32Float : kType16Unsigned,
                            float_mode ? kType32Float : kType8Unsigned};
  const int64_t bands[4] = {engine.band_count, engine.band_count, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EngineImage& slot = engine.images[i];
    engine.AllocateEngineImage(slot, types[i], bands[i]);
    if (slot.image == 0) {
      engine.ReleaseContourImages(true);
      return false;
    }
  }
  return true;
}

bool AnyFloatImage(const ContourExtractionEngine& engine) {
  for (const EngineImage& slot : engine.images)
    if (slot.image != 0 && context_platform::InquireBuffer(slot.image, context_platform::kType) == kType32Float)
      return true;
  return false;
}

// The edgel map: always a multiple of 16 pixels wide, a child view of the exact size
// when padding is asked.
void AllocateEdgelMap(ContourExtractionEngine& engine) {
  EngineImage& map = engine.edgel_map;
  const int64_t type = engine.working_data_mode == 2 ? kType32Float : kType8Unsigned;
  const int64_t rounded = static_cast<int64_t>(std::floor(static_cast<double>(engine.width) * 0.0625 + 0.9375)) * 16;
  const bool from_pool =
      engine.pool != nullptr && context_platform::InquireSystem(kDefaultSystem, ZAV_SYS_POOL) == 1000;
  const uint64_t buffer =
      from_pool
          ? engine.pool->AllocateWorkImage(kDefaultSystem, rounded, engine.height, type, kWorkBufferAttribute, nullptr)
          : context_platform::Allocate2d(kDefaultSystem, rounded, engine.height, type, kWorkBufferAttribute);
  if (engine.padding && rounded != engine.width) {
    map.parent = buffer;
    map.image = buffer != 0 ? context_platform::CreateChild(buffer, 0, 0, engine.width, engine.height) : 0;
  } else {
    map.parent = 0;
    map.image = buffer;
  }
}

// The map may come from the work-image pool, which must then be told it is free again.
void ReleaseRunEdgelMap(ContourExtractionEngine& engine) {
  EngineImage& map = engine.edgel_map;
  for (uint64_t* image : {&map.image, &map.parent}) {
    if (*image == 0) continue;
    if (engine.pool == nullptr || !engine.pool->ReleaseWorkImage(*image)) context_platform::FreeBuffer(*image);
    *image = 0;
  }
}

void SettleThresholds(ContourExtractionEngine& engine) {
  EdgelThresholdState state;
  state.lowThreshold = engine.low_threshold;
  state.highThreshold = engine.high_threshold;
  state.userLowThreshold = engine.user_low_threshold;
  state.userHighThreshold = engine.user_high_threshold;
  std::copy(engine.threshold_estimates.begin(), engine.threshold_estimates.end(), state.thresholdCandidates.begin());
  state.thresholdModeCode = engine.threshold_mode_code;
  state.hysteresisCode = engine.threshold_type_code;
  ContourThresholdInputs inputs;
  inputs.singleBandSource = engine.single_band;
  inputs.magnitudeType = engine.magnitude_type;
  inputs.imageMode = engine.working_data_mode;
  inputs.borderWidth = static_cast<uint64_t>(engine.border);
  inputs.magnitudeImage = Id(engine.images[kContourMagnitude].image);
  inputs.derivativeXImage = Id(engine.images[kContourX].image);
  inputs.derivativeYImage = Id(engine.images[kContourY].image);
  SettleContourThresholds(state, inputs);
  engine.low_threshold = state.lowThreshold;
  engine.high_threshold = state.highThreshold;
  std::copy(state.thresholdCandidates.begin(), state.thresholdCandidates.end(), engine.threshold_estimates.begin());
}

int64_t DetectEdgels(ContourExtractionEngine& engine, const FilterKernelSet& kernels, SeedList& seeds) {
  const ZavId x = Id(engine.images[kContourX].image);
  const ZavId y = Id(engine.images[kContourY].image);
  const ZavId magnitude = Id(engine.images[kContourMagnitude].image);
  const ZavId angle = Id(engine.images[kContourAngle].image);
  const ZavId map = Id(engine.edgel_map.image);
  const bool float_mode = engine.working_data_mode == 2;
  const bool subpixel = engine.subpixel_accuracy_code != 0;
  const auto border = static_cast<uint64_t>(engine.border);
  // The processor's answers choose the form of the 16-bit families; every form
  // gives the same edgels and seeds. The 256-bit level is only taken together
  // with the 128-bit answer.
  const int vector_level = !engine.vector128_allowed ? 0 : (engine.vector256_allowed ? 2 : 1);
  if (!float_mode && engine.single_band && engine.angle_accuracy_code <= 1)
    return DetectEdgelsOctant(vector_level, &kernels, x, y, magnitude, angle, map, seeds, engine.low_threshold,
                              engine.high_threshold, engine.subpixel_accuracy_code, engine.angle_accuracy_code,
                              engine.magnitude_type, false, engine.magnitude_type == 1, border);
  if (engine.magnitude_type == 1 && engine.single_band) {
    const bool magnitude_flag = engine.images[kContourMagnitude].supplied == 1;
    const bool angle_flag = engine.images[kContourAngle].supplied == 1 || engine.edgel_angle_wanted;
    if (float_mode)
      return DetectContourEdgelsXYFloat(x, y, magnitude, angle, map, seeds, engine.low_threshold, engine.high_threshold,
                                        subpixel, border, magnitude_flag, angle_flag);
    return DetectContourEdgelsXY(vector_level, x, y, magnitude, angle, map, seeds, engine.low_threshold,
                                 engine.high_threshold, subpixel, border, magnitude_flag, angle_flag);
  }
  if (float_mode)
    return DetectContourEdgelsFloat(&kernels, magnitude, angle, map, seeds, engine.low_threshold, engine.high_threshold,
                                    subpixel, border);
  return DetectContourEdgels(vector_level, &kernels, magnitude, angle, map, seeds, engine.low_threshold,
                             engine.high_threshold, subpixel, border);
}

// Keeps only the edgels inside the mask.
void MaskEdgelMap(ContourExtractionEngine& engine) {
  const uint64_t map = engine.edgel_map.image;
  if (engine.working_data_mode != 2) {
    ZavImArith(static_cast<double>(map), static_cast<double>(engine.mask_buffer), Id(map), ZAV_ARITH_AND);
    return;
  }
  const uint64_t bits = context_platform::Allocate2d(kDefaultSystem, engine.mask_width, engine.mask_height, kType1Bit,
                                                     kWorkBufferAttribute);
  if (bits == 0) FatalMemoryError(L"Not enough buffer memory to process.");
  ZavBufferCopy(Id(engine.mask_buffer), Id(bits));
  ZavImArith(static_cast<double>(map), static_cast<double>(bits), Id(map), ZAV_ARITH_MASK);
  context_platform::FreeBuffer(bits);
}

int64_t ChainEdgelsOfRun(ContourExtractionEngine& engine, SeedList& seeds, int64_t detected) {
  if (seeds.Count() == 0) return 0;
  if (engine.mask_buffer != 0) MaskEdgelMap(engine);
  const int32_t table = ContourCorrectionTable(engine.subpixel_accuracy_code, engine.filter_index, engine.smoothness);
  const uint32_t forward_neighbours = engine.chain_all_neighbours == 1 ? 0 : 1;
  return SelectSubpixelCorrection(
      std::span<void* const>(seeds.Data(), static_cast<size_t>(seeds.Count())), Id(engine.edgel_map.image),
      Id(engine.images[kContourAngle].image), Id(engine.images[kContourMagnitude].image), detected, *engine.edge_set,
      engine.single_band ? 1 : 0, forward_neighbours, static_cast<uint32_t>(engine.GetChainingMethod()), table);
}

void FillGapsOfRun(ContourExtractionEngine& engine) {
  EdgeSet& set = *engine.edge_set;
  if (!FillGaps(set, Id(engine.images[kContourAngle].image), engine.gap_distance, engine.gap_angle,
                engine.gap_continuity_weight, engine.gap_polarity_code, engine.gap_candidate_code, nullptr, 0))
    return;
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    edge.label = i + 1;
    edge.scale_x = 1.0 / set.inverse_scale_x;
    edge.scale_y = 1.0 / set.inverse_scale_y;
  }
  set.next_label = n + 1;
}

template <typename T>
void StoreEdgelValues(EdgeSet& set, int slot, const ImagePlane<T>& plane) {
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    std::vector<double>& values = edge.EnsureAttributes().slots[slot];
    values.assign(static_cast<size_t>(edge.pixel_edgels.Count()), 0.0);
    for (int64_t k = 0; k < edge.pixel_edgels.Count(); ++k) {
      const EdgePoint& p = edge.pixel_edgels[k];
      const double row = std::trunc(p.y + 0.5);
      const double column = std::trunc(p.x + 0.5);
      if (row >= 0.0 && column >= 0.0 && row < static_cast<double>(plane.height) &&
          column < static_cast<double>(plane.width))
        values[static_cast<size_t>(k)] =
            static_cast<double>(plane.At(static_cast<int64_t>(column), static_cast<int64_t>(row)));
    }
  }
}

}  // namespace

int32_t ContourCorrectionTable(int32_t code, int32_t filter_index, double s) {
  if (code == 0) return kIntegerPoints;
  if (code == 2) return 0;
  auto by_smoothness = [s](int32_t first) {
    if (s <= 15.0) return first;
    if (s <= 28.0) return first + 1;
    if (s <= 42.0) return first + 2;
    if (s <= 65.0) return first + 3;
    if (s <= 82.0) return first + 4;
    return first + 5;
  };
  switch (filter_index) {
    case kFilterShen:
    case kFilterShenKernel: return by_smoothness(1);
    case kFilterDeriche:
    case kFilterDericheKernel: return by_smoothness(7);
    case kFilterSobel: return 13;
    case kFilterPrewitt: return 14;
    case kFilterNone6: return 16;
    case kFilterNone7: return 15;
    case kFilterFreiChen: return 17;
    default: return 0;
  }
}

DerivativeOperator* CreateContourFilter(int32_t index, uint64_t system, bool full_path) {
  const auto sys = static_cast<ZavId>(system);
  switch (index) {
    case kFilterShen: return new ContourShenFilter(sys, 50.0, -1.0);
    case kFilterSobel: return new SobelDerivativeFilter(sys);
    case kFilterPrewitt: return new PrewittDerivativeFilter(sys);
    case kFilterFreiChen: return new FreiChenDerivativeFilter(sys);
    case kFilterGivenDerivatives: return full_path ? new ContourDerivativeOperator(sys, 50.0, -1.0) : nullptr;
    case kFilterDeriche: return new ContourDericheFilter(sys, 50.0, -1.0);
    case kFilterShenKernel: return new ContourShenDerivativeFilter(sys);
    case kFilterDericheKernel: return new ContourDericheDerivativeFilter(sys);
    default: return nullptr;
  }
}

bool RunContourFilterStage(ContourExtractionEngine& engine, int32_t filter_index) {
  const int32_t index = EffectiveFilterIndex(filter_index, engine.filter_mode);
  if (engine.filter != nullptr && engine.filter->Kind() != KindForIndex(index)) {
    DestroyEngineFilter(engine.filter);
    engine.filter = nullptr;
  }
  const bool derivatives_only = DerivativesOnly(engine);
  if (engine.filter == nullptr) engine.filter = CreateContourFilter(index, engine.system, !derivatives_only);
  auto* op = dynamic_cast<ContourDerivativeOperator*>(engine.filter);
  // Given derivatives need no filter when detection takes magnitude and angle from them.
  bool ok = derivatives_only && index == kFilterGivenDerivatives;
  if (op != nullptr) {
    engine.ConfigureContourFilter();
    const ZavId source = Id(engine.source_buffer);
    const ZavId x = Id(engine.images[kContourX].image);
    const ZavId y = Id(engine.images[kContourY].image);
    const ZavId magnitude = Id(engine.images[kContourMagnitude].image);
    const ZavId angle = Id(engine.images[kContourAngle].image);
    const auto pad = static_cast<uint8_t>(engine.padding ? 1 : 0);
    if (derivatives_only && index == kFilterGivenDerivatives) {
      ok = true;
    } else if (derivatives_only) {
      ok = op->Compute(source, x, y, 0, 0, nullptr, pad);
      engine.magnitude_computed = false;
    } else if (index == kFilterGivenDerivatives) {
      ok = op->ComputeMagnitudeAngle(x, y, magnitude, angle);
      engine.magnitude_computed = true;
    } else {
      ok = op->Compute(source, x, y, magnitude, angle, nullptr, pad);
      engine.magnitude_computed = true;
    }
  }
  if (op != nullptr && op->borderMode == kBorderAutomatic)
    engine.border = static_cast<int64_t>(std::max(op->halfKernelX, op->halfKernelY));
  else
    engine.border = 0;
  return ok;
}

bool RunContourExtraction(ContourExtractionEngine& engine, EdgeObject* timeout_object) {
  engine.timeout_object = timeout_object;
  EdgeSet& set = *engine.edge_set;
  ClearEngineEdgeSet(set);
  if (engine.run_scope == 1 && engine.image_stage == 0) return true;
  if ((engine.source_buffer == 0 || engine.width < 3 || engine.height < 3) && engine.run_scope != 2) {
    engine.ClearChangedFlags();
    return true;
  }
  engine.vector128_allowed = context_platform::InquireSystem(kDefaultSystem, ZAV_SYS_CPU_SSE41) == kPresent;
  engine.vector256_allowed = context_platform::InquireSystem(kDefaultSystem, ZAV_SYS_CPU_AVX2) == kPresent;

  bool stage = true;
  if (engine.run_scope != 2) {
    engine.working_data_mode = engine.requested_data_mode;
    if (engine.HasSettingsChanged()) engine.ReleaseContourImages(true);
    if (!AllocateRunImages(engine)) return false;
    stage = RunContourFilterStage(engine, engine.filter_index);
  } else {
    engine.working_data_mode = AnyFloatImage(engine) ? 2 : 1;
  }

  if (!DeadlinePassed(timeout_object) && stage && engine.run_scope != 1) {
    if (engine.HasSettingsChanged()) ReleaseRunEdgelMap(engine);
    if (engine.edgel_map.image == 0) AllocateEdgelMap(engine);
    if (engine.edgel_map.image != 0) {
      SettleThresholds(engine);
      if (!DeadlinePassed(timeout_object)) {
        const FilterKernelSet kernels;
        SeedList seeds;
        const int64_t detected = DetectEdgels(engine, kernels, seeds);
        if (!DeadlinePassed(timeout_object)) {
          const int64_t chained = detected != 0 ? ChainEdgelsOfRun(engine, seeds, detected) : 0;
          if (!DeadlinePassed(timeout_object)) {
            if (chained != 0) FillGapsOfRun(engine);
            if (!DeadlinePassed(timeout_object)) {
              AttachContourEdgelValues(engine);
              DeadlinePassed(timeout_object);
            }
          }
        }
      }
    }
  }

  if (engine.release_images_after_run) {
    engine.ReleaseContourImages(false);
    ReleaseRunEdgelMap(engine);
  }
  engine.ClearChangedFlags();
  return true;
}

bool AttachContourEdgelValues(ContourExtractionEngine& engine) {
  EdgeSet& set = *engine.edge_set;
  ResetEdgelAttributeSlots(set, engine.edgel_magnitude_wanted || engine.edgel_angle_wanted);
  const bool float_mode = engine.working_data_mode == 2;
  if (engine.edgel_magnitude_wanted) {
    set.attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
    const ZavId image = Id(engine.images[kContourMagnitude].image);
    if (float_mode)
      StoreEdgelValues(set, kAttributeSlotMagnitude, PlaneOfBuffer<float>(image));
    else
      StoreEdgelValues(set, kAttributeSlotMagnitude, PlaneOfBuffer<uint16_t>(image));
  }
  if (engine.edgel_angle_wanted) {
    set.attribute_slot_contents[kAttributeSlotAngle] = kAttributeAngles;
    const ZavId image = Id(engine.images[kContourAngle].image);
    if (float_mode)
      StoreEdgelValues(set, kAttributeSlotAngle, PlaneOfBuffer<float>(image));
    else
      StoreEdgelValues(set, kAttributeSlotAngle, PlaneOfBuffer<uint8_t>(image));
  }
  return true;
}

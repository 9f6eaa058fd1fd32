// Stages the contour and crest extraction runs share.
#include "context/extraction_run_stages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "chains/gap_filling.h"
#include "context/calculation_stop.h"
#include "framework/calculation_probe.h"
#include "framework/context_platform.h"
#include "framework/edge_object.h"
#include "framework/work_image_pool.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_rules.h"
#include "edgels/magnitude_histograms.h"
#include "edgels/threshold_step.h"
#include "framework/heap_memory.h"
#include "framework/parallel_team.h"
#include "platform/imaging/zav_imaging.h"
#include "result/edge_set.h"

namespace run_stages {

namespace {

constexpr int64_t kType1Bit = 1;

ZavId Id(uint64_t buffer) { return static_cast<ZavId>(buffer); }

// Each edgel's value at the pixel nearest to it, 0 outside the w by h pixels that
// value_at(column, row) answers.
template <typename ValueAt>
void StoreEdgelValues(EdgeSet& set, int slot, int64_t width, int64_t height, ValueAt&& value_at) {
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    std::vector<double>& values = edge.EnsureAttributes().slots[slot];
    values.assign(static_cast<size_t>(edge.pixel_edgels.Count()), 0.0);
    for (int64_t k = 0; k < edge.pixel_edgels.Count(); ++k) {
      const EdgePoint& p = edge.pixel_edgels[k];
      const double row = std::trunc(p.y + 0.5);
      const double column = std::trunc(p.x + 0.5);
      if (row >= 0.0 && column >= 0.0 && row < static_cast<double>(height) && column < static_cast<double>(width))
        values[static_cast<size_t>(k)] = value_at(static_cast<int64_t>(column), static_cast<int64_t>(row));
    }
  }
}

template <typename T>
void StoreEdgelValues(EdgeSet& set, int slot, const ImagePlane<T>& plane) {
  StoreEdgelValues(set, slot, plane.width, plane.height,
                   [&](int64_t x, int64_t y) { return static_cast<double>(plane.At(x, y)); });
}

// The square-norm magnitudes that detection computed, from the 16-bit derivatives.
void StoreSquaredMagnitudes(EdgeSet& set, int slot, const ImagePlane<int16_t>& dx, const ImagePlane<int16_t>& dy) {
  StoreEdgelValues(set, slot, std::min(dx.width, dy.width), std::min(dx.height, dy.height), [&](int64_t x, int64_t y) {
    return static_cast<double>(edgel_rules::SquaredMagnitude(dx.At(x, y), dy.At(x, y)));
  });
}

class KeptBlocksFreedAtEnd {
 public:
  explicit KeptBlocksFreedAtEnd(EdgePool& pool) : pool_(pool) {}
  ~KeptBlocksFreedAtEnd() { FreeKeptEdgeBlocks(pool_); }
  KeptBlocksFreedAtEnd(const KeptBlocksFreedAtEnd&) = delete;
  KeptBlocksFreedAtEnd& operator=(const KeptBlocksFreedAtEnd&) = delete;

 private:
  EdgePool& pool_;
};

}  // namespace

bool DeadlinePassed(EdgeObject* timeout_object) {
  return timeout_object != nullptr && CheckCalculationTimeout(*timeout_object);
}

EdgelThresholdState ThresholdStateOf(const ExtractionEngine& engine) {
  EdgelThresholdState state;
  state.lowThreshold = engine.low_threshold;
  state.highThreshold = engine.high_threshold;
  state.userLowThreshold = engine.user_low_threshold;
  state.userHighThreshold = engine.user_high_threshold;
  std::copy(engine.threshold_estimates.begin(), engine.threshold_estimates.end(), state.thresholdCandidates.begin());
  state.thresholdModeCode = engine.threshold_mode_code;
  state.hysteresisCode = engine.threshold_type_code;
  return state;
}

void StoreThresholdState(ExtractionEngine& engine, const EdgelThresholdState& state) {
  engine.low_threshold = state.lowThreshold;
  engine.high_threshold = state.highThreshold;
  std::copy(state.thresholdCandidates.begin(), state.thresholdCandidates.end(), engine.threshold_estimates.begin());
}

void ClearEngineEdgeSet(EdgeSet& set) {
  set.inverse_scale_x = 1.0;
  set.inverse_scale_y = 1.0;
  // The records of this run take the blocks of the run before.
  ClearEdgeSetKeepingBlocks(set);
  FirstLiveEdge(set.pool.Iterator());
}

int64_t RoundedMapWidth(const ExtractionEngine& engine) {
  return static_cast<int64_t>(std::floor(static_cast<double>(engine.width) * 0.0625 + 0.9375)) * 16;
}

void AllocateEdgelMap(ExtractionEngine& engine, EngineImage& map) {
  const int64_t type = engine.working_data_mode == 2 ? kType32Float : kType8Unsigned;
  const int64_t rounded = RoundedMapWidth(engine);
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

void ReleaseEdgelMap(ExtractionEngine& engine, EngineImage& map) {
  for (uint64_t* image : {&map.image, &map.parent}) {
    if (*image == 0) continue;
    if (engine.pool == nullptr || !engine.pool->ReleaseWorkImage(*image)) context_platform::FreeBuffer(*image);
    *image = 0;
  }
}

void MaskEdgelMap(ExtractionEngine& engine, uint64_t map) {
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

void FillGapsOfRun(ExtractionEngine& engine, ZavId angle) {
  EdgeSet& set = *engine.edge_set;
  // Without a gap distance nothing is joined, and the run's edges keep the labels the
  // chaining gave them, 1 to n after the cleared set: the next label already follows the
  // largest, so the walk that would find it again is skipped.
  if (engine.gap_distance == 0.0 && set.pool.DeletedCount() == 0 && set.next_label == GetLiveEdgeCount(set) + 1)
    return;
  if (!FillGaps(set, angle, engine.gap_distance, engine.gap_angle, engine.gap_continuity_weight,
                engine.gap_polarity_code, engine.gap_candidate_code, nullptr, 0))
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

namespace {

// Resets the attribute slots, stores the magnitudes through store_magnitudes(set, slot)
// when they are wanted and the angles from the angle image when those are.
template <typename StoreMagnitudes>
void AttachEdgelValues(ExtractionEngine& engine, ZavId angle, StoreMagnitudes&& store_magnitudes) {
  EdgeSet& set = *engine.edge_set;
  ResetEdgelAttributeSlots(set, engine.edgel_magnitude_wanted || engine.edgel_angle_wanted);
  const bool float_mode = engine.working_data_mode == 2;
  if (engine.edgel_magnitude_wanted) {
    set.attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
    store_magnitudes(set, kAttributeSlotMagnitude);
  }
  if (engine.edgel_angle_wanted) {
    set.attribute_slot_contents[kAttributeSlotAngle] = kAttributeAngles;
    if (float_mode)
      StoreEdgelValues(set, kAttributeSlotAngle, PlaneOfBuffer<float>(angle));
    else
      StoreEdgelValues(set, kAttributeSlotAngle, PlaneOfBuffer<uint8_t>(angle));
  }
}

}  // namespace

void AttachRunEdgelValues(ExtractionEngine& engine, ZavId magnitude, MagnitudePixels pixels, ZavId angle) {
  const bool float_mode = engine.working_data_mode == 2;
  AttachEdgelValues(engine, angle, [&](EdgeSet& set, int slot) {
    if (float_mode)
      StoreEdgelValues(set, slot, PlaneOfBuffer<float>(magnitude));
    else if (pixels == MagnitudePixels::kSigned16)
      StoreEdgelValues(set, slot, PlaneOfBuffer<int16_t>(magnitude));
    else
      StoreEdgelValues(set, slot, PlaneOfBuffer<uint16_t>(magnitude));
  });
}

void AttachRunEdgelValuesFromDerivatives(ExtractionEngine& engine, ZavId derivative_x, ZavId derivative_y,
                                         ZavId angle) {
  AttachEdgelValues(engine, angle, [&](EdgeSet& set, int slot) {
    StoreSquaredMagnitudes(set, slot, PlaneOfBuffer<int16_t>(derivative_x), PlaneOfBuffer<int16_t>(derivative_y));
  });
}

namespace {

constexpr int64_t kPresent = -9997;

// Edgel map, thresholds, detection, chaining, gap filling and per-edgel values, each
// only while the deadline has not passed; nothing without an edgel map.
// The detection and the chaining also test the deadline inside their loops (a block of rows
// or seeds at a time): what they leave when they end early is dropped with the timed-out
// result, and a later run redoes both. The filtered images, which a re-extraction reuses, are
// always made whole.
void RunEdgelStages(ExtractionEngine& engine, EngineImage& map, EdgeObject* timeout_object, const EdgelStages& stages) {
  if (engine.HasSettingsChanged()) ReleaseEdgelMap(engine, map);
  // A run that lays its map over its own images needs none of the engine's.
  const bool own_map = !(stages.map_over_images && stages.map_over_images());
  if (own_map && map.image == 0) AllocateEdgelMap(engine, map);
  if (own_map && map.image == 0) return;
  stages.settle_thresholds();
  if (DeadlinePassed(timeout_object)) return;
  const calculation_probe::Probe probe =
      timeout_object != nullptr ? context::CalculationProbeOf(*timeout_object) : calculation_probe::Probe{};
  const calculation_probe::ScopedProbe probing(timeout_object != nullptr ? &probe : nullptr);
  const FilterKernelSet kernels;
  // The seed storage stays with the engine for its next run.
  SeedList& seeds = engine.band_seeds.Merged();
  seeds.SetArraySize(0, false, false);
  int64_t detected = 0;
  {
    const LentBandSeedStore lent(engine.band_seeds);
    detected = stages.detect(kernels, seeds);
  }
  if (DeadlinePassed(timeout_object)) return;
  const int64_t chained = detected != 0 ? stages.chain(seeds, detected) : 0;
  if (DeadlinePassed(timeout_object)) return;
  if (chained != 0) FillGapsOfRun(engine, stages.angle());
  if (DeadlinePassed(timeout_object)) return;
  stages.attach_values();
  DeadlinePassed(timeout_object);
}

}  // namespace

bool RunExtractionStages(ExtractionEngine& engine, EngineImage& map, EdgeObject* timeout_object,
                         const ImageStages& images, const EdgelStages& stages) {
  engine.timeout_object = timeout_object;
  ClearEngineEdgeSet(*engine.edge_set);
  // What the run's records did not take of the blocks kept goes when the run ends.
  const KeptBlocksFreedAtEnd kept_blocks(engine.edge_set->pool);
  if (engine.run_scope == 1 && engine.image_stage == 0) return true;
  if ((engine.source_buffer == 0 || engine.width < 3 || engine.height < 3) && engine.run_scope != 2) {
    engine.ClearChangedFlags();
    return true;
  }
  engine.vector128_allowed = context_platform::InquireSystem(kDefaultSystem, ZAV_SYS_CPU_SSE41) == kPresent;
  engine.vector256_allowed = context_platform::InquireSystem(kDefaultSystem, ZAV_SYS_CPU_AVX2) == kPresent;

  // Filter, thresholds, detection and chaining hand the team one run after another.
  const TeamCalculationScope calculating;
  bool stage = true;
  // Open from the filter to the threshold step.
  std::optional<GradientHistogramScope> histogram_ahead;
  if (engine.run_scope != 2) {
    engine.working_data_mode = engine.requested_data_mode;
    if (!images.allocate()) return false;
    histogram_ahead.emplace(engine.run_scope == 0 && images.derivative_histogram_wanted &&
                                images.derivative_histogram_wanted(),
                            kTailHistogramBins, kDerivativeHistogramScale, kDerivativeHistogramCap);
    stage = images.filter();
  } else {
    engine.working_data_mode = images.any_float() ? 2 : 1;
  }
  if (!DeadlinePassed(timeout_object) && stage && engine.run_scope != 1)
    RunEdgelStages(engine, map, timeout_object, stages);

  // The seed storage stays, like the memory of the released work images in the pool:
  // the next run of this size then takes no fresh pages for its seeds.
  if (engine.release_images_after_run) {
    images.release();
    ReleaseEdgelMap(engine, map);
  }
  engine.ClearChangedFlags();
  return true;
}

}  // namespace run_stages

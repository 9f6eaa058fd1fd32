// Stages the contour and crest extraction runs share: the deadline test, the edge
// set reset, the edgel map, the mask, gap filling and the per-edgel values.
#ifndef ZEDGE_CONTEXT_EXTRACTION_RUN_STAGES_H
#define ZEDGE_CONTEXT_EXTRACTION_RUN_STAGES_H

#include <cstdint>
#include <functional>

#include "context/extraction_engine.h"
#include "edgels/automatic_thresholds.h"
#include "edgels/seed_list.h"
#include "framework/filter_kernel_set.h"
#include "platform/core/zav_core.h"

class EdgeObject;

namespace run_stages {

// Whether the calculation's deadline has passed (never without a time-out object).
bool DeadlinePassed(EdgeObject* timeout_object);

// The engine's thresholds, candidates and codes as the threshold step takes them, and
// its results back into the engine.
EdgelThresholdState ThresholdStateOf(const ExtractionEngine& engine);
void StoreThresholdState(ExtractionEngine& engine, const EdgelThresholdState& state);

// Scales 1.0, no edges, next label 1.
void ClearEngineEdgeSet(EdgeSet& set);

// The edgel map: always a multiple of 16 pixels wide (8-bit, or float in float mode),
// a child view of the exact size when padding is asked; from the work-image pool when
// it serves.
void AllocateEdgelMap(ExtractionEngine& engine, EngineImage& map);
// The width the map is allocated with: the engine's width rounded up to 16.
int64_t RoundedMapWidth(const ExtractionEngine& engine);
// The map may come from the work-image pool, which must then be told it is free again.
void ReleaseEdgelMap(ExtractionEngine& engine, EngineImage& map);

// Keeps only the edgels inside the engine's mask.
void MaskEdgelMap(ExtractionEngine& engine, uint64_t map);

// Gap filling of the chained edges along the angle image; on a change the live edges
// are renumbered from 1.
void FillGapsOfRun(ExtractionEngine& engine, ZavId angle);

// Per-edgel magnitude (or crest strength) and angle values into the attribute slots,
// each read at the pixel nearest to the edgel.
enum class MagnitudePixels { kUnsigned16, kSigned16 };
void AttachRunEdgelValues(ExtractionEngine& engine, ZavId magnitude, MagnitudePixels pixels, ZavId angle);
// The same for a run that kept no magnitude image: each magnitude is the square norm of
// the 16-bit derivatives at the pixel, as detection formed it.
void AttachRunEdgelValuesFromDerivatives(ExtractionEngine& engine, ZavId derivative_x, ZavId derivative_y,
                                         ZavId angle);

// What a run does after its filter stage, stage by stage.
struct EdgelStages {
  std::function<void()> settle_thresholds;
  std::function<int64_t(const FilterKernelSet&, SeedList&)> detect;
  std::function<int64_t(SeedList&, int64_t detected)> chain;
  std::function<ZavId()> angle;  // the image gap filling follows
  std::function<void()> attach_values;
  // Optional: whether the run lays its edgel map over images it already has (detection and
  // chaining then take it from there, and no map is allocated).
  std::function<bool()> map_over_images;
};
// The images a run allocates, its filter stage and its release at the end.
struct ImageStages {
  std::function<bool()> allocate;   // false: an image could not be allocated
  std::function<bool()> filter;     // the filter stage's result
  std::function<bool()> any_float;  // whether a held image is float (run scope 2)
  std::function<void()> release;    // without force: kept and supplied images stay
  // Optional: whether the threshold step will estimate from the histogram of the 16-bit
  // derivatives the filter makes (the filter may then make it as it goes).
  std::function<bool()> derivative_histogram_wanted;
};

// A whole extraction run: the edge set emptied, the early ends for run scope 1 with
// image stage 0 and for a missing or tiny source, the processor answers, the images
// and filter (or, for run scope 2, the held images), then edgel map, thresholds,
// detection, chaining, gap filling and per-edgel values, each only while the deadline
// has not passed, and the release. False only when an image could not be allocated.
bool RunExtractionStages(ExtractionEngine& engine, EngineImage& map, EdgeObject* timeout_object,
                         const ImageStages& images, const EdgelStages& stages);

}  // namespace run_stages

#endif

// The contour extraction run and its stages.
#include "context/contour_extraction_run.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "chains/edgel_chaining.h"
#include "chains/gap_filling.h"
#include "framework/context_platform.h"
#include "context/extraction_run_stages.h"
#include "framework/edge_object.h"
#include "context/kernel_filters_3x3.h"
#include "context/kernel_form_filters.h"
#include "framework/work_image_pool.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/threshold_step.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "framework/filter_kernel_set.h"
#include "framework/heap_memory.h"
#include "gradient/contour_derivative_operator.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"
#include "result/edge_set.h"

using namespace run_stages;

namespace {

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

// The vector level the processor's answers allow: the 256-bit level only together
// with the 128-bit answer.
int VectorLevel(const ContourExtractionEngine& engine) {
  return !engine.vector128_allowed ? 0 : (engine.vector256_allowed ? 2 : 1);
}

// Whether the run needs no magnitude image: a full run of the 16-bit X/Y family on a
// single band, banded, without an automatic border (the magnitude then covers every
// pixel), chained fast, with no image kept by the result nor held for a later run.
// Detection then keeps only the magnitude rows it reads, and the per-edgel magnitudes
// come from the derivatives by the same formula.
bool MagnitudeImageUnneeded(const ContourExtractionEngine& engine) {
  const EngineImage& slot = engine.images[kContourMagnitude];
  return engine.run_scope == 0 && engine.single_band && engine.magnitude_type == 1 && engine.working_data_mode != 2 &&
         engine.angle_accuracy_code > 1 && slot.supplied == 0 && !slot.keep && engine.release_images_after_run &&
         engine.GetChainingMethod() == 0 && engine.FilterConfigurationFromEngine().border_mode != kBorderAutomatic &&
         SelectEdgelForm(VectorLevel(engine), engine.width, engine.height) != EdgelForm::kScalar;
}

// The angle and edgel-map planes of a run that lays them over its derivatives' storage:
// the angles over the X derivative, the map over the Y derivative, row y of each at the
// start of the derivative's row y (the same pitch in bytes). Detection writes a row of
// each once it has read the row's derivatives. Only for a run without a magnitude image
// whose derivatives and angles are its own, none of them kept, without a mask, and whose
// angles are read after detection only where an edgel was kept (by chaining: no per-edgel
// values, no gap filling); false for any other run.
bool ImagesOverDerivatives(const ContourExtractionEngine& engine) {
  for (const int i : {kContourX, kContourY, kContourAngle})
    if (engine.images[i].supplied != 0 || engine.images[i].keep) return false;
  return MagnitudeImageUnneeded(engine) && !engine.edgel_angle_wanted && !engine.edgel_magnitude_wanted &&
         engine.gap_distance == 0.0 && engine.mask_buffer == 0;
}

struct OverlaidPlanes {
  ImagePlane<uint8_t> angle;
  ImagePlane<uint8_t> map;  // as wide as the map would be allocated
};

bool PlanesOverDerivatives(const ContourExtractionEngine& engine, OverlaidPlanes& planes) {
  if (!ImagesOverDerivatives(engine)) return false;
  const auto x = PlaneOfBuffer<int16_t>(Id(engine.images[kContourX].image));
  const auto y = PlaneOfBuffer<int16_t>(Id(engine.images[kContourY].image));
  const int64_t map_width = RoundedMapWidth(engine);
  if (x.data == nullptr || y.data == nullptr || map_width > 2 * y.pitch) return false;
  planes.angle = {reinterpret_cast<uint8_t*>(x.data), 2 * x.pitch, x.width, x.height};
  planes.map = {reinterpret_cast<uint8_t*>(y.data), 2 * y.pitch, map_width, y.height};
  return true;
}

// Once detection is done, the bytes of each X derivative row past its angles are free:
// a banded walk keeps its flood marks in the second half of the row's own pixels, a
// byte per map element (the map's rows lie as far apart as the X rows).
ImagePlane<uint8_t> FloodMarksOverX(const ImagePlane<int16_t>& x) {
  return {reinterpret_cast<uint8_t*>(x.data) + x.width, 2 * x.pitch, x.width, x.height};
}

// Detection and chaining on the planes over the derivatives. A split detection zeroes the
// flood marks' room as it goes and leaves the map's border clear (rows_ready), so that the
// banded walk need not open the rows again.
int64_t DetectEdgelsOverDerivatives(ContourExtractionEngine& engine, const OverlaidPlanes& planes, SeedList& seeds,
                                    bool& rows_ready) {
  const auto x = PlaneOfBuffer<int16_t>(Id(engine.images[kContourX].image));
  const auto y = PlaneOfBuffer<int16_t>(Id(engine.images[kContourY].image));
  const bool wide = SelectEdgelForm(VectorLevel(engine), engine.width, engine.height) == EdgelForm::kVector256;
  return (wide ? DetectContourEdgelsXYZeroingAvx2 : DetectContourEdgelsXYZeroingSse2)(
      x, y, planes.angle, planes.map, seeds, engine.low_threshold, engine.high_threshold,
      engine.subpixel_accuracy_code != 0, static_cast<uint64_t>(engine.border), FloodMarksOverX(x), rows_ready);
}

int64_t ChainEdgelsOverDerivatives(ContourExtractionEngine& engine, const OverlaidPlanes& overlaid, SeedList& seeds,
                                   int64_t detected, bool rows_ready) {
  ChainingPlanes planes;
  planes.map = overlaid.map.data;
  planes.pitch = overlaid.map.pitch;
  planes.angle = overlaid.angle.data;
  planes.angle_pitch = overlaid.angle.pitch;
  planes.width = std::min(overlaid.map.width, overlaid.angle.width);
  planes.height = std::min(overlaid.map.height, overlaid.angle.height);
  planes.border_clear = rows_ready;
  const int32_t table = ContourCorrectionTable(engine.subpixel_accuracy_code, engine.filter_index, engine.smoothness);
  const uint32_t forward = engine.chain_all_neighbours == 1 ? 0 : 1;
  const auto method = static_cast<uint32_t>(engine.GetChainingMethod());
  const ImagePlane<uint8_t> room = FloodMarksOverX(PlaneOfBuffer<int16_t>(Id(engine.images[kContourX].image)));
  const LentFloodMarks lent(*engine.edge_set, {room.data, room.pitch, room.width, room.height, rows_ready});
  const BandSeedStore& store = engine.band_seeds;
  const std::int64_t held = store.HeldBands();
  if (held == 0)
    return ChainEdgels(SeedAddresses(seeds.Data(), static_cast<size_t>(seeds.Count())), planes, detected,
                       *engine.edge_set, forward, method, table, 1, FindSubpixelCorrectionTable(table));
  // Detection's bands hold the seeds: the banded walk reads them there, and only
  // another walk gets them copied into the one list.
  const auto merge = [&] {
    MergeBandSeeds(store.HeldLists(), seeds);
    return SeedAddresses(seeds.Data(), static_cast<size_t>(seeds.Count()));
  };
  return ChainEdgelLists(store.HeldLists(), merge, planes, detected, *engine.edge_set, forward, method, table, 1,
                         FindSubpixelCorrectionTable(table));
}

// over: set when the run lays its angles and map over the derivatives, on `planes`.
bool AllocateRunImages(ContourExtractionEngine& engine, bool& over, OverlaidPlanes& planes) {
  // A magnitude image held from an earlier run is given back when this run needs none,
  // and so is an angle image when the angles lie over the X derivative.
  const bool magnitude_unneeded = MagnitudeImageUnneeded(engine);
  if (magnitude_unneeded) engine.ReleaseEngineImage(engine.images[kContourMagnitude], true);
  over = false;
  const bool images_over = ImagesOverDerivatives(engine);
  if (images_over) engine.ReleaseEngineImage(engine.images[kContourAngle], true);
  const bool float_mode = engine.working_data_mode == 2;
  const int64_t derivative_type = float_mode ? kType32Float : kType16Signed;
  const int64_t types[4] = {derivative_type, derivative_type, float_mode ? kType32Float : kType16Unsigned,
                            float_mode ? kType32Float : kType8Unsigned};
  const int64_t bands[4] = {engine.band_count, engine.band_count, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EngineImage& slot = engine.images[i];
    if (i == kContourMagnitude && magnitude_unneeded) continue;
    // The derivatives come first.
    if (i == kContourAngle && images_over && PlanesOverDerivatives(engine, planes)) {
      over = true;
      continue;
    }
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

ContourThresholdInputs ThresholdInputsOf(const ContourExtractionEngine& engine) {
  ContourThresholdInputs inputs;
  inputs.singleBandSource = engine.single_band;
  inputs.magnitudeType = engine.magnitude_type;
  inputs.imageMode = engine.working_data_mode;
  inputs.borderWidth = static_cast<uint64_t>(engine.border);
  inputs.magnitudeImage = Id(engine.images[kContourMagnitude].image);
  inputs.derivativeXImage = Id(engine.images[kContourX].image);
  inputs.derivativeYImage = Id(engine.images[kContourY].image);
  return inputs;
}

void SettleThresholds(ContourExtractionEngine& engine) {
  EdgelThresholdState state = ThresholdStateOf(engine);
  SettleContourThresholds(state, ThresholdInputsOf(engine));
  StoreThresholdState(engine, state);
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
  // gives the same edgels and seeds.
  const int vector_level = VectorLevel(engine);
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

int64_t ChainEdgelsOfRun(ContourExtractionEngine& engine, SeedList& seeds, int64_t detected) {
  if (seeds.Count() == 0) return 0;
  if (engine.mask_buffer != 0) MaskEdgelMap(engine, engine.edgel_map.image);
  const int32_t table = ContourCorrectionTable(engine.subpixel_accuracy_code, engine.filter_index, engine.smoothness);
  const uint32_t forward_neighbours = engine.chain_all_neighbours == 1 ? 0 : 1;
  return SelectSubpixelCorrection(
      std::span<void* const>(seeds.Data(), static_cast<size_t>(seeds.Count())), Id(engine.edgel_map.image),
      Id(engine.images[kContourAngle].image), Id(engine.images[kContourMagnitude].image), detected, *engine.edge_set,
      engine.single_band ? 1 : 0, forward_neighbours, static_cast<uint32_t>(engine.GetChainingMethod()), table);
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
  bool over = false;        // the angles and the map over the derivatives
  bool rows_ready = false;  // and detection left the flood marks zeroed, the map's border clear
  OverlaidPlanes planes;
  ImageStages images;
  images.allocate = [&] {
    if (engine.HasSettingsChanged()) engine.ReleaseContourImages(true);
    return AllocateRunImages(engine, over, planes);
  };
  images.filter = [&] { return RunContourFilterStage(engine, engine.filter_index); };
  images.any_float = [&] { return AnyFloatImage(engine); };
  images.release = [&] { engine.ReleaseContourImages(false); };
  images.derivative_histogram_wanted = [&] {
    return EstimatesFromDerivatives(ThresholdStateOf(engine), ThresholdInputsOf(engine));
  };
  EdgelStages stages;
  stages.settle_thresholds = [&] { SettleThresholds(engine); };
  stages.detect = [&](const FilterKernelSet& kernels, SeedList& seeds) {
    if (!over) return DetectEdgels(engine, kernels, seeds);
    // Over the derivatives, a split detection's seeds stay in its bands for the chaining.
    const HeldBandSeeds held(engine.band_seeds);
    return DetectEdgelsOverDerivatives(engine, planes, seeds, rows_ready);
  };
  stages.chain = [&](SeedList& seeds, int64_t detected) {
    if (over) {
      const bool any = seeds.Count() != 0 || engine.band_seeds.HeldSeedCount() != 0;
      return any ? ChainEdgelsOverDerivatives(engine, planes, seeds, detected, rows_ready) : int64_t{0};
    }
    return ChainEdgelsOfRun(engine, seeds, detected);
  };
  stages.map_over_images = [&] { return over; };
  stages.angle = [&] { return Id(engine.images[kContourAngle].image); };
  stages.attach_values = [&] { AttachContourEdgelValues(engine); };
  return RunExtractionStages(engine, engine.edgel_map, timeout_object, images, stages);
}

bool AttachContourEdgelValues(ContourExtractionEngine& engine) {
  const ZavId angle = Id(engine.images[kContourAngle].image);
  const ZavId magnitude = Id(engine.images[kContourMagnitude].image);
  if (magnitude == 0 && engine.working_data_mode != 2 && engine.single_band && engine.magnitude_type == 1)
    AttachRunEdgelValuesFromDerivatives(engine, Id(engine.images[kContourX].image),
                                        Id(engine.images[kContourY].image), angle);
  else
    AttachRunEdgelValues(engine, magnitude, MagnitudePixels::kUnsigned16, angle);
  return true;
}

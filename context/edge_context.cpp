// The edge extractor context: construction, defaults, kind change, object type,
// the deadline test and the images-to-avoid list of the context's pool.
#include "context/edge_context.h"

#include <algorithm>

#include "context/calculation_stop.h"
#include "framework/context_platform.h"
#include "context/control_vocabulary.h"

namespace {

// Builds and maintains an extractor context: it picks the engine for the context's kind, writes
// the default settings into both context and engine, and keeps the pool's list of images to avoid.
// The engine points at the pool inside its context, so it must be destroyed before that pool. The
// timeout check combines a stop flag held per thread with the object's own deadline and records
// either one in the object's timed_out field.
std::unique_ptr<ExtractionEngine> MakeEngine(int64_t kind) {
  if (kind == kContourKind) return std::make_unique<ContourExtractionEngine>();
  if (kind == kCrestKind) return std::make_unique<CrestExtractionEngine>();
  return nullptr;
}

}  // namespace

EdgeContext::EdgeContext(uint64_t system_id, int64_t context_kind) : system(system_id), kind(context_kind) {
  engine = MakeEngine(kind);
  // A kind the allocation refuses leaves the context without engine and defaults.
  if (engine) ResetContextDefaults(*this);
}

EdgeContext::~EdgeContext() {
  // The engine gives its images back to the pool, so it goes first.
  engine.reset();
}

// The old engine goes first, so both never exist together. No defaults are written here, so the
// system and pool links that ResetContextDefaults sets are not made for the new engine. An unknown
// kind leaves the engine null.
void EdgeContext::ChangeKind(int64_t new_kind) {
  engine.reset();
  kind = new_kind;
  engine = MakeEngine(kind);
}

void ResetContextDefaults(EdgeContext& c) {
  if (ExtractionEngine* e = c.engine.get()) {
    e->system = c.system;
    e->release_images_after_run = true;
    e->pool = &c.pool;
    e->chain_all_neighbours = 0;
    e->subpixel_accuracy_code = 2;
    e->angle_accuracy_code = 3;
    e->threshold_mode_code = 1;
    e->threshold_type_code = 0;
    e->user_low_threshold = 0.0;
    e->user_high_threshold = 0.0;
    e->smoothness = 50.0;
    e->kernel_size_limit = 0;
    e->filter_mode = 1;
    e->data_bit_depth = 8;
    e->border_mode = 0x1000061;
    e->border_value = 0.0;
    e->SetFilterIndex(0);
    if (auto* contour = dynamic_cast<ContourExtractionEngine*>(e)) {
      contour->magnitude_type = 1;
      contour->images[kContourX].keep = false;
      contour->images[kContourY].keep = false;
    } else if (auto* crest = dynamic_cast<CrestExtractionEngine*>(e)) {
      crest->magnitude_type = 0;
      crest->auxiliary_output_enabled = false;
      crest->images[kCrestXX].keep = false;
      crest->images[kCrestYY].keep = false;
      crest->images[kCrestXY].keep = false;
    }
  }
  c.float_mode = kValueDisable;
  c.work_buffer_flag = kValueEnable;
  c.timeout_setting = kValueDisable;
  c.chain_approximation = kValueDisable;
  c.approximation_tolerance = 50.0;
  c.save_image = c.save_mask = c.save_magnitude = kValueDisable;
  c.save_angle = c.save_chain_magnitude = c.save_chain_angle = kValueDisable;
  c.scale_x = c.scale_y = 1.0;
  c.gap_distance = 0.0;
  c.gap_polarity = kValueAny;
  c.gap_angle = 360.0;
  c.gap_continuity = 50.0;
  c.gap_candidate = kValueAny;
  // The fill must come first; after it, feature 1 is the one feature left enabled.
  c.feature_enables.fill(kValueDisable);
  c.FeatureEnable(1) = kValueEnable;
  c.all_features_value = kValueDefault;
  c.feret_general_angle = 0.0;
  c.number_of_ferets = 8.0;
  c.feret_range_start = 0.0;
  c.feret_range_end = 360.0;
}

void SetContextObjectType(const EdgeContext& context, uint64_t identifier) {
  if (context.kind == kContourKind)
    context_platform::SetObjectType(identifier, kContourContextObjectType);
  else if (context.kind == kCrestKind)
    context_platform::SetObjectType(identifier, kCrestContextObjectType);
}

// A 0 entry is a free place and is reused before the list grows: adding 4 to {7, 0, 9} gives {7,
// 4, 9}. Duplicates are not looked for.
void RegisterPoolImage(WorkImagePool& pool, uint64_t image) {
  if (image == 0) return;
  auto hole = std::find(pool.images_to_avoid.begin(), pool.images_to_avoid.end(), uint64_t{0});
  if (hole != pool.images_to_avoid.end())
    *hole = image;
  else
    pool.images_to_avoid.push_back(image);
}

void ClearPoolImageList(WorkImagePool& pool) { pool.images_to_avoid.clear(); }

namespace context {
namespace {
thread_local const std::atomic<bool>* t_stop_flag = nullptr;
}  // namespace

// Remembers the flag that was active on this thread, so nested scopes hand it back on exit. Scopes
// must end on the thread that opened them, in reverse order.
ScopedCalculationStop::ScopedCalculationStop(const std::atomic<bool>* flag) : previous_(t_stop_flag) {
  t_stop_flag = flag;
}
ScopedCalculationStop::~ScopedCalculationStop() { t_stop_flag = previous_; }
bool CalculationStopRequested() { return t_stop_flag != nullptr && t_stop_flag->load(); }
}  // namespace context

// Once set, timed_out stays set and later calls return at once. The stop flag is tested before the
// disabled setting, so a stop request works without a time limit. Reaching the deadline exactly
// already counts as timed out.
bool CheckCalculationTimeout(EdgeObject& object) {
  if (object.timed_out) return true;
  if (context::CalculationStopRequested()) object.timed_out = true;
  if (object.timed_out) return true;
  if (object.timeout == kValueDisable) return false;
  if (context_platform::ReadTimer() >= object.deadline) object.timed_out = true;
  return object.timed_out;
}

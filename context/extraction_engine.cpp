// The extraction engines' shared operations: source and mask, the intermediate images
// and the settings a filter object receives before each filter stage.
#include "context/extraction_engine.h"

#include <cmath>

#include "framework/context_platform.h"
#include "framework/work_image_pool.h"
#include "result/edge_set.h"

// Only mode 0 replaces the Shen and Deriche filters by their kernel forms. Other modes and filters
// keep the index they were given.
int32_t EffectiveFilterIndex(int32_t filter_index, int32_t filter_mode) {
  if (filter_mode == 0 && filter_index == kFilterShen) return kFilterShenKernel;
  if (filter_mode == 0 && filter_index == kFilterDeriche) return kFilterDericheKernel;
  return filter_index;
}

// The derived destructors have already run and released the filter and images. The mask is freed
// even if it was handed over without a copy; a borrowed edge set stays with its owner.
ExtractionEngine::~ExtractionEngine() {
  if (mask_buffer != 0) context_platform::FreeBuffer(mask_buffer);
  if (!edge_set_borrowed) delete edge_set;
}

// Overwrites the pointer without deleting what it held, so it may only be called while the engine
// has no edge set of its own, as in the constructors.
void ExtractionEngine::CreateOwnEdgeSet() {
  edge_set = new EdgeSet();
  edge_set_borrowed = false;
  edgel_magnitude_wanted = false;
  edgel_angle_wanted = false;
}

// Deletes the engine's own set and borrows the given one, which must be another object and outlive
// its use here.
void ExtractionEngine::SetEngineEdgeSet(EdgeSet* set) {
  if (!edge_set_borrowed) delete edge_set;
  edge_set = set;
  edge_set_borrowed = true;
}

int32_t ExtractionEngine::GetChainingMethod() const {
  return chaining_method >= 1 && chaining_method <= 7 ? chaining_method : 0;
}

bool ExtractionEngine::SetEngineSource(uint64_t buffer, int32_t mode, bool pad, bool hold) {
  if (buffer == 0) {
    source_buffer = 0;
    return false;
  }
  const int64_t type = context_platform::InquireBuffer(buffer, context_platform::kType);
  // Float data forces mode 2 whatever was asked for; otherwise mode 0 becomes 1.
  const int32_t new_mode = type == kType32Float ? 2 : (mode == 0 ? 1 : mode);
  data_mode_changed = new_mode != requested_data_mode;
  requested_data_mode = new_mode;
  const int64_t w = context_platform::InquireBuffer(buffer, context_platform::kSizeX);
  const int64_t h = context_platform::InquireBuffer(buffer, context_platform::kSizeY);
  const int64_t bands = context_platform::InquireBuffer(buffer, context_platform::kBands);
  // Must come before the stored sizes are overwritten. The flag is only raised here, never
  // cleared, so a change survives further calls.
  if (source_buffer == 0 || w != width || h != height || bands != band_count || pad != padding) source_changed = true;
  width = w;
  height = h;
  band_count = bands;
  single_band = bands == 1;
  padding = pad;
  // Without hold the buffer is not remembered, so the next source counts as changed even when its
  // sizes are the same.
  source_buffer = hold ? buffer : 0;
  return true;
}

bool ExtractionEngine::SetEngineMask(uint64_t buffer, bool free_old, bool copy) {
  if (buffer == 0) {
    if (free_old && mask_buffer != 0) {
      context_platform::FreeBuffer(mask_buffer);
      mask_buffer = 0;
    }
    mask_width = mask_height = mask_bands = 0;
    return true;
  }
  const int64_t w = context_platform::InquireBuffer(buffer, context_platform::kSizeX);
  const int64_t h = context_platform::InquireBuffer(buffer, context_platform::kSizeY);
  const int64_t bands = context_platform::InquireBuffer(buffer, context_platform::kBands);
  uint64_t held = buffer;
  if (copy) {
    // The copy is made before the old mask goes, so a refused copy keeps the old one.
    held = context_platform::Allocate2d(kDefaultSystem, w, h, kType8Unsigned, kWorkBufferAttribute);
    if (held == 0) return false;
    context_platform::DrawMask(buffer, held);
  }
  // The comparison with held keeps the mask alive when the same buffer is handed in again without
  // a copy.
  if (free_old && mask_buffer != 0 && mask_buffer != held) context_platform::FreeBuffer(mask_buffer);
  mask_buffer = held;
  mask_width = w;
  mask_height = h;
  mask_bands = bands;
  return true;
}

uint64_t ExtractionEngine::AllocateOneImage(int64_t w, int64_t h, int64_t type, int64_t bands) {
  // Multi-band images bypass the pool, which serves single-band ones only.
  if (bands > 1) return context_platform::AllocateBands(kDefaultSystem, bands, w, h, type, kWorkBufferAttribute);
  if (pool != nullptr && context_platform::InquireSystem(kDefaultSystem, 2000) == 1000)
    return pool->AllocateWorkImage(kDefaultSystem, w, h, type, kWorkBufferAttribute, nullptr);
  return context_platform::Allocate2d(kDefaultSystem, w, h, type, kWorkBufferAttribute);
}

// Fills an empty slot and returns the parent when the image is a child, else 0. A return of 0 is
// therefore no sign of failure; the caller has to look at the slot's image.
uint64_t ExtractionEngine::AllocateEngineImage(EngineImage& slot, int64_t type, int64_t bands) {
  if (slot.supplied == 1 || slot.image != 0) return 0;
  // Rounds the width up to a multiple of 16: 100 gives floor(6.25 + 0.9375) = 7 and so 112, while
  // 96 stays 96. The image is then a child of the true width inside the wider parent.
  const int64_t padded = static_cast<int64_t>(std::floor(static_cast<double>(width) * 0.0625 + 0.9375)) * 16;
  if (padding && padded != width) {
    const uint64_t parent = AllocateOneImage(padded, height, type, bands);
    slot.image = parent != 0 ? context_platform::CreateChild(parent, 0, 0, width, height) : 0;
    slot.parent = parent;
    return parent;
  }
  slot.image = AllocateOneImage(width, height, type, bands);
  return 0;
}

void ExtractionEngine::ReleaseImageIdentifier(uint64_t image) {
  if (image == 0) return;
  // The pool is asked first; an image it does not take back is freed directly.
  if (pool != nullptr && pool->ReleaseWorkImage(image)) return;
  context_platform::FreeBuffer(image);
}

void ExtractionEngine::FreeEdgelMap(EngineImage& map) {
  // The edgel map is the engine's own in every case: freed unconditionally.
  context_platform::FreeBuffer(map.image);
  // The parent goes last because the image may be a child inside it.
  context_platform::FreeBuffer(map.parent);
  map.image = map.parent = 0;
}

void ExtractionEngine::ReleaseEngineImage(EngineImage& slot, bool force) {
  // An image the engine does not own is only forgotten, never freed.
  if (!slot.owned) {
    slot.image = 0;
    slot.parent = 0;
    return;
  }
  // Supplied images stay in place even when forced, whereas force overrides the keep flag.
  if (slot.supplied == 1) return;
  if (slot.keep && !force) return;
  ReleaseImageIdentifier(slot.image);
  ReleaseImageIdentifier(slot.parent);
  slot.image = 0;
  slot.parent = 0;
  slot.supplied = 0;
}

FilterConfiguration ExtractionEngine::FilterConfigurationFromEngine() const {
  FilterConfiguration f;
  f.system = system;
  f.smoothness_x = smoothness;
  f.smoothness_y = -1.0;
  f.scale = 1.0;
  f.release_temporaries = release_images_after_run;
  // Other bit depths leave the data class at its default.
  if (data_bit_depth == 8)
    f.data_class = 0;
  else if (data_bit_depth == 16 || data_bit_depth == 32)
    f.data_class = 2;
  f.border_mode = border_mode == 8192 ? -9999 : border_mode;
  if (kernel_size_limit == 0) {
    f.kernel_size_limit = 0;
  } else {
    // The limit is made odd by going down, but never below 3: 8 becomes 7, and 2 becomes 1 and
    // then 3. Zero is passed on as it is.
    int64_t limit = kernel_size_limit % 2 == 0 ? kernel_size_limit - 1 : kernel_size_limit;
    f.kernel_size_limit = limit < 3 ? 3 : limit;
  }
  // The offset is added before scaling: a border value of 10 with offset 2 and scale 0.5 gives 6.
  f.border_value = (border_value + value_offset) * value_scale;
  // Any non-zero magnitude type selects the square norm. The contour engine starts with 1 and the
  // crest engine with 0, so their defaults differ.
  f.square_norm = magnitude_type != 0;
  return f;
}

ContourEngineBase::ContourEngineBase() { CreateOwnEdgeSet(); }

CrestEngineBase::CrestEngineBase() {
  CreateOwnEdgeSet();
  crest_polarity_code = 1;
}

ContourExtractionEngine::ContourExtractionEngine() { magnitude_type = 1; }

// The images and the edgel map are members of this class, so they must be released here; the base
// destructor handles only the mask and the edge set.
ContourExtractionEngine::~ContourExtractionEngine() {
  DestroyEngineFilter(filter);
  filter = nullptr;
  ReleaseContourImages(true);
  ReleaseContourEdgelMap();
}

void ContourExtractionEngine::ReleaseContourImages(bool force) {
  for (EngineImage& image : images) ReleaseEngineImage(image, force);
}

void ContourExtractionEngine::ReleaseContourEdgelMap() { FreeEdgelMap(edgel_map); }

bool ContourExtractionEngine::AnyOutputSupplied() const {
  for (const EngineImage& image : images)
    if (image.supplied == 1) return true;
  return false;
}

FilterConfiguration ContourExtractionEngine::ConfigureContourFilter() {
  FilterConfiguration f = FilterConfigurationFromEngine();
  // The filter has to keep its outputs when the caller supplied an image for one of them, or when
  // edgel angles are wanted.
  f.keep_outputs = AnyOutputSupplied() || edgel_angle_wanted;
  // Without a filter object the settings are still returned to the caller.
  if (filter != nullptr) ApplyFilterConfiguration(f, *filter, true);
  return f;
}

bool ContourExtractionEngine::RunExtraction(EdgeObject* timeout) { return RunContourExtraction(*this, timeout); }

bool ContourExtractionEngine::AttachEdgelValues() { return AttachContourEdgelValues(*this); }

CrestExtractionEngine::CrestExtractionEngine() { magnitude_type = 0; }

CrestExtractionEngine::~CrestExtractionEngine() {
  DestroyEngineFilter(filter);
  filter = nullptr;
  ReleaseCrestImages(true);
  ReleaseCrestEdgelMap();
}

void CrestExtractionEngine::ReleaseCrestImages(bool force) {
  for (EngineImage& image : images) ReleaseEngineImage(image, force);
}

void CrestExtractionEngine::ReleaseCrestEdgelMap() { FreeEdgelMap(edgel_map); }

bool CrestExtractionEngine::AnyOutputSupplied() const {
  // The auxiliary output is not a filter output.
  for (int i = kCrestXX; i <= kCrestAngle; ++i)
    if (images[i].supplied == 1) return true;
  return false;
}

FilterConfiguration CrestExtractionEngine::ConfigureCrestFilter() {
  FilterConfiguration f = FilterConfigurationFromEngine();
  // Unlike the contour engine, a wish for edgel angles does not make the filter keep its outputs
  // here.
  f.keep_outputs = AnyOutputSupplied();
  if (filter != nullptr) ApplyFilterConfiguration(f, *filter, true);
  return f;
}

bool CrestExtractionEngine::RunExtraction(EdgeObject* timeout) { return RunCrestExtraction(*this, timeout); }

bool CrestExtractionEngine::AttachEdgelValues() { return AttachCrestEdgelValues(*this); }

// Gives 0 when no mask is set, so callers need not test for one first.
int64_t InquireMaskSize(const ExtractionEngine& engine, int64_t item) {
  return engine.mask_buffer != 0 ? context_platform::InquireBuffer(engine.mask_buffer, item) : 0;
}

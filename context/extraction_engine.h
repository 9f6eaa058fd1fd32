// The extraction engines of a context: the working copy of the settings that the
// extraction stages need (codes, flags and bit depths instead of interface doubles),
// the current source, the mask, the intermediate images of a run, the thresholds and
// the edge set that chaining writes into.
#ifndef ZEDGE_CONTEXT_EXTRACTION_ENGINE_H
#define ZEDGE_CONTEXT_EXTRACTION_ENGINE_H

#include <array>
#include <cstdint>

#include "edgels/edgel_band_tasks.h"
#include "framework/heap_memory.h"

class EdgeObject;
class EdgeSet;
class WorkImagePool;
class DerivativeOperator;

// The core library's default system.
inline constexpr uint64_t kDefaultSystem = 0x7F000003;

// Image type codes of the intermediate images.
inline constexpr int64_t kType8Unsigned = 8;
inline constexpr int64_t kType16Unsigned = 16;
inline constexpr int64_t kType16Signed = 0x8000010;
inline constexpr int64_t kType32Float = 0x48000020;

// Attribute of every work and data buffer the engine allocates.
inline constexpr int64_t kWorkBufferAttribute = 20;

// Filter indices (the filter-type values they stand for).
enum FilterIndex : int32_t {
  kFilterShen = 0,             // 2050; kernel form with filter mode 0
  kFilterShenKernel = 1,       // 2
  kFilterDeriche = 2,          // 0x90000A; kernel form with filter mode 0
  kFilterDericheKernel = 3,    // 2053, contour only
  kFilterSobel = 4,            // 0x900007, contour only
  kFilterPrewitt = 5,          // 0x900008, contour only
  kFilterNone6 = 6,            // no filter: the filter stage fails
  kFilterNone7 = 7,            // no filter: the filter stage fails
  kFilterFreiChen = 8,         // 0x900009, contour only
  kFilterGivenDerivatives = 9  // derivative images given by the caller
};

// Filter index of the stage: the finite-kernel forms stand in for the recursive
// filters when the filter mode is 0; the stored index is not changed.
int32_t EffectiveFilterIndex(int32_t filter_index, int32_t filter_mode);

// Settings a filter object receives before each filter stage.
struct FilterConfiguration {
  uint64_t system = kDefaultSystem;
  double smoothness_x = 50.0;
  double smoothness_y = -1.0;  // negative: the same as X
  double scale = 1.0;
  bool release_temporaries = true;
  int32_t data_class = -1;  // 0 for 8-bit data, 2 for 16-bit and 32-bit data, -1 unchanged
  int64_t border_mode = 0;  // -9999 automatic
  int64_t kernel_size_limit = 0;
  double border_value = 0.0;
  bool square_norm = true;
  bool keep_outputs = false;
};

// One intermediate image of an engine: its identifier, its padded parent, and who
// owns it.
struct EngineImage {
  uint64_t image = 0;
  uint64_t parent = 0;
  int32_t supplied = 0;  // 1: given by the caller, written into but never freed
  bool keep = false;     // survives the end of a run
  bool owned = true;     // 0: the identifiers are forgotten instead of freed
};

class ExtractionEngine : public FrameworkAllocated {
 public:
  ExtractionEngine() = default;
  ExtractionEngine(const ExtractionEngine&) = delete;
  ExtractionEngine& operator=(const ExtractionEngine&) = delete;
  // Frees the mask and destroys the own edge set (the derived engines release their
  // images first).
  virtual ~ExtractionEngine();

  virtual void SetFilterIndex(int32_t index) { filter_index = index; }
  // Runs an extraction; true when it completed or stopped early without a resource
  // failure, false when an intermediate image could not be allocated.
  virtual bool RunExtraction(EdgeObject* timeout_object) = 0;
  virtual bool AttachEdgelValues() = 0;
  virtual bool HasSettingsChanged() const { return source_changed || data_mode_changed; }
  virtual void ClearChangedFlags() { source_changed = false; }

  virtual bool IsCrest() const = 0;

  // Chaining method 1..7, else 0.
  int32_t GetChainingMethod() const;

  // Describes the source (or the X derivative image) of a calculation.
  bool SetEngineSource(uint64_t buffer, int32_t mode, bool padding, bool hold);
  // Replaces the mask. With the copy flag the engine keeps its own 8-bit copy; the
  // old mask is freed only once that copy exists, so a failed copy keeps it.
  bool SetEngineMask(uint64_t buffer, bool free_old, bool copy);

  // Allocates an intermediate image into the slot (not when supplied or already
  // held); returns the padded parent, or 0 when none was made.
  uint64_t AllocateEngineImage(EngineImage& slot, int64_t type, int64_t bands);
  void ReleaseEngineImage(EngineImage& slot, bool force);

  // Engine settings a filter object receives before each filter stage (without the
  // keep-outputs flag, which the derived engines add).
  FilterConfiguration FilterConfigurationFromEngine() const;

  // Hands the engine an edge set; the own one is destroyed at the first hand-over.
  void SetEngineEdgeSet(EdgeSet* set);

  uint64_t system = kDefaultSystem;
  bool vector128_allowed = false;
  bool vector256_allowed = false;
  int32_t requested_data_mode = 1;  // 1 integer, 2 float
  int32_t working_data_mode = 1;
  EdgeObject* timeout_object = nullptr;
  uint64_t source_buffer = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t band_count = 0;
  bool single_band = true;
  bool padding = false;
  int32_t filter_index = 0;
  double smoothness = 50.0;
  int32_t run_scope = 0;       // 0 full, 1 intermediate images only, 2 from held images
  int32_t image_stage = 2;     // with run scope 1: 0 nothing, 1 derivatives, 2 all
  int32_t magnitude_type = 1;  // 1 square norm, 0 norm
  bool magnitude_computed = false;
  int64_t border = 0;
  int32_t filter_mode = 1;  // 1 recursive, 0 finite kernel
  int64_t border_mode = 0x10000000;
  int64_t kernel_size_limit = 0;
  int64_t data_bit_depth = 8;
  double border_value = 0.0;
  double value_offset = 0.0;
  double value_scale = 1.0;
  uint64_t mask_buffer = 0;
  int64_t mask_width = 0;
  int64_t mask_height = 0;
  int64_t mask_bands = 0;
  bool source_changed = false;
  bool data_mode_changed = false;
  bool release_images_after_run = true;
  int32_t angle_accuracy_code = 3;
  int32_t subpixel_accuracy_code = 2;
  int32_t chain_all_neighbours = 0;
  int32_t chaining_method = 0;
  double gap_distance = 0.0;
  double gap_continuity_weight = -1.0;
  double gap_angle = 360.0;
  int32_t gap_polarity_code = 0;
  int32_t gap_candidate_code = 0;
  std::array<double, 10> threshold_estimates{};
  double low_threshold = 0.0;
  double high_threshold = 0.0;
  double user_low_threshold = 0.0;
  double user_high_threshold = 0.0;
  int32_t threshold_mode_code = 1;  // 0 very high .. 3 low, 4 disabled, 5 user, 6 mode 11
  int32_t threshold_type_code = 0;  // 0 hysteresis, 1 full, 2 none
  EdgeSet* edge_set = nullptr;
  bool edge_set_borrowed = false;
  bool edgel_magnitude_wanted = false;
  bool edgel_angle_wanted = false;
  WorkImagePool* pool = nullptr;
  // The seed storage of detection's bands, kept from run to run.
  BandSeedStore band_seeds;

 protected:
  // Creates the engine's own edge set.
  void CreateOwnEdgeSet();
  // Whether any supplied mark of the derived engine's filter outputs is set.
  virtual bool AnyOutputSupplied() const = 0;
  static void FreeEdgelMap(EngineImage& map);

 private:
  void ReleaseImageIdentifier(uint64_t image);
  uint64_t AllocateOneImage(int64_t w, int64_t h, int64_t type, int64_t bands);
};

class ContourEngineBase : public ExtractionEngine {
 public:
  ContourEngineBase();
  bool IsCrest() const override { return false; }
};

class CrestEngineBase : public ExtractionEngine {
 public:
  CrestEngineBase();
  bool IsCrest() const override { return true; }

  int32_t crest_polarity_code = 1;  // 1 black, -1 white, 0 any
};

// Images of a contour engine, in release order.
enum ContourImage { kContourX = 0, kContourY = 1, kContourMagnitude = 2, kContourAngle = 3 };

class ContourExtractionEngine : public ContourEngineBase {
 public:
  ContourExtractionEngine();
  ~ContourExtractionEngine() override;

  bool RunExtraction(EdgeObject* timeout_object) override;
  bool AttachEdgelValues() override;

  void ReleaseContourImages(bool force);
  void ReleaseContourEdgelMap();
  // Writes the engine's settings into its filter object (when it has one) and answers them.
  FilterConfiguration ConfigureContourFilter();

  DerivativeOperator* filter = nullptr;  // filter of the last run, reused while its kind fits
  std::array<EngineImage, 4> images{};   // X, Y, magnitude, angle
  EngineImage edgel_map{};

 protected:
  bool AnyOutputSupplied() const override;
};

// Images of a crest engine, in release order.
enum CrestImage { kCrestAuxiliary = 0, kCrestXX = 1, kCrestYY = 2, kCrestXY = 3, kCrestStrength = 4, kCrestAngle = 5 };

class CrestExtractionEngine : public CrestEngineBase {
 public:
  CrestExtractionEngine();
  ~CrestExtractionEngine() override;

  bool RunExtraction(EdgeObject* timeout_object) override;
  bool AttachEdgelValues() override;

  void ReleaseCrestImages(bool force);
  void ReleaseCrestEdgelMap();
  FilterConfiguration ConfigureCrestFilter();

  DerivativeOperator* filter = nullptr;
  bool auxiliary_output_enabled = false;
  std::array<EngineImage, 6> images{};  // auxiliary, XX, YY, XY, strength, angle
  EngineImage edgel_map{};

 protected:
  bool AnyOutputSupplied() const override;
};

// Width (item 1536) or height (1537) of the engine's mask, 0 without a mask.
int64_t InquireMaskSize(const ExtractionEngine& engine, int64_t item);

// The extraction runs, reached through the engines' RunExtraction and
// AttachEdgelValues. The calculation pipeline provides them.
bool RunContourExtraction(ContourExtractionEngine& engine, EdgeObject* timeout_object);
bool AttachContourEdgelValues(ContourExtractionEngine& engine);
bool RunCrestExtraction(CrestExtractionEngine& engine, EdgeObject* timeout_object);
bool AttachCrestEdgelValues(CrestExtractionEngine& engine);
// Destroys a filter object of an engine.
void DestroyEngineFilter(DerivativeOperator* filter);
// Writes the settings into a filter object; the keep-outputs flag only when asked (the
// temporary filters of the kernel-size and gain inquiries leave it alone).
void ApplyFilterConfiguration(const FilterConfiguration& settings, DerivativeOperator& filter, bool with_keep_outputs);
// The engine's settings written into a temporary filter object, without keep-outputs.
void ConfigureFilterFromEngine(const ExtractionEngine& engine, DerivativeOperator& filter);

#endif

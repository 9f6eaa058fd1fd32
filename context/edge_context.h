// The edge extractor context: every setting of an extraction as interface doubles,
// the list of explicitly set controls, the sort keys, the extraction engine (which
// holds the engine-side settings and the mask) and the context's work-image pool.
#ifndef ZEDGE_CONTEXT_EDGE_CONTEXT_H
#define ZEDGE_CONTEXT_EDGE_CONTEXT_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/edge_object.h"
#include "context/extraction_engine.h"
#include "framework/work_image_pool.h"

inline constexpr int64_t kContourKind = 2048;
inline constexpr int64_t kCrestKind = 2049;

// Object type codes the core library records for a context's identifier.
inline constexpr int64_t kContourContextObjectType = 0x28000001;
inline constexpr int64_t kCrestContextObjectType = 0x28000002;

// Number of feature-enable fields, and the layout of the feature codes and group codes
// in them. kUnreachedFeatureField marks the two fields no control reaches.
inline constexpr int kFeatureEnableFieldCount = 65;
inline constexpr int64_t kUnreachedFeatureField = -1;
extern const std::array<int64_t, kFeatureEnableFieldCount> kFeatureEnableLayout;
inline constexpr int kFirstUnreachedFeatureField = 26;

// Field index of a feature code or of a group code other than 256 (-1 when none).
int FeatureEnableFieldIndex(int64_t code);

// Outcome of the last calculation or mask set.
enum ContextStatus : int64_t {
  kContextStatusNone = 0,
  kContextStatusTimedOut = 1,
  kContextStatusImageFailure2 = 2,
  kContextStatusImageFailure3 = 3,
  kContextStatusMaskRefused = 4,
};

class EdgeContext : public EdgeObject {
 public:
  // Builds a context of the kind (2048 contour, 2049 crest) on the system and writes
  // the defaults. Any other kind leaves the context without an engine and defaults.
  EdgeContext(uint64_t system, int64_t kind);
  ~EdgeContext() override;

  // The settings exchange (AccessContextValue).
  int Exchange(uint64_t request_type, void* value, int64_t mode) override;
  // Persistence.
  virtual bool SaveToFile(const wchar_t* file_name);
  virtual int64_t SaveToStream(void* target, int64_t stream_type, double version);
  virtual bool RestoreFromFile(const wchar_t* file_name);
  virtual bool RestoreFromStream(void* source, int64_t stream_type, int64_t* byte_size);

  // Replaces the engine by one of the kind (a stream of the other kind was read);
  // the explicit-set list and the sort keys survive.
  void ChangeKind(int64_t new_kind);

  double& FeatureEnable(int64_t code) { return feature_enables[FeatureEnableFieldIndex(code)]; }
  double FeatureEnable(int64_t code) const { return feature_enables[FeatureEnableFieldIndex(code)]; }

  bool OnExplicitSetList(uint64_t type) const;

  uint64_t system = 0;
  uint64_t own_identifier = 0;
  int64_t kind = 0;
  double float_mode = -9999.0;
  double work_buffer_flag = -9997.0;  // control 51
  std::unique_ptr<ExtractionEngine> engine;
  std::atomic<bool> busy{false};  // marked and tested in one step: one calculation at a time
  double timeout_setting = -9999.0;
  uint64_t change_counter = 0;
  double chain_approximation = -9999.0;
  double approximation_tolerance = 50.0;
  // Save flags, in order: image, mask, magnitude, angle, chain magnitude, chain angle.
  double save_image = -9999.0;
  double save_mask = -9999.0;
  double save_magnitude = -9999.0;
  double save_angle = -9999.0;
  double save_chain_magnitude = -9999.0;
  double save_chain_angle = -9999.0;
  double scale_x = 1.0;
  double scale_y = 1.0;
  double gap_distance = 0.0;
  double gap_polarity = 285212672.0;
  double gap_angle = 360.0;
  double gap_continuity = 50.0;
  double gap_candidate = 285212672.0;
  std::array<double, kFeatureEnableFieldCount> feature_enables{};
  double all_features_value = 268435456.0;
  std::array<int64_t, 3> sort_codes{};       // feature code per key, 0 none
  std::array<uint8_t, 3> sort_directions{};  // 1 ascending, 0 descending
  double feret_general_angle = 0.0;
  double number_of_ferets = 8.0;
  double feret_range_start = 0.0;
  double feret_range_end = 360.0;
  std::vector<uint64_t> explicit_set;  // control types set to a value other than Z_DEFAULT
  WorkImagePool pool;
  int64_t status = kContextStatusNone;
};

// Writes the reset value of every setting, in the context and in its engine. Leaves
// the explicit-set list, the sort keys, the change counter, the busy flag, the status,
// the time-out fields, the mask and the intermediate images alone.
void ResetContextDefaults(EdgeContext& context);

// Tells the core library the object type of the identifier naming the context.
void SetContextObjectType(const EdgeContext& context, uint64_t identifier);

// Images that new work images of the pool must not alias.
void RegisterPoolImage(WorkImagePool& pool, uint64_t image);
void ClearPoolImageList(WorkImagePool& pool);

// The settings exchange of a context.
int AccessContextValue(EdgeContext& context, uint64_t request_type, void* value, int64_t mode);

// The store rule every settable control applies, with the object's explicit-set list;
// status 0, 1, 3 or 7. On a change the stored value and the value both become what
// was stored (the default for Z_DEFAULT).
int StoreControlValue(double& stored, double& value, bool valid, std::vector<uint64_t>& explicit_set, int64_t mode,
                      uint64_t type, double default_value);

// True for one of the 54 feature codes with Enable, or feature 1 with Z_DEFAULT.
bool IsFeatureEnableValue(uint64_t type, double value);

// Clears every sort key on the feature code (directions unchanged).
void DropSortKey(EdgeContext& context, int64_t feature_code);

// Recomputes a feature group's value as the common value of its members, else
// Z_DEFAULT. The group is one of 25, 69, 80, 97, 207, 257, 258, 259, 1026.
void RefreshGroupValue(EdgeContext& context, int64_t group);

// Mask of the context: mode 64 reads the engine's mask identifier, mode 128 sets a
// copy of the caller's image (0 removes the mask). A refused copy answers 8, records
// status 4 (over status 0 only) and keeps the previous mask.
int AccessContextMask(EdgeContext& context, uint64_t* image, int64_t mode);

#endif

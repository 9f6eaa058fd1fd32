// The edge extractor result: the extracted edges and everything derived from them
// (feature values and states, the included and excluded edge lists, the sort keys,
// the approximation flags, the neighbour search), copies of the settings of the last
// calculation, optional copies of intermediate images and a work-image pool.
#ifndef ZEDGE_RESULT_EDGE_RESULT_H
#define ZEDGE_RESULT_EDGE_RESULT_H

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/edge_object.h"
#include "framework/work_image_pool.h"
#include "result/edge_set.h"
#include "result/feature_storage.h"
#include "result/neighbour_grid.h"

struct LiveAttributeHolding;

inline constexpr int kResultImageSlotCount = 7;
// Image slots of a result.
enum ResultImageSlot : int {
  kSlotDerivativeX = 0,
  kSlotDerivativeY = 1,
  kSlotDerivativeXX = 2,
  kSlotDerivativeYY = 3,
  kSlotDerivativeXY = 4,
  kSlotMagnitude = 5,  // magnitude or crest strength
  kSlotAngle = 6,
};

// Edge type of a result.
enum ResultEdgeType : uint32_t {
  kEdgeTypeNone = 0,
  kEdgeTypeContour = 1,
  kEdgeTypeCrest = 2,
};

// The parameters a slot buffer was allocated with.
struct ImageSlotParameters {
  int64_t system = 0;
  int64_t data_type = 0;
  int64_t attribute = 0;
  int64_t band_count = 0;
  int64_t width = 0;
  int64_t height = 0;
  uint8_t padding = 0;

  bool operator==(const ImageSlotParameters&) const = default;
};

// A kept copy of the source image or of the mask.
struct ImageCopyRecord {
  uint64_t buffer = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t band_count = 0;
  int64_t data_type = 0;
  uint8_t flag = 0;
};

// Spans of a reference chain per image row, kept by relational selection: the columns a
// run of chain points covers on one row, and whether the chain crosses the row there
// (it comes from one side and leaves to the other) or only touches it.
struct ChainSpan {
  int64_t x_start = 0;
  int64_t x_end = 0;
  uint8_t crossing = 0;
};
// The spans of one row (relative to the reference box's minimum row).
struct ChainSpanRow {
  int64_t row = 0;
  std::vector<ChainSpan> spans;
};
// Only rows that hold chain points are kept, in increasing order: a reference whose
// points jump far between rows costs memory for its points, not for its height.
struct ChainSpanCacheEntry {
  int64_t key = 0;  // the reference's label
  std::vector<ChainSpanRow> rows;
};
using ChainSpanCache = std::list<ChainSpanCacheEntry>;

// Output units of a result (result control 1300).
inline constexpr int64_t kUnitsPixel = 4096;
inline constexpr int64_t kUnitsWorld = 8192;
inline constexpr int64_t kUnitsAutomatic = 1301;

class EdgeResult : public EdgeObject {
 public:
  explicit EdgeResult(uint64_t system_id);
  ~EdgeResult() override;

  // ---- features (indexed by FeatureIndex; columns indexed by edge label) ----
  std::array<int32_t, kFeatureSlotCount> requested_features{};
  std::array<int32_t, kFeatureSlotCount> feature_states{};  // FeatureState
  FeatureFlagColumns computed_flags;                        // 2 computed, 0 not
  FeatureValueColumns feature_values;                       // world units when calibrated

  // ---- non-feature items (3 per-edgel magnitudes, 4 per-edgel angles) ----
  std::array<int32_t, kResultItemCount> item_requests{};
  std::array<int32_t, kResultItemCount> item_states{};  // ItemState

  // ---- chain approximation ----
  uint32_t approximation_on = 0;
  uint32_t approximation_state = 0;          // ItemState
  std::vector<int32_t> approximation_flags;  // by label: 2 approximated, 0 not
  double approximation_tolerance = 0.0;
  int64_t approximation_units = kUnitsPixel;

  // ---- gap-filling settings copied from the context ----
  double gap_distance = 0.0;
  double gap_angle = 0.0;
  double gap_continuity_weight = 0.1;
  int32_t gap_polarity_code = 0;
  int32_t gap_candidate_flag = 0;
  uint8_t gap_filling_enabled = 0;

  // ---- saved intermediate images ----
  std::array<int32_t, kResultImageSlotCount> image_slot_states{};
  std::array<uint64_t, kResultImageSlotCount> image_slot_parents{};
  std::array<uint64_t, kResultImageSlotCount> image_slot_buffers{};
  std::array<ImageSlotParameters, kResultImageSlotCount> image_slot_parameters{};

  uint32_t edge_type = kEdgeTypeNone;
  // Crest polarity code: 0 for polarity +1, 1 for -1, 2 otherwise (contours 2).
  uint32_t edge_subtype = 2;

  std::unique_ptr<EdgeSet> edge_set;
  std::unique_ptr<NeighbourGrid> neighbour_grid;

  // ---- edge lists, rebuilt by RebuildEdgeLists ----
  std::vector<int64_t> included_positions;  // live positions of the included edges, sort order
  std::vector<int64_t> label_map;           // label -> live position, -1 none
  std::vector<int64_t> included_labels;     // same order as included_positions
  std::vector<int64_t> excluded_positions;

  std::array<uint32_t, 3> sort_keys{kNoFeatureIndex, kNoFeatureIndex, kNoFeatureIndex};
  std::array<uint8_t, 3> sort_directions{0, 0, 0};  // non-zero ascending, 0 descending

  double extraction_scale_x = 1.0;
  double extraction_scale_y = 1.0;

  // ---- detection settings of the last calculation ----
  double last_low_threshold = 0.0;
  double last_high_threshold = 0.0;
  uint32_t last_threshold_type = 0;  // 0 to 2
  uint32_t last_threshold_mode = 1;  // 0 to 6

  int64_t included_count = 0;
  int64_t included_edgel_total = 0;

  std::vector<uint64_t> explicit_controls;  // result controls set explicitly
  ChainSpanCache span_cache;

  // Result controls 319, 320, 3203, 3204 and 115, in this order.
  std::array<double, 5> settings{0.0, 0.0, 1.0, 1.0, 4.0};

  ImageCopyRecord source_copy;
  ImageCopyRecord mask_copy;

  // ---- filter settings of the last calculation ----
  uint32_t last_filter_type = 9;
  double last_smoothness = -1.0;
  uint32_t last_data_mode = 0;
  uint8_t last_engine_flag = 0;

  // Feret settings: general angle, number of ferets, search start and end angle, flag.
  double feret_general_angle = 0.0;
  double feret_count = 8.0;
  double feret_start_angle = 0.0;
  double feret_end_angle = 360.0;
  int64_t feret_flag = 0;

  double search_distance = 2.0;  // result control 116
  // Result controls 19, 81, 98, 99 (Enable -9997.0, Disable -9999.0): kept images.
  std::array<double, 4> save_controls{-9999.0, -9999.0, -9999.0, -9999.0};
  int64_t output_units = kUnitsAutomatic;  // result control 1300

  uint64_t own_id = 0;  // set at allocation; names the calibration too
  uint64_t system_id = 0;
  double timeout_setting = -9999.0;  // result control 2077
  uint64_t change_counter = 0;

  std::unique_ptr<WorkImagePool> work_images;
};

// Creates the edge set and the neighbour grid bound to it, empties the edge lists, sets
// the sort keys to none, clears the span cache and resets the defaults.
void InitResultMembers(EdgeResult& result);
// Feature and item arrays to zero, settings and copies to their initial values,
// neighbour-search settings to their defaults.
void ResetResultDefaults(EdgeResult& result);
// Sets the edge type and subtype, drops every feature request and the approximation
// request, clears the span cache, resets the neighbour grid and, with drop_copies, frees
// the source and mask copies.
void SetResultEdgeType(EdgeResult& result, uint32_t type, uint32_t subtype, bool drop_copies);
// Rebuilds the included and excluded lists and the label map from the selection, the
// included count and edgel total, resets the neighbour grid and counts a change. With
// `holding`, the same walk counts what the live edges' attribute slots hold.
void RebuildEdgeLists(EdgeResult& result, LiveAttributeHolding* holding = nullptr);
// Frees the saved images, the copies, the edge set and the neighbour-search object.
void ReleaseResultImages(EdgeResult& result);
// Frees the buffer of a copy record (when it holds one) and zeroes the record.
void ReleaseImageCopy(ImageCopyRecord& record);
// Keeps a copy of an image (or only its sizes when image is 0) in a copy record;
// false when no buffer could be obtained.
bool StoreImageCopy(ImageCopyRecord& record, uint64_t image, int64_t width, int64_t height, int64_t band_count,
                    int64_t data_type, uint8_t flag, bool transform);

#endif

// The result object: construction and defaults, the change of edge type, the rebuild of
// the edge lists and the release of what it holds.
#include "result/edge_result.h"

#include <algorithm>

#include "result/edge_selection.h"

EdgeResult::EdgeResult(uint64_t system) : system_id(system) {
  timeout = -1.0;
  timed_out = false;
  work_images = std::make_unique<WorkImagePool>();
  InitResultMembers(*this);
}

EdgeResult::~EdgeResult() {
  ReleaseResultImages(*this);
  work_images.reset();
  span_cache.clear();
}

void InitResultMembers(EdgeResult& result) {
  result.edge_set = std::make_unique<EdgeSet>();
  result.neighbour_grid = std::make_unique<NeighbourGrid>(result.edge_set.get());
  result.included_positions.clear();
  result.label_map.clear();
  result.included_labels.clear();
  result.excluded_positions.clear();
  result.sort_keys.fill(kNoFeatureIndex);
  result.sort_directions.fill(0);
  result.span_cache.clear();
  ResetResultDefaults(result);
}

void ResetResultDefaults(EdgeResult& result) {
  result.requested_features.fill(0);
  result.feature_states.fill(0);
  for (auto& column : result.computed_flags) {
    column.clear();
  }
  for (auto& column : result.feature_values) {
    column.clear();
  }
  result.item_requests.fill(0);
  result.item_states.fill(0);
  result.image_slot_states.fill(0);
  result.image_slot_parents.fill(0);
  result.image_slot_buffers.fill(0);
  result.image_slot_parameters.fill(ImageSlotParameters{});

  result.approximation_on = 0;
  result.gap_distance = 0.0;
  result.gap_angle = 0.0;
  result.gap_continuity_weight = 0.1;
  result.gap_polarity_code = 0;
  result.gap_candidate_flag = 0;
  result.gap_filling_enabled = 0;
  result.extraction_scale_x = 1.0;
  result.extraction_scale_y = 1.0;
  result.last_low_threshold = 0.0;
  result.last_high_threshold = 0.0;
  result.last_threshold_type = 0;
  result.last_threshold_mode = 1;
  result.included_count = 0;
  result.included_edgel_total = 0;
  result.settings = {0.0, 0.0, 1.0, 1.0, 4.0};
  // The copy records are zeroed, not freed: their buffers belong to whoever holds them.
  result.source_copy = ImageCopyRecord{};
  result.mask_copy = ImageCopyRecord{};
  result.last_filter_type = 9;
  result.last_smoothness = -1.0;
  result.last_data_mode = 0;
  result.last_engine_flag = 0;
  result.feret_general_angle = 0.0;
  result.feret_count = 8.0;
  result.feret_start_angle = 0.0;
  result.feret_end_angle = 360.0;
  result.feret_flag = 0;
  result.search_distance = 2.0;
  result.save_controls = {-9999.0, -9999.0, -9999.0, -9999.0};
  result.output_units = kUnitsAutomatic;
  result.timeout_setting = -9999.0;
  if (result.neighbour_grid) {
    result.neighbour_grid->ResetSettings();
    // The new neighbour search tests no polarity: its tolerance, 360, is not the control's
    // default (180, what Z_DEFAULT brings), so it counts as set. An inquiry then reports
    // the tolerance the search uses, and Z_DEFAULT brings 180 from either state.
    constexpr uint64_t kPolarityToleranceControl = 123;
    auto& list = result.explicit_controls;
    if (std::find(list.begin(), list.end(), kPolarityToleranceControl) == list.end())
      list.push_back(kPolarityToleranceControl);
  }
}

void SetResultEdgeType(EdgeResult& result, uint32_t type, uint32_t subtype, bool drop_copies) {
  result.edge_type = type;
  result.edge_subtype = subtype;
  result.requested_features.fill(0);
  result.approximation_on = 0;
  result.span_cache.clear();
  if (result.neighbour_grid) {
    ResetNeighbourGrid(*result.neighbour_grid, true);
  }
  if (drop_copies) {
    ReleaseImageCopy(result.source_copy);
    ReleaseImageCopy(result.mask_copy);
  }
}

void RebuildEdgeLists(EdgeResult& result, LiveAttributeHolding* holding) {
  EdgeSet& set = *result.edge_set;
  result.included_edgel_total = BuildEdgeIndexLists(set, result.included_positions, result.included_labels,
                                                    result.label_map, result.excluded_positions, holding);
  result.included_count = set.included_count;
  if (result.neighbour_grid) {
    ResetNeighbourGrid(*result.neighbour_grid, false);
  }
  ++result.change_counter;
}

// Adding edges from caller arrays and cutting edges at an edgel index.
#include "context/edge_editing.h"

#include <algorithm>
#include <vector>

#include "platform/calibration/zav_calibration.h"
#include "chains/split_and_merge.h"

namespace {

// The part of an edgel array that stays: [0, k) with keep_head, else [k, count).
void KeepPart(EdgelArray& edgels, int64_t k, bool keep_head) {
  const int64_t n = edgels.Count();
  // With 10 edgels and k = 4, keep_head leaves edgels 0 to 3 and the other case leaves 4 to 9.
  // Clamping turns an index outside the array into an empty or a full part.
  const int64_t cut = std::clamp<int64_t>(k, 0, n);
  if (keep_head) {
    edgels.Resize(cut);  // a borrowed array is copied into owned storage first
  } else {
    edgels.Erase(0, cut);
  }
}

// The part of an edgel array that leaves, copied: [k, count) with keep_head, else [0, k).
void CopyLeavingPart(const EdgelArray& from, int64_t k, bool keep_head, EdgelArray& to) {
  // Uses the same cut as KeepPart, so the two parts together make up the whole array. It must run
  // before KeepPart, which removes the edgels copied here.
  const int64_t n = from.Count();
  const int64_t cut = std::clamp<int64_t>(k, 0, n);
  if (keep_head) {
    to.Assign(from.Data() + cut, n - cut);
  } else {
    to.Assign(from.Data(), cut);
  }
}

// Values divide like the edgels; a slot shorter than the edge (never written so by the
// module, but possible in a damaged restore) is divided within its own length.
void KeepValues(std::vector<double>& values, int64_t k, bool keep_head) {
  const auto cut = static_cast<size_t>(std::clamp<int64_t>(k, 0, static_cast<int64_t>(values.size())));
  if (keep_head) {
    values.resize(cut);
  } else {
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  // Shortening a vector keeps its capacity; this asks for the unused memory back.
  values.shrink_to_fit();
}

void CopyLeavingValues(const std::vector<double>& from, int64_t k, bool keep_head, std::vector<double>& to) {
  // Clamped to the slot's own length: with 3 values, k = 5 and keep_head, nothing is copied and
  // the source keeps all 3.
  const auto cut = static_cast<std::ptrdiff_t>(std::clamp<int64_t>(k, 0, static_cast<int64_t>(from.size())));
  if (keep_head) {
    to.assign(from.begin() + cut, from.end());
  } else {
    to.assign(from.begin(), from.begin() + cut);
  }
}

// Both parts must hold at least one edgel. An edge of 5 edgels can be cut at 1 to 4, and one with
// fewer than 2 cannot be cut.
bool CutIndexInRange(const EdgeRecord& edge, int64_t k) { return k >= 1 && k < edge.EdgelCount(); }

bool HasSegments(const EdgeRecord& edge) { return edge.approximation && edge.approximation->SegmentCount() > 0; }

}  // namespace

// The xs and ys arrays must hold n values each; angles and magnitudes may be null, which leaves
// their slots unfilled. A negative n gives an edge without edgels.
EdgeRecord& CreateEdgeWithEdgels(EdgeSet& set, int64_t n, const double* xs, const double* ys, const double* angles,
                                 const double* magnitudes, uint64_t calibration) {
  EdgeRecord& edge = NewEdge(set);
  set.attribute_slot_contents[kAttributeSlotAngle] = kAttributeAngles;
  set.attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
  edge.attributes = std::make_unique<EdgeAttributes>();
  const int64_t count = std::max<int64_t>(n, 0);
  if (angles != nullptr) edge.attributes->slots[kAttributeSlotAngle].assign(angles, angles + count);
  if (magnitudes != nullptr) edge.attributes->slots[kAttributeSlotMagnitude].assign(magnitudes, magnitudes + count);
  const double sx = set.inverse_scale_x;
  const double sy = set.inverse_scale_y;
  edge.pixel_edgels.Resize(count, false);
  for (int64_t i = 0; i < count; ++i) edge.pixel_edgels[i] = {ToEdgelScale(xs[i], sx), ToEdgelScale(ys[i], sy)};
  if (calibration != 0) {
    BuildWorldEdgels(edge, calibration);
    edge.current_view = set.view == kEdgelViewWorld ? edge.world_edgels : &edge.pixel_edgels;
  }
  return edge;
}

void BuildWorldEdgels(EdgeRecord& edge, uint64_t calibration) {
  // Must be read before the old world array is dropped, since current_view may point at that
  // array. The view is then moved to the new array at the end.
  const bool showed_world = edge.current_view != &edge.pixel_edgels;
  edge.DropWorldEdgels();
  EdgelArray& world = edge.MakeWorldEdgels();
  const int64_t count = edge.pixel_edgels.Count();
  world.Resize(count, false);
  // The count test also keeps an empty array from having the address of its first edgel taken.
  if (calibration != 0 && count > 0)
    ZavCalConvertPoints(static_cast<ZavId>(calibration), ZAV_CAL_PIXEL_TO_WORLD, count, &edge.pixel_edgels.Data()->x,
                        nullptr, &world.Data()->x, nullptr);
  if (showed_world) edge.current_view = &world;
}

// On an index out of range it returns false, creates no edge and leaves out pointing at the
// source. On success out is the new edge holding the part that left.
bool SplitEdge(EdgeSet& set, int64_t live_index, int64_t k, bool keep_head, EdgeRecord** out) {
  EdgeRecord& source = GetLiveEdge(set.pool, live_index);
  *out = &source;
  if (!CutIndexInRange(source, k)) return false;
  // Records never move, so the source stays valid while the new one is appended.
  EdgeRecord& part = NewEdge(set);
  // For each array the leaving part is copied out before the source is shortened; the other order
  // would lose those edgels.
  CopyLeavingPart(source.pixel_edgels, k, keep_head, part.pixel_edgels);
  KeepPart(source.pixel_edgels, k, keep_head);
  if (source.HasWorldEdgels()) {
    EdgelArray& world = part.MakeWorldEdgels();
    CopyLeavingPart(*source.world_edgels, k, keep_head, world);
    // The new edge shows the same kind of coordinates as the source, but through its own array.
    part.current_view = source.current_view == source.world_edgels ? &world : &part.pixel_edgels;
    KeepPart(*source.world_edgels, k, keep_head);
  }
  if (source.attributes) {
    EdgeAttributes& values = part.EnsureAttributes();
    for (size_t s = 0; s < source.attributes->slots.size(); ++s) {
      std::vector<double>& from = source.attributes->slots[s];
      // An empty slot carries no values and stays empty in the new edge.
      if (from.empty()) continue;
      CopyLeavingValues(from, k, keep_head, values.slots[s]);
      KeepValues(from, k, keep_head);
    }
  }
  part.put = source.put;
  // The segments were computed for the uncut edge, so both parts are approximated again, with the
  // set's tolerance.
  if (HasSegments(source)) {
    ApproximateEdge(source, set.approximation_tolerance);
    ApproximateEdge(part, set.approximation_tolerance);
  }
  *out = &part;
  return true;
}

// Cuts like SplitEdge, but the leaving part is discarded and no edge is added. An index out of
// range returns false before anything changes.
bool CropEdge(EdgeSet& set, int64_t live_index, int64_t k, bool keep_head) {
  EdgeRecord& edge = GetLiveEdge(set.pool, live_index);
  if (!CutIndexInRange(edge, k)) return false;
  KeepPart(edge.pixel_edgels, k, keep_head);
  if (edge.HasWorldEdgels()) KeepPart(*edge.world_edgels, k, keep_head);
  if (edge.attributes)
    for (std::vector<double>& values : edge.attributes->slots)
      if (!values.empty()) KeepValues(values, k, keep_head);
  if (HasSegments(edge)) ApproximateEdge(edge, set.approximation_tolerance);
  return true;
}

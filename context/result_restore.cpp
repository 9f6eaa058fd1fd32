// Reading a result back from its tagged exchange stream.
//
// The stream is untrusted: everything is read into a staging area first and checked
// (arrays against their counts and against each other, labels, finite edgel coordinates,
// vertex positions and edgel indices, extraction scales, image sizes); only a stream that passes replaces
// the result's contents. Item 0xFFFF0040 holds the vertex edgel indices and 0xFFFF0041
// the position of each vertex's edge, as the writer stores them.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "context/context_persistence.h"
#include "context/result_post_processing.h"
#include "framework/conversions.h"
#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "result/neighbour_grid.h"
#include "result/result_state.h"
#include "context/result_stream.h"
#include "context/result_vocabulary.h"

namespace {

// Restores a result in three stages. ReadStaged fills a StagedResult, Apply moves it into the
// result, and Finish derives the rest through ResetComputedData and PostProcessResult before it
// puts the included edges back in stored order. ReadInto joins the first two stages and also
// serves ReadResultStream, which leaves the derived data to its caller. Reading follows
// dependencies: the included labels come before the edges, and the save controls decide which
// optional sections are read. Edges are matched by label, except for approximation vertices, which
// name positions in stream order.
constexpr double kEnable = -9997.0;
constexpr int64_t kDefaultIndex = 0x10000000;
// Added to a request so that the value is written as a 64-bit integer; the output address must
// then point at an int64_t.
constexpr uint64_t kInt64Request = 0x8000000000;
constexpr uint64_t kMaximumStatistic = 0x4000000;
constexpr int64_t kContourKindCode = 2048;
constexpr int64_t kCrestKindCode = 2049;
constexpr int kFeatureSize = 1;
constexpr int kFeatureClosure = 18;
// Labels grow by one per edge ever made; a stored label may lie above the edge count by
// no more than this, since the label map and the feature columns are sized by the
// largest label.
constexpr uint64_t kNeighbourMaximumControl = 118;
// With 10 edges the largest accepted label is 10 + 1048576 = 1048586.
constexpr int64_t kLabelSlack = int64_t{1} << 20;

// Tag(64) is 0xFFFF0040. The item number must fit the low 16 bits, as the upper ones are all set
// already.
constexpr uint32_t Tag(uint32_t k) { return 0xFFFF0000u | k; }

// An absent value stays distinct from a stored 0, so each caller picks its own default. A stream
// error raised here is not reported at once: ReadStaged tests for it at the end.
std::optional<int64_t> ReadInt64(ExchangeStream& stream, uint32_t k) {
  int64_t value = 0;
  if (!ExchangeInt64(stream, value, Tag(k))) return std::nullopt;
  return value;
}

std::optional<double> ReadDouble(ExchangeStream& stream, uint32_t k) {
  double value = 0.0;
  if (!ExchangeDouble(stream, value, Tag(k))) return std::nullopt;
  return value;
}

bool ReadArray(ExchangeStream& stream, uint32_t k, std::vector<int64_t>& values) {
  return ExchangeInt64Array(stream, values, Tag(k));
}

bool ReadArray(ExchangeStream& stream, uint32_t k, std::vector<double>& values) {
  return ExchangeDoubleArray(stream, values, Tag(k));
}

// A buffer read from the stream, freed unless the result takes it.
class StagedBuffer {
 public:
  StagedBuffer() = default;
  // A copy would free the same buffer twice, so a StagedResult is also handed on by reference
  // only.
  StagedBuffer(const StagedBuffer&) = delete;
  StagedBuffer& operator=(const StagedBuffer&) = delete;
  ~StagedBuffer() {
    if (id != 0) ZavBufferFree(static_cast<ZavId>(id));
  }
  // Passes ownership to the caller and leaves 0 behind, so the destructor has nothing to free.
  uint64_t Take() { return static_cast<uint64_t>(std::exchange(id, 0)); }

  BufferId id = 0;
};

struct StagedSlot {
  StagedBuffer buffer;
  ImageSlotParameters words;
  // Set when the recorded image is smaller than the stored buffer, so the slot must show only a
  // part of it.
  bool needs_child = false;
};

// Per-edgel values of several edges laid end to end: counts[i] values belong to labels[i], in list
// order.
struct StagedAttribute {
  std::vector<int64_t> labels;
  std::vector<int64_t> counts;
  std::vector<double> values;
};

// Everything the stream holds, kept apart from the result until all checks are passed. Optional
// members tell an absent item from a stored zero, and buffers not taken over are freed with it.
struct StagedResult {
  std::optional<int64_t> kind;
  std::optional<int64_t> subtype_code;
  std::vector<int64_t> included_labels;

  int64_t edge_count = 0;
  std::vector<int64_t> labels;
  std::vector<int64_t> counts;
  // x and y alternate over all edges, so counts of 3 and 2 need 10 numbers, and the second edge
  // starts at number 6.
  std::vector<double> pixel;
  std::vector<double> world;
  bool has_world = false;
  // 1 marks an extracted edge, any other value one put by the user.
  std::vector<int64_t> found;
  bool has_found = false;

  // Indexed like kResultSettingItems, which ties each control to its item number.
  std::array<std::optional<double>, kResultSettingCount> controls;
  std::optional<double> low, high, threshold_mode, threshold_type, scale_x, scale_y, smoothness;
  std::optional<int64_t> filter_type, data_mode, engine_flag;

  bool attributes_read = false;
  std::array<StagedSlot, 2> slots;  // magnitude, angle
  StagedAttribute angles;
  StagedAttribute magnitudes;

  bool approximation_read = false;
  int64_t vertex_count = 0;
  std::vector<int64_t> vertex_edgels;
  std::vector<int64_t> vertex_edges;
  std::vector<int64_t> closures;

  // Width, height, band count and data type of the source image copy, in this order.
  std::array<std::optional<int64_t>, 4> copy_words;
  StagedBuffer source_image;

  // Whether the stream turns a save control (19, 98 or 99) on.
  bool SaveEnabled(uint64_t control) const {
    for (size_t i = 0; i < kResultSettingCount; ++i)
      if (kResultSettingItems[i].control == control) return controls[i] && *controls[i] == kEnable;
    return false;
  }
};

// The image and parameter words of one saved slot; false for an image whose recorded
// size does not fit inside the stored buffer.
bool ReadStagedSlot(ExchangeStream& stream, uint32_t base, StagedSlot& slot) {
  // A slot without an image is normal and passes; only an error of the stream itself refuses it.
  if (!ExchangeImageBuffer(stream, slot.buffer.id, base | 22) || slot.buffer.id == 0) return stream.error() == 0;
  int64_t* words[6] = {&slot.words.data_type, &slot.words.width,      &slot.words.height,
                       &slot.words.attribute, &slot.words.band_count, nullptr};
  int64_t flag = 0;
  // Items 23 to 27 are the parameter words and 28 the padding flag. An absent word keeps its
  // initial value and is then judged by the size test below.
  for (uint32_t i = 0; i < 6; ++i) ExchangeInt64(stream, i < 5 ? *words[i] : flag, base | (23 + i));
  slot.words.padding = flag == 1 ? 1 : 0;
  const ZavId id = static_cast<ZavId>(slot.buffer.id);
  const int64_t width = ZavBufferInquire(id, ZAV_BUFFER_SIZE_X, nullptr);
  const int64_t height = ZavBufferInquire(id, ZAV_BUFFER_SIZE_Y, nullptr);
  if (width == slot.words.width && height == slot.words.height) return true;
  slot.needs_child = true;
  // A buffer of 640 x 480 with a recorded 600 x 480 passes and needs a child; a recorded 700 x 480
  // is refused.
  return slot.words.width >= 1 && slot.words.height >= 1 && slot.words.width <= width && slot.words.height <= height;
}

// Sum of non-negative counts; false on a negative count or an overflowing sum.
bool SumCounts(const std::vector<int64_t>& counts, int64_t& sum) {
  sum = 0;
  for (int64_t c : counts)
    if (c < 0 || !CheckedAdd(sum, c, &sum)) return false;
  return true;
}

bool ReadEdges(ExchangeStream& stream, StagedResult& s) {
  // No count item means no edges; the arrays then stay unread and empty.
  s.edge_count = ReadInt64(stream, 6).value_or(0);
  if (s.edge_count == 0) return true;
  // The results of these reads are not looked at: an array that failed to arrive has the wrong
  // size and is caught below.
  ReadArray(stream, 20, s.counts);
  ReadArray(stream, 21, s.labels);
  ReadArray(stream, 8, s.pixel);
  s.has_world = ReadArray(stream, 102, s.world);
  s.has_found = ReadArray(stream, 51, s.found);
  const size_t m = static_cast<size_t>(s.edge_count);
  int64_t total = 0;
  // The negative test comes first because m would be a huge number for a negative count.
  if (s.edge_count < 0 || s.counts.size() != m || s.labels.size() != m || !SumCounts(s.counts, total)) return false;
  // Bounding the total by half the largest integer keeps 2 * total from overflowing before the
  // comparison.
  if (total > INT64_MAX / 2 || s.pixel.size() != static_cast<size_t>(2 * total)) return false;
  if (s.has_world && s.world.size() != s.pixel.size()) return false;
  // Coordinates are numbers: a NaN or an infinity would reach every measure and drawing, and
  // DXF has no text for either.
  const auto finite = [](const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double c) { return std::isfinite(c); });
  };
  if (!finite(s.pixel) || !finite(s.world)) return false;
  // Two layouts are accepted, one entry per edge or one per included label, which is why the
  // included labels must have been read before.
  if (s.has_found && s.found.size() != m && s.found.size() != s.included_labels.size()) return false;
  std::unordered_set<int64_t> seen;
  for (int64_t label : s.labels)
    if (label < 1 || label > s.edge_count + kLabelSlack || !seen.insert(label).second) return false;
  return true;
}

// Edgel count of each stored edge by label.
std::unordered_map<int64_t, int64_t> CountsByLabel(const StagedResult& s) {
  std::unordered_map<int64_t, int64_t> counts;
  for (size_t i = 0; i < s.labels.size(); ++i) counts.emplace(s.labels[i], s.counts[i]);
  return counts;
}

// A listed edge that exists must list exactly its edgel count of values.
bool ReadAttribute(ExchangeStream& stream, uint32_t first_item, const std::unordered_map<int64_t, int64_t>& counts,
                   StagedAttribute& a) {
  ReadArray(stream, first_item, a.labels);
  ReadArray(stream, first_item + 1, a.counts);
  ReadArray(stream, first_item + 2, a.values);
  int64_t total = 0;
  // Both lists must agree and the values must fill the counts exactly, so that ApplyAttribute can
  // walk them without bounds tests.
  if (a.labels.size() != a.counts.size() || !SumCounts(a.counts, total) ||
      a.values.size() != static_cast<size_t>(total))
    return false;
  for (size_t i = 0; i < a.labels.size(); ++i) {
    const auto edge = counts.find(a.labels[i]);
    // A label without a stored edge is tolerated here, and its values are stepped over when
    // applied.
    if (edge != counts.end() && edge->second != a.counts[i]) return false;
  }
  return true;
}

bool ReadApproximation(ExchangeStream& stream, StagedResult& s) {
  s.approximation_read = true;
  s.vertex_count = ReadInt64(stream, 61).value_or(0);
  // Without edges no vertex can have a valid position, so only a count of 0 passes.
  if (s.edge_count == 0) return s.vertex_count == 0;
  ReadArray(stream, 64, s.vertex_edgels);
  ReadArray(stream, 65, s.vertex_edges);
  ReadArray(stream, 60, s.closures);
  const size_t v = static_cast<size_t>(s.vertex_count);
  if (s.vertex_count < 0 || s.vertex_edgels.size() != v || s.vertex_edges.size() != v) return false;
  // The closure list may be missing, in which case no edge is closed; otherwise it has one entry
  // per edge, not per vertex.
  if (!s.closures.empty() && s.closures.size() != static_cast<size_t>(s.edge_count)) return false;
  for (size_t i = 0; i < v; ++i) {
    const int64_t edge = s.vertex_edges[i];
    // The edge is tested first because its value indexes counts in the next check. An edge of 5
    // edgels accepts edgel indices 0 to 4.
    if (edge < 0 || edge >= s.edge_count) return false;
    const int64_t edgel = s.vertex_edgels[i];
    if (edgel < 0 || edgel >= s.counts[static_cast<size_t>(edge)]) return false;
  }
  return true;
}

bool ReadSettings(ExchangeStream& stream, StagedResult& s) {
  for (size_t i = 0; i < kResultSettingCount; ++i) s.controls[i] = ReadDouble(stream, kResultSettingItems[i].item);
  s.low = ReadDouble(stream, 14);
  s.high = ReadDouble(stream, 15);
  s.threshold_mode = ReadDouble(stream, 47);
  s.threshold_type = ReadDouble(stream, 48);
  s.scale_x = ReadDouble(stream, 49);
  s.scale_y = ReadDouble(stream, 50);
  s.filter_type = ReadInt64(stream, 16);
  s.smoothness = ReadDouble(stream, 17);
  s.data_mode = ReadInt64(stream, 18);
  s.engine_flag = ReadInt64(stream, 37);
  // A maximum neighbour count the control would refuse sizes no answer a caller can hold.
  for (size_t i = 0; i < kResultSettingCount; ++i) {
    if (kResultSettingItems[i].control == kNeighbourMaximumControl && s.controls[i] &&
        !NeighbourMaximumAccepted(*s.controls[i]))
      return false;
  }
  // The edge set's inverse scales are their reciprocals.
  const auto usable_scale = [](const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v > 0.0); };
  // An absent scale passes and keeps the result's initial value, but a stored 0 would make the
  // reciprocal infinite.
  return usable_scale(s.scale_x) && usable_scale(s.scale_y);
}

bool ReadStaged(ExchangeStream& stream, StagedResult& s) {
  s.kind = ReadInt64(stream, 2);
  s.subtype_code = ReadInt64(stream, 58);
  const int64_t included = ReadInt64(stream, 4).value_or(0);
  // A count of 0 leaves the label array unread. A negative count turns into a huge size and cannot
  // match.
  if (included != 0 &&
      (!ReadArray(stream, 5, s.included_labels) || s.included_labels.size() != static_cast<size_t>(included)))
    return false;
  // The settings are read before the optional sections because SaveEnabled looks into the controls
  // they fill.
  if (!ReadEdges(stream, s) || !ReadSettings(stream, s)) return false;
  if (s.SaveEnabled(19) || s.SaveEnabled(98) || s.SaveEnabled(99)) {
    s.attributes_read = true;
    if (!ReadStagedSlot(stream, kMagnitudeSlotBase, s.slots[0]) || !ReadStagedSlot(stream, kAngleSlotBase, s.slots[1]))
      return false;
    const auto counts = CountsByLabel(s);
    if (!ReadAttribute(stream, 52, counts, s.angles) || !ReadAttribute(stream, 55, counts, s.magnitudes)) return false;
  }
  // Control 99 also turned on the attribute section above, so the approximation is never read
  // without it.
  if (s.SaveEnabled(99) && !ReadApproximation(stream, s)) return false;
  for (uint32_t i = 0; i < 4; ++i) s.copy_words[i] = ReadInt64(stream, 10 + i);
  ExchangeImageBuffer(stream, s.source_image.id, Tag(9));
  // An item of the wrong kind or a record that does not fit the stream is an error of
  // the stream: refused as a whole.
  return stream.error() == kStreamNoError;
}

// ---- applying a checked stream ----

// Live position of each edge by label (labels are distinct in a checked stream).
std::unordered_map<int64_t, int64_t> PositionsByLabel(EdgeSet& set) {
  std::unordered_map<int64_t, int64_t> positions;
  const int64_t n = GetLiveEdgeCount(set);
  positions.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) positions.emplace(GetLiveEdge(set.pool, i).label, i);
  return positions;
}

void ApplyEdgeType(EdgeResult& result, const StagedResult& s) {
  // A stream without a kind item is taken as contours.
  uint32_t type = kEdgeTypeContour;
  uint32_t subtype = 2;
  if (s.kind && *s.kind == kCrestKindCode) {
    type = kEdgeTypeCrest;
    const int64_t code = s.subtype_code.value_or(2);
    // Crest subtypes other than 0 and 1 become 2: a stored code of 7 gives 2, as does a missing
    // one.
    subtype = code == 0 || code == 1 ? static_cast<uint32_t>(code) : 2;
  } else if (s.kind && *s.kind != kContourKindCode) {
    type = kEdgeTypeNone;
  }
  SetResultEdgeType(result, type, subtype, false);
}

void ApplyEdges(EdgeResult& result, const StagedResult& s) {
  EdgeSet& set = *result.edge_set;
  ClearEdgeSet(set);
  // Neutral until ApplySettings puts in the reciprocals of the stored extraction scales, if there
  // are any.
  set.inverse_scale_x = 1.0;
  set.inverse_scale_y = 1.0;
  // n (x, y) pairs from the offset of an array of doubles.
  const auto fill = [](EdgelArray& edgels, const std::vector<double>& pairs, int64_t offset, int64_t n) {
    edgels.Resize(n, false);
    for (int64_t k = 0; k < n; ++k)
      edgels[k] = {pairs[static_cast<size_t>(2 * (offset + k))], pairs[static_cast<size_t>(2 * (offset + k) + 1)]};
  };
  int64_t offset = 0;
  int64_t largest = 0;
  for (int64_t i = 0; i < s.edge_count; ++i) {
    const int64_t n = s.counts[static_cast<size_t>(i)];
    EdgeRecord& edge = NewEdge(set);
    // The stored label replaces the one NewEdge gave, since the included list and the attributes
    // refer to it.
    edge.label = s.labels[static_cast<size_t>(i)];
    largest = std::max(largest, edge.label);
    fill(edge.pixel_edgels, s.pixel, offset, n);
    if (s.has_world) fill(edge.MakeWorldEdgels(), s.world, offset, n);
    offset += n;
  }
  if (s.has_found) {
    // One entry per edge, or one per included edge in included order.
    const bool per_edge = s.found.size() == static_cast<size_t>(s.edge_count);
    const auto positions = per_edge ? std::unordered_map<int64_t, int64_t>{} : PositionsByLabel(set);
    for (size_t j = 0; j < s.found.size(); ++j) {
      int64_t position = static_cast<int64_t>(j);
      if (!per_edge) {
        const auto found = positions.find(s.included_labels[j]);
        // An included label that names no stored edge has no flag to set, but its entry still
        // takes up index j.
        if (found == positions.end()) continue;
        position = found->second;
      }
      GetLiveEdge(set.pool, position).put = s.found[j] == 1 ? kEdgeExtracted : kEdgePutByUser;
    }
  }
  // New edges must not take a label in use: stored labels 2, 9 and 4 make 10 the next one.
  set.next_label = largest + 1;
}

void ApplySelection(EdgeResult& result, const StagedResult& s) {
  EdgeSet& set = *result.edge_set;
  // Starts with no edge included, so that only the listed labels end up selected. Listed labels
  // without an edge have no effect.
  ExcludeEdges(set, kAllEdges);
  const std::unordered_set<int64_t> included(s.included_labels.begin(), s.included_labels.end());
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i)
    if (included.count(GetLiveEdge(set.pool, i).label) != 0) SetEdgeIncluded(set, i, true);
}

void ApplySettings(EdgeResult& result, const StagedResult& s) {
  for (size_t i = 0; i < kResultSettingCount; ++i) {
    if (!s.controls[i]) continue;
    double value = *s.controls[i];
    // Setting goes through the result's own access, so its rules for values apply to stored ones
    // as well. A refused value does not make the restore fail.
    AccessResultValue(result, kResultSettingItems[i].control, kDefaultIndex, &value, nullptr, kResultSet, false);
  }
  if (s.low) result.last_low_threshold = *s.low;
  if (s.high) result.last_high_threshold = *s.high;
  const auto in_range = [](const std::optional<double>& v, double top) {
    // Only whole numbers from 0 to top pass, so the conversion to unsigned is exact; 2.5 or a NaN
    // leaves the member as it was.
    return v && *v >= 0.0 && *v <= top && *v == std::floor(*v);
  };
  if (in_range(s.threshold_mode, 6.0)) result.last_threshold_mode = static_cast<uint32_t>(*s.threshold_mode);
  if (in_range(s.threshold_type, 2.0)) result.last_threshold_type = static_cast<uint32_t>(*s.threshold_type);
  EdgeSet& set = *result.edge_set;
  if (s.scale_x) {
    result.extraction_scale_x = *s.scale_x;
    // ReadSettings has made sure the scale is finite and positive. A scale of 2 gives 0.5.
    set.inverse_scale_x = 1.0 / *s.scale_x;
  }
  if (s.scale_y) {
    result.extraction_scale_y = *s.scale_y;
    set.inverse_scale_y = 1.0 / *s.scale_y;
  }
  if (s.filter_type) result.last_filter_type = static_cast<uint32_t>(*s.filter_type);
  if (s.smoothness) result.last_smoothness = *s.smoothness;
  if (s.data_mode) result.last_data_mode = static_cast<uint32_t>(*s.data_mode);
  if (s.engine_flag) result.last_engine_flag = *s.engine_flag != 0 ? 1 : 0;
}

void ApplySlot(EdgeResult& result, StagedSlot& staged, int slot) {
  if (staged.buffer.id == 0) return;
  const size_t i = static_cast<size_t>(slot);
  result.image_slot_parameters[i] = staged.words;
  // From here on the result owns the buffer, whether or not a child can be made from it.
  const uint64_t buffer = staged.buffer.Take();
  if (staged.needs_child) {
    // The parent is kept beside the child because the child is only a view into its memory.
    result.image_slot_parents[i] = buffer;
    ZavId child = 0;
    ZavBufferChild2d(static_cast<ZavId>(buffer), 0, 0, staged.words.width, staged.words.height, &child);
    result.image_slot_buffers[i] = static_cast<uint64_t>(child);
  } else {
    result.image_slot_buffers[i] = buffer;
  }
  // A child the core library could not make leaves the slot without an image.
  result.image_slot_states[i] = result.image_slot_buffers[i] != 0 ? 2 : 0;
}

void ApplyAttribute(EdgeSet& set, const std::unordered_map<int64_t, int64_t>& positions, const StagedAttribute& a,
                    int slot, int32_t content) {
  int64_t offset = 0;
  for (size_t i = 0; i < a.labels.size(); ++i) {
    const int64_t n = a.counts[i];
    const auto found = positions.find(a.labels[i]);
    if (found != positions.end()) {
      const int64_t position = found->second;
      const double* first = a.values.data() + offset;
      GetLiveEdge(set.pool, position).EnsureAttributes().slots[static_cast<size_t>(slot)].assign(first, first + n);
      set.attribute_slot_contents[static_cast<size_t>(slot)] = content;
    }
    // Also advanced for labels without an edge. With counts 2, 3 and 4 and the second label
    // unknown, the third edge still starts at value 5.
    offset += n;
  }
}

void ApplyAttributes(EdgeResult& result, StagedResult& s) {
  result.item_requests[kItemEdgelMagnitudes] = 1;
  result.item_requests[kItemEdgelAngles] = 1;
  // Only some, because the stream may list values for a part of the edges.
  result.item_states[kItemEdgelMagnitudes] = kItemSome;
  result.item_states[kItemEdgelAngles] = kItemSome;
  EdgeSet& set = *result.edge_set;
  // The slots are reset before they are filled; done afterwards it would throw away the values
  // just restored.
  ResetEdgelAttributeSlots(set, false);
  ApplySlot(result, s.slots[0], kSlotMagnitude);
  ApplySlot(result, s.slots[1], kSlotAngle);
  const auto positions = PositionsByLabel(set);
  ApplyAttribute(set, positions, s.angles, kAttributeSlotAngle, kAttributeAngles);
  ApplyAttribute(set, positions, s.magnitudes, kAttributeSlotMagnitude, kAttributeMagnitudes);
}

// Vertices come in groups of one edge each; consecutive vertices of a group make its
// segments, and a closed edge also gets the segment from its last vertex back to its
// first (the last group too).
void ApplyApproximation(EdgeResult& result, const StagedResult& s) {
  RebuildEdgeLists(result);
  for (int item : {10, 11, 16, 17}) result.item_requests[static_cast<size_t>(item)] = 1;
  // Without vertices the requests above stay set, but approximation itself is not turned on.
  if (s.vertex_count != 0) {
    result.approximation_tolerance = 50.0;
    result.approximation_units = kUnitsPixel;
    result.approximation_on = 1;
    SetApproximationState(result, kItemAll);
  }
  EdgeSet& set = *result.edge_set;
  const size_t v = static_cast<size_t>(s.vertex_count);
  for (size_t first = 0; first < v;) {
    // Finds the end of the run with the same edge, so an edge's vertices must be adjacent. Edges
    // 0, 0, 0, 1, 1 with edgels 0, 4, 9, 0, 5 give 0-4 and 4-9 for the first and 0-5 for the
    // second; if the first is closed, 9-0 is added.
    size_t last = first;
    while (last + 1 < v && s.vertex_edges[last + 1] == s.vertex_edges[first]) ++last;
    const int64_t position = s.vertex_edges[first];
    EdgeRecord& edge = GetLiveEdge(set.pool, position);
    // These come from ApplySettings, which therefore has to run before this step.
    edge.scale_x = result.extraction_scale_x;
    edge.scale_y = result.extraction_scale_y;
    edge.approximation = std::make_unique<ChainApproximation>();
    const auto add = [&edge](int64_t from, int64_t to) { RestoreApproximationSegment(edge, from, to); };
    for (size_t k = first; k < last; ++k) add(s.vertex_edgels[k], s.vertex_edgels[k + 1]);
    const bool closed = !s.closures.empty() && s.closures[static_cast<size_t>(position)] == 1;
    // A lone vertex gets no closing segment, as it would run from the vertex to itself.
    if (closed && last > first) add(s.vertex_edgels[last], s.vertex_edgels[first]);
    first = last + 1;
  }
  // Size and closure are computed again by the post-processing that follows the read.
  result.requested_features[kFeatureSize] = 1;
  result.requested_features[kFeatureClosure] = 1;
}

// With the source-image save control on and no image stored, the result gets a blank
// 8-bit copy that covers its edgels.
void MakeBlankSourceCopy(EdgeResult& result) {
  // Rebuilds the edge lists first, because the extents below are statistics over the included
  // edges.
  ResetComputedData(result);
  const auto extent = [&](uint64_t type) {
    int64_t largest = 0;
    AccessResultValue(result, type | kMaximumStatistic | kInt64Request, kIndexIncluded, &largest, nullptr, kResultGet,
                      false);
    // A largest coordinate of 99 gives 101. The lower bound of 1 keeps the size valid when all
    // coordinates are negative, and the saturating sum keeps a huge one from wrapping round.
    return std::max<int64_t>(SaturatingAdd(largest, int64_t{2}), 1);
  };
  ImageCopyRecord& copy = result.source_copy;
  copy.band_count = 1;
  copy.data_type = 8;
  copy.width = extent(65);
  copy.height = extent(144);
  ZavId buffer = 0;
  ZavBufferAlloc2d(static_cast<ZavId>(result.system_id), copy.width, copy.height, 8, 20, &buffer);
  // When the allocation fails there is nothing to clear, and the record keeps its size with no
  // buffer.
  if (buffer != 0) ZavBufferClear(buffer, 0.0);
  copy.buffer = static_cast<uint64_t>(buffer);
}

void ApplySourceCopy(EdgeResult& result, StagedResult& s) {
  ImageCopyRecord& copy = result.source_copy;
  int64_t* words[4] = {&copy.width, &copy.height, &copy.band_count, &copy.data_type};
  for (size_t i = 0; i < 4; ++i)
    if (s.copy_words[i]) *words[i] = *s.copy_words[i];
  copy.buffer = s.source_image.Take();
  // Runs after the stored words are copied, so the size of the blank image replaces them.
  if (result.save_controls[0] == kEnable && copy.buffer == 0) MakeBlankSourceCopy(result);
}

// The point of no return: the old contents go first, and no step after that reports failure. Edges
// come before everything that looks them up, and the settings before the approximation, which uses
// the extraction scales.
void Apply(EdgeResult& result, StagedResult& s) {
  ReleaseResultImages(result);
  InitResultMembers(result);
  ApplyEdgeType(result, s);
  if (s.edge_count != 0) ApplyEdges(result, s);
  ApplySelection(result, s);
  ApplySettings(result, s);
  if (s.attributes_read) ApplyAttributes(result, s);
  if (s.approximation_read) ApplyApproximation(result, s);
  ApplySourceCopy(result, s);
}

std::unique_ptr<ExchangeStream> OpenMemoryReadStream(void* block) {
  std::unique_ptr<ExchangeStream> stream =
      ConstructMemoryExchangeStream(block, kStreamRead, kEdgeStreamType, kResultHeaderCurrent, kStreamDefaultVersion);
  // The current header is tried first, then the 75 one. If both fail, the stream is returned with
  // its error set, and CheckResultStream turns it down.
  if (stream->error() != kStreamNoError)
    stream = ConstructMemoryExchangeStream(block, kStreamRead, kEdgeStreamType, kResultHeader75, kStreamDefaultVersion);
  return stream;
}

// The included edges in the order the stream lists them, which is the order the caller
// saw (a sort order, say): the reader rebuilt them in pool order, and the sort keys are
// not part of the stream.
void FollowStoredOrder(EdgeResult& result, const std::vector<int64_t>& stored) {
  std::unordered_map<int64_t, int64_t> position_of;
  for (size_t i = 0; i < result.included_labels.size(); ++i)
    position_of.emplace(result.included_labels[i], result.included_positions[i]);
  std::vector<int64_t> positions;
  std::vector<int64_t> labels;
  for (int64_t label : stored) {
    const auto found = position_of.find(label);
    if (found == position_of.end()) continue;
    positions.push_back(found->second);
    labels.push_back(label);
    // Erasing makes a label listed twice count once, and what is left in the map are the edges the
    // list did not name.
    position_of.erase(found);
  }
  // Anything the list did not name keeps its place after the listed edges.
  for (size_t i = 0; i < result.included_labels.size(); ++i) {
    // Rebuilt labels 1, 2, 3 with a stored list of 3, 1 end as 3, 1, 2.
    if (position_of.count(result.included_labels[i]) == 0) continue;
    positions.push_back(result.included_positions[i]);
    labels.push_back(result.included_labels[i]);
  }
  // Both lists are replaced together, as entry i of each must describe the same edge.
  result.included_positions = std::move(positions);
  result.included_labels = std::move(labels);
}

bool ReadInto(EdgeResult& result, ExchangeStream* stream, std::vector<int64_t>* stored_order) {
  if (!CheckResultStream(stream)) return false;
  // Must be attached before the first item is read.
  AttachEdgeVersionTranslator(*stream);
  StagedResult staged;
  if (!ReadStaged(*stream, staged)) return false;
  // Up to this call the result is untouched, so every false return leaves it as it was.
  Apply(result, staged);
  // Moved out only now because ApplySelection still needed the labels.
  if (stored_order != nullptr) *stored_order = std::move(staged.included_labels);
  return true;
}

bool Finish(EdgeResult& result, ExchangeStream* stream, int64_t* byte_size) {
  std::vector<int64_t> stored_order;
  if (!ReadInto(result, stream, &stored_order)) return false;
  // Also clears the gap-filling request, so the call below does not fill gaps in edges that were
  // stored as finished.
  ResetComputedData(result);
  PostProcessResult(result, 0);
  // Has to come last, since the post-processing sorts the edges and would undo the stored order.
  FollowStoredOrder(result, stored_order);
  if (byte_size != nullptr) *byte_size = GetStreamByteSize(*stream);
  return true;
}

}  // namespace

// Tells whether the stream can be read as a result: present, without error and with a matching
// object name. A stream without a name is accepted too.
bool CheckResultStream(const ExchangeStream* stream) {
  if (stream == nullptr || stream->error() != kStreamNoError) return false;
  if (!MatchStreamObjectName(const_cast<ExchangeStream&>(*stream), kResultObjectName, kResultNameTag)) return false;
  return stream->object_name().empty() || stream->object_name() == kResultObjectName;
}

// Puts in the stored contents only. World edgels, features and order are not brought up to date
// here, so the caller has to run ResetComputedData and PostProcessResult.
bool ReadResultStream(EdgeResult& result, ExchangeStream* stream) { return ReadInto(result, stream, nullptr); }

std::unique_ptr<ExchangeStream> OpenResultReadStream(const wchar_t* file_name) {
  std::unique_ptr<ExchangeStream> stream =
      ConstructFileExchangeStream(file_name, kStreamRead, kEdgeStreamType, kResultHeaderCurrent, kStreamDefaultVersion);
  // Same fallback as for memory streams; the caller must test the returned stream for an error
  // before reading.
  if (stream->error() != kStreamNoError)
    stream =
        ConstructFileExchangeStream(file_name, kStreamRead, kEdgeStreamType, kResultHeader75, kStreamDefaultVersion);
  return stream;
}

// The source is a wide-character file name for the two file stream types and a memory block for
// any other type, so a wrong type makes the pointer be read as the wrong thing. byte_size may be
// null and is written only on success.
bool RestoreResultFromStream(EdgeResult& result, void* source, int64_t stream_type, int64_t* byte_size) {
  if (source == nullptr) return false;
  std::unique_ptr<ExchangeStream> stream = stream_type == kResultStreamFile || stream_type == kResultStreamFileDefault
                                               ? OpenResultReadStream(static_cast<const wchar_t*>(source))
                                               : OpenMemoryReadStream(source);
  return Finish(result, stream.get(), byte_size);
}

bool RestoreResultFromFile(EdgeResult& result, const wchar_t* file_name) {
  if (file_name == nullptr) return false;
  std::unique_ptr<ExchangeStream> stream = OpenResultReadStream(file_name);
  return Finish(result, stream.get(), nullptr);
}

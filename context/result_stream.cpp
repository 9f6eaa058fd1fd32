// Writing a result as a tagged exchange stream, and the records of its saved images.
#include "context/result_stream.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "context/context_persistence.h"
#include "result/edge_extent.h"
#include "framework/exchange_stream_file.h"
#include "framework/exchange_stream_memory.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "context/result_vocabulary.h"

namespace {

// Serializes a result into a tagged stream held in a file or in memory, or only counts the bytes
// it would take. The save entry opens the stream, writes the object name, then the items, and
// returns the byte size, or 0 on failure. Most values are pulled through the result accessor,
// which works on the included edges and the current output units. Both are therefore changed for a
// while during the writing and put back afterwards, so the result must not be used elsewhere while
// a save is running.
constexpr uint64_t kInt64Request = 0x8000000000;
constexpr uint64_t kDoubleRequest = 0x5000000000;
constexpr int64_t kDefaultIndex = 0x10000000;
// Save controls are compared with this value by exact equality, so any other number counts as not
// enabled.
constexpr double kEnable = -9997.0;
constexpr uint64_t kPackedEdgelPositions = 0x200D1;  // (x, y) pairs of type 209

// Puts the item number in the low 16 bits under a fixed prefix: item 7 becomes 0xFFFF0007.
constexpr uint32_t Tag(uint32_t k) { return 0xFFFF0000u | k; }

// The value starts at 0, so a request that writes nothing reads as 0.
int64_t GetInt64(EdgeResult& result, uint64_t type, int64_t index) {
  int64_t value = 0;
  AccessResultValue(result, type | kInt64Request, index, &value, nullptr, kResultGet, false);
  return value;
}

double GetDouble(EdgeResult& result, uint64_t type, int64_t index) {
  double value = 0.0;
  AccessResultValue(result, type | kDoubleRequest, index, &value, nullptr, kResultGet, false);
  return value;
}

// The accessor receives a pointer but no length, so count must already cover all it will write for
// the included edges. Callers query the matching total first and must not change the selection or
// units in between.
std::vector<int64_t> GetInt64Array(EdgeResult& result, uint64_t type, int64_t count) {
  std::vector<int64_t> values(static_cast<size_t>(count), 0);
  if (count > 0)
    AccessResultValue(result, type | kInt64Request, kIndexIncluded, values.data(), nullptr, kResultGet, false);
  return values;
}

std::vector<double> GetDoubleArray(EdgeResult& result, uint64_t type, int64_t count) {
  std::vector<double> values(static_cast<size_t>(count), 0.0);
  if (count > 0)
    AccessResultValue(result, type | kDoubleRequest, kIndexIncluded, values.data(), nullptr, kResultGet, false);
  return values;
}

void WriteInt64(ExchangeStream& stream, uint32_t k, int64_t value) { ExchangeInt64(stream, value, Tag(k)); }
void WriteDouble(ExchangeStream& stream, uint32_t k, double value) { ExchangeDouble(stream, value, Tag(k)); }
void WriteArray(ExchangeStream& stream, uint32_t k, std::vector<int64_t> values) {
  ExchangeInt64Array(stream, values, Tag(k));
}
void WriteArray(ExchangeStream& stream, uint32_t k, std::vector<double> values) {
  ExchangeDoubleArray(stream, values, Tag(k));
}

// Version 7.5 and below take the older header, 8.0 takes the current one, and 9.0 or above gets a
// null header.
const char* HeaderForVersion(double version) {
  if (version <= 7.5) return kResultHeader75;
  return version < 9.0 ? kResultHeaderCurrent : nullptr;
}

// Any destination type other than file or memory ends in a counting stream without a buffer, so a
// size request runs through the same writing code as a real save.
std::unique_ptr<ExchangeStream> MakeWriteStream(const void* destination, int64_t destination_type, double version) {
  const char* header = HeaderForVersion(version);
  if (destination_type == kResultStreamFile || destination_type == kResultStreamFileDefault)
    return ConstructFileExchangeStream(static_cast<const wchar_t*>(destination), kStreamWrite, kEdgeStreamType, header,
                                       version);
  if (destination_type == kResultStreamMemory) {
    // A null stream makes the save return 0 before anything is written.
    if (destination == nullptr) return nullptr;
    return ConstructMemoryExchangeStream(const_cast<void*>(destination), kStreamWrite, kEdgeStreamType, header,
                                         version);
  }
  return ConstructMemoryExchangeStream(nullptr, kStreamCount, kEdgeStreamType, header, version);
}

// The writer reads every edge through the accessor's included list, so while it runs
// every edge is included in pool order; afterwards the caller's selection, lists, sort
// order and edgel view come back exactly as they were.
class EveryEdgeIncluded {
 public:
  // Takes the complete snapshot first and only then includes all edges, because the inclusion and
  // the rebuild of the lists overwrite what is being saved.
  explicit EveryEdgeIncluded(EdgeResult& result) : result_(result), set_(*result.edge_set) {
    const int64_t n = GetLiveEdgeCount(set_);
    flags_.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) flags_.push_back(GetLiveEdge(set_.pool, i).included);
    set_included_ = set_.included_count;
    view_ = set_.view;
    positions_ = result.included_positions;
    labels_ = result.included_labels;
    label_map_ = result.label_map;
    excluded_ = result.excluded_positions;
    included_count_ = result.included_count;
    edgel_total_ = result.included_edgel_total;
    change_counter_ = result.change_counter;
    IncludeEdges(set_, kAllEdges);
    RebuildEdgeLists(result);
  }
  // Flags are put back by position in the live edge order, so no edge may be added, removed or
  // reordered while this object exists.
  ~EveryEdgeIncluded() {
    for (size_t i = 0; i < flags_.size(); ++i) GetLiveEdge(set_.pool, static_cast<int64_t>(i)).included = flags_[i];
    set_.included_count = set_included_;
    SelectEdgelView(set_, view_);
    result_.included_positions = std::move(positions_);
    result_.included_labels = std::move(labels_);
    result_.label_map = std::move(label_map_);
    result_.excluded_positions = std::move(excluded_);
    result_.included_count = included_count_;
    result_.included_edgel_total = edgel_total_;
    // Restored last, so the temporary inclusion does not show up as a change of the result.
    result_.change_counter = change_counter_;
  }
  // A copy would restore the same result a second time on its own destruction, so copying is ruled
  // out.
  EveryEdgeIncluded(const EveryEdgeIncluded&) = delete;
  EveryEdgeIncluded& operator=(const EveryEdgeIncluded&) = delete;

 private:
  EdgeResult& result_;
  EdgeSet& set_;
  std::vector<uint8_t> flags_;
  int64_t set_included_ = 0;
  uint32_t view_ = kEdgelViewPixel;
  std::vector<int64_t> positions_;
  std::vector<int64_t> labels_;
  std::vector<int64_t> label_map_;
  std::vector<int64_t> excluded_;
  int64_t included_count_ = 0;
  int64_t edgel_total_ = 0;
  uint64_t change_counter_ = 0;
};

bool IsCalibrated(const EdgeResult& result) {
  return ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) != 0;
}

// Without a calibration the world edgels are plain copies of the pixel ones; they are
// dropped rather than saved twice.
void DropUncalibratedWorldEdgels(EdgeResult& result, bool calibrated) {
  EdgeSet& set = *result.edge_set;
  // Explicit world units keep the copies, since the position writer will then save a world array
  // even without a calibration.
  if (result.output_units == kUnitsWorld || calibrated || set.view != kEdgelViewWorld) return;
  const int64_t n = GetLiveEdgeCount(set);
  // The first live edge stands for the whole set when testing whether world edgels are present.
  if (n == 0 || !GetLiveEdge(set.pool, 0).HasWorldEdgels()) return;
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    edge.DropWorldEdgels();
    // The current view may still point at the edgels just dropped, so it is moved to the pixel
    // ones.
    edge.current_view = &edge.pixel_edgels;
  }
}

// The accessor returns coordinates in the result's output units, so the units are switched to get
// pixel positions for item 8 and then world positions for item 102. Without saved world positions
// the units stay as they are and item 102 is not written.
void WriteEdgelPositions(EdgeResult& result, ExchangeStream& stream, bool world_saved) {
  const int64_t units = result.output_units;
  const int64_t total = GetInt64(result, 56, kIndexIncluded);
  WriteInt64(stream, 7, total);
  if (world_saved) result.output_units = kUnitsPixel;
  // Each edgel takes two doubles, x then y, so 3 edgels need an array of 6.
  WriteArray(stream, 8, GetDoubleArray(result, kPackedEdgelPositions, 2 * total));
  if (world_saved) {
    result.output_units = kUnitsWorld;
    // The total is asked for again under world units, so the array is sized by the same units it
    // is read in.
    const int64_t world_total = GetInt64(result, 56, kIndexIncluded);
    WriteArray(stream, 102, GetDoubleArray(result, kPackedEdgelPositions, 2 * world_total));
  }
  result.output_units = units;
}

// Labels, edgel counts and values of the edges whose attribute slot holds values. The
// values are the slot's own (0 past its end), as the accessor reads them, so an edge is
// written whatever the item's state.
void WriteAttribute(EdgeResult& result, ExchangeStream& stream, int slot, uint32_t first_item) {
  EdgeSet& set = *result.edge_set;
  std::vector<int64_t> labels;
  std::vector<int64_t> counts;
  std::vector<double> values;
  for (int64_t position : result.included_positions) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, position);
    // Edges without values are left out of all three arrays, which is why the labels are written
    // along with the counts.
    if (!edge.attributes || edge.attributes->slots[static_cast<size_t>(slot)].empty()) continue;
    const std::vector<double>& stored = edge.attributes->slots[static_cast<size_t>(slot)];
    const int64_t n = edge.EdgelCount();
    labels.push_back(edge.label);
    counts.push_back(n);
    // The count comes from the edge, not from the slot: with 5 edgels and 3 stored values, the 3
    // are followed by two zeros, and surplus stored values are cut off.
    for (int64_t i = 0; i < n; ++i)
      values.push_back(i < static_cast<int64_t>(stored.size()) ? stored[static_cast<size_t>(i)] : 0.0);
  }
  // The three arrays take consecutive items, 52 to 54 for angles and 55 to 57 for magnitudes.
  // Values of all listed edges lie end to end, so a reader needs the counts to split them. Empty
  // arrays are written too.
  WriteArray(stream, first_item, std::move(labels));
  WriteArray(stream, first_item + 1, std::move(counts));
  WriteArray(stream, first_item + 2, std::move(values));
}

// Size and closure of each edge for the approximation items, taken from the edges
// themselves: the size and closure features may be computed for some edges only (a
// restored result computes them for its included edges), and a reader puts back the
// closing segment of every edge flagged closed.
void WriteSizesAndClosures(EdgeResult& result, ExchangeStream& stream, int64_t edges) {
  std::vector<int64_t> sizes(static_cast<size_t>(edges), 0);
  std::vector<int64_t> closures(static_cast<size_t>(edges), 0);
  // Bounds the loop by both lengths; entries beyond the included list keep size 0 and closure 0.
  const auto listed = std::min(edges, static_cast<int64_t>(result.included_positions.size()));
  for (int64_t i = 0; i < listed; ++i) {
    const EdgeRecord& edge = GetLiveEdge(result.edge_set->pool, result.included_positions[static_cast<size_t>(i)]);
    double closed = 0.0;
    IsClosedContour(edge, closed);
    // Counts pixel edgels directly, so the size does not depend on which edgel view is selected.
    sizes[static_cast<size_t>(i)] = edge.pixel_edgels.Count();
    closures[static_cast<size_t>(i)] = closed != 0.0 ? 1 : 0;
  }
  WriteArray(stream, 59, std::move(sizes));
  WriteArray(stream, 60, std::move(closures));
}

// One vertex total sizes all four arrays of items 62 to 65, so they run in parallel. It is read
// while every edge is included and therefore covers the whole set. Items 59 and 60 follow after
// them in the stream, despite their lower numbers.
void WriteApproximation(EdgeResult& result, ExchangeStream& stream, int64_t edges) {
  const int64_t vertices = GetInt64(result, 73, kIndexIncluded);
  WriteInt64(stream, 61, vertices);
  WriteArray(stream, 62, GetDoubleArray(result, 68, vertices));
  WriteArray(stream, 63, GetDoubleArray(result, 40, vertices));
  WriteArray(stream, 64, GetInt64Array(result, 71, vertices));
  WriteArray(stream, 65, GetInt64Array(result, 79, vertices));
  WriteSizesAndClosures(result, stream, edges);
}

void WriteSourceCopy(EdgeResult& result, ExchangeStream& stream) {
  ImageCopyRecord& copy = result.source_copy;
  // Item 9 appears only when a buffer exists; the four descriptive items that follow are written
  // either way.
  if (copy.buffer != 0) {
    BufferId buffer = static_cast<BufferId>(copy.buffer);
    ExchangeImageBuffer(stream, buffer, Tag(9));
  }
  WriteInt64(stream, 10, copy.width);
  WriteInt64(stream, 11, copy.height);
  WriteInt64(stream, 12, copy.band_count);
  WriteInt64(stream, 13, copy.data_type);
}

// Settings with a control number are read through the accessor, while the parameters of the last
// calculation come straight from the result's fields. Integer and double items must keep their
// kinds, as the threshold mode and type are written as doubles and the filter type as an integer.
void WriteCalculationSettings(EdgeResult& result, ExchangeStream& stream) {
  WriteInt64(stream, 2, GetInt64(result, 162, kDefaultIndex));
  WriteInt64(stream, 58, GetInt64(result, 4, kDefaultIndex));
  WriteDouble(stream, 14, GetDouble(result, 3001, kDefaultIndex));
  WriteDouble(stream, 15, GetDouble(result, 3002, kDefaultIndex));
  WriteDouble(stream, 47, static_cast<double>(result.last_threshold_mode));
  WriteDouble(stream, 48, static_cast<double>(result.last_threshold_type));
  WriteDouble(stream, 49, result.extraction_scale_x);
  WriteDouble(stream, 50, result.extraction_scale_y);
  WriteInt64(stream, 16, static_cast<int32_t>(result.last_filter_type));
  WriteDouble(stream, 17, result.last_smoothness);
  WriteInt64(stream, 18, static_cast<int32_t>(result.last_data_mode));
  // Any nonzero flag is stored as 1.
  WriteInt64(stream, 37, result.last_engine_flag != 0 ? 1 : 0);
  // The save controls first, then the settings.
  constexpr size_t kSettings = kResultSettingCount - kResultSaveControlCount;
  for (size_t i = kSettings; i < kResultSettingCount; ++i)
    WriteDouble(stream, kResultSettingItems[i].item, GetDouble(result, kResultSettingItems[i].control, kDefaultIndex));
  // Each table row pairs a stream item with the control that supplies it, and the save controls
  // occupy the last rows, which the loop above has already written.
  for (size_t i = 0; i < kSettings; ++i)
    WriteDouble(stream, kResultSettingItems[i].item, GetDouble(result, kResultSettingItems[i].control, kDefaultIndex));
}

void WriteItems(EdgeResult& result, ExchangeStream& stream) {
  const bool calibrated = IsCalibrated(result);
  const int64_t units = result.output_units;
  // Automatic units count as world only with a calibration; explicit world units count regardless.
  const bool world_saved = units == kUnitsWorld || (units == kUnitsAutomatic && calibrated);
  DropUncalibratedWorldEdgels(result, calibrated);

  // The caller's own selection has to be written before every edge is included below. With 3 of 10
  // edges selected, item 4 holds 3 and item 6 later holds 10.
  const int64_t included = GetInt64(result, 1897, kIndexIncluded);
  WriteInt64(stream, 4, included);
  WriteArray(stream, 5, std::vector<int64_t>(result.included_labels.begin(), result.included_labels.end()));
  {
    // Lives until the end of this block, so the caller's selection is back before the source copy
    // and settings are written.
    EveryEdgeIncluded every_edge(result);
    const int64_t edges = GetInt64(result, 1897, kIndexIncluded);
    std::vector<int64_t> labels(static_cast<size_t>(edges));
    std::vector<int64_t> counts(static_cast<size_t>(edges));
    std::vector<int64_t> found(static_cast<size_t>(edges));
    // The index runs over the included list, so entry i of the three arrays describes the same
    // edge.
    for (int64_t i = 0; i < edges; ++i) {
      labels[static_cast<size_t>(i)] = GetInt64(result, 1, i);
      counts[static_cast<size_t>(i)] = GetInt64(result, 56, i);
      found[static_cast<size_t>(i)] = GetInt64(result, 93, i);
    }
    WriteInt64(stream, 6, edges);
    WriteArray(stream, 21, std::move(labels));
    WriteArray(stream, 20, std::move(counts));
    WriteArray(stream, 51, std::move(found));
    WriteEdgelPositions(result, stream, world_saved);
    WriteAttribute(result, stream, kAttributeSlotAngle, 52);
    WriteAttribute(result, stream, kAttributeSlotMagnitude, 55);
    // The approximation must be written inside this block, since its vertex arrays and closures
    // follow the included list.
    if (result.save_controls[3] == kEnable) WriteApproximation(result, stream, edges);
  }
  WriteSourceCopy(result, stream);
  WriteCalculationSettings(result, stream);
  WriteSavedImageSlot(result, stream, kSlotMagnitude, kMagnitudeSlotBase);
  WriteSavedImageSlot(result, stream, kSlotAngle, kAngleSlotBase);
}

}  // namespace

// A slot in state 0 writes nothing at all. Item numbers are joined to the base with a bitwise or,
// which acts as an addition only while the low five bits of the base are clear.
void WriteSavedImageSlot(EdgeResult& result, ExchangeStream& stream, int slot, uint32_t base) {
  const size_t s = static_cast<size_t>(slot);
  if (result.image_slot_states[s] == 0) return;
  // The parent buffer takes precedence; the slot's own buffer is used when there is no parent.
  BufferId buffer = static_cast<BufferId>(result.image_slot_parents[s] != 0 ? result.image_slot_parents[s]
                                                                            : result.image_slot_buffers[s]);
  ExchangeImageBuffer(stream, buffer, base | 22);
  const ImageSlotParameters& words = result.image_slot_parameters[s];
  // The order fixes the item numbers: the data type goes to 23, the width to 24, and so on up to
  // the padding flag at 28, stored as 0 or 1.
  int64_t values[6] = {words.data_type, words.width,      words.height,
                       words.attribute, words.band_count, words.padding != 0 ? 1 : 0};
  for (uint32_t i = 0; i < 6; ++i) ExchangeInt64(stream, values[i], base | (23 + i));
}

int64_t SaveResultStream(EdgeResult& result, const void* destination, int64_t destination_type, double version) {
  const auto& saves = result.save_controls;
  // Control 1 is not consulted here, so enabling it alone saves nothing.
  if (saves[0] != kEnable && saves[2] != kEnable && saves[3] != kEnable) return 0;
  std::unique_ptr<ExchangeStream> stream = MakeWriteStream(destination, destination_type, version);
  if (!stream || stream->error() != kStreamNoError) return 0;
  // Attached before the first item, so it is in place for everything written through the stream.
  AttachEdgeVersionTranslator(*stream);

  WriteStreamObjectName(*stream, kResultObjectName, kResultNameTag);
  stream->set_object_name(kResultObjectName);
  std::string name = kResultObjectName;
  // The header flag is raised for the object name only and must be lowered again before the items
  // are written.
  stream->set_header_item_flag(true);
  ExchangeString(*stream, name, kTagObjectName);
  stream->set_header_item_flag(false);

  WriteItems(result, *stream);

  // The size is taken while the stream is still open, before a file stream is closed.
  const int64_t size = GetStreamByteSize(*stream);
  // Errors are checked once after all items, so a failure at any point turns the result into 0.
  // Overflow is a separate condition and is tested on its own.
  if (stream->error() != kStreamNoError || stream->overflow()) return 0;
  // A file is only saved once its end record and byte count reached the disk.
  if (auto* file = dynamic_cast<FileExchangeStream*>(stream.get()); file != nullptr && !file->Close()) return 0;
  return size;
}

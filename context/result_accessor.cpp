// The result accessor: request decoding, result controls, and the dispatch of reads to
// general results, saved images, per-edgel arrays and feature values.
#include "context/result_accessor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "result/edge_extent.h"
#include "features/edge_statistics.h"
#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "result/edge_selection.h"
#include "context/edgel_arrays.h"
#include "context/feature_values.h"
#include "result/result_state.h"
#include "context/result_vocabulary.h"
#include "result/typed_output.h"

namespace {

// As a set value this number drops an explicit setting, and a get answers it for a control that
// was never set, so it is a marker rather than a quantity.
constexpr double kDefault = 268435456.0;  // Z_DEFAULT
constexpr double kEnable = -9997.0;
constexpr double kDisable = -9999.0;
constexpr double kAny = 285212672.0;
// The largest finite double. Limits are kept in this form so that comparisons need no special
// case, while callers pass and receive -1.0 for it.
constexpr double kNoLimit = 1.7976931348623157e308;

// ---- request decoding ----

struct Request {
  int output_type = 0;
  // The code left once the output type, image item and statistic qualifier have been taken off;
  // the dispatch below compares against this value.
  int64_t type = 0;
  int64_t item = 0;  // image item split off an image code, 0 when none
  int64_t index = 0;
  bool by_label = false;
  // 0 for plain values, else 1 to 6 as given by the qualifier table in Decode.
  int statistic = 0;
};

// An item is split off only when the remainder is exactly one of these codes, so another result
// type that happens to contain an item's bits stays whole.
constexpr std::array<int64_t, 11> kItemImageCodes{0x4000000, 0x4080000,  0x10000,   0x8000,  0x4000, 0x1000,
                                                  0x8800,    0x20000000, 0x1000000, 0x18000, 0x5000};
constexpr std::array<int64_t, 6> kImageItems{0x600, 0x601, 0x3ED, 0x3F6, 0x3F0, 0x3EF};

// Takes a packed request apart in a fixed order: output type, index flags, image item, then
// statistic qualifier. The item must go before the qualifier, because the qualifier step
// recognises the two image codes it has to spare only when no item is added to them.
Request Decode(uint64_t request_type, int64_t index, int32_t mode) {
  Request r;
  r.output_type = OutputTypeOfRequest(request_type);
  r.type = static_cast<int64_t>(request_type & ~0xF000000000ULL);
  // The flag has to be read before the next statement clears it from the index.
  r.by_label = (index & kIndexLabelFlag) != 0;
  index &= ~(kIndexLabelFlag | kIndexPositionFlag);
  // Two other spellings of the included set are folded into kIndexIncluded, so later code compares
  // against one value.
  if (index == 0x10000000 || index == kIndexIncludedAlias) {
    index = kIndexIncluded;
  }
  r.index = index;
  // Only reads carry an image item. In the check modes the type keeps the sum, so an image code
  // with an item added is not matched as an image there.
  if (mode == kResultGet || mode == kResultDefault) {
    for (int64_t item : kImageItems) {
      // For 0x4000600 the item 0x600 leaves 0x4000000, which is in the list, so the request
      // becomes item 0x600 of image 0x4000000. The wrapping subtraction lets any request value be
      // tried.
      if (std::find(kItemImageCodes.begin(), kItemImageCodes.end(), WrappingSubtract(r.type, item)) !=
          kItemImageCodes.end()) {
        r.item = item;
        r.type -= item;
        break;
      }
    }
  }
  struct Qualifier {
    int64_t bit;
    int statistic;
  };
  static constexpr std::array<Qualifier, 6> kQualifiers{
      {{0x2000000, 1}, {0x4000000, 2}, {0x10000000, 6}, {0x8000000, 5}, {0x200000, 3}, {0x800000, 4}}};
  // The first qualifier in table order wins and only its bit is removed; a second qualifier bit
  // would stay in the type. With 0x4000001 the result is statistic 2 of type 1.
  for (const Qualifier& q : kQualifiers) {
    // Here the bit is part of the image code itself, not a qualifier. Without this exception a
    // read of the source or mask copy would turn into a statistic request.
    if (q.bit == 0x4000000 && (r.type == 0x4000000 || r.type == 0x4080000)) {
      continue;
    }
    if ((r.type & q.bit) != 0) {
      r.statistic = q.statistic;
      r.type &= ~q.bit;
      // A request made of the qualifier bit alone keeps that bit as its type instead of becoming
      // type 0. The statistic stays set all the same.
      if (r.type == 0) {
        r.type = q.bit;
      }
      break;
    }
  }
  return r;
}

double ReadDouble(const void* address) {
  double v = 0.0;
  // A null address reads as 0.0, which the control's acceptance rule then judges like any other
  // value. The copy makes no demand on the alignment of the address.
  if (address != nullptr) {
    std::memcpy(&v, address, sizeof v);
  }
  return v;
}

bool IsIncluded(int64_t index) { return index == kIndexIncluded; }

// ---- result controls ----

// The store rule every settable control applies, over the result's explicit-control list.
int StoreControlValue(EdgeResult& result, double& stored, double& value, bool valid, int32_t mode, int64_t type,
                      double default_value) {
  // A control is in this list exactly while it holds an explicitly set value. The list, not the
  // stored number, tells a default from a user setting that happens to equal it.
  auto& list = result.explicit_controls;
  const auto listed_at = std::find(list.begin(), list.end(), static_cast<uint64_t>(type));
  const bool listed = listed_at != list.end();
  if ((mode & 0x82) != 0 && !valid) {
    return 3;
  }
  // A control that is not listed answers kDefault, not the number in effect: control 115, never
  // set, reads 268435456.0 rather than 4.0.
  if (mode == kResultGet) {
    value = listed ? stored : kDefault;
    return 0;
  }
  if (mode == kResultDefault) {
    value = default_value;
    return 0;
  }
  // Only modes with bit 0x80 go on to store. The list and both value references are untouched up
  // to this point.
  if ((mode & 0x80) == 0) {
    return (mode & 1) != 0 ? 0 : 7;
  }
  // Returning to the default also takes the control off the list. The value reference is
  // overwritten with the real default, so the caller writes that number and never the marker; when
  // nothing was set there is nothing to undo.
  if (value == kDefault) {
    if (!listed) {
      return 0;
    }
    list.erase(listed_at);
    stored = value = default_value;
    return 1;
  }
  // The first explicit set counts as a change even if the number equals the one in effect, because
  // a later get now answers the number instead of kDefault.
  if (!listed) {
    list.push_back(static_cast<uint64_t>(type));
    stored = value;
    return 1;
  }
  if (value == stored) {
    return 0;
  }
  stored = value;
  return 1;
}

bool IsEnableDisable(double v) { return v == kEnable || v == kDisable || v == kDefault; }

// One settable control: its acceptance rule, default, and how the field is read in the
// control's own scale and written from it.
struct Control {
  // The request code after decoding; FindControl returns the first row that carries it, so codes
  // must be unique in the table.
  int64_t code;
  // Runs on the raw request before the default marker is resolved, so it has to accept kDefault
  // too, either by an explicit test or by a range that contains 268435456.0.
  bool (*accepts)(double);
  double default_value;
  // Must undo the conversion of write, since the store rule compares this reading with the
  // requested value to detect a change.
  double (*read)(const EdgeResult&);
  void (*write)(EdgeResult&, double);
};

// Turns the internal no-limit value back into the -1.0 that callers use; other distances pass
// unchanged.
double ReportLimit(double v) { return v == kNoLimit ? -1.0 : v; }

// One row for each control, built on the first call and shared afterwards. The array size must
// equal the number of rows: a spare element would have code 0 and null function pointers, and
// FindControl would match it for type 0.
const std::array<Control, 21>& Controls() {
  static const std::array<Control, 21> kControls{{
      {19, IsEnableDisable, kDisable, [](const EdgeResult& r) { return r.save_controls[0]; },
       [](EdgeResult& r, double v) { r.save_controls[0] = v; }},
      {81, IsEnableDisable, kDisable, [](const EdgeResult& r) { return r.save_controls[1]; },
       [](EdgeResult& r, double v) { r.save_controls[1] = v; }},
      {98, IsEnableDisable, kDisable, [](const EdgeResult& r) { return r.save_controls[2]; },
       [](EdgeResult& r, double v) { r.save_controls[2] = v; }},
      {99, IsEnableDisable, kDisable, [](const EdgeResult& r) { return r.save_controls[3]; },
       [](EdgeResult& r, double v) { r.save_controls[3] = v; }},
      {115, [](double v) { return v > 0.0; }, 4.0, [](const EdgeResult& r) { return r.settings[4]; },
       [](EdgeResult& r, double v) { r.settings[4] = v; }},
      {116, [](double v) { return v >= 0.0 || v == -1.0; }, 2.0,
       [](const EdgeResult& r) { return ReportLimit(r.search_distance); },
       [](EdgeResult& r, double v) { r.search_distance = v == -1.0 ? kNoLimit : v; }},
      {117, [](double v) { return v > 0.0 || v == -1.0; }, -1.0,
       [](const EdgeResult& r) { return ReportLimit(r.neighbour_grid->min_separation); },
       [](EdgeResult& r, double v) {
         r.neighbour_grid->min_separation = (v == -1.0 || v == kDefault) ? kNoLimit : v;
       }},
      {118, [](double v) { return v > 0.0; }, 1.0,
       [](const EdgeResult& r) { return static_cast<double>(r.neighbour_grid->max_neighbours); },
       [](EdgeResult& r, double v) { r.neighbour_grid->max_neighbours = SaturatingTruncate<uint64_t>(v); }},
      {120, [](double v) { return v > 0.0 || v == -1.0; }, -1.0,
       [](const EdgeResult& r) { return ReportLimit(r.neighbour_grid->max_distance); },
       [](EdgeResult& r, double v) { r.neighbour_grid->max_distance = v; }},
      {121, [](double v) { return v >= 0.0 || v == -1.0; }, 0.0,
       [](const EdgeResult& r) { return ReportLimit(r.neighbour_grid->min_distance); },
       [](EdgeResult& r, double v) { r.neighbour_grid->min_distance = v == -1.0 ? kNoLimit : v; }},
      {122, [](double v) { return v == -1.0 || v == 4.0 || v == 5.0 || v == kAny || v == kDefault; }, kAny,
       [](const EdgeResult& r) {
         // The position in this table is the stored mode, the inverse of the write below: 4.0 is
         // stored as 2 and entry 2 reads back as 4.0. A mode outside 0 to 3 reads as kAny.
         constexpr std::array<double, 4> kCodes{kAny, -1.0, 4.0, 5.0};
         const int64_t m = r.neighbour_grid->polarity_mode;
         return (m >= 0 && m < 4) ? kCodes[static_cast<size_t>(m)] : kAny;
       },
       [](EdgeResult& r, double v) { r.neighbour_grid->polarity_mode = v == -1.0 ? 1 : (v == 4.0 ? 2 : (v == 5.0 ? 3 : 0)); }},
      {123, [](double v) { return v >= 0.0; }, 180.0,
       [](const EdgeResult& r) { return r.neighbour_grid->polarity_tolerance; },
       [](EdgeResult& r, double v) { r.neighbour_grid->polarity_tolerance = v; }},
      {126, [](double v) { return v == 4.0 || v == -1.0 || v == 5.0 || v == kDefault; }, -1.0,
       [](const EdgeResult& r) {
         // The sense is stored as a sign: 4.0 becomes -1, 5.0 becomes 0 and -1.0 becomes 1. The
         // stored -1 and the requested -1.0 therefore mean different things, and the read maps one
         // to the other.
         const double s = r.neighbour_grid->direction_sense;
         return s == -1.0 ? 4.0 : (s == 1.0 ? -1.0 : 5.0);
       },
       [](EdgeResult& r, double v) { r.neighbour_grid->direction_sense = v == 4.0 ? -1.0 : (v == 5.0 ? 0.0 : 1.0); }},
      {256, [](double v) { return (v >= 0.0 && v <= 360.0) || v == kDefault; }, 0.0,
       [](const EdgeResult& r) {
         // The offset is stored between -180 and 180 and reported from 0 up. A request of 270 is
         // stored as -90 and reads back as 270; 360 is stored as 0 and reads back as 0.
         const double a = r.neighbour_grid->direction_offset;
         return a < 0.0 ? a + 360.0 : a;
       },
       [](EdgeResult& r, double v) { r.neighbour_grid->direction_offset = v > 180.0 ? v - 360.0 : v; }},
      {319, [](double) { return true; }, 0.0, [](const EdgeResult& r) { return r.settings[0]; },
       [](EdgeResult& r, double v) { r.settings[0] = v; }},
      {320, [](double) { return true; }, 0.0, [](const EdgeResult& r) { return r.settings[1]; },
       [](EdgeResult& r, double v) { r.settings[1] = v; }},
      {1300, [](double v) { return v == 1301.0 || v == 4096.0 || v == 8192.0 || v == kDefault; }, 1301.0,
       [](const EdgeResult& r) { return static_cast<double>(r.output_units); },
       [](EdgeResult& r, double v) { r.output_units = static_cast<int64_t>(v); }},
      {2048, [](double v) { return v >= 0.0; }, 360.0,
       [](const EdgeResult& r) { return r.neighbour_grid->direction_tolerance; },
       [](EdgeResult& r, double v) { r.neighbour_grid->direction_tolerance = v; }},
      {2077, [](double v) { return v == kDisable || v >= 0.0; }, kDisable,
       [](const EdgeResult& r) { return r.timeout_setting; }, [](EdgeResult& r, double v) { r.timeout_setting = v; }},
      {3203, [](double v) { return v > 0.0; }, 1.0, [](const EdgeResult& r) { return r.settings[2]; },
       [](EdgeResult& r, double v) { r.settings[2] = v; }},
      {3204, [](double v) { return v > 0.0; }, 1.0, [](const EdgeResult& r) { return r.settings[3]; },
       [](EdgeResult& r, double v) { r.settings[3] = v; }},
  }};
  return kControls;
}

// Null means the type is not a control, which is how AccessResultValue decides between the control
// path and the result readers.
const Control* FindControl(int64_t code) {
  for (const Control& c : Controls()) {
    if (c.code == code) {
      return &c;
    }
  }
  return nullptr;
}

int SetControl(EdgeResult& result, const Control& control, double value) {
  // This is a copy in the control's own scale, so the store rule can change it freely; the field
  // of the result changes only through write.
  double current = control.read(result);
  const bool valid = control.accepts(value);
  const int status = StoreControlValue(result, current, value, valid, kResultSet, control.code, control.default_value);
  // Status 1 is the only one that touches the field. By then value holds the resolved number, so a
  // kDefault request on control 116 writes its default 2.0. Statuses 0, 3 and 1 all go back to the
  // caller.
  if (status == 1) {
    control.write(result, value);
  }
  return status;
}

int GetControl(EdgeResult& result, const Control& control, int32_t mode, const Request& r, void* out) {
  double current = control.read(result);
  double value = 0.0;
  // Reads pass true for valid because there is no incoming value to judge. The store rule fills
  // value and leaves the list alone.
  const int status = StoreControlValue(result, current, value, true, mode, control.code, control.default_value);
  StoreRoundedValue(out, r.output_type, value, kRoundSetting);
  return status;
}

// ---- general results ----

// A negative time-out (Disable, or the -1.0 of a result never calculated) sets no
// deadline, so it never times out.
bool TimedOut(EdgeResult& result) {
  // Once set, the flag stays set and the clock is not read again, so repeated reads agree with
  // each other.
  if (!result.timed_out && result.timeout >= 0.0) {
    double now = 0.0;
    ZavTimer(static_cast<ZavId>(0x10000000), ZAV_TIMER_READ, &now);
    if (now >= result.deadline) {
      result.timed_out = true;
    }
  }
  return result.timed_out;
}

// Size of the kept source copy on one axis, enlarged to cover every included edge when
// any of them was put by the caller.
int64_t ImageSize(EdgeResult& result, bool y_axis) {
  const int64_t size = y_axis ? result.source_copy.height : result.source_copy.width;
  EdgeSet& set = *result.edge_set;
  bool any_put = false;
  for (int64_t p : result.included_positions) {
    // One put edge among the included ones is enough to leave the plain source size and measure
    // the boxes.
    any_put = any_put || GetLiveEdge(set.pool, p).put != kEdgeExtracted;
  }
  if (!any_put) {
    return size;
  }
  // The boxes must be measured on pixel edgels, but the view is shared by the whole edge set. It
  // is saved here and restored right after the loop, so no return may be added in between.
  const uint32_t view = set.view;
  SelectEdgelView(set, kEdgelViewPixel);
  // The starting values lie at the opposite extremes, so the first box replaces both. At least one
  // included edge exists here, because any_put was found true on one.
  double high = -1.7976931348623157e308;
  double low = 1.7976931348623157e308;
  for (int64_t p : result.included_positions) {
    const EdgeRecord& r = GetLiveEdge(set.pool, p);
    double x_max = 0.0;
    double y_max = 0.0;
    double x_min = 0.0;
    double y_min = 0.0;
    ComputeEdgeBoundingBox(r, x_max, y_max, x_min, y_min);
    high = std::max(high, y_axis ? y_max : x_max);
    low = std::min(low, y_axis ? y_min : x_min);
  }
  SelectEdgelView(set, view);
  // Adding half a unit away from zero makes the later truncation round to nearest: 99.6 becomes
  // 100.1 and then 100.
  high = high > 0.0 ? high + 0.5 : high - 0.5;
  low = low > 0.0 ? low + 0.5 : low - 0.5;
  low = std::max(low, 0.0);
  // Without a source copy the size is the span of the edges, with the lower end held at 0 or
  // above. A range of 20.3 to 100.4 gives 100 - 20 = 80.
  if (size == 0) {
    return TruncateToInt64(high) - TruncateToInt64(low);
  }
  // With a source copy the size only grows, and it counts from 0, so the lower end plays no part:
  // width 640 with a box reaching 700.2 gives 700.
  return std::max(size, TruncateToInt64(high));
}

// Tells whether a reader recognised the type, separately from success: a recognised type that
// fails is still kHandled with its status set, which stops Read from trying the later groups.
enum class Group { kHandled, kNone };

// The edge a single-edge general request names; 3 when it names none.
int EdgeOf(EdgeResult& result, const Request& r, EdgeRecord** record) {
  // A negative position means no such edge; the record pointer is then left as it was and must not
  // be used.
  const int64_t live = ResolveEdge(result, r.index, r.by_label);
  if (live < 0) {
    return 3;
  }
  *record = &GetLiveEdge(result.edge_set->pool, live);
  return 0;
}

int GetLabels(EdgeResult& result, const Request& r, void* out) {
  if (IsIncluded(r.index)) {
    if (r.statistic != 0) {
      StoreRoundedValue(out, r.output_type, ComputeStatisticOfIntegers(r.statistic, result.included_labels),
                        kRoundSetting);
      return 0;
    }
    auto* bytes = static_cast<unsigned char*>(out);
    // The labels are written back to back in the output type with no bound check, so the caller's
    // buffer must have room for every included label.
    for (size_t i = 0; i < result.included_labels.size(); ++i) {
      StoreIntegerValue(bytes + static_cast<int64_t>(i) * OutputElementSize(r.output_type), r.output_type,
                        result.included_labels[i]);
    }
    return 0;
  }
  EdgeRecord* record = nullptr;
  if (const int status = EdgeOf(result, r, &record); status != 0) {
    return status;
  }
  StoreIntegerValue(out, r.output_type, record->label);
  return 0;
}

int GetOrigin(EdgeResult& result, const Request& r, void* out) {
  if (IsIncluded(r.index)) {
    // With no included edge the output is left unwritten although the status is 0.
    if (result.included_positions.empty()) {
      return 0;
    }
    bool extracted = false;
    bool put = false;
    for (int64_t p : result.included_positions) {
      (GetLiveEdge(result.edge_set->pool, p).put == kEdgeExtracted ? extracted : put) = true;
    }
    // 1 when all included edges were extracted, 0 when all were put, and -9999 for a mixture.
    StoreIntegerValue(out, r.output_type, extracted && put ? -9999 : (extracted ? 1 : 0));
    return 0;
  }
  EdgeRecord* record = nullptr;
  if (const int status = EdgeOf(result, r, &record); status != 0) {
    return status;
  }
  StoreIntegerValue(out, r.output_type, record->put == kEdgeExtracted ? 1 : 0);
  return 0;
}

// General results; kNone when the type is not one of them.
Group GetGeneral(EdgeResult& result, const Request& r, void* first, void* second, int* status) {
  *status = 0;
  EdgeRecord* record = nullptr;
  switch (r.type) {
    case 1: *status = GetLabels(result, r, first); return Group::kHandled;
    case 4: {
      const uint32_t s = result.edge_subtype;
      // Any subtype other than 0 and 1 is reported as the integer form of kAny.
      StoreIntegerValue(first, r.output_type, s == 0 ? 0 : (s == 1 ? 1 : 285212672));
      return Group::kHandled;
    }
    case 10: StoreIntegerValue(first, r.output_type, TimedOut(result) ? 1 : 0); return Group::kHandled;
    case 56:
      if (IsIncluded(r.index)) {
        StoreIntegerValue(first, r.output_type, result.included_edgel_total);
      } else if ((*status = EdgeOf(result, r, &record)) == 0) {
        StoreIntegerValue(first, r.output_type, record->EdgelCount());
      }
      return Group::kHandled;
    case 73: {
      int64_t vertices = 0;
      // Without an approximation the answer is 0 with status 0, and the index is not looked up, so
      // an index that names no edge is not reported in that case.
      if (result.approximation_state == kItemIncluded || result.approximation_state == kItemAll) {
        if (IsIncluded(r.index)) {
          vertices = CountEdgeApproximationVertices(*result.edge_set, kAllEdges);
        } else if ((*status = EdgeOf(result, r, &record)) == 0) {
          vertices = CountApproximationVertices(*record);
        } else {
          return Group::kHandled;
        }
      }
      StoreIntegerValue(first, r.output_type, vertices);
      return Group::kHandled;
    }
    case 78: StoreIntegerValue(first, r.output_type, result.last_engine_flag != 0 ? 1 : 0); return Group::kHandled;
    case 90:
      if (IsIncluded(r.index)) {
        // Asked of the included set, the answer is known without a lookup; asked of one edge, it
        // is the index constant of the set that edge is in.
        StoreIntegerValue(first, r.output_type, kIndexIncluded);
      } else if ((*status = EdgeOf(result, r, &record)) == 0) {
        StoreIntegerValue(first, r.output_type, record->included != 0 ? kIndexIncluded : kIndexExcluded);
      }
      return Group::kHandled;
    case 93: *status = GetOrigin(result, r, first); return Group::kHandled;
    case 94:
    case 95:
      StoreRoundedValue(first, r.output_type, r.type == 94 ? result.extraction_scale_x : result.extraction_scale_y,
                        kRoundSetting);
      return Group::kHandled;
    case 162:
      StoreIntegerValue(first, r.output_type,
                        result.edge_type == kEdgeTypeContour ? 2048 : (result.edge_type == kEdgeTypeCrest ? 2049 : 0));
      return Group::kHandled;
    case 1005: StoreIntegerValue(first, r.output_type, result.source_copy.data_type); return Group::kHandled;
    case 1101: StoreIntegerValue(first, r.output_type, static_cast<int64_t>(result.system_id)); return Group::kHandled;
    case 1536:
    case 1537: StoreIntegerValue(first, r.output_type, ImageSize(result, r.type == 1537)); return Group::kHandled;
    case 1897: StoreIntegerValue(first, r.output_type, result.included_count); return Group::kHandled;
    case 3001:
    case 3002:
      StoreRoundedValue(first, r.output_type, r.type == 3001 ? result.last_low_threshold : result.last_high_threshold,
                        kRoundSetting);
      return Group::kHandled;
    case 3003:
      // The two thresholds need two outputs. The check comes before the first store, so a failed
      // request writes neither.
      if (second == nullptr) {
        *status = 7;
        return Group::kHandled;
      }
      StoreRoundedValue(first, r.output_type, result.last_low_threshold, kRoundSetting);
      StoreRoundedValue(second, r.output_type, result.last_high_threshold, kRoundSetting);
      return Group::kHandled;
    case 5010:
      StoreIntegerValue(first, r.output_type, static_cast<int64_t>(result.change_counter));
      return Group::kHandled;
    case 0x10200:
      *status = 7;  // availability only
      return Group::kHandled;
    default: return Group::kNone;
  }
}

// ---- saved images and copies ----

int WriteBuffer(uint64_t buffer, const Request& r, void* out) {
  // With an item split off the request, the answer is that property of the buffer; otherwise it is
  // the buffer's identifier, not its pixels.
  if (r.item != 0) {
    int64_t value = 0;
    ZavBufferInquire(static_cast<ZavId>(buffer), r.item, &value);
    StoreIntegerValue(out, r.output_type, value);
  } else {
    StoreIntegerValue(out, r.output_type, static_cast<int64_t>(buffer));
  }
  return 0;
}

// Each pair code is the sum of two single image codes, such as 0x18000 from 0x10000 and 0x8000.
// The slots are written only when the function returns true.
bool ImagePairSlots(int64_t type, int* a, int* b) {
  switch (type) {
    case 0x18000:
      *a = 0;
      *b = 1;
      return true;
    case 0x5000:
      *a = 2;
      *b = 3;
      return true;
    case 0x20008800:
      *a = 5;
      *b = 6;
      return true;
    default: return false;
  }
}

Group GetImage(EdgeResult& result, const Request& r, void* first, void* second, int* status) {
  int slot = 0;
  int other = 0;
  uint64_t buffer = 0;
  if (ImageSlotOfResultType(r.type, &slot)) {
    // A missing single image stores 0 as well as returning 7, whereas the pair branch below leaves
    // both outputs untouched on failure.
    if (GetSavedImageBuffer(result, slot, &buffer) != 0) {
      StoreIntegerValue(first, r.output_type, 0);
      *status = 7;
    } else {
      *status = WriteBuffer(buffer, r, first);
    }
    return Group::kHandled;
  }
  if (ImagePairSlots(r.type, &slot, &other)) {
    uint64_t second_buffer = 0;
    // Both buffers are obtained before anything is stored, so the caller never receives half a
    // pair. The null test comes first and spares the lookups.
    if (second == nullptr || GetSavedImageBuffer(result, slot, &buffer) != 0 ||
        GetSavedImageBuffer(result, other, &second_buffer) != 0) {
      *status = 7;
      return Group::kHandled;
    }
    WriteBuffer(buffer, r, first);
    *status = WriteBuffer(second_buffer, r, second);
    return Group::kHandled;
  }
  if (r.type == 0x4000000) {
    // Asking for the identifier of an absent source copy succeeds with 0, but a property of it has
    // no answer and gives 3. An absent mask copy gives 3 in both cases.
    if (result.source_copy.buffer == 0) {
      if (r.item != 0) {
        *status = 3;
        return Group::kHandled;
      }
      StoreIntegerValue(first, r.output_type, 0);
      *status = 0;
      return Group::kHandled;
    }
    *status = WriteBuffer(result.source_copy.buffer, r, first);
    return Group::kHandled;
  }
  if (r.type == 0x4080000) {
    *status = result.mask_copy.buffer == 0 ? 3 : WriteBuffer(result.mask_copy.buffer, r, first);
    return Group::kHandled;
  }
  return Group::kNone;
}

// Answers from the slot states and copy identifiers alone, without fetching a buffer: 0 when
// available, 2 when not. The returned 7 carries meaning only together with handled being false.
int ImageAvailability(const EdgeResult& result, int64_t type, bool* handled) {
  *handled = true;
  int slot = 0;
  int other = 0;
  if (ImageSlotOfResultType(type, &slot)) {
    return result.image_slot_states[static_cast<size_t>(slot)] == 2 ? 0 : 2;
  }
  if (ImagePairSlots(type, &slot, &other)) {
    return (result.image_slot_states[static_cast<size_t>(slot)] == 2 &&
            result.image_slot_states[static_cast<size_t>(other)] == 2)
               ? 0
               : 2;
  }
  if (type == 0x4000000) {
    return result.source_copy.buffer != 0 ? 0 : 2;
  }
  if (type == 0x4080000) {
    return result.mask_copy.buffer != 0 ? 0 : 2;
  }
  *handled = false;
  return 7;
}

// ---- arrays and features ----

bool HasMagnitudes(int64_t type) {
  // A combined array type is broken into its component codes, at most four by the size of this
  // buffer. One magnitude component makes the whole array depend on stored magnitudes.
  int64_t parts[4];
  const int n = ArrayComponents(type, parts);
  return std::any_of(parts, parts + n, [](int64_t p) { return p == 36 || p == 63; });
}

bool HasAngles(int64_t type) {
  int64_t parts[4];
  const int n = ArrayComponents(type, parts);
  return std::any_of(parts, parts + n, [](int64_t p) { return p == 258 || p == 64; });
}

// Every precondition is checked before the dispatch, so a missing approximation, magnitude or
// angle set gives 7 before any output is written.
int GetArray(EdgeResult& result, const Request& r, void* first, void* second) {
  const bool approximated = result.approximation_state == kItemIncluded || result.approximation_state == kItemAll;
  if (IsVertexArrayType(r.type) && !approximated) {
    return 7;
  }
  if (HasMagnitudes(r.type) && CheckEdgelAttributeAvailable(result, 36, r.index, r.by_label) != 0) {
    return 7;
  }
  if (HasAngles(r.type) && CheckEdgelAttributeAvailable(result, 258, r.index, r.by_label) != 0) {
    return 7;
  }
  if (IsTwoOutputArrayType(r.type)) {
    // Only these two types insist on the second output here; the other two-output types go to the
    // dispatcher with whatever pointer was given.
    if ((r.type == 294 || r.type == 127) && second == nullptr) {
      return 7;
    }
    return DispatchTwoOutputArray(result, r.type, r.index, r.by_label, r.output_type, first, second, r.statistic);
  }
  return DispatchEdgelArray(result, r.type, r.index, r.by_label, r.output_type, first, r.statistic, second != nullptr);
}

bool IsArrayType(int64_t type) { return ArrayCodeOfResultType(type) >= 0 || IsTwoOutputArrayType(type); }

// Reads of every group; 7 for a type of no group.
int Read(EdgeResult& result, const Request& r, void* first, void* second) {
  // The groups are tried from general results to single features and the first that knows the type
  // answers, so a code known to two groups belongs to the earlier one.
  int status = 0;
  if (GetGeneral(result, r, first, second, &status) == Group::kHandled) {
    return status;
  }
  if (GetImage(result, r, first, second, &status) == Group::kHandled) {
    return status;
  }
  if (IsArrayType(r.type)) {
    return GetArray(result, r, first, second);
  }
  // The packed flag is masked for the lookup only. The reader gets the full type, because the flag
  // decides how the two values are laid out.
  if (FindFeaturePair(r.type & ~kPackedFlag) != nullptr) {
    return GetFeaturePair(result, r.type, r.index, r.by_label, r.output_type, first, second, r.statistic);
  }
  if (r.type == 37 || r.type == 264) {
    return GetNearestEdgelCoordinate(result, r.type, r.index, r.by_label, r.output_type, first, r.statistic);
  }
  if (const FeatureCode* feature = FindFeatureCode(r.type); feature != nullptr) {
    return GetFeatureValues(result, feature->slot, r.index, r.by_label, r.output_type, first, r.statistic);
  }
  return 7;
}

// Availability of a result type; 7 for a type of no group.
int TypeAvailability(EdgeResult& result, const Request& r) {
  static constexpr std::array<int64_t, 16> kAlwaysAvailable{10,  56,   73,   78,   90,   93,   94,   95,
                                                            162, 1005, 1101, 1536, 1537, 1897, 3001, 3002};
  // The index plays no part in this answer: type 56 is available even for an index that names no
  // edge, while reading it then returns 3.
  if (std::find(kAlwaysAvailable.begin(), kAlwaysAvailable.end(), r.type) != kAlwaysAvailable.end() || r.type == 3003) {
    return 0;
  }
  // GetGeneral does read these two types, yet the availability query answers 7 for them, so the
  // query cannot stand in for trying the read.
  if (r.type == 4 || r.type == 5010) {
    return 7;
  }
  if (r.type == 0x10200) {
    return CheckResultAvailable(result, r.index, r.by_label, result.approximation_state, &result.approximation_flags);
  }
  bool handled = false;
  const int image = ImageAvailability(result, r.type, &handled);
  if (handled) {
    return image;
  }
  if (IsArrayType(r.type)) {
    return CheckEdgelArrayAvailable(result, r.type, r.index, r.by_label);
  }
  if (const FeaturePair* pair = FindFeaturePair(r.type & ~kPackedFlag); pair != nullptr) {
    int slot = 0;
    // A pair is available only if both halves are, and the first half's failure code takes
    // precedence. The slot output is required by the call and ignored here.
    const int a = CheckResultTypeAvailable(result, pair->first, &slot, r.index, r.by_label);
    const int b = CheckResultTypeAvailable(result, pair->second, &slot, r.index, r.by_label);
    return a != 0 ? a : b;
  }
  int slot = 0;
  return CheckResultTypeAvailable(result, r.type, &slot, r.index, r.by_label);
}

}  // namespace

// Gives the number of outputs that receive one statistic value each: 0 without a qualifier or for
// an array, 2 for a feature pair in two outputs, and 1 otherwise, a packed pair included.
int StatisticOutputsWithoutElements(uint64_t request_type, int64_t index) {
  const Request r = Decode(request_type, index, kResultGet);
  if (r.statistic == 0 || IsArrayType(r.type)) return 0;
  return (r.type & kPackedFlag) == 0 && FindFeaturePair(r.type) != nullptr ? 2 : 1;
}

// Gives how many values a packed statistic places in its single output: 2 for a feature pair, the
// component count for an array, and 0 when there is no statistic, no packed flag or neither kind
// of type.
int PackedStatisticComponents(uint64_t request_type, int64_t index) {
  const Request r = Decode(request_type, index, kResultGet);
  if (r.statistic == 0 || (r.type & kPackedFlag) == 0) return 0;
  if (FindFeaturePair(r.type & ~kPackedFlag) != nullptr) return 2;
  if (!IsArrayType(r.type)) return 0;
  int64_t parts[4];
  return ArrayComponents(r.type, parts);
}

// Decodes once, then branches on the mode: set stores a control, get and default read a count, a
// control or a result, and the low two mode bits ask about availability and inquirability. The
// first pointer is input for a set, output for a read, and both for an availability check of a
// control.
int AccessResultValue(EdgeResult& result, uint64_t request_type, int64_t index, void* first, void* second, int32_t mode,
                      bool count_request) {
  const Request r = Decode(request_type, index, mode);
  const Control* control = FindControl(r.type);

  if (mode == kResultSet) {
    return control == nullptr ? 7 : SetControl(result, *control, ReadDouble(first));
  }

  if (mode == kResultGet || mode == kResultDefault) {
    // Excluded edges cannot be read or counted through this function; the refusal comes before
    // controls too.
    if (r.index == kIndexExcluded) {
      return 3;
    }
    if (count_request) {
      int64_t counts[2] = {0, 0};
      const int status = ResultElementCounts(result, r.type, r.index, r.by_label, &counts[0], &counts[1]);
      if (status != 0) {
        return status;
      }
      // The count comes first, so its own error takes precedence over the 7 for a missing second
      // output.
      if (HasSecondOutput(r.type) && second == nullptr) {
        return 7;
      }
      // A statistic reduces all elements to one value: 57 elements count as 1, while 0 stays 0
      // because there is nothing to reduce.
      if (r.statistic != 0) {
        for (int64_t& c : counts) {
          c = c > 0 ? 1 : 0;
        }
      }
      StoreIntegerValue(first, r.output_type, counts[0]);
      if (second != nullptr) {
        StoreIntegerValue(second, r.output_type, counts[1]);
      }
      return 0;
    }
    if (control != nullptr) {
      // Control 2077 can be set but not read back.
      return r.type == 2077 ? 7 : GetControl(result, *control, mode, r, first);
    }
    return Read(result, r, first, second);
  }

  if ((mode & ~3) != 0 || mode == 0) {
    return 0;  // no request this accessor knows
  }
  int status = 0;
  // For a control the question is whether the value in first would be accepted, so that value is
  // read before the store below replaces it with 1.0 or 0.0. A null pointer tests 0.0, which
  // control 115 rejects.
  if ((mode & 2) != 0) {
    if (control != nullptr) {
      status = (control->code != 81 && control->code != 2077 && control->accepts(ReadDouble(first))) ? 0 : 7;
    } else {
      status = TypeAvailability(result, r);
    }
    if (first != nullptr) {
      StoreRoundedValue(first, r.output_type, status == 0 ? 1.0 : 0.0, kRoundSetting);
    }
  }
  // With both bits set, as in mode 3, this question is asked only after the first one succeeded,
  // and its answer overwrites the earlier one in first. A type that is not inquirable gives 2.
  if ((mode & 1) != 0 && status == 0) {
    const bool inquirable = IsInquirableResultControl(r.type);
    status = inquirable ? 0 : 2;
    if (first != nullptr) {
      StoreRoundedValue(first, r.output_type, inquirable ? 1.0 : 0.0, kRoundSetting);
    }
  }
  return status;
}

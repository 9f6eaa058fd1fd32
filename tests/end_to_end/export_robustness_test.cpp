// Randomized robustness of the exports, on every call path: requests drawn from the module's
// own vocabularies (result types, controls, features) with random output widths, statistic
// qualifiers, packing, indexes, labels and subsets, on a small calculated result and on
// contexts of both kinds; masks, selections and calculations with odd images; memory streams
// saved, restored and restored again from damaged copies. The property is only that nothing
// crashes, hangs, trips a sanitizer or writes past what the request may write: every output
// lies in a generous array with a guard pattern behind it. Seeds are fixed, so a failure
// repeats; the cases reduced from what this found stand as named tests at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// Assembles request words bit by bit from tables of constants, sends them to the exports and
// checks after a call how far its outputs were written. The fixture owns two guarded arrays that
// are refilled before use, and remembers the platform's count of guard violations so that a new
// one is charged to the call that caused it. Each random test creates its own generator and passes
// it by reference through the helpers, so the order of the draws is part of the test. The bound on
// a result's outputs is measured from the result itself and has to be taken again once the result
// may have changed.
constexpr int64_t kStreamSave = 256;
constexpr int64_t kStreamRestore = 16;
constexpr int64_t kStreamLoad = 1;
constexpr int64_t kStreamSize = 2;
constexpr int64_t kStreamMemory = 15120;
// A byte written with this same value cannot be told from an untouched one, so the extent found
// can be too short but never too long.
constexpr unsigned char kGuard = 0xA5;

// Result types, features and result controls a get-result request may name.
const std::vector<int64_t> kResultTypes = {
    0, Z_RESULT_LABEL_VALUE, Z_RESULT_POLARITY, Z_RESULT_TIMED_OUT, Z_RESULT_NUMBER_OF_EDGELS,
    Z_RESULT_NUMBER_OF_VERTICES, Z_RESULT_MAGNITUDE_COMPUTED, Z_RESULT_INCLUSION, Z_RESULT_EXTRACTED,
    Z_RESULT_EXTRACTION_SCALE_X, Z_RESULT_EXTRACTION_SCALE_Y, Z_RESULT_EDGE_TYPE, Z_RESULT_SOURCE_TYPE,
    Z_RESULT_OWNER_SYSTEM, Z_RESULT_IMAGE_SIZE_X, Z_RESULT_IMAGE_SIZE_Y, Z_RESULT_NUMBER_OF_EDGES,
    Z_RESULT_THRESHOLD_LOW, Z_RESULT_THRESHOLD_HIGH, Z_RESULT_THRESHOLDS, Z_RESULT_CHANGE_COUNTER,
    Z_RESULT_CHAIN_APPROXIMATION, Z_IMAGE_DERIVATIVE_X, Z_IMAGE_DERIVATIVE_Y, Z_IMAGE_DERIVATIVE_XX,
    Z_IMAGE_DERIVATIVE_YY, Z_IMAGE_DERIVATIVE_XY, Z_IMAGE_MAGNITUDE, Z_IMAGE_ANGLE, Z_IMAGE_DERIVATIVES_XY,
    Z_IMAGE_DERIVATIVES_XX_YY, Z_IMAGE_MAGNITUDE_ANGLE, Z_IMAGE_SOURCE_COPY, Z_IMAGE_MASK_COPY, Z_RESULT_FERET_XY,
    Z_RESULT_FIRST_POINT, Z_RESULT_CENTER_OF_GRAVITY, Z_RESULT_POSITION, Z_RESULT_MIN_FERET_PAIR,
    Z_RESULT_MAX_FERET_PAIR, Z_RESULT_GENERAL_FERET_PAIR, Z_RESULT_CLOSEST_EDGEL_X, Z_RESULT_CLOSEST_EDGEL_Y,
    Z_RESULT_CLOSEST_EDGEL, Z_EDGEL_X, Z_EDGEL_Y, Z_EDGEL_XY, Z_EDGEL_MAGNITUDE, Z_EDGEL_ANGLE, Z_EDGEL_MAGNITUDE_ANGLE,
    Z_EDGEL_CHAIN_CODE, Z_EDGEL_EDGE_POSITION, Z_EDGEL_XY_MAGNITUDE, Z_EDGEL_XY_ANGLE, Z_EDGEL_XY_MAGNITUDE_ANGLE,
    Z_VERTEX_X, Z_VERTEX_Y, Z_VERTEX_XY, Z_VERTEX_SEGMENT_VALUE, Z_VERTEX_XY_SEGMENT_VALUE, Z_VERTEX_EDGEL_INDEX,
    Z_VERTEX_EDGE_POSITION, Z_VERTEX_MAGNITUDE, Z_VERTEX_ANGLE, Z_VERTEX_MAGNITUDE_ANGLE, Z_RESULT_SAVE_IMAGE,
    Z_RESULT_SAVE_MASK, Z_RESULT_SAVE_INTERMEDIATE, Z_RESULT_SAVE_APPROXIMATION, Z_RESULT_SETTING_115,
    Z_SEARCH_DISTANCE, Z_NEIGHBOR_DISTANCE_LIMIT, Z_NEIGHBOR_MAXIMUM_NUMBER, Z_NEIGHBOR_LIMIT, Z_NEIGHBOR_DISTANCE,
    Z_NEIGHBOR_MODE, Z_NEIGHBOR_ANGLE_TOLERANCE, Z_NEIGHBOR_DIRECTION, Z_NEIGHBOR_ANGLE, Z_RESULT_SETTING_319,
    Z_RESULT_SETTING_320, Z_RESULT_OUTPUT_UNITS, Z_NEIGHBOR_ANGLE_LIMIT, Z_RESULT_SETTING_3203, Z_RESULT_SETTING_3204,
    Z_TIMEOUT,
    // Features.
    Z_FEATURE_2, Z_FERET_Y, Z_BOX_X_MIN, Z_BOX_Y_MIN, Z_BOX_X_MAX, Z_BOX_Y_MAX, Z_FERET_MIN_DIAMETER, Z_FERET_MIN_ANGLE,
    Z_FERET_MAX_DIAMETER, Z_FERET_MAX_ANGLE, Z_FERET_MEAN_DIAMETER, Z_CONVEX_PERIMETER, Z_X_MIN_AT_Y_MIN,
    Z_X_MAX_AT_Y_MAX, Z_Y_MIN_AT_X_MAX, Z_Y_MAX_AT_X_MIN, Z_FERET_ELONGATION, Z_LINE_FIT_PARAM_C, Z_LINE_FIT_ERROR,
    Z_CENTER_OF_GRAVITY_X, Z_CENTER_OF_GRAVITY_Y, Z_CIRCLE_FIT_CENTER_X, Z_CIRCLE_FIT_CENTER_Y, Z_CIRCLE_FIT_RADIUS,
    Z_CIRCLE_FIT_ERROR, Z_CIRCLE_FIT_COVERAGE, Z_FEATURE_49, Z_MOMENT_ELONGATION, Z_FAST_LENGTH, Z_STRENGTH,
    Z_AVERAGE_STRENGTH, Z_FEATURE_66, Z_FERET_X, Z_ELLIPSE_FIT_ERROR, Z_FIRST_POINT_X, Z_TORTUOSITY, Z_CLOSURE,
    Z_LINE_FIT_PARAM_A, Z_LINE_FIT_PARAM_B, Z_FEATURE_84, Z_ELLIPSE_FIT_CENTER_X, Z_ELLIPSE_FIT_CENTER_Y,
    Z_ELLIPSE_FIT_MINOR_AXIS, Z_ELLIPSE_FIT_MAJOR_AXIS, Z_ELLIPSE_FIT_ANGLE, Z_ELLIPSE_FIT_COVERAGE, Z_FIRST_POINT_Y,
    Z_MOMENT_ELONGATION_ANGLE, Z_GENERAL_FERET, Z_SIZE, Z_LENGTH, Z_POSITION_X, Z_POSITION_Y,
    // Feature groups (not readable as such).
    Z_CIRCLE_FIT, Z_LINE_FIT, Z_ELLIPSE_FIT, Z_ALL_FEATURES, Z_BOX, Z_EXTREME_POINTS};

// Context controls, inquiries and feature enables.
const std::vector<int64_t> kControlTypes = {Z_FOREGROUND_VALUE,
                                            Z_MAGNITUDE_TYPE,
                                            Z_SAVE_DERIVATIVES,
                                            Z_SAVE_ANGLE,
                                            Z_SAVE_MAGNITUDE,
                                            Z_APPROXIMATION_TOLERANCE,
                                            Z_CREST_AUXILIARY_OUTPUT,
                                            Z_THRESHOLD_MODE,
                                            Z_FILL_GAP_CONTINUITY,
                                            Z_SAVE_MASK,
                                            Z_FILL_GAP_DISTANCE,
                                            Z_FILL_GAP_ANGLE,
                                            Z_FILL_GAP_POLARITY,
                                            Z_WORK_BUFFER_PADDING,
                                            Z_FILTER_BORDER_MODE,
                                            Z_FILTER_BORDER_VALUE,
                                            Z_EXTRACTION_SCALE,
                                            Z_SAVE_CHAIN_MAGNITUDE,
                                            Z_SAVE_CHAIN_ANGLE,
                                            Z_SAVE_IMAGE,
                                            Z_FERET_GENERAL_ANGLE,
                                            Z_NUMBER_OF_FERETS,
                                            Z_FLOAT_MODE,
                                            Z_FERET_ANGLE_RANGE_START,
                                            Z_FILL_GAP_CANDIDATE,
                                            Z_FERET_ANGLE_RANGE_END,
                                            Z_EXTRACTION_SCALE_X,
                                            Z_EXTRACTION_SCALE_Y,
                                            Z_ACCURACY,
                                            Z_FILTER_SMOOTHNESS,
                                            Z_KERNEL_SIZE_LIMIT,
                                            Z_THRESHOLD_LEVEL,
                                            Z_FILTER_MODE,
                                            Z_DATA_BIT_DEPTH,
                                            Z_CHAIN_ALL_NEIGHBORS,
                                            Z_FILTER_TYPE,
                                            Z_CHAINING_METHOD,
                                            Z_THRESHOLD_TYPE,
                                            Z_THRESHOLD_VALUE_LOW,
                                            Z_THRESHOLD_VALUE_HIGH,
                                            Z_ANGLE_ACCURACY,
                                            Z_CHAIN_APPROXIMATION,
                                            Z_SORT_KEY_FEATURE,
                                            Z_MASK_SIZE_X,
                                            Z_MASK_SIZE_Y,
                                            Z_CONTEXT_KIND,
                                            Z_FILTER_KERNEL_SIZE,
                                            Z_FILTER_NOISE_GAIN,
                                            Z_OWNER_SYSTEM,
                                            Z_CHANGE_COUNTER,
                                            Z_STREAM_SIZE,
                                            Z_TIMEOUT,
                                            Z_LABEL_VALUE,
                                            Z_FEATURE_2,
                                            Z_FERET_Y,
                                            Z_BOX_X_MIN,
                                            Z_FERET_MIN_DIAMETER,
                                            Z_CONVEX_PERIMETER,
                                            Z_X_MIN_AT_Y_MIN,
                                            Z_FERET_ELONGATION,
                                            Z_LINE_FIT_ERROR,
                                            Z_CENTER_OF_GRAVITY_X,
                                            Z_CIRCLE_FIT_RADIUS,
                                            Z_CIRCLE_FIT_COVERAGE,
                                            Z_FEATURE_49,
                                            Z_MOMENT_ELONGATION,
                                            Z_FAST_LENGTH,
                                            Z_STRENGTH,
                                            Z_AVERAGE_STRENGTH,
                                            Z_FEATURE_66,
                                            Z_FERET_X,
                                            Z_ELLIPSE_FIT_ERROR,
                                            Z_TORTUOSITY,
                                            Z_CLOSURE,
                                            Z_FEATURE_84,
                                            Z_ELLIPSE_FIT_ANGLE,
                                            Z_ELLIPSE_FIT_COVERAGE,
                                            Z_MOMENT_ELONGATION_ANGLE,
                                            Z_GENERAL_FERET,
                                            Z_SIZE,
                                            Z_LENGTH,
                                            Z_POSITION_X,
                                            Z_CIRCLE_FIT,
                                            Z_FERET_XY,
                                            Z_LINE_FIT,
                                            Z_ELLIPSE_FIT,
                                            Z_FIRST_POINT,
                                            Z_ALL_FEATURES,
                                            Z_BOX,
                                            Z_EXTREME_POINTS,
                                            Z_CENTER_OF_GRAVITY,
                                            Z_POSITION,
                                            0,
                                            3,
                                            100000,
                                            -1};

// Values a control may be given: the vocabulary's own values and the awkward ones. Sizes
// stay moderate so that a calculation after them stays short.
const std::vector<double> kControlValues = {Z_DEFAULT,
                                            Z_ENABLE,
                                            Z_DISABLE,
                                            Z_ANY,
                                            Z_SAME,
                                            Z_BLACK,
                                            Z_WHITE,
                                            Z_NORM,
                                            Z_SQUARE_NORM,
                                            Z_LOW,
                                            Z_MEDIUM,
                                            Z_HIGH,
                                            Z_VERY_HIGH,
                                            Z_THRESHOLD_MODE_11,
                                            Z_USER_DEFINED,
                                            Z_REVERSE,
                                            Z_GAP_POLARITY_67,
                                            Z_BORDER_CLEAR,
                                            Z_BORDER_CONSTANT,
                                            Z_BORDER_REPLICATE,
                                            Z_KERNEL_SIZE_UNLIMITED,
                                            Z_RECURSIVE,
                                            Z_KERNEL,
                                            Z_SHEN,
                                            Z_DERICHE,
                                            Z_SOBEL,
                                            Z_PREWITT,
                                            Z_FREICHEN,
                                            Z_SHEN_KERNEL,
                                            Z_DERICHE_KERNEL,
                                            Z_FAST,
                                            Z_MAX_MAGNITUDE,
                                            Z_DIRECTIONAL_NEAREST_ANGLE,
                                            Z_HYSTERESIS,
                                            Z_NO_HYSTERESIS,
                                            Z_FULL_HYSTERESIS,
                                            Z_LINE,
                                            Z_WORLD_LINE,
                                            Z_LINE_129,
                                            Z_PIXEL,
                                            Z_WORLD,
                                            Z_ACCORDING_TO_CALIBRATION,
                                            0.0,
                                            -0.0,
                                            0.5,
                                            1.0,
                                            2.0,
                                            3.0,
                                            5.0,
                                            8.0,
                                            12.0,
                                            16.0,
                                            32.0,
                                            50.0,
                                            99.9,
                                            100.0,
                                            100.5,
                                            255.0,
                                            360.0,
                                            999.0,
                                            1359.0,
                                            1360.0,
                                            -1.0,
                                            -2.0,
                                            -360.0,
                                            -361.0,
                                            1e9,
                                            -1e9,
                                            1e300,
                                            -1e300,
                                            std::numeric_limits<double>::infinity(),
                                            -std::numeric_limits<double>::infinity(),
                                            std::numeric_limits<double>::quiet_NaN(),
                                            9.2233720368547758e18,
                                            -9.2233720368547758e18};

// Indexes and labels of a get-result request.
int64_t RandomIndex(std::mt19937_64& rng, int64_t edges) {
  // The count of edges sets the ranges, each reaching a little outside the valid one. With 3
  // edges, case 4 gives labels -1 to 5, case 6 indexes -1 to 4 and case 7 positions 0 to 5. The
  // added 3 or 4 also keeps the modulus above zero when there are no edges.
  switch (rng() % 9) {
    case 0: return Z_DEFAULT;
    case 1: return Z_INCLUDED_EDGES;
    case 2: return Z_EXCLUDED_EDGES;
    case 3: return Z_ALL_EDGES;
    case 4: return Z_LABEL(static_cast<int64_t>(rng() % static_cast<uint64_t>(edges + 4)) - 1);
    case 5: return Z_LABEL(static_cast<int64_t>(rng() % 0xFFFFFF));
    case 6: return static_cast<int64_t>(rng() % static_cast<uint64_t>(edges + 3)) - 1;
    case 7: return Z_POSITION_FLAG + static_cast<int64_t>(rng() % static_cast<uint64_t>(edges + 3));
    default: {
      // Negative numbers, both ends of the 64-bit range, and values on or next to the bits that
      // mark a label.
      const int64_t odd[] = {-1, -2, INT64_MIN, INT64_MAX, 0x7FFFFFFF, 0x1000000, 0xFFFFFF, 0x3000000};
      return odd[rng() % std::size(odd)];
    }
  }
}

// A request type: a type from the vocabulary with random output width, statistic qualifier,
// packing and, rarely, other bits.
struct Request {
  int64_t type = 0;
  // Decides the room a request is granted: with it set, RandomGetResult allows one value per
  // output, or four when packed, in place of the bound of the whole result.
  bool statistic = false;
  bool packed = false;
};

// Starts from a type of the vocabulary and adds qualifiers with independent chances, so unusual
// combinations arise as well as plain requests. An added or removed draw shifts every later
// request of the same seed, and a failure seen before then no longer repeats.
Request RandomRequest(std::mt19937_64& rng, const std::vector<int64_t>& vocabulary) {
  Request r;
  // The bits are combined as unsigned because the top one may be set: the entry -1 of the control
  // vocabulary sets all 64, and case 4 below can shift a one as far as bit 63.
  uint64_t type = static_cast<uint64_t>(vocabulary[rng() % vocabulary.size()]);
  static constexpr uint64_t kWidths[] = {0, Z_TYPE_INT32, Z_TYPE_DOUBLE, Z_TYPE_INT64_TRUNCATE, Z_TYPE_INT64};
  // One time in eight an arbitrary four-bit number goes into bits 36 to 39, so that widths outside
  // the known list are requested too; otherwise a listed width is used, or none.
  if (rng() % 8 == 0)
    type |= (rng() % 16) << 36;
  else
    type |= kWidths[rng() % std::size(kWidths)];
  static constexpr uint64_t kStatistics[] = {Z_MIN_VALUE,     Z_MAX_VALUE,  Z_MIN_ABS_VALUE,
                                             Z_MAX_ABS_VALUE, Z_MEAN_VALUE, Z_STANDARD_DEVIATION};
  if (rng() % 3 == 0) {
    type |= kStatistics[rng() % std::size(kStatistics)];
    r.statistic = true;
  }
  if (rng() % 4 == 0) {
    type |= Z_PACKED;
    r.packed = true;
  }
  switch (rng() % 16) {
    case 0: type |= Z_SORT_KEY(1 + rng() % 3); break;
    case 1: type |= Z_SORT_DESCENDING; break;
    case 2: type |= 1ULL << 47; break;             // asks whether the type is supported
    case 3: type |= (1 + rng() % 3) << 52; break;  // data-type inquiry
    case 4: type |= 1ULL << (40 + rng() % 24); break;
    // Replaces the low 20 bits, which carry the type's code, by the default value and keeps the
    // width and qualifiers above them.
    case 5: type = (type & ~0xFFFFFULL) | Z_DEFAULT; break;
    default: break;
  }
  // Sort-key bits are statistic qualifiers too when read (Z_SORT_KEY2 is Z_MAX_VALUE).
  for (uint64_t q : kStatistics) r.statistic = r.statistic || (type & q) != 0;
  r.type = static_cast<int64_t>(type);
  return r;
}

// Generous output arrays with a guard pattern; reports the bytes written.
class GuardedArray {
 public:
  explicit GuardedArray(size_t bytes) : bytes_(bytes, kGuard) {}
  void* data() { return bytes_.data(); }
  // Needed before each request, since otherwise the bytes left by an earlier one would count as
  // written by the next.
  void Refill() { std::fill(bytes_.begin(), bytes_.end(), kGuard); }
  // One past the last byte that no longer holds the guard pattern (0 when none changed).
  size_t WrittenExtent() const {
    // Searches from the end, so the first changed byte met is the farthest one. Eight bytes
    // written at the start give 8; a single byte written at offset 100 gives 101, whatever lies
    // untouched before it.
    for (size_t i = bytes_.size(); i > 0; --i)
      if (bytes_[i - 1] != kGuard) return i;
    return 0;
  }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<unsigned char> bytes_;
};

// The conversion to unsigned shows a negative request with its full bit pattern: -1 prints as
// 0xFFFFFFFFFFFFFFFF. That is the longest case, 18 characters and the terminator.
std::string Hex(int64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// Each Random helper makes at most one call to the exports with drawn arguments, and the ones that
// read also check the extent of what was written. They take any context or result, calculated or
// not, so tests can mix them in any order.
class ExportRobustnessTest : public EndToEndTest {
 protected:
  // A small calculated result of a few edges with features, saved images and an
  // approximation kept.
  int64_t CalculatedResult(int64_t kind) {
    const int64_t context = NewContext(kind);
    const int64_t result = NewResult();
    // The optional outputs are switched on before the calculation, because the result is filled by
    // that one call. Without them many of the request types would find nothing to write, and the
    // check of their extent would prove little.
    ZedgeControlInt64(context, Z_ALL_FEATURES, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_DERIVATIVES, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_ANGLE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_MAGNITUDE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_IMAGE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_MASK, Z_ENABLE);
    ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
    ZedgeControlInt64(context, Z_SAVE_CHAIN_MAGNITUDE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_CHAIN_ANGLE, Z_ENABLE);
    // The image is kept small so that the bound from ElementBound fits the guarded arrays: 65536
    // bytes hold 8192 doubles, which leaves room for a little over 1300 edgels.
    const ZavId image = NewImage(scenes::DiskImage(24, 20, scenes::Disk{9.4, 10.1, 5.3}, 30.0, 210.0));
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return result;
  }

  // The most elements any request may write on this result: three components of every
  // edgel and vertex, plus one per edge, plus a few for general values.
  static size_t ElementBound(int64_t result) {
    // Each count starts at 0, so a request that writes nothing adds nothing to the bound. The
    // edges are counted with Z_ALL_EDGES, so excluded ones take part as well.
    int64_t edges = 0;
    ZedgeGetResult(result, Z_ALL_EDGES, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
    int64_t edgels = 0;
    for (int64_t i = 0; i < std::max<int64_t>(edges, 0); ++i) {
      int64_t n = 0;
      ZedgeGetResult(result, i, Z_RESULT_NUMBER_OF_EDGELS + kInt64, &n, nullptr);
      edgels += std::max<int64_t>(n, 0);
    }
    int64_t all_edgels = 0;
    ZedgeGetResult(result, Z_ALL_EDGES, Z_RESULT_NUMBER_OF_EDGELS + kInt64, &all_edgels, nullptr);
    // The sum over single edges and the total for all edges may differ, depending on which edges
    // an index reaches. The larger one is taken so that the bound covers both.
    edgels = std::max(edgels, all_edgels);
    // The edgels are doubled to allow for as many vertices again. One edge of 40 edgels gives 3 *
    // (80 + 1) + 16 = 259 elements, or 2072 bytes when each is counted as a double.
    return static_cast<size_t>(3 * (2 * edgels + std::max<int64_t>(edges, 0)) + 16);
  }

  // One random get-result request on a result; fails the test when an output was written
  // past what the request may write.
  void RandomGetResult(std::mt19937_64& rng, int64_t result, size_t bound, bool nulls_allowed) {
    // The number of edges is read afresh for each request because RandomIndex scales its ranges by
    // it, and selections or calculations between two requests can change it.
    const Request request = RandomRequest(rng, kResultTypes);
    int64_t edges = 0;
    ZedgeGetResult(result, Z_ALL_EDGES, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
    const int64_t index = RandomIndex(rng, edges);
    if (request.type == 0) return;  // opens a dialog when the dialog setting is on
    first_.Refill();
    second_.Refill();
    // The second address is null far more often than the first, one time in three against one in
    // sixteen, so most requests still have an output whose extent can be checked. A null address
    // leaves its array untouched, and its extent is then 0.
    const bool second_null = nulls_allowed && rng() % 3 == 0;
    const bool first_null = nulls_allowed && rng() % 16 == 0;
    ZedgeGetResult(result, index, request.type, first_null ? nullptr : first_.data(),
                   second_null ? nullptr : second_.data());
    // A statistic is one value per output (one per component, up to four, when packed);
    // anything else stays within the bound of the result.
    const size_t elements = request.statistic ? (request.packed ? 4 : 1) : bound;
    // Eight bytes are granted per element even when a narrower width was requested, so this is an
    // upper limit and not the exact size: 8 bytes for a plain statistic, 32 for a packed one.
    const size_t limit = elements * sizeof(double);
    EXPECT_LE(first_.WrittenExtent(), limit) << "first output, type " << Hex(request.type) << " index " << Hex(index);
    EXPECT_LE(second_.WrittenExtent(), limit) << "second output, type " << Hex(request.type) << " index " << Hex(index);
    EXPECT_EQ(zav_test::GuardViolations(), guard_violations_)
        << "marshalled output overrun, type " << Hex(request.type) << " index " << Hex(index) << " nulls " << first_null
        << second_null;
    // The new count becomes the baseline, so one overrun fails the request that caused it and not
    // all the requests after it.
    guard_violations_ = zav_test::GuardViolations();
  }

  // One random inquire on a context or a result: one value at most (8 bytes).
  void RandomInquire(std::mt19937_64& rng, int64_t id, bool nulls_allowed) {
    // The vocabulary is drawn without regard to what the identifier names, so a result is also
    // asked for context controls and a context for result types.
    const Request request = RandomRequest(rng, rng() % 2 == 0 ? kControlTypes : kResultTypes);
    first_.Refill();
    const bool null = nulls_allowed && rng() % 8 == 0;
    ZedgeInquire(id, request.type, null ? nullptr : first_.data());
    EXPECT_LE(first_.WrittenExtent(), sizeof(double)) << "inquire type " << Hex(request.type);
    // The array check sees only what arrives in the caller's memory. On the marshalled path the
    // outputs go through temporaries first, and an overrun there shows only in this count.
    EXPECT_EQ(zav_test::GuardViolations(), guard_violations_)
        << "marshalled inquire overrun, type " << Hex(request.type);
    guard_violations_ = zav_test::GuardViolations();
  }

  // One type in three comes from the result vocabulary, and the identifier may be a context or a
  // result, so many of the calls name a control that the object does not have.
  void RandomControl(std::mt19937_64& rng, int64_t id) {
    const std::vector<int64_t>& vocabulary = rng() % 3 == 0 ? kResultTypes : kControlTypes;
    int64_t type = vocabulary[rng() % vocabulary.size()];
    if (rng() % 8 == 0) type |= static_cast<int64_t>(Z_SORT_KEY(rng() % 4));
    if (rng() % 16 == 0) type |= static_cast<int64_t>(Z_SORT_DESCENDING);
    if (type == 0) type = Z_FILTER_SMOOTHNESS;  // 0 opens the control dialog when allowed
    double value = kControlValues[rng() % kControlValues.size()];
    // A large extraction scale asks for a work image that large: allowed, but slow. Scales
    // too large for any image stay in.
    const int64_t code = type & static_cast<int64_t>(Z_CONTROL_TYPE_MASK);
    // The comparison uses the masked code, because a sort key or the descending bit added above
    // would otherwise hide a scale control and let a slow value through.
    const bool scale = code == Z_EXTRACTION_SCALE || code == Z_EXTRACTION_SCALE_X || code == Z_EXTRACTION_SCALE_Y;
    // Among the listed values 100.0 and 1e9 become 2.0, while 3.0, 1e300, infinity, NaN and the
    // negative ones pass unchanged.
    if (scale && std::isfinite(value) && value > 4.0 && value < 1e200) value = 2.0;
    // Half of the calls use the integer export. Converting NaN, an infinity or a double beyond the
    // 64-bit range to an integer is undefined in C++, so those are sent as INT64_MIN instead; 99.9
    // is simply cut to 99.
    if (rng() % 2 == 0)
      ZedgeControlDouble(id, type, value);
    else
      ZedgeControlInt64(id, type,
                        std::isfinite(value) && std::fabs(value) < 9e18 ? static_cast<int64_t>(value) : INT64_MIN);
  }

  // The limits p1 and p2 come from the control values, so a selection also compares with NaN,
  // infinities and reversed ranges. The operation and condition lists mix named constants with
  // plain numbers such as -1 and 4.
  void RandomSelect(std::mt19937_64& rng, int64_t result) {
    static constexpr int64_t kOperations[] = {Z_INCLUDE,      Z_EXCLUDE, Z_DELETE, Z_INCLUDE_ONLY,
                                              Z_EXCLUDE_ONLY, 4,         -1,       Z_DEFAULT};
    static constexpr int64_t kConditions[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,         64, 128,
                                              300, 301, 302, 303, 364, 365, 366, 367, 368, Z_DEFAULT, -1};
    const int64_t operation = kOperations[rng() % std::size(kOperations)];
    int64_t criterion = kResultTypes[rng() % kResultTypes.size()];
    if (rng() % 4 == 0) criterion |= static_cast<int64_t>(Z_TYPE_DOUBLE);
    const int64_t condition = kConditions[rng() % std::size(kConditions)];
    const double p1 = kControlValues[rng() % kControlValues.size()];
    const double p2 = kControlValues[rng() % kControlValues.size()];
    // The check stands after all the draws, so leaving here takes as many numbers from the
    // generator as a full call does.
    if (operation == 0) return;
    ZedgeSelect(result, operation, criterion, condition, p1, p2);
  }

  // An image of an odd size, type and band count, filled with a random pattern.
  ZavId OddImage(std::mt19937_64& rng) {
    // Besides the very small sizes, several lie on or next to 8, 16 and 32, where code that works
    // on blocks of pixels changes from whole blocks to a remainder.
    static constexpr int64_t kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 33};
    // The 8-bit unsigned type is listed twice and so comes up in two of nine images.
    static constexpr int64_t kTypes[] = {ZAV_8U, ZAV_8U, ZAV_8S, ZAV_16U, ZAV_16S, ZAV_32U, ZAV_32S, ZAV_32F, ZAV_1BIT};
    const int64_t width = kSizes[rng() % std::size(kSizes)];
    const int64_t height = kSizes[rng() % std::size(kSizes)];
    const int64_t type = kTypes[rng() % std::size(kTypes)];
    const int64_t bands = rng() % 6 == 0 ? 3 : 1;
    const ZavId image = NewBuffer(width, height, type, bands);
    if (image == 0) return 0;
    const int64_t depth = type & ~ZAV_TYPE_FLAGS;
    // With the flags removed the type is a number of bits: 16 gives 2 bytes and 32 gives 4. A
    // depth of up to 8, the 1-bit type included, takes a whole byte per pixel.
    const size_t pixel_bytes = depth <= 8 ? 1 : static_cast<size_t>(depth / 8);
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * bands) * pixel_bytes);
    const int pattern = static_cast<int>(rng() % 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (type == ZAV_1BIT) {
        pixels[i] = static_cast<unsigned char>(rng() & 1U);
      } else if (type == ZAV_32F) {
        // Float images are filled as values further down. Random bytes would seldom form the
        // particular numbers wanted there.
        continue;
      } else {
        // One pattern in three is random; the other two use a fixed sequence that wraps at 251, so
        // index 6 gives 222 and index 7 gives 8. For the wider types these are single bytes, and a
        // pixel is made of two or four of them.
        pixels[i] = pattern == 0 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(i * 37 % 251);
      }
    }
    if (type == ZAV_32F) {
      std::vector<float> values(static_cast<size_t>(width * height * bands));
      static const float kOdd[] = {0.0f,
                                   1.0f,
                                   -1.0f,
                                   255.0f,
                                   1e30f,
                                   -1e30f,
                                   std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   1e-40f};
      // Pattern 0 draws from the awkward values: infinity, NaN, huge numbers of both signs and
      // 1e-40, which is below the smallest normal float. The other patterns hold whole numbers
      // from 0 to 255.
      for (float& v : values) v = pattern == 0 ? kOdd[rng() % std::size(kOdd)] : static_cast<float>(rng() % 256);
      // Both arrays have the same length in bytes, since the float type gave pixel_bytes the value
      // 4, the size of a float.
      std::memcpy(pixels.data(), values.data(), pixels.size());
    }
    ZavBufferPutBlock(image, pixels.data(), 0, -1);
    return image;
  }

  int64_t guard_violations_ = 0;
  // Each array has to be larger than the bound of the results it is used with, so that a write
  // somewhat too long still lands inside it and is reported instead of damaging other memory. The
  // tests assert this before they send requests.
  GuardedArray first_{1 << 16};
  GuardedArray second_{1 << 16};
};

// Sends 3 rounds of 600 reads and 150 inquiries to one calculated result for each context kind.
// The result is not changed in between, so a single bound, taken at the start, serves all of them.
TEST_P(ExportRobustnessTest, RandomGetResultAndInquireRequestsStayWithinTheirOutputs) {
  for (int64_t kind : {Z_CONTOUR, Z_CREST}) {
    SCOPED_TRACE(kind);
    const int64_t result = CalculatedResult(kind);
    const size_t bound = ElementBound(result);
    ASSERT_LT(bound * sizeof(double), first_.size());
    // The seed depends on the kind and the call path, so each combination has its own sequence and
    // can be repeated alone.
    std::mt19937_64 rng(0x5EED0000 + static_cast<uint64_t>(kind) * 7 + static_cast<uint64_t>(GetParam()));
    for (int round = 0; round < 3; ++round) {
      // The middle round runs with checking off and passes real addresses only; the first and last
      // run with checking on and mix in null ones.
      zav_test::SetChecking(round != 1);
      const bool nulls_allowed = round != 1;
      for (int call = 0; call < 600; ++call) RandomGetResult(rng, result, bound, nulls_allowed);
      // CalculatedResult registers its context and then its result, so the last but one entry of
      // module_objects_ is the context that belongs to this result. Another object allocated in
      // between would break that.
      for (int call = 0; call < 150; ++call)
        RandomInquire(rng, rng() % 2 == 0 ? result : module_objects_[module_objects_.size() - 2], nulls_allowed);
      if (HasFailure()) return;
    }
    zav_test::SetChecking(true);
  }
}

// Makes 700 random steps on the same few objects. Controls, masks and selections set in one step
// stay in force for the later ones, so a calculation runs with whatever settings have piled up,
// and a failure may depend on many steps before it.
TEST_P(ExportRobustnessTest, RandomControlsSelectionsMasksAndCalculationsOnOddImages) {
  std::mt19937_64 rng(0xC0FFEE00 + static_cast<uint64_t>(GetParam()));
  const int64_t contexts[] = {NewContext(Z_CONTOUR), NewContext(Z_CREST)};
  const int64_t results[] = {NewResult(), NewResult()};
  // Two of the targets start empty and this one starts with edges, so selections and reads have
  // real data from the first step on.
  const int64_t result = CalculatedResult(Z_CONTOUR);
  for (int step = 0; step < 700; ++step) {
    zav_test::SetChecking(rng() % 4 != 0);
    // Null outputs are tried on the record paths only; a direct call here is always given real
    // addresses.
    const bool nulls_allowed = OnRecordPath() && rng() % 2 == 0;
    const int64_t context = contexts[rng() % 2];
    const int64_t target = rng() % 3 == 0 ? result : results[rng() % 2];
    // Controls and calculations take two cases in ten each, inquiries, selections and masks one
    // each, and the remaining three read a result back.
    switch (rng() % 10) {
      case 0:
      case 1: RandomControl(rng, rng() % 3 == 0 ? target : context); break;
      case 2: RandomInquire(rng, rng() % 2 == 0 ? target : context, nulls_allowed); break;
      case 3: RandomSelect(rng, target); break;
      case 4: {
        // One mask in four is 0, a call without a mask image. The others have a size drawn
        // independently of the source images, so they seldom match.
        const ZavId mask = rng() % 4 == 0 ? 0 : OddImage(rng);
        static constexpr int64_t kFlags[] = {Z_DEFAULT, Z_DEFAULT, 1, 2, -1};
        ZedgeMask(rng() % 3 == 0 ? target : context, static_cast<int64_t>(mask), kFlags[rng() % std::size(kFlags)]);
        break;
      }
      case 5:
      case 6: {
        // A source, or derivatives of the context's count (or a wrong count), or none.
        const ZavId a = OddImage(rng);
        // Shapes 0 and 4 pass a source image, shape 1 two derivatives, shape 2 three, and shape 3
        // no image at all, half of the time without a context too. One time in four the second
        // derivative is an image of its own, which may differ from the first in size, type or
        // bands.
        const int shape = static_cast<int>(rng() % 5);
        ZavId d1 = 0, d2 = 0, d3 = 0;
        ZavId source = a;
        if (shape == 1 || shape == 2) {
          source = 0;
          d1 = a;
          d2 = rng() % 4 == 0 ? OddImage(rng) : a;
          if (shape == 2) d3 = a;
        } else if (shape == 3) {
          source = 0;
        }
        static constexpr int64_t kFlags[] = {Z_DEFAULT, Z_DEFAULT, 0x40000000, 0x880, 19, 7};
        ZedgeCalculate(shape == 3 && rng() % 2 == 0 ? 0 : context, static_cast<int64_t>(source),
                       static_cast<int64_t>(d1), static_cast<int64_t>(d2), static_cast<int64_t>(d3), target,
                       kFlags[rng() % std::size(kFlags)]);
        break;
      }
      default: {
        // Read back from whatever the results now hold.
        const size_t bound = ElementBound(target);
        ASSERT_LT(bound * sizeof(double), first_.size());
        for (int k = 0; k < 6; ++k) RandomGetResult(rng, target, bound, nulls_allowed);
        break;
      }
    }
    if (HasFailure()) return;
  }
  zav_test::SetChecking(true);
}

// Saves a context to memory, restores it once intact, and then restores 250 damaged copies of the
// block. A copy may be refused or accepted; what counts is that an accepted one works as a context
// and that a refused load does not spoil an existing one.
TEST_P(ExportRobustnessTest, MemoryStreamsRestoreAndDamagedCopiesAreRefusedOrRestoredSafely) {
  std::mt19937_64 rng(0xB10C0000 + static_cast<uint64_t>(GetParam()));
  for (int64_t kind : {Z_CONTOUR, Z_CREST}) {
    SCOPED_TRACE(kind);
    const int64_t context = NewContext(kind);
    // A dozen random controls move the context away from its defaults, so the stream holds varied
    // settings.
    for (int k = 0; k < 12; ++k) RandomControl(rng, context);
    int64_t id = context;
    int64_t size = 0;
    ZedgeStreamA(nullptr, kSystem, kStreamSize, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id, &size);
    ASSERT_GT(size, 0);
    // A sanity limit of 1 MiB on the reported size, checked before it is used for an allocation.
    ASSERT_LT(size, 1 << 20);
    // The saved block, with a guard zone behind it.
    std::vector<unsigned char> block(static_cast<size_t>(size) + 256, kGuard);
    int64_t written = 0;
    ZedgeStreamA(reinterpret_cast<char*>(block.data()), kSystem, kStreamSave, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id,
                 &written);
    // The save reports its own count, which has to agree with the earlier measurement; the loop
    // after it checks that the 256 guard bytes behind the block are unchanged.
    EXPECT_EQ(written, size);
    for (size_t i = static_cast<size_t>(size); i < block.size(); ++i)
      ASSERT_EQ(block[i], kGuard) << "saved past the measured size at " << i;
    // The guard zone is cut off again so that each damaged copy has exactly the stream's length,
    // and a read past its end leaves the allocation.
    block.resize(static_cast<size_t>(size));
    int64_t restored = 0;
    ZedgeStreamA(reinterpret_cast<char*>(block.data()), kSystem, kStreamRestore, kStreamMemory, Z_DEFAULT, Z_DEFAULT,
                 &restored, nullptr);
    ASSERT_NE(restored, 0);
    // Registered so that TearDown frees it; it serves below as the existing context that damaged
    // copies are loaded over.
    module_objects_.push_back(restored);

    // The block records its own byte count; a copy whose count is damaged may rightly be read
    // that far, so the bytes that hold the count are left alone.
    std::vector<bool> holds_count(block.size(), false);
    // Looks at every byte offset, aligned or not, for the low 32 bits of the size, and protects
    // eight bytes from there in case the count is stored in 64 bits. A match at 16 protects 16 to
    // 23. A chance match elsewhere only means a few bytes that are never damaged.
    for (size_t i = 0; i + 4 <= block.size(); ++i) {
      uint32_t v32 = 0;
      std::memcpy(&v32, &block[i], 4);
      if (v32 == static_cast<uint32_t>(size))
        for (size_t j = i; j < std::min(block.size(), i + 8); ++j) holds_count[j] = true;
    }
    for (int copy = 0; copy < 250; ++copy) {
      std::vector<unsigned char> damaged = block;
      // One kind of damage is used for a whole copy, at one to four places.
      const int kind_of_damage = static_cast<int>(rng() % 4);
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int c = 0; c < changes; ++c) {
        const size_t at = static_cast<size_t>(rng() % damaged.size());
        // The change is dropped and not moved elsewhere, so a copy can end up with fewer changes
        // than drawn, or with none, and is then restored like the intact block.
        if (holds_count[at]) continue;
        switch (kind_of_damage) {
          case 0: damaged[at] ^= static_cast<unsigned char>(1U << (rng() % 8)); break;
          case 1: damaged[at] = static_cast<unsigned char>(rng()); break;
          case 2: damaged[at] = 0xFF; break;
          default: {
            // A whole word set to an awkward value.
            static constexpr uint64_t kWords[] = {0,          0xFFFFFFFFFFFFFFFFULL, 0x7FFFFFFF,
                                                  0x80000000, 0x7FF8000000000000ULL, 0x7FF0000000000000ULL,
                                                  1ULL << 40};
            const uint64_t w = kWords[rng() % std::size(kWords)];
            // Near the end only part of the word fits: three bytes before the end, its first three
            // bytes are copied.
            const size_t n = std::min<size_t>(8, damaged.size() - at);
            bool touches_count = false;
            for (size_t j = at; j < at + n; ++j) touches_count = touches_count || holds_count[j];
            // The word is left out entirely when just one of its bytes would fall on the count,
            // since a partly changed count is a damaged count too.
            if (!touches_count) std::memcpy(&damaged[at], &w, n);
            break;
          }
        }
      }
      int64_t from_damaged = 0;
      ZedgeStreamA(reinterpret_cast<char*>(damaged.data()), kSystem, kStreamRestore, kStreamMemory, Z_DEFAULT,
                   Z_DEFAULT, &from_damaged, nullptr);
      if (from_damaged != 0) {
        // What was restored is a usable context.
        for (int k = 0; k < 4; ++k) RandomInquire(rng, from_damaged, false);
        // The calculation is tried on every tenth copy only, to keep the test short; a damaged
        // setting that passes an inquiry may still matter there.
        if (copy % 10 == 0) {
          const int64_t r = NewResult();
          const ZavId image = NewImage(scenes::DiskImage(12, 12, scenes::Disk{5.5, 6.2, 3.1}, 20.0, 200.0));
          ZedgeCalculate(from_damaged, static_cast<int64_t>(image), 0, 0, 0, r, Z_DEFAULT);
        }
        // Freed at once and not registered in module_objects_, so TearDown does not free it a
        // second time.
        ZedgeFree(from_damaged);
      }
      if (copy % 5 == 0) {
        // Loaded over an existing context: the old one stays when the copy is refused.
        int64_t into = restored;
        ZedgeStreamA(reinterpret_cast<char*>(damaged.data()), kSystem, kStreamLoad, kStreamMemory, Z_DEFAULT, Z_DEFAULT,
                     &into, nullptr);
        // The same context is loaded over again and again, so it carries the settings of the last
        // accepted copy. Either kind is therefore allowed here, and not only the one that was
        // saved.
        double kind_read = 0.0;
        ZedgeInquire(restored, Z_CONTEXT_KIND + kDouble, &kind_read);
        EXPECT_TRUE(kind_read == Z_CONTOUR || kind_read == Z_CREST) << kind_read;
      }
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ExportRobustnessTest, kAllCallPaths, PathName);

// ---- Cases reduced from what the random requests found ----

class ExportRobustnessCases : public ExportRobustnessTest {};

// A statistic of features or labels over no edge writes the statistic of the empty set, one
// value, on every path: a marshalled call gives it room although the element count is 0 (the
// value went past a zero-element output copy). Where edges are included, it is one value too.
TEST_P(ExportRobustnessCases, StatisticOverNoEdgeHasRoomForItsOneValue) {
  const int64_t context = NewContext(Z_CONTOUR);
  ZedgeControlInt64(context, Z_ALL_FEATURES, Z_ENABLE);
  const int64_t empty = NewResult();
  // All 256 pixels have the value 90, so there is no gradient and no edge to find, which the
  // assertion below confirms before the statistics are asked.
  scenes::GreyImage flat{16, 16, std::vector<uint8_t>(256, 90)};
  ZedgeCalculate(context, NewImage(flat), 0, 0, 0, empty, Z_DEFAULT);
  const int64_t full = CalculatedResult(Z_CONTOUR);
  int64_t edges = -1;
  ZedgeGetResult(empty, Z_INCLUDED_EDGES, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
  ASSERT_EQ(edges, 0);
  const int64_t kTrunc = static_cast<int64_t>(Z_TYPE_INT64_TRUNCATE);
  const int64_t types[] = {Z_MIN_VALUE + Z_RESULT_POSITION,
                           kDouble + Z_MEAN_VALUE + Z_FERET_X,
                           kTrunc + Z_MAX_VALUE + Z_FERET_ELONGATION,
                           Z_MIN_ABS_VALUE + Z_LENGTH,
                           kTrunc + Z_MIN_ABS_VALUE + Z_RESULT_LABEL_VALUE,
                           Z_MIN_VALUE + Z_EDGEL_X};
  for (int64_t type : types) {
    SCOPED_TRACE(Hex(type));
    for (int64_t index : std::array<int64_t, 2>{Z_DEFAULT, Z_INCLUDED_EDGES}) {
      // The slot behind the first value shows a write of more than one value; -7.0 stands for
      // untouched.
      double values[2] = {-7.0, -7.0};
      double second[2] = {-7.0, -7.0};
      ZedgeGetResult(empty, index, type, values, second);
      // Only the neighbouring slot is checked, not the value itself, as the point here is the room
      // for it.
      EXPECT_EQ(values[1], -7.0);
      EXPECT_EQ(second[1], -7.0);
      EXPECT_EQ(zav_test::GuardViolations(), 0);
      double value = -7.0;
      ZedgeGetResult(full, index, type, &value, second);
      // Some of these types write an integer into the storage of the double, so the number read
      // here has no meaning of its own. The comparison shows only that the storage changed.
      EXPECT_NE(value, -7.0) << "a statistic of the included edges is written";
      EXPECT_EQ(zav_test::GuardViolations(), 0);
    }
  }
}

// A calculation refused for a world-line approximation on an uncalibrated result loses
// nothing: the edges of the previous calculation are all there to read.
TEST_P(ExportRobustnessCases, RefusedWorldLineCalculationKeepsTheEdges) {
  // Runs the same calculation twice into one result with only the approximation setting changed in
  // between, and compares the edge and edgel counts before and after.
  const int64_t context = NewContext(Z_CONTOUR);
  const int64_t result = NewResult();
  const ZavId image = NewImage(scenes::DiskImage(24, 20, scenes::Disk{9.4, 10.1, 5.3}, 30.0, 210.0));
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  int64_t edges = 0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
  ASSERT_GT(edges, 0);
  int64_t edgels = -1;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGELS + kInt64, &edgels, nullptr);
  ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_WORLD_LINE);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  // The count read afterwards starts at 0 while the earlier one was asserted to be positive, so a
  // read that writes nothing cannot pass as equal.
  int64_t after = 0, edgels_after = -1, first_edge_edgels = -1;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &after, nullptr);
  EXPECT_EQ(after, edges);
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGELS + kInt64, &edgels_after, nullptr);
  EXPECT_EQ(edgels_after, edgels);
  // The totals could survive without the chains behind them, so the first edge is also asked for
  // its own edgels.
  ZedgeGetResult(result, 0, Z_RESULT_NUMBER_OF_EDGELS + kInt64, &first_edge_edgels, nullptr);
  EXPECT_GT(first_edge_edgels, 0);
}

// A packed statistic with a second address writes one value per component into the first
// output, and a marshalled call gives it room for all of them (it gave one).
TEST_P(ExportRobustnessCases, PackedStatisticHasRoomForEveryComponent) {
  const int64_t result = CalculatedResult(Z_CONTOUR);
  struct Case {
    int64_t type;
    int components;
  };
  // The component count follows the type: x, y, magnitude and angle make 4, x, y and angle 3, and
  // a position 2.
  const Case cases[] = {{Z_EDGEL_XY_MAGNITUDE_ANGLE + Z_PACKED + Z_MEAN_VALUE + kDouble, 4},
                        {Z_EDGEL_XY_ANGLE + Z_PACKED + Z_MAX_VALUE + kDouble, 3},
                        {Z_RESULT_POSITION + Z_PACKED + Z_MIN_VALUE + kDouble, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.type));
    // Six slots leave at least one behind the largest case, so values[components] exists and must
    // still hold -7.0. With 2 components, slots 0 and 1 change and slot 2 does not.
    double values[6] = {-7.0, -7.0, -7.0, -7.0, -7.0, -7.0};
    double second[2] = {-7.0, -7.0};
    ZedgeGetResult(result, Z_INCLUDED_EDGES, c.type, values, second);
    for (int k = 0; k < c.components; ++k) EXPECT_NE(values[k], -7.0) << k;
    EXPECT_EQ(values[c.components], -7.0);
    EXPECT_EQ(zav_test::GuardViolations(), 0);
  }
}

// A request type with the sign bit set is decoded without signed overflow, and reads nothing
// past its one value.
TEST_P(ExportRobustnessCases, RequestTypeWithTheSignBitSetIsDecodedSafely) {
  const int64_t result = CalculatedResult(Z_CONTOUR);
  for (int64_t low :
       std::array<int64_t, 4>{Z_RESULT_NUMBER_OF_EDGES, Z_RESULT_IMAGE_SIZE_X, Z_IMAGE_SOURCE_COPY + 0x600, 0}) {
    // INT64_MIN has only the sign bit set, so adding a small positive code sets that bit on the
    // request without overflow. With the last entry, 0, the sign bit is all there is.
    const int64_t type = INT64_MIN + low;
    double values[2] = {-7.0, -7.0};
    // Whether a first value is written is left open. The second slot has to stay untouched, both
    // here and for the inquiry below.
    ZedgeGetResult(result, Z_DEFAULT, type, values, nullptr);
    EXPECT_EQ(values[1], -7.0) << Hex(type);
    ZedgeInquire(result, type, values);
    EXPECT_EQ(values[1], -7.0) << Hex(type);
  }
}

// An extraction scale too large for any image refuses the work image instead of converting an
// out-of-range size.
TEST_P(ExportRobustnessCases, ExtractionScaleTooLargeForAnImageIsRefused) {
  // For a side of 12 pixels, 1e300 leads to a size far outside the 64-bit range, while 1e15 leads
  // to 1.2e16, which an integer can hold but no image can have. With 1e-300 the size all but
  // vanishes.
  for (double scale : {1e300, std::numeric_limits<double>::infinity(), 1e15, 1e-300}) {
    SCOPED_TRACE(scale);
    const int64_t context = NewContext(Z_CONTOUR);
    ZedgeControlDouble(context, Z_EXTRACTION_SCALE, scale);
    const int64_t result = NewResult();
    ZedgeCalculate(context, NewImage(scenes::DiskImage(12, 12, scenes::Disk{5.5, 6.2, 3.1}, 20.0, 200.0)), 0, 0, 0,
                   result, Z_DEFAULT);
    // Starting from -1, a count of 0 or more shows that the result still answers requests after
    // the calculation; how many edges it has is left open.
    int64_t edges = -1;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kInt64, &edges, nullptr);
    EXPECT_GE(edges, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ExportRobustnessCases, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

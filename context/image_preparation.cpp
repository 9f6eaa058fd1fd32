// The source and derivative stages of a calculation and their image conversions.
#include "context/image_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "framework/context_platform.h"
#include "context/contour_extraction_run.h"
#include "context/result_post_processing.h"
#include "context/work_image_slots.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

// Brings a caller's images into the pixel form the engine works on, runs the engine and cleans up.
// The source path converts, resizes, hands image, mask and edge set to the engine, runs it and
// returns the edgels to the source's scale. The derivative path limits large magnitudes and runs
// the engine under a filter index reserved for given derivatives. Preparation steps may return
// their input unchanged, so a buffer is freed here only when it differs from the caller's. The
// offset and scale of the source conversion stay on the engine.
constexpr double kEnable = -9997.0;
constexpr int64_t kConstantBorder = 0x1000060;
constexpr int64_t kType1Bit = 1;
constexpr int64_t kType8Signed = 0x8000008;
constexpr int64_t kType32Unsigned = 32;
constexpr int64_t kType32Signed = 0x8000020;

ZavId Id(uint64_t buffer) { return static_cast<ZavId>(buffer); }
// The arithmetic calls take their first operand as a double, so a buffer identifier travels as
// one; this is exact up to 2^53.
double Operand(uint64_t buffer) { return static_cast<double>(buffer); }

// A step that had nothing to do hands back its input, so the buffer to keep must be compared first
// or the caller's image would be released.
void FreeUnlessSame(uint64_t image, uint64_t keep) {
  if (image != 0 && image != keep) context_platform::FreeBuffer(image);
}

// The first failure wins: a status already set is not overwritten by a later one.
void NoteImageFailure(EdgeContext& context) {
  if (context.status == kContextStatusNone) context.status = kContextStatusImageFailure2;
}

struct ImageShape {
  int64_t bands = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t type = 0;
};

ImageShape ShapeOf(uint64_t image) {
  using namespace context_platform;
  return {InquireBuffer(image, kBands), InquireBuffer(image, kSizeX), InquireBuffer(image, kSizeY),
          InquireBuffer(image, kType)};
}

// A new buffer of the image's bands and size on the context's system; 0 (status 2) when
// none could be obtained.
uint64_t NewBufferLike(EdgeContext& context, const ImageShape& shape, int64_t type) {
  const uint64_t buffer = context_platform::AllocateBands(context.system, shape.bands, shape.width, shape.height, type,
                                                          kWorkBufferAttribute);
  if (buffer == 0) NoteImageFailure(context);
  return buffer;
}

// Minimum and maximum of every band, read band by band through band views.
struct BandRange {
  double minimum = 0.0;
  double maximum = 0.0;
};

// An empty vector means the statistics buffer could not be obtained; otherwise there is one entry
// per band, in band order.
std::vector<BandRange> BandRanges(EdgeContext& context, uint64_t image, int64_t bands, bool float_values) {
  std::vector<BandRange> ranges;
  const ZavId stats =
      ZavImAllocStatistics(Id(context.system), 2, float_values ? ZAV_STAT_FLOAT : ZAV_STAT_INTEGER, nullptr);
  if (stats == 0) return ranges;
  for (int64_t b = 0; b < bands; ++b) {
    const ZavId band = bands == 1 ? Id(image) : ZavBufferChildColor(Id(image), b, nullptr);
    ZavImStatistics(band, stats, ZAV_STAT_MIN_MAX);
    BandRange r;
    // The receiving array has to match the type the statistics were allocated with: double for
    // float images, 32-bit integers for the others.
    if (float_values) {
      std::array<double, 2> v{};
      ZavImGetStatistics(stats, 0, v.data());
      r = {v[0], v[1]};
    } else {
      std::array<int32_t, 2> v{};
      ZavImGetStatistics(stats, 0, v.data());
      r = {static_cast<double>(v[0]), static_cast<double>(v[1])};
    }
    ranges.push_back(r);
    // Only a band view made in this loop is released; with one band the identifier is the image
    // itself.
    if (bands != 1) ZavBufferFree(band);
  }
  ZavImFreeStatistics(stats);
  return ranges;
}

// Largest maximum over all bands of an unsigned image; every band is read on its own so
// that no band is shifted too little.
double LargestUnsignedMaximum(EdgeContext& context, uint64_t image, int64_t bands, bool thirty_two_bit) {
  const ZavId stats = ZavImAllocStatistics(Id(context.system), 1, ZAV_STAT_INTEGER, nullptr);
  if (stats == 0) return 0.0;
  double largest = 0.0;
  for (int64_t b = 0; b < bands; ++b) {
    const ZavId band = bands == 1 ? Id(image) : ZavBufferChildColor(Id(image), b, nullptr);
    ZavImStatistics(band, stats, ZAV_STAT_MAX);
    int32_t value = 0;
    ZavImGetStatistics(stats, 0, &value);
    // Unsigned 32-bit values come back in a signed 32-bit statistic.
    const double v = thirty_two_bit ? static_cast<double>(static_cast<uint32_t>(value)) : static_cast<double>(value);
    largest = std::max(largest, v);
    if (bands != 1) ZavBufferFree(band);
  }
  ZavImFreeStatistics(stats);
  return largest;
}

// Both ends count, since the minimum can be the larger in size: -300 to 100 gives 300. No ranges
// give 0.
double LargestMagnitude(const std::vector<BandRange>& ranges) {
  double m = 0.0;
  for (const BandRange& r : ranges) m = std::max({m, std::fabs(r.minimum), std::fabs(r.maximum)});
  return m;
}

// floor(log2 v) - 7; a value below 1 counts as k = -8.
int64_t ShiftForRange(double v) {
  // Written as a negated comparison so that NaN lands here too, before the logarithm and the
  // integer cast.
  if (!(v >= 1.0)) return -8;
  // Shifting right by k brings v below 256: 255 gives 7 - 7 = 0, while 4095 gives 11 - 7 = 4 and
  // 4095 >> 4 is 255.
  return static_cast<int64_t>(std::floor(std::log2(v))) - 7;
}

// A converted pixel is about (source + offset) * scale; an image of 0 means no buffer was
// obtained.
struct Conversion {
  uint64_t image = 0;
  double offset = 0.0;
  double scale = 1.0;
};

// A negative constant becomes a subtraction of its magnitude, so the operand handed over is not
// negative.
void AddConstant(uint64_t source, double add, uint64_t destination) {
  if (add >= 0.0)
    ZavImArith(Operand(source), add, Id(destination), ZAV_ARITH_ADD_CONST);
  else
    ZavImArith(Operand(source), -add, Id(destination), ZAV_ARITH_SUB_CONST);
}

// 8-bit result of (source + add) shifted right by k (k <= 0: no shift), through an
// unsigned temporary of the source's depth when a shift follows.
uint64_t OffsetAndShift(EdgeContext& context, uint64_t source, const ImageShape& shape, double add, int64_t k) {
  const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
  if (out == 0) return 0;
  if (k <= 0) {
    // Without a shift the sum is expected to fit 8 bits, so it is written straight to the result.
    AddConstant(source, add, out);
    return out;
  }
  // Drops the signed flag, so 0x8000020 becomes 32. The unsigned type has room for the lifted
  // values: 16-bit -32768 to 32767 becomes 0 to 65535, which the signed type could not hold.
  const int64_t depth = shape.type & ~int64_t{0x48000000};
  const uint64_t temporary = NewBufferLike(context, shape, depth);
  if (temporary == 0) {
    // The result buffer is released here because the caller only sees 0 and could not free it.
    context_platform::FreeBuffer(out);
    return 0;
  }
  AddConstant(source, add, temporary);
  // A negative count shifts right.
  ZavImShift(Id(temporary), Id(out), -k);
  context_platform::FreeBuffer(temporary);
  return out;
}

// Lifts the minimum to 0 and shifts the range into 8 bits. For one band from -1000 to 3000 the
// range is 4000, k is 11 - 7 = 4, the offset 1000 and the scale 1/16, so 3000 becomes 4000 / 16 =
// 250.
Conversion ConvertSigned(EdgeContext& context, uint64_t source, const ImageShape& shape, double bv, bool constant) {
  const std::vector<BandRange> ranges = BandRanges(context, source, shape.bands, false);
  if (ranges.empty()) {
    NoteImageFailure(context);
    return {};
  }
  double range = 0.0;
  double lowest = ranges[0].minimum;
  double highest = ranges[0].maximum;
  bool uniform = true;
  for (size_t b = 0; b < ranges.size(); ++b) {
    range = std::max(range, std::fabs(ranges[b].maximum - ranges[b].minimum));
    lowest = std::min(lowest, ranges[b].minimum);
    highest = std::max(highest, ranges[b].maximum);
    // Comparing each band with the one before is enough: if no pair differs, all bands share the
    // first one's range.
    if (b > 0 && (ranges[b].minimum != ranges[b - 1].minimum || ranges[b].maximum != ranges[b - 1].maximum))
      uniform = false;
  }
  if (!uniform) {
    // All bands share one mapping, so their relation to each other is kept. Bands of -100 to 100
    // and 0 to 410 give 255 / 510 = 0.5, and 410 becomes 255. The divisor is not 0, because equal
    // extremes would have made the bands uniform.
    const double s = 255.0 / (highest - lowest);
    const uint64_t temporary = NewBufferLike(context, shape, kType32Float);
    if (temporary == 0) return {};
    const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
    if (out != 0) {
      // The work is done in float so that fractions survive until the final copy to 8 bits.
      ZavImArith(Operand(source), lowest, Id(temporary), ZAV_ARITH_SUB_CONST);
      ZavImArith(Operand(temporary), s, Id(temporary), ZAV_ARITH_MULT_CONST);
      ZavBufferCopy(Id(temporary), Id(out));
    }
    context_platform::FreeBuffer(temporary);
    return {out, -lowest, s};
  }
  double mn = ranges[0].minimum;
  const double mx = ranges[0].maximum;
  if (constant) {
    range = std::max(range, std::trunc(std::fabs(bv - mn)));
    if (bv < mn) mn = std::trunc(bv);
  }
  const int64_t k = ShiftForRange(range);
  const double s = k > 0 ? 1.0 / std::ldexp(1.0, static_cast<int>(k)) : 1.0;
  if (mn < 0.0) return {OffsetAndShift(context, source, shape, -mn, k), -mn, s};
  // Values already within 0 to 255 are copied as they are, without offset or scale.
  if (mx <= 255.0) {
    const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
    if (out != 0) ZavBufferCopy(Id(source), Id(out));
    return {out, 0.0, 1.0};
  }
  return {OffsetAndShift(context, source, shape, -mn, k), -mn, s};
}

// Picks the conversion by pixel type. An unsupported type sets refused, while a failed allocation
// shows as image 0; an image equal to the source means nothing was allocated.
Conversion ConvertByType(EdgeContext& context, uint64_t source, bool conversion, bool& refused) {
  ExtractionEngine& engine = *context.engine;
  const ImageShape shape = ShapeOf(source);
  const double bv = engine.border_value;
  const bool constant = engine.border_mode == kConstantBorder;
  refused = false;
  switch (shape.type) {
    case kType8Unsigned:
      if (constant && std::fabs(bv) > 255.0) return {source, 0.0, 255.0 / bv};
      return {source, 0.0, 1.0};
    case kType1Bit: {
      const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
      // Pixels 0 and 1 become 0 and 255.
      if (out != 0) ZavImArith(Operand(source), 255.0, Id(out), ZAV_ARITH_MULT_CONST);
      return {out, 0.0, 255.0};
    }
    case kType32Float: {
      if (!conversion) return {source, 0.0, 1.0};
      const std::vector<BandRange> ranges = BandRanges(context, source, shape.bands, true);
      if (ranges.empty()) {
        NoteImageFailure(context);
        return {};
      }
      // Float images are only ever shrunk, and stay float so that signs survive: -510 to 100 gives
      // m = 510 and a scale of 0.5, hence -255 to 50.
      double m = LargestMagnitude(ranges);
      if (constant && std::fabs(bv) > m) m = std::fabs(bv);
      if (m <= 255.0) return {source, 0.0, 1.0};
      const uint64_t out = NewBufferLike(context, shape, kType32Float);
      if (out != 0) ZavImArith(Operand(source), 255.0 / m, Id(out), ZAV_ARITH_MULT_CONST);
      return {out, 0.0, 255.0 / m};
    }
    case kType8Signed: {
      const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
      // Moves -128 to 127 onto 0 to 255.
      if (out != 0) ZavImArith(Operand(source), 128.0, Id(out), ZAV_ARITH_ADD_CONST);
      return {out, 128.0, 1.0};
    }
    case kType16Unsigned:
    case kType32Unsigned: {
      double maximum = LargestUnsignedMaximum(context, source, shape.bands, shape.type == kType32Unsigned);
      // A larger constant border value widens the range so that it fits after the shift as well:
      // with a maximum of 1000, k is 2, but a border of 5000 raises it to 5.
      if (constant && std::trunc(std::fabs(bv)) > maximum) maximum = std::trunc(std::fabs(bv));
      const int64_t k = ShiftForRange(maximum);
      const uint64_t out = NewBufferLike(context, shape, kType8Unsigned);
      if (out == 0) return {};
      if (k <= 0) {
        ZavBufferCopy(Id(source), Id(out));
        return {out, 0.0, 1.0};
      }
      ZavImShift(Id(source), Id(out), -k);
      return {out, 0.0, 1.0 / std::ldexp(1.0, static_cast<int>(k))};
    }
    case kType16Signed:
    case kType32Signed: return ConvertSigned(context, source, shape, bv, constant);
    default: refused = true; return {};
  }
}

// Restores the context's mask after a run on a resized one.
void RestoreMask(ExtractionEngine& engine, uint64_t original_mask) {
  // Does nothing when there was no mask or when the engine still holds the original one.
  if (original_mask != 0 && engine.mask_buffer != original_mask) engine.SetEngineMask(original_mask, true, false);
}

// Run scope when user thresholds are not both given: the intermediate images only, as
// far as the kept images need them.
void ChooseRunScope(ExtractionEngine& engine) {
  // A threshold of -1 counts as not set, and one such value is enough to limit the run.
  const bool unset_user =
      engine.threshold_mode_code == 5 && (engine.user_low_threshold == -1.0 || engine.user_high_threshold == -1.0);
  if (!unset_user) {
    engine.run_scope = 0;
    return;
  }
  engine.run_scope = 1;
  // The stage follows the furthest image kept: magnitude or angle needs stage 2, X and Y together
  // stage 1. The crest branch does the same with strength or angle, then with all three second
  // derivatives.
  if (auto* contour = dynamic_cast<ContourExtractionEngine*>(&engine)) {
    const auto& im = contour->images;
    if (im[kContourMagnitude].keep || im[kContourAngle].keep)
      engine.image_stage = 2;
    else if (im[kContourX].keep && im[kContourY].keep)
      engine.image_stage = 1;
    else
      engine.image_stage = 0;
  } else if (auto* crest = dynamic_cast<CrestExtractionEngine*>(&engine)) {
    const auto& im = crest->images;
    if (im[kCrestStrength].keep || im[kCrestAngle].keep)
      engine.image_stage = 2;
    else if (im[kCrestXX].keep && im[kCrestYY].keep && im[kCrestXY].keep)
      engine.image_stage = 1;
    else
      engine.image_stage = 0;
  }
}

bool IsKnownKind(const EdgeContext& context) {
  return (context.kind == kContourKind || context.kind == kCrestKind) && context.engine != nullptr;
}

}  // namespace

// The engine's offset and scale change only on success. The caller frees the returned image only
// if it is not the one passed in.
uint64_t ConvertSourceImage(EdgeContext& context, uint64_t image, bool conversion) {
  bool refused = false;
  const Conversion c = ConvertByType(context, image, conversion, refused);
  if (refused || c.image == 0) return 0;
  context.engine->value_offset = c.offset;
  context.engine->value_scale = c.scale;
  return c.image;
}

uint64_t ResizeSourceImage(EdgeContext& context, uint64_t image, double sx, double sy) {
  if (sx == 1.0 && sy == 1.0) return image;
  ImageShape shape = ShapeOf(image);
  // Neither side drops below 3 pixels: a width of 100 at scale 0.01 becomes 3, not 1.
  const double width = std::trunc(std::max(static_cast<double>(shape.width) * sx, 3.0));
  const double height = std::trunc(std::max(static_cast<double>(shape.height) * sy, 3.0));
  // A scale so large that no image size holds the result gets no work image.
  constexpr double kSizeLimit = 9223372036854775808.0;  // 2^63
  // Casting a double of 2^63 or more to a 64-bit integer is undefined, so the check comes before
  // the cast; the negated form also rejects NaN.
  if (!(width < kSizeLimit) || !(height < kSizeLimit)) return 0;
  shape.width = static_cast<int64_t>(width);
  shape.height = static_cast<int64_t>(height);
  const uint64_t out = context_platform::AllocateBands(context.system, shape.bands, shape.width, shape.height,
                                                       shape.type, kWorkBufferAttribute);
  if (out == 0) return 0;
  // Enlarging on either axis interpolates; pure reduction averages the source pixels.
  ZavImResize(Id(image), Id(out), -1.0, -1.0, sx > 1.0 || sy > 1.0 ? ZAV_RESIZE_BILINEAR : ZAV_RESIZE_AVERAGE);
  return out;
}

// Limits the magnitude to 1024 for float and signed 16-bit images: a largest value of 4096 gives a
// scale of 0.25. Other types, and images already in range, come back unchanged, and 0 stays 0.
uint64_t ConvertDerivativeImage(EdgeContext& context, uint64_t image, bool conversion) {
  if (image == 0) return 0;
  double s = 1.0;
  const ImageShape shape = ShapeOf(image);
  if (conversion) {
    const double m = LargestMagnitude(BandRanges(context, image, shape.bands, true));
    if (m > 1024.0) s = 1024.0 / m;
  }
  if (s == 1.0 || (shape.type != kType32Float && shape.type != kType16Signed)) return image;
  const uint64_t out = NewBufferLike(context, shape, shape.type);
  if (out != 0) ZavImArith(Operand(image), s, Id(out), ZAV_ARITH_MULT_CONST);
  return out;
}

// Resets the states only, so that nothing from an earlier run counts as present; stored values are
// not touched here.
void ClearResultStates(EdgeResult& result) {
  result.image_slot_states.fill(0);
  result.item_states.fill(0);
  result.feature_states.fill(0);
  std::fill(result.approximation_flags.begin(), result.approximation_flags.end(), 0);
  result.approximation_state = 0;
}

// Returns 0 on success, 3 for an unknown kind and 8 when an image could not be prepared or the
// extraction failed.
int CalculateFromSource(EdgeContext& context, uint64_t source, EdgeResult& result, bool conversion) {
  const uint64_t prepared = ConvertSourceImage(context, source, conversion);
  if (prepared == 0) return 8;
  if (!IsKnownKind(context)) {
    FreeUnlessSame(prepared, source);
    return 3;
  }
  ExtractionEngine& engine = *context.engine;
  const uint64_t work = ResizeSourceImage(context, prepared, context.scale_x, context.scale_y);
  if (work == 0) {
    NoteImageFailure(context);
    FreeUnlessSame(prepared, source);
    return 8;
  }
  // Once resized, the converted image is no longer needed; if no resize took place it is the work
  // image and must live on.
  if (prepared != work) FreeUnlessSame(prepared, source);

  engine.SetEngineSource(work, context.float_mode == kEnable ? 2 : 1, context.work_buffer_flag == kEnable, true);

  // The mask follows the source to the extraction scale for this run only; the
  // context's own mask is put back on every way out.
  const uint64_t original_mask = engine.mask_buffer;
  int status = 0;
  if (original_mask != 0) {
    const uint64_t resized = ResizeSourceImage(context, original_mask, context.scale_x, context.scale_y);
    if (resized == 0) {
      NoteImageFailure(context);
      status = 8;
    } else if (resized != original_mask) {
      engine.SetEngineMask(resized, false, false);
    }
  }
  if (status == 0) {
    engine.SetEngineEdgeSet(result.edge_set.get());
    ClearResultStates(result);
    if (!SetUpWorkImages(context, result, 0, 0, 0)) {
      NoteImageFailure(context);
      status = 8;
    }
  }
  if (status == 0) {
    ChooseRunScope(engine);
    status = engine.RunExtraction(&result) ? 0 : 8;
    // Edgels were found at the extraction scale: at scale 0.5 a position of 50 is multiplied by 2
    // and becomes 100 in the source.
    RescaleEdgels(*result.edge_set, 1.0 / context.scale_x, 1.0 / context.scale_y);
  }
  RestoreMask(engine, original_mask);
  // Compared with the source, since without conversion or resize the work image is the caller's
  // own buffer.
  FreeUnlessSame(work, source);
  ClearPoolImageList(context.pool);
  return status;
}

int CalculateFromDerivatives(EdgeContext& context, uint64_t first, uint64_t second, uint64_t third, EdgeResult& result,
                             bool conversion) {
  if (!IsKnownKind(context)) {
    if (context.status == kContextStatusNone) context.status = kContextStatusImageFailure3;
    return 3;
  }
  ExtractionEngine& engine = *context.engine;
  // The pixel type tells a float derivative: the layout answer (6702) holds layout bits.
  const int32_t mode = ZavBufferInquire(Id(first), ZAV_BUFFER_TYPE, nullptr) == kType32Float ? 2 : 1;
  const std::array<uint64_t, 3> given{first, second, third};
  // Starts as zeros so that the cleanup skips entries the loop did not reach after a failure.
  std::array<uint64_t, 3> prepared{};
  int status = 0;
  for (size_t i = 0; i < given.size() && status == 0; ++i) {
    prepared[i] = ConvertDerivativeImage(context, given[i], conversion);
    // A derivative given as 0 is simply absent; only a given image without a prepared one is a
    // failure.
    if (given[i] != 0 && prepared[i] == 0) status = 8;
  }
  if (status == 0) {
    engine.SetEngineSource(first, mode, false, true);
    engine.SetEngineEdgeSet(result.edge_set.get());
    ClearResultStates(result);
    if (!SetUpWorkImages(context, result, prepared[0], prepared[1], prepared[2])) {
      NoteImageFailure(context);
      status = 8;
    }
  }
  if (status == 0) {
    // Derivative images given by the caller are extracted in full, whatever scope the
    // engine's previous run was given.
    engine.run_scope = 0;
    // The engine's filter index is replaced for this run and put back before the outcome is
    // examined, so a failed run restores it too.
    const int32_t remembered = engine.filter_index;
    engine.SetFilterIndex(kFilterGivenDerivatives);
    const bool ok = engine.RunExtraction(nullptr);
    engine.SetFilterIndex(remembered);
    if (!ok) status = 8;
  }
  for (size_t i = 0; i < given.size(); ++i) FreeUnlessSame(prepared[i], given[i]);
  return status;
}

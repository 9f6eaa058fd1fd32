// Drawing the images a result keeps (the source copy, the mask copy, the saved slots) into
// an image buffer, converted to its pixel type and, with a draw transform, resampled.
#include <algorithm>
#include <cmath>

#include "draw/draw_operations.h"
#include "platform/imaging/zav_imaging.h"
#include "result/edge_result.h"

namespace {

constexpr int64_t kFloatType = 0x48000020;
constexpr int64_t kSignedFlag = 0x8000000;

int64_t Inquire(ZavId buffer, int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

// The image of an operation: its buffer (0 when the result holds none or the slot is not
// complete) and its significant bits (0: the image's own bit depth).
struct ResultImage {
  uint64_t buffer = 0;
  int64_t bits = 0;
};

ResultImage ImageOf(const EdgeResult& r, int64_t image) {
  const auto slot = [&r](int s, int64_t bits) {
    const auto i = static_cast<size_t>(s);
    return ResultImage{r.image_slot_states[i] == 2 ? r.image_slot_buffers[i] : 0, bits};
  };
  switch (image) {
    case kResultSourceImage: return {r.source_copy.buffer, 0};
    case 0x200000: return {r.mask_copy.buffer, 0};
    case 0x600000: return slot(kSlotDerivativeX, 11);
    case 0xa00000: return slot(kSlotDerivativeY, 11);
    case 0x1200000: return slot(kSlotDerivativeXX, 11);
    case 0x1600000: return slot(kSlotDerivativeYY, 11);
    case 0x1e00000: return slot(kSlotDerivativeXY, 11);
    case 0xe00000: return slot(kSlotMagnitude, 15);
    case 0x1a00000: return slot(kSlotAngle, 8);
    default: return {};
  }
}

}  // namespace

// The image in the destination's pixel type: the image itself, a new image the caller
// frees, or 0 when the core library could not give one.
ZavId ConvertImageForDraw(ZavId s, ZavId d, int64_t significant_bits) {
  const int64_t type_s = Inquire(s, ZAV_BUFFER_TYPE);
  const int64_t type_d = Inquire(d, ZAV_BUFFER_TYPE);
  if (type_d == kFloatType || type_s == type_d) return s;
  const bool signed_s = (Inquire(s, ZAV_BUFFER_TYPE_FLAGS) & kSignedFlag) != 0;
  const bool signed_d = (Inquire(d, ZAV_BUFFER_TYPE_FLAGS) & kSignedFlag) != 0;
  const int64_t n_s = Inquire(s, ZAV_BUFFER_BIT_DEPTH);
  const int64_t n_d = Inquire(d, ZAV_BUFFER_BIT_DEPTH);
  if (!signed_d && n_d > n_s) return s;
  const int64_t bands = Inquire(s, ZAV_BUFFER_BANDS);
  const int64_t width = Inquire(s, ZAV_BUFFER_SIZE_X);
  const int64_t height = Inquire(s, ZAV_BUFFER_SIZE_Y);
  const ZavId t = ZavBufferAllocColor(kHostSystem, bands, width, height, type_d, 20, nullptr);
  if (t == 0) return 0;
  const int64_t e = significant_bits != 0 ? significant_bits : n_s;
  const int64_t k = n_d - e;
  const bool sign_changes = signed_d != signed_s;
  // The bit-depth scaling: a float image is multiplied, an integer one shifted.
  const auto scale = [&](ZavId from, ZavId into, int64_t operation) {
    if (Inquire(from, ZAV_BUFFER_TYPE) == kFloatType) {
      const double f = k > 0 ? std::ldexp(1.0, static_cast<int>(k)) : 1.0 / std::ldexp(1.0, static_cast<int>(e - n_d));
      ZavImArith(static_cast<double>(from), f, into, operation);
    } else {
      ZavImShift(from, into, k);
    }
  };
  const int64_t m = std::min(n_d, n_s);
  const double sign_constant = signed_d ? std::ldexp(1.0, static_cast<int>(m - 1)) : 0.0;
  const int64_t sign_operation = signed_d ? ZAV_ARITH_SUB_CONST : ZAV_ARITH_ADD_CONST;
  ZavId cur = s;
  ZavId t2 = 0;
  bool sign_done = false;
  if (n_s == n_d) {
    ZavBufferCopy(s, t);
  } else if (n_s > n_d && sign_changes) {
    t2 = ZavBufferAllocColor(kHostSystem, bands, width, height, type_s, 20, nullptr);
    if (t2 == 0) {
      ZavBufferFree(t);
      return 0;
    }
    scale(s, t2, ZAV_ARITH_MULT_CONST);
    cur = t2;
  } else if (sign_changes) {
    // A narrower source of the other sign: centred at its own depth first, then scaled in
    // place, so that the scaling is kept.
    ZavImArith(static_cast<double>(s), sign_constant, t, sign_operation);
    scale(t, t, ZAV_ARITH_MULT_CONST | ZAV_ARITH_SATURATE);
    sign_done = true;
  } else {
    scale(s, t, ZAV_ARITH_MULT_CONST | ZAV_ARITH_SATURATE);
  }
  if (sign_changes && !sign_done) ZavImArith(static_cast<double>(cur), sign_constant, t, sign_operation);
  if (t2 != 0) ZavBufferFree(t2);
  return t;
}

int DrawResultImage(const DrawCall& call, int64_t image) {
  if (call.target.kind != kDrawKindImage) return kDrawNotPossible;
  const ResultImage source = ImageOf(call.result, image);
  if (source.buffer == 0) return kDrawNotPossible;
  const auto s = static_cast<ZavId>(source.buffer);
  const ZavId d = call.target.destination;
  const ZavId converted = ConvertImageForDraw(s, d, source.bits);
  if (converted == 0) return kDrawDone;
  const EdgeResult& r = call.result;
  const double ox = r.settings[0], oy = r.settings[1], sx = r.settings[2], sy = r.settings[3];
  if (ox == 0.0 && oy == 0.0 && sx == 1.0 && sy == 1.0) {
    ZavBufferCopy(converted, d);
  } else {
    const ZavId coefficients = ZavBufferAllocColor(static_cast<ZavId>(r.system_id), 1, 3, 2, kFloatType, 64, nullptr);
    if (coefficients != 0) {
      const float values[6] = {static_cast<float>(1.0 / sx),
                               0.0f,
                               static_cast<float>((0.5 / sx + ox) - 0.5),
                               0.0f,
                               static_cast<float>(1.0 / sy),
                               static_cast<float>((0.5 / sy + oy) - 0.5)};
      ZavBufferPut2d(coefficients, 0, 0, 3, 2, values);
      ZavImWarp(converted, d, coefficients, 0, 0x200000, 192);
      ZavBufferFree(coefficients);
    }
  }
  if (converted != s) ZavBufferFree(converted);
  return kDrawDone;
}

// Image-processing stand-in: arithmetic, logic and shifts of images.
#include <cmath>

#include "platform/imaging/imaging_common.h"

namespace {

using zav_imaging::BufferView;

// The integer pattern of a pixel value within the type's bit depth, for the logic operations.
uint64_t Bits(double v, int64_t type) {
  const int64_t depth = type & 0xFF;
  const uint64_t mask = depth >= 64 ? ~uint64_t{0} : ((uint64_t{1} << depth) - 1);
  return static_cast<uint64_t>(static_cast<int64_t>(v)) & mask;
}

// The value of a bit pattern as a pixel of the type (sign restored for signed types).
double FromBits(uint64_t bits, int64_t type) {
  const int64_t depth = type & 0xFF;
  if ((type & ZAV_SIGNED) != 0 && depth < 64 && (bits >> (depth - 1)) & 1) {
    return static_cast<double>(static_cast<int64_t>(bits) - (int64_t{1} << depth));
  }
  return static_cast<double>(bits);
}

bool Binary(int64_t operation, double a, double b, int64_t type, double* out) {
  switch (operation) {
    case ZAV_ARITH_ADD: *out = a + b; return true;
    case ZAV_ARITH_SUB: *out = a - b; return true;
    case ZAV_ARITH_MULT: *out = a * b; return true;
    case ZAV_ARITH_NOT:
      *out = zav_pixels::IsFloatType(type) ? -a : FromBits(~Bits(a, type) & Bits(-1.0, type), type);
      return true;
    case ZAV_ARITH_OR: *out = FromBits(Bits(a, type) | Bits(b, type), type); return true;
    case ZAV_ARITH_AND:
    case ZAV_ARITH_AND_CONST: *out = FromBits(Bits(a, type) & Bits(b, type), type); return true;
    case ZAV_ARITH_MASK: *out = b != 0.0 ? a : 0.0; return true;
    case ZAV_ARITH_ADD_CONST: *out = a + b; return true;
    case ZAV_ARITH_SUB_CONST: *out = a - b; return true;
    case ZAV_ARITH_MULT_CONST: *out = a * b; return true;
    case ZAV_ARITH_DIV_CONST: *out = b != 0.0 ? a / b : 0.0; return true;
    default: return false;
  }
}

bool IsLogic(int64_t operation) {
  return operation == ZAV_ARITH_NOT || operation == ZAV_ARITH_OR || operation == ZAV_ARITH_AND ||
         operation == ZAV_ARITH_AND_CONST;
}

}  // namespace

using namespace zav_imaging;

extern "C" {

ZAV_EXPORT void ZavImArith(double operand1, double operand2, ZavId destination, int64_t operation) {
  operation &= ~ZAV_ARITH_SATURATE;  // every result saturates here
  BufferView src;
  BufferView dst;
  if (!OperandBuffer(operand1, &src)) {
    zav_core::ReportInvalid(L"ZavImArith", L"Invalid source buffer.");
    return;
  }
  if (!zav_core::RequireBuffer(destination, &dst, L"ZavImArith")) return;
  double probe = 0.0;
  if (!Binary(operation, 0.0, 1.0, src.type, &probe) ||
      (IsLogic(operation) && (zav_pixels::IsFloatType(src.type) && operation != ZAV_ARITH_NOT))) {
    zav_core::ReportInvalid(L"ZavImArith", L"Invalid operation.");
    return;
  }
  const bool constant = (operation & ZAV_ARITH_CONSTANT) != 0 || operation == ZAV_ARITH_NOT;
  BufferView second = src;
  if (!constant && !OperandBuffer(operand2, &second)) {
    zav_core::ReportInvalid(L"ZavImArith", L"Invalid second source buffer.");
    return;
  }
  const int64_t bands = std::min({src.bands, dst.bands, second.bands});
  const int64_t w = std::min({src.sizeX, dst.sizeX, second.sizeX});
  const int64_t h = std::min({src.sizeY, dst.sizeY, second.sizeY});
  for (int64_t b = 0; b < bands; ++b) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const double a = Read(src, b, x, y);
        const double c = constant ? operand2 : Read(second, b, x, y);
        double r = 0.0;
        Binary(operation, a, c, src.type, &r);
        Write(dst, b, x, y, r);
      }
    }
  }
}

ZAV_EXPORT void ZavImShift(ZavId source, ZavId destination, int64_t count) {
  BufferView src;
  BufferView dst;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImShift") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImShift")) {
    return;
  }
  if (zav_pixels::IsFloatType(src.type) || count < -63 || count > 63) {
    zav_core::ReportInvalid(L"ZavImShift", L"Invalid source type or shift count.");
    return;
  }
  // 8-bit grey levels times up to 2^7 into 16 bits (the crest filters' converted source)
  // cannot saturate: a plain loop over each row.
  if (src.type == ZAV_8U && dst.type == ZAV_16S && count >= 0 && count <= 7) {
    const int64_t bands = std::min(src.bands, dst.bands);
    const int64_t w = std::min(src.sizeX, dst.sizeX);
    const int64_t h = std::min(src.sizeY, dst.sizeY);
    for (int64_t b = 0; b < bands; ++b) {
      for (int64_t y = 0; y < h; ++y) {
        const unsigned char* in = src.Pixel(b, 0, y);
        auto* out = reinterpret_cast<int16_t*>(dst.Pixel(b, 0, y));
        for (int64_t x = 0; x < w; ++x) out[x] = static_cast<int16_t>(in[x] << count);
      }
    }
    return;
  }
  ForCommonArea(src, dst, [&](int64_t b, int64_t x, int64_t y) {
    const auto v = static_cast<int64_t>(Read(src, b, x, y));
    // Pixel values fit in 33 bits, so a left shift is a multiplication that cannot overflow
    // before the store saturates; a right shift of a negative value rounds toward -infinity.
    const double r = count >= 0 ? std::ldexp(static_cast<double>(v), static_cast<int>(count))
                                : std::floor(std::ldexp(static_cast<double>(v), static_cast<int>(count)));
    Write(dst, b, x, y, r);
  });
}

}  // extern "C"

// Reading and writing one pixel of any buffer type as a double, with the conversion rule of
// the core's converting copy: integers saturate to the destination's range, non-integral
// values round to nearest with halves away from zero, NaN gives 0; 1-bit destinations take
// 1 for any non-zero value; float destinations take the value rounded to single precision.
// Shared by the core and image-processing stand-ins.
#ifndef ZAV_PIXEL_ACCESS_H
#define ZAV_PIXEL_ACCESS_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "include/zav_platform.h"

namespace zav_pixels {

// Bytes of one pixel of a type, 0 for a type the stand-in does not hold.
inline int64_t PixelBytes(int64_t type) {
  switch (type) {
    case ZAV_1BIT:
    case ZAV_8U:
    case ZAV_8S: return 1;
    case ZAV_16U:
    case ZAV_16S: return 2;
    case ZAV_32U:
    case ZAV_32S:
    case ZAV_32F: return 4;
    default: return 0;
  }
}

inline bool IsFloatType(int64_t type) { return (type & ZAV_FLOAT) != 0; }

// Smallest and largest value of an integer type.
inline double TypeMinimum(int64_t type) {
  switch (type) {
    case ZAV_8S: return -128.0;
    case ZAV_16S: return -32768.0;
    case ZAV_32S: return -2147483648.0;
    default: return 0.0;
  }
}
inline double TypeMaximum(int64_t type) {
  switch (type) {
    case ZAV_1BIT: return 1.0;
    case ZAV_8U: return 255.0;
    case ZAV_8S: return 127.0;
    case ZAV_16U: return 65535.0;
    case ZAV_16S: return 32767.0;
    case ZAV_32U: return 4294967295.0;
    case ZAV_32S: return 2147483647.0;
    default: return 0.0;
  }
}

template <typename T>
inline T LoadAs(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void StoreAs(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

inline double ReadPixel(const unsigned char* p, int64_t type) {
  switch (type) {
    case ZAV_1BIT: return p[0] != 0 ? 1.0 : 0.0;
    case ZAV_8U: return p[0];
    case ZAV_8S: return LoadAs<int8_t>(p);
    case ZAV_16U: return LoadAs<uint16_t>(p);
    case ZAV_16S: return LoadAs<int16_t>(p);
    case ZAV_32U: return LoadAs<uint32_t>(p);
    case ZAV_32S: return LoadAs<int32_t>(p);
    case ZAV_32F: return LoadAs<float>(p);
    default: return 0.0;
  }
}

// The value an integer pixel of the type takes for v.
inline double ToIntegerRange(double v, int64_t type) {
  if (std::isnan(v)) return 0.0;
  const double r = std::round(v);
  const double lo = TypeMinimum(type);
  const double hi = TypeMaximum(type);
  return r < lo ? lo : (r > hi ? hi : r);
}

// v rounded to single precision; from the midpoint between the largest float and 2^128 on
// it becomes an infinity of its sign, as the rounding to nearest gives it.
inline float ToFloat(double v) {
  constexpr double kOverflow = 3.4028235677973366e38;  // 2^128 - 2^103
  if (v >= kOverflow) return HUGE_VALF;
  if (v <= -kOverflow) return -HUGE_VALF;
  return static_cast<float>(v);
}

inline void WritePixel(unsigned char* p, int64_t type, double v) {
  switch (type) {
    case ZAV_1BIT: p[0] = (!std::isnan(v) && v != 0.0) ? 1 : 0; return;
    case ZAV_8U: p[0] = static_cast<uint8_t>(ToIntegerRange(v, type)); return;
    case ZAV_8S: StoreAs<int8_t>(p, static_cast<int8_t>(ToIntegerRange(v, type))); return;
    case ZAV_16U: StoreAs<uint16_t>(p, static_cast<uint16_t>(ToIntegerRange(v, type))); return;
    case ZAV_16S: StoreAs<int16_t>(p, static_cast<int16_t>(ToIntegerRange(v, type))); return;
    case ZAV_32U: StoreAs<uint32_t>(p, static_cast<uint32_t>(ToIntegerRange(v, type))); return;
    case ZAV_32S: StoreAs<int32_t>(p, static_cast<int32_t>(ToIntegerRange(v, type))); return;
    case ZAV_32F: StoreAs<float>(p, ToFloat(v)); return;
    default: return;
  }
}

}  // namespace zav_pixels

#endif

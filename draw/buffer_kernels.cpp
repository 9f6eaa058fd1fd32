// The buffer road's stores, positions and lines.
#include "draw/buffer_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "draw/draw_entry.h"
#include "framework/conversions.h"

// Turns points into destination pixels and stores them in whatever layout a buffer has.
// DrawIntoBufferByFormat reads the colour and layout, makes a BandWriter for each band or one for
// a packed buffer, and runs the caller's draw with it; a draw can therefore run several times and
// must produce the same pixels each time. Within a draw, DrawPosition places points, StepLine
// joins them and Plot clips and stores. With offset 1 and scale 2, x = 2.5 gives (2.5 + 0.5 - 1) *
// 2 = 4.
PixelPosition DrawPosition(double x, double y, const DrawTransform& t) {
  return {TruncateToInt64((x + 0.5 - t.offset_x) * t.scale_x), TruncateToInt64((y + 0.5 - t.offset_y) * t.scale_y)};
}

// Leaves out both ends, which the caller plots itself, and empties out even when it returns early.
// From (0, 0) to (4, 2) it gives (1, 0), (2, 1), (3, 1): the error e runs 2, 4 - 4 = 0, 2.
void StepLine(PixelPosition start, PixelPosition end, std::vector<PixelPosition>& out) {
  out.clear();
  // The difference of two 64-bit positions may not fit 64 bits, for instance when one is the
  // smallest value, so it is taken in 128 bits and narrowed only after the length check.
  const __int128 dx = static_cast<__int128>(end.x) - start.x;
  const __int128 dy = static_cast<__int128>(end.y) - start.y;
  if (dx == 0 && dy == 0) return;
  const int64_t sx = dx < 0 ? -1 : 1;
  const int64_t sy = dy < 0 ? -1 : 1;
  const __int128 ax128 = dx < 0 ? -dx : dx;
  const __int128 ay128 = dy < 0 ? -dy : dy;
  constexpr __int128 kLongest = __int128{1} << 26;
  if (ax128 > kLongest || ay128 > kLongest) return;
  const auto ax = static_cast<int64_t>(ax128);
  const auto ay = static_cast<int64_t>(ay128);
  int64_t x = start.x;
  int64_t y = start.y;
  int64_t e = 0;
  // Equal lengths come here too and step both coordinates every time. Since e < ax and ay <= ax,
  // one subtraction is enough to keep e below ax.
  if (ax >= ay) {
    for (int64_t i = 0; i < ax - 1; ++i) {
      x += sx;
      const int64_t t = e + ay;
      if (t >= ax) {
        y += sy;
        e = t - ax;
      } else {
        e = t;
      }
      out.push_back({x, y});
    }
  } else {
    for (int64_t i = 0; i < ay - 1; ++i) {
      y += sy;
      const int64_t t = e + ax;
      if (t >= ay) {
        x += sx;
        e = t - ay;
      } else {
        e = t;
      }
      out.push_back({x, y});
    }
  }
}

// The starting extremes make the first pixel set all four sides. Right and bottom are inclusive,
// so the width is right - left + 1, unlike the exclusive right() of BandWriter.
void PixelBox::Add(int64_t x, int64_t y) {
  left = std::min(left, x);
  top = std::min(top, y);
  right = std::max(right, x);
  bottom = std::max(bottom, y);
}

BandWriter::BandWriter(ZavId band, Store store, uint32_t p1, uint32_t p2, uint32_t p3, float value_float,
                       PixelPosition origin)
    : origin_(origin), store_(store), p1_(p1), p2_(p2), p3_(p3), value_float_(value_float) {
  host_ =
      reinterpret_cast<unsigned char*>(static_cast<intptr_t>(ZavBufferInquire(band, ZAV_BUFFER_HOST_ADDRESS, nullptr)));
  pitch_ = ZavBufferInquire(band, ZAV_BUFFER_PITCH, nullptr);
  width_ = ZavBufferInquire(band, ZAV_BUFFER_SIZE_X, nullptr);
  height_ = ZavBufferInquire(band, ZAV_BUFFER_SIZE_Y, nullptr);
  if (host_ == nullptr) width_ = height_ = 0;  // nothing is written without memory
}

// The origin stays (0, 0), so the box is in destination pixels. The box is not owned and must
// outlive the writer.
BandWriter BandWriter::Measuring(int64_t width, int64_t height, PixelBox* box) {
  BandWriter w;
  w.width_ = std::max<int64_t>(width, 0);
  w.height_ = std::max<int64_t>(height, 0);
  w.box_ = box;
  return w;
}

void BandWriter::Plot(int64_t x, int64_t y) const {
  // Positions far outside come as the smallest 64-bit value: the subtraction cannot wrap
  // since the origin is never negative.
  if (x < origin_.x || y < origin_.y) return;
  x -= origin_.x;
  y -= origin_.y;
  if (x >= width_ || y >= height_) return;
  // Tested after clipping, so the box holds only pixels that would be stored, and before any
  // store, because a measuring writer has no host address.
  if (box_ != nullptr) {
    box_->Add(x, y);
    return;
  }
  const int64_t at = y * pitch_;
  switch (store_) {
    case Store::k8: host_[at + x] = static_cast<uint8_t>(p1_); return;
    case Store::kThreeBytes: {
      unsigned char* p = host_ + at + 3 * x;
      p[0] = static_cast<uint8_t>(p1_);
      p[1] = static_cast<uint8_t>(p2_);
      p[2] = static_cast<uint8_t>(p3_);
      return;
    }
    // The pitch counts pixels here: with pitch 100, pixel (3, 2) lies at byte 2 * (200 + 3) = 406.
    // Copying the bytes avoids relying on the address being aligned.
    case Store::k16: {
      const auto v = static_cast<uint16_t>(p1_);
      std::memcpy(host_ + 2 * (at + x), &v, 2);
      return;
    }
    case Store::k32: std::memcpy(host_ + 4 * (at + x), &p1_, 4); return;
    case Store::kFloat: std::memcpy(host_ + 4 * (at + x), &value_float_, 4); return;
  }
}

namespace {

// The colour rounded to single precision (an infinity of its sign beyond the float range).
float ToSingle(double v) { return static_cast<float>(v); }

// Values wrap instead of saturating: 300 gives 44 and -1 gives 255.
uint32_t Low8(double v) { return static_cast<uint32_t>(TruncateToInt32(v)) & 0xFF; }
uint32_t Low16(double v) { return static_cast<uint32_t>(TruncateToInt32(v)) & 0xFFFF; }

// The low 32 bits of the value converted to an unsigned 64-bit integer.
uint32_t Low32Unsigned(double v) {
  constexpr double k2To63 = 9223372036854775808.0;
  // Values from 2^63 up to 2^64 do not fit a signed integer and are converted directly. The rest
  // go through the signed type, since converting a negative double straight to unsigned is
  // undefined; -1 becomes 0xFFFFFFFF.
  if (v >= k2To63 && v < 2.0 * k2To63) return static_cast<uint32_t>(static_cast<uint64_t>(v));
  return static_cast<uint32_t>(static_cast<uint64_t>(TruncateToInt64(v)));
}

}  // namespace

void DrawIntoBufferByFormat(ZavId graphics, ZavId buffer, const std::function<void(const BandWriter&)>& draw,
                            PixelPosition origin) {
  int64_t extended = 0;
  ZavBufferInquire(buffer, ZAV_BUFFER_FORMAT, &extended);
  const int64_t bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
  const int64_t depth = ZavBufferInquire(buffer, ZAV_BUFFER_BIT_DEPTH, nullptr);
  const double c = ZavGraphicsInquire(graphics, kGcColour, nullptr);
  double rgb[3] = {ZavGraphicsInquire(graphics, kGcRed, nullptr), ZavGraphicsInquire(graphics, kGcGreen, nullptr),
                   ZavGraphicsInquire(graphics, kGcBlue, nullptr)};
  if (depth == 8) {
    for (double& v : rgb) v = static_cast<double>(Low8(v));
  }
  // Only these bits choose a packed layout; other bits of the format are ignored.
  const int64_t format = extended & 0x3f00;
  if (format == 0x1100) {
    // Red 1, green 2, blue 3 give 0x00010203, with the top byte zero.
    const uint32_t v = (Low8(rgb[0]) << 16) | (Low8(rgb[1]) << 8) | Low8(rgb[2]);
    draw(BandWriter(buffer, BandWriter::Store::k32, v, v, v, 0.0f, origin));
    return;
  }
  if (format == 0x1000) {
    draw(BandWriter(buffer, BandWriter::Store::kThreeBytes, Low8(rgb[2]), Low8(rgb[1]), Low8(rgb[0]), 0.0f, origin));
    return;
  }
  const int64_t type = ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr);
  for (int64_t b = 0; b < bands; ++b) {
    // A single-band buffer is used as it is; a band child belongs to this loop and is freed at its
    // end.
    const ZavId band = bands == 1 ? buffer : ZavBufferChildColor(buffer, b, nullptr);
    if (band == 0) continue;
    // One band takes the context's colour value, several take its red, green and blue, and bands
    // past the third get 0.
    const double colour = bands == 1 ? c : (b < 3 ? rgb[b] : 0.0);
    if (depth == 8) {
      const uint32_t v = Low8(colour);
      draw(BandWriter(band, BandWriter::Store::k8, v, v, v, 0.0f, origin));
    } else if (depth == 16) {
      const uint32_t v = Low16(colour);
      draw(BandWriter(band, BandWriter::Store::k16, v, v, v, 0.0f, origin));
    } else if (depth == 32 && (type & 0x40000000) != 0 && (type & 0x8000000) != 0) {
      draw(BandWriter(band, BandWriter::Store::kFloat, 0, 0, 0, ToSingle(colour), origin));
    } else if (depth == 32) {
      // Reached when either type bit is missing, so the float test has to come first.
      const uint32_t v = Low32Unsigned(colour);
      draw(BandWriter(band, BandWriter::Store::k32, v, v, v, 0.0f, origin));
    }
    // The writer points into this band, so draw must not keep it after returning.
    if (band != buffer) ZavBufferFree(band);
  }
}

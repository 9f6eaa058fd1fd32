// What the edge and vertex drawings share on the buffer road: the pixel value and store
// for the buffer's layout (8, 16, 32-bit, float, packed colour, three interleaved bytes),
// the per-pixel clipping, the position of a point under the draw transform and the
// digital line between two positions.
#ifndef ZEDGE_DRAW_BUFFER_KERNELS_H
#define ZEDGE_DRAW_BUFFER_KERNELS_H

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/zav_core.h"

// The draw transform of a result: offset x, offset y, scale x, scale y.
struct DrawTransform {
  double offset_x = 0.0;
  double offset_y = 0.0;
  double scale_x = 1.0;
  double scale_y = 1.0;

  bool IsIdentity() const { return offset_x == 0.0 && offset_y == 0.0 && scale_x == 1.0 && scale_y == 1.0; }
};

struct PixelPosition {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const PixelPosition&) const = default;
};

// X = trunc((x + 0.5 - offset x) * scale x), Y likewise; a value out of range of 64 bits
// gives the smallest value, so it is clipped.
PixelPosition DrawPosition(double x, double y, const DrawTransform& transform);

// The positions strictly between start and end, from the start, the minor coordinate
// stepping late. A segment of more than 2^26 steps is not joined (its positions would
// number in the millions, none needed to show an edge).
void StepLine(PixelPosition start, PixelPosition end, std::vector<PixelPosition>& out);

// The smallest rectangle holding a set of pixels, corners included; empty until a pixel is added.
struct PixelBox {
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  int64_t right = INT64_MIN;
  int64_t bottom = INT64_MIN;

  bool empty() const { return left > right; }
  void Add(int64_t x, int64_t y);
};

// One band of a buffer open for writing: host address, pitch, size and the value(s) to
// store. Plot takes destination pixels and clips each on its own to the part of the
// destination the band covers: all of it, or, for a temporary that stands for a rectangle
// of the destination, that rectangle (origin: the destination pixel of its pixel (0, 0)).
class BandWriter {
 public:
  enum class Store { k8, k16, k32, kFloat, kThreeBytes };
  BandWriter(ZavId band, Store store, uint32_t p1, uint32_t p2, uint32_t p3, float value_float,
             PixelPosition origin = {});
  // Writes nothing: gathers into box the pixels inside width x height that a drawing writes,
  // so that a temporary can be made just large enough for them.
  static BandWriter Measuring(int64_t width, int64_t height, PixelBox* box);

  void Plot(int64_t x, int64_t y) const;
  void Plot(PixelPosition p) const { Plot(p.x, p.y); }
  // The destination pixels covered: columns [left, right), rows [top, bottom).
  int64_t left() const { return origin_.x; }
  int64_t top() const { return origin_.y; }
  int64_t right() const { return origin_.x + width_; }
  int64_t bottom() const { return origin_.y + height_; }

 private:
  BandWriter() = default;

  unsigned char* host_ = nullptr;
  int64_t pitch_ = 0;
  int64_t width_ = 0;
  int64_t height_ = 0;
  PixelPosition origin_;
  PixelBox* box_ = nullptr;
  Store store_ = Store::k8;
  uint32_t p1_ = 0, p2_ = 0, p3_ = 0;
  float value_float_ = 0.0f;
};

// Runs draw once for every band writer the buffer needs, with the value of the working
// graphic context's colour in the buffer's layout: packed colour (format 0x1100) as one
// 32-bit word, three interleaved bytes (0x1000) in blue, green, red order, else band by
// band (band children for several bands) by the bit depth; other depths draw nothing. origin:
// the destination pixel that the buffer's pixel (0, 0) stands for.
void DrawIntoBufferByFormat(ZavId graphics, ZavId buffer, const std::function<void(const BandWriter&)>& draw,
                            PixelPosition origin = {});

#endif

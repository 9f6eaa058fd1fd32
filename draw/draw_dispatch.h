// The result side of a draw: decodes the index once, then runs the drawing of every set
// operation bit in a fixed order while none has failed.
#ifndef ZEDGE_DRAW_DRAW_DISPATCH_H
#define ZEDGE_DRAW_DRAW_DISPATCH_H

#include <cstdint>

#include "draw/buffer_kernels.h"
#include "draw/draw_entry.h"

class EdgeResult;

// Statuses of the draw operations.
inline constexpr int kDrawDone = 0;
inline constexpr int kDrawBadIndex = 3;
inline constexpr int kDrawNotPossible = 7;
// A value of the graphic context had to change and no private copy could be made.
inline constexpr int kDrawNoGcCopy = -1;

// Subsets of a decoded index.
inline constexpr int32_t kSubsetAll = -1;
inline constexpr int32_t kSubsetExcluded = 0;
inline constexpr int32_t kSubsetIncluded = 1;

// What one draw call hands every draw operation.
struct DrawCall {
  EdgeResult& result;
  DrawGcHandle& handle;
  const DrawTarget& target;
  int32_t subset = kSubsetAll;
  int64_t label = -1;       // the one edge's label, -1 for a subset
  int64_t edge_index = -1;  // its live index, -1 for a subset
  bool calibrated = false;  // the result has a calibration: world units
  bool text = false;        // operation bit 0x8000

  int64_t ResultId() const;
  int64_t Units() const { return calibrated ? kDrawUnitsWorld : kDrawUnitsPixel; }
  ZavId Gc() const { return handle.Id(); }
};

// True for an operation that draws a saved image (bit 0x2 or an image selector).
bool IsImageOperation(int64_t operation);

int DrawResultOperations(EdgeResult& result, DrawGcHandle& handle, const DrawTarget& target, int64_t operation,
                         int64_t index);

// The gate of the approximation drawing; flag 0 segments, 1 vertices.
int DrawApproximationOperation(const DrawCall& call, int32_t flag);

// Sets item 5082 of an image-buffer destination to disabled while a drawing runs and back to
// enabled afterwards, then sends the buffer its modified notice.
class OverlayBracket {
 public:
  explicit OverlayBracket(const DrawTarget& target);
  ~OverlayBracket();
  OverlayBracket(const OverlayBracket&) = delete;
  OverlayBracket& operator=(const OverlayBracket&) = delete;

 private:
  const DrawTarget& target_;
  bool switched_ = false;
};

#endif

// The draw entry's shared pieces: the description of the destination, the copy-on-write
// graphic-context handle, the stand-in graphic list for graphic-list destinations, the
// transform hand-over, the line-thickness check, the text cell and the context-mask draw.
// Everything lives for one draw call on the caller's thread.
#ifndef ZEDGE_DRAW_DRAW_ENTRY_H
#define ZEDGE_DRAW_DRAW_ENTRY_H

#include <cstdint>

#include "framework/id_holders.h"

class EdgeContext;

inline constexpr int64_t kDrawKindImage = 4;
inline constexpr int64_t kDrawKindImageObject = 0x40000;
inline constexpr int64_t kDrawKindGraphicList = 0x200000000;
inline constexpr int64_t kDrawOpcode = 0x40809406;  // the draw export's operation code
inline constexpr int64_t kDefaultGraphics = 0x7f000002;
inline constexpr int64_t kHostSystem = 0x7f000003;
inline constexpr int64_t kDrawDefault = 0x10000000;  // Z_DEFAULT
inline constexpr double kDrawEnabled = -9997.0;
inline constexpr double kDrawDisabled = -9999.0;
inline constexpr int64_t kDrawUnitsPixel = 4096;
inline constexpr int64_t kDrawUnitsWorld = 8192;

// Graphic-context items the draw reads or sets.
inline constexpr int64_t kGcTextCell = 7;
inline constexpr int64_t kGcTextFactorX = 8;
inline constexpr int64_t kGcTextFactorY = 9;
inline constexpr int64_t kGcDrawMode = 12;
inline constexpr int64_t kGcDrawModeValue = 0x1000059;
inline constexpr int64_t kGcInputUnits = 121;
inline constexpr int64_t kGcScaleX = 1203;
inline constexpr int64_t kGcScaleY = 1204;
inline constexpr int64_t kGcOffsetX = 1205;
inline constexpr int64_t kGcOffsetY = 1206;
inline constexpr int64_t kGcDrawFlags = 2767;
inline constexpr int64_t kGcDrawFlagsValue = 0x8000000;
inline constexpr int64_t kGcLineThickness = 4001;
inline constexpr int64_t kGcColour = 0x100;
inline constexpr int64_t kGcRed = 0x108;
inline constexpr int64_t kGcGreen = 0x110;
inline constexpr int64_t kGcBlue = 0x120;

// Where a draw goes: the destination's tracked value (image kinds only), the destination
// and its object type.
struct DrawTarget {
  int64_t image_kind = 0;
  int64_t destination = 0;
  int64_t kind = 0;
};
DrawTarget MakeDrawTarget(int64_t destination);

// The graphic context of one draw: the caller's (Z_DEFAULT: the default context) until a
// value must change, then a private copy that the handle owns and frees at the end.
struct DrawGcHandle {
  explicit DrawGcHandle(int64_t caller_graphics);
  ZavId Id() const { return holder.HeldId(); }

  GraphicsContextHolder holder;
  bool copied = false;
};

// Sets one item through the handle, copying the context first when the value differs.
// False when a copy was needed and could not be made: nothing is then set, so the
// caller's context never changes.
bool SetDrawGcValue(DrawGcHandle& handle, int64_t item, double value);

// True when the context carries a scale other than 1.0 or an offset other than 0.0.
bool GcHasDrawTransform(ZavId graphics);

// Outcome of handing the result's draw transform to the graphic context.
enum class TransformHandOver { kDone, kConflict, kNoCopy };
// transform: offset x, offset y, scale x, scale y.
TransformHandOver ReconcileDrawTransform(const double transform[4], DrawGcHandle& handle);

// The check of the line thickness against the setting "CheckLineThicknessInHlvlDraw".
bool IsLineThicknessAllowed(ZavId graphics);
// The setting as read (cached once per process; negative read as 0). Until a settings
// store exists the setting answers its default, 1.
int64_t LineThicknessCheckSetting();
namespace draw_entry_testing {
// Replaces the cached setting (-1: read again at the next check).
void SetLineThicknessCheck(int64_t value);
}  // namespace draw_entry_testing

// Text cell of the context: 8 x 16, 12 x 24 or 16 x 32 by item 7, times items 8 and 9.
void GetTextCellSize(ZavId graphics, double* width, double* height);

// The stand-in graphic list of a graphic-list destination, from the opening of the draw
// to its end; a marked scope copies what was drawn into the caller's list.
class DrawDestinationScope {
 public:
  DrawDestinationScope(DrawTarget& target, int64_t operation_code);
  ~DrawDestinationScope();
  DrawDestinationScope(const DrawDestinationScope&) = delete;
  DrawDestinationScope& operator=(const DrawDestinationScope&) = delete;

  void MarkModified() { modified_ = true; }

 private:
  DrawTarget& target_;
  int64_t caller_list_ = 0;
  int64_t temporary_ = 0;  // the stand-in list, owned
  bool modified_ = false;
};

// Draws a context's mask (operation 0x200000 or Z_DEFAULT) into an image buffer: 0, or 7
// for any other operation.
int DrawContextMask(EdgeContext& context, const DrawTarget& target, int64_t operation);

#endif

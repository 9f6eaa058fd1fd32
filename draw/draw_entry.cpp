// The draw entry's shared pieces.
#include "draw/draw_entry.h"

#include <atomic>

#include "context/edge_context.h"
#include "framework/settings_store.h"
#include "framework/conversions.h"
#include "framework/queued_lock.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"

namespace {

// The cached setting: -1 until the first check reads it.
std::atomic<int64_t> g_line_thickness_check{-1};
// Serialises the first read of the setting; once a value is cached, checks need only the atomic.
QueuedLock g_line_thickness_lock;

}  // namespace

DrawTarget MakeDrawTarget(int64_t destination) {
  DrawTarget target;
  target.destination = destination;
  target.kind = ZavObjectInquire(destination, ZAV_INQ_OBJECT_TYPE, nullptr);
  if (target.kind == kDrawKindImage || target.kind == kDrawKindImageObject) {
    target.image_kind = ZavObjectInquire(destination, ZAV_INQ_TRACKED_VALUE, nullptr);
  }
  return target;
}

DrawGcHandle::DrawGcHandle(int64_t caller_graphics) {
  // The flag is true for an id the handle merely borrows; SetDrawGcValue passes false for its
  // copy, which the handle owns.
  holder.ReplaceHeldId(caller_graphics == kDrawDefault ? kDefaultGraphics : caller_graphics, true);
}

bool SetDrawGcValue(DrawGcHandle& handle, int64_t item, double value) {
  if (!handle.copied) {
    const double current = ZavGraphicsInquire(handle.Id(), item, nullptr);
    // Items 12 and 2767 are words: compared as integers, the others exactly as doubles.
    const bool same = (item == kGcDrawMode || item == kGcDrawFlags)
                          ? TruncateToInt64(current) == TruncateToInt64(value)
                          : current == value;
    // An equal value costs no copy, so a draw whose values already match keeps using the caller's
    // context.
    if (same) return true;
    const ZavId copy = ZavGraphicsCopy(handle.Id(), kDrawDefault, kDrawDefault, 0);
    if (copy == 0) return false;
    handle.holder.ReplaceHeldId(copy, false);
    // From now on values are written without comparison, because the context is private.
    handle.copied = true;
  }
  ZavGraphicsControl(handle.Id(), item, value);
  return true;
}

// The comparisons are exact, so a scale of 1.0001 already counts as a transform.
bool GcHasDrawTransform(ZavId graphics) {
  return ZavGraphicsInquire(graphics, kGcScaleX, nullptr) != 1.0 ||
         ZavGraphicsInquire(graphics, kGcScaleY, nullptr) != 1.0 ||
         ZavGraphicsInquire(graphics, kGcOffsetX, nullptr) != 0.0 ||
         ZavGraphicsInquire(graphics, kGcOffsetY, nullptr) != 0.0;
}

// An identity transform is accepted even when the context has its own. A conflict needs both:
// offset x 10 is refused by a context with offset 5, but is set on a private copy of a plain one.
TransformHandOver ReconcileDrawTransform(const double transform[4], DrawGcHandle& handle) {
  if (transform[0] == 0.0 && transform[1] == 0.0 && transform[2] == 1.0 && transform[3] == 1.0) {
    return TransformHandOver::kDone;
  }
  // Must precede the setting below, which would itself make this test true.
  if (GcHasDrawTransform(handle.Id())) return TransformHandOver::kConflict;
  const bool set = SetDrawGcValue(handle, kGcOffsetX, transform[0]) &&
                   SetDrawGcValue(handle, kGcOffsetY, transform[1]) &&
                   SetDrawGcValue(handle, kGcScaleX, transform[2]) && SetDrawGcValue(handle, kGcScaleY, transform[3]);
  return set ? TransformHandOver::kDone : TransformHandOver::kNoCopy;
}

int64_t LineThicknessCheckSetting() {
  const SettingsStore store;
  return GetSettingInt(store, kGeneralSection, FrameworkString(L"CheckLineThicknessInHlvlDraw"), 1);
}

bool IsLineThicknessAllowed(ZavId graphics) {
  if (g_line_thickness_check.load() == -1) {
    QueuedLockGuard guard(g_line_thickness_lock);
    // Tested again under the lock, as another thread may have stored the value while this one
    // waited.
    if (g_line_thickness_check.load() == -1) {
      const int64_t read = LineThicknessCheckSetting();
      // A negative value must not be stored, because -1 means unread and would cause a new read at
      // every check.
      g_line_thickness_check.store(read < 0 ? 0 : read);
    }
  }
  // Only the value 1 switches the limit on; then a thickness of 3.0 still passes and 3.5 does not.
  if (g_line_thickness_check.load() != 1) return true;
  return ZavGraphicsInquire(graphics, kGcLineThickness, nullptr) <= 3.0;
}

namespace draw_entry_testing {
void SetLineThicknessCheck(int64_t value) { g_line_thickness_check.store(value); }
}  // namespace draw_entry_testing

void GetTextCellSize(ZavId graphics, double* width, double* height) {
  double w = 8.0;
  double h = 16.0;
  // Any cell value other than 2 or 3 keeps 8 x 16. Cell 2 with factors 2 and 1 gives 24 x 24.
  const double cell = ZavGraphicsInquire(graphics, kGcTextCell, nullptr);
  if (cell == 2.0) {
    w = 12.0;
    h = 24.0;
  } else if (cell == 3.0) {
    w = 16.0;
    h = 32.0;
  }
  *width = w * ZavGraphicsInquire(graphics, kGcTextFactorX, nullptr);
  *height = h * ZavGraphicsInquire(graphics, kGcTextFactorY, nullptr);
}

// Redirects the caller's DrawTarget in place, so later steps draw into the temporary list
// unawares. The target is not set back at the end, so it must not be drawn into after the scope.
DrawDestinationScope::DrawDestinationScope(DrawTarget& target, int64_t operation_code) : target_(target) {
  if (target.kind != kDrawKindGraphicList) return;
  if (ZavGraphicListInquire(target.destination, 0x8000000, kDrawDefault, 1662) != 0) return;
  const ZavId temporary = ZavGraphicListAlloc(kHostSystem);
  if (temporary == 0) return;  // the caller's list is then drawn into directly
  caller_list_ = target.destination;
  temporary_ = temporary;
  ZavGraphicListControl(temporary_, 0x8000000, kDrawDefault, 1659, static_cast<double>(operation_code));
  target.image_kind = 0;
  target.destination = temporary_;
  target.kind = ZavObjectInquire(temporary_, ZAV_INQ_OBJECT_TYPE, nullptr);
  if (target.kind == kDrawKindImage || target.kind == kDrawKindImageObject) {
    target.image_kind = ZavObjectInquire(temporary_, ZAV_INQ_TRACKED_VALUE, nullptr);
  }
}

DrawDestinationScope::~DrawDestinationScope() {
  if (caller_list_ != 0) {
    ZavGraphicListControl(temporary_, 0x8000000, kDrawDefault, 1660, kDrawDefault);
    // Without MarkModified the temporary list is dropped uncopied, and the caller's list receives
    // nothing from this draw. The copy has to precede the free below.
    if (modified_) ZavGraphicCopy(temporary_, caller_list_, 0x10000, 0x4000000, 0x40000000, 0, 0, kDrawDefault);
    caller_list_ = 0;
  }
  if (temporary_ != 0) ZavGraphicListFree(temporary_);
  temporary_ = 0;
}

int DrawContextMask(EdgeContext& context, const DrawTarget& target, int64_t operation) {
  // The operation is checked first, so a wrong one gives 7 even when there is no mask to draw.
  if (operation != 0x200000 && operation != kDrawDefault) return 7;
  // With no mask, or a destination that is not an image buffer, the call succeeds and leaves the
  // destination uncleared.
  if (context.engine == nullptr || context.engine->mask_buffer == 0 || target.kind != kDrawKindImage) return 0;
  // Clears the earlier content so that none of it remains around the mask.
  ZavBufferClear(target.destination, 0.0);
  ZavImDrawMask(static_cast<ZavId>(context.engine->mask_buffer), target.destination, ZAV_MASK_NON_ZERO, 0.0);
  return 0;
}

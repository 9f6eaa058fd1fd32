// The draw export: its record and twin, and the draw entry that prepares the graphic
// context and the destination, refuses what the drawing cannot serve and hands the result
// or context to the drawing.
#include "api/call_frame.h"
#include "api/library_setting_bracket.h"
#include "api/operation_impls.h"
#include "draw/draw_dispatch.h"
#include "draw/draw_entry.h"
#include "result/edge_result.h"
#include "zavedge.h"

namespace api {

namespace {

constexpr const wchar_t* kNoGraphicList = L"This draw operation is not valid with a graphic list destination.";
constexpr const wchar_t* kNoWorldUnits =
    L"This draw operation is not supported with world input units. See Z_INPUT_UNITS of the graphic context.";
constexpr const wchar_t* kThickLine =
    L"A line thickness greater than 3, in the graphic context, is not supported for this draw operation.";
constexpr const wchar_t* kTwoTransforms = L"Cannot select a scale and an offset both on module and on graphic context.";
constexpr const wchar_t* kNoGcCopy = L"Cannot allocate a copy of the graphic context.";

// A failure of the entry: its code and detail text; code 0 for none.
struct DrawRefusal {
  int64_t code = 0;
  const wchar_t* detail = nullptr;
};

// The graphic list test comes first, so a draw that fails both tests is reported for its
// destination and not for its units. DrawObject asks this for image operations of a result and for
// every draw of a context.
DrawRefusal RefuseImageDestination(const DrawTarget& target, const DrawGcHandle& handle) {
  if (target.kind == kDrawKindGraphicList) return {kOperationError, kNoGraphicList};
  if (ZavGraphicsInquire(handle.Id(), kGcInputUnits, nullptr) == static_cast<double>(kDrawUnitsWorld)) {
    return {kOperationError, kNoWorldUnits};
  }
  return {};
}

// Returns the drawing's status, or 0 with refusal filled in, so the caller must look at refusal
// before trusting a 0. An id that is neither a result nor a context also gives 0, with no refusal
// and nothing drawn.
int DrawObject(const ObjectRef& held, DrawGcHandle& handle, DrawTarget& target, int64_t operation, int64_t index,
               DrawRefusal& refusal) {
  // The context is never changed by a draw: a value that must change needs a private copy.
  const DrawRefusal no_copy{kNotEnoughMemory, kNoGcCopy};
  if (EdgeResult* result = held.result()) {
    if (IsImageOperation(operation)) {
      refusal = RefuseImageDestination(target, handle);
    } else if (!IsLineThicknessAllowed(handle.Id())) {
      refusal = {kInvalidParameter, kThickLine};
    }
    // Leaving here keeps a refused draw from reaching the steps below that may need a private copy
    // of the context.
    if (refusal.code != 0) return 0;
    const double transform[4] = {result->settings[0], result->settings[1], result->settings[2], result->settings[3]};
    const TransformHandOver hand_over = ReconcileDrawTransform(transform, handle);
    if (hand_over == TransformHandOver::kConflict) refusal = {kOperationError, kTwoTransforms};
    if (hand_over == TransformHandOver::kNoCopy) refusal = no_copy;
    // The test of refusal.code keeps a transform conflict from being overwritten by the memory
    // error, and skips the draw mode once the draw is refused.
    if (refusal.code == 0 && !SetDrawGcValue(handle, kGcDrawMode, kGcDrawModeValue)) refusal = no_copy;
    if (refusal.code != 0) return 0;
    const int status = DrawResultOperations(*result, handle, target, operation, index);
    // This status becomes a refusal so that EdgeDrawImpl reports it as a memory error; returned as
    // it is, it would match no report there.
    if (status == kDrawNoGcCopy) {
      refusal = no_copy;
      return 0;
    }
    return status;
  }
  if (EdgeContext* context = held.context()) {
    refusal = RefuseImageDestination(target, handle);
    if (refusal.code == 0 && !SetDrawGcValue(handle, kGcDrawMode, kGcDrawModeValue)) refusal = no_copy;
    if (refusal.code != 0) return 0;
    return DrawContextMask(*context, target, operation);
  }
  return 0;
}

}  // namespace

// Both paths end here, with a null record on the direct one. A refusal is reported here and
// answered with 0, which ZedgeDrawUnpack does not report a second time.
int EdgeDrawImpl(ZavRecord record, int64_t graphics, int64_t id, int64_t destination, int64_t operation, int64_t index,
                 int64_t /*control_flag*/) {
  CallBracket call(record);
  const ObjectRef held = LookupObject(record, id);
  DrawTarget target = MakeDrawTarget(destination);
  DrawGcHandle handle(graphics);
  DrawRefusal refusal;
  int status = 0;
  // A failure does not return at once: the destination scope below still opens and closes, and
  // only the drawing is skipped.
  if (!SetDrawGcValue(handle, kGcDrawFlags, kGcDrawFlagsValue)) refusal = {kNotEnoughMemory, kNoGcCopy};
  {
    // The inner block ends the scope before a refusal is reported. MarkModified runs on every
    // pass, even when nothing was drawn.
    DrawDestinationScope scope(target, kDrawOpcode);
    if (refusal.code == 0) status = DrawObject(held, handle, target, operation, index, refusal);
    scope.MarkModified();
  }
  if (refusal.code != 0) {
    ReportError(record, refusal.code, refusal.detail);
    return 0;
  }
  return status;
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT void ZedgeDraw(int64_t graphics, int64_t id, int64_t destination, int64_t operation, int64_t index,
                            int64_t control_flag) {
  const OperationEntry& op = OperationOf(Operation::kDraw);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeDrawImpl(nullptr, graphics, id, destination, operation, index, control_flag);
    return;
  }
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  // Positions and kinds must match the pops in ZedgeDrawUnpack: ids at 1 to 3, words at 4 and 6, a
  // number at 5.
  ZavPushId(r, 1, graphics, kGraphicsType, ZAV_IN_GRAPHICS);
  ZavPushId(r, 2, id, kEdgeObjectType, ZAV_IN);
  ZavPushId(r, 3, destination, kImageOrListType, ZAV_IN_OUT_DEST);
  ZavPushWord(r, 4, operation);
  ZavPushNumber(r, 5, index);
  ZavPushWord(r, 6, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeDrawUnpack(ZavRecord r, int64_t, int64_t) {
  // Declared first, so the setting is restored after everything else, on the early return as well.
  LibrarySettingBracket setting;
  const int64_t graphics = PopId(r, 1);
  const int64_t id = PopId(r, 2);
  const int64_t destination = PopId(r, 3);
  const int64_t operation = PopWord(r, 4);
  const int64_t index = PopNumber(r, 5);
  const int64_t control_flag = PopWord(r, 6);
  const int status = EdgeDrawImpl(r, graphics, id, destination, operation, index, control_flag);
  if (!CheckingOn(r)) return;
  // One report at most: with a bad control flag and status 7, only the flag is named. Status 7 is
  // worded by the type of the object, and 0 stays silent.
  if (control_flag != kDefault) {
    ReportError(r, kInvalidParameter, L"Invalid control flag.");
  } else if (status == 7) {
    ReportError(r, kInvalidParameter,
                ObjectTypeOf(id) == kResultType ? L"Invalid operation." : L"Invalid drawing type for a context.");
  } else if (status == 3) {
    ReportError(r, kInvalidParameter, L"Invalid index value.");
  }
}

}  // extern "C"

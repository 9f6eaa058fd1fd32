// The draw export: its record and twin. PLACEHOLDER implementation until the drawing code
// exists: nothing is drawn and the status is 0.
#include "api/call_frame.h"
#include "api/library_setting_bracket.h"
#include "api/operation_impls.h"
#include "zavedge.h"

namespace api {

int EdgeDrawImpl(ZavRecord record, int64_t /*graphics*/, int64_t id, int64_t /*destination*/, int64_t /*operation*/,
                 int64_t /*index*/, int64_t /*control_flag*/) {
  RoundingBracket rounding;
  const ObjectRef held = LookupObject(record, id);
  (void)held;
  return 0;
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
  ZavPushId(r, 1, graphics, kGraphicsType, ZAV_IN_GRAPHICS);
  ZavPushId(r, 2, id, kEdgeObjectType, ZAV_IN);
  ZavPushId(r, 3, destination, kImageOrListType, ZAV_IN_OUT_DEST);
  ZavPushWord(r, 4, operation);
  ZavPushNumber(r, 5, index);
  ZavPushWord(r, 6, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeDrawUnpack(ZavRecord r, int64_t, int64_t) {
  LibrarySettingBracket setting;
  const int64_t graphics = PopId(r, 1);
  const int64_t id = PopId(r, 2);
  const int64_t destination = PopId(r, 3);
  const int64_t operation = PopWord(r, 4);
  const int64_t index = PopNumber(r, 5);
  const int64_t control_flag = PopWord(r, 6);
  const int status = EdgeDrawImpl(r, graphics, id, destination, operation, index, control_flag);
  if (!CheckingOn(r)) return;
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

// The exports that change or query the edges of a result, or set a mask: select, put,
// get-neighbors and mask.
#include "api/call_frame.h"
#include "api/dialog_hooks.h"
#include "api/library_setting_bracket.h"
#include "api/operation_impls.h"
#include "framework/conversions.h"
#include "context/edge_put_crop_mask.h"
#include "context/edge_select.h"
#include "context/neighbour_search_entry.h"
#include "context/relational_select.h"
#include "context/result_accessor.h"
#include "zavedge.h"

namespace api {

namespace {

// With this bit set, x holds both coordinates of the points and y is not used: count 5 then means
// 10 doubles in x and none in y.
constexpr int64_t kPairedPoints = 0x20000;
constexpr int64_t kNeighborMaximumNumber = 118;
// This is combined with the setting's number so that the accessor writes a 64-bit integer;
// NeighborMaximum hands it the address of an int64_t, not of a double.
constexpr uint64_t kInt64Output = 0x8000000000;
constexpr int64_t kResultMaskFlag = 0x28000004;

// The operations a select request may name; 0 is the dialog's request.
bool IsSelectRequestOperation(int64_t operation) { return operation == 0 || IsSelectOperation(operation); }
// These two values lie outside the range 0 to 8 of the plain conditions, so they must be
// recognised before any range test.
bool IsPositionCondition(int64_t condition) { return condition == 64 || condition == 128; }

// The first failed check of a select request that does not depend on the back end's
// answer, or null. These run before the back end, so a refused request changes nothing.
const wchar_t* SelectRequestFailure(bool marker, int64_t operation, int64_t criterion, int64_t condition, double param1,
                                    double param2) {
  // This test comes first because a dialog request carries no selection of its own: one nonzero
  // value among the five is enough to refuse it, whatever the later checks would say.
  if (marker && (criterion != 0 || condition != 0 || operation != 0 || param1 != 0.0 || param2 != 0.0))
    return L"SelectCriterion, Condition, Param1 and Param2 values must be set to Z_NULL in Interactive Dialogs.";
  if (!IsSelectRequestOperation(operation)) return L"Invalid select operation. Bad operation type.";
  constexpr const wchar_t* kBadCondition = L"Invalid select operation. Bad condition type.";
  // A crop returns from here in either case, so relational and position conditions are never
  // accepted with it. Condition 0 and conditions 5 to 8 pass; 3, 64 and 128 are refused.
  if (criterion == kCropCriterion)
    return (condition != 0 && (condition < 5 || condition > 8)) ? kBadCondition : nullptr;
  // A relational condition restricts the criterion instead of the condition: it must name a
  // specific edge or one of the subset criteria.
  if (IsRelationalCondition(condition))
    return (criterion != kSelectSpecificEdge && !IsSubsetCriterion(criterion))
               ? L"Invalid select operation. Bad feature type."
               : nullptr;
  // This must stay ahead of the range check below, which would refuse 64 and 128. The criterion is
  // not checked, since SelectByPosition is not given it.
  if (IsPositionCondition(condition)) return nullptr;
  return (condition < 0 || condition > 8) ? kBadCondition : nullptr;
}

// The report of a refused request that passed the checks above, or null.
const wchar_t* SelectStatusFailure(int64_t criterion, int64_t condition, int status) {
  // Zero also comes back when the identifier names no result, so that case is not reported either.
  if (status == 0) return nullptr;
  // These are the three special branches of EdgeSelectImpl, which get the general message. Only a
  // plain criterion selection blames the feature type.
  if (criterion == kCropCriterion || IsRelationalCondition(condition) || IsPositionCondition(condition))
    return L"Invalid select operation.";
  return L"Invalid select operation. Bad feature type.";
}

// Accepts kDefault, or a nonzero mix of the four low bits and kPairedPoints in which bits 1 and 2
// are not both set, nor bits 4 and 8. So 6 (2 and 4) and 0x20002 pass, while 3, 12, 0 and 0x10 are
// refused.
bool NeighborFlagAllowed(int64_t flag) {
  if (flag == kDefault) return true;
  if ((flag & ~int64_t{0x2000F}) != 0) return false;
  if ((flag & 3) == 3 || (flag & 12) == 12) return false;
  return flag != 0;
}

// Gives a length that is fit for pushing arrays. The callers push the original count beside it, so
// that a negative count still reaches the unpack function and is reported there.
int64_t PositiveOrZero(int64_t count) { return count > 0 ? count : 0; }

// Reads the setting as stored and, if that is the kDefault placeholder, reads again in default
// mode to get the actual number. Without the second read the placeholder would be multiplied into
// the output size.
int64_t NeighborMaximum(EdgeResult& result) {
  int64_t maximum = 0;
  AccessResultValue(result, kNeighborMaximumNumber | kInt64Output, kDefault, &maximum, nullptr, kResultGet, false);
  if (maximum == kDefault)
    AccessResultValue(result, kNeighborMaximumNumber | kInt64Output, kDefault, &maximum, nullptr, kResultDefault,
                      false);
  return maximum;
}

}  // namespace

// Both paths end here: the direct one with a null record, the recorded one from ZedgeSelectUnpack.
// An identifier that names no result gives 0 with no notification, the same value as success.
int EdgeSelectImpl(ZavRecord record, int64_t result_id, int64_t operation, int64_t criterion, int64_t condition,
                   double param1, double param2) {
  CallBracket call(record);
  const ObjectRef held = LookupObject(record, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return 0;
  int status = 0;
  // The branches are tested in the same order as in SelectRequestFailure, and the two must stay in
  // step, so that a request is checked by the rules of the branch that runs it. Crop and
  // relational selections take their parameters as whole numbers, saturated if out of range; the
  // other two keep the doubles.
  if (criterion == kCropCriterion)
    status = SplitEdgeAtEdgel(*result, operation, condition, criterion, SaturatingToInt64(param1),
                              SaturatingToInt64(param2));
  else if (IsRelationalCondition(condition))
    status = SelectRelational(*result, operation, condition, criterion, SaturatingToInt64(param1));
  else if (IsPositionCondition(condition))
    status = SelectByPosition(*result, operation, condition, param1, param2);
  else
    status = SelectByCriterion(*result, operation, condition, criterion, param1, param2);
  NotifyModified(record, status, result_id, 0, kNoticeEdges, {0x1000});
  return status;
}

// The unnamed last parameter is the control flag, which has no effect here. Labels, angles and
// magnitudes are optional and may be null.
int EdgePutImpl(ZavRecord record, int64_t result_id, int64_t count, const int64_t* labels, const double* x,
                const double* y, const double* angles, const double* magnitudes, int64_t) {
  CallBracket call(record);
  const ObjectRef held = LookupObject(record, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return 0;
  const int status = PutEdges(*result, count, labels, x, y, angles, magnitudes);
  NotifyModified(record, status, result_id, 0, kNoticeEdges, {0x1000});
  return status;
}

// A null y tells FindNeighbours that x holds paired points. Bit 2 switches its first option on,
// while bit 8 switches the second one off, so flag 0x20002 means paired points with both options
// on. The final false asks for the real search, not the angle check that ZedgeGetNeighborsUnpack
// makes beforehand.
int EdgeGetNeighborsImpl(ZavRecord record, int64_t result_id, int64_t count, const double* x, const double* y,
                         const double* angles, double* out_x, double* out_y, int64_t* out_index, int64_t* out_label,
                         int64_t control_flag) {
  CallBracket call(record);
  const ObjectRef held = LookupObject(record, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return 0;
  const bool paired = (control_flag & kPairedPoints) != 0;
  return FindNeighbours(*result, count, x, paired ? nullptr : y, angles, out_x, out_y, out_index, out_label,
                        (control_flag & 2) != 0, (control_flag & 8) == 0, false);
}

// Takes a context or a result. A context is given the image identifier through its mask setting,
// while a result stores a copy of the image; both then share the notification at the end.
int EdgeMaskImpl(ZavRecord record, int64_t id, int64_t mask_image, int64_t /*control_flag*/) {
  CallBracket call(record);
  const ObjectRef object = LookupObject(record, id);
  int status = 0;
  if (EdgeContext* context = object.context()) {
    // The setting is exchanged by address, so the identifier needs a variable of its own. A zero
    // identifier goes the same way.
    auto image = static_cast<uint64_t>(mask_image);
    status = AccessContextMask(*context, &image, kModeSet);
    if (status != 0) ReportError(record, kInvalidParameter, L"Unable to complete the operation (low memory).");
  } else if (EdgeResult* result = object.result()) {
    if (mask_image != 0) {
      const int64_t data_type = ZavBufferInquire(mask_image, ZAV_BUFFER_TYPE, nullptr);
      const int64_t bands = ZavBufferInquire(mask_image, ZAV_BUFFER_BANDS, nullptr);
      const int64_t height = ZavBufferInquire(mask_image, ZAV_BUFFER_SIZE_Y, nullptr);
      const int64_t width = ZavBufferInquire(mask_image, ZAV_BUFFER_SIZE_X, nullptr);
      // Width goes before height here, the reverse of the order in which they were read above.
      if (!StoreImageCopy(result->mask_copy, static_cast<uint64_t>(mask_image), width, height, bands, data_type, 1,
                          true)) {
        ReportError(record, kInvalidParameter, L"Unable to complete the operation (low memory).");
        status = 8;  // the copy was not kept: no modification to announce
      }
    } else {
      // A zero image drops the result's mask. The flag is set after the release, so that the
      // release cannot overwrite it. The status stays 0, and the removal is announced like any
      // other change.
      ReleaseImageCopy(result->mask_copy);
      result->mask_copy.flag = 1;
    }
  } else {
    // The identifier is neither a context nor a result: nothing was changed, so nothing is
    // reported or announced.
    return 0;
  }
  NotifyModified(record, status, id, RelatedImage(mask_image), kNoticeMask,
                 {0x1000, object.IsContext() ? 0x8000000 : 0x20000000, 0x8000});
  return status;
}

}  // namespace api

using namespace api;

extern "C" {

// The exports in this file share one shape. On the direct path the implementation runs at once
// with a null record; otherwise the arguments go into numbered slots of a call record, and the
// matching unpack function must pop them by the same numbers and kinds. A change to one side needs
// the same change to the other.
ZEDGE_EXPORT void ZedgeSelect(int64_t result, int64_t operation, int64_t criterion, int64_t condition, double param1,
                              double param2) {
  const OperationEntry& op = OperationOf(Operation::kSelect);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeSelectImpl(nullptr, result, operation, criterion, condition, param1, param2);
    return;
  }
  const bool marker = operation == 0 && InteractiveDialogsOn();
  // The marker takes an extra slot, so the count word must grow with it; the two tests of marker
  // have to agree.
  CallRecord call(op, op.count_word + (marker ? kDialogMarkerCountWord : 0));
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushId(r, 1, result, kResultType, ZAV_IN);
  ZavPushWord(r, 2, operation);
  ZavPushWord(r, 3, criterion);
  ZavPushWord(r, 4, condition);
  ZavPushDouble(r, 5, param1);
  ZavPushDouble(r, 6, param2);
  if (marker) ZavPushNumber(r, 7, 1);
  call.Execute();
  // The dialog is opened only after the record has been executed, as the request itself selects
  // nothing.
  if (marker) OpenDialogAfterRecord(DialogKind::kSelect, result, 0);
}

ZEDGE_EXPORT void ZedgeSelectUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t result = PopId(r, 1);
  const int64_t operation = PopWord(r, 2);
  const int64_t criterion = PopWord(r, 3);
  const int64_t condition = PopWord(r, 4);
  const double param1 = PopDouble(r, 5);
  const double param2 = PopDouble(r, 6);
  const bool marker = PopDialogMarker(r, 7);
  const bool checking = CheckingOn(r);
  // With checking off, the request goes straight to the implementation, and a failing status is
  // dropped further down without a report.
  if (checking) {
    if (const wchar_t* failure = SelectRequestFailure(marker, operation, criterion, condition, param1, param2)) {
      ReportError(r, kInvalidParameter, failure);
      return;
    }
  }
  // With the marker the dialog makes the selection; the request itself selects nothing.
  if (marker) return;
  const int status = EdgeSelectImpl(r, result, operation, criterion, condition, param1, param2);
  if (!checking) return;
  if (const wchar_t* failure = SelectStatusFailure(criterion, condition, status))
    ReportError(r, kInvalidParameter, failure);
}

ZEDGE_EXPORT void ZedgePut(int64_t result, int64_t count, const int64_t* labels, const double* x, const double* y,
                           const double* angles, const double* magnitudes, int64_t control_flag) {
  const OperationEntry& op = OperationOf(Operation::kPut);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgePutImpl(nullptr, result, count, labels, x, y, angles, magnitudes, control_flag);
    return;
  }
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  const int64_t n = PositiveOrZero(count);
  ZavPushId(r, 1, result, kResultType, ZAV_IN);
  // The count is pushed as given, not as n: for count -3 the arrays have length 0, but the unpack
  // function still sees -3 and can refuse it.
  ZavPushNumber(r, 2, count);
  ZavPushLabelArray(r, 3, labels, labels != nullptr ? n : 0, ZAV_IN);
  // Unlike the optional arrays, x and y are pushed with length n even when null, because they are
  // required; the null pointer is caught when the record is unpacked.
  ZavPushInputArray(r, 4, x, n, ZAV_IN);
  ZavPushInputArray(r, 5, y, n, ZAV_IN);
  ZavPushInputArray(r, 6, angles, angles != nullptr ? n : 0, ZAV_IN);
  ZavPushInputArray(r, 7, magnitudes, magnitudes != nullptr ? n : 0, ZAV_IN);
  ZavPushWord(r, 8, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgePutUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t result = PopId(r, 1);
  const int64_t count = PopNumber(r, 2);
  const int64_t* labels = nullptr;
  const double* arrays[4] = {nullptr, nullptr, nullptr, nullptr};
  ZavPopLabelArray(r, 3, &labels);
  // Slots 4 to 7 hold x, y, angles and magnitudes, in that order.
  for (int k = 0; k < 4; ++k) ZavPopInputArray(r, 4 + k, &arrays[k]);
  const int64_t control_flag = PopWord(r, 8);
  if (CheckingOn(r)) {
    const wchar_t* failure = nullptr;
    // Only the first failure is reported. Null coordinates are refused only for a positive count,
    // so an empty put with null arrays passes.
    if (control_flag != kDefault)
      failure = L"Invalid control flag.";
    else if (count < 0)
      failure = L"Number of edgels must not be negative.";
    else if (count > 0 && (arrays[0] == nullptr || arrays[1] == nullptr))
      failure = L"Invalid source X or Y coordinate(s) pointer.";
    if (failure != nullptr) {
      ReportError(r, kInvalidParameter, failure);
      return;
    }
  }
  EdgePutImpl(r, result, count, labels, arrays[0], arrays[1], arrays[2], arrays[3], control_flag);
}

ZEDGE_EXPORT void ZedgeGetNeighbors(int64_t result, int64_t count, const double* x, const double* y,
                                    const double* angles, double* out_x, double* out_y, int64_t* out_index,
                                    int64_t* out_label, int64_t control_flag) {
  const OperationEntry& op = OperationOf(Operation::kGetNeighbors);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeGetNeighborsImpl(nullptr, result, count, x, y, angles, out_x, out_y, out_index, out_label, control_flag);
    return;
  }
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  const ZavRecord r = call.get();
  const int64_t n = PositiveOrZero(count);
  const bool paired = (control_flag & kPairedPoints) != 0;
  ZavPushId(r, 1, result, kResultType, ZAV_IN);
  ZavPushNumber(r, 2, count);
  // Paired points double the length of x, so count 100 gives 200 elements, and y is pushed empty.
  // The multiplication saturates, so a huge count cannot wrap to a small length.
  ZavPushInputArray(r, 3, x, paired ? SaturatingMultiply<int64_t>(2, n) : n, ZAV_IN);
  ZavPushInputArray(r, 4, y, paired ? 0 : n, ZAV_IN);
  ZavPushInputArray(r, 5, angles, angles != nullptr ? n : 0, ZAV_IN);
  // The four outputs are pushed with count 0 because their size depends on the result's neighbor
  // maximum, which is read only in the unpack function. That function sets the real count and pops
  // them again.
  ZavPushDoubleOutputArray(r, 6, out_x, 0, ZAV_OUT);
  ZavPushDoubleOutputArray(r, 7, out_y, 0, ZAV_OUT);
  ZavPushIntOutput(r, 8, out_index, 0, ZAV_OUT);
  ZavPushIntOutput(r, 9, out_label, 0, ZAV_OUT);
  ZavPushWord(r, 10, control_flag);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeGetNeighborsUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t result_id = PopId(r, 1);
  const int64_t count = PopNumber(r, 2);
  const double* sources[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < 3; ++k) ZavPopInputArray(r, 3 + k, &sources[k]);
  double* out_xy[2] = {nullptr, nullptr};
  int64_t* out_ids[2] = {nullptr, nullptr};
  // This first pop only shows which outputs already have an address; the sized pop comes in the
  // loop below.
  ZavPopDoubleOutputArray(r, 6, &out_xy[0]);
  ZavPopDoubleOutputArray(r, 7, &out_xy[1]);
  ZavPopIntOutput(r, 8, &out_ids[0]);
  ZavPopIntOutput(r, 9, &out_ids[1]);
  const int64_t control_flag = PopWord(r, 10);
  // Tested even with checking off, because the count is used to size the outputs below.
  if (count < 0) {
    ReportError(r, kInvalidParameter, L"Invalid size.");
    return;
  }
  const ObjectRef held = LookupObject(r, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return;  // not a result: nothing to search
  const int64_t maximum = NeighborMaximum(*result);
  // Each point may have up to maximum neighbors, so 5 points with a maximum of 3 need 15 elements
  // in each output.
  const int64_t elements = SaturatingMultiply(count, maximum);
  for (int k = 0; k < 4; ++k) {
    const int64_t number = 6 + k;
    const bool given = k < 2 ? out_xy[k] != nullptr : out_ids[k - 2] != nullptr;
    // An output is skipped only when the record does not want it and the first pop gave no
    // address. Its pointer then stays null, which tells the search to leave it out.
    if (ZavRecordInquire(r, ZAV_INQ_OUTPUT_WANTED + number, nullptr) != 1 && !given) continue;
    // The count has to be set before the pop that follows, since the output was pushed with size
    // 0.
    ZavCoreControl(r, ZAV_CTL_OUTPUT_COUNT + number, elements);
    bool popped = false;
    if (k < 2) {
      ZavPopDoubleOutputArray(r, number, &out_xy[k]);
      popped = out_xy[k] != nullptr;
    } else {
      ZavPopIntOutput(r, number, &out_ids[k - 2]);
      popped = out_ids[k - 2] != nullptr;
    }
    // An output that is wanted but still has no address after sizing ends the call before any
    // search is made.
    if (!popped) return;
  }
  // These checks wait until the outputs have been popped, because the last one needs their final
  // addresses. For example, flag 0x20002 is refused with a maximum of 3 and accepted with a
  // maximum of 1.
  if (CheckingOn(r)) {
    const bool paired = (control_flag & kPairedPoints) != 0;
    const wchar_t* failure = nullptr;
    if (!NeighborFlagAllowed(control_flag))
      failure = L"Invalid control flag.";
    else if ((control_flag == 2 || control_flag == 0x20002) && maximum > 1)
      failure = L"Invalid operation. Z_GET_SUBEDGELS only available when Z_NEIGHBOR_MAXIMUM_NUMBER is set to 1.";
    else if (sources[0] == nullptr || (!paired && sources[1] == nullptr))
      failure = L"Invalid source X or Y coordinate(s) pointer.";
    else if (out_xy[0] == nullptr && out_xy[1] == nullptr && out_ids[0] == nullptr && out_ids[1] == nullptr)
      failure = L"Queued results are deprecated. Result pointer cannot be NULL.";
    if (failure != nullptr) {
      ReportError(r, kInvalidParameter, failure);
      return;
    }
    // When angles are given, a first call with the last argument true asks whether the search can
    // use them. A nonzero answer is reported as missing chain angles, and the real search is not
    // started.
    if (sources[2] != nullptr &&
        FindNeighbours(*result, count, sources[0], paired ? nullptr : sources[1], sources[2], out_xy[0], out_xy[1],
                       out_ids[0], out_ids[1], (control_flag & 2) != 0, (control_flag & 8) == 0, true) != 0) {
      ReportError(r, kOperationError, L"Invalid processing operation. Chain angles are missing");
      return;
    }
  }
  EdgeGetNeighborsImpl(r, result_id, count, sources[0], sources[1], sources[2], out_xy[0], out_xy[1], out_ids[0],
                       out_ids[1], control_flag);
}

ZEDGE_EXPORT void ZedgeMask(int64_t id, int64_t mask_image, int64_t control_flag) {
  const OperationEntry& op = OperationOf(Operation::kMask);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeMaskImpl(nullptr, id, mask_image, control_flag);
    return;
  }
  const bool marker = control_flag == 0 && InteractiveDialogsOn();
  CallRecord call(op, op.count_word + (marker ? kDialogMarkerCountWord : 0));
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushId(r, 1, id, kEdgeObjectType, ZAV_IN);
  // The image may be null, because a zero identifier is a valid request: it removes a result's
  // mask.
  ZavPushId(r, 2, mask_image, kImageType, ZAV_IN_OR_NULL_IMAGE);
  ZavPushWord(r, 3, control_flag);
  if (marker) ZavPushNumber(r, 4, 1);
  call.Execute();
  if (marker) OpenDialogAfterRecord(DialogKind::kMask, id, 0);
}

ZEDGE_EXPORT void ZedgeMaskUnpack(ZavRecord r, int64_t, int64_t) {
  LibrarySettingBracket setting;
  const int64_t id = PopId(r, 1);
  const int64_t mask_image = PopId(r, 2);
  const int64_t control_flag = PopWord(r, 3);
  (void)PopDialogMarker(r, 4);  // the dialog request is control flag 0 itself
  // The kind of object decides which control flags are valid. For other kinds no failure is set
  // here.
  const int64_t type = ObjectTypeOf(id);
  if (CheckingOn(r)) {
    const wchar_t* failure = nullptr;
    if (control_flag == 0 && mask_image != 0) {
      failure = L"MaskImageId value must be set to Z_NULL in Interactive Dialogs.";
    } else if (type == kResultType) {
      // A result also accepts kResultMaskFlag, which contexts refuse. The buffer is queried only
      // for a nonzero image, so removing a mask skips the type and band tests.
      if (control_flag != kResultMaskFlag && control_flag != kDefault && control_flag != 0)
        failure = L"Invalid control flag.";
      else if (mask_image != 0 && (ZavBufferInquire(mask_image, ZAV_BUFFER_TYPE, nullptr) != 8 ||
                                   ZavBufferInquire(mask_image, ZAV_BUFFER_BANDS, nullptr) != 1))
        failure = L"Invalid buffer types.";
    } else if (type == kContourContextType || type == kCrestContextType) {
      if (control_flag != 0 && control_flag != kDefault) failure = L"Invalid control flag.";
    }
    if (failure != nullptr) {
      ReportError(r, kInvalidParameter, failure);
      return;
    }
  }
  // Flag 0 leaves the mask as it is, whether or not a marker came with the record.
  if (control_flag != 0) EdgeMaskImpl(r, id, mask_image, control_flag);
}

}  // extern "C"

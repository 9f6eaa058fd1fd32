// Setting and reading the controls of contexts and results.
#include <algorithm>
#include <vector>

#include "api/call_frame.h"
#include "api/dialog_hooks.h"
#include "api/operation_impls.h"
#include "api/record_data_types.h"
#include "framework/conversions.h"
#include "context/result_accessor.h"
#include "zavedge.h"

namespace api {

namespace {

constexpr uint64_t kOutputInt32 = 0x3000000000;
constexpr uint64_t kOutputDouble = 0x5000000000;
constexpr uint64_t kOutputInt64Truncating = 0x6000000000;
constexpr uint64_t kOutputInt64 = 0x8000000000;

// The settings exchange of whichever object the identifier names; 0 for anything else.
int ExchangeWith(const ObjectRef& object, uint64_t type, void* value, int64_t mode) {
  if (EdgeContext* context = object.context()) return context->Exchange(type, value, mode);
  if (EdgeResult* result = object.result())
    return AccessResultValue(*result, type, 0, value, nullptr, static_cast<int32_t>(mode), false);
  return kExchangeDone;
}

// The access mode an inquire type asks for, with its mode bit removed from the type.
int64_t InquireMode(uint64_t& type) {
  if ((type & kSupportedBit) != 0) {
    type &= ~kSupportedBit;
    return kModeSupported;
  }
  if ((type & kDefaultBit) != 0) {
    type &= ~kDefaultBit;
    return kModeDefault;
  }
  return kModeGet;
}

// A scratch value wide enough for every output width of a settings exchange.
struct alignas(16) ExchangeScratch {
  unsigned char bytes[16] = {};
};

// The control type handed to an exchange with the control's value: that value is always a
// double here, so the width bits, which would make the exchange read its bytes as an
// integer, are dropped.
uint64_t ControlValueType(int64_t control_type) { return static_cast<uint64_t>(control_type) & ~kOutputTypeBits; }

// Whether the caller's variable of an inquire with a double answer holds a whole double:
// the double output types, 64-bit identifiers, the 16-byte field and text (whose record
// output is sized for a double).
bool StoresWholeDouble(int64_t inquire_type) {
  switch (static_cast<uint64_t>(inquire_type) & kOutputTypeBits) {
    case 0x1000000000:
    case 0x2000000000:
    case 0x4000000000:
    case 0xA000000000:
    case 0xC000000000:
    case 0xD000000000:
    case 0xE000000000:
    case 0xF000000000: return false;
    default: return true;
  }
}

// Where a result writes what an inquire asks of it. A result type may answer many values
// (the edgels of an edge, for example) though an inquire keeps only the first: the read
// goes into room for all of them; a context or a result control answers into the value.
void* ResultReadRoom(const ObjectRef& object, uint64_t type, std::vector<double>& room, double& value) {
  EdgeResult* result = object.result();
  if (result == nullptr) return &value;
  int64_t counts[2] = {0, 0};
  if (AccessResultValue(*result, type | kOutputInt64, 0, &counts[0], &counts[1], kResultGet, true) != 0) return &value;
  // Two doubles per element cover every output width a read without output type writes.
  const int64_t elements = std::max<int64_t>(counts[0], 1);
  room.assign(static_cast<size_t>(elements) * 2, 0.0);
  return room.data();
}

}  // namespace

int EdgeControlImpl(ZavRecord record, int64_t id, int64_t control_type, double value) {
  CallBracket call(record);
  const ObjectRef object = LookupObject(record, id);
  const int status = ExchangeWith(object, ControlValueType(control_type), &value, kModeSet);
  if (object.IsContext() || object.IsResult()) NotifyModified(record, status, id, 0, kNoticeControl, {4});
  return status;
}

int64_t EdgeInquireImpl(ZavRecord record, int64_t id, int64_t inquire_type, void* value_address) {
  auto type = static_cast<uint64_t>(inquire_type);
  uint64_t output = type & kOutputTypeBits;
  if (output != kOutputInt32 && output != kOutputDouble && output != kOutputInt64Truncating && output != kOutputInt64)
    output = 0;
  type &= ~kOutputTypeBits;
  CallBracket call(record);
  const ObjectRef object = LookupObject(record, id);
  if (!object.IsContext() && !object.IsResult()) return 0;

  const int64_t mode = InquireMode(type);
  double value = 0.0;
  std::vector<double> room;
  if (HasElementCountField(type)) {
    value = 1.0;
  } else if (mode == kModeSupported) {
    ExchangeScratch scratch;
    value =
        ExchangeWith(object, type | kOutputDouble, scratch.bytes, kModeSupported) == kExchangeNotSupported ? 0.0 : 1.0;
  } else if (ExchangeWith(object, type, ResultReadRoom(object, type, room, value), mode) == kExchangeWriteOnly) {
    ReportError(record, kInvalidParameter, L"Write only value.");
    return 0;
  }
  if (!room.empty()) value = room.front();

  // Integer outputs truncate toward zero; a NaN or a value beyond the 64-bit range
  // saturates rather than giving an undefined conversion.
  if (output == kOutputInt32) {
    const int32_t low = Low32(SaturatingToInt64(value));
    if (value_address != nullptr) *static_cast<int32_t*>(value_address) = low;
    return low;
  }
  if (output == kOutputInt64Truncating || output == kOutputInt64) {
    const int64_t whole = SaturatingToInt64(value);
    if (value_address != nullptr) *static_cast<int64_t*>(value_address) = whole;
    return whole;
  }
  // The double goes only where a double fits: output types of narrower elements (which
  // the record path also marshals at their own width) receive nothing, the answer is
  // still returned.
  if (value_address != nullptr && StoresWholeDouble(inquire_type)) *static_cast<double*>(value_address) = value;
  return SaturatingToInt64(value);
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT void ZedgeControlDouble(int64_t id, int64_t control_type, double control_value) {
  const OperationEntry& op = OperationOf(Operation::kControl);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeControlImpl(nullptr, id, control_type, control_value);
    return;
  }
  const bool marker = control_type == 0 && InteractiveDialogsOn();
  CallRecord call(op, op.count_word + (marker ? kDialogMarkerCountWord : 0));
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushId(r, 1, id, kEdgeObjectType, ZAV_IN);
  ZavPushWord(r, 2, control_type);
  ZavPushDouble(r, 3, control_value);
  if (marker) ZavPushNumber(r, 4, 1);
  call.Execute();
  if (marker) OpenDialogAfterRecord(DialogKind::kControl, id, 0);
}

ZEDGE_EXPORT void ZedgeControlInt64(int64_t id, int64_t control_type, int64_t control_value) {
  ZedgeControlDouble(id, control_type, static_cast<double>(control_value));
}

ZEDGE_EXPORT void ZedgeControlUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t id = PopId(r, 1);
  const int64_t control_type = PopWord(r, 2);
  const double value = PopDouble(r, 3);
  const bool marker = PopDialogMarker(r, 4);
  if (CheckingOn(r)) {
    const ObjectRef object = LookupObject(r, id);
    double checked = value;
    const int status = ExchangeWith(object, ControlValueType(control_type), &checked, kModeCheck);
    if (marker && value != kDefaultValue && value != 0.0) {
      ReportError(r, kInvalidParameter, L"Control Value must be Z_DEFAULT or Z_NULL with Interactive Dialogs.");
      return;
    }
    const bool result = object.IsResult();
    switch (status) {
      case kExchangeNotSupported:
        if (marker) return;
        ReportError(r, kInvalidParameter,
                    result ? L"Invalid control type for a result." : L"Invalid control type for a context.");
        return;
      case kExchangeBadValue:
        ReportError(r, kInvalidParameter, result ? L"Invalid control type for a result." : L"Invalid control value.");
        return;
      case kExchangeNotAllowed:
        if (result) {
          ReportError(r, kInvalidParameter, L"Invalid control value.");
          return;
        }
        break;
      case kExchangeReadOnly: ReportError(r, kInvalidParameter, L"Read only value."); return;
      default: break;
    }
  }
  if (!marker) EdgeControlImpl(r, id, control_type, value);
}

ZEDGE_EXPORT int64_t ZedgeInquire(int64_t id, int64_t inquire_type, void* user_var) {
  const auto type = static_cast<uint64_t>(inquire_type);
  if (IsDataTypeQuery(type)) {
    if (user_var != nullptr) *static_cast<int64_t*>(user_var) = LookupInquireDataType(type);
    return 0;
  }
  const OperationEntry& op = OperationOf(Operation::kInquire);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    return EdgeInquireImpl(nullptr, id, inquire_type, user_var);
  }
  const bool marker = inquire_type == 0 && InteractiveDialogsOn();
  CallRecord call(op, op.count_word + (marker ? kDialogMarkerCountWord : 0));
  if (!call.built()) return 0;
  const ZavRecord r = call.get();
  int64_t returned = 0;
  ZavPushId(r, 1, id, kEdgeObjectType, ZAV_IN);
  ZavPushWord(r, 2, inquire_type);
  int64_t data_type = LookupInquireDataType(type | kDataTypeQueryRecord);
  if (data_type == 0) data_type = ZAV_DATA_DOUBLE;
  if (data_type == ZAV_DATA_TEXT) {
    // A text output type reads as a double (no text setting exists): the element count
    // covers the eight bytes the implementation writes.
    constexpr int64_t kDoubleInCharacters = (sizeof(double) + sizeof(wchar_t) - 1) / sizeof(wchar_t);
    ZavPushTextOutput(r, 3, static_cast<wchar_t*>(user_var), kDoubleInCharacters,
                      ZAV_OUT | static_cast<int64_t>(type & kTextOutputBit));
  } else {
    const int64_t direction = (data_type & ~ZAV_DATA_ARRAY) == ZAV_DATA_ID ? ZAV_OUT_ID : ZAV_OUT;
    ZavPushTypedOutput(r, 3, user_var, data_type | ZAV_DATA_ARRAY, 1, direction);
  }
  ZavPushIntOutput(r, 4, &returned, 1, ZAV_RETURN_VALUE);
  if (marker) ZavPushNumber(r, 5, 1);
  call.Execute();
  if (marker) OpenDialogAfterRecord(DialogKind::kInquire, id, 0);
  return returned;
}

ZEDGE_EXPORT void ZedgeInquireUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t id = PopId(r, 1);
  const int64_t inquire_type = PopWord(r, 2);
  const auto type = static_cast<uint64_t>(inquire_type);
  void* user_var = nullptr;
  if (LookupInquireDataType(type | kDataTypeQueryRecord) == ZAV_DATA_TEXT) {
    wchar_t* text = nullptr;
    ZavPopTextOutput(r, 3, &text);
    user_var = text;
  } else {
    ZavPopTypedOutput(r, 3, &user_var);
  }
  int64_t* return_slot = nullptr;
  ZavPopIntOutput(r, 4, &return_slot);
  const bool marker = PopDialogMarker(r, 5);
  const ObjectRef object = LookupObject(r, id);

  if (HasElementCountField(type) && (type & (kSupportedBit | kDefaultBit)) != 0) {
    ReportError(r, kInvalidParameter,
                L"Invalid inquire type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_SUPPORTED.");
    return;
  }
  uint64_t checked_type = type & ~kElementCountField;
  const int64_t mode = InquireMode(checked_type);
  if (CheckingOn(r) && mode != kModeSupported) {
    ExchangeScratch scratch;
    if (ExchangeWith(object, checked_type, scratch.bytes, kModeSupported) == kExchangeNotSupported) {
      if (marker) return;
      ReportError(r, kInvalidParameter,
                  object.IsResult() ? L"Invalid inquire type for a result." : L"Invalid inquire type for a context.");
      return;
    }
  }
  if (marker) return;
  const int64_t value = EdgeInquireImpl(r, id, inquire_type, user_var);
  if (return_slot != nullptr) *return_slot = value;
}

}  // extern "C"

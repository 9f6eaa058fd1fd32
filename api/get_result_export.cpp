// The get-result export: the data-type inquiry, the sizing of the output arrays on the
// record path, element counts, and the reports of a refused request.
#include <algorithm>
#include <cstring>

#include "api/call_frame.h"
#include "api/dialog_hooks.h"
#include "api/operation_impls.h"
#include "api/record_data_types.h"
#include "framework/conversions.h"
#include "context/result_accessor.h"
#include "zavedge.h"

namespace api {

namespace {

constexpr uint64_t kCountOutputType = 0x8000000000;  // element counts travel as 64-bit integers
constexpr uint64_t kLabelBit = 0x1000000;

constexpr int64_t kSavedImageCodes[] = {0x1000,  0x4000,    0x5000,    0x8000,    0x8800,    0x10000,
                                        0x18000, 0x1000000, 0x4000000, 0x4080000, 0x20000000};
constexpr int64_t kBufferItems[] = {0x600, 0x601, 0x3ED, 0x3EF, 0x3F0, 0x3F6};

// A saved-image code alone or with a buffer item: a request about an image the result may
// not have kept.
bool IsSavedImageRequest(uint64_t type) {
  const auto rest = static_cast<int64_t>(type);
  for (int64_t code : kSavedImageCodes) {
    if (rest == code) return true;
    for (int64_t item : kBufferItems) {
      if (rest == code + item) return true;
    }
  }
  return false;
}

constexpr int kNoResultStatus = 7;

// Values of a result are written as 32-bit integers, 64-bit integers or doubles, any other
// output type as doubles. An output type whose elements are narrower than that (8 and 16
// bits, 32-bit float, text, and the types marshalled as 32-bit integers) cannot hold them:
// the caller's arrays and the record's copies of them are sized for the narrower elements.
bool ResultWritesCallerWidth(uint64_t type) {
  switch (type & kOutputTypeBits) {
    case 0:
    case 0x3000000000:
    case 0x5000000000:
    case 0x6000000000:
    case 0x8000000000:
    case 0xB000000000: return true;
    default: return false;
  }
}

struct ArrayTypes {
  int64_t first = 0;
  int64_t second = 0;
};

ArrayTypes RecordArrayTypes(int64_t index, uint64_t type) {
  ArrayTypes types;
  types.first = LookupResultDataType(index, type | kDataTypeQueryRecord);
  types.second = LookupResultExtraType(types.first, index, type | kDataTypeQueryRecord);
  return types;
}

// Pops a result array with the kind it was pushed with.
void* PopResultArray(ZavRecord record, int64_t number, int64_t data_type) {
  if (data_type == ZAV_DATA_TEXT) {
    wchar_t* text = nullptr;
    ZavPopTextOutput(record, number, &text);
    return text;
  }
  void* address = nullptr;
  ZavPopTypedOutput(record, number, &address);
  return address;
}

void ReportGetResultStatus(ZavRecord record, int status, int64_t index, uint64_t type) {
  if (status == 7 && type != 0) {
    ReportError(record, kOperationError, L"No result available for this operation.");
  } else if (status == 3) {
    if (IsSavedImageRequest(type & ~kOutputTypeBits)) {
      ReportError(record, kOperationError, L"No result available for this operation.");
    } else {
      ReportError(record, kInvalidParameter,
                  (static_cast<uint64_t>(index) & kLabelBit) != 0 ? L"Invalid label value." : L"Invalid index value.");
    }
  }
}

}  // namespace

void StoreTypedResult(uint64_t result_type, void* address, int64_t value) {
  if (address == nullptr) return;
  switch (result_type & kOutputTypeBits) {
    case 0:
    case 0x5000000000: *static_cast<double*>(address) = static_cast<double>(value); break;
    case 0x1000000000:
    case 0xA000000000: *static_cast<uint8_t*>(address) = static_cast<uint8_t>(value); break;
    case 0x2000000000:
    case 0x7000000000:
    case 0x9000000000: *static_cast<uint16_t*>(address) = static_cast<uint16_t>(value); break;
    case 0x3000000000: *static_cast<int32_t*>(address) = Low32(value); break;
    case 0x4000000000: *static_cast<float*>(address) = static_cast<float>(value); break;
    case 0x6000000000:
    case 0x8000000000: *static_cast<int64_t*>(address) = value; break;
    case 0xB000000000: {
      unsigned char field[16] = {};
      std::memcpy(field, &value, sizeof value);
      std::memcpy(address, field, sizeof field);
      break;
    }
    default: break;
  }
}

int EdgeGetResultImpl(ZavRecord record, int64_t result_id, int64_t index, int64_t result_type, void* first,
                      void* second) {
  CallBracket call(record);
  const ObjectRef held = LookupObject(record, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return 0;
  auto type = static_cast<uint64_t>(result_type);
  int32_t mode = kResultGet;
  if ((type & kAvailableBit) != 0) {
    type &= ~kAvailableBit;
    mode = kResultAvailable;
  }
  if (!HasElementCountField(type)) {
    if (!ResultWritesCallerWidth(type)) return kNoResultStatus;
    // Nothing refuses a missing first array before this read when no checks run: there is
    // no place for the value, so nothing is read.
    if (first == nullptr && mode == kResultGet) return kNoResultStatus;
    return AccessResultValue(*result, type, index, first, second, mode, false);
  }

  const uint64_t count_type = (type & ~kElementCountField & ~kOutputTypeBits) | kCountOutputType;
  int64_t counts[2] = {0, 0};
  AccessResultValue(*result, count_type, index, &counts[0], &counts[1], kResultGet, true);
  StoreTypedResult(type, first, counts[0]);
  StoreTypedResult(type, second, counts[1]);
  return 0;
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT void ZedgeGetResult(int64_t result, int64_t index, int64_t result_type, void* first, void* second) {
  const auto type = static_cast<uint64_t>(result_type);
  if (IsDataTypeQuery(type)) {
    const int64_t first_type = LookupResultDataType(index, type);
    const int64_t second_type = LookupResultExtraType(first_type, index, type);
    if (first != nullptr) *static_cast<int64_t*>(first) = first_type;
    if (second != nullptr) *static_cast<int64_t*>(second) = second_type;
    return;
  }
  const OperationEntry& op = OperationOf(Operation::kGetResult);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeGetResultImpl(nullptr, result, index, result_type, first, second);
    return;
  }
  const bool marker = result_type == 0 && InteractiveDialogsOn();
  CallRecord call(op, op.count_word + (marker ? kDialogMarkerCountWord : 0));
  if (!call.built()) return;
  const ZavRecord r = call.get();
  ZavPushId(r, 1, result, kResultType, ZAV_IN);
  ZavPushNumber(r, 2, index);
  ZavPushWord(r, 3, result_type);
  const ArrayTypes types = RecordArrayTypes(index, type);
  PushResultArray(r, 4, first, types.first, type);
  PushResultArray(r, 5, second, types.second, type);
  if (marker) ZavPushNumber(r, 6, 1);
  call.Execute();
  if (marker) OpenDialogAfterRecord(DialogKind::kResults, result, index);
}

ZEDGE_EXPORT void ZedgeGetResultUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t result_id = PopId(r, 1);
  const int64_t index = PopNumber(r, 2);
  const int64_t result_type = PopWord(r, 3);
  const auto type = static_cast<uint64_t>(result_type);
  const ArrayTypes types = RecordArrayTypes(index, type);
  void* arrays[2] = {PopResultArray(r, 4, types.first), PopResultArray(r, 5, types.second)};
  const bool marker = PopDialogMarker(r, 6);
  const ObjectRef held = LookupObject(r, result_id);
  EdgeResult* result = held.result();
  if (result == nullptr) return;  // not a result: nothing to read

  // An availability answer is one value; an element-count request writes one count
  // through each array, so the second array needs room for its count as well.
  int64_t counts[2] = {1, HasElementCountField(type) ? 1 : 0};
  if ((type & kAvailableBit) == 0 && !HasElementCountField(type)) {
    counts[0] = 0;
    AccessResultValue(*result, (type & ~kOutputTypeBits) | kCountOutputType, index, &counts[0], &counts[1], kResultGet,
                      true);
    // A statistic of features, feature pairs or labels over no edge still writes its value.
    const int statistic_outputs = StatisticOutputsWithoutElements(type, index);
    for (int k = 0; k < statistic_outputs; ++k) counts[k] = std::max<int64_t>(counts[k], 1);
    // A packed statistic writes one value per component when a second address is given.
    const bool second_given = ZavRecordInquire(r, ZAV_INQ_OUTPUT_WANTED + 5, nullptr) == 1 || arrays[1] != nullptr;
    if (second_given) counts[0] = std::max<int64_t>(counts[0], PackedStatisticComponents(type, index));
  }
  for (int k = 0; k < 2; ++k) {
    const int64_t number = 4 + k;
    if (ZavRecordInquire(r, ZAV_INQ_OUTPUT_WANTED + number, nullptr) != 1 && arrays[k] == nullptr) continue;
    ZavCoreControl(r, ZAV_CTL_OUTPUT_COUNT + number, counts[k]);
    arrays[k] = PopResultArray(r, number, k == 0 ? types.first : types.second);
    if (arrays[k] == nullptr) return;
  }

  const bool checking = CheckingOn(r);
  if (checking) {
    const wchar_t* failure = nullptr;
    double scratch[2] = {0.0, 0.0};
    if (HasElementCountField(type) && (type & (kAvailableBit | kDefaultBit)) != 0)
      failure = L"Invalid result type. Cannot combine Z_NB_ELEMENTS with Z_DEFAULT or Z_AVAILABLE.";
    else if (marker && (arrays[0] != nullptr || arrays[1] != nullptr))
      failure = L"Result pointer must be NULL with interactive dialogs.";
    else if (!marker && arrays[0] == nullptr && arrays[1] == nullptr)
      failure = L"Queued results are deprecated. Result pointer cannot be NULL.";
    else if (AccessResultValue(*result, type & ~kOutputTypeBits, index, scratch, nullptr, kResultSupported, false) == 0)
      failure = L"Invalid result type.";
    if (failure != nullptr) {
      ReportError(r, kInvalidParameter, failure);
      return;
    }
  }
  if (marker) return;
  const int status = EdgeGetResultImpl(r, result_id, index, result_type, arrays[0], arrays[1]);
  if (checking) ReportGetResultStatus(r, status, index, type);
}

}  // extern "C"

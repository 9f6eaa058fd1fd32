// Core stand-in: call records (build, push, pop, execute, free), core control, error reports.
//
// A record runs its twin in-process. In the marshalling mode inputs are copied at push time
// and outputs reach the twin as temporaries sized from the record's element count, each
// followed by a guard zone that is checked when the twin returns.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <unordered_set>

#include "platform/core/core_state.h"

namespace {

// An overrun of up to this many bytes lands in the guard zone, still inside the temporary's own
// vector, where CopyOutputsBack can notice it.
constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuardByte = 0xA5;

// One pushed parameter of any kind. The kind decides which fields count: plain values use value or
// doubleValue, the others an address with a count. A pop must ask for the same kind, so the fields
// are never read under another meaning.
struct RecordParam {
  ZavParamKind kind = ZAV_KIND_ID;
  int64_t value = 0;
  double doubleValue = 0.0;
  void* caller = nullptr;  // the caller's address (outputs, arrays, names, blocks)
  int64_t type = 0;
  int64_t count = 0;
  int64_t direction = 0;
  int64_t elementBytes = 0;         // outputs: bytes per element, 0 when unknown (not marshalled)
  std::vector<unsigned char> copy;  // marshalled inputs
  std::vector<unsigned char> temp;  // marshalled output with its guard zone
  // Set when a pop hands out the temporary, cleared by the copy back or by a new count. An output
  // the twin never popped has no live temporary and is not written back.
  bool tempLive = false;
  std::vector<int64_t> listedTypes;  // the object types a listed identifier may have
};

// Decides whether a parameter is copied at push time or gets a temporary at pop time. A memory
// block depends on its direction, and one that goes both ways counts as an output. Push and
// ZavPopMemoryBlock both ask here, so that they agree on which buffer exists.
bool IsOutputKind(ZavParamKind kind, int64_t direction) {
  switch (kind) {
    case ZAV_KIND_ID_OUTPUT:
    case ZAV_KIND_TYPED_OUTPUT:
    case ZAV_KIND_TEXT_OUTPUT:
    case ZAV_KIND_INT_OUTPUT:
    case ZAV_KIND_DOUBLE_OUTPUT_ARRAY: return true;
    case ZAV_KIND_MEMORY_BLOCK: return (direction & ZAV_OUT) != 0;
    default: return false;
  }
}

}  // namespace

// A call record from ZavRecordBuild to ZavRecordFree. The handle is the address of this object,
// and it is accepted only while LiveRecords holds it.
struct ZavRecordObject {
  std::wstring name;
  int64_t countWord = 0;
  int64_t operationCode = 0;
  int64_t options = 0;
  ZavUnpackTwin twin = nullptr;
  ZavValueCallback callback = nullptr;
  // Fixed when the record is built, so a later change of the mode cannot leave a record with
  // inputs pushed one way and popped the other.
  bool marshal = false;
  // Keyed by parameter number. Map elements stay in place while others are added, which lets
  // PopParam return a pointer that outlives its lock.
  std::map<int64_t, RecordParam> params;
  size_t capture = 0;         // index of its capture
  uint64_t captureEpoch = 0;  // captures cleared since: do not touch
};

namespace zav_core {
namespace {

// The set is never destroyed, so records can still be looked up and freed while other statics are
// torn down at exit. Callers hold the state lock.
std::unordered_set<ZavRecordObject*>& LiveRecords() {
  static auto* live = new std::unordered_set<ZavRecordObject*>();
  return *live;
}

// Starts at 1 because 0 marks a record that was never captured.
uint64_t& CaptureEpoch() {
  static uint64_t epoch = 1;
  return epoch;
}

// The record behind a handle, null for null and for anything that is not a live record (the
// module hands on its record variable even when the builder failed).
ZavRecordObject* Live(ZavRecord record) {
  if (record == nullptr) return nullptr;
  // Only the pointer's value is compared, so a handle to a freed record can be tested without
  // reading its memory.
  return LiveRecords().count(record) != 0 ? record : nullptr;
}

// A record remembers an index rather than a pointer because the captures may move as the vector
// grows. The epoch test comes first: after a reset the same index could belong to another record's
// capture. The result is valid only until the next capture is added.
zav_test::CapturedRecord* CaptureOf(CoreState& s, ZavRecordObject* r) {
  if (r->captureEpoch != CaptureEpoch() || r->capture >= s.records.size()) return nullptr;
  return &s.records[r->capture];
}

// Every push function ends here. It works out the element size, copies marshalled inputs, writes
// the capture and then stores the parameter. Parameter numbers start at 1; a smaller number or a
// dead record returns 0 and stores nothing.
int64_t Push(ZavRecord record, int64_t number, RecordParam param) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  ZavRecordObject* r = Live(record);
  if (r == nullptr || number < 1) return 0;
  param.elementBytes = 0;
  switch (param.kind) {
    case ZAV_KIND_ID_OUTPUT:
    case ZAV_KIND_INT_OUTPUT:
    case ZAV_KIND_DOUBLE_OUTPUT_ARRAY: param.elementBytes = 8; break;
    case ZAV_KIND_TEXT_OUTPUT: param.elementBytes = sizeof(wchar_t); break;
    // An unknown data type gives 0, which makes OutputAddress hand out the caller's own address
    // even in the marshalling mode.
    case ZAV_KIND_TYPED_OUTPUT: param.elementBytes = ZavRecordDataTypeSize(param.type); break;
    case ZAV_KIND_MEMORY_BLOCK: param.elementBytes = 1; break;
    default: break;
  }
  // A null address is left alone, so the twin can still tell that the argument was not given.
  if (r->marshal && param.caller != nullptr && !IsOutputKind(param.kind, param.direction)) {
    size_t bytes = 0;
    switch (param.kind) {
      case ZAV_KIND_INPUT_ARRAY:
      // Both kinds hold 8-byte elements, so a count of 3 copies 24 bytes. A negative count is
      // taken as 0, since converted to size_t it would become enormous.
      case ZAV_KIND_LABEL_ARRAY: bytes = static_cast<size_t>(std::max<int64_t>(param.count, 0)) * 8; break;
      case ZAV_KIND_FILE_NAME: bytes = static_cast<size_t>(std::max<int64_t>(param.count, 0)) * sizeof(wchar_t); break;
      case ZAV_KIND_MEMORY_BLOCK: bytes = static_cast<size_t>(std::max<int64_t>(param.count, 0)); break;
      default: break;
    }
    // From here on the twin sees the values as they were at the push, whatever the caller does
    // with its buffer before the record runs. A listed identifier gets an empty copy, because its
    // types are kept separately below.
    param.copy.assign(static_cast<const unsigned char*>(param.caller),
                      static_cast<const unsigned char*>(param.caller) + bytes);
    // A name that fills its whole length loses its last character: ABCD pushed with length 4
    // arrives as ABC. Without the test for bytes, the offset would fall before the start of an
    // empty copy.
    if (param.kind == ZAV_KIND_FILE_NAME && bytes > 0) {
      // A name always reaches the twin terminated within its pushed length.
      std::memset(param.copy.data() + bytes - sizeof(wchar_t), 0, sizeof(wchar_t));
    }
  }
  // The capture takes the arguments as the caller gave them, so a file name is recorded before its
  // last character is cleared.
  if (zav_test::CapturedRecord* c = CaptureOf(s, r)) {
    zav_test::CapturedParameter p;
    p.number = number;
    p.kind = param.kind;
    p.value = param.value;
    p.doubleValue = param.doubleValue;
    p.address = param.caller;
    p.type = param.type;
    p.count = param.count;
    p.direction = param.direction;
    if (param.kind == ZAV_KIND_ID_LISTED) {
      const auto* types = static_cast<const int64_t*>(param.caller);
      // The capture keeps its own copy of the types and drops the address, because the caller's
      // list need not outlive the push.
      if (types != nullptr) p.listedTypes.assign(types, types + std::max<int64_t>(param.count, 0));
      p.address = nullptr;
    }
    if (param.kind == ZAV_KIND_FILE_NAME && param.caller != nullptr && param.count > 0) {
      const auto* name = static_cast<const wchar_t*>(param.caller);
      // wcsnlen stops at the pushed length, so a name without a terminator is not read past its
      // end.
      p.text.assign(name, wcsnlen(name, static_cast<size_t>(param.count)));
    }
    c->parameters.push_back(std::move(p));
  }
  // Comes after the capture, which still needs the caller's address. Once the types are copied the
  // address is cleared, and FirstInvalidIdentifier works from the copy.
  if (param.kind == ZAV_KIND_ID_LISTED) {
    const auto* types = static_cast<const int64_t*>(param.caller);
    if (types != nullptr) param.listedTypes.assign(types, types + std::max<int64_t>(param.count, 0));
    param.caller = nullptr;
  }
  // Pushing a number again replaces the earlier parameter, while the capture lists both pushes.
  // The move has to be last, as the code above still reads param.
  r->params[number] = std::move(param);
  return 1;
}

// The parameter to pop, null (and a counted mismatch) when absent or of another kind.
RecordParam* PopParam(ZavRecord record, int64_t number, ZavParamKind kind) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  ZavRecordObject* r = Live(record);
  // A dead record is not counted as a mismatch; only a wrong number or kind on a live one is.
  if (r == nullptr) return nullptr;
  auto it = r->params.find(number);
  if (it == r->params.end() || it->second.kind != kind) {
    ++s.popMismatches;
    return nullptr;
  }
  // The pointer is used after the lock is released. It stays valid until the record is freed, as
  // nothing removes single parameters.
  return &it->second;
}

// What the twin receives for an output: the caller's address, or the marshalled temporary.
void* OutputAddress(ZavRecord record, RecordParam* p) {
  // Reads the record without a liveness test, so it may run only after PopParam has accepted the
  // handle. Null stays null, which tells the twin that the output is not wanted.
  if (p->caller == nullptr || !record->marshal || p->elementBytes == 0) return p->caller;
  // Popping the same output twice gives the same temporary, so what the twin has already written
  // is kept.
  if (!p->tempLive) {
    const size_t bytes = static_cast<size_t>(std::max<int64_t>(p->count, 0)) * static_cast<size_t>(p->elementBytes);
    // Everything is filled with the guard byte first and the front is then overwritten. Three
    // doubles give 24 bytes of content plus 64 of guard, 88 in all.
    p->temp.assign(bytes + kGuardBytes, kGuardByte);
    // Outputs may also be read (an identifier variable, a destination): they start as the
    // caller's content.
    std::memcpy(p->temp.data(), p->caller, bytes);
    p->tempLive = true;
  }
  return p->temp.data();
}

// The input side of OutputAddress: the copy made by Push in the marshalling mode, otherwise the
// caller's address. It also needs a handle that PopParam has accepted.
const void* InputAddress(ZavRecord record, RecordParam* p) {
  if (p->caller == nullptr || !record->marshal) return p->caller;
  // A given input of no elements stays a given input: an empty copy has no address.
  static const unsigned char kNoElements[8] = {};
  return p->copy.empty() ? kNoElements : p->copy.data();
}

// Runs once the twin has returned. Each live temporary has its guard zone checked and its content
// written to the caller's address.
void CopyOutputsBack(ZavRecordObject* r) {
  CoreState& s = State();
  for (auto& [number, p] : r->params) {
    if (!p.tempLive) continue;
    // The size comes from the temporary itself, so it matches what was handed out: 88 bytes less
    // 64 leaves 24.
    const size_t bytes = p.temp.size() - kGuardBytes;
    const bool intact = std::all_of(p.temp.begin() + static_cast<std::ptrdiff_t>(bytes), p.temp.end(),
                                    [](unsigned char b) { return b == kGuardByte; });
    // A damaged guard zone is only counted; the content is still copied back, so the caller gets
    // the twin's results either way.
    if (!intact) {
      std::lock_guard<std::recursive_mutex> guard(s.lock);
      ++s.guardViolations;
    }
    std::memcpy(p.caller, p.temp.data(), bytes);
    // Another execution of the record then starts with a fresh temporary filled from the caller's
    // current content.
    p.tempLive = false;
  }
}

}  // namespace
}  // namespace zav_core

using namespace zav_core;

extern "C" {

// Returns the bytes per element, with the array flag ignored so that an array and a single value
// of a type give the same size. 0 means the type is unknown.
ZAV_EXPORT int64_t ZavRecordDataTypeSize(int64_t dataType) {
  switch (dataType & ~ZAV_DATA_ARRAY) {
    case ZAV_DATA_INT64:
    case ZAV_DATA_INT64_B:
    case ZAV_DATA_DOUBLE:
    case ZAV_DATA_ID: return 8;
    case ZAV_DATA_INT32:
    case ZAV_DATA_FLOAT: return 4;
    case ZAV_DATA_INT8:
    case ZAV_DATA_UINT8: return 1;
    case ZAV_DATA_INT16: return 2;
    case ZAV_DATA_FIELD16: return 16;
    // The flag has to be taken off the label too, as the switch value no longer carries it. The
    // size of wchar_t differs by platform: 2 bytes on Windows, usually 4 on Linux.
    case ZAV_DATA_TEXT & ~ZAV_DATA_ARRAY: return sizeof(wchar_t);
    default: return 0;
  }
}

ZAV_EXPORT ZavRecord ZavRecordBuild(const wchar_t* name, int64_t countWord, ZavUnpackTwin twin, int64_t /*reserved1*/,
                                    int64_t /*reserved2*/, int64_t operationCode, int64_t options,
                                    ZavRecord* recordVariable) {
  // Happens before anything can fail, so even a refused build leaves no earlier error behind.
  ClearCurrentError();
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // A forced failure returns before recordVariable is written. The caller's variable keeps its old
  // value, which later calls filter through Live.
  if (s.failRecords.Consume()) return nullptr;
  auto* r = new ZavRecordObject();
  r->name = name != nullptr ? name : L"";
  r->countWord = countWord;
  r->operationCode = operationCode;
  r->options = options;
  r->twin = twin;
  r->marshal = s.marshalling;
  if (s.capturing) {
    // Taken before the capture is added, so it is the index the new element will get: with five
    // captures present, the record remembers 5.
    r->capture = s.records.size();
    r->captureEpoch = CaptureEpoch();  // uncaptured records keep epoch 0, which never matches
    zav_test::CapturedRecord c;
    c.name = r->name;
    c.countWord = countWord;
    c.operationCode = operationCode;
    c.options = options;
    s.records.push_back(std::move(c));
  }
  // The set holds plain pointers and does not own the records; each has to be given to
  // ZavRecordFree.
  LiveRecords().insert(r);
  if (recordVariable != nullptr) *recordVariable = r;
  return r;
}

namespace zav_core {
namespace {

constexpr int64_t kModuleObjectBits = 0x28000000;
constexpr int64_t kDefaultIdentifier = 0x10000000;

// Whether an object of type `actual` may stand where a record declares `declared`: module
// objects by their kind bits (a declared 0x28000007 takes any of the three kinds), the core's
// own objects by any common type bit (an image-or-list takes either), 0 takes anything.
bool TypeFits(int64_t declared, int64_t actual) {
  // A declared type of 0 accepts anything, and equal types need no look at their bits.
  if (declared == 0 || declared == actual) return true;
  // Both bits have to be set for a module object. They are masked out of the later comparison,
  // because otherwise any two module objects would match on them: 0x28000001 and 0x28000002 share
  // no kind bit and do not fit, while 0x28000007 accepts either.
  const bool module_declared = (declared & kModuleObjectBits) == kModuleObjectBits;
  const bool module_actual = (actual & kModuleObjectBits) == kModuleObjectBits;
  if (module_declared || module_actual)
    return module_declared && module_actual && (declared & actual & ~kModuleObjectBits) != 0;
  // Reached only when neither side is a module object, so a bit shared by chance between a module
  // type and a core type never makes them fit.
  return (declared & actual) != 0;
}

// The identifier check of a checked record: every identifier it carries names a live object
// of a declared type. 0 passes where the parameter takes none; the default identifier passes
// for systems and graphics contexts.
bool IdentifierFits(CoreState& s, ZavId id, const int64_t* types, int64_t type_count, int64_t direction) {
  // The 0x800 bit of the direction is what lets a parameter go without an object.
  if (id == 0) return (direction & 0x800) != 0;
  bool declares_default = false;
  for (int64_t i = 0; i < type_count; ++i)
    declares_default |= types[i] == ZAV_TYPE_SYSTEM || types[i] == ZAV_TYPE_GRAPHICS;
  // Accepted without a lookup, so the default identifier needs no registry entry. Where neither a
  // system nor a graphics context is declared, it is looked up like any other.
  if (id == kDefaultIdentifier && declares_default) return true;
  const RegistryEntry* e = FindEntry(s, id);
  if (e == nullptr) return false;
  for (int64_t i = 0; i < type_count; ++i)
    if (TypeFits(types[i], e->type)) return true;
  // An empty type list accepts any live object; a list with entries of which none fits is a
  // failure.
  return type_count == 0;
}

// The first parameter whose identifier fails the check, 0 when all pass.
int64_t FirstInvalidIdentifier(CoreState& s, const ZavRecordObject& r) {
  for (const auto& [number, p] : r.params) {
    bool fits = true;
    if (p.kind == ZAV_KIND_ID) {
      fits = IdentifierFits(s, p.value, &p.type, 1, p.direction);
    } else if (p.kind == ZAV_KIND_ID_LISTED) {
      fits = IdentifierFits(s, p.value, p.listedTypes.data(), static_cast<int64_t>(p.listedTypes.size()),
                            p.direction);
    } else if (p.kind == ZAV_KIND_ID_OUTPUT && p.direction == ZAV_IN && p.caller != nullptr) {
      // An identifier variable the twin reads rather than fills.
      fits = IdentifierFits(s, *static_cast<const ZavId*>(p.caller), &p.type, 1, p.direction);
    }
    if (!fits) return number;
  }
  return 0;
}

}  // namespace
}  // namespace zav_core

// Runs the twin on the calling thread and returns once its outputs are back with the caller. The
// lock covers only the preparation, so other threads can use the core while the twin works. A dead
// record is ignored without a report.
ZAV_EXPORT void ZavRecordExecute(ZavRecord record) {
  ZavRecordObject* r;
  {
    CoreState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    r = Live(record);
    if (r == nullptr) return;
    // Set before the identifier check, so a record stopped by the check still shows as executed in
    // its capture.
    if (zav_test::CapturedRecord* c = CaptureOf(s, r)) c->executed = true;
    // With checking on, a record that carries an identifier of no live object of its
    // declared type never reaches its twin.
    if (s.checking && zav_core::FirstInvalidIdentifier(s, *r) != 0) {
      // Returning here also skips the copy back, so the caller's outputs keep their content and
      // the current error is the only sign of the refusal.
      SetCurrentError(r->name, 31002, L"Invalid parameter.", L"Invalid identifier.");
      return;
    }
  }
  if (r->twin != nullptr) r->twin(r, 0, 0);
  // The record is used once more after its twin returns, so a twin must not free the record it is
  // running for.
  CopyOutputsBack(r);
}

ZAV_EXPORT void ZavRecordFree(ZavRecord record) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  ZavRecordObject* r = Live(record);
  if (r == nullptr) return;
  // The capture is found through the record and must be marked before the record is deleted. The
  // capture itself remains.
  if (zav_test::CapturedRecord* c = CaptureOf(s, r)) c->freed = true;
  // Once out of the set the handle counts as dead, so a second free does nothing. Addresses of
  // marshalled copies and temporaries that were popped from the record end with it.
  LiveRecords().erase(r);
  delete r;
}

ZAV_EXPORT int64_t ZavRecordParameterCount(ZavRecord record, int64_t* count) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  ZavRecordObject* r = Live(record);
  // Counts distinct parameter numbers, so a number pushed twice counts once.
  const int64_t n = r == nullptr ? 0 : static_cast<int64_t>(r->params.size());
  if (count != nullptr) *count = n;
  return n;
}

// The answer is the core's global setting, the same for any handle, a dead one included.
ZAV_EXPORT int64_t ZavRecordChecking(ZavRecord /*record*/) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.checking ? 1 : 0;
}

ZAV_EXPORT int64_t ZavRecordInquire(ZavRecord record, int64_t item, void* answer) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  int64_t value = 0;
  ZavRecordObject* r = Live(record);
  // The item is a base plus the parameter number, for parameters 1 to 9. Anything else, and any
  // dead record, answers 0.
  if (r != nullptr && item > ZAV_INQ_OUTPUT_WANTED && item < ZAV_INQ_OUTPUT_WANTED + 10) {
    const int64_t k = item - ZAV_INQ_OUTPUT_WANTED;
    auto forced = s.outputWanted.find(k);
    // A forced answer wins over the real one. Otherwise an output is wanted when the caller gave
    // an address for it.
    if (forced != s.outputWanted.end()) {
      value = forced->second;
    } else {
      auto it = r->params.find(k);
      value = (it != r->params.end() && it->second.caller != nullptr) ? 1 : 0;
    }
  }
  // Eight bytes are written, so answer must point to at least that much room.
  if (answer != nullptr) std::memcpy(answer, &value, sizeof value);
  return value;
}

// Does two different jobs. Without a live record it drives the global state: the enter and leave
// counts and the saved states. With one it changes that record, either its callback or the count
// of one output. The call is captured in both cases.
ZAV_EXPORT void ZavCoreControl(ZavRecord record, int64_t item, int64_t value) {
  CoreState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  ZavRecordObject* r = Live(record);
  Capture(s, s.controls, zav_test::CapturedControl{r != nullptr, item, value});
  if (r == nullptr) {
    if (item == ZAV_CTL_ENTER) {
      ++s.enterCount;
      // Entering starts with no current error, so one found later was raised after this point.
      ClearCurrentError();
    } else if (item == ZAV_CTL_LEAVE) {
      ++s.leaveCount;
    } else if ((item == ZAV_CTL_RESTORE_STATE || item == ZAV_CTL_RESTORE_DIALOG_STATE) && !s.savedStates.empty()) {
      // Drops the most recently saved state. The condition above tests for an empty list because
      // pop_back on an empty container is undefined.
      s.savedStates.pop_back();
    }
    return;
  }
  if (item == ZAV_CTL_CALLBACK) {
    // The function pointer travels as an integer, and 0 removes the callback.
    r->callback = reinterpret_cast<ZavValueCallback>(value);
    if (zav_test::CapturedRecord* c = CaptureOf(s, r)) c->callbackRegistered = r->callback != nullptr;
  } else if (item > ZAV_CTL_OUTPUT_COUNT && item < ZAV_CTL_OUTPUT_COUNT + 20) {
    // The item is the base plus a parameter number, so base plus 3 changes parameter 3; numbers up
    // to 19 can be reached this way.
    auto it = r->params.find(item - ZAV_CTL_OUTPUT_COUNT);
    if (it != r->params.end()) {
      // The caller's buffer must hold the new count, as that many elements are read from it and
      // written back. The twin sets the count before it pops: content written to an earlier
      // temporary is dropped, and the old address may no longer be valid.
      it->second.count = value;
      it->second.tempLive = false;  // the next pop hands out a temporary of the new size
    }
  }
}

ZAV_EXPORT void ZavCoreControlCallback(ZavRecord record, int64_t item, ZavValueCallback callback) {
  // Sends the pointer through the integer argument, so both forms are captured and handled alike.
  ZavCoreControl(record, item, reinterpret_cast<int64_t>(callback));
}

ZAV_EXPORT void ZavErrorReport(ZavRecord record, int64_t code, const wchar_t* category, const wchar_t* detail,
                               int64_t /*reserved1*/, int64_t /*reserved2*/) {
  // Stays in place when the report comes without a live record. The name is copied under the lock,
  // so it remains usable if the record is freed afterwards.
  std::wstring operation = L"(direct)";
  {
    CoreState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (ZavRecordObject* r = Live(record)) operation = r->name;
  }
  SetCurrentError(operation, code, category != nullptr ? category : L"", detail != nullptr ? detail : L"");
}

// ---- Pushes ----

ZAV_EXPORT int64_t ZavPushId(ZavRecord record, int64_t number, ZavId value, int64_t objectType, int64_t direction) {
  // The identifier itself is stored and no address is involved, so the marshalling mode makes no
  // difference here.
  RecordParam p;
  p.kind = ZAV_KIND_ID;
  p.value = value;
  p.type = objectType;
  p.count = 1;
  p.direction = direction;
  return Push(record, number, std::move(p));
}

ZAV_EXPORT int64_t ZavPushIdListed(ZavRecord record, int64_t number, ZavId value, const int64_t* types,
                                   int64_t typeCount, int64_t direction) {
  RecordParam p;
  p.kind = ZAV_KIND_ID_LISTED;
  p.value = value;
  // The address only carries the list as far as Push, which copies the types and clears it.
  p.caller = const_cast<int64_t*>(types);
  p.count = typeCount;
  p.direction = direction;
  return Push(record, number, std::move(p));
}

ZAV_EXPORT int64_t ZavPushWord(ZavRecord record, int64_t number, int64_t value) {
  RecordParam p;
  // A word and a number are stored alike and differ only in kind, but popping one as the other
  // fails and counts as a mismatch.
  p.kind = ZAV_KIND_WORD;
  p.value = value;
  p.direction = ZAV_IN;
  return Push(record, number, std::move(p));
}

ZAV_EXPORT int64_t ZavPushNumber(ZavRecord record, int64_t number, int64_t value) {
  RecordParam p;
  p.kind = ZAV_KIND_NUMBER;
  p.value = value;
  p.direction = ZAV_IN;
  return Push(record, number, std::move(p));
}

ZAV_EXPORT int64_t ZavPushDouble(ZavRecord record, int64_t number, double value) {
  RecordParam p;
  p.kind = ZAV_KIND_DOUBLE;
  p.doubleValue = value;
  p.direction = ZAV_IN;
  return Push(record, number, std::move(p));
}

static int64_t PushAddress(ZavRecord record, int64_t number, ZavParamKind kind, const void* address, int64_t type,
                           int64_t count, int64_t direction) {
  RecordParam p;
  p.kind = kind;
  // The const is removed only for storage. Input arrays, label arrays and names are handed out as
  // const again by their pops.
  p.caller = const_cast<void*>(address);
  p.type = type;
  p.count = count;
  p.direction = direction;
  return Push(record, number, std::move(p));
}

ZAV_EXPORT int64_t ZavPushIdOutput(ZavRecord record, int64_t number, ZavId* address, int64_t count, int64_t objectType,
                                   int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_ID_OUTPUT, address, objectType, count, direction);
}

ZAV_EXPORT int64_t ZavPushTypedOutput(ZavRecord record, int64_t number, void* address, int64_t dataType, int64_t count,
                                      int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_TYPED_OUTPUT, address, dataType, count, direction);
}

ZAV_EXPORT int64_t ZavPushTextOutput(ZavRecord record, int64_t number, wchar_t* address, int64_t count,
                                     int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_TEXT_OUTPUT, address, ZAV_DATA_TEXT, count, direction);
}

ZAV_EXPORT int64_t ZavPushIntOutput(ZavRecord record, int64_t number, int64_t* address, int64_t count,
                                    int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_INT_OUTPUT, address, ZAV_DATA_INT64, count, direction);
}

ZAV_EXPORT int64_t ZavPushInputArray(ZavRecord record, int64_t number, const double* address, int64_t count,
                                     int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_INPUT_ARRAY, address, ZAV_DATA_DOUBLE, count, direction);
}

ZAV_EXPORT int64_t ZavPushDoubleOutputArray(ZavRecord record, int64_t number, double* address, int64_t count,
                                            int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_DOUBLE_OUTPUT_ARRAY, address, ZAV_DATA_DOUBLE, count, direction);
}

ZAV_EXPORT int64_t ZavPushLabelArray(ZavRecord record, int64_t number, const int64_t* address, int64_t count,
                                     int64_t direction) {
  return PushAddress(record, number, ZAV_KIND_LABEL_ARRAY, address, ZAV_DATA_INT64, count, direction);
}

ZAV_EXPORT int64_t ZavPushFileName(ZavRecord record, int64_t number, const wchar_t* name, int64_t length,
                                   int64_t direction) {
  // The length counts characters and has to include the terminator, since the last character
  // within it is cleared in the marshalling mode.
  return PushAddress(record, number, ZAV_KIND_FILE_NAME, name, 0, length, direction);
}

ZAV_EXPORT int64_t ZavPushMemoryBlock(ZavRecord record, int64_t number, void* address, int64_t size,
                                      int64_t direction) {
  // The size is in bytes. The direction decides whether the block is copied as an input now or
  // treated as an output when popped.
  return PushAddress(record, number, ZAV_KIND_MEMORY_BLOCK, address, 0, size, direction);
}

// ---- Pops ----

static int64_t PopValue(ZavRecord record, int64_t number, ZavParamKind kind, int64_t* variable) {
  RecordParam* p = PopParam(record, number, kind);
  // On a mismatch the twin's variable is not written, so it keeps whatever it held before.
  if (p == nullptr) return 0;
  if (variable != nullptr) *variable = p->value;
  return 1;
}

ZAV_EXPORT int64_t ZavPopId(ZavRecord record, int64_t number, ZavId* variable) {
  return PopValue(record, number, ZAV_KIND_ID, variable);
}
ZAV_EXPORT int64_t ZavPopIdListed(ZavRecord record, int64_t number, ZavId* variable) {
  return PopValue(record, number, ZAV_KIND_ID_LISTED, variable);
}
ZAV_EXPORT int64_t ZavPopWord(ZavRecord record, int64_t number, int64_t* variable) {
  return PopValue(record, number, ZAV_KIND_WORD, variable);
}
ZAV_EXPORT int64_t ZavPopNumber(ZavRecord record, int64_t number, int64_t* variable) {
  return PopValue(record, number, ZAV_KIND_NUMBER, variable);
}

ZAV_EXPORT int64_t ZavPopDouble(ZavRecord record, int64_t number, double* variable) {
  // Has its own body because a double is held in doubleValue, which PopValue does not read.
  RecordParam* p = PopParam(record, number, ZAV_KIND_DOUBLE);
  if (p == nullptr) return 0;
  if (variable != nullptr) *variable = p->doubleValue;
  return 1;
}

}  // extern "C"

// Stands outside the extern "C" block because a template cannot have C linkage. PopParam has to
// come first, as OutputAddress reads the record without testing the handle. A null variable still
// checks the kind but creates no temporary.
template <typename T>
int64_t PopOutput(ZavRecord record, int64_t number, ZavParamKind kind, T** variable) {
  RecordParam* p = PopParam(record, number, kind);
  if (p == nullptr) return 0;
  if (variable != nullptr) *variable = static_cast<T*>(OutputAddress(record, p));
  return 1;
}

// The same steps for inputs, with a const pointer as the result because the twin may only read
// them.
template <typename T>
int64_t PopInput(ZavRecord record, int64_t number, ZavParamKind kind, const T** variable) {
  RecordParam* p = PopParam(record, number, kind);
  if (p == nullptr) return 0;
  if (variable != nullptr) *variable = static_cast<const T*>(InputAddress(record, p));
  return 1;
}

extern "C" {

ZAV_EXPORT int64_t ZavPopIdOutput(ZavRecord record, int64_t number, ZavId** variable) {
  return PopOutput(record, number, ZAV_KIND_ID_OUTPUT, variable);
}
ZAV_EXPORT int64_t ZavPopTypedOutput(ZavRecord record, int64_t number, void** variable) {
  return PopOutput(record, number, ZAV_KIND_TYPED_OUTPUT, variable);
}
ZAV_EXPORT int64_t ZavPopTextOutput(ZavRecord record, int64_t number, wchar_t** variable) {
  return PopOutput(record, number, ZAV_KIND_TEXT_OUTPUT, variable);
}
ZAV_EXPORT int64_t ZavPopIntOutput(ZavRecord record, int64_t number, int64_t** variable) {
  return PopOutput(record, number, ZAV_KIND_INT_OUTPUT, variable);
}
ZAV_EXPORT int64_t ZavPopDoubleOutputArray(ZavRecord record, int64_t number, double** variable) {
  return PopOutput(record, number, ZAV_KIND_DOUBLE_OUTPUT_ARRAY, variable);
}
ZAV_EXPORT int64_t ZavPopInputArray(ZavRecord record, int64_t number, const double** variable) {
  return PopInput(record, number, ZAV_KIND_INPUT_ARRAY, variable);
}
ZAV_EXPORT int64_t ZavPopLabelArray(ZavRecord record, int64_t number, const int64_t** variable) {
  return PopInput(record, number, ZAV_KIND_LABEL_ARRAY, variable);
}
ZAV_EXPORT int64_t ZavPopFileName(ZavRecord record, int64_t number, const wchar_t** variable) {
  return PopInput(record, number, ZAV_KIND_FILE_NAME, variable);
}

ZAV_EXPORT int64_t ZavPopMemoryBlock(ZavRecord record, int64_t number, void** variable) {
  // One kind serves both directions, so the choice between the two address functions is made here
  // at run time.
  RecordParam* p = PopParam(record, number, ZAV_KIND_MEMORY_BLOCK);
  if (p == nullptr) return 0;
  if (variable == nullptr) return 1;
  // The same test that Push used. An output block has no copy from the push, so the input path
  // would hand the twin the placeholder for an empty input.
  if (IsOutputKind(p->kind, p->direction)) {
    *variable = OutputAddress(record, p);
  } else {
    *variable = const_cast<void*>(InputAddress(record, p));
  }
  return 1;
}

}  // extern "C"

namespace zav_core {
// Called by the reset of the test control: captures are gone, live records stop writing
// into them.
void ForgetRecordCaptures() { ++CaptureEpoch(); }
}  // namespace zav_core

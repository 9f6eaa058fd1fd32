// The call frame shared by every export and twin.
#include "api/call_frame.h"

#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

#include "zavedge.h"

namespace api {

namespace {
// Keeps module objects alive while calls use them, and builds, reads and reports on call records.
// A lookup raises the object's call count under one global mutex and pins the object to the
// thread; releasing the reference undoes both and wakes waiters. Withdrawing or replacing an
// object first changes what the registry answers, then waits for the old object's count to reach
// 0. The object's own call lock is separate and is taken only after the global mutex has been
// given up.
std::atomic<void (*)(int)> g_rounding_probe{nullptr};
}  // namespace

// The caller's mode is saved in the initializer, before the body changes it. The probe is loaded
// once, so a concurrent reset to null cannot fall between the test and the call, and it receives
// the mode read back rather than the one requested.
RoundingBracket::RoundingBracket() : saved_(std::fegetround()) {
  std::fesetround(FE_TONEAREST);
  if (auto probe = g_rounding_probe.load()) probe(std::fegetround());
}

// The order must follow the Operation values, since OperationOf indexes without a search. In the
// count word the low part counts the record parameters and 0x10000 marks one that is no argument:
// ZedgeAlloc has four arguments plus the returned identifier, hence 0x10005.
const std::array<OperationEntry, kOperationSlots> kOperationTable = {{
    {L"", 0, nullptr, 0},
    {L"ZedgeAlloc", 0x40099401, ZedgeAllocUnpack, 0x10005},
    {L"ZedgeAllocResult", 0x40099402, ZedgeAllocResultUnpack, 0x10004},
    {L"ZedgeInquire", 0x40089403, ZedgeInquireUnpack, 0x10004},
    {L"ZedgeControl", 0x40009404, ZedgeControlUnpack, 3},
    {L"ZedgeCalculate", 0x40009405, ZedgeCalculateUnpack, 7},
    {L"ZedgeDraw", 0x40809406, ZedgeDrawUnpack, 6},
    {L"ZedgeGetResult", 0x40089407, ZedgeGetResultUnpack, 5},
    {L"ZedgeFree", 0x40029408, ZedgeFreeUnpack, 1},
    {L"ZedgeSave", 0x40089409, ZedgeSaveUnpack, 3},
    {L"ZedgeRestore", 0x4009940A, ZedgeRestoreUnpack, 0x10005},
    {L"ZedgeMask", 0x4000940B, ZedgeMaskUnpack, 3},
    {L"ZedgeSelect", 0x4000940C, ZedgeSelectUnpack, 6},
    {L"ZedgeGetNeighbors", 0x4008940D, ZedgeGetNeighborsUnpack, 10},
    {L"ZedgePut", 0x4000940E, ZedgePutUnpack, 8},
    {L"ZedgeStream", 0x4008940F, ZedgeStreamUnpack, 8},
}};

const OperationEntry& OperationOf(Operation operation) { return kOperationTable[static_cast<size_t>(operation)]; }

namespace {

// Guards every object's call count, so that looking an object up and counting the call is
// one step against a free taking the identifier away.
std::mutex g_hold_lock;
// Shared by the waiters for all objects, so each wait tests the count of its own object and a
// release wakes every waiter.
std::condition_variable g_calls_ended;

// The objects the calls on this thread hold, by identifier, first lookup first.
struct PinnedObject {
  int64_t id;
  int64_t type;
  void* address;
};
// Touched by its own thread alone, so Unpin needs no lock.
thread_local std::vector<PinnedObject> t_pinned;

// The pointer leads into the vector and is valid only until the next pin is added or removed.
const PinnedObject* PinnedFor(int64_t id) {
  for (auto it = t_pinned.rbegin(); it != t_pinned.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

void Unpin(int64_t id) {
  for (auto it = t_pinned.rbegin(); it != t_pinned.rend(); ++it) {
    if (it->id == id) {
      // A reverse iterator's base lies one element further on, so the step to the next one is
      // needed to erase the match itself: for the last of three pins, it.base() is the end and
      // next(it).base() is index 2.
      t_pinned.erase(std::next(it).base());
      return;
    }
  }
}

// The cast goes through the concrete type because the address is untyped; the conversion to the
// base then yields the right pointer. Images and other foreign objects give null and are never
// counted.
EdgeObject* EdgeObjectAt(int64_t type, void* address) {
  if (address == nullptr) return nullptr;
  if (type == kContourContextType || type == kCrestContextType) return static_cast<EdgeContext*>(address);
  if (type == kResultType) return static_cast<EdgeResult*>(address);
  return nullptr;
}

}  // namespace

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    // Gives back what this reference held before it is overwritten; otherwise that object's count
    // would never fall to 0.
    Release();
    type = other.type;
    address = other.address;
    held_ = std::exchange(other.held_, nullptr);
    locked_ = std::exchange(other.locked_, false);
    pinned_ = std::exchange(other.pinned_, false);
    id_ = std::exchange(other.id_, 0);
    other.type = 0;
    other.address = nullptr;
  }
  return *this;
}

void ObjectRef::Lock() {
  if (held_ != nullptr && !locked_) {
    held_->call_lock.lock();
    locked_ = true;
  }
}

// The call lock is part of the object, so it is unlocked before the count drops: at 0 a waiting
// free may destroy the object at once. The type and address stay set, so the reference must not be
// used for access afterwards.
void ObjectRef::Release() {
  if (held_ == nullptr) return;
  if (locked_) held_->call_lock.unlock();
  locked_ = false;
  if (pinned_) Unpin(id_);
  pinned_ = false;
  std::lock_guard<std::mutex> guard(g_hold_lock);
  --held_->calls_in_progress;
  g_calls_ended.notify_all();
  held_ = nullptr;
}

ObjectRef LookupObjectUnlocked(ZavRecord record, int64_t id) {
  ObjectRef ref;
  std::lock_guard<std::mutex> guard(g_hold_lock);
  // A thread already inside a call keeps finding its object through the pin, even after another
  // thread has withdrawn or replaced the identifier.
  if (const PinnedObject* pinned = PinnedFor(id)) {
    ref.type = pinned->type;
    ref.address = pinned->address;
  } else {
    ref.type = ObjectTypeOf(id);
    ref.address = ZavObjectAddress(record, id);
  }
  ref.held_ = EdgeObjectAt(ref.type, ref.address);
  // Type and address are still answered for other objects, but without a hold on them.
  if (ref.held_ == nullptr) return ref;
  ++ref.held_->calls_in_progress;
  ref.id_ = id;
  // Only the outermost reference pins; nested ones add to the count alone, so their end does not
  // remove the pin.
  if (PinnedFor(id) == nullptr) {
    t_pinned.push_back({id, ref.type, ref.address});
    ref.pinned_ = true;
  }
  return ref;
}

ObjectRef LookupObject(ZavRecord record, int64_t id) {
  ObjectRef ref = LookupObjectUnlocked(record, id);
  // Waits for the call lock only after the global mutex is free; otherwise the running call could
  // not look up or release anything and would never finish.
  ref.Lock();
  return ref;
}

EdgeObject* WithdrawObject(ZavRecord record, int64_t id) {
  std::unique_lock<std::mutex> guard(g_hold_lock);
  EdgeObject* object = EdgeObjectAt(ObjectTypeOf(id), ZavObjectAddress(record, id));
  // The object had to be read first, since the identifier leads nowhere after this. Waiting gives
  // up the mutex, so running calls can still release their references.
  ZavReleaseId(record, id);
  if (object != nullptr) g_calls_ended.wait(guard, [object] { return object->calls_in_progress == 0; });
  return object;
}

void ReplaceObject(ZavRecord record, int64_t id, ObjectRef& held, EdgeObject* replacement, int64_t type) {
  // Copied now because Release clears the reference's own pointer.
  EdgeObject* old = held.held_;
  {
    std::lock_guard<std::mutex> guard(g_hold_lock);
    // The registry keeps an untyped address: the type must change with it.
    if (type == kResultType) {
      // Passes the concrete type's address, the form EdgeObjectAt casts back from.
      ZavReplaceObject(record, id, static_cast<EdgeResult*>(replacement));
    } else {
      ZavReplaceObject(record, id, static_cast<EdgeContext*>(replacement));
    }
    ZavObjectControl(id, ZAV_INQ_OBJECT_TYPE, type, id);
  }
  // Calls that found the old object before the swap may be waiting for its call lock: give
  // it up before waiting for them.
  held.Release();
  if (old == nullptr) return;
  {
    // This thread may hold no further reference to the old object, or its count could not reach 0.
    std::unique_lock<std::mutex> guard(g_hold_lock);
    g_calls_ended.wait(guard, [old] { return old->calls_in_progress == 0; });
  }
  delete old;
}

int64_t ObjectTypeOf(int64_t id) { return ZavObjectInquire(id, ZAV_INQ_OBJECT_TYPE, nullptr); }

namespace {

const wchar_t* CategoryText(int64_t code) {
  switch (code) {
    case kNotEnoughMemory: return L"Not enough memory.";
    case kInvalidParameter: return L"Invalid parameter.";
    case kOperationError: return L"Operation error.";
    case kFileError: return L"File error.";
    case kInvalidOperation: return L"Invalid operation.";
    default: return L"";
  }
}

}  // namespace

void ReportError(ZavRecord record, int64_t code, const wchar_t* detail) {
  ZavErrorReport(record, code, CategoryText(code), detail, 0, 0);
}

void NotifyModified(ZavRecord record, int status, int64_t id, int64_t related, int64_t kind,
                    std::initializer_list<int64_t> words) {
  if (record == nullptr || (status != 0 && status != 1)) return;
  // One word, such as {2}, is sent as 2, -1, -1, -1; words after the fourth are dropped.
  int64_t padded[4] = {-1, -1, -1, -1};
  size_t i = 0;
  for (int64_t word : words) {
    if (i < 4) padded[i++] = word;
  }
  ZavModificationNotice(id, related, kind, padded[0], padded[1], padded[2], padded[3]);
}

int64_t RelatedImage(int64_t image) { return image != 0 ? ZavImageInquire(image, ZAV_IMAGE_ROOT, nullptr) : 0; }

bool UseDirectPath(const OperationEntry& operation) {
  return ZavObjectInquire(operation.code, ZAV_INQ_DIRECT_CALL, nullptr) != 0;
}

// The address must be that of a bool; a value of 2 stores false and answers 0.
int64_t IsValueOneCallback(int64_t value, void* address) {
  if (address == nullptr) return 0;
  const bool one = value == 1;
  *static_cast<bool*>(address) = one;
  return one ? 1 : 0;
}

// The record area is a member, so it lasts as long as the record. The builder gets the address of
// the variable, but success is judged by the returned record alone.
CallRecord::CallRecord(const OperationEntry& operation, int64_t count_word, int64_t code)
    : area_{}, variable_(reinterpret_cast<ZavRecord>(area_)) {
  record_ =
      ZavRecordBuild(operation.record_name, count_word, operation.twin, 0, 0, code, ZAV_RECORD_OPTIONS, &variable_);
  if (record_ == nullptr) {
    // The variable still points at the record area: nothing may be pushed into it.
    ReportError(nullptr, kNotEnoughMemory, L"Cannot allocate the call record.");
    return;
  }
  ZavCoreControlCallback(record_, ZAV_CTL_CALLBACK, IsValueOneCallback);
}

CallRecord::~CallRecord() {
  if (record_ != nullptr) ZavRecordFree(record_);
}

// Starts from 0, so a pop that stores nothing reads the same as a null identifier.
int64_t PopId(ZavRecord record, int64_t number) {
  ZavId value = 0;
  ZavPopId(record, number, &value);
  return value;
}

int64_t PopWord(ZavRecord record, int64_t number) {
  int64_t value = 0;
  ZavPopWord(record, number, &value);
  return value;
}

int64_t PopNumber(ZavRecord record, int64_t number) {
  int64_t value = 0;
  ZavPopNumber(record, number, &value);
  return value;
}

double PopDouble(ZavRecord record, int64_t number) {
  double value = 0.0;
  ZavPopDouble(record, number, &value);
  return value;
}

bool PopDialogMarker(ZavRecord record, int64_t number) {
  // Tests the count before popping: with three parameters and marker number 4 the answer is false
  // and nothing is read.
  if (ZavRecordParameterCount(record, nullptr) < number) return false;
  return PopNumber(record, number) == 1;
}

bool CheckingOn(ZavRecord record) { return ZavRecordChecking(record) != 0; }

}  // namespace api

namespace call_frame_testing {
void SetRoundingProbe(void (*probe)(int)) { api::g_rounding_probe.store(probe); }
}  // namespace call_frame_testing

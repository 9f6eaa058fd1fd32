// Allocation and release of contexts and results.
#include <new>

#include "api/call_frame.h"
#include "api/operation_impls.h"
#include "zavedge.h"

namespace api {

namespace {

// Creates contexts and results behind identifiers and destroys them again. An export either runs
// its implementation directly between the enter and leave notices or pushes its arguments into a
// call record; the twin then pops them under the same numbers and runs the same implementation
// with that record. An object is constructed first, registered second and told its own identifier
// last, while a release withdraws the identifier before it deletes. The allocation paths answer 0
// on failure.
constexpr const wchar_t* kCannotAllocate = L"Cannot allocate this edge extractor object.";

// The kind is what callers pass, the type is what the registry stores. Another kind maps to the
// unknown type instead of failing, so ZedgeAlloc can still push its output parameters and leave
// the refusal to the twin or the implementation.
int64_t ContextObjectType(int64_t kind) {
  if (kind == kContourKind) return kContourContextType;
  if (kind == kCrestKind) return kCrestContextType;
  return kUnknownEdgeObjectType;
}

// Turns only std::bad_alloc into null, which RegisterEdgeObject then reports; another exception
// from a constructor would still pass through.
template <class Object, class... Args>
Object* NewEdgeObject(Args... args) {
  try {
    return new Object(args...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Registers a new object; a registration that gives the null identifier destroys the
// object rather than leaking it, and is reported as an allocation failure.
int64_t RegisterEdgeObject(ZavRecord record, int64_t system, int64_t object_type, EdgeObject* object) {
  // Takes ownership of the object: after a return of 0 it no longer exists, so callers may touch
  // their pointer only when the identifier is not 0.
  if (object == nullptr) {
    ReportError(record, kNotEnoughMemory, kCannotAllocate);
    return 0;
  }
  const int64_t id = ZavRegisterObject(system, record, object_type, object);
  if (id == 0) {
    delete object;
    ReportError(record, kNotEnoughMemory, kCannotAllocate);
  }
  return id;
}

// The caller may pass no address and rely on the returned identifier alone.
void StoreId(int64_t* address, int64_t id) {
  if (address != nullptr) *address = id;
}

}  // namespace

int64_t EdgeAllocImpl(ZavRecord record, int64_t system, int64_t object_type, int64_t /*control_flag*/,
                      int64_t* id_address) {
  CallBracket call(record);
  int64_t id = 0;
  // Repeats the twin's test because the direct path has no twin and the twin tests the kind only
  // while checking is on. A wrong kind leaves id at 0, and that 0 is still stored and returned.
  if (object_type != kContourKind && object_type != kCrestKind) {
    ReportError(record, kInvalidParameter, L"Invalid object type.");
  } else {
    auto* context = NewEdgeObject<EdgeContext>(static_cast<uint64_t>(system), object_type);
    id = RegisterEdgeObject(record, system, ContextObjectType(object_type), context);
    if (id != 0) context->own_identifier = static_cast<uint64_t>(id);
  }
  StoreId(id_address, id);
  return id;
}

int64_t EdgeAllocResultImpl(ZavRecord record, int64_t system, int64_t /*control_flag*/, int64_t* id_address) {
  CallBracket call(record);
  auto* result = NewEdgeObject<EdgeResult>(static_cast<uint64_t>(system));
  const int64_t id = RegisterEdgeObject(record, system, kResultType, result);
  if (id != 0) result->own_id = static_cast<uint64_t>(id);
  StoreId(id_address, id);
  return id;
}

// An identifier that names no context or result gives null here, and deleting null does nothing.
// The calling thread must hold no reference to the object, or the wait for its calls would never
// end.
void EdgeFreeImpl(ZavRecord record, int64_t id) {
  CallBracket call(record);
  // Calls still running on the object finish first; calls that start later find no object.
  delete WithdrawObject(record, id);
}

bool SystemSupportsOperation(ZavRecord record, int64_t system) {
  // Both conditions must hold for a refusal; the system itself is asked only after the library
  // inquiry has answered 4.
  if (ZavLibraryInquire(kDefault, ZAV_LIB_SYSTEM_CHECK, nullptr) == 4 &&
      ZavSystemInquire(system, ZAV_SYS_KIND, nullptr) != 1000) {
    ReportError(record, kInvalidParameter, L"Operation is not supported on the requested system.");
    return false;
  }
  return true;
}

}  // namespace api

using namespace api;

extern "C" {

ZEDGE_EXPORT int64_t ZedgeAlloc(int64_t system, int64_t object_type, int64_t control_flag, int64_t* context_id) {
  const OperationEntry& op = OperationOf(Operation::kAlloc);
  if (UseDirectPath(op)) {
    // Lives until the implementation has returned, so the leave notice follows the work.
    DirectCallNotices notices;
    return EdgeAllocImpl(nullptr, system, object_type, control_flag, context_id);
  }
  CallRecord call(op, op.count_word);
  // The constructor has already reported the failure, so 0 is returned without a second report.
  if (!call.built()) return 0;
  const ZavRecord r = call.get();
  const int64_t id_type = ContextObjectType(object_type);
  // Stays 0 when the twin returns early, because only a completed twin writes through the return
  // slot.
  int64_t returned = 0;
  ZavPushId(r, 1, system, kSystemType, ZAV_IN);
  ZavPushWord(r, 2, object_type);
  ZavPushWord(r, 3, control_flag);
  ZavPushIdOutput(r, 4, context_id, 1, id_type, ZAV_OUT_ID);
  ZavPushIdOutput(r, 5, &returned, 1, id_type, ZAV_OUT_RETURN_ID);
  call.Execute();
  return returned;
}

ZEDGE_EXPORT void ZedgeAllocUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t system = PopId(r, 1);
  const int64_t object_type = PopWord(r, 2);
  const int64_t control_flag = PopWord(r, 3);
  ZavId* id_address = nullptr;
  ZavId* return_slot = nullptr;
  ZavPopIdOutput(r, 4, &id_address);
  ZavPopIdOutput(r, 5, &return_slot);
  // Comes after the pops and before the object is built, so a refused system leaves nothing to
  // undo.
  if (!SystemSupportsOperation(r, system)) return;
  if (CheckingOn(r)) {
    if (object_type != kContourKind && object_type != kCrestKind) {
      ReportError(r, kInvalidParameter, L"Invalid object type.");
      return;
    }
    if (control_flag != kDefault) {
      ReportError(r, kInvalidParameter, L"Invalid control flag.");
      return;
    }
  }
  const int64_t id = EdgeAllocImpl(r, system, object_type, control_flag, id_address);
  if (return_slot != nullptr) *return_slot = id;
}

ZEDGE_EXPORT int64_t ZedgeAllocResult(int64_t system, int64_t control_flag, int64_t* result_id) {
  const OperationEntry& op = OperationOf(Operation::kAllocResult);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    return EdgeAllocResultImpl(nullptr, system, control_flag, result_id);
  }
  CallRecord call(op, op.count_word);
  // No record means no parameter may be pushed, as in ZedgeAlloc.
  if (!call.built()) return 0;
  const ZavRecord r = call.get();
  int64_t returned = 0;
  ZavPushId(r, 1, system, kSystemType, ZAV_IN);
  ZavPushWord(r, 2, control_flag);
  ZavPushIdOutput(r, 3, result_id, 1, kResultType, ZAV_OUT_ID);
  ZavPushIdOutput(r, 4, &returned, 1, kResultType, ZAV_OUT_RETURN_ID);
  call.Execute();
  return returned;
}

ZEDGE_EXPORT void ZedgeAllocResultUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t system = PopId(r, 1);
  const int64_t control_flag = PopWord(r, 2);
  ZavId* id_address = nullptr;
  ZavId* return_slot = nullptr;
  ZavPopIdOutput(r, 3, &id_address);
  ZavPopIdOutput(r, 4, &return_slot);
  if (!SystemSupportsOperation(r, system)) return;
  if (CheckingOn(r) && control_flag != kDefault) {
    ReportError(r, kInvalidParameter, L"Invalid control flag.");
    return;
  }
  const int64_t id = EdgeAllocResultImpl(r, system, control_flag, id_address);
  if (return_slot != nullptr) *return_slot = id;
}

ZEDGE_EXPORT void ZedgeFree(int64_t id) {
  const OperationEntry& op = OperationOf(Operation::kFree);
  if (UseDirectPath(op)) {
    DirectCallNotices notices;
    EdgeFreeImpl(nullptr, id);
    return;
  }
  CallRecord call(op, op.count_word);
  if (!call.built()) return;
  // The common object type lets one export release contexts and results alike; the concrete type
  // is looked up on withdrawal.
  ZavPushId(call.get(), 1, id, kEdgeObjectType, ZAV_IN);
  call.Execute();
}

ZEDGE_EXPORT void ZedgeFreeUnpack(ZavRecord r, int64_t, int64_t) {
  const int64_t id = PopId(r, 1);
  (void)CheckingOn(r);  // nothing to check
  EdgeFreeImpl(r, id);
}

}  // extern "C"

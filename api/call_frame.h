// The frame every exported operation runs through: the operation table, the choice
// between the direct path and the call record, the rounding bracket, the lookup of the
// module object behind an identifier, error reports and modification notices.
#ifndef ZEDGE_API_CALL_FRAME_H
#define ZEDGE_API_CALL_FRAME_H

#include <array>
#include <cfenv>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "context/edge_context.h"
#include "platform/core/zav_core.h"
#include "result/edge_result.h"
#include "result/output_units.h"

namespace api {

// Object types of record parameters and of the object lookup.
inline constexpr int64_t kContourContextType = 0x28000001;
inline constexpr int64_t kCrestContextType = 0x28000002;
inline constexpr int64_t kResultType = 0x28000004;
inline constexpr int64_t kEdgeObjectType = 0x28000007;  // a context or a result
inline constexpr int64_t kUnknownEdgeObjectType = 0x28000000;
inline constexpr int64_t kAnyObjectType = 0;
inline constexpr int64_t kImageType = 4;
inline constexpr int64_t kImageOrListType = 0x200000004;
inline constexpr int64_t kGraphicsType = 0x1000000;
inline constexpr int64_t kSystemType = 0x800000;

inline constexpr int64_t kDefault = 0x10000000;  // Z_DEFAULT as a flag or an object
inline constexpr double kDefaultValue = 268435456.0;
inline constexpr double kEnableValue = -9997.0;
inline constexpr double kDisableValue = -9999.0;

// Operation indexes: the low byte of the operation code and the slot of the twin.
enum class Operation : int {
  kAlloc = 1,
  kAllocResult = 2,
  kInquire = 3,
  kControl = 4,
  kCalculate = 5,
  kDraw = 6,
  kGetResult = 7,
  kFree = 8,
  kSave = 9,
  kRestore = 10,
  kMask = 11,
  kSelect = 12,
  kGetNeighbors = 13,
  kPut = 14,
  kStream = 15,
};

struct OperationEntry {
  const wchar_t* record_name;
  int64_t code;
  ZavUnpackTwin twin;
  int64_t count_word;
};

inline constexpr int kOperationSlots = 16;
// Entry 0 is empty: no operation has index 0.
extern const std::array<OperationEntry, kOperationSlots> kOperationTable;
const OperationEntry& OperationOf(Operation operation);

// The count word grows by this for the dialog marker: one more parameter, one that is not
// an argument of the exported function.
inline constexpr int64_t kDialogMarkerCountWord = 0x10001;

// Sets rounding to nearest for the life of the bracket and gives the caller's mode back.
class RoundingBracket {
 public:
  RoundingBracket();
  ~RoundingBracket() { std::fesetround(saved_); }
  RoundingBracket(const RoundingBracket&) = delete;
  RoundingBracket& operator=(const RoundingBracket&) = delete;

 private:
  int saved_;
};

// What every implementation sets up for its call: rounding to nearest, and the record
// on which the result model's own reports name the export (none on the direct path).
class CallBracket {
 public:
  explicit CallBracket(ZavRecord record) : reports_(record) {}

 private:
  RoundingBracket rounding_;
  ReportRecordScope reports_;
};

// The module object behind an identifier, as the core library answers for it, held for
// the life of the reference: a free of the object waits until every reference to it has
// ended, and a reference from LookupObject also holds the object's call lock, so calls on
// one object run one at a time. Move-only; keep it in a variable for as long as the
// object is used.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(ObjectRef&& other) noexcept { *this = std::move(other); }
  ObjectRef& operator=(ObjectRef&& other) noexcept;
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() { Release(); }

  bool IsContext() const { return (type == kContourContextType || type == kCrestContextType) && address; }
  bool IsResult() const { return type == kResultType && address != nullptr; }
  EdgeContext* context() const& { return IsContext() ? static_cast<EdgeContext*>(address) : nullptr; }
  EdgeResult* result() const& { return IsResult() ? static_cast<EdgeResult*>(address) : nullptr; }
  // A temporary reference would end before the object is used.
  EdgeContext* context() const&& = delete;
  EdgeResult* result() const&& = delete;
  // Takes the object's call lock (once) for the rest of the reference's life.
  void Lock();
  // Ends the reference now: the call lock and the hold are given back.
  void Release();

  int64_t type = 0;
  void* address = nullptr;

 private:
  friend ObjectRef LookupObjectUnlocked(ZavRecord record, int64_t id);
  friend void ReplaceObject(ZavRecord record, int64_t id, ObjectRef& held, EdgeObject* replacement, int64_t type);

  EdgeObject* held_ = nullptr;  // a context or result whose call count this reference holds
  bool locked_ = false;
};
// Looks the identifier up and, for a context or result, holds it and its call lock.
ObjectRef LookupObject(ZavRecord record, int64_t id);
// The same without the call lock: for the calculation, which refuses a second calculation
// on a busy context instead of waiting for it, and locks in a fixed order itself.
ObjectRef LookupObjectUnlocked(ZavRecord record, int64_t id);
// Takes the identifier away from the core library so that no later call finds it, waits
// until every call that holds the object has returned and answers the object, now owned by
// the caller (null when the identifier named no context or result).
EdgeObject* WithdrawObject(ZavRecord record, int64_t id);
// Puts `replacement` behind the identifier that `held` names, with the identifier's object
// type set to `type` in the same step (later lookups find both), ends `held`, waits until
// every other call on the old object has returned and destroys it.
void ReplaceObject(ZavRecord record, int64_t id, ObjectRef& held, EdgeObject* replacement, int64_t type);
int64_t ObjectTypeOf(int64_t id);

// Error codes of the module's reports.
inline constexpr int64_t kNotEnoughMemory = 31001;
inline constexpr int64_t kInvalidParameter = 31002;
inline constexpr int64_t kOperationError = 31003;
inline constexpr int64_t kFileError = 31004;
inline constexpr int64_t kInvalidOperation = 21002;

// Reports an error with the category text of its code.
void ReportError(ZavRecord record, int64_t code, const wchar_t* detail);

// Modification notice kinds.
inline constexpr int64_t kNoticeControl = 2050;
inline constexpr int64_t kNoticeEdges = 2051;
inline constexpr int64_t kNoticeMask = 2052;
// Sends a notice after a call through a record that changed an object: only on the record
// path and only for the statuses 0 and 1. Unused further words are -1.
void NotifyModified(ZavRecord record, int status, int64_t id, int64_t related, int64_t kind,
                    std::initializer_list<int64_t> words);
// The related identifier of a notice about an image: its root buffer, 0 for no image.
int64_t RelatedImage(int64_t image);

// Whether the core library wants the implementation called directly.
bool UseDirectPath(const OperationEntry& operation);

// The enter and leave notices around a direct call.
class DirectCallNotices {
 public:
  DirectCallNotices() { ZavCoreControl(nullptr, ZAV_CTL_ENTER, 0); }
  ~DirectCallNotices() { ZavCoreControl(nullptr, ZAV_CTL_LEAVE, 0); }
  DirectCallNotices(const DirectCallNotices&) = delete;
  DirectCallNotices& operator=(const DirectCallNotices&) = delete;
};

// Registered on every record: stores whether the value is 1 at the address and answers the
// same; false for a null address.
int64_t IsValueOneCallback(int64_t value, void* address);

// One call record of an export: built in the constructor (in the export's own record area),
// freed in the destructor. A builder that gives no record makes the export push nothing,
// execute nothing and report the failure.
class CallRecord {
 public:
  CallRecord(const OperationEntry& operation, int64_t count_word, int64_t code);
  CallRecord(const OperationEntry& operation, int64_t count_word) : CallRecord(operation, count_word, operation.code) {}
  ~CallRecord();
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;

  bool built() const { return record_ != nullptr; }
  ZavRecord get() const { return record_; }
  void Execute() { ZavRecordExecute(record_); }

 private:
  static constexpr size_t kRecordAreaBytes = 1736;
  alignas(16) unsigned char area_[kRecordAreaBytes];
  ZavRecord variable_;
  ZavRecord record_ = nullptr;
};

// Pop helpers of the twins: the value, or the fallback when the record holds none.
int64_t PopId(ZavRecord record, int64_t number);
int64_t PopWord(ZavRecord record, int64_t number);
int64_t PopNumber(ZavRecord record, int64_t number);
double PopDouble(ZavRecord record, int64_t number);
// True when the record carries the dialog marker as parameter number and it is on.
bool PopDialogMarker(ZavRecord record, int64_t number);
bool CheckingOn(ZavRecord record);

}  // namespace api

namespace call_frame_testing {
// Called with the rounding mode in force each time an implementation's bracket opens
// (null: none).
void SetRoundingProbe(void (*probe)(int mode));
}  // namespace call_frame_testing

#endif

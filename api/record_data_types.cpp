// Record data types of get-result and inquire outputs, the three lookup tables and the
// output-units check.
#include "api/record_data_types.h"

#include <atomic>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "api/call_frame.h"
#include "framework/queued_lock.h"

namespace api {

// Searched linearly by InResultTypeCodeList, so the order does not matter but the size does. An
// entry removed without lowering 55 would leave a trailing 0, and key 0 would then match: a
// request of 0x20000000 reduces to 0 in LookupResultDataType and would get 3 instead of its table
// value 4.
const std::array<int64_t, 55> kResultTypeCodeList = {
    57, 8,  6,  9,  7,  259, 34,   35,    41,    42,   48, 47, 43, 77, 20,  89, 85,  86, 96,
    74, 88, 87, 52, 69, 27,  1024, 17,    16,    18,   15, 14, 72, 5,  207, 75, 132, 1,  8192,
    82, 83, 31, 32, 50, 999, 1026, 13312, 17408, 3072, 55, 76, 22, 21, 24,  23, 145};

namespace {

// Saved-image codes of a result and the buffer items that may be added to them.
constexpr int64_t kSavedImageCodes[] = {0x1000,  0x4000,    0x5000,    0x8000,    0x8800,    0x10000,
                                        0x18000, 0x1000000, 0x4000000, 0x4080000, 0x20000000};
// Every saved-image code is a multiple of 0x800 and every item is smaller than that, so a sum
// never equals another code. For example 0x1000 + 0x3ED gives key 0x13ED.
constexpr int64_t kSavedImageSizeItems[] = {0x3ED, 0x3EF, 0x3F0, 0x3F6};

using TypeMap = std::unordered_map<int64_t, int64_t>;
using KeyGroup = std::pair<int64_t, std::initializer_list<int64_t>>;

// Each group is a value followed by the keys that get it. The nested lists live only until the end
// of the calling statement, so groups are passed directly and not stored.
void AddGroups(TypeMap& map, std::initializer_list<KeyGroup> groups) {
  for (const KeyGroup& group : groups) {
    for (int64_t key : group.second) map[key] = group.first;  // a later pair replaces an earlier one
  }
}

// Both ends are included: 4 to 24 sets 21 keys.
void AddRange(TypeMap& map, int64_t first, int64_t last, int64_t value) {
  for (int64_t key = first; key <= last; ++key) map[key] = value;
}

// The caller owns the new map; EnsureTable publishes it and ReleaseTable deletes it. A bare
// saved-image code maps to 4, the same code plus a size item to 1.
TypeMap* BuildResultTypeMap() {
  auto* map = new TypeMap;
  AddGroups(*map,
            {{1, {1, 4, 10, 56, 73, 77, 78, 271, 273, 654, 656, 911, 913, 1281, 1536, 1537, 1664, 1897, 1921, 3072}}});
  for (int64_t code : kSavedImageCodes) {
    for (int64_t item : kSavedImageSizeItems) (*map)[code + item] = 1;
  }
  AddGroups(*map, {{3, {5,    6,     7,     8,      9,      14,     15,     16,     17,     18,    20,   21,   22,
                        23,   24,    27,    31,     32,     34,     35,     41,     42,     43,    47,   48,   50,
                        52,   55,    57,    69,     72,     74,     75,     76,     82,     83,    85,   86,   87,
                        88,   89,    96,    132,    145,    207,    259,    999,    1024,   1026,  3001, 3002, 3003,
                        8192, 13312, 17408, 131141, 131279, 131331, 131983, 131985, 132098, 132993}},
                   {4, {162}}});
  for (int64_t code : kSavedImageCodes) (*map)[code] = 4;
  AddGroups(*map, {{0x8000001, {58, 64, 67, 71, 79, 258}},
                   {0x8000003, {36, 40, 63, 65, 68, 108, 126, 144, 209, 294, 131180, 131198, 131281, 131366}}});
  return map;
}

// Holds just the keys with an extra type of their own, which may differ from the main table: 126
// is 0x8000001 here and 0x8000003 there. Keys missing here are settled by LookupResultExtraType.
TypeMap* BuildResultExtraTypeMap() {
  auto* map = new TypeMap;
  AddGroups(*map, {{1, {911, 913, 1921}},
                   {3, {69, 207, 259, 1026, 3003}},
                   {4, {20480, 98304}},
                   {0x8000001, {126, 294}},
                   {0x8000003, {108, 209}}});
  return map;
}

// The gaps between the ranges matter: 25 is in no group and looks up as 0, while 26 gets 3 from a
// later group.
TypeMap* BuildInquireTypeMap() {
  auto* map = new TypeMap;
  AddGroups(*map, {{1, {1}}});
  AddRange(*map, 4, 24, 1);
  AddRange(*map, 27, 35, 1);
  AddGroups(*map,
            {{1, {39, 41, 42, 43, 46, 47, 48, 49, 50, 52, 53, 55, 57, 59, 60, 61, 63, 66, 70, 72, 74, 75, 76, 77}}});
  AddRange(*map, 81, 89, 1);
  AddGroups(*map, {{1, {91,   96,    98,    99,    106,      111,      118,       122,       126,       132,      162,
                        368,  888,   999,   1024,  1046,     1111,     1300,      3000,      3072,      4096,     5010,
                        8192, 13312, 17408, 66048, 33554432, 67108864, 100663296, 167772160, 201326592, 234881024}},
                   {3, {26,  38,  44,  45,  54,  58,  62,   90,   92,   108,  115,  116,  117, 120,
                        121, 123, 256, 301, 319, 320, 1049, 2048, 2077, 3001, 3002, 3203, 3204}},
                   {4, {1101}}});
  return map;
}

// One lookup table: built on first use under its own lock, handed to the core library for
// release, and built again after a release.
struct LookupTable {
  // Null before the first build and again after a release.
  std::atomic<TypeMap*> map{nullptr};
  QueuedLock lock;
  // Counts builds over the whole run; a release does not reset it.
  std::atomic<int64_t> builds{0};
};

LookupTable g_tables[3];
constexpr int kResultTable = 0;
constexpr int kExtraTable = 1;
constexpr int kInquireTable = 2;

// Registration and removal both pass this function together with the table's own ReleaseTable
// instance.
void ForwardRelease(ZavReleaseFunction release) { release(); }

// Does nothing for a table that is not built. No lookup may still be using the table, because the
// delete ends the references that EnsureTable returned.
template <int kTable>
void ReleaseTable() {
  LookupTable& table = g_tables[kTable];
  // The exchange hands the pointer to one caller only, so two releases cannot both delete the map.
  TypeMap* map = table.map.exchange(nullptr);
  if (map == nullptr) return;
  ZavReleaseFunctionControl(kDefault, ZAV_RELEASE_REMOVE, ForwardRelease, ReleaseTable<kTable>);
  delete map;
}

// The table number is a template argument so that each table has a distinct release function to
// register.
template <int kTable>
const TypeMap& EnsureTable(TypeMap* (*build)()) {
  LookupTable& table = g_tables[kTable];
  return *CreateOnceUnderLock(table.map, table.lock, [&] {
    TypeMap* map = build();
    table.builds.fetch_add(1);
    ZavCoreControl(nullptr, ZAV_CTL_REGISTRATION, -9997);
    ZavReleaseFunctionControl(kDefault, ZAV_RELEASE_REGISTER, ForwardRelease, ReleaseTable<kTable>);
    ZavCoreControl(nullptr, ZAV_CTL_REGISTRATION, -9999);
    return map;
  });
}

// Returns 0 for an unknown key. No table stores 0 as a value, so the two cases cannot be confused.
int64_t ValueOf(const TypeMap& map, uint64_t type) {
  auto it = map.find(static_cast<int64_t>(type & kTableKeyMask));
  return it == map.end() ? 0 : it->second;
}

// Saves a core state around a lookup and restores it afterwards.
class CoreStateBracket {
 public:
  // Lookups create the bracket before EnsureTable, since a first build changes core settings; the
  // destructor restores the state on every way out.
  CoreStateBracket() { ZavObjectInquire(0, ZAV_INQ_SAVE_STATE, &state_); }
  ~CoreStateBracket() { ZavCoreControl(nullptr, ZAV_CTL_RESTORE_STATE, state_); }
  CoreStateBracket(const CoreStateBracket&) = delete;
  CoreStateBracket& operator=(const CoreStateBracket&) = delete;

 private:
  int64_t state_ = 0;
};

// 0x1000 and 0x13ED match, but 0x13EE does not, as 0x3EE is not a size item.
bool IsSavedImageRequest(int64_t key) {
  for (int64_t code : kSavedImageCodes) {
    if (key == code) return true;
    for (int64_t item : kSavedImageSizeItems) {
      if (key == code + item) return true;
    }
  }
  return false;
}

bool InResultTypeCodeList(int64_t key) {
  for (int64_t code : kResultTypeCodeList) {
    if (code == key) return true;
  }
  return false;
}

}  // namespace

// Bits outside kOutputTypeBits are ignored. An unlisted code, zero included, gives 5, so callers
// test for a nonzero field first.
int64_t OutputTypeToDataType(uint64_t output_type) {
  switch (output_type & kOutputTypeBits) {
    case 0x1000000000: return 12;
    case 0x2000000000: return 14;
    case 0x3000000000: return 5;
    case 0x4000000000: return 11;
    case 0x5000000000: return 3;
    case 0x6000000000: return 4;
    case 0x7000000000:
    case 0x9000000000: return 0x800000A;
    case 0x8000000000: return 7;
    case 0xA000000000: return 13;
    case 0xB000000000: return 17;
    default: return 5;
  }
}

// Only the two index values tested here can ask for an array; with them, key 10 is still scalar
// but key 5 is not.
bool IsScalarAnswer(int64_t index, uint64_t type) {
  if (index != 0x10000000 && index != 0x40000000) return true;
  const auto key = static_cast<int64_t>(type & kTableKeyMask);
  for (int64_t code : {10, 56, 73, 78, 162, 1536, 1537, 1897, 3001, 3002, 3003}) {
    if (key == code) return true;
  }
  return IsSavedImageRequest(key);
}

// Returns 0 when the request is not special, and the lookup goes on to its table. Otherwise an
// explicit output type wins over the data type query field.
int64_t SpecialRequestDataType(uint64_t type) {
  const uint64_t query = type & kQueryField;
  const uint64_t count = type & kElementCountField;
  const bool special = query == kAvailableBit || query == kSupportedBit || query == 0x100000000000 ||
                       count == 0x50000000000 || count == kNbElements;
  if (!special) return 0;
  if ((type & kOutputTypeBits) != 0) return OutputTypeToDataType(type);
  return (type & kDataTypeQueryField) == kDataTypeQueryRecord ? 3 : 1;
}

int64_t ApplyDataTypeRules(uint64_t type, int64_t value, bool scalar) {
  int64_t array_flag = 0;
  // Without an element count field, a scalar keeps the array flag of its table value and anything
  // else is forced to an array. The flag is taken now because the returns below may replace the
  // value.
  if (!HasElementCountField(type)) array_flag = scalar ? (value & ZAV_DATA_ARRAY) : ZAV_DATA_ARRAY;
  // Comes before the zero test, so an explicit output type gives an answer even for a key the
  // table does not know.
  if ((type & kOutputTypeBits) != 0) return OutputTypeToDataType(type) | array_flag;
  if (value == 0) return 0;
  // These types are kept even when the query field asks for kDataTypeQueryRecord, which turns
  // other values into 3.
  if (value == ZAV_DATA_TEXT || value == 17 || value == 0x8000011) return value | array_flag;
  if ((type & kDataTypeQueryField) == kDataTypeQueryRecord) return 3 | array_flag;
  return value | array_flag;
}

int64_t LookupResultDataType(int64_t index, uint64_t type) {
  const bool scalar = IsScalarAnswer(index, type);
  if (int64_t special = SpecialRequestDataType(type); special != 0) return special;
  CoreStateBracket state;
  int64_t value = 0;
  // Within the low 32 bits the second mask clears exactly the bits tested by the first, so the
  // code is compared without them. With 0x200000 set, code 77 is found in the list and gives 3,
  // although the table holds 1 for it.
  if ((type & 0x36A00000) != 0 && InResultTypeCodeList(static_cast<int64_t>(type & 0x3C95FFFFF))) {
    value = 3;
  } else {
    value = ValueOf(EnsureTable<kResultTable>(BuildResultTypeMap), type);
  }
  return ApplyDataTypeRules(type, value, scalar);
}

int64_t LookupResultExtraType(int64_t first_data_type, int64_t index, uint64_t type) {
  const bool scalar = IsScalarAnswer(index, type);
  if (int64_t special = SpecialRequestDataType(type); special != 0) return special;
  CoreStateBracket state;
  const int64_t value = ValueOf(EnsureTable<kExtraTable>(BuildResultExtraTypeMap), type);
  // A request with a first type but no extra entry gets 9. Passing true for scalar keeps the rules
  // from forcing the array flag on.
  if (value == 0 && first_data_type != 0) return ApplyDataTypeRules(type, 9, true);
  return ApplyDataTypeRules(type, value, scalar);
}

int64_t LookupInquireDataType(uint64_t type) {
  if (int64_t special = SpecialRequestDataType(type); special != 0) return special;
  CoreStateBracket state;
  const int64_t value = ValueOf(EnsureTable<kInquireTable>(BuildInquireTypeMap), type);
  return ApplyDataTypeRules(type, value, true);
}

// A data type of 0, the lookups' answer for an unknown key, is pushed as double.
void PushResultArray(ZavRecord record, int64_t number, void* address, int64_t data_type, uint64_t result_type) {
  if (data_type == 0) data_type = ZAV_DATA_DOUBLE;
  if (data_type == ZAV_DATA_TEXT) {
    ZavPushTextOutput(record, number, static_cast<wchar_t*>(address), 0,
                      ZAV_OUT | static_cast<int64_t>(result_type & kTextOutputBit));
    return;
  }
  // The array flag is removed before the comparison so that arrays of identifiers also get the
  // identifier direction.
  const int64_t direction = (data_type & ~ZAV_DATA_ARRAY) == ZAV_DATA_ID ? ZAV_OUT_ID : ZAV_OUT;
  ZavPushTypedOutput(record, number, address, data_type | ZAV_DATA_ARRAY, 0, direction);
}

}  // namespace api

namespace record_data_types_testing {

// The number is not checked and must be 0 to 2.
int64_t BuildCount(int table) { return api::g_tables[table].builds.load(); }

// Builds the table if it is not there, which also raises its build count. Any number other than
// the first two reads the inquire table.
int64_t KeyCount(int table) {
  using api::EnsureTable;
  switch (table) {
    case api::kResultTable: return static_cast<int64_t>(EnsureTable<api::kResultTable>(api::BuildResultTypeMap).size());
    case api::kExtraTable:
      return static_cast<int64_t>(EnsureTable<api::kExtraTable>(api::BuildResultExtraTypeMap).size());
    default: return static_cast<int64_t>(EnsureTable<api::kInquireTable>(api::BuildInquireTypeMap).size());
  }
}

// The next lookup in each table builds it again.
void ReleaseTables() {
  api::ReleaseTable<api::kResultTable>();
  api::ReleaseTable<api::kExtraTable>();
  api::ReleaseTable<api::kInquireTable>();
}

}  // namespace record_data_types_testing

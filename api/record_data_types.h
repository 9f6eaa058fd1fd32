// The data types the core library needs to marshal the caller's outputs of get-result and
// inquire through a call record, worked out from the request's bits and from three lookup
// tables built once; and the output-units check of the result accessor.
#ifndef ZEDGE_API_RECORD_DATA_TYPES_H
#define ZEDGE_API_RECORD_DATA_TYPES_H

#include <array>
#include <cstdint>

#include "platform/core/zav_core.h"
#include "result/output_units.h"

namespace api {

// Request-type bits read by the API layer.
inline constexpr uint64_t kOutputTypeBits = 0xF000000000;
inline constexpr uint64_t kElementCountField = 0xF0000000000;
inline constexpr uint64_t kNbElements = 0x70000000000;  // Z_NB_ELEMENTS in that field
inline constexpr uint64_t kQueryField = 0xF00000000000;
inline constexpr uint64_t kAvailableBit = 0x400000000000;  // bit 46
inline constexpr uint64_t kSupportedBit = 0x800000000000;  // bit 47
inline constexpr uint64_t kDataTypeQueryField = 0x30000000000000;
inline constexpr uint64_t kDataTypeQueryRecord = 0x10000000000000;  // the form used for records
inline constexpr uint64_t kDataTypeQueryCaller = 0x20000000000000;
inline constexpr uint64_t kTextOutputBit = 0x1000000000000;
inline constexpr uint64_t kDefaultBit = 0x10000000;
inline constexpr uint64_t kTableKeyMask = 0x3EFFFFFFF;

inline bool HasElementCountField(uint64_t type) { return (type & kElementCountField) == kNbElements; }
inline bool IsDataTypeQuery(uint64_t type) {
  const uint64_t field = type & kDataTypeQueryField;
  return field == kDataTypeQueryRecord || field == kDataTypeQueryCaller;
}

// The result types whose values are doubles whatever the table says, kept for the life of
// the module.
extern const std::array<int64_t, 55> kResultTypeCodeList;

int64_t OutputTypeToDataType(uint64_t output_type);
bool IsScalarAnswer(int64_t index, uint64_t type);
int64_t SpecialRequestDataType(uint64_t type);
int64_t ApplyDataTypeRules(uint64_t type, int64_t value, bool scalar);

int64_t LookupResultDataType(int64_t index, uint64_t type);
int64_t LookupResultExtraType(int64_t first_data_type, int64_t index, uint64_t type);
int64_t LookupInquireDataType(uint64_t type);

// Pushes one get-result array with its data type; the element count is set by the twin.
void PushResultArray(ZavRecord record, int64_t number, void* address, int64_t data_type, uint64_t result_type);

// True when values must be converted between the stored and the requested units; reports
// and answers false when a conversion needs a calibration the result lacks. The result
// model's reads use it too, so it lives there.
using ::CheckOutputUnits;

}  // namespace api

namespace record_data_types_testing {
// How many times each table (0 result, 1 extra, 2 inquire) was built, and its key count.
int64_t BuildCount(int table);
int64_t KeyCount(int table);
// Runs the release function of every table that exists (as the core library would).
void ReleaseTables();
}  // namespace record_data_types_testing

#endif

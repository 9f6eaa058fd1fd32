// Record data types: the output-type table, the three lookup tables (sizes, spot values,
// built once under their lock and released through the core library), the output-units
// check and the unpack tables.
#include <thread>

#include "api/record_data_types.h"
#include "api_test_support.h"

namespace {

using api::LookupInquireDataType;
using api::LookupResultDataType;
using api::LookupResultExtraType;

constexpr uint64_t kRecordForm = 0x10000000000000;

class RecordDataTypes : public ApiTest {};

TEST_F(RecordDataTypes, OutputTypeTable) {
  const std::pair<uint64_t, int64_t> rows[] = {{0x1000000000, 12},
                                               {0x2000000000, 14},
                                               {0x3000000000, 5},
                                               {0x4000000000, 11},
                                               {0x5000000000, 3},
                                               {0x6000000000, 4},
                                               {0x7000000000, 0x800000A},
                                               {0x8000000000, 7},
                                               {0x9000000000, 0x800000A},
                                               {0xA000000000, 13},
                                               {0xB000000000, 17},
                                               {0xC000000000, 5},
                                               {0, 5}};
  for (const auto& [output, data_type] : rows) EXPECT_EQ(api::OutputTypeToDataType(output), data_type) << output;
}

TEST_F(RecordDataTypes, TablesHoldTheirKeysAndValues) {
  EXPECT_EQ(record_data_types_testing::KeyCount(0), 158);
  EXPECT_EQ(record_data_types_testing::KeyCount(1), 14);
  EXPECT_EQ(record_data_types_testing::KeyCount(2), 124);
  EXPECT_EQ(api::kResultTypeCodeList.size(), 55u);
  const int64_t caller = 0x20000000000000;  // the caller's data-type inquiry: table values as they are
  struct Row {
    uint64_t type;
    int64_t expected;
  };
  // Scalar requests (a label index) keep a value's own array bit.
  const int64_t label = 0x1000000 + 1;
  for (const Row& row : {Row{1897, 1}, Row{1536, 1}, Row{0x1000, 4}, Row{0x1000 + 0x3ED, 1}, Row{58, 0x8000001},
                         Row{209, 0x8000003}, Row{162, 4}}) {
    EXPECT_EQ(LookupResultDataType(label, row.type | caller), row.expected) << row.type;
  }
  EXPECT_EQ(LookupResultExtraType(1, label, 911 | caller), 1);
  EXPECT_EQ(LookupResultExtraType(3, label, 20480 | caller), 4);
  EXPECT_EQ(LookupInquireDataType(1101 | caller), 4);
  EXPECT_EQ(LookupInquireDataType(2048 | caller), 3);
  EXPECT_EQ(LookupInquireDataType(17408 | caller), 1);
}

TEST_F(RecordDataTypes, RulesForArraysOutputTypesAndTheRecordForm) {
  // All included edges of a per-edge value: an array of doubles.
  EXPECT_EQ(LookupResultDataType(0x10000000, 5), 0x8000003);
  EXPECT_EQ(LookupResultDataType(0x10000000, 5 | 0x3000000000), 0x8000005);
  // A count of all edges is one value even over all edges.
  EXPECT_EQ(LookupResultDataType(0x10000000, 1897), 1);
  // The record form answers doubles for table values other than texts and fields.
  EXPECT_EQ(LookupResultDataType(0x10000000, 1897 | kRecordForm), 3);
  EXPECT_EQ(LookupInquireDataType(1101 | kRecordForm), 3);
  // Element counts and truth values.
  EXPECT_EQ(LookupResultDataType(0x10000000, 5 | 0x70000000000), 1);
  EXPECT_EQ(LookupResultDataType(0x10000000, 5 | 0x70000000000 | kRecordForm), 3);
  EXPECT_EQ(LookupInquireDataType(5 | 0x800000000000 | 0x3000000000), 5);
  // Types in no table: nothing to marshal, and no second array.
  EXPECT_EQ(LookupResultDataType(0x10000000, 77777), 0);
  EXPECT_EQ(LookupResultExtraType(0, 0x10000000, 77777), 0);
  // A first array but no second-array entry.
  EXPECT_EQ(LookupResultExtraType(1, 1, 1897), 9);
}

TEST_F(RecordDataTypes, TablesAreBuiltOnceAndRegisteredForRelease) {
  record_data_types_testing::ReleaseTables();
  zav_test::ResetPlatform();
  const int64_t builds = record_data_types_testing::BuildCount(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { LookupInquireDataType(2048); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(record_data_types_testing::BuildCount(2), builds + 1);
  EXPECT_EQ(zav_test::ReleaseFunctionCount(), 1);
  std::vector<int64_t> registration;
  for (const auto& control : zav_test::Controls()) {
    if (control.item == 320) registration.push_back(control.value);
  }
  EXPECT_EQ(registration, (std::vector<int64_t>{-9997, -9999}));
  // The core library releases the table; the next lookup builds it again.
  zav_test::RunReleaseFunctions();
  EXPECT_EQ(LookupInquireDataType(2048), 3);
  EXPECT_EQ(record_data_types_testing::BuildCount(2), builds + 2);
}

TEST_F(RecordDataTypes, OutputUnitsCheck) {
  const int64_t result = NewResult();
  zav_test::ResetPlatform();
  // Uncalibrated: world-stored values count as pixels.
  EXPECT_FALSE(api::CheckOutputUnits(nullptr, result, 1301, 4096, 8192));
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_FALSE(api::CheckOutputUnits(nullptr, result, 1301, 8192, 4096));
  EXPECT_TRUE(ReportedOnce(21002, L"Invalid operation.",
                           L"Cannot convert this result to requested output units because a calibration is not "
                           L"available."));
  // Calibrated: a conversion is needed exactly when the units differ.
  const double matrix[6] = {0.5, 0, 0, 0, 0.5, 0};
  const ZavId calibration = ZavCalibrationAllocAffine(kSystem, matrix);
  ZavCalibrationAssociate(calibration, result);
  zav_test::ResetPlatform();
  EXPECT_TRUE(api::CheckOutputUnits(nullptr, result, 1301, 8192, 4096));
  EXPECT_FALSE(api::CheckOutputUnits(nullptr, result, 1301, 1301, 8192));
  EXPECT_TRUE(api::CheckOutputUnits(nullptr, result, 4096, 0, 8192));
  EXPECT_TRUE(zav_test::Errors().empty());
  ZavCalibrationAssociate(0, result);
  ZavCalibrationFree(calibration);
}

TEST_F(RecordDataTypes, UnpackInquireHandsOutTheTwinsAndNames) {
  const ZedgeUnpackFunction* twins = nullptr;
  const wchar_t* const* names = nullptr;
  int64_t count = 0;
  const wchar_t* const* returned = ZedgeUnpackInquire(&twins, &names, &count);
  ASSERT_EQ(count, 16);
  EXPECT_EQ(returned, names);
  EXPECT_EQ(std::wstring(names[0]), L"");
  EXPECT_EQ(twins[0], nullptr);
  const wchar_t* expected[] = {L"ZedgeAlloc",        L"ZedgeAllocResult", L"ZedgeInquire",   L"ZedgeControl",
                               L"ZedgeCalculate",    L"ZedgeDraw",        L"ZedgeGetResult", L"ZedgeFree",
                               L"ZedgeSave",         L"ZedgeRestore",     L"ZedgeMask",      L"ZedgeSelect",
                               L"ZedgeGetNeighbors", L"ZedgePut",         L"ZedgeStream"};
  const ZedgeUnpackFunction expected_twins[] = {
      ZedgeAllocUnpack, ZedgeAllocResultUnpack, ZedgeInquireUnpack,      ZedgeControlUnpack, ZedgeCalculateUnpack,
      ZedgeDrawUnpack,  ZedgeGetResultUnpack,   ZedgeFreeUnpack,         ZedgeSaveUnpack,    ZedgeRestoreUnpack,
      ZedgeMaskUnpack,  ZedgeSelectUnpack,      ZedgeGetNeighborsUnpack, ZedgePutUnpack,     ZedgeStreamUnpack};
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(std::wstring(names[i]), expected[i - 1]);
    EXPECT_EQ(twins[i], expected_twins[i - 1]);
  }
}

}  // namespace

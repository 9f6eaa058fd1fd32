// Call records of the core stand-in: push and pop of every kind, local and marshalling
// modes, sizing of outputs, error reports and the current error per thread.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

// What the twin saw and did; the twins below are plain functions, so they use this.
struct TwinLog {
  // Each field starts at a value the twins do not deliver in the round trip, so a pop that fails
  // to store anything shows up in the comparisons after the record is freed.
  ZavId id = 0;
  ZavId listed = 0;
  int64_t word = 0;
  int64_t number = 0;
  double value = 0.0;
  double inputs[3] = {};
  int64_t labels[2] = {};
  std::wstring name;
  unsigned char block[4] = {};
  // Sum of the values the pop calls return. A successful pop counts 1 and a failed one 0, so
  // fourteen good pops give 14.
  int64_t popped = 0;
  int64_t checking = 0;
  int64_t parameterCount = 0;
  // Address the twin received for output 9. The test only compares it with the caller's array and
  // does not read through it.
  const void* outputAddress = nullptr;
};
// Shared by the twins and the test bodies. The CoreRecords fixture replaces it before each test,
// so sums from the local run do not carry into the marshalling run; the tests outside that fixture
// do not read it.
TwinLog gLog;

// Pops all fourteen kinds in push order and writes every output.
void RoundTripTwin(ZavRecord r, int64_t, int64_t) {
  // The second argument is the parameter's number, counted from 1, and has to match the number
  // used in the push.
  gLog.popped += ZavPopId(r, 1, &gLog.id);
  gLog.popped += ZavPopIdListed(r, 2, &gLog.listed);
  gLog.popped += ZavPopWord(r, 3, &gLog.word);
  gLog.popped += ZavPopNumber(r, 4, &gLog.number);
  gLog.popped += ZavPopDouble(r, 5, &gLog.value);
  ZavId* idOut = nullptr;
  // The twin gets a pointer to the identifier, so it can read the pushed value as well as replace
  // it: the caller's 5 becomes 1005.
  gLog.popped += ZavPopIdOutput(r, 6, &idOut);
  *idOut = *idOut + 1000;  // read and written
  void* typed = nullptr;
  // The output arrives without an element type. The two doubles copied below fit because the test
  // pushes it as a double array of 2.
  gLog.popped += ZavPopTypedOutput(r, 7, &typed);
  const double d[2] = {1.5, -2.5};
  std::memcpy(typed, d, sizeof d);
  wchar_t* text = nullptr;
  gLog.popped += ZavPopTextOutput(r, 8, &text);
  // Takes four of the eight characters pushed, the terminator included.
  std::wcscpy(text, L"abc");
  int64_t* ints = nullptr;
  gLog.popped += ZavPopIntOutput(r, 9, &ints);
  ints[0] = 42;
  const double* inputs = nullptr;
  gLog.popped += ZavPopInputArray(r, 10, &inputs);
  // Copies three doubles, the length the test pushes for parameter 10. Pushing fewer would make
  // this read past the input.
  std::memcpy(gLog.inputs, inputs, sizeof gLog.inputs);
  double* outArray = nullptr;
  gLog.popped += ZavPopDoubleOutputArray(r, 11, &outArray);
  outArray[0] = 7.0;
  outArray[1] = 8.0;
  const int64_t* labels = nullptr;
  gLog.popped += ZavPopLabelArray(r, 12, &labels);
  std::memcpy(gLog.labels, labels, sizeof gLog.labels);
  const wchar_t* name = nullptr;
  gLog.popped += ZavPopFileName(r, 13, &name);
  // Copies the characters rather than keeping the pointer, because the test compares the name
  // after the record has been freed.
  gLog.name = name;
  void* block = nullptr;
  gLog.popped += ZavPopMemoryBlock(r, 14, &block);
  std::memcpy(gLog.block, block, 4);
  gLog.checking = ZavRecordChecking(r);
  ZavRecordParameterCount(r, &gLog.parameterCount);
  gLog.outputAddress = ints;
}

// The parameter is the marshalling switch: false runs the twin on the caller's own addresses, true
// on copies.
class CoreRecords : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The mode is chosen after the reset. The checked-records test, which resets the platform for
    // each of its cases, repeats the two calls in this order.
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(GetParam());
    gLog = TwinLog{};
  }
};

TEST_P(CoreRecords, EveryKindTravelsToTheTwinAndOutputsComeBack) {
  ZavRecord variable = nullptr;
  // Checked records carry identifiers of live objects of their declared types.
  int object = 0;
  // Registered under the second type of listedTypes, so the listed push below passes only if the
  // whole list is searched and not just its first entry.
  const ZavId context = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000002, &object);
  // The low sixteen bits of 0x1000E are 14, the number of pushes below. The twin reads 14 as the
  // parameter count, while the log keeps the whole word.
  ZavRecord r = ZavRecordBuild(L"ZedgeTest", 0x1000E, RoundTripTwin, 0, 0, 0x40009401, ZAV_RECORD_OPTIONS, &variable);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(variable, r);
  const int64_t listedTypes[2] = {0x28000001, 0x28000002};
  ZavId idVar = 5;
  double typed[2] = {};
  // Filled beforehand so the comparison with "abc" also proves that the terminator came back;
  // without it the text would read on into the old letters.
  wchar_t text[8] = L"zzzzzzz";
  int64_t ints[1] = {};
  const double inputs[3] = {0.25, 0.5, 0.75};
  double outArray[2] = {};
  const int64_t labels[2] = {11, 12};
  const wchar_t name[] = L"file.zed";
  unsigned char block[4] = {1, 2, 3, 4};
  EXPECT_EQ(ZavPushId(r, 1, ZAV_DEFAULT_SYSTEM, 0x800000, ZAV_IN), 1);
  ZavPushIdListed(r, 2, context, listedTypes, 2, ZAV_IN_OR_NULL);
  ZavPushWord(r, 3, 0x10000000);
  ZavPushNumber(r, 4, -7);
  ZavPushDouble(r, 5, 3.25);
  ZavPushIdOutput(r, 6, &idVar, 1, 0x28000004, ZAV_OUT_ID);
  ZavPushTypedOutput(r, 7, typed, ZAV_DATA_DOUBLE | ZAV_DATA_ARRAY, 2, ZAV_OUT);
  ZavPushTextOutput(r, 8, text, 8, ZAV_OUT);
  ZavPushIntOutput(r, 9, ints, 1, ZAV_RETURN_VALUE);
  ZavPushInputArray(r, 10, inputs, 3, ZAV_IN);
  ZavPushDoubleOutputArray(r, 11, outArray, 2, ZAV_OUT);
  ZavPushLabelArray(r, 12, labels, 2, ZAV_IN);
  // The count 9 is the eight characters of the name and the terminator.
  ZavPushFileName(r, 13, name, 9, ZAV_IN);
  ZavPushMemoryBlock(r, 14, block, 4, ZAV_IN);
  // The twin runs inside this call, so the caller's variables must stay alive until the record has
  // been executed.
  ZavRecordExecute(r);
  ZavRecordFree(r);

  EXPECT_EQ(gLog.popped, 14);
  // Checked next to the sum of pops: a twin could reach the right total only if no pop asked for
  // the wrong kind or number.
  EXPECT_EQ(zav_test::PopMismatches(), 0);
  EXPECT_EQ(zav_test::GuardViolations(), 0);
  EXPECT_EQ(gLog.id, ZAV_DEFAULT_SYSTEM);
  EXPECT_EQ(gLog.listed, context);
  EXPECT_EQ(gLog.word, 0x10000000);
  EXPECT_EQ(gLog.number, -7);
  EXPECT_EQ(gLog.value, 3.25);
  EXPECT_EQ(gLog.inputs[2], 0.75);
  EXPECT_EQ(gLog.labels[1], 12);
  EXPECT_EQ(gLog.name, L"file.zed");
  EXPECT_EQ(gLog.block[3], 4);
  EXPECT_EQ(gLog.checking, 1);
  EXPECT_EQ(gLog.parameterCount, 14);
  EXPECT_EQ(idVar, 1005);
  EXPECT_EQ(typed[0], 1.5);
  EXPECT_EQ(typed[1], -2.5);
  EXPECT_STREQ(text, L"abc");
  EXPECT_EQ(ints[0], 42);
  EXPECT_EQ(outArray[1], 8.0);
  // The marshalling mode hands the twin its own copy, the local mode the caller's address.
  EXPECT_EQ(gLog.outputAddress == ints, !GetParam());

  // The log outlives the record, which is already freed here. Its parameters count from 0, so
  // parameter 2 is parameters[1] and parameter 13 is parameters[12].
  const auto records = zav_test::Records();
  ASSERT_EQ(records.size(), 1u);
  const auto& c = records[0];
  EXPECT_EQ(c.name, L"ZedgeTest");
  EXPECT_EQ(c.countWord, 0x1000E);
  EXPECT_EQ(c.operationCode, 0x40009401);
  EXPECT_EQ(c.options, ZAV_RECORD_OPTIONS);
  EXPECT_TRUE(c.executed);
  EXPECT_TRUE(c.freed);
  ASSERT_EQ(c.parameters.size(), 14u);
  EXPECT_EQ(c.parameters[1].kind, ZAV_KIND_ID_LISTED);
  EXPECT_EQ(c.parameters[1].listedTypes, (std::vector<int64_t>{0x28000001, 0x28000002}));
  EXPECT_EQ(c.parameters[5].type, 0x28000004);
  EXPECT_EQ(c.parameters[5].direction, ZAV_OUT_ID);
  EXPECT_EQ(c.parameters[6].type, ZAV_DATA_DOUBLE | ZAV_DATA_ARRAY);
  EXPECT_EQ(c.parameters[6].count, 2);
  EXPECT_EQ(c.parameters[12].text, L"file.zed");
  EXPECT_EQ(c.parameters[12].count, 9);
}

// Pops parameter 2 as a number although it was pushed as a word.
void WrongKindTwin(ZavRecord r, int64_t, int64_t) {
  // A failed pop must leave its target alone, so -1 has to survive into gLog.number; a pop that
  // wrongly converted the word would leave 5 there.
  int64_t v = -1;
  gLog.popped = ZavPopNumber(r, 2, &v);
  gLog.number = v;
  gLog.popped += ZavPopWord(r, 3, &v);  // never pushed
}

// Checking is off because identifier 9 names no object made here, and a refused record would never
// reach the twin. Two mismatches are expected: one for reading word 2 as a number, one for
// parameter 3, which does not exist.
TEST_P(CoreRecords, PopOfAnotherKindOrOfAMissingParameterFails) {
  zav_test::SetChecking(false);
  ZavRecord r = ZavRecordBuild(L"ZedgeTest", 2, WrongKindTwin, 0, 0, 1, ZAV_RECORD_OPTIONS, nullptr);
  ZavPushId(r, 1, 9, 0, ZAV_IN);
  ZavPushWord(r, 2, 5);
  ZavRecordExecute(r);
  ZavRecordFree(r);
  EXPECT_EQ(gLog.popped, 0);
  EXPECT_EQ(gLog.number, -1);
  EXPECT_EQ(zav_test::PopMismatches(), 2);
}

// Tells whether a record reached its twin at all. It is set back to 0 before each record, so the
// expected value is 1 or 0.
int gTwinRuns = 0;
void CountingTwin(ZavRecord, int64_t, int64_t) { ++gTwinRuns; }

// With checking on, a record whose identifiers name no live object of the declared type is
// refused before its twin runs; 0 passes only where the parameter takes none, and the
// default system and graphics context pass as such.
TEST_P(CoreRecords, CheckedRecordsRefuseIdentifiersOfNoLiveObjectOfTheirType) {
  // These objects are made once, before the loop resets the platform for each case. The passing
  // cases therefore depend on a reset leaving live objects registered.
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId list = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  // Allocated and freed at once, which gives a number that was valid earlier but names nothing by
  // the time it is checked.
  const ZavId freed = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferFree(freed);
  int dummy = 0;
  // The contour and the result share one address; they differ only in their registered type, and
  // that is what the check looks at.
  const ZavId contour = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000001, &dummy);
  const ZavId result = ZavRegisterObject(ZAV_DEFAULT_SYSTEM, nullptr, 0x28000004, &dummy);
  const int64_t contexts[2] = {0x28000001, 0x28000002};
  struct Case {
    const char* what;
    int kind;  // 0 plain, 1 listed as a context, 2 an identifier variable read
    ZavId id;
    int64_t type, direction;
    bool passes;
  };
  // The type 0x28000007 is 0x28000001, 0x28000002 and 0x28000004 joined by OR. The table expects
  // it to take the contour and the result but not the image, which is live yet of another family.
  const Case cases[] = {
      {"image as image", 0, image, ZAV_TYPE_IMAGE, ZAV_IN, true},
      {"list as image or list", 0, list, ZAV_TYPE_IMAGE_OR_LIST, ZAV_IN_OUT_DEST, true},
      {"list as image", 0, list, ZAV_TYPE_IMAGE, ZAV_IN, false},
      {"freed image", 0, freed, ZAV_TYPE_IMAGE, ZAV_IN_OR_NULL_IMAGE, false},
      {"made-up number", 0, 987654321, 0, ZAV_IN, false},
      {"0 where none is taken", 0, 0, ZAV_TYPE_IMAGE, ZAV_IN_OR_NULL_IMAGE, true},
      {"0 where one is needed", 0, 0, 0x28000004, ZAV_IN, false},
      {"result as result", 0, result, 0x28000004, ZAV_IN, true},
      {"context as any module object", 0, contour, 0x28000007, ZAV_IN, true},
      {"result as context", 0, result, 0x28000001, ZAV_IN, false},
      {"image as module object", 0, image, 0x28000007, ZAV_IN, false},
      {"default system", 0, 0x10000000, ZAV_TYPE_SYSTEM, ZAV_IN, true},
      {"host system", 0, ZAV_DEFAULT_SYSTEM, ZAV_TYPE_SYSTEM, ZAV_IN, true},
      {"contour in the context list", 1, contour, 0, ZAV_IN_OR_NULL, true},
      {"result in the context list", 1, result, 0, ZAV_IN_OR_NULL, false},
      {"0 in the context list", 1, 0, 0, ZAV_IN_OR_NULL, true},
      {"variable holding a result", 2, result, 0x28000007, ZAV_IN, true},
      {"variable holding an image", 2, image, 0x28000007, ZAV_IN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    zav_test::SetMarshalling(GetParam());
    gTwinRuns = 0;
    ZavRecord r = ZavRecordBuild(L"ZedgeTest", 1, CountingTwin, 0, 0, 1, ZAV_RECORD_OPTIONS, nullptr);
    // A writable copy, since kind 2 pushes the address of a variable and the case itself is const.
    // It is declared outside the branches so that it still exists when the record is executed.
    ZavId variable = c.id;
    if (c.kind == 0) ZavPushId(r, 1, c.id, c.type, c.direction);
    if (c.kind == 1) ZavPushIdListed(r, 1, c.id, contexts, 2, c.direction);
    if (c.kind == 2) ZavPushIdOutput(r, 1, &variable, 1, c.type, c.direction);
    ZavRecordExecute(r);
    ZavRecordFree(r);
    EXPECT_EQ(gTwinRuns, c.passes ? 1 : 0);
    const auto errors = zav_test::Errors();
    if (c.passes) {
      EXPECT_TRUE(errors.empty());
    } else {
      // Stops here if the count is wrong, because the next lines index the first error.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].code, 31002);
      EXPECT_EQ(errors[0].detail, L"Invalid identifier.");
    }
  }
  // Unchecked, the twin sees whatever it was given.
  zav_test::ResetPlatform();
  // The same made-up number that a checked record refuses now reaches the twin, which shows that
  // the refusal comes from the checking switch alone.
  zav_test::SetChecking(false);
  gTwinRuns = 0;
  ZavRecord r = ZavRecordBuild(L"ZedgeTest", 1, CountingTwin, 0, 0, 1, ZAV_RECORD_OPTIONS, nullptr);
  ZavPushId(r, 1, 987654321, ZAV_TYPE_IMAGE, ZAV_IN);
  ZavRecordExecute(r);
  ZavRecordFree(r);
  EXPECT_EQ(gTwinRuns, 1);
  ZavReleaseId(nullptr, contour);
  ZavReleaseId(nullptr, result);
  ZavGraphicListFree(list);
  ZavBufferFree(image);
}

// Writes three doubles into an output pushed with two: past the end in marshalling mode.
void OverrunTwin(ZavRecord r, int64_t, int64_t) {
  double* out = nullptr;
  ZavPopDoubleOutputArray(r, 1, &out);
  // Stores 1.0, 2.0 and 3.0; the last one lands just behind the two elements the record was told
  // about.
  for (int i = 0; i < 3; ++i) out[i] = 1.0 + i;
}

// Marshalling is switched on explicitly because only a copy has a guarded end: in local mode the
// twin would write straight into the caller's array.
TEST(CoreRecordsMarshalling, WritingPastASizedOutputIsCaught) {
  zav_test::ResetPlatform();
  zav_test::SetMarshalling(true);
  // The array has one element more than is pushed. Its -1.0 would turn into 3.0 if the whole copy
  // were written back.
  double caller[3] = {0.0, 0.0, -1.0};
  ZavRecord r = ZavRecordBuild(L"ZedgeTest", 1, OverrunTwin, 0, 0, 1, ZAV_RECORD_OPTIONS, nullptr);
  ZavPushDoubleOutputArray(r, 1, caller, 2, ZAV_OUT);
  ZavRecordExecute(r);
  ZavRecordFree(r);
  EXPECT_EQ(zav_test::GuardViolations(), 1);
  EXPECT_EQ(caller[1], 2.0);
  EXPECT_EQ(caller[2], -1.0);  // only the sized elements are copied back
}

// Sizes output 1 through core control 170 + 1, pops again and fills the new size.
void SizingTwin(ZavRecord r, int64_t, int64_t) {
  int64_t* out = nullptr;
  // This first pop comes before the size is known. The pointer is fetched again after the count is
  // set to 4, and only that second one is written through.
  ZavPopIntOutput(r, 1, &out);
  gLog.number = ZavRecordInquire(r, ZAV_INQ_OUTPUT_WANTED + 1, nullptr);
  ZavCoreControl(r, ZAV_CTL_OUTPUT_COUNT + 1, 4);
  ZavPopIntOutput(r, 1, &out);
  for (int i = 0; i < 4; ++i) out[i] = 10 + i;
}

// The output is pushed with count 0, so its size comes from the twin. The caller's array already
// holds four elements, which local mode needs because the twin writes into it directly; the last
// one becomes 10 + 3 = 13.
TEST_P(CoreRecords, OutputSizedByTheTwinReachesTheCaller) {
  int64_t caller[4] = {};
  ZavRecord r = ZavRecordBuild(L"ZedgeGetResult", 5, SizingTwin, 0, 0, 7, ZAV_RECORD_OPTIONS, nullptr);
  ZavPushIntOutput(r, 1, caller, 0, ZAV_OUT);
  ZavRecordExecute(r);
  ZavRecordFree(r);
  EXPECT_EQ(gLog.number, 1);
  EXPECT_EQ(caller[3], 13);
  EXPECT_EQ(zav_test::GuardViolations(), 0);
}

// Bool() yields false and true, so each TEST_P above runs once in local mode and once in
// marshalling mode.
INSTANTIATE_TEST_SUITE_P(LocalAndMarshalling, CoreRecords, ::testing::Bool());

// After a failed build the variable still holds the address of the caller's zeroed area. The push,
// execute, free and count calls must recognise that this is no record, and the loop at the end
// proves that none of them wrote into the area.
TEST(CoreRecordsFrame, FailedBuildLeavesTheVariableAndEveryLaterCallIsHarmless) {
  zav_test::ResetPlatform();
  zav_test::FailRecordBuilds(0, 1);
  unsigned char area[1736] = {};
  auto variable = reinterpret_cast<ZavRecord>(area);
  EXPECT_EQ(ZavRecordBuild(L"ZedgeFree", 1, RoundTripTwin, 0, 0, 0x40029408, ZAV_RECORD_OPTIONS, &variable), nullptr);
  EXPECT_EQ(variable, reinterpret_cast<ZavRecord>(area));
  // The export goes on with the value of its variable: not a record, so nothing happens.
  EXPECT_EQ(ZavPushId(variable, 1, 5, 0, ZAV_IN), 0);
  ZavRecordExecute(variable);
  ZavRecordFree(variable);
  EXPECT_EQ(ZavRecordParameterCount(variable, nullptr), 0);
  for (unsigned char b : area) ASSERT_EQ(b, 0);
  EXPECT_TRUE(zav_test::Records().empty());
}

// Passes its own record along, which is where the logged operation name comes from; a report
// without a record is logged as "(direct)".
void ReportingTwin(ZavRecord r, int64_t, int64_t) {
  ZavErrorReport(r, 31002, L"Invalid parameter.", L"Invalid object type.", 0, 0);
}

TEST(CoreRecordsFrame, ErrorReportsNameTheOperationAndSetTheThreadsError) {
  zav_test::ResetPlatform();
  ZavRecord r = ZavRecordBuild(L"ZedgeAlloc", 0x10005, ReportingTwin, 0, 0, 0x40099401, ZAV_RECORD_OPTIONS, nullptr);
  ZavRecordExecute(r);
  ZavRecordFree(r);
  ZavErrorReport(nullptr, 31003, L"Operation error.", L"Direct.", 0, 0);
  const auto errors = zav_test::Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].operation, L"ZedgeAlloc");
  EXPECT_EQ(errors[0].code, 31002);
  EXPECT_EQ(errors[0].category, L"Invalid parameter.");
  EXPECT_EQ(errors[0].detail, L"Invalid object type.");
  EXPECT_EQ(errors[1].operation, L"(direct)");
  // Two errors have been reported by now, and the current one is the later, so the inquiries
  // expect 31003 and not 31002.
  ZavErrorInfo info;
  EXPECT_EQ(ZavGetLastError(&info), 31003);
  EXPECT_STREQ(info.operation, L"(direct)");
  EXPECT_STREQ(info.category, L"Operation error.");
  EXPECT_STREQ(info.detail, L"Direct.");
  EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 31003);

  // Another thread has its own current error.
  int64_t other = -1;
  std::thread([&] { other = ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr); }).join();
  EXPECT_EQ(other, 0);
  // A new record or an enter notice clears the calling thread's error.
  ZavCoreControl(nullptr, ZAV_CTL_ENTER, 0);
  EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 0);
  ZavErrorReport(nullptr, 31001, L"Not enough memory.", L"x", 0, 0);
  // The error 31001 set just above must be gone after this, although the record has no twin and is
  // freed without being executed.
  ZavRecordFree(ZavRecordBuild(L"ZedgeFree", 1, nullptr, 0, 0, 1, ZAV_RECORD_OPTIONS, nullptr));
  EXPECT_EQ(ZavGetLastError(nullptr), 0);
}

// Gives 1 and stores 1 when the value is 1, otherwise 0 for both. A null address gives 0 with
// nothing stored, even for the value 1. The test only registers it and looks for the mark in the
// log.
int64_t IsOne(int64_t value, void* address) {
  if (address == nullptr) return 0;
  *static_cast<int64_t*>(address) = value == 1;
  return value == 1;
}

TEST(CoreRecordsFrame, ControlsDirectPathCheckingAndCallbackAreObservable) {
  zav_test::ResetPlatform();
  EXPECT_EQ(ZavObjectInquire(0x40099401, ZAV_INQ_DIRECT_CALL, nullptr), 0);
  zav_test::SetDirectPath(true);
  EXPECT_EQ(ZavObjectInquire(0x40099401, ZAV_INQ_DIRECT_CALL, nullptr), 1);
  zav_test::SetChecking(false);
  // The record is built after checking was switched off and reports 0 for itself.
  ZavRecord unchecked = ZavRecordBuild(L"ZedgeControl", 3, nullptr, 0, 0, 0x40009404, ZAV_RECORD_OPTIONS, nullptr);
  EXPECT_EQ(ZavRecordChecking(unchecked), 0);
  ZavRecordFree(unchecked);
  // The application's settings reach the same switches.
  ZavSetDirectCalls(0);
  ZavSetArgumentChecking(1);
  EXPECT_EQ(ZavObjectInquire(0x40099401, ZAV_INQ_DIRECT_CALL, nullptr), 0);
  ZavSetArgumentChecking(0);
  ZavRecord r = ZavRecordBuild(L"ZedgeControl", 3, nullptr, 0, 0, 0x40009404, ZAV_RECORD_OPTIONS, nullptr);
  EXPECT_EQ(ZavRecordChecking(r), 0);
  ZavCoreControlCallback(r, ZAV_CTL_CALLBACK, IsOne);
  ZavCoreControl(nullptr, ZAV_CTL_ENTER, 0);
  ZavCoreControl(nullptr, ZAV_CTL_LEAVE, 0);
  ZavRecordFree(r);
  // The second record built in this test, hence index 1; the unchecked one above is index 0.
  EXPECT_TRUE(zav_test::Records().at(1).callbackRegistered);
  EXPECT_EQ(zav_test::EnterCount(), 1);
  EXPECT_EQ(zav_test::LeaveCount(), 1);
  const auto controls = zav_test::Controls();
  // The callback, the enter and the leave, in call order. The two application settings do not
  // appear here. Only the callback was given a record, so only the first entry is marked as such.
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_TRUE(controls[0].onRecord);
  EXPECT_EQ(controls[0].item, ZAV_CTL_CALLBACK);
  EXPECT_FALSE(controls[1].onRecord);
  EXPECT_EQ(controls[2].item, ZAV_CTL_LEAVE);
}

}  // namespace

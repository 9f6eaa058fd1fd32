// The call frame: every export's record (name, operation code, count word, options,
// callback, parameters in order with kinds, types and directions), the direct path's
// notices, the rounding bracket and a failed record builder.
#include <cfenv>
#include <filesystem>
#include <functional>
#include <string>

#include "api/call_frame.h"
#include "api_test_support.h"

namespace {

// RecordCases pairs each call with the record it must produce, and the first test runs the rows in
// turn with checking off and compares them with what the platform captured. A parameter is found
// by its number, which counts from 1, and its kind is compared in each case while type and
// direction may be left open. The rows share static variables, a context and a result, so a row
// must not destroy what a later one uses. The other tests follow single calls through the frame:
// the controls sent around them, a failing record builder, the callback and the rounding mode
// during and after the implementation.
struct Param {
  int64_t number;
  ZavParamKind kind;
  int64_t type;
  int64_t direction;
};

// One call with the record expected from it. The low 16 bits of count_word hold the number of
// parameters, so 0x20005 stands for five. In the rows below a dialog form appends one
// ZAV_KIND_NUMBER parameter and adds 0x10001 to the word: control goes from 3 to 0x10004, and
// inquire from 0x10004 to 0x20005.
struct RecordCase {
  const char* what;
  // The test passes in its shared context and result; a row ignores the one it does not need.
  std::function<void(int64_t context, int64_t result)> call;
  const wchar_t* name;
  int64_t code;
  int64_t count_word;
  // A row may list only some of the parameters, as the select dialog form does with number 7
  // alone. The total is still checked through count_word.
  std::vector<Param> params;  // type and direction -1: not compared
};

// No type or direction in the table is negative, so -1 cannot hide a real expectation.
constexpr int64_t kAny = -1;

std::vector<RecordCase> RecordCases() {
  // The lambdas run after this function has returned. Static storage keeps these variables alive
  // until then and lets the lambdas use them without a capture.
  static double doubles[4] = {0, 0, 0, 0};
  static int64_t ints[4] = {0, 0, 0, 0};
  static int64_t id_var = 0;
  static int64_t size_var = 0;
  // The stream cases write a real file: keep it out of the working directory.
  static std::wstring path = (std::filesystem::temp_directory_path() / "zedge_call_frame_saved.zef").wstring();
  // Points into the buffer of path, so path must be initialised first and must not be changed
  // afterwards, or the pointer could dangle.
  static wchar_t* name = path.data();
  return {
      {"alloc",
       [](int64_t, int64_t) { ZedgeAlloc(kSystem, Z_CREST, Z_DEFAULT, &id_var); },
       L"ZedgeAlloc",
       0x40099401,
       0x10005,
       {{1, ZAV_KIND_ID, 0x800000, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_ID_OUTPUT, 0x28000002, 0x4400},
        {5, ZAV_KIND_ID_OUTPUT, 0x28000002, 0x4500}}},
      {"alloc of another type",
       [](int64_t, int64_t) { ZedgeAlloc(kSystem, 7, Z_DEFAULT, &id_var); },
       L"ZedgeAlloc",
       0x40099401,
       0x10005,
       {{1, ZAV_KIND_ID, 0x800000, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_ID_OUTPUT, 0x28000000, 0x4400},
        {5, ZAV_KIND_ID_OUTPUT, 0x28000000, 0x4500}}},
      {"alloc result",
       [](int64_t, int64_t) { ZedgeAllocResult(kSystem, Z_DEFAULT, &id_var); },
       L"ZedgeAllocResult",
       0x40099402,
       0x10004,
       {{1, ZAV_KIND_ID, 0x800000, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_ID_OUTPUT, 0x28000004, 0x4400},
        {4, ZAV_KIND_ID_OUTPUT, 0x28000004, 0x4500}}},
      {"inquire",
       [](int64_t c, int64_t) { ZedgeInquire(c, Z_FILTER_SMOOTHNESS, doubles); },
       L"ZedgeInquire",
       0x40089403,
       0x10004,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_TYPED_OUTPUT, 0x8000003, 0x400},
        {4, ZAV_KIND_INT_OUTPUT, kAny, 0x500}}},
      {"inquire of the owner system",
       [](int64_t c, int64_t) { ZedgeInquire(c, Z_OWNER_SYSTEM, ints); },
       L"ZedgeInquire",
       0x40089403,
       0x10004,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_TYPED_OUTPUT, 0x8000003, 0x400},
        {4, ZAV_KIND_INT_OUTPUT, kAny, 0x500}}},
      {"inquire in 32-bit output",
       [](int64_t c, int64_t) { ZedgeInquire(c, Z_FILTER_SMOOTHNESS + 0x3000000000LL, ints); },
       L"ZedgeInquire",
       0x40089403,
       0x10004,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_TYPED_OUTPUT, 0x8000005, 0x400},
        {4, ZAV_KIND_INT_OUTPUT, kAny, 0x500}}},
      {"inquire dialog form",
       [](int64_t c, int64_t) { ZedgeInquire(c, 0, nullptr); },
       L"ZedgeInquire",
       0x40089403,
       0x20005,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_TYPED_OUTPUT, kAny, kAny},
        {4, ZAV_KIND_INT_OUTPUT, kAny, 0x500},
        {5, ZAV_KIND_NUMBER, kAny, kAny}}},
      {"control",
       [](int64_t c, int64_t) { ZedgeControlDouble(c, Z_FILTER_SMOOTHNESS, 50.0); },
       L"ZedgeControl",
       0x40009404,
       3,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200}, {2, ZAV_KIND_WORD, kAny, kAny}, {3, ZAV_KIND_DOUBLE, kAny, kAny}}},
      {"control dialog form",
       [](int64_t c, int64_t) { ZedgeControlDouble(c, 0, 0.0); },
       L"ZedgeControl",
       0x40009404,
       0x10004,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_DOUBLE, kAny, kAny},
        {4, ZAV_KIND_NUMBER, kAny, kAny}}},
      {"calculate",
       [](int64_t c, int64_t r) { ZedgeCalculate(c, 0, 0, 0, 0, r, Z_DEFAULT); },
       L"ZedgeCalculate",
       0x40009405,
       7,
       {{1, ZAV_KIND_ID_LISTED, kAny, 0xA00},
        {2, ZAV_KIND_ID, 4, 0xA10},
        {3, ZAV_KIND_ID, 4, 0xA10},
        {4, ZAV_KIND_ID, 4, 0xA10},
        {5, ZAV_KIND_ID, 4, 0xA10},
        {6, ZAV_KIND_ID, 0x28000004, 0x200},
        {7, ZAV_KIND_WORD, kAny, kAny}}},
      {"draw",
       [](int64_t, int64_t r) { ZedgeDraw(Z_DEFAULT, r, 0, 1, 0, Z_DEFAULT); },
       L"ZedgeDraw",
       0x40809406,
       6,
       {{1, ZAV_KIND_ID, 0x1000000, 0x1200},
        {2, ZAV_KIND_ID, 0x28000007, 0x200},
        {3, ZAV_KIND_ID, 0x200000004, 0x610},
        {4, ZAV_KIND_WORD, kAny, kAny},
        {5, ZAV_KIND_NUMBER, kAny, kAny},
        {6, ZAV_KIND_WORD, kAny, kAny}}},
      {"get result",
       [](int64_t, int64_t r) { ZedgeGetResult(r, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, doubles, nullptr); },
       L"ZedgeGetResult",
       0x40089407,
       5,
       {{1, ZAV_KIND_ID, 0x28000004, 0x200},
        {2, ZAV_KIND_NUMBER, kAny, kAny},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_TYPED_OUTPUT, 0x8000003, 0x400},
        {5, ZAV_KIND_TYPED_OUTPUT, kAny, 0x400}}},
      {"get result dialog form",
       [](int64_t, int64_t r) { ZedgeGetResult(r, 0, 0, nullptr, nullptr); },
       L"ZedgeGetResult",
       0x40089407,
       0x10006,
       {{1, ZAV_KIND_ID, 0x28000004, 0x200},
        {2, ZAV_KIND_NUMBER, kAny, kAny},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_TYPED_OUTPUT, kAny, kAny},
        {5, ZAV_KIND_TYPED_OUTPUT, kAny, kAny},
        {6, ZAV_KIND_NUMBER, kAny, kAny}}},
      {"free",
       [](int64_t, int64_t) { ZedgeFree(0); },
       L"ZedgeFree",
       0x40029408,
       1,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200}}},
      {"save",
       [](int64_t c, int64_t) { ZedgeSaveW(nullptr, c, 5); },
       L"ZedgeSave",
       0x40089409,
       3,
       {{1, ZAV_KIND_FILE_NAME, kAny, 0x400}, {2, ZAV_KIND_ID, 0x28000007, 0x200}, {3, ZAV_KIND_WORD, kAny, kAny}}},
      {"restore",
       [](int64_t, int64_t) { ZedgeRestoreW(nullptr, kSystem, 5, &id_var); },
       L"ZedgeRestore",
       0x4009940A,
       0x10005,
       {{1, ZAV_KIND_FILE_NAME, kAny, 0x200},
        {2, ZAV_KIND_ID, 0x800000, 0x200},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_ID_OUTPUT, 0, 0x4400},
        {5, ZAV_KIND_ID_OUTPUT, 0, 0x4500}}},
      {"mask",
       [](int64_t c, int64_t) { ZedgeMask(c, 0, Z_DEFAULT); },
       L"ZedgeMask",
       0x4000940B,
       3,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200}, {2, ZAV_KIND_ID, 4, 0xA10}, {3, ZAV_KIND_WORD, kAny, kAny}}},
      {"mask dialog form",
       [](int64_t c, int64_t) { ZedgeMask(c, 0, 0); },
       L"ZedgeMask",
       0x4000940B,
       0x10004,
       {{1, ZAV_KIND_ID, 0x28000007, 0x200},
        {2, ZAV_KIND_ID, 4, 0xA10},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_NUMBER, kAny, kAny}}},
      {"select",
       [](int64_t, int64_t r) { ZedgeSelect(r, Z_EXCLUDE, 5, 1, 2.0, 3.0); },
       L"ZedgeSelect",
       0x4000940C,
       6,
       {{1, ZAV_KIND_ID, 0x28000004, 0x200},
        {2, ZAV_KIND_WORD, kAny, kAny},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_WORD, kAny, kAny},
        {5, ZAV_KIND_DOUBLE, kAny, kAny},
        {6, ZAV_KIND_DOUBLE, kAny, kAny}}},
      {"select dialog form",
       [](int64_t, int64_t r) { ZedgeSelect(r, 0, 0, 0, 0.0, 0.0); },
       L"ZedgeSelect",
       0x4000940C,
       0x10007,
       {{7, ZAV_KIND_NUMBER, kAny, kAny}}},
      {"get neighbors",
       [](int64_t, int64_t r) {
         // The null array still takes its place as parameter 5, so the numbers after it do not
         // shift. One buffer can serve as several inputs and outputs because only the record is
         // compared, not the values.
         ZedgeGetNeighbors(r, 2, doubles, doubles, nullptr, doubles, doubles, ints, ints, Z_DEFAULT);
       },
       L"ZedgeGetNeighbors",
       0x4008940D,
       10,
       {{1, ZAV_KIND_ID, 0x28000004, 0x200},
        {2, ZAV_KIND_NUMBER, kAny, kAny},
        {3, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {4, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {5, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {6, ZAV_KIND_DOUBLE_OUTPUT_ARRAY, kAny, 0x400},
        {7, ZAV_KIND_DOUBLE_OUTPUT_ARRAY, kAny, 0x400},
        {8, ZAV_KIND_INT_OUTPUT, kAny, 0x400},
        {9, ZAV_KIND_INT_OUTPUT, kAny, 0x400},
        {10, ZAV_KIND_WORD, kAny, kAny}}},
      {"put",
       [](int64_t, int64_t r) { ZedgePut(r, 2, nullptr, doubles, doubles, nullptr, nullptr, Z_DEFAULT); },
       L"ZedgePut",
       0x4000940E,
       8,
       {{1, ZAV_KIND_ID, 0x28000004, 0x200},
        {2, ZAV_KIND_NUMBER, kAny, kAny},
        {3, ZAV_KIND_LABEL_ARRAY, kAny, 0x200},
        {4, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {5, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {6, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {7, ZAV_KIND_INPUT_ARRAY, kAny, 0x200},
        {8, ZAV_KIND_WORD, kAny, kAny}}},
      {"stream save",
       [](int64_t c, int64_t) {
         // A save takes the object to write from this variable, which an earlier row has left with
         // another identifier. Parameter 7 accordingly has the direction 0x200 here, where the
         // restore form has 0x4400.
         id_var = c;
         ZedgeStreamW(name, kSystem, 256, 25, Z_DEFAULT, Z_DEFAULT, &id_var, &size_var);
       },
       L"ZedgeStream",
       0x4008940F,
       8,
       {{1, ZAV_KIND_FILE_NAME, kAny, 0x400},
        {2, ZAV_KIND_ID, 0x800000, 0xA00},
        {3, ZAV_KIND_WORD, kAny, kAny},
        {4, ZAV_KIND_WORD, kAny, kAny},
        {5, ZAV_KIND_DOUBLE, kAny, kAny},
        {6, ZAV_KIND_WORD, kAny, kAny},
        {7, ZAV_KIND_ID_OUTPUT, 0x28000007, 0x200},
        {8, ZAV_KIND_INT_OUTPUT, kAny, 0x400}}},
      {"stream restore",
       [](int64_t, int64_t) { ZedgeStreamW(name, kSystem, 16, 25, Z_DEFAULT, 5, &id_var, &size_var); },
       L"ZedgeStream",
       0x4009940F,
       8,
       {{1, ZAV_KIND_FILE_NAME, kAny, 0x200},
        {2, ZAV_KIND_ID, 0x800000, 0x200},
        {7, ZAV_KIND_ID_OUTPUT, 0, 0x4400},
        {8, ZAV_KIND_INT_OUTPUT, kAny, 0x400}}},
  };
}

class CallFrame : public ApiTest {};

TEST_F(CallFrame, EveryExportBuildsItsRecordWithTheTableWordsAndParameters) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  // The context and the result serve all rows, which is why the row for free passes 0 instead of
  // one of them.
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    // Several rows pass values that the checks would refuse, such as object type 7 or control flag
    // 5, yet each record has to be executed. The reset above turns checking on, so this line must
    // follow it.
    zav_test::SetChecking(false);
    c.call(context, result);
    const auto records = zav_test::Records();
    // Stops the test if a call built no record or more than one, since the comparisons below read
    // the first.
    ASSERT_EQ(records.size(), 1u);
    const auto& record = records.front();
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.operationCode, c.code);
    EXPECT_EQ(record.countWord, c.count_word);
    // The options word is the same for all exports, so it is written here and not in the table.
    EXPECT_EQ(record.options, 0x12000041);
    EXPECT_TRUE(record.callbackRegistered);
    EXPECT_TRUE(record.executed);
    EXPECT_TRUE(record.freed);
    // For the inquire dialog form 0x20005 & 0xFFFF gives 5; the upper half is covered by the
    // comparison of the whole word above.
    EXPECT_EQ(static_cast<int64_t>(record.parameters.size()), c.count_word & 0xFFFF);
    for (const Param& expected : c.params) {
      SCOPED_TRACE(expected.number);
      // Guards the access below: parameter 7 sits at index 6, so a record with fewer than seven
      // entries would be read past its end.
      ASSERT_LE(expected.number, static_cast<int64_t>(record.parameters.size()));
      const auto& actual = record.parameters[static_cast<size_t>(expected.number - 1)];
      EXPECT_EQ(actual.number, expected.number);
      EXPECT_EQ(actual.kind, expected.kind);
      if (expected.type != kAny) {
        EXPECT_EQ(actual.type, expected.type);
      }
      if (expected.direction != kAny) {
        EXPECT_EQ(actual.direction, expected.direction);
      }
    }
    EXPECT_EQ(zav_test::PopMismatches(), 0);
  }
}

TEST_F(CallFrame, CalculateListsBothContextTypesForItsFirstParameter) {
  const int64_t result = NewResult();
  zav_test::SetChecking(false);
  // The context is 0 here, which shows that the listed types belong to the parameter and do not
  // depend on the object given.
  ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
  const auto record = LastRecord();
  // LastRecord returns an empty record when none was captured, so this catches that case before
  // the first parameter is read.
  ASSERT_FALSE(record.parameters.empty());
  // These are the object types of a contour and a crest context. The comparison covers their order
  // too.
  EXPECT_EQ(record.parameters[0].listedTypes, (std::vector<int64_t>{0x28000001, 0x28000002}));
}

TEST_F(CallFrame, DirectPathSendsEnterAndLeaveAndBuildsNoRecord) {
  zav_test::SetDirectPath(true);
  int64_t id = 0;
  const int64_t returned = ZedgeAlloc(kSystem, Z_CONTOUR, 5, &id);  // no checks: the flag is not looked at
  owned_.push_back(id);
  EXPECT_NE(returned, 0);
  EXPECT_EQ(id, returned);
  EXPECT_TRUE(zav_test::Records().empty());
  EXPECT_EQ(zav_test::EnterCount(), 1);
  EXPECT_EQ(zav_test::LeaveCount(), 1);
  const auto controls = zav_test::Controls();
  // Item 6 has to open the list and item 7 to close it. The lower bound of two leaves room for
  // controls sent between them.
  ASSERT_GE(controls.size(), 2u);
  EXPECT_EQ(controls.front().item, 6);
  EXPECT_FALSE(controls.front().onRecord);
  EXPECT_EQ(controls.back().item, 7);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(CallFrame, RecordPathRegistersTheCallbackBeforeTheFirstPush) {
  const int64_t context = NewContext();
  // Making the context was a call of its own with its own controls; without this reset the first
  // entry could come from there.
  zav_test::ResetPlatform();
  ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 40.0);
  const auto controls = zav_test::Controls();
  ASSERT_FALSE(controls.empty());
  // Item 30 must be the very first control and must be addressed to the record, so a control sent
  // ahead of it makes the test fail.
  EXPECT_EQ(controls.front().item, 30);
  EXPECT_TRUE(controls.front().onRecord);
}

TEST_F(CallFrame, FailedRecordBuilderPushesAndExecutesNothingAndReports) {
  const int64_t context = NewContext();
  double before = 0.0;
  // Reads the reference value before the reset, so that this call's record is gone when the list
  // is expected to be empty.
  ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &before);
  zav_test::ResetPlatform();
  // Only the allocation below meets the failure; the inquiry after it has to work normally.
  zav_test::FailRecordBuilds(0, 1);
  int64_t id = 77;
  EXPECT_EQ(ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, &id), 0);
  // With no record there is nothing to execute, so the caller's variable keeps its 77 while the
  // return value is 0.
  EXPECT_EQ(id, 77);
  EXPECT_TRUE(ReportedOnce(31001, L"Not enough memory.", L"Cannot allocate the call record."));
  EXPECT_TRUE(zav_test::Records().empty());
  EXPECT_EQ(zav_test::PopMismatches(), 0);
  // The next call builds its record again.
  double after = 0.0;
  // Repeats the first inquiry. An equal value shows that the failed build left nothing behind that
  // disturbs the next record.
  ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &after);
  EXPECT_EQ(after, before);
}

TEST_F(CallFrame, IsValueOneCallbackStoresAndAnswersWhetherTheValueIsOne) {
  bool flag = false;
  EXPECT_EQ(api::IsValueOneCallback(1, &flag), 1);
  EXPECT_TRUE(flag);
  // The flag is true from the call before, so finding it false afterwards proves that the callback
  // stores a negative answer as well.
  EXPECT_EQ(api::IsValueOneCallback(2, &flag), 0);
  EXPECT_FALSE(flag);
  // With nowhere to store the answer the callback returns 0, even though the value is 1.
  EXPECT_EQ(api::IsValueOneCallback(1, nullptr), 0);
}

// Collects the modes that ProbeRounding is given while implementations run. It is emptied before
// each round of calls, so its size is the number of probes in that round.
std::vector<int> g_probed_modes;
void ProbeRounding(int mode) { g_probed_modes.push_back(mode); }

TEST_F(CallFrame, ImplementationsRunRoundingToNearestAndGiveTheCallersModeBack) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  call_frame_testing::SetRoundingProbe(ProbeRounding);
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    zav_test::SetDirectPath(direct);
    // Rounding to nearest is left out of the list: with a caller already in that mode, a missing
    // switch or a missing restore would go unnoticed.
    for (int caller_mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      g_probed_modes.clear();
      // A mode that cannot be set would make the rest of the round meaningless, so the test stops
      // here.
      ASSERT_EQ(std::fesetround(caller_mode), 0);
      double value = 0.0;
      ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 2.5);
      ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
      ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &value, nullptr);
      // This result keeps no images, so the checked path refuses the call for want of a context.
      // The probe must be reached all the same, and reports are not looked at in this test.
      ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
      ZedgeMask(context, 0, Z_DEFAULT);
      // The mode is read first and then put back to nearest before any expectation runs, so that
      // the test framework and the following code do not work under the caller's mode.
      const int after = std::fegetround();
      std::fesetround(FE_TONEAREST);
      EXPECT_EQ(after, caller_mode);
      // Five exports are called in a round and each must be probed once, on the direct path as on
      // the record path. Without this count an empty list would satisfy the loop below.
      EXPECT_EQ(g_probed_modes.size(), 5u);
      for (int mode : g_probed_modes) EXPECT_EQ(mode, FE_TONEAREST);
    }
  }
  // Removes the probe so that calls in later tests do not go on adding to g_probed_modes.
  call_frame_testing::SetRoundingProbe(nullptr);
}

}  // namespace

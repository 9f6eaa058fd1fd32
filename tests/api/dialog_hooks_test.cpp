// The interactive-dialog hooks: the marker on the record path, the twin's dialog-form
// checks, and the dialog opened only after a record that executed without error.
#include <filesystem>
#include <tuple>

#include "api_test_support.h"
#include "framework/registry_files.h"

namespace {

// Calls the edge functions in their dialog forms and checks which dialog opened, which record was
// sent and which errors were reported. The Show functions defined here stand where the dialogs
// would be and append their arguments to one global list, which the fixture empties before each
// test. The tests compare that list with the records and errors kept by the test platform, with
// the setting on, off or read from registry files, and on the direct path.
struct OpenedDialog {
  const char* which;
  int64_t first;
  int64_t second;
  int64_t third;
  bool operator==(const OpenedDialog& other) const {
    // The labels are C strings, so they are compared through std::string; a plain == would compare
    // the pointers.
    return std::string(which) == other.which && first == other.first && second == other.second && third == other.third;
  }
};
// Global because the Show functions are free functions with no fixture to write to. Entries stay
// in call order, which the expected lists rely on.
std::vector<OpenedDialog> g_opened;

}  // namespace

// The dialogs' entry points, observed here in place of the dialogs.
void ShowEdgeControlDialog(int64_t id, int64_t page) { g_opened.push_back({"control", id, page, 0}); }
void ShowEdgeInquireDialog(int64_t id, int64_t page) { g_opened.push_back({"inquire", id, page, 0}); }
void ShowEdgeMaskDialog(int64_t id, int64_t flag) { g_opened.push_back({"mask", id, flag, 0}); }
void ShowEdgeSelectDialog(int64_t result, int64_t flag) { g_opened.push_back({"select", result, flag, 0}); }
// The one dialog with three arguments; the others store 0 as third, so that one entry type and one
// comparison serve them all.
void ShowEdgeResultsDialog(int64_t system, int64_t result, int64_t index) {
  g_opened.push_back({"results", system, result, index});
}

namespace {

class DialogHooks : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    g_opened.clear();
  }
};

TEST_F(DialogHooks, DialogFormsOpenTheirDialogsAfterTheRecord) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  zav_test::ResetPlatform();
  // Z_DEFAULT is one of the two values that a control of type 0 accepts as a dialog request; other
  // values are refused.
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  ZedgeControlInt64(context, 0, 0);
  ZedgeInquire(context, 0, nullptr);
  ZedgeMask(context, 0, 0);
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  ZedgeGetResult(result, 0, 0, nullptr, nullptr);
  // Some arguments are not taken from the call: the inquiry opens on page 1 while the controls
  // open on page 0, and the results dialog gets 0x7F000003 ahead of the result.
  const std::vector<OpenedDialog> expected = {{"control", context, 0, 0}, {"control", context, 0, 0},
                                              {"inquire", context, 1, 0}, {"mask", context, 0, 0},
                                              {"select", result, 0, 0},   {"results", 0x7F000003, result, 0}};
  EXPECT_EQ(g_opened, expected);
  EXPECT_TRUE(zav_test::Errors().empty());
  // The twins leave the work to the dialogs: the control did not reach the context.
  EXPECT_TRUE(zav_test::Notices().empty());
  const auto records = zav_test::Records();
  ASSERT_EQ(records.size(), 6u);
  // The marker counts as one more parameter and also sets the upper half of the word. A plain
  // control has count word 3; in dialog form it has 4 in the lower half and 1 in the upper,
  // 0x10004. The inquiry has 2 in the upper half.
  EXPECT_EQ(records[0].countWord, 0x10004);
  EXPECT_EQ(records[2].countWord, 0x20005);
  EXPECT_EQ(records[3].countWord, 0x10004);
  EXPECT_EQ(records[4].countWord, 0x10007);
  EXPECT_EQ(records[5].countWord, 0x10006);
  // The marker comes last in each record, and its value is 1 even where the upper half of the
  // count word is 2.
  for (const auto& record : records) {
    const auto& marker = record.parameters.back();
    EXPECT_EQ(marker.kind, ZAV_KIND_NUMBER);
    EXPECT_EQ(marker.value, 1);
  }
}

// Each call is a dialog form with one argument that the form does not allow: a value of 5.0, a
// mask, a criterion of 5 and a result pointer. The texts are expected in call order.
TEST_F(DialogHooks, RefusedDialogFormsReportAndOpenNothing) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId mask = ZavBufferAlloc2d(kSystem, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  zav_test::ResetPlatform();
  double value = 0.0;
  ZedgeControlDouble(context, 0, 5.0);
  ZedgeMask(context, mask, 0);
  ZedgeSelect(result, 0, 5, 0, 0.0, 0.0);
  ZedgeGetResult(result, 0, 0, &value, nullptr);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{
                L"Control Value must be Z_DEFAULT or Z_NULL with Interactive Dialogs.",
                L"MaskImageId value must be set to Z_NULL in Interactive Dialogs.",
                L"SelectCriterion, Condition, Param1 and Param2 values must be set to Z_NULL in Interactive Dialogs.",
                L"Result pointer must be NULL with interactive dialogs."}));
  ZavBufferFree(mask);
}

TEST_F(DialogHooks, SettingOffSendsTheTriggerValueToTheImplementation) {
  const int64_t context = NewContext();
  // With the setting off, type 0 is an ordinary control type: the record carries no marker, and
  // the implementation itself refuses the type.
  dialog_hooks_testing::SetInteractiveDialogSetting(0);
  zav_test::ResetPlatform();
  ZedgeControlDouble(context, 0, 0.0);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_EQ(LastRecord().countWord, 3);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid control type for a context."));
}

TEST_F(DialogHooks, MachineRegistrySettingSwitchesTheDialogs) {
  const int64_t context = NewContext();
  RegistryFiles files;
  const std::string general =
      "[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\Controls\\General]\n";
  struct Case {
    const char* what;
    std::string machine;
    std::string user;
    bool opens;
  };
  const Case cases[] = {
      {"no registry files", "", "", true},
      {"off", general + "\"UseInteractiveDialogs\"=dword:00000000\n", "", false},
      {"on", general + "\"UseInteractiveDialogs\"=dword:00000001\n", "", true},
      {"any non-zero value", general + "\"UseInteractiveDialogs\"=dword:00000007\n", "", true},
      {"off as text is not taken", general + "\"UseInteractiveDialogs\"=\"0\"\n", "", true},
      {"off for the user only", "", "[HKEY_CURRENT_USER" + general.substr(general.find('\\')), true},
      // A machine file that does not parse reads as empty: the default, and one report.
      {"unparseable", general + "\"UseInteractiveDialogs\"=dword:0x0\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files go first, so that a row with an empty text runs without that file instead of with
    // the one from the row before.
    std::filesystem::remove(files.MachineFile());
    std::filesystem::remove(files.UserFile());
    if (!c.machine.empty()) RegistryFiles::Write(files.MachineFile(), c.machine);
    // The user text is only the key line, made from the machine key by replacing its root; the
    // value that switches the dialogs off is added here.
    if (!c.user.empty()) RegistryFiles::Write(files.UserFile(), c.user + "\"UseInteractiveDialogs\"=dword:0\n");
    zav_test::ResetPlatform();
    g_opened.clear();
    ZedgeControlDouble(context, 0, 0.0);
    if (c.opens) {
      EXPECT_EQ(g_opened, (std::vector<OpenedDialog>{{"control", context, 0, 0}}));
      EXPECT_EQ(LastRecord().countWord, 0x10004);
      const auto errors = zav_test::Errors();
      // The row is recognised by its label, so a change to the label in the table must be made
      // here too.
      if (std::string(c.what) == "unparseable") {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 1009);
      } else {
        EXPECT_TRUE(errors.empty());
      }
    } else {
      EXPECT_TRUE(g_opened.empty());
      EXPECT_EQ(LastRecord().countWord, 3);
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid control type for a context."));
    }
  }
}

// The calls that open dialogs on the record path leave neither a dialog nor a record here.
TEST_F(DialogHooks, DirectPathNeverOpensADialog) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  zav_test::SetDirectPath(true);
  ZedgeControlDouble(context, 0, 0.0);
  ZedgeInquire(context, 0, nullptr);
  ZedgeGetResult(result, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(g_opened.empty());
  EXPECT_TRUE(zav_test::Records().empty());
}

}  // namespace

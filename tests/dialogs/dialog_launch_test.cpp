// The launch: which calls open which dialog, Cancel undoing the control dialog through the
// stream backup, one dialog at a time across threads, no display.
#include <atomic>
#include <thread>

#include "dialog_test_support.h"
#include "dialogs/control_layout.h"
#include "dialogs/host_dialog.h"

namespace {

using winui_test::Driver;

// Checks what each library call opens and what it leaves behind. A script is queued, the call
// opens the dialog and runs it, and the checks after the call look at the context, the captured
// errors and the scripts still pending. Values seen inside the dialog are copied to outer
// variables, because the shared state is null again once the dialog has closed. A second dialog is
// refused while one is open, on the same thread or on another.
constexpr int kFilterType = 2025;
constexpr int kAccuracy = 2046;

class DialogLaunch : public DialogTest {};

TEST_F(DialogLaunch, OkKeepsTheEditsCancelRestoresTheContext) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, 106, 4);  // accuracy Very high before the dialog
  // The OK pass comes first and has to undo its own edits, since both passes share one context.
  for (const int close_with : {winui::IDOK, winui::IDCANCEL}) {
    SCOPED_TRACE(close_with);
    std::wstring title;
    winui_test::PushScript([&](Driver& driver) {
      title = driver.dialog().Title();
      ASSERT_TRUE(driver.SelectText(kFilterType, L"Sobel"));
      ASSERT_TRUE(driver.SelectText(kAccuracy, L"Disable"));
      // Read while the dialog is still open: the edits are already in the context, so Cancel has
      // to restore the old values and cannot just drop pending ones.
      EXPECT_EQ(Setting(context, 1046), static_cast<double>(0x900007)) << "the page writes at once";
      EXPECT_TRUE(driver.Click(close_with));
    });
    ZedgeControlDouble(context, 0, Z_DEFAULT);
    EXPECT_EQ(title, L"Edge Control");
    EXPECT_EQ(winui_test::PendingScripts(), 0);
    if (close_with == winui::IDOK) {
      EXPECT_EQ(Setting(context, 1046), static_cast<double>(0x900007));
      EXPECT_EQ(Setting(context, 106), -9999.0);
      // Puts the context back to its starting point; otherwise the Cancel pass would begin with
      // the edits already in place and prove nothing.
      ZedgeControlDouble(context, 1046, Z_DEFAULT);
      ZedgeControlDouble(context, 106, 4);
    } else {
      // Compared with a new context, so the test does not fix the library's default filter as a
      // number.
      EXPECT_EQ(Setting(context, 1046), Setting(NewContext(), 1046));
      EXPECT_EQ(Setting(context, 106), 4.0);
    }
    EXPECT_EQ(GetInteractiveState(), nullptr);
  }
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(DialogLaunch, InquireDialogHidesCancelAndChangesNothing) {
  const int64_t context = NewContext();
  // All start as true, the opposite of what is expected, so a script that never ran fails the
  // checks.
  bool cancel_visible = true, calculate_enabled = true, post_enabled = true, filter_enabled = true;
  bool tabs_visible = true;
  winui_test::PushScript([&](Driver& driver) {
    EXPECT_EQ(driver.dialog().Title(), L"Edge Inquire");
    cancel_visible = driver.Visible(winui::IDCANCEL);
    tabs_visible = driver.Visible(COkCancelInteractiveDialog::kTabs);
    calculate_enabled = driver.Enabled(2000);
    post_enabled = driver.Enabled(2001);
    filter_enabled = driver.Enabled(kFilterType);
    // The combo is disabled, so the driver refuses the selection and the context is left alone.
    EXPECT_FALSE(driver.Select(kFilterType, 4));
  });
  ZedgeInquire(context, 0, nullptr);
  EXPECT_FALSE(cancel_visible);
  EXPECT_FALSE(tabs_visible);
  EXPECT_FALSE(calculate_enabled);
  EXPECT_FALSE(post_enabled);
  EXPECT_FALSE(filter_enabled);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(DialogLaunch, SettingOffOpensNothing) {
  // TearDown sets this back to -1 for the tests that follow.
  dialog_hooks_testing::SetInteractiveDialogSetting(0);
  const int64_t context = NewContext();
  winui_test::PushScript([](Driver&) { ADD_FAILURE() << "a dialog opened"; });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  // The script is still queued, which shows that the call opened no dialog.
  EXPECT_EQ(winui_test::PendingScripts(), 1);
}

TEST_F(DialogLaunch, WithoutDisplayOrDriverTheDialogClosesAsCancelAndSaysSo) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, 106, 4);
  // No script is queued and the fixture has unset the display variables, so nothing can run the
  // dialog. The call must return by itself, leaving the accuracy at 4.
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_EQ(Setting(context, 106), 4.0);
  EXPECT_EQ(GetInteractiveState(), nullptr);
  const auto errors = zav_test::Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, 35002);
  EXPECT_EQ(errors[0].category, L"Display error");
  // Refusing again works the same: nothing was left published.
  zav_test::ResetPlatform();
  ZedgeInquire(context, 0, nullptr);
  EXPECT_EQ(zav_test::Errors().size(), 1u);
}

TEST_F(DialogLaunch, OneDialogAtATimeAcrossThreads) {
  const int64_t context = NewContext();
  const int64_t other = NewContext();
  // The flags order the threads: open lets the second thread start once the dialog is up, and
  // tried lets the script go on once the refusal has been recorded.
  std::atomic<bool> open{false}, tried{false};
  // Plain variables are enough here: the second thread writes them, and they are read after its
  // join.
  int64_t refused_code = -1;
  std::wstring refused_category, refused_detail;
  winui_test::PushScript([&](Driver& driver) {
    open = true;
    // Holds the dialog open, still pumping messages, until the other thread has made its attempt.
    driver.PumpUntil([&] { return tried.load(); });
    // Nested on the dialog's own thread: refused too.
    zav_test::ResetPlatform();
    ZedgeControlDouble(other, 0, Z_DEFAULT);
    const auto errors = zav_test::Errors();
    EXPECT_EQ(errors.size(), 1u);
    // EXPECT does not stop the script, so the size is tested again before the first element is
    // used.
    if (!errors.empty()) {
      EXPECT_EQ(errors[0].code, 35001);
    }
    driver.Click(winui::IDOK);
  });
  std::thread first([&] { ZedgeControlDouble(context, 0, Z_DEFAULT); });
  while (!open) std::this_thread::yield();
  std::thread second([&] {
    ZedgeControlDouble(other, 0, Z_DEFAULT);
    // Asked on the thread whose call was refused, before anything else can replace its current
    // error.
    refused_code = ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr);
    // Copied before tried is set, because the script then resets the platform and with it the
    // captured errors.
    for (const auto& e : zav_test::Errors()) {
      if (e.code == 35001) {
        refused_category = e.category;
        refused_detail = e.detail;
      }
    }
    // Must come last: it releases the script, which closes the first dialog.
    tried = true;
  });
  second.join();
  first.join();
  EXPECT_EQ(refused_code, 35001);
  EXPECT_EQ(refused_category, L"Thread error");
  EXPECT_EQ(refused_detail, L"It is impossible to show interactives dialogs in differents threads.");
  // Once the first closed, another thread may open one.
  bool opened = false;
  winui_test::PushScript([&](Driver&) { opened = true; });
  std::thread third([&] { ZedgeInquire(other, 0, nullptr); });
  third.join();
  EXPECT_TRUE(opened);
}

TEST_F(DialogLaunch, PrivateResultGoesWithTheDialogTheCallersResultStays) {
  const int64_t context = NewContext();
  int64_t private_result = 0;
  winui_test::PushScript([&](Driver& driver) {
    auto* host = dynamic_cast<COkCancelInteractiveDialog*>(&driver.dialog());
    // Only the id is kept, since the document is gone when the call returns.
    private_result = dynamic_cast<CDoc*>(host->PageView()->GetDocument())->result;
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  ASSERT_NE(private_result, 0);
  // Clears earlier reports, so an error found below can only come from the inquiry about the freed
  // result.
  zav_test::ResetPlatform();
  ZedgeInquire(private_result, 1101 + static_cast<int64_t>(Z_TYPE_INT64), nullptr);
  EXPECT_FALSE(zav_test::Errors().empty()) << "the private result was freed";

  // The fixture owns this result and frees it in TearDown, so it must outlive the dialog.
  const int64_t result = NewResult();
  std::wstring title;
  bool cancel_visible = true;
  winui_test::PushScript([&](Driver& driver) {
    title = driver.dialog().Title();
    cancel_visible = driver.Visible(winui::IDCANCEL);
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_EQ(title, L"Edge Select");
  EXPECT_FALSE(cancel_visible);
  // (The results pane's probe of an uncalculated result reports the features it lacks.)
  zav_test::ResetPlatform();
  int64_t system = 0;
  // The same inquiry that failed for the private result succeeds here.
  ZedgeInquire(result, 1101 + static_cast<int64_t>(Z_TYPE_INT64), &system);
  EXPECT_TRUE(zav_test::Errors().empty()) << "the caller's result lives on";
}

TEST_F(DialogLaunch, MaskDialogKeepsItsChangesOnCancel) {
  const int64_t context = NewContext();
  std::wstring title;
  winui_test::PushScript([&](Driver& driver) {
    title = driver.dialog().Title();
    // Changes the context while the dialog is open. Cancel would undo this in the control dialog;
    // the mask dialog restores nothing, so the 4 remains.
    ZedgeControlDouble(context, 106, 4);
    driver.Click(winui::IDCANCEL);
  });
  ZedgeMask(context, 0, 0);
  EXPECT_EQ(title, L"Edge Mask");
  EXPECT_EQ(Setting(context, 106), 4.0);
}

}  // namespace

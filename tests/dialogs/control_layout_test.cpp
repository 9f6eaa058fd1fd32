// The control dialog's layout: the Calculate and Post-Calculate buttons with their enable
// rules and the stop button, the information fields after a calculation.
#include <regex>

#include "dialog_test_support.h"
#include "dialogs/control_layout.h"

namespace {

using winui_test::Driver;

// Drives the live control dialog from scripts. Each case queues a script and then makes the
// library call that opens the dialog, so the checks on buttons and fields sit inside the lambda. A
// script puts an image into the shared interactive state, clicks Calculate and pumps messages
// until the worker's done flag is set, and only then reads results. The same state carries the
// stop request and the display pointer that the enable rules depend on.
constexpr int kCalculate = 2000;
constexpr int kPostCalculate = 2001;
constexpr int kGeneralPage = 2035;

class ControlLayout : public DialogTest {
 protected:
  // Pumps messages instead of blocking: the worker waits for this thread to handle its first
  // message, so a plain wait on the flag would never end. Call it after each click that starts a
  // run, before reading any result.
  static bool WaitIdle(Driver& driver) {
    return driver.PumpUntil([] { return GetInteractiveState()->worker_done.load(); });
  }
  // Copies each wide character into one char, which is enough for the digits, blanks and "ms" that
  // the narrow regexes look at.
  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
};

TEST_F(ControlLayout, CalculateFillsTheInformationFields) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(64, 48);
  winui_test::PushScript([&](Driver& driver) {
    // Before any calculation.
    EXPECT_EQ(driver.Text(2014), L"Contour");
    EXPECT_EQ(driver.Text(2020), L"0");
    EXPECT_EQ(driver.Text(2021), L"0");
    EXPECT_EQ(driver.Text(2016), L"----");
    EXPECT_EQ(driver.Text(2017), L" 0.00 ms");
    EXPECT_FALSE(driver.Enabled(kPostCalculate));
    EXPECT_EQ(driver.ToolTip(kCalculate), L"ZedgeCalculate (...)");
    ShowImage(image, L"rectangle.pgm");
    // A fatal failure here leaves only the lambda; the code after the opening call still runs.
    ASSERT_TRUE(driver.Click(kCalculate));
    ASSERT_TRUE(WaitIdle(driver));
    EXPECT_NE(driver.Text(2020), L"0");
    EXPECT_NE(driver.Text(2021), L"0");
    EXPECT_EQ(driver.Text(2016), L"rectangle.pgm");
    // The number may have blanks before it and must have two decimals, so the initial " 0.00 ms"
    // has this form too.
    EXPECT_TRUE(std::regex_match(Narrow(driver.Text(2017)), std::regex(R"( *[0-9]+\.[0-9]{2} ms)")))
        << Narrow(driver.Text(2017));
    EXPECT_TRUE(std::regex_match(Narrow(driver.Text(2018)), std::regex(R"( *[0-9]+\.[0-9]{2})")));
    EXPECT_EQ(driver.Text(kCalculate), L"Calculate");
    EXPECT_TRUE(driver.Enabled(kPostCalculate));
    EXPECT_TRUE(driver.Enabled(winui::IDOK));
    driver.Click(winui::IDOK);
  });
  // The call returns after the dialog has closed, so the locals captured by reference outlive the
  // script.
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  // The results pane's refill probes every feature, and a feature the context did not ask
  // for answers "no result"; those reports are the probe's own. Nothing else is reported.
  for (const zav_test::CapturedError& error : zav_test::Errors()) {
    EXPECT_EQ(error.operation, L"ZedgeGetResult");
    EXPECT_EQ(error.detail, L"No result available for this operation.");
  }
}

TEST_F(ControlLayout, WhileBusyCalculateStopsAndNothingCloses) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(64, 48);
  winui_test::PushScript([&](Driver& driver) {
    ShowImage(image);
    ASSERT_TRUE(driver.Click(kCalculate));
    // The worker waits for this thread to handle its first message: still busy here.
    EXPECT_EQ(driver.Text(kCalculate), L"* Stop *");
    // The button stays enabled during a run because it is also the way to stop it.
    EXPECT_TRUE(driver.Enabled(kCalculate));
    EXPECT_FALSE(driver.Enabled(kPostCalculate));
    EXPECT_FALSE(driver.Enabled(winui::IDOK));
    EXPECT_FALSE(driver.Enabled(winui::IDCANCEL));
    EXPECT_FALSE(driver.Within(kGeneralPage).Enabled(2025)) << "no setting changes under a calculation";
    // A click on a disabled button is refused and returns false, so the dialog stays open.
    EXPECT_FALSE(driver.Click(winui::IDOK));
    ASSERT_TRUE(driver.Click(kCalculate));  // "* Stop *": stops, starts nothing
    EXPECT_TRUE(GetInteractiveState()->stop_requested.load());
    // A stopped run sets the done flag too, so the same wait serves both endings.
    ASSERT_TRUE(WaitIdle(driver));
    EXPECT_EQ(driver.Text(2020), L"0") << "the stopped calculation found nothing";
    EXPECT_TRUE(driver.Within(kGeneralPage).Enabled(2025));
    // A new run clears the request and finds the edges.
    ASSERT_TRUE(driver.Click(kCalculate));
    ASSERT_TRUE(WaitIdle(driver));
    EXPECT_NE(driver.Text(2020), L"0");
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
}

TEST_F(ControlLayout, PostCalculateNeedsTheSavedImagesAfterAThresholdModeChange) {
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    // A new context for each pass keeps the saved-image settings of one pass out of the other.
    const int64_t context = NewContext();
    if (saved) {
      // Written before the dialog opens; these three settings are the only difference between the
      // two passes.
      for (const int64_t save : {11, 12, 13}) ZedgeControlDouble(context, save, -9997.0);
    }
    const int64_t image = NewScene(64, 48);
    winui_test::PushScript([&](Driver& driver) {
      ShowImage(image);
      ASSERT_TRUE(driver.Click(kCalculate));
      ASSERT_TRUE(WaitIdle(driver));
      ASSERT_TRUE(driver.Enabled(kPostCalculate));
      ASSERT_TRUE(driver.Within(kGeneralPage).SelectText(2042, L"Low"));
      // The mode change alone turns the button off in the first pass and leaves it on in the
      // second.
      EXPECT_EQ(driver.Enabled(kPostCalculate), saved);
      if (saved) {
        ASSERT_TRUE(driver.Click(kPostCalculate));
        ASSERT_TRUE(WaitIdle(driver));
        // Shows that the click started a post-calculation and was not taken as a request to stop.
        EXPECT_FALSE(GetInteractiveState()->stop_requested.load());
      }
    });
    ZedgeControlDouble(context, 0, Z_DEFAULT);
  }
}

TEST_F(ControlLayout, PostCalculateStaysOffForAnotherImageAndForColourCrest) {
  const int64_t contour = NewContext();
  const int64_t first = NewScene(64, 48);
  // The shared state keeps only a pointer to this display, so it is declared outside the script to
  // outlive the dialog.
  InteractiveDisplay other_display;
  winui_test::PushScript([&](Driver& driver) {
    ShowImage(first);
    ASSERT_TRUE(driver.Click(kCalculate));
    ASSERT_TRUE(WaitIdle(driver));
    EXPECT_TRUE(driver.Enabled(kPostCalculate));
    // The image tab shows another image and tells the layout.
    GetInteractiveState()->display = &other_display;
    // Changing the pointer notifies nobody; the message makes the layout apply its enable rules
    // again before the next check.
    winui::SendMessage(driver.Find(2063), kImageChangedMessage, 0, 0);
    EXPECT_FALSE(driver.Enabled(kPostCalculate));
    EXPECT_FALSE(driver.Click(kPostCalculate));
  });
  ZedgeControlDouble(contour, 0, Z_DEFAULT);

  const int64_t crest = NewContext(Z_CREST);
  // Three bands make this a colour image; the other scenes use the default of one band.
  const int64_t colour = NewScene(64, 48, 3);
  winui_test::PushScript([&](Driver& driver) {
    EXPECT_EQ(driver.Text(2014), L"Crest");
    ShowImage(colour);
    ASSERT_TRUE(driver.Click(kCalculate));
    ASSERT_TRUE(WaitIdle(driver));
    // The calculation has finished here, as in the contour case above, yet the button stays off.
    EXPECT_FALSE(driver.Enabled(kPostCalculate));
  });
  ZedgeControlDouble(crest, 0, Z_DEFAULT);
}

TEST_F(ControlLayout, InquireDialogKeepsBothButtonsOffWithAnImage) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(32, 32);
  winui_test::PushScript([&](Driver& driver) {
    ShowImage(image);
    // Without the message the buttons might be off merely because the layout had not yet heard of
    // the image.
    winui::SendMessage(driver.Find(2063), kImageChangedMessage, 0, 0);
    EXPECT_FALSE(driver.Enabled(kCalculate));
    EXPECT_FALSE(driver.Enabled(kPostCalculate));
  });
  ZedgeInquire(context, 0, nullptr);
}

}  // namespace

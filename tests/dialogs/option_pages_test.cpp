// The option pages of "Edge Control" through the test driver on a real context: each
// entry writes its value, typed values are repaired, enable rules, crest lists, tooltips,
// tab switches rebuilding the pages.
#include <algorithm>

#include "dialog_test_support.h"

namespace {

using winui_test::Driver;

// Page ids and control ids overlap: 2037 and 2038 are pages here and also combos on the save page.
// Controls are therefore looked up through Within(page), not from the dialog as a whole.
constexpr int kGeneralPage = 2035;
constexpr int kEdgePage = 2038;
constexpr int kSavePage = 2037;
constexpr int kOptionTabs = 2023;

// Shared base of the page tests. OnPage queues a script, then opens the dialog with control type
// 0. The script runs while that call is in progress, so it can compare the controls with the
// context before OK is clicked.
class OptionPages : public DialogTest {
 protected:
  // Runs the script in "Edge Control" on the context, on the page of the given tab.
  void OnPage(int64_t context, int tab, int page_id, const std::function<void(Driver&)>& script) {
    // Set after the script returns, so it proves that the page was reached. A failed ASSERT inside
    // script leaves only that lambda, and ran still becomes true; a failed ASSERT in the outer
    // lambda leaves it false.
    bool ran = false;
    winui_test::PushScript([&](Driver& driver) {
      if (tab != 0) {
        ASSERT_TRUE(driver.SelectTab(kOptionTabs, tab));
      }
      ASSERT_TRUE(driver.Exists(page_id));
      Driver page = driver.Within(page_id);
      script(page);
      ran = true;
      driver.Click(winui::IDOK);
    });
    ZedgeControlDouble(context, 0, Z_DEFAULT);
    EXPECT_TRUE(ran);
  }
  static int Selected(Driver& page, int id) { return page.FindAs<winui::ComboBox>(id)->GetCurSel(); }
};

// One combo and the control type its entries write. values[i] belongs to list entry i, so the
// order must follow the list on the page.
struct ListCombo {
  int id;
  int64_t control_type;
  std::vector<double> values;  // entry by entry
};

TEST_F(OptionPages, EveryGeneralEntryWritesItsValue) {
  const double d = Z_DEFAULT;
  // Entry 0 is Default throughout and writes Z_DEFAULT itself. The values -9999.0 and -9997.0 are
  // those that the Disable and Enable entries write in the later tests.
  const std::vector<ListCombo> combos = {
      {2025, 1046, {d, 2050, 0x90000A, 0x900008, 0x900007, 0x900009}},
      {2064, 70, {d, -9999.0, -9997.0}},
      {2046, 106, {d, -9999.0, 3, 4}},
      {2181, 4096, {d, 1, 3}},
      {2049, 10, {d, 4001, 4000}},
      {2063, 888, {d, -9999.0, -9997.0}},
      {2042, 33, {d, -9999.0, 1, 2, 3, 4, 21}},
      {2048, 3000, {d, 31, 20, 25}},
  };
  const int64_t context = NewContext();
  OnPage(context, 0, kGeneralPage, [&](Driver& page) {
    for (const ListCombo& combo : combos) {
      SCOPED_TRACE(combo.id);
      // Comparing the sizes first stops the index loop from running past the list, and makes an
      // added entry fail instead of going untested.
      ASSERT_EQ(page.Items(combo.id).size(), combo.values.size());
      for (size_t i = 0; i < combo.values.size(); ++i) {
        // The threshold type is enabled only while the mode is not user defined.
        if (combo.id == 2048) {
          // The loop over 2042 came just before and left that combo on its last entry, so the mode
          // is chosen again for each entry. Index 4 writes 3.
          ASSERT_TRUE(page.Select(2042, 4));
        }
        ASSERT_TRUE(page.Select(combo.id, static_cast<int>(i))) << i;
        EXPECT_EQ(Setting(context, combo.control_type), combo.values[i]) << i;
        // The refresh shows the entry again; Default shows the starred one.
        const int shown = Selected(page, combo.id);
        // Choosing Default does not leave the selection on the entry named Default: the refresh
        // moves it to the entry whose text carries the star. Only the other entries keep their own
        // index.
        if (i == 0) {
          EXPECT_NE(page.Items(combo.id)[static_cast<size_t>(shown)].find(L'*'), std::wstring::npos);
        } else {
          EXPECT_EQ(shown, static_cast<int>(i));
        }
      }
    }
  });
  EXPECT_TRUE(zav_test::Errors().empty());
}

// Text and setting are checked together, since a repair has to reach both: 150 is cut to 100,
// letters become 0, and 62.5 passes unchanged.
TEST_F(OptionPages, TypedValuesAreRepairedAtOnceAndWritten) {
  const int64_t context = NewContext();
  OnPage(context, 0, kGeneralPage, [&](Driver& page) {
    constexpr int kSmoothness = 2026;
    ASSERT_TRUE(page.Type(kSmoothness, L"150"));
    EXPECT_EQ(page.Text(kSmoothness), L"100");
    EXPECT_EQ(Setting(context, 108), 100.0);
    ASSERT_TRUE(page.Type(kSmoothness, L"a"));
    EXPECT_EQ(page.Text(kSmoothness), L"0");
    EXPECT_EQ(Setting(context, 108), 0.0);
    ASSERT_TRUE(page.Type(kSmoothness, L"62.5"));
    EXPECT_EQ(Setting(context, 108), 62.5);
    // Leaving the combo shows what the context holds.
    ASSERT_TRUE(page.KillFocus(kSmoothness));
    EXPECT_EQ(page.Text(kSmoothness), L"62.5");
    // "(Value)" writes nothing.
    ASSERT_TRUE(page.SelectText(kSmoothness, L"(Value)"));
    EXPECT_EQ(Setting(context, 108), 62.5);
    // The context still holds 62.5, so leaving the combo replaces the "(Value)" text with that
    // number.
    ASSERT_TRUE(page.KillFocus(kSmoothness));
    EXPECT_EQ(page.Text(kSmoothness), L"62.5");
  });
}

// The mode is switched there and back, because the rule has to work in both directions: the two
// value fields and the type are never enabled together.
TEST_F(OptionPages, UserDefinedThresholdsEnableTheValuesAndDisableTheType) {
  const int64_t context = NewContext();
  OnPage(context, 0, kGeneralPage, [&](Driver& page) {
    ASSERT_TRUE(page.SelectText(2042, L"User defined"));
    EXPECT_TRUE(page.Enabled(2044));
    EXPECT_TRUE(page.Enabled(2045));
    EXPECT_FALSE(page.Enabled(2048));
    ASSERT_TRUE(page.Type(2044, L"40"));
    EXPECT_EQ(Setting(context, 3002), 40.0);
    ASSERT_TRUE(page.SelectText(2042, L"Medium"));
    EXPECT_FALSE(page.Enabled(2044));
    EXPECT_FALSE(page.Enabled(2045));
    EXPECT_TRUE(page.Enabled(2048));
  });
}

// The same page is opened on a contour and a crest context. Controls differ in visibility,
// enabling and list contents; the filter list, for example, has six entries for the first and
// three for the second.
TEST_F(OptionPages, ContextKindShapesTheGeneralPage) {
  const int64_t contour = NewContext(Z_CONTOUR);
  OnPage(contour, 0, kGeneralPage, [&](Driver& page) {
    EXPECT_FALSE(page.Visible(2179));
    EXPECT_FALSE(page.Visible(2180));
    EXPECT_FALSE(page.Visible(2065)) << "the chaining method is never shown";
    EXPECT_TRUE(page.Enabled(2181));
    EXPECT_EQ(page.Items(2025).size(), 6u);
    EXPECT_EQ(page.ToolTip(2025), L"ZedgeControl (..., Z_FILTER_TYPE...)");
    EXPECT_EQ(page.ToolTip(2042), L"ZedgeControl (..., Z_THRESHOLD_MODE...)");
    // The magnitude list marks the context's own default.
    const int64_t magnitude_default = ZedgeInquire(contour, 0x301000000aLL, nullptr);
    const std::vector<std::wstring> items = page.Items(2049);
    // Each side is a yes or no, so the check holds whichever norm the library reports as its
    // default. The count below adds that exactly one entry ends in a star.
    EXPECT_EQ(items[1] == L"Square norm *", magnitude_default == 4001);
    EXPECT_EQ(items[2] == L"Norm *", magnitude_default == 4000);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const std::wstring& t) { return t.back() == L'*'; }), 1);
  });
  const int64_t crest = NewContext(Z_CREST);
  OnPage(crest, 0, kGeneralPage, [&](Driver& page) {
    EXPECT_TRUE(page.Visible(2179));
    EXPECT_FALSE(page.Enabled(2181)) << "a crest context has no angle accuracy";
    EXPECT_EQ(page.Items(2025), (std::vector<std::wstring>{L"Default", L"Shen *", L"Deriche"}));
    EXPECT_EQ(page.Items(2179), (std::vector<std::wstring>{L"Default", L"Black *", L"White", L"Any"}));
    EXPECT_EQ(page.ToolTip(2179), L"Z_FOREGROUND_VALUE");
    ASSERT_TRUE(page.SelectText(2179, L"White"));
    EXPECT_EQ(Setting(crest, 4), 128.0);
  });
}

// Out-of-range input is not treated alike on this page: a scale of 0 falls back to the default
// 1.0, while an angle of 400 is cut to its upper limit, 360.
TEST_F(OptionPages, EdgeOptionsValuesAndRepairs) {
  const int64_t context = NewContext();
  OnPage(context, 2, kEdgePage, [&](Driver& page) {
    constexpr int kScale = 2085, kAngle = 2059, kTimeout = 2083;
    ASSERT_TRUE(page.Type(kScale, L"0"));
    EXPECT_EQ(Setting(context, 58), 1.0) << "a scale below its minimum writes the default";
    // The scale text is compared only after the focus has left, when the combo shows what the
    // context holds, written as "1.0".
    ASSERT_TRUE(page.KillFocus(kScale));
    EXPECT_EQ(page.Text(kScale), L"1.0");
    ASSERT_TRUE(page.Type(kAngle, L"400"));
    EXPECT_EQ(page.Text(kAngle), L"360");
    EXPECT_EQ(Setting(context, 45), 360.0);
    ASSERT_TRUE(page.Type(kTimeout, L"250"));
    EXPECT_EQ(Setting(context, 2077), 250.0);
    // The star is part of the entry's text, so it has to be given when selecting by text.
    ASSERT_TRUE(page.SelectText(kTimeout, L"Disable *"));
    EXPECT_EQ(Setting(context, 2077), -9999.0);
    ASSERT_TRUE(page.SelectText(2060, L"Reverse"));
    EXPECT_EQ(Setting(context, 46), 4.0);
    ASSERT_TRUE(page.SelectText(2061, L"Line"));
    EXPECT_EQ(Setting(context, 0x10200), 128.0);
    EXPECT_EQ(page.ToolTip(2084), L"ZedgeMask (...)");
    EXPECT_EQ(page.ToolTip(kTimeout), L"ZedgeControl (..., Z_TIMEOUT...)");
  });
  const int64_t crest = NewContext(Z_CREST);
  OnPage(crest, 2, kEdgePage, [&](Driver& page) {
    EXPECT_EQ(page.Items(2060), (std::vector<std::wstring>{L"Default", L"Any *"}));
    // Default is written first, so the value checked below must come from picking the second
    // entry, even though that is the starred one.
    ASSERT_TRUE(page.Select(2060, 0));
    ASSERT_TRUE(page.Select(2060, 1));
    EXPECT_EQ(Setting(crest, 46), static_cast<double>(0x11000000));
  });
}

TEST_F(OptionPages, SaveOptionsShowDisableUntilEnabled) {
  const int64_t context = NewContext();
  // Pairs of combo id and control type. These ids mean other controls on other pages: 2042 is the
  // threshold mode on the general page.
  const std::vector<std::pair<int, int64_t>> combos = {{2037, 13}, {2038, 11}, {2039, 12}, {2040, 61},
                                                       {2041, 39}, {2042, 59}, {2043, 60}};
  OnPage(context, 3, kSavePage, [&](Driver& page) {
    for (const auto& [id, control_type] : combos) {
      SCOPED_TRACE(id);
      EXPECT_EQ(page.Text(id), L"Disable *");
      ASSERT_TRUE(page.SelectText(id, L"Enable"));
      EXPECT_EQ(Setting(context, control_type), -9997.0);
      ASSERT_TRUE(page.SelectText(id, L"Default"));
      // The context reports Z_DEFAULT back, not the value it stands for, while the combo shows the
      // starred entry.
      EXPECT_EQ(Setting(context, control_type), static_cast<double>(Z_DEFAULT));
      EXPECT_EQ(page.Text(id), L"Disable *");
    }
  });
}

TEST_F(OptionPages, TabSwitchesRebuildThePagesFromTheContext) {
  const int64_t context = NewContext();
  // The script is queued directly instead of through OnPage, because it moves between tabs and
  // needs the driver of the whole dialog.
  winui_test::PushScript([&](Driver& driver) {
    EXPECT_TRUE(driver.Exists(kGeneralPage));
    ASSERT_TRUE(driver.SelectTab(kOptionTabs, 3));
    EXPECT_FALSE(driver.Exists(kGeneralPage)) << "only the selected page exists";
    EXPECT_TRUE(driver.Exists(kSavePage));
    // Written straight to the context while the general page does not exist. Only a page that
    // reads the context when it is built can show "Very high" afterwards.
    ZedgeControlDouble(context, 106, 4);  // changed while the page is away
    ASSERT_TRUE(driver.SelectTab(kOptionTabs, 0));
    EXPECT_FALSE(driver.Exists(kSavePage));
    EXPECT_EQ(driver.Within(kGeneralPage).Text(2046), L"Very high");
    ASSERT_TRUE(driver.SelectTab(kOptionTabs, 1));  // Feature Selection: no page yet
    EXPECT_FALSE(driver.Exists(kGeneralPage));
    driver.Click(winui::IDOK);
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  // The dialog opens again on the tab it closed on.
  int tab = -1;
  winui_test::PushScript([&](Driver& driver) { tab = driver.FindAs<winui::TabCtrl>(kOptionTabs)->GetCurSel(); });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  // The first dialog was closed on tab 1, so 0 means that the selected tab was not carried over.
  EXPECT_EQ(tab, 0) << "a new dialog has a new document";
}

TEST_F(OptionPages, InquireDialogDisablesEveryInput) {
  const int64_t context = NewContext();
  // Each tab index is paired with the inputs on its page. Ids 2042 and 2063 occur under two tabs,
  // so every lookup has to stay within the page.
  const std::vector<std::pair<int, std::vector<int>>> pages = {
      {0, {2025, 2026, 2049, 2046, 2181, 2042, 2048, 2064, 2063, 2044, 2045}},
      {2, {2057, 2059, 2060, 2058, 2063, 2061, 2062, 2083, 2085, 2084}},
      {3, {2037, 2038, 2039, 2040, 2041, 2042, 2043}}};
  for (const auto& [tab, ids] : pages) {
    SCOPED_TRACE(tab);
    // tab and ids are structured bindings, which C++17 does not let a lambda capture by name; the
    // initialisers make copies instead.
    winui_test::PushScript([&, tab = tab, ids = ids](Driver& driver) {
      // The inquire dialog has the tabs of its option pages, not those of the host.
      if (tab != 0) {
        ASSERT_TRUE(driver.SelectTab(kOptionTabs, tab));
      }
      // Only tabs 0, 2 and 3 are listed above, so whatever is neither 0 nor 2 is the save page.
      // Another tab in the list would need its own case here.
      const int page_id = tab == 0 ? kGeneralPage : (tab == 2 ? kEdgePage : kSavePage);
      Driver page = driver.Within(page_id);
      for (const int id : ids) EXPECT_FALSE(page.Enabled(id)) << id;
    });
    // Type 0 opens the inquire dialog, once per listed tab and on the same context, so its script
    // must be queued before this call.
    ZedgeInquire(context, 0, nullptr);
  }
}

}  // namespace

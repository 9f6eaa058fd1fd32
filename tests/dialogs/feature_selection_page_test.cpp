// The Feature Selection page: moving features between the lists, the sorting keys, the
// ferets and the general feret angle, through the driver on a real context.
#include "dialog_test_support.h"
#include "dialogs/feature_table.h"

namespace {

using winui_test::Driver;

// Works the feature page as a user would and checks the outcome both in its controls and in the
// context, which the page writes at once. A helper opens the dialog, switches to the page and
// hands the script one driver for the page and one for the whole dialog. The context is inquired
// while the dialog is still open, so a check can follow directly on a click. Expected lists are
// built from the feature table and the context's own states, not from fixed names.
constexpr int kFeaturePage = 2039;
constexpr int kKeyView = 2040;
constexpr int kUnspecified = 2044, kSpecified = 2045, kToSpecified = 2053, kToUnspecified = 2054;
constexpr int kKeyTabs = 2048, kKeyList = 2046;
// A feature's code is the setting type that holds its state, and also the value a sorting key
// reads back: key 1 on Length gives 8192.
constexpr int64_t kLength = 8192, kBoxXMax = 8, kSize = 3072;

class FeatureSelection : public DialogTest {
 protected:
  // Opens the control dialog, or the inquire dialog when asked, and runs the script on the page. A
  // fatal failure inside the script leaves only the script, so ran is still set and OK is still
  // clicked. If the tab or the page is missing, ran stays false and the last check reports it.
  void OnPage(int64_t context, const std::function<void(Driver&, Driver&)>& script, bool inquire = false) {
    bool ran = false;
    winui_test::PushScript([&](Driver& driver) {
      ASSERT_TRUE(driver.SelectTab(2023, 1));
      ASSERT_TRUE(driver.Exists(kFeaturePage));
      Driver page = driver.Within(kFeaturePage);
      script(page, driver);
      ran = true;
      // Uses the dialog's driver, because OK lies outside the page.
      driver.Click(winui::IDOK);
    });
    if (inquire) {
      ZedgeInquire(context, 0, nullptr);
    } else {
      ZedgeControlDouble(context, 0, Z_DEFAULT);
    }
    EXPECT_TRUE(ran);
  }
  // Gives the first match, or -1 for a missing name; several checks use the -1 to show that a
  // feature has left a list.
  static int IndexOf(const std::vector<std::wstring>& items, const std::wstring& name) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == name) return static_cast<int>(i);
    }
    return -1;
  }
  // The names of the table in table order, filtered by their state in the context.
  static std::vector<std::wstring> NamesWithState(int64_t context, double state) {
    std::vector<std::wstring> names;
    for (const FeatureTableRow& row : FeatureTable().rows) {
      double value = Setting(context, row.code);
      // A feature left at its default answers Z_DEFAULT, which matches neither list. Adding
      // Z_DEFAULT to the code asks for the value behind it, so the feature is sorted by the state
      // that applies.
      if (value == Z_DEFAULT) value = Setting(context, row.code + Z_DEFAULT);
      if (value == state) names.push_back(row.name);
    }
    return names;
  }
};

TEST_F(FeatureSelection, ListsFollowTheContextInTableOrderAndMovesWriteEachFeature) {
  const int64_t context = NewContext();
  // Set before the dialog opens, so the specified list has a known entry from the start.
  ZedgeControlInt64(context, kSize, -9997);
  OnPage(context, [&](Driver& page, Driver&) {
    // The state -9999 puts a feature in the unspecified list and -9997 in the specified one.
    EXPECT_EQ(page.Items(kUnspecified), NamesWithState(context, -9999.0));
    EXPECT_EQ(page.Items(kSpecified), NamesWithState(context, -9997.0));
    ASSERT_NE(IndexOf(page.Items(kSpecified), L"Size"), -1);
    // Two features far apart in the list.
    const std::vector<std::wstring> before = page.Items(kUnspecified);
    const int length = IndexOf(before, L"Length"), box = IndexOf(before, L"Box x Max");
    ASSERT_GE(length, 0);
    ASSERT_GE(box, 0);
    // Both indices come from the same snapshot and are selected together; after a move they would
    // no longer fit the list.
    ASSERT_TRUE(page.SelectItems(kUnspecified, {box, length}));
    ASSERT_TRUE(page.Click(kToSpecified));
    EXPECT_EQ(Setting(context, kLength), -9997.0);
    EXPECT_EQ(Setting(context, kBoxXMax), -9997.0);
    EXPECT_EQ(page.Items(kSpecified), NamesWithState(context, -9997.0)) << "still in table order";
    EXPECT_EQ(IndexOf(page.Items(kUnspecified), L"Length"), -1);
    // The key view offers the specified features after "-No sorting key-".
    Driver key = page.Within(kKeyView);
    std::vector<std::wstring> expected_keys = {L"-No sorting key-"};
    // The key list must follow the specified list in content and order, one place further down.
    for (const std::wstring& name : page.Items(kSpecified)) expected_keys.push_back(name);
    EXPECT_EQ(key.Items(kKeyList), expected_keys);
    // A double click moves back.
    ASSERT_TRUE(page.DoubleClick(kSpecified, IndexOf(page.Items(kSpecified), L"Box x Max")));
    EXPECT_EQ(Setting(context, kBoxXMax), -9999.0);
    EXPECT_EQ(page.Items(kUnspecified), NamesWithState(context, -9999.0));
  });
}

TEST_F(FeatureSelection, SortingKeysFollowTheKeyViews) {
  const int64_t context = NewContext();
  ZedgeControlInt64(context, kLength, -9997);
  ZedgeControlInt64(context, kSize, -9997);
  OnPage(context, [&](Driver& page, Driver&) {
    Driver key = page.Within(kKeyView);
    EXPECT_EQ(key.ToolTip(2056), L"ZedgeControl (..., Z_SORT1_UP...)");
    ASSERT_TRUE(key.SelectText(kKeyList, L"Length"));
    // The key's setting holds the code of the feature it sorts by.
    EXPECT_EQ(Setting(context, 0x2000000), static_cast<double>(kLength)) << "key 1 ascending";
    ASSERT_TRUE(key.Click(2057));  // Down
    // Each direction has a setting of its own, so Down files the same feature under a different
    // type.
    EXPECT_EQ(Setting(context, 0xA000000), static_cast<double>(kLength)) << "key 1 descending";
    // Moving the key's feature back resets the view.
    ASSERT_TRUE(page.SelectItems(kSpecified, {IndexOf(page.Items(kSpecified), L"Length")}));
    ASSERT_TRUE(page.Click(kToUnspecified));
    EXPECT_EQ(key.Text(kKeyList), L"-No sorting key-");
    EXPECT_EQ(IndexOf(key.Items(kKeyList), L"Length"), -1);

    // Key 2: a feature, then no key: the feature keeps its own state under its plain code.
    ASSERT_TRUE(page.SelectTab(kKeyTabs, 1));
    // Looked up again after the tab change; the tooltip on the next line confirms that this is the
    // view of key 2.
    Driver second = page.Within(kKeyView);
    EXPECT_EQ(second.ToolTip(2057), L"ZedgeControl (..., Z_SORT2_DOWN...)");
    ASSERT_TRUE(second.SelectText(kKeyList, L"Size"));
    // The sum leaves open which direction the key starts with: it is nonzero if either setting
    // holds the feature.
    EXPECT_NE(Setting(context, 0x4000000) + Setting(context, 0xC000000), 0.0);
    ASSERT_TRUE(second.Select(kKeyList, 0));
    EXPECT_EQ(Setting(context, 0x4000000), 0.0);
    EXPECT_EQ(Setting(context, 0xC000000), 0.0);
    // Taking the key away must not take the feature away: Size is still specified.
    EXPECT_EQ(Setting(context, kSize), -9997.0);
    EXPECT_EQ(second.Text(kKeyList), L"-No sorting key-");
  });
}

TEST_F(FeatureSelection, FeretsAndTheGeneralFeretAngle) {
  const int64_t context = NewContext();
  OnPage(context, [&](Driver& page, Driver&) {
    ASSERT_TRUE(page.Type(2065, L"0"));
    EXPECT_EQ(Setting(context, 63), 1.0) << "never fewer than one feret";
    ASSERT_TRUE(page.Type(2065, L"12"));
    EXPECT_EQ(Setting(context, 63), 12.0);
    ASSERT_TRUE(page.Type(2047, L"30"));
    EXPECT_EQ(Setting(context, 62), 30.0);
    ASSERT_TRUE(page.Click(2171));  // relative to the moment angle
    // With the box checked the angle is stored with 999 added: 30 becomes 1029. Unchecking gives
    // the plain 30 again.
    EXPECT_EQ(Setting(context, 62), 1029.0);
    ASSERT_TRUE(page.Click(2171));
    EXPECT_EQ(Setting(context, 62), 30.0);
    ASSERT_TRUE(page.Click(2171));
    ASSERT_TRUE(page.Type(2047, L"45"));
    // Typing while the box is checked stores the plain 45, not 1044: a typed angle ends the
    // relative mode.
    EXPECT_EQ(Setting(context, 62), 45.0);
    // The context already holds the new angle; the check on the box is tested after the field has
    // lost the focus.
    ASSERT_TRUE(page.KillFocus(2047));
    EXPECT_EQ(page.FindAs<winui::Button>(2171)->GetCheck(), 0);
    EXPECT_EQ(page.Text(2047), L"45");
  });
  // The way back: 1020 less 999 shows as 21 with the box checked.
  ZedgeControlDouble(context, 62, 1020);
  OnPage(context, [&](Driver& page, Driver&) {
    EXPECT_EQ(page.FindAs<winui::Button>(2171)->GetCheck(), 1);
    EXPECT_EQ(page.Text(2047), L"21");
  });
}

TEST_F(FeatureSelection, InquireDialogDisablesThePageAndItsKeyView) {
  const int64_t context = NewContext();
  OnPage(
      context,
      [&](Driver& page, Driver&) {
        // Covers the lists, the move buttons, the feret fields and the relative angle box; the key
        // view is a separate window and is checked on its own below.
        for (const int id : {2049, 2051, 2050, 2052, 2065, 2047, 2171, 2054, 2053, 2044, 2045})
          EXPECT_FALSE(page.Enabled(id)) << id;
        Driver key = page.Within(kKeyView);
        for (const int id : {2056, 2057, 2046}) EXPECT_FALSE(key.Enabled(id)) << id;
      },
      true);
}

}  // namespace

// "Edge Select" through the test driver on a calculated result: the tab view and its four
// pages, their value tables and enable rules, the entries they build, and what "Apply Now !"
// does to the result, checked against ZedgeSelect called directly on a copy of the same
// result; the included edges drawn for the "Results" tab and the results grid refilled.
#include <algorithm>
#include <functional>

#include "dialog_test_support.h"
#include "dialogs/dialog_launch.h"
#include "dialogs/host_dialog.h"
#include "dialogs/image_tab.h"
#include "dialogs/result_control.h"
#include "dialogs/select_dialog.h"
#include "dialogs/select_pages.h"

namespace {

using winui_test::Driver;

// Two tab controls are nested: the host's switches between the operation and the "Results" tab,
// the inner one between the four select pages.
constexpr int kHostTabs = COkCancelInteractiveDialog::kTabs;
constexpr int kSelectTabs = CSelectResultAttributes::kTabs;

// The expected counterpart of the document's pending entry, in the order of the arguments of
// ZedgeSelect. {false} means that no entry may be pending, and the numbers are then not compared.
struct Entry {
  bool valid = false;
  double operation = 0, criterion = 0, condition = 0, parameter1 = 0, parameter2 = 0;
};

// ZedgeSelect plays two parts here. With all arguments zero it opens the dialog on the result;
// with real arguments it makes the selection directly and serves as the reference for what the
// dialog did. The pages keep their entry in the document, so a test can check it there before
// "Apply" is clicked and check the result afterwards.
class SelectDialogTest : public DialogTest {
 protected:
  // Dark ground with a bright square holding a dark hole, and three more bright blobs of
  // different sizes: five closed edges, one inside another's box.
  int64_t Scene() {
    constexpr int64_t kWidth = 160, kHeight = 120;
    const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kWidth, kHeight, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight), 20);
    // The upper bounds are exclusive: fill(30, 30, 46, 46) covers 16 by 16 pixels.
    const auto fill = [&](int x0, int y0, int x1, int y1, uint8_t value) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = value;
    };
    // The square has to be drawn before the hole, which would otherwise be painted over.
    fill(10, 10, 70, 70, 200);
    fill(30, 30, 46, 46, 20);
    // The blobs measure 22 by 22, 50 by 44 and 13 by 13. All differ from the 60 by 60 square and
    // its hole, so tests can tell the edges apart by length or size.
    fill(90, 15, 112, 37, 200);
    fill(100, 60, 150, 104, 200);
    fill(20, 88, 33, 101, 200);
    ZavBufferPutBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
    // The image is not freed here; its handle is kept in images_ while the test goes on using the
    // result.
    images_.push_back(image);
    return image;
  }
  // A result of the scene with length, closure and size computed.
  int64_t Calculated() {
    const int64_t context = NewContext();
    for (const int64_t feature : {8192, 77, 3072}) ZedgeControlInt64(context, feature, -9997);
    const int64_t result = NewResult();
    ZedgeCalculate(context, Scene(), 0, 0, 0, result, Z_DEFAULT);
    return result;
  }
  // The same calculation again, with the result's search radius: a second result with the
  // same edges and features to select on directly.
  int64_t CopyOf(int64_t result) {
    // The edges are calculated anew, so a selection already made on the given result is not
    // carried over. ApplyAndCompare checks that both start from the same included edges.
    const int64_t copy = Calculated();
    // 116 is the setting that the "Location" page writes as its radius. If it differed, a
    // selection by closeness could pick other edges on the copy than on the result.
    ZedgeControlDouble(copy, 116, Setting(result, 116));
    return copy;
  }
  static int64_t IncludedCount(int64_t result) {
    int64_t count = 0;
    // 0x8000000769 is 0x8000000000 + 1897, the count code with the flag for an int64_t output. The
    // count drops when edges are excluded.
    ZedgeGetResult(result, Z_DEFAULT, 0x8000000769LL, &count, nullptr);
    return count;
  }
  // Labels and sizes of the included edges, in order.
  static std::vector<std::pair<int64_t, int64_t>> Included(int64_t result) {
    const int64_t count = IncludedCount(result);
    std::vector<int64_t> labels(static_cast<size_t>(count)), sizes(static_cast<size_t>(count));
    std::vector<std::pair<int64_t, int64_t>> edges;
    // Without edges the vectors are empty and data() may be null, so the queries are skipped.
    if (count == 0) return edges;
    ZedgeGetResult(result, 0x40000000, 0x8000000001LL, labels.data(), nullptr);
    ZedgeGetResult(result, 0x40000000, 0x8000000000LL + 3072, sizes.data(), nullptr);
    // Label and size are paired by position, as both queries ask for the same set of edges.
    // Carrying the size along lets a comparison notice an edge that was shortened but kept its
    // label.
    for (size_t i = 0; i < labels.size(); ++i) edges.emplace_back(labels[i], sizes[i]);
    return edges;
  }
  // The way to the document leads from the host dialog through its page view. The select pages
  // share this document: it holds the pending entry, the tab index and the choices that outlive a
  // page.
  static CDoc& Document(Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    return *dynamic_cast<CDoc*>(host.PageView()->GetDocument());
  }
  static void ExpectEntry(Driver& driver, const Entry& expected) {
    const PendingSelect& pending = Document(driver).pending_select;
    EXPECT_EQ(pending.pending, expected.valid);
    // Without a pending entry the flag is all there is to check.
    if (!expected.valid) return;
    // Doubles are compared exactly. The values the tests use are whole numbers or halves, which a
    // double holds without rounding.
    EXPECT_EQ(pending.operation, expected.operation);
    EXPECT_EQ(pending.criterion, expected.criterion);
    EXPECT_EQ(pending.condition, expected.condition);
    EXPECT_EQ(pending.parameter1, expected.parameter1);
    EXPECT_EQ(pending.parameter2, expected.parameter2);
  }
  // Runs the script in "Edge Select" on the result, on the page of the tab; the close box
  // ends the dialog.
  void OnPage(int64_t result, int tab, int page_id, const std::function<void(Driver&, Driver&)>& script) {
    // Shows that the script got to its end: a failed ASSERT in the lambda below leaves just the
    // lambda, and a dialog that doesn't open never runs it.
    bool ran = false;
    winui_test::PushScript([&](Driver& driver) {
      // The dialog opens on tab 0, so that page is there without a click.
      if (tab != 0) {
        ASSERT_TRUE(driver.SelectTab(kSelectTabs, tab));
      }
      ASSERT_TRUE(driver.Exists(page_id));
      Driver page = driver.Within(page_id);
      script(driver, page);
      ran = true;
    });
    // The script was queued above and runs inside this call, while the locals it refers to are
    // still alive.
    ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
    EXPECT_TRUE(ran);
  }
  // The page view itself (a page driver looks only below it).
  template <class T>
  static T* PageView(Driver& driver, int page_id) {
    // Starts again from the dialog, so it works with the driver of the dialog as well as with that
    // of a page. The cast gives null if the control is not a T.
    return dynamic_cast<T*>(Driver(driver.dialog()).Find(page_id));
  }
  // The numbers behind the items of a combo box, parallel to page.Items(). Entries are built from
  // these numbers, while the tests choose by position or text.
  static std::vector<double> Values(Driver& page, int page_id, int combo) {
    return PageView<CSelectPageBase>(page, page_id)->Values(combo);
  }
  // Applies the entry on the page and checks the result against the same select made
  // directly on a copy taken before.
  void ApplyAndCompare(Driver& page, int apply, int64_t result, const Entry& entry) {
    // The copy has to exist before the click, because the click changes the result.
    const int64_t copy = CopyOf(result);
    const auto before = Included(result);
    // If the two started from different edges, equal results afterwards would prove nothing. A
    // test may therefore apply a valid entry that changes the edges just once per result.
    ASSERT_EQ(Included(copy), before);
    // The button can be clicked even when the entry is not valid; the click then has to leave the
    // included edges as they were.
    ASSERT_TRUE(page.Click(apply));
    if (entry.valid) {
      // The entry holds doubles, while the first three arguments are integers. Excluding closed
      // edges, for example, becomes the call with 2, 77, 3, 1.0 and 0.0.
      ZedgeSelect(copy, static_cast<int64_t>(entry.operation), static_cast<int64_t>(entry.criterion),
                  static_cast<int64_t>(entry.condition), entry.parameter1, entry.parameter2);
      EXPECT_EQ(Included(result), Included(copy));
    } else {
      EXPECT_EQ(Included(result), before);
    }
  }
};

TEST_F(SelectDialogTest, OpensOnTheFeaturePageWithoutCancel) {
  const int64_t result = Calculated();
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    auto* tabs = driver.FindAs<winui::TabCtrl>(kHostTabs);
    EXPECT_EQ(tabs->GetItemText(0), L"Sel. Operation");
    EXPECT_EQ(tabs->GetItemText(1), L"Results");
    // There is nothing for a Cancel button to take back: an operation changes the result at once,
    // and closing the dialog undoes nothing.
    EXPECT_FALSE(driver.Visible(winui::IDCANCEL));
    EXPECT_FALSE(driver.Visible(COkCancelInteractiveDialog::kOpenButton));
    auto* pages = driver.FindAs<winui::TabCtrl>(kSelectTabs);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->GetItemCount(), 4);
    EXPECT_EQ(pages->GetItemText(0), L"Feature");
    EXPECT_EQ(pages->GetItemText(1), L"Relational");
    EXPECT_EQ(pages->GetItemText(2), L"Location");
    EXPECT_EQ(pages->GetItemText(3), L"Crop");
    EXPECT_EQ(pages->GetCurSel(), 0);
    EXPECT_TRUE(driver.Exists(CSelectFeatures::kTemplate));
    // Just the page of the current tab exists. The others are not hidden but absent, so looking
    // for their controls finds nothing.
    for (const int other : {CSelectRelat::kTemplate, CSelectPosition::kTemplate, CSelectCrop::kTemplate})
      EXPECT_FALSE(driver.Exists(other));
    Driver page = driver.Within(CSelectFeatures::kTemplate);
    for (const int hidden : {CSelectFeatures::kDo, CSelectFeatures::kIf, CSelectFeatures::kAddToList,
                             CSelectFeatures::kTrue, CSelectFeatures::kFalse})
      EXPECT_FALSE(page.Visible(hidden)) << hidden;
    EXPECT_TRUE(page.Visible(CSelectFeatures::kApply));
    EXPECT_EQ(host.settings().title, L"Edge Select");
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  // An empty queue shows that the dialog opened and took the script.
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

TEST_F(SelectDialogTest, FeaturePageListsWhatTheResultCanGive) {
  const int64_t result = Calculated();
  OnPage(result, 0, CSelectFeatures::kTemplate, [&](Driver&, Driver& page) {
    const std::vector<std::wstring> operations = {L"- Operation -", L"Include",      L"Exclude",
                                                  L"Include only",  L"Exclude only", L"Delete"};
    EXPECT_EQ(page.Items(CSelectFeatures::kOperation), operations);
    // The values follow the order of the items, with -9999 for the placeholder. The two "only"
    // operations are the plain ones plus 256: 1 becomes 257 and 2 becomes 258.
    EXPECT_EQ(Values(page, CSelectFeatures::kTemplate, CSelectFeatures::kOperation),
              (std::vector<double>{-9999, 1, 2, 257, 258, 3}));
    const std::vector<std::wstring> features = page.Items(CSelectFeatures::kFeature);
    // The iterators below step four items in, so there have to be that many.
    ASSERT_GE(features.size(), 4u);
    EXPECT_EQ(std::vector<std::wstring>(features.begin(), features.begin() + 4),
              (std::vector<std::wstring>{L"- Feature or subset of edges -", L"all edges", L"included edges",
                                         L"excluded edges"}));
    // The computed features and the label, in table order; nothing that was not computed.
    EXPECT_EQ(std::vector<std::wstring>(features.begin() + 4, features.end()),
              (std::vector<std::wstring>{L"Closure", L"Label Value", L"Length", L"Size"}));
    // The three subsets have codes of their own and sit in the same list as the features, so one
    // combo box supplies the criterion for both kinds.
    EXPECT_EQ(Values(page, CSelectFeatures::kTemplate, CSelectFeatures::kFeature),
              (std::vector<double>{-9999, 0x200000, 0x400000, 0x800000, 77, 1, 8192, 3072}));
    // A new calculation rebuilds the list at the next refresh: a feature still listed stays
    // chosen, one no longer given falls back to the placeholder.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Size"));
    const int64_t context = NewContext();
    ZedgeControlInt64(context, 3072, -9997);
    // Calculates into the same result while the dialog is open, this time with the size as the one
    // feature asked for.
    ZedgeCalculate(context, Scene(), 0, 0, 0, result, Z_DEFAULT);
    auto* view = PageView<CSelectFeatures>(page, CSelectFeatures::kTemplate);
    view->RefreshAll();
    // The placeholder, the three subsets, "Label Value" and "Size" make six. After the next
    // calculation, which asks for no feature, "Size" goes too and five remain.
    EXPECT_EQ(page.Items(CSelectFeatures::kFeature).size(), 6u);
    EXPECT_EQ(page.Text(CSelectFeatures::kFeature), L"Size");
    ZedgeCalculate(NewContext(), Scene(), 0, 0, 0, result, Z_DEFAULT);
    view->RefreshAll();
    EXPECT_EQ(page.Items(CSelectFeatures::kFeature).size(), 5u);
    EXPECT_EQ(page.FindAs<winui::ComboBox>(CSelectFeatures::kFeature)->GetCurSel(), 0);
  });
  // A result that never calculated offers only the subsets.
  const int64_t empty = NewResult();
  // Four items are the placeholder and the three subsets.
  OnPage(empty, 0, CSelectFeatures::kTemplate,
         [&](Driver&, Driver& page) { EXPECT_EQ(page.Items(CSelectFeatures::kFeature).size(), 4u); });
}

TEST_F(SelectDialogTest, FeatureConditionsAndEnableRules) {
  const int64_t result = Calculated();
  OnPage(result, 0, CSelectFeatures::kTemplate, [&](Driver&, Driver& page) {
    // Read anew on each call, because choosing another feature can rebuild the list of conditions.
    const auto conditions = [&] { return Values(page, CSelectFeatures::kTemplate, CSelectFeatures::kCondition); };
    // The words before the feature follow the feature index.
    const std::vector<std::pair<std::wstring, std::wstring>> words = {
        {L"all edges", L""}, {L"included edges", L"the"}, {L"excluded edges", L"the"}, {L"Length", L"edge(s) with"}};
    for (const auto& [feature, text] : words) {
      ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, feature));
      EXPECT_EQ(page.Text(CSelectFeatures::kWith), text) << feature;
    }
    // A feature: the eight conditions after the placeholder; the bounds by condition.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Length"));
    EXPECT_TRUE(page.Enabled(CSelectFeatures::kCondition));
    EXPECT_EQ(page.Items(CSelectFeatures::kCondition),
              (std::vector<std::wstring>{L"- Condition -", L"equal", L"not equal", L"greater", L"less",
                                         L"greater or equal", L"less or equal", L"within range", L"outside range"}));
    // Position and value differ here: "within range" is item 7 with the value 1, and "equal" is
    // item 1 with the value 3. Select() takes the position, while the entry carries the value.
    EXPECT_EQ(conditions(), (std::vector<double>{-9999, 3, 4, 5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(page.Text(CSelectFeatures::kFulfil), L"fulfil");
    // While no condition is chosen, there is nothing to bound and the field stays disabled.
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kLow));
    struct Rule {
      int condition;
      const wchar_t* words;
      bool high;
    };
    // The first number is the position in the list, not the value: 1 is "equal", 3 "greater", 5
    // "greater or equal", 7 and 8 the two ranges. The ranges alone need the high bound.
    for (const Rule& rule : {Rule{1, L"to", false}, Rule{3, L"than", false}, Rule{5, L"to", false},
                             Rule{7, L"min:", true}, Rule{8, L"min:", true}}) {
      ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, rule.condition));
      EXPECT_EQ(page.Text(CSelectFeatures::kFulfil), rule.words) << rule.condition;
      EXPECT_TRUE(page.Enabled(CSelectFeatures::kLow)) << rule.condition;
      EXPECT_EQ(page.Enabled(CSelectFeatures::kHigh), rule.high) << rule.condition;
      EXPECT_EQ(page.Enabled(CSelectFeatures::kMax), rule.high) << rule.condition;
      EXPECT_EQ(page.Text(CSelectFeatures::kMax), L"max:");
    }
    // Closure: "True" and "False" with "/" between them in place of the bounds.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Closure"));
    EXPECT_EQ(page.Items(CSelectFeatures::kCondition),
              (std::vector<std::wstring>{L"- Condition -", L"equal", L"not equal"}));
    // In the short list the placeholder carries 0 instead of -9999, so code reading these values
    // can't rely on one number for "nothing chosen".
    EXPECT_EQ(conditions(), (std::vector<double>{0, 3, 4}));
    // "outside range" was chosen before, at position 8. The list for closure has no such item, so
    // the choice falls back to the placeholder.
    EXPECT_EQ(page.FindAs<winui::ComboBox>(CSelectFeatures::kCondition)->GetCurSel(), 0);
    EXPECT_EQ(page.Text(CSelectFeatures::kMax), L"/");
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kMax));
    EXPECT_TRUE(page.Visible(CSelectFeatures::kTrue));
    EXPECT_TRUE(page.Visible(CSelectFeatures::kFalse));
    EXPECT_FALSE(page.Visible(CSelectFeatures::kLow));
    EXPECT_FALSE(page.Visible(CSelectFeatures::kHigh));
    // "True" and "False" follow the same rule as the bounds: shown at once, but enabled after a
    // condition is chosen.
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kTrue));
    ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, 2));
    EXPECT_TRUE(page.Enabled(CSelectFeatures::kTrue));
    EXPECT_TRUE(page.Enabled(CSelectFeatures::kFalse));
    // Another feature brings back all eight, after the two.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Size"));
    EXPECT_EQ(page.Items(CSelectFeatures::kCondition).size(), 9u);
    // The whole list is built again, with -9999 back as the value of the placeholder.
    EXPECT_EQ(conditions(), (std::vector<double>{-9999, 3, 4, 5, 6, 7, 8, 1, 2}));
    EXPECT_TRUE(page.Visible(CSelectFeatures::kLow));
    EXPECT_FALSE(page.Visible(CSelectFeatures::kTrue));
    // A subset of edges takes no condition.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"all edges"));
    // The condition chosen for another feature must not stay usable here, and the bounds go with
    // it.
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kCondition));
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kLow));
    EXPECT_FALSE(page.Enabled(CSelectFeatures::kHigh));
  });
}

// One feature-page entry: what the user chooses, what the page sends.
struct FeatureCase {
  // Goes into the failure trace, to tell which case failed.
  const char* name;
  // The operation and the condition are positions in their combo boxes, while the entry below
  // holds the values behind them.
  int operation;
  const wchar_t* feature;
  int condition;  // -1: leave the condition combo alone
  // A null pointer leaves the field untouched, so the entry shows what the page sends without any
  // typing.
  const wchar_t* low;
  const wchar_t* high;
  int closure;  // 1 "True", 0 "False", -1 neither
  Entry entry;
};

TEST_F(SelectDialogTest, FeaturePageSendsItsEntry) {
  // In "exclude only long", operation 4 is "Exclude only" with the value 258, "Length" has the
  // code 8192, condition 3 is "greater" with the value 5, and the low bound is 100: {258, 8192, 5,
  // 100, 0}. An entry needs an operation and, for a feature, a condition; the two {false} cases
  // each lack one of them.
  const std::vector<FeatureCase> cases = {
      // Without bounds the low bound is 1 while "True" is checked (the Closure choice starts so).
      {"include all edges", 1, L"all edges", -1, nullptr, nullptr, -1, {true, 1, 0x200000, 0, 1, 0}},
      {"exclude the included", 2, L"included edges", -1, nullptr, nullptr, -1, {true, 2, 0x400000, 0, 1, 0}},
      {"no condition", 1, L"Length", -1, nullptr, nullptr, -1, {false}},
      {"no operation", 0, L"all edges", -1, nullptr, nullptr, -1, {false}},
      {"exclude only long", 4, L"Length", 3, L"100", nullptr, -1, {true, 258, 8192, 5, 100, 0}},
      {"include sizes in range", 3, L"Size", 7, L"40", L"90", -1, {true, 257, 3072, 1, 40, 90}},
      {"delete labels outside", 5, L"Label Value", 8, L"2", L"3", -1, {true, 3, 1, 2, 2, 3}},
      {"exclude closed", 2, L"Closure", 1, nullptr, nullptr, 1, {true, 2, 77, 3, 1, 0}},
      {"include only open", 3, L"Closure", 1, nullptr, nullptr, 0, {true, 257, 77, 3, 0, 0}},
  };
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own result, because applying changes which edges are included and the
    // copy to compare with starts from a new calculation.
    const int64_t result = Calculated();
    OnPage(result, 0, CSelectFeatures::kTemplate, [&](Driver& driver, Driver& page) {
      // Position 0 is the placeholder that is already shown, so the outcome of choosing it again
      // is not checked.
      ASSERT_TRUE(page.Select(CSelectFeatures::kOperation, c.operation) || c.operation == 0);
      // The order matters: the feature determines the list of conditions, and the condition in
      // turn enables the bounds or the closure buttons.
      ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, c.feature));
      if (c.condition >= 0) {
        ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, c.condition));
      }
      if (c.low != nullptr) {
        ASSERT_TRUE(page.Type(CSelectFeatures::kLow, c.low));
      }
      if (c.high != nullptr) {
        ASSERT_TRUE(page.Type(CSelectFeatures::kHigh, c.high));
      }
      if (c.closure >= 0) {
        ASSERT_TRUE(page.Click(c.closure == 1 ? CSelectFeatures::kTrue : CSelectFeatures::kFalse));
        EXPECT_EQ(Document(driver).closure_choice, c.closure);
      }
      // The entry is in the document before "Apply" is clicked, so the page keeps it up to date
      // with each choice.
      ExpectEntry(driver, c.entry);
      ApplyAndCompare(page, CSelectFeatures::kApply, result, c.entry);
    });
  }
}

TEST_F(SelectDialogTest, FeatureBoundsFollowEachOther) {
  const int64_t result = Calculated();
  OnPage(result, 0, CSelectFeatures::kTemplate, [&](Driver&, Driver& page) {
    auto* view = PageView<CSelectFeatures>(page, CSelectFeatures::kTemplate);
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Length"));
    // Item 7 is "within range", the kind of condition that enables both bounds.
    ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, 7));
    // Leaving the low bound above the high one brings the high bound to it...
    ASSERT_TRUE(page.Type(CSelectFeatures::kHigh, L"5"));
    ASSERT_TRUE(page.Type(CSelectFeatures::kLow, L"10"));
    // The bounds are brought in line when the field loses the focus. While the user is typing, 10
    // may stand above a high bound of 5, since a number is often half entered.
    ASSERT_TRUE(page.KillFocus(CSelectFeatures::kLow));
    EXPECT_EQ(page.Text(CSelectFeatures::kHigh), L"10");
    EXPECT_EQ(view->LowBound(), 10.0);
    EXPECT_EQ(view->HighBound(), 10.0);
    // ...and leaving the high bound below the low one the low bound.
    ASSERT_TRUE(page.Type(CSelectFeatures::kHigh, L"5"));
    // Both bounds were 10. The field being left wins: the high bound stays 5 and the low one comes
    // down from 10 to 5.
    ASSERT_TRUE(page.KillFocus(CSelectFeatures::kHigh));
    EXPECT_EQ(page.Text(CSelectFeatures::kLow), L"5");
    EXPECT_EQ(view->LowBound(), 5.0);
    EXPECT_EQ(view->HighBound(), 5.0);
    // The label reads integers from 1.
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Label Value"));
    ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, 1));
    ASSERT_TRUE(page.Type(CSelectFeatures::kLow, L"2.5"));
    // 2.5 is cut to 2, and the field shows the number in use rather than the one typed.
    EXPECT_EQ(view->LowBound(), 2.0);
    EXPECT_EQ(page.Text(CSelectFeatures::kLow), L"2");
    ASSERT_TRUE(page.Type(CSelectFeatures::kLow, L"0"));
    // 0 lies below the lowest label and is raised to 1.
    EXPECT_EQ(view->LowBound(), 1.0);
    EXPECT_EQ(page.Text(CSelectFeatures::kLow), L"1");
  });
}

TEST_F(SelectDialogTest, RelationalPageSendsItsEntry) {
  const int64_t result = Calculated();
  const auto included = Included(result);
  // The outer square, its hole and the three blobs. The search for the biggest edge below needs a
  // list that isn't empty.
  ASSERT_EQ(included.size(), 5u);
  // The label of the biggest edge (the outer square).
  const int64_t outer =
      std::max_element(included.begin(), included.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  OnPage(result, 1, CSelectRelat::kTemplate, [&](Driver& driver, Driver& page) {
    EXPECT_EQ(page.Items(CSelectRelat::kCondition),
              (std::vector<std::wstring>{L"- Condition -", L"inside the box", L"outside the box", L"inside the chain",
                                         L"outside the chain", L"inside or equal the box", L"outside or equal the box",
                                         L"inside or equal the chain", L"outside or equal the chain"}));
    // The "or equal" conditions are the strict ones plus 64: 300 becomes 364 and 302 becomes 366.
    // The items put box before chain, so the values are not in rising order.
    EXPECT_EQ(Values(page, CSelectRelat::kTemplate, CSelectRelat::kCondition),
              (std::vector<double>{-9999, 300, 302, 301, 303, 364, 366, 365, 367}));
    EXPECT_EQ(page.Items(CSelectRelat::kReference),
              (std::vector<std::wstring>{L"- Edge or subset of edges -", L"of the specific edge", L"of any edge",
                                         L"of an included edge", L"of an excluded edge"}));
    // The reference becomes the criterion of the entry. 1 means that a label follows as parameter
    // 1; the other three are the subset codes known from the feature page.
    EXPECT_EQ(Values(page, CSelectRelat::kTemplate, CSelectRelat::kReference),
              (std::vector<double>{-9999, 1, 0x200000, 0x400000, 0x800000}));
    ASSERT_EQ(PageView<CSelectRelat>(page, CSelectRelat::kTemplate)->ToolTips().size(), 1u);
    EXPECT_EQ(PageView<CSelectRelat>(page, CSelectRelat::kTemplate)->ToolTips().front().text, L"ZedgeSelect(...)");
    EXPECT_FALSE(page.Visible(CSelectRelat::kDo));
    EXPECT_FALSE(page.Visible(CSelectRelat::kOf));
    EXPECT_FALSE(page.Visible(CSelectRelat::kAddToList));
    // Any edge: no label, parameter 1 is 0.
    ASSERT_TRUE(page.Select(CSelectRelat::kOperation, 2));
    ASSERT_TRUE(page.Select(CSelectRelat::kCondition, 1));
    ASSERT_TRUE(page.Select(CSelectRelat::kReference, 2));
    EXPECT_FALSE(page.Enabled(CSelectRelat::kLabel));
    EXPECT_FALSE(page.Enabled(CSelectRelat::kOfLabel));
    // Operation item 2 gives 2, reference item 2 gives 0x200000 and condition item 1 gives 300.
    ExpectEntry(driver, {true, 2, 0x200000, 300, 0, 0});
    // A specific edge: the label; one that no edge carries is not valid.
    ASSERT_TRUE(page.Select(CSelectRelat::kReference, 1));
    EXPECT_TRUE(page.Enabled(CSelectRelat::kLabel));
    EXPECT_TRUE(page.Enabled(CSelectRelat::kOfLabel));
    ASSERT_TRUE(page.Type(CSelectRelat::kLabel, L"99"));
    // The page checks the label against the edges of the result, so a well-formed number alone
    // doesn't make an entry valid.
    EXPECT_FALSE(PageView<CSelectRelat>(page, CSelectRelat::kTemplate)->CanApplyRelationalSelect());
    ApplyAndCompare(page, CSelectRelat::kApply, result, {false});
    // Excluding the edges inside the outer square's box.
    ASSERT_TRUE(page.Type(CSelectRelat::kLabel, std::to_wstring(outer)));
    ASSERT_TRUE(page.KillFocus(CSelectRelat::kLabel));
    ASSERT_TRUE(page.Select(CSelectRelat::kCondition, 1));
    const Entry entry{true, 2, 1, 300, static_cast<double>(outer), 0};
    ExpectEntry(driver, entry);
    ApplyAndCompare(page, CSelectRelat::kApply, result, entry);
    // The hole lies inside the box of the outer square, so at least its edge has to go. The direct
    // call on the copy has already confirmed exactly which ones.
    EXPECT_LT(IncludedCount(result), 5);
  });
}

TEST_F(SelectDialogTest, LocationPageSendsItsEntryAndSetsTheRadius) {
  const int64_t result = Calculated();
  OnPage(result, 2, CSelectPosition::kTemplate, [&](Driver& driver, Driver& page) {
    EXPECT_EQ(page.Items(CSelectPosition::kWhich),
              (std::vector<std::wstring>{L"- Subset of edges -", L"the closest edge", L"all closest edges"}));
    // These values go into the condition of the entry; the criterion stays 0 on this page, as the
    // expected entries below show.
    EXPECT_EQ(Values(page, CSelectPosition::kTemplate, CSelectPosition::kWhich), (std::vector<double>{-9999, 64, 128}));
    EXPECT_EQ(page.Items(CSelectPosition::kRadius).front(), L"Default");
    EXPECT_EQ(page.Items(CSelectPosition::kRadius)[1], L"5.0 *");
    EXPECT_EQ(page.Items(CSelectPosition::kRadius).back(), L"(Value)");
    ASSERT_EQ(PageView<CSelectPosition>(page, CSelectPosition::kTemplate)->ToolTips().size(), 1u);
    EXPECT_EQ(PageView<CSelectPosition>(page, CSelectPosition::kTemplate)->ToolTips().front().text,
              L"ZedgeSelect(...)");
    ASSERT_TRUE(page.Select(CSelectPosition::kOperation, 2));
    // An operation alone makes no entry, because the subset still stands on its placeholder.
    EXPECT_FALSE(Document(driver).pending_select.pending);
    ASSERT_TRUE(page.Select(CSelectPosition::kWhich, 1));
    ASSERT_TRUE(page.Type(CSelectPosition::kX, L"10"));
    ASSERT_TRUE(page.Type(CSelectPosition::kY, L"20"));
    ExpectEntry(driver, {true, 2, 0, 64, 10, 20});
    // The radius is the result's own setting, written at once.
    ASSERT_TRUE(page.Type(CSelectPosition::kRadius, L"7.5"));
    // No "Apply" is needed for this one: typing the radius changes the result itself.
    EXPECT_EQ(Setting(result, 116), 7.5);
    // Item 0 is "Default". It writes Z_DEFAULT to the setting, and the combo box then shows the
    // number this amounts to.
    ASSERT_TRUE(page.Select(CSelectPosition::kRadius, 0));
    EXPECT_EQ(Setting(result, 116), Z_DEFAULT);
    // What the result answers for it: its default, the starred item.
    EXPECT_EQ(page.Text(CSelectPosition::kRadius), L"5.0 *");
    ASSERT_TRUE(page.Type(CSelectPosition::kRadius, L"30"));
    EXPECT_EQ(Setting(result, 116), 30.0);
    // Near the top-left corner of the outer square: its edge goes, within that radius.
    ASSERT_TRUE(page.Type(CSelectPosition::kX, L"8"));
    ASSERT_TRUE(page.Type(CSelectPosition::kY, L"8"));
    const Entry entry{true, 2, 0, 64, 8, 8};
    ExpectEntry(driver, entry);
    // The copy takes over the radius of 30, so both selections search equally far.
    ApplyAndCompare(page, CSelectPosition::kApply, result, entry);
    // "the closest edge" takes a single one: 5 - 1 = 4.
    EXPECT_EQ(IncludedCount(result), 4);
  });
}

TEST_F(SelectDialogTest, CropPageSendsItsEntry) {
  const int64_t result = Calculated();
  const auto included = Included(result);
  ASSERT_EQ(included.size(), 5u);
  // Any edge of the result would do; the third is taken so that the label differs from that of the
  // first one.
  const int64_t label = included[2].first;
  OnPage(result, 3, CSelectCrop::kTemplate, [&](Driver& driver, Driver& page) {
    EXPECT_EQ(page.Items(CSelectCrop::kCondition), (std::vector<std::wstring>{L"- Condition -", L"greater", L"less",
                                                                              L"greater or equal", L"less or equal"}));
    // The same values as on the feature page, but without "equal", "not equal" and the two ranges.
    EXPECT_EQ(Values(page, CSelectCrop::kTemplate, CSelectCrop::kCondition), (std::vector<double>{-9999, 5, 6, 7, 8}));
    for (const int hidden :
         {CSelectCrop::kDo, CSelectCrop::kEdgelDot, CSelectCrop::kChainPortion, CSelectCrop::kAddToList})
      EXPECT_FALSE(page.Visible(hidden)) << hidden;
    // The fields start with the lowest value each of them takes: labels count from 1, edgels from
    // 0.
    EXPECT_EQ(page.Text(CSelectCrop::kLabel), L"1");
    EXPECT_EQ(page.Text(CSelectCrop::kEdgel), L"0");
    ASSERT_TRUE(page.Select(CSelectCrop::kOperation, 1));
    ASSERT_TRUE(page.Select(CSelectCrop::kCondition, 1));
    // A label no edge carries is not valid.
    ASSERT_TRUE(page.Type(CSelectCrop::kLabel, L"99"));
    ASSERT_TRUE(page.Type(CSelectCrop::kEdgel, L"10"));
    // Operation, condition and edgel are all in place here, so the unknown label alone keeps the
    // entry from being valid.
    EXPECT_FALSE(Document(driver).pending_select.pending);
    ApplyAndCompare(page, CSelectCrop::kApply, result, {false});
    // A negative edgel index is read as 0 (its lowest value).
    ASSERT_TRUE(page.Type(CSelectCrop::kEdgel, L"-4"));
    EXPECT_EQ(page.Text(CSelectCrop::kEdgel), L"0");
    ASSERT_TRUE(page.Type(CSelectCrop::kEdgel, L"10"));
    ASSERT_TRUE(page.Type(CSelectCrop::kLabel, std::to_wstring(label)));
    // The criterion is 304 for whatever is chosen on this page. The label goes into parameter 1
    // and the edgel index into parameter 2, with 5 for "greater".
    const Entry entry{true, 1, 304, 5, static_cast<double>(label), 10};
    ExpectEntry(driver, entry);
    ApplyAndCompare(page, CSelectCrop::kApply, result, entry);
    // The lists hold sizes as well as labels, so an edge that merely lost some of its edgels
    // already makes them differ.
    EXPECT_NE(Included(result), included);
  });
}

TEST_F(SelectDialogTest, EveryInputIsDisabledWhileBusy) {
  const int64_t result = Calculated();
  // The tab to open, the template id of its page and the controls that the busy state has to
  // switch off and on again.
  struct PageInputs {
    int tab, page;
    std::vector<int> inputs;
  };
  const std::vector<PageInputs> pages = {
      {0,
       CSelectFeatures::kTemplate,
       {CSelectFeatures::kApply, CSelectFeatures::kOperation, CSelectFeatures::kFeature, CSelectFeatures::kCondition,
        CSelectFeatures::kLow, CSelectFeatures::kHigh}},
      {1,
       CSelectRelat::kTemplate,
       {CSelectRelat::kApply, CSelectRelat::kOperation, CSelectRelat::kCondition, CSelectRelat::kReference,
        CSelectRelat::kLabel}},
      {2,
       CSelectPosition::kTemplate,
       {CSelectPosition::kApply, CSelectPosition::kOperation, CSelectPosition::kWhich, CSelectPosition::kX,
        CSelectPosition::kY, CSelectPosition::kRadius}},
      {3,
       CSelectCrop::kTemplate,
       {CSelectCrop::kApply, CSelectCrop::kOperation, CSelectCrop::kCondition, CSelectCrop::kLabel,
        CSelectCrop::kEdgel}},
  };
  // One result serves all four pages, since nothing is applied here.
  for (const PageInputs& inputs : pages) {
    SCOPED_TRACE(inputs.page);
    OnPage(result, inputs.tab, inputs.page, [&](Driver& driver, Driver& page) {
      // An entry that would be valid once idle.
      if (inputs.page == CSelectFeatures::kTemplate) {
        ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Length"));
        // A range enables both bounds. With another condition the high bound would stay disabled
        // once idle, and the last check would fail for a reason that has nothing to do with being
        // busy.
        ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, 7));
      }
      if (inputs.page == CSelectRelat::kTemplate) {
        // The label field is enabled for "of the specific edge" alone, so this choice is needed
        // for it to come back once idle.
        ASSERT_TRUE(page.Select(CSelectRelat::kReference, 1));
      }
      // The flag belongs to the interactive state, not to a page. Setting it changes no control by
      // itself; the page has to be told to work out its states again.
      GetInteractiveState()->busy = true;
      PageView<CToolTipFormView>(page, inputs.page)->UpdateAllStates();
      for (const int id : inputs.inputs) EXPECT_FALSE(page.Enabled(id)) << id;
      if (inputs.page == CSelectCrop::kTemplate) {
        // Being busy blocks the entry as well as the controls, so no selection can be pending
        // meanwhile.
        EXPECT_FALSE(PageView<CSelectCrop>(page, inputs.page)->BuildCropEntry());
        EXPECT_FALSE(Document(driver).pending_select.pending);
      }
      // Cleared inside the script, so that the next page of the loop opens idle.
      GetInteractiveState()->busy = false;
      PageView<CToolTipFormView>(page, inputs.page)->UpdateAllStates();
      for (const int id : inputs.inputs) EXPECT_TRUE(page.Enabled(id)) << id;
    });
  }
}

TEST_F(SelectDialogTest, LeavingAPageAndComingBackRestoresItsChoices) {
  const int64_t result = Calculated();
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    Driver feature = driver.Within(CSelectFeatures::kTemplate);
    ASSERT_TRUE(feature.Select(CSelectFeatures::kOperation, 3));
    ASSERT_TRUE(feature.SelectText(CSelectFeatures::kFeature, L"Length"));
    ASSERT_TRUE(feature.Select(CSelectFeatures::kCondition, 8));
    ASSERT_TRUE(feature.Type(CSelectFeatures::kLow, L"12.5"));
    ASSERT_TRUE(feature.Type(CSelectFeatures::kHigh, L"40"));
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 3));
    // Leaving a tab destroys its page. Whatever is to survive has to be in the document by then,
    // as the page made later has nothing else to start from.
    EXPECT_FALSE(driver.Exists(CSelectFeatures::kTemplate));
    EXPECT_EQ(Document(driver).select_tab_index, 3);
    Driver crop = driver.Within(CSelectCrop::kTemplate);
    ASSERT_TRUE(crop.Select(CSelectCrop::kOperation, 5));
    ASSERT_TRUE(crop.Select(CSelectCrop::kCondition, 4));
    ASSERT_TRUE(crop.Type(CSelectCrop::kLabel, L"3"));
    ASSERT_TRUE(crop.Type(CSelectCrop::kEdgel, L"7"));
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 0));
    // A new driver is needed, because the page that the first one looked into no longer exists.
    Driver feature_again = driver.Within(CSelectFeatures::kTemplate);
    EXPECT_EQ(feature_again.FindAs<winui::ComboBox>(CSelectFeatures::kOperation)->GetCurSel(), 3);
    EXPECT_EQ(feature_again.Text(CSelectFeatures::kFeature), L"Length");
    EXPECT_EQ(feature_again.Text(CSelectFeatures::kCondition), L"outside range");
    EXPECT_EQ(feature_again.Text(CSelectFeatures::kLow), L"12.5");
    EXPECT_EQ(feature_again.Text(CSelectFeatures::kHigh), L"40");
    // The rules hold for what is shown again.
    EXPECT_TRUE(feature_again.Enabled(CSelectFeatures::kHigh));
    EXPECT_EQ(feature_again.Text(CSelectFeatures::kFulfil), L"min:");
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 3));
    Driver crop_again = driver.Within(CSelectCrop::kTemplate);
    EXPECT_EQ(crop_again.FindAs<winui::ComboBox>(CSelectCrop::kOperation)->GetCurSel(), 5);
    EXPECT_EQ(crop_again.FindAs<winui::ComboBox>(CSelectCrop::kCondition)->GetCurSel(), 4);
    EXPECT_EQ(crop_again.Text(CSelectCrop::kLabel), L"3");
    EXPECT_EQ(crop_again.Text(CSelectCrop::kEdgel), L"7");
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 2));
    Driver location = driver.Within(CSelectPosition::kTemplate);
    // Just one field is filled in here. Choices are kept even if they don't add up to a valid
    // entry.
    ASSERT_TRUE(location.Type(CSelectPosition::kX, L"33"));
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 1));
    ASSERT_TRUE(driver.SelectTab(kSelectTabs, 2));
    EXPECT_EQ(driver.Within(CSelectPosition::kTemplate).Text(CSelectPosition::kX), L"33");
    ran = true;
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_TRUE(ran);
}

TEST_F(SelectDialogTest, OpensOnTheTabAndChoicesTheDocumentRemembers) {
  // The view made again on a document of an earlier use, as the class library would.
  const int64_t result = Calculated();
  // These steps are made by hand, because no call to ZedgeSelect opens the dialog in this test.
  RegisterSelectDialogTemplates();
  ASSERT_TRUE(CheckInteractiveThread(kSelectOpcode));
  auto* doc = new CDoc();
  AttachDocumentToContext(*doc, DialogTarget{0, 0, ZAV_DEFAULT_SYSTEM, result});
  // The remembered tab and choices have to be in the document before the views are created, since
  // the views take them from there while they start up.
  doc->select_tab_index = 2;
  // Positions in the combo boxes, not values: operation 3 becomes 257 and subset 2 becomes 128 in
  // the entry checked below.
  doc->select_choices.location_operation = 3;
  doc->select_choices.location_edges = 2;
  doc->select_choices.location_x = L"33";
  doc->select_choices.location_y = L"-4.5";
  auto* frame = new CPageFrameWnd();
  frame->CreateWindowAt(nullptr, 1, winui::Rect{0, 0, 500, 500}, true);
  auto* view = new CSelectDialog();
  view->CreateForm(frame, 2180, frame->GetClientRect(), true, winui::CreateContext{doc, frame});
  frame->InitialUpdateFrame();
  ASSERT_NE(view->TabView(), nullptr);
  EXPECT_EQ(dynamic_cast<winui::TabCtrl*>(view->TabView()->GetDlgItem(kSelectTabs))->GetCurSel(), 2);
  // Just the page of the remembered tab is made; the first page is not created on the way to it.
  EXPECT_EQ(view->TabView()->Page(0), nullptr);
  auto* page = dynamic_cast<CSelectPosition*>(view->TabView()->Page(2));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Combo(CSelectPosition::kOperation)->GetCurSel(), 3);
  EXPECT_EQ(page->Combo(CSelectPosition::kWhich)->GetCurSel(), 2);
  EXPECT_EQ(page->GetDlgItem(CSelectPosition::kX)->GetWindowText(), L"33");
  // The entry is ready without any input from the user: restoring the choices has to build it as
  // well.
  EXPECT_EQ(doc->pending_select.pending, true);
  EXPECT_EQ(doc->pending_select.operation, 257.0);
  EXPECT_EQ(doc->pending_select.condition, 128.0);
  EXPECT_EQ(doc->pending_select.parameter1, 33.0);
  // The coordinates are remembered as text and turned into numbers for the entry, sign and
  // fraction included.
  EXPECT_EQ(doc->pending_select.parameter2, -4.5);
  frame->DestroyWindow();  // the document goes with its last view
  // Comes after the frame is destroyed, so the windows are gone before the shared state is
  // released.
  ReleaseInteractiveState();
}

// The included edges drawn as the test draws them itself: an 8-bit image of the source's
// size, cleared to 0, the edgels of the included edges through a graphics context.
std::vector<uint8_t> DrawnEdges(int64_t result) {
  int64_t width = 0, height = 0;
  // The codes 0x600 and 0x601 give the width and the height of the source image, here with the
  // flag for an int64_t output.
  ZedgeGetResult(result, Z_DEFAULT, 0x8000000600LL, &width, nullptr);
  ZedgeGetResult(result, Z_DEFAULT, 0x8000000601LL, &height, nullptr);
  const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  // The ground has to be 0 throughout, because the images are compared pixel by pixel and the
  // tests count the pixels that are 0.
  ZavBufferClear(image, 0.0);
  const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  // 0x400000 is the value the feature page lists as "included edges", so excluded edges are left
  // out of the drawing.
  ZedgeDraw(gc, result, image, 0x4, 0x400000, Z_DEFAULT);
  ZavGraphicsFree(gc);
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
  ZavBufferGetBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
  ZavBufferFree(image);
  return pixels;
}

// The pixels of the image that the host shows on its "Results" tab, in the same layout as
// DrawnEdges. No image gives an empty vector, which can't equal a drawing of a calculated result.
std::vector<uint8_t> ShownImage(COkCancelInteractiveDialog& host) {
  const InteractiveImage* image = host.ImageTab()->Image();
  if (image == nullptr) return {};
  const int64_t width = ZavBufferInquire(image->source, ZAV_BUFFER_SIZE_X, nullptr);
  const int64_t height = ZavBufferInquire(image->source, ZAV_BUFFER_SIZE_Y, nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
  ZavBufferGetBlock(image->source, pixels.data(), 0, ZAV_ALL_BANDS);
  return pixels;
}

TEST_F(SelectDialogTest, ResultsTabShowsTheIncludedEdgesAndTheGridFollows) {
  const int64_t result = Calculated();
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    // Drawn while the dialog is open and before anything is selected, so it holds all five edges.
    const std::vector<uint8_t> all = DrawnEdges(result);
    ASSERT_GT(std::count(all.begin(), all.end(), 0), 0);
    // More than 100 drawn pixels make sure that the comparison below is not between two blank
    // images.
    ASSERT_GT(all.size() - static_cast<size_t>(std::count(all.begin(), all.end(), 0)), 100u);
    // Drawn at the first paint, before the user did anything.
    EXPECT_EQ(ShownImage(host), all);
    CResultControl* grid = host.ResultsGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->List()->GetItemCount(), 5);
    // Exclude the long edges: the image and the grid show the two that are left.
    Driver page = driver.Within(CSelectFeatures::kTemplate);
    ASSERT_TRUE(page.Select(CSelectFeatures::kOperation, 2));
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"Length"));
    ASSERT_TRUE(page.Select(CSelectFeatures::kCondition, 3));
    // The outlines of the shapes as drawn measure 240, 188, 88, 64 and 52 pixels around. A bound
    // of 70 lies between the small blob and the hole on one side and the other three on the other.
    ASSERT_TRUE(page.Type(CSelectFeatures::kLow, L"70"));
    ASSERT_TRUE(page.Click(CSelectFeatures::kApply));
    const int64_t left = IncludedCount(result);
    ASSERT_GT(left, 0);
    ASSERT_LT(left, 5);
    // Drawn again after the click, so the expected image follows the new selection.
    const std::vector<uint8_t> fewer = DrawnEdges(result);
    EXPECT_NE(fewer, all);
    EXPECT_EQ(ShownImage(host), fewer);
    EXPECT_EQ(grid->List()->GetItemCount(), left);
    // The grid's "Length" column holds the lengths of the edges left.
    std::vector<double> lengths(static_cast<size_t>(left));
    // With this index the query gives one length for each edge still included, so the buffer is
    // sized by the count taken after the click.
    ZedgeGetResult(result, 0x40000000, 0x5000000000LL + 8192, lengths.data(), nullptr);
    size_t column = 0;
    for (size_t i = 0; i < grid->Columns().size(); ++i) {
      if (grid->Columns()[i].title == L"Length") column = i;
    }
    // 0 doubles as the mark for "not found", so "Length" has to stand somewhere after the first
    // column.
    ASSERT_NE(column, 0u);
    const auto rows = grid->VisibleRows();
    // The cells show two decimals, so rounding can account for a difference of up to 0.005.
    // std::stod skips the spaces that pad short numbers.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(std::stod(rows[i]->cells[column]), lengths[i], 0.005) << i;
    // The "Results" tab shows the pane with the image and the grid.
    ASSERT_TRUE(driver.SelectTab(kHostTabs, 1));
    EXPECT_TRUE(host.ImageTab()->IsWindowVisible());
    EXPECT_TRUE(grid->IsWindowVisible());
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
  // Nothing is undone when the dialog closes.
  EXPECT_LT(IncludedCount(result), 5);
}

TEST_F(SelectDialogTest, AResultWithoutSourceImageShowsNoImage) {
  // Never calculated: no source image to size a display buffer by. Nothing is drawn at the
  // first paint or after an operation, and no image reaches the host.
  const int64_t result = NewResult();
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    // 0 means that no display buffer was allocated.
    EXPECT_EQ(dynamic_cast<CSelectDialog*>(host.PageView())->TabView()->DisplayBuffer(), 0);
    EXPECT_EQ(host.ImageTab()->Image(), nullptr);
    Driver page = driver.Within(CSelectFeatures::kTemplate);
    ASSERT_TRUE(page.Select(CSelectFeatures::kOperation, 2));
    ASSERT_TRUE(page.SelectText(CSelectFeatures::kFeature, L"all edges"));
    // The entry is valid although there are no edges to exclude. Parameter 1 is 1 because "True"
    // is checked from the start.
    ExpectEntry(driver, {true, 2, 0x200000, 0, 1, 0});
    ASSERT_TRUE(page.Click(CSelectFeatures::kApply));
    // The click went through with a valid entry, so it is the missing source size, not a refused
    // operation, that leaves the host without an image.
    EXPECT_EQ(host.ImageTab()->Image(), nullptr);
    // The grid shows its one row of "N/A".
    ASSERT_EQ(host.ResultsGrid()->List()->GetItemCount(), 1);
    EXPECT_EQ(host.ResultsGrid()->List()->GetItemText(0, 0), L"N/A");
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

}  // namespace

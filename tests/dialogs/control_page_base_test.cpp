// Value combos: number texts, typed-value repair, showing a context value; tooltip texts.
#include "dialogs/control_page_base.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// A combo filled as the pages fill theirs, with its parallel value list.
struct ValueCombo {
  // Text and number are added in the same pass, so item i and values[i] belong together. The first
  // entry ends up selected.
  explicit ValueCombo(winui::Kind kind, std::vector<std::pair<std::wstring, double>> entries) : combo(kind) {
    combo.CreateWindowAt(nullptr, 1, winui::Rect{0, 0, 100, 120}, true);
    for (const auto& [text, value] : entries) {
      combo.AddString(text);
      values.push_back(value);
    }
    combo.SetCurSel(0);
  }
  // Copies the texts in list order, so one comparison covers the count, the order and the wording.
  std::vector<std::wstring> Items() const {
    std::vector<std::wstring> items;
    for (int i = 0; i < combo.GetCount(); ++i) items.push_back(combo.GetLBText(i));
    return items;
  }
  winui::ComboBox combo;
  // The number entered with "(Value)" comes last and starts at 0; it is the slot that takes a
  // typed number, as the check on values.back() shows.
  std::vector<double> values;
};

// Returns a fresh editable combo on each call, because reading a typed text changes the list. The
// star marks the entry that the library default selects.
ValueCombo Smoothness() {
  return ValueCombo(winui::Kind::ComboEdit, {{L"Default", kZDefault}, {L"50 *", 50}, {L"(Value)", 0}});
}

TEST(ValueCombos, NumbersAreWrittenShort) {
  // The texts have no trailing zeros and no exponent: 3.0 gives "3", 100.0 keeps its zeros, and
  // 1e10 is written out in full.
  const std::vector<std::pair<double, std::wstring>> cases = {
      {3.0, L"3"}, {2.5, L"2.5"}, {0.1, L"0.1"}, {-7.0, L"-7"}, {100.0, L"100"}, {1e10, L"10000000000"}, {0.0, L"0"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatComboNumber(value), text) << value;
}

TEST(ValueCombos, TypedTextsAreReadAndRepaired) {
  struct Case {
    const wchar_t* typed;
    double minimum, maximum, fallback;
    // Strict reading also repairs what could still be an unfinished entry, such as a lone minus or
    // a number below the minimum. Without it such a text stays as typed.
    bool strict;
    const wchar_t* shown;
    // May differ from the shown text: "5" in the range 10 to 100 stays on show when not strict,
    // while the answer is the fallback 42.
    double answer;
  };
  const Case cases[] = {
      {L".", 0, 100, 0, false, L"0.", 0},       // a lone point reads as zero
      {L"-", -10, 10, 3, false, L"-", 0},       // a minus being typed is kept
      {L"-", -10, 10, 3, true, L"3", 3},        // strict: repaired to the default
      {L"150", 0, 100, 0, false, L"100", 100},  // above the range: clamped at once
      {L"5", 10, 100, 42, false, L"5", 42},     // below, not strict: kept, default answered
      {L"5", 10, 100, 42, true, L"10", 10},     // strict: clamped
      {L"x", 0, 100, 0, false, L"0", 0},        // no number: the default
      {L"12abc", 0, 100, 0, false, L"12", 12},  // the number it starts with
      {L"-.", -1, 1, 0, false, L"-0.", 0},     {L"7.25", 0, DBL_MAX, 0, false, L"7.25", 7.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case needs its own combo; in a reused one the typed item would be replaced, not added.
    ValueCombo combo = Smoothness();
    combo.combo.UserType(c.typed);
    EXPECT_EQ(ReadComboTypedValue(combo.combo, combo.values, c.minimum, c.maximum, c.fallback, c.strict), c.answer);
    // The text stands before "(Value)" and is selected; the slot holds what was read.
    EXPECT_EQ(combo.Items(), (std::vector<std::wstring>{L"Default", L"50 *", c.shown, L"(Value)"}));
    // The typed entry takes index 2, the old place of "(Value)", which moves on to index 3.
    EXPECT_EQ(combo.combo.GetCurSel(), 2);
  }
  // A second reading replaces the typed item instead of adding one.
  ValueCombo combo = Smoothness();
  // Two readings in a row, as when a user types "1" and then "2": the list must end with four
  // items, not five.
  combo.combo.UserType(L"1");
  ReadComboTypedValue(combo.combo, combo.values, 0, 100, 0, false);
  combo.combo.UserType(L"12");
  ReadComboTypedValue(combo.combo, combo.values, 0, 100, 0, false);
  EXPECT_EQ(combo.Items(), (std::vector<std::wstring>{L"Default", L"50 *", L"12", L"(Value)"}));
  EXPECT_EQ(combo.values.back(), 12.0);
}

TEST(ValueCombos, ShowingAContextValue) {
  ValueCombo combo = Smoothness();
  SelectComboValue(combo.combo, combo.values, kZDefault);
  // Item 0 holds the default code as well, but the starred item at index 1 wins, so the user sees
  // the actual value.
  EXPECT_EQ(combo.combo.GetCurSel(), 1) << "the library default selects the starred item";
  SelectComboValue(combo.combo, combo.values, 17.5);
  EXPECT_EQ(combo.Items(), (std::vector<std::wstring>{L"Default", L"50 *", L"17.5", L"(Value)"}));
  EXPECT_EQ(combo.combo.GetCurSel(), 2);
  // The earlier 17.5 gives way to 30: the list has room for one typed entry at a time.
  SelectComboValue(combo.combo, combo.values, 30);
  EXPECT_EQ(combo.Items(), (std::vector<std::wstring>{L"Default", L"50 *", L"30", L"(Value)"}));
  // The default's own value is shown as a typed entry with the default's text.
  SelectComboValue(combo.combo, combo.values, 50);
  EXPECT_EQ(combo.Items(), (std::vector<std::wstring>{L"Default", L"50 *", L"50", L"(Value)"}));

  // A plain list cannot take a typed entry, so a value is either found among the items or falls
  // back to the last one.
  ValueCombo list(winui::Kind::ComboList,
                  {{L"Default", kZDefault}, {L"Disable", -9999}, {L"High *", 3}, {L"Very high", 4}});
  SelectComboValue(list.combo, list.values, 4);
  EXPECT_EQ(list.combo.GetCurSel(), 3);
  SelectComboValue(list.combo, list.values, 3);
  EXPECT_EQ(list.combo.GetCurSel(), 2);
  SelectComboValue(list.combo, list.values, 77);
  EXPECT_EQ(list.combo.GetCurSel(), 3) << "an unknown value shows the last entry";
  // The unknown 77 added no item.
  EXPECT_EQ(list.combo.GetCount(), 4);
}

TEST(ValueCombos, EditReadersMoveTheCaretAndReportChanges) {
  winui::Edit edit;
  edit.CreateWindowAt(nullptr, 1, winui::Rect{}, true);
  edit.SetWindowText(L"400");
  bool changed = false;
  EXPECT_EQ(ReadEditValue(edit, changed, 0, 360, 0, false), 360);
  // The text was rewritten from 400 to 360, and that is what the flag reports.
  EXPECT_TRUE(changed);
  EXPECT_EQ(edit.GetWindowText(), L"360");
  EXPECT_EQ(edit.SelStart(), 0) << "a repaired text is selected";
  // The selection runs from 0 to 3, the length of "360", so the next key typed replaces the whole
  // text.
  EXPECT_EQ(edit.SelEnd(), 3);
  edit.SetWindowText(L"12");
  EXPECT_EQ(ReadEditValue(edit, changed, 0, 360, 0, false), 12);
  // The flag was still true from the first call, so the reader must also clear it when the text
  // needs no repair.
  EXPECT_FALSE(changed);
  edit.SetWindowText(L"-4x");
  // Reads the leading -4 and drops the rest; the value lies within -10 to 10, so it is not
  // clamped.
  EXPECT_EQ(ReadEditInteger(edit, -10, 10, 1, false), -4);
  EXPECT_EQ(edit.GetWindowText(), L"-4");
  edit.SetWindowText(L"99");
  EXPECT_EQ(ReadEditInteger(edit, 1, 64, 1, true), 64);
}

TEST(ValueCombos, RangeTestOfTypedValuesLooksAtOneBoundBySign) {
  // True although 5 is below the minimum of 10: a positive value is compared with the maximum
  // only, so a number still being typed is not rejected.
  EXPECT_TRUE(IsTypedValueInRange(L"5", 5, 10, 100));
  EXPECT_FALSE(IsTypedValueInRange(L"150", 150, 0, 100));
  // A negative value is compared with the minimum: -11 lies below -10.
  EXPECT_FALSE(IsTypedValueInRange(L"-11", -11, -10, 10));
  EXPECT_TRUE(IsTypedValueInRange(L"1e300", 1e300, 0, DBL_MAX)) << "bounds beyond the scaled range compare unscaled";
  EXPECT_TRUE(IsTypedValueInRange(L"1.5", 1.5, 0, DBL_MAX));
}

// The empty overrides leave only the tooltip handling of the base class at work, so no context is
// needed.
class TipView : public CToolTipFormView {
 public:
  TipView() : CToolTipFormView(0) {}
  void RefreshFromContext(bool) override {}
  void UpdateControlState(bool) override {}
};

TEST(ToolTips, TextsNameTheCallAndAreCutAtTheBuffer) {
  winui::Wnd root;
  root.CreateWindowAt(nullptr, 0, winui::Rect{}, true);
  auto* view = new TipView();
  view->CreateForm(&root, 1, winui::Rect{}, true, winui::CreateContext{});
  winui::Button button;
  winui::Button* mask_button = &button;
  mask_button->CreateWindowAt(view, 2033, winui::Rect{}, true);
  // Empty arguments are left out of the text. With both empty only "(...)" follows the call's
  // name; each name given adds ", NAME...".
  BuildControlToolTip(*view, 2033, L"ZedgeMask", L"", L"");
  BuildControlToolTip(*view, 2070, L"ZedgeControl", L"Z_TIMEOUT", L"");
  BuildControlToolTip(*view, 2071, L"ZedgeControl", L"Z_FILL_GAP_DISTANCE", L"Z_DEFAULT");
  const std::wstring long_text(100, L'x');
  view->AddControlToolTip(2072, long_text);
  const auto& tips = view->ToolTips();
  // The texts stand in the order they were added, which the three index checks below rely on.
  std::vector<std::wstring> texts;
  for (const auto& tip : tips) texts.push_back(tip.text);
  EXPECT_EQ(texts[0], L"ZedgeMask (...)");
  EXPECT_EQ(texts[1], L"ZedgeControl (..., Z_TIMEOUT...)");
  EXPECT_EQ(texts[2], L"ZedgeControl (..., Z_FILL_GAP_DISTANCE..., Z_DEFAULT...)");

  // The request names the control by its window.
  winui::ToolTipTextW wide;
  // With the flag set on the next line, idFrom holds the window and not an id, so the view has to
  // find the entry for 2033 from the button.
  wide.hdr = {mask_button, reinterpret_cast<uintptr_t>(mask_button), winui::TTN_NEEDTEXTW};
  wide.uFlags = winui::TTF_IDISHWND;
  // Starts at 1 so that the 0 checked below must have been written by the handler.
  winui::LRESULT result = 1;
  EXPECT_TRUE(view->OnNotify(&wide.hdr, &result));
  EXPECT_EQ(std::wstring(wide.szText), L"ZedgeMask (...)");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(winui::ThreadToolTip().max_tip_width, 500);
  // By id: the long text is cut to 79 characters and its terminator, in both forms.
  winui::ToolTipTextW by_id;
  by_id.hdr = {view, 2072, winui::TTN_NEEDTEXTW};
  EXPECT_TRUE(view->OnNotify(&by_id.hdr, &result));
  // The 100 characters added above come back as 79, which leaves room for the terminator.
  EXPECT_EQ(std::wstring(by_id.szText), long_text.substr(0, 79));
  winui::ToolTipTextA narrow;
  narrow.hdr = {view, 2072, winui::TTN_NEEDTEXTA};
  EXPECT_TRUE(view->OnNotify(&narrow.hdr, &result));
  EXPECT_EQ(std::string(narrow.szText), std::string(79, 'x'));
  // No entry, or id 0: declined.
  winui::ToolTipTextW none;
  none.hdr = {view, 4242, winui::TTN_NEEDTEXTW};
  EXPECT_FALSE(view->OnNotify(&none.hdr, &result));
  none.hdr.idFrom = 0;
  EXPECT_FALSE(view->OnNotify(&none.hdr, &result));
  root.DestroyWindow();
}

}  // namespace

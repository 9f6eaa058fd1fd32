// The Edge Options page: its value tables and enable rules.
#include "dialogs/edge_options_page.h"

#include <cfloat>

#include "dialogs/mask_editor.h"

namespace {

// Drives the combos of the gap, chain approximation and advanced groups from one table, whose rows
// tie a control id to a library name, a range and the entries to show. The constructor hands the
// table to the base page, OnInitialUpdate fills the combos, and RefreshFromContext then brings
// them in line with the context and sets the enable state. For a crest context the polarity list
// is cut down once, texts and values together.
constexpr double kDefault = kZDefault;
constexpr double kAny = 0x11000000;
constexpr int kPolarity = 2060;

const std::vector<OptionCombo>& Combos() {
  // In rows that take typing, "(Value)" comes last and repeats the number of the starred entry,
  // 360 for the angle. The other rows have no such entry.
  static const std::vector<OptionCombo> combos = {
      {2057,
       44,
       44,
       L"Z_FILL_GAP_DISTANCE",
       true,
       0,
       DBL_MAX,
       0,
       {{L"Default", kDefault}, {L"0 *", 0}, {L"(Value)", 0}}},
      {2059,
       45,
       45,
       L"Z_FILL_GAP_ANGLE",
       true,
       0,
       360,
       360,
       {{L"Default", kDefault}, {L"360 *", 360}, {L"(Value)", 360}}},
      {kPolarity,
       46,
       46,
       L"Z_FILL_GAP_POLARITY",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Same", -1}, {L"Reverse", 4}, {L"Any *", kAny}}},
      {2058,
       38,
       38,
       L"Z_FILL_GAP_CONTINUITY",
       true,
       0,
       100,
       50,
       {{L"Default", kDefault}, {L"50 *", 50}, {L"(Value)", 50}}},
      {2063,
       91,
       91,
       L"Z_FILL_GAP_CANDIDATE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Any *", kAny}, {L"Same", -1}}},
      {2061,
       0x10200,
       0x10200,
       L"Z_CHAIN_APPROXIMATION",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Disable *", -9999.0}, {L"Line", 128}, {L"World Line", 2175}}},
      {2062,
       26,
       26,
       L"Z_APPROXIMATION_TOLERANCE",
       true,
       0,
       100,
       50,
       {{L"Default", kDefault}, {L"50 *", 50}, {L"(Value)", 50}}},
      {2083,
       2077,
       2077,
       L"Z_TIMEOUT",
       true,
       0,
       DBL_MAX,
       0,
       {{L"Default", kDefault}, {L"Disable *", -9999.0}, {L"(Value)", -9999.0}}},
      {2085,
       58,
       58,
       L"Z_EXTRACTION_SCALE",
       true,
       0.0001,
       DBL_MAX,
       1.0,
       {{L"Default", kDefault}, {L"1.0 *", 1.0}, {L"(Value)", 1.0}}},
  };
  return combos;
}

}  // namespace

CAdvancedCtl::CAdvancedCtl() : OptionComboPage(2038, Combos()) {}

void CAdvancedCtl::OnInitialUpdate() {
  for (const int id : {2057, 2059, 2060, 2063, 2058, 2061, 2062, 2083, 2085}) FillCombo(id);
  BuildControlToolTip(*this, kSetMaskButton, L"ZedgeMask", L"", L"");
  RefreshFromContext(false);
  EnableToolTips(true);
}

void CAdvancedCtl::RefreshFromContext(bool recursive) {
  if (HasContext() && !crest_polarity_ && IsCrestContext(Doc()->context)) {
    // Once reduced, the crest list stays for the life of the page.
    const std::vector<ComboEntry>& all = Spec(kPolarity).entries;
    winui::ComboBox* combo = Combo(kPolarity);
    // Keeps the first and last entries, Default and Any, so the polarity row of the table must
    // keep those two at its ends.
    const std::vector<ComboEntry> crest = {all.front(), all.back()};
    combo->ResetContent();
    for (const ComboEntry& entry : crest) combo->AddString(entry.text);
    combo->SetCurSel(0);
    // Values are matched to texts by position. After the cut index 1 means kAny, where the full
    // list had -1 for Same, so both lists have to change in the same step.
    ReplaceValues(kPolarity, {kDefault, kAny});
    crest_polarity_ = true;
  }
  for (const int id : {2062, 2061, 2059, 2058, 2057, 2060, 2063, 2083, 2085}) RefreshCombo(id);
  UpdateControlState(recursive);
}

// Everything on the page, the mask button included, is enabled or disabled as one group; the
// recursive flag has no effect because there are no child views.
void CAdvancedCtl::UpdateControlState(bool) {
  const bool enable = !Doc()->read_only && Idle();
  EnableControls({2062, 2061, 2059, 2058, 2057, 2060, 2063, 2083, 2085, kSetMaskButton}, enable);
}

bool CAdvancedCtl::OnCommand(int id, int code) {
  if (id != kSetMaskButton || code != winui::BN_CLICKED) return OptionComboPage::OnCommand(id, code);
  CEdgeMask dialog(Doc());
  dialog.DoModal();
  return true;
}

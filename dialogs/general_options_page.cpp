// The General Options page: its value tables, handlers, enable rules and the check that
// decides whether "Post-Calculate" can re-threshold the last result.
#include "dialogs/general_options_page.h"

#include <cfloat>

#include "zavedge.h"

namespace {

// Fills value combos from a static table, refreshes them from the context's settings and works out
// which of them can be used. The initial update records the default threshold mode and type on the
// document, then sets initialised_, without which the enable rules do nothing. When a written
// choice concerns one of these two settings, it is compared with the recorded value, and the
// outcome goes into the document's calculated flag before all states are updated.
constexpr double kDefault = kZDefault;
constexpr double kDisable = -9999.0;
constexpr double kEnable = -9997.0;

// The list is built on the first call and lives until the program ends, so the reference handed to
// the base class stays valid. The order of entries matters: the initial update addresses the
// magnitude entries by index and takes the first three filter types for a crest context.
const std::vector<OptionCombo>& Combos() {
  static const std::vector<OptionCombo> combos = {
      {2025,
       1046,
       1046,
       L"Z_FILTER_TYPE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault},
        {L"Shen *", 2050},
        {L"Deriche", 0x90000A},
        {L"Prewitt", 0x900008},
        {L"Sobel", 0x900007},
        {L"FreiChen", 0x900009}}},
      {2026,
       108,
       0x500000006CLL,
       L"Z_FILTER_SMOOTHNESS",
       true,
       0,
       100.0,
       0,
       {{L"Default", kDefault}, {L"50 *", 50}, {L"(Value)", 0}}},
      {2064,
       70,
       70,
       L"Z_FLOAT_MODE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Disable *", kDisable}, {L"Enable", kEnable}}},
      {2179,
       4,
       4,
       L"Z_FOREGROUND_VALUE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Black *", 256}, {L"White", 128}, {L"Any", 0x11000000}}},
      {2046,
       106,
       0x300000006ALL,
       L"Z_ACCURACY",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Disable", kDisable}, {L"High *", 3}, {L"Very high", 4}}},
      {2181,
       4096,
       0x3000001000LL,
       L"Z_ANGLE_ACCURACY",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Low", 1}, {L"High *", 3}}},
      {2049,
       10,
       0x300000000ALL,
       L"Z_MAGNITUDE_TYPE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Square norm", 4001}, {L"Norm", 4000}}},
      {2063,
       888,
       888,
       L"Z_CHAIN_ALL_NEIGHBORS",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Disable *", kDisable}, {L"Enable", kEnable}}},
      {2042,
       33,
       0x3000000021LL,
       L"Z_THRESHOLD_MODE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault},
        {L"Disable", kDisable},
        {L"Low", 1},
        {L"Medium", 2},
        {L"High *", 3},
        {L"Very high", 4},
        {L"User defined", 21}}},
      {2044,
       3002,
       0x5000000BBALL,
       L"Z_THRESHOLD_VALUE_HIGH",
       true,
       0,
       DBL_MAX,
       0,
       {{L"Default", kDefault}, {L"0 *", 0}, {L"(Value)", 0}}},
      {2045,
       3001,
       0x5000000BB9LL,
       L"Z_THRESHOLD_VALUE_LOW",
       true,
       0,
       DBL_MAX,
       0,
       {{L"Default", kDefault}, {L"0 *", 0}, {L"(Value)", 0}}},
      {2048,
       3000,
       3000,
       L"Z_THRESHOLD_TYPE",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault}, {L"Hysteresis *", 31}, {L"No hysteresis", 20}, {L"Full hysteresis", 25}}},
      {2065,
       1111,
       1111,
       L"Z_CHAINING_METHOD",
       false,
       0,
       0,
       0,
       {{L"Default", kDefault},
        {L"Fast *", 1},
        {L"Max. Magnitude", 2},
        {L"Nearest Magnitude", 3},
        {L"Nearest Angle", 4},
        {L"Directional", 5},
        {L"Dir. Max. Magnitude", 6},
        {L"Dir. Nearest Magnitude", 7},
        {L"Dir. Nearest Angle", 8}}},
  };
  return combos;
}

constexpr int kThresholdMode = 2042;
constexpr int kThresholdType = 2048;
constexpr int kUserDefined = 21;

// Whether the combo's choice differs from the value recorded at the last calculation.
bool SelectionDiffersFromValue(winui::ComboBox& combo, const std::vector<double>& values, double recorded) {
  const int selected = combo.GetCurSel();
  // No selection, or one beyond the values, counts as the Default entry.
  const double v =
      selected >= 0 && selected < static_cast<int>(values.size()) ? values[static_cast<size_t>(selected)] : kDefault;
  const int d = FindDefaultComboItem(combo);
  // Puts back the selection read above, so looking up the default leaves the combo as the user set
  // it.
  combo.SetCurSel(selected);
  const double default_value = d >= 0 ? values[static_cast<size_t>(d)] : kDefault;
  // Choosing Default is no change when the recorded value is the one the marked entry stands for.
  // With 3 recorded and "High *" marked, both Default and High give false, while Low (1) gives
  // true.
  if (recorded != kDefault) return !(recorded == v || (v == kDefault && recorded == default_value));
  // With kDefault itself recorded, both the marked entry and the Default entry count as unchanged.
  return selected != d && v != kDefault;
}

}  // namespace

CFilterCtl::CFilterCtl() : OptionComboPage(2035, Combos()) {}

void CFilterCtl::OnInitialUpdate() {
  CDoc* doc = Doc();
  const bool crest = IsCrestContext(doc->context);
  for (const int id : {2063, 2065, 2064, 2025, 2026, 2049, 2046, 2042, 2181}) {
    if (id == 2049) {
      // The default marker goes where the context's own default lies.
      std::vector<ComboEntry> entries = Spec(id).entries;
      // The entries are a copy, so the shared table keeps its texts. An answer of 4001 marks index
      // 1, 4000 marks index 2, and any other value marks Default at index 0.
      const int64_t magnitude_default = ZedgeInquire(doc->context, 0x301000000aLL, nullptr);
      const int marked = magnitude_default == 4001 ? 1 : (magnitude_default == 4000 ? 2 : 0);
      static const wchar_t* const kMarked[] = {L"Default *", L"Square norm *", L"Norm *"};
      entries[static_cast<size_t>(marked)].text = kMarked[marked];
      FillCombo(id, entries);
      FindDefaultComboItem(*Combo(id));
    } else {
      FillCombo(id);
    }
    if (id == 2065) {
      FitComboDropWidth(*this, 2065);
      ShowControl(2065, false);
    }
    if (id == kThresholdMode) {
      // The list must have a marked default entry, because its position is used directly as an
      // index into the values.
      const int d = FindDefaultComboItem(*Combo(id));
      doc->threshold_mode_at_calculation = Values(id)[static_cast<size_t>(d)];
    }
    if (id == 2181) RefreshCombo(2181);
  }
  // The foreground combo is filled for crest contexts alone. The filter combo, filled with all six
  // types above, is filled again with just Default, Shen and Deriche.
  if (crest) {
    FillCombo(2179, Spec(2179).entries, L"Z_FOREGROUND_VALUE");
    const std::vector<ComboEntry>& all = Spec(2025).entries;
    FillCombo(2025, std::vector<ComboEntry>(all.begin(), all.begin() + 3), L"Z_FILTER_TYPE");
  }
  for (const int id : {2048, 2045, 2044}) {
    FillCombo(id);
    if (id == kThresholdType) {
      const int d = FindDefaultComboItem(*Combo(id));
      doc->threshold_type_at_calculation = Values(id)[static_cast<size_t>(d)];
    }
  }
  // Must come before the refresh below, since UpdateControlState returns at once while this is
  // false.
  initialised_ = true;
  EnableToolTips(true);
  RefreshFromContext(false);
}

double CFilterCtl::RefreshCombo(int id) {
  // The foreground setting is skipped outside a crest context, where its combo was never filled;
  // 0.0 then stands for no value read.
  if (!HasContext() || (id == 2179 && !IsCrestContext(Doc()->context))) return 0.0;
  const double value = OptionComboPage::RefreshCombo(id);
  if (id == kThresholdMode) {
    // The two threshold values apply to the user defined mode and the threshold type to the other
    // modes, so one side is enabled at a time. Busy and read-only states are not considered here;
    // RefreshFromContext calls UpdateControlState afterwards to apply them.
    const bool user = value == kUserDefined;
    EnableControls({2044, 2045}, user);
    EnableControl(kThresholdType, !user);
  }
  return value;
}

void CFilterCtl::AfterChoiceWritten(int id) {
  if (id == kThresholdMode || id == kThresholdType) UpdatePostCalculateFlag();
}

void CFilterCtl::RefreshFromContext(bool recursive) {
  for (const int id : {2025, 2049, 2026, 2046, 2181, 2042, 2048, 2044, 2045, 2064, 2063, 2065, 2179}) RefreshCombo(id);
  UpdateControlState(recursive);
}

void CFilterCtl::UpdateControlState(bool) {
  if (!initialised_) return;
  CDoc* doc = Doc();
  ShowControl(2065, false);
  const bool has_context = doc->context != 0;
  const int64_t kind = has_context ? ZedgeInquire(doc->context, 162, nullptr) : 0;
  // Here 2048 is an answer to the inquiry, not the control id kThresholdType, which has the same
  // number.
  if (kind == 2048) {
    ShowControl(2179, false);
    ShowControl(2180, false);
  }
  if (doc->read_only) {
    EnableControls({2025, 2026, 2049, 2046, 2181, 2042, 2048, 2064, 2063, 2065, 2044, 2045, 2179}, false);
  } else {
    const bool idle = Idle();
    EnableControls({2025, 2026, 2049, 2046, 2181, 2042, 2064, 2063, 2065, 2179}, idle);
    // Without a context this is false, so the threshold values are disabled and the threshold type
    // follows the idle state.
    const bool user = has_context && InquireSetting(doc->context, 0x3000000021LL) == kUserDefined;
    EnableControl(2044, user && idle);
    EnableControl(2045, user && idle);
    EnableControl(kThresholdType, !user && idle);
  }
  // Comes last because it overrides the enabling of 2181 above.
  if (kind == 2049) EnableControl(2181, false);
}

bool CFilterCtl::ResultKeepsSavedImages() {
  for (const int64_t type : {0x400000018000LL, 0x400000008800LL, 0x400020000000LL}) {
    // Starts at 0 in each round, so an image found for the previous type cannot count for this
    // one. All three must be there.
    int64_t image = 0;
    ZedgeGetResult(Doc()->result, Z_DEFAULT, type, &image, nullptr);
    if (image == 0) return false;
  }
  return true;
}

void CFilterCtl::UpdatePostCalculateFlag() {
  CDoc* doc = Doc();
  int32_t edges = 0;
  ZedgeGetResult(doc->result, Z_DEFAULT, 0x3000000769LL, &edges, nullptr);
  // A result without edges leaves the calculated flag as it was.
  if (edges == 0) return;
  // Remembers the answer about saved images, so the result is asked at most once per call.
  enum { kUndecided, kYes, kNo } images = kUndecided;
  if (SelectionDiffersFromValue(*Combo(kThresholdMode), Values(kThresholdMode), doc->threshold_mode_at_calculation)) {
    if (!ResultKeepsSavedImages()) {
      // A changed mode without all the saved images settles the matter, and the threshold type
      // need not be looked at.
      doc->calculated = false;
      UpdateAllStates();
      return;
    }
    images = kYes;
  }
  bool flag = true;
  winui::ComboBox& mode = *Combo(kThresholdMode);
  const int mode_selected = mode.GetCurSel();
  const double mode_value = mode_selected >= 0 ? Values(kThresholdMode)[static_cast<size_t>(mode_selected)] : kDefault;
  // The threshold type is ignored in user defined mode. Otherwise a change from Hysteresis to No
  // hysteresis, with the mode unchanged, clears the flag if a saved image is missing and keeps it
  // true if all three exist.
  if (mode_value != kUserDefined &&
      SelectionDiffersFromValue(*Combo(kThresholdType), Values(kThresholdType), doc->threshold_type_at_calculation)) {
    if (images == kUndecided) images = ResultKeepsSavedImages() ? kYes : kNo;
    flag = images == kYes;
  }
  doc->calculated = flag;
  UpdateAllStates();
}

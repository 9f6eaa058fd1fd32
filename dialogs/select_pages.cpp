// The select pages. Every change of a control builds the page's entry again; "Apply Now !"
// applies a valid entry through the tab view and refreshes every page and the results grid.
#include "dialogs/select_pages.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "framework/conversions.h"
#include "zavedge.h"

namespace {

// Turns the controls of four select pages into one PendingSelect in the document and has the tab
// view apply it. Each combo has a parallel list of doubles, so the chosen index looks up the code
// to send; index 0 is a heading that counts as no choice, except in the radius list. A page's
// initial update fills its lists first and restores the saved indexes afterwards, since an index
// needs its item to exist. While the shared busy flag is set, the pages disable their controls.
constexpr double kPlaceholder = -9999.0;
constexpr double kClosureCode = 77.0;
constexpr double kLabelCode = 1.0;
constexpr int64_t kAvailable = 0x400000000000LL;
constexpr int64_t kEdgeLabelIndex = 0x1000000;
constexpr int64_t kEdgePresent = 0x400000000001LL;
constexpr int64_t kIncludedCount32 = 0x3000000769LL;
constexpr int64_t kLabels32 = 0x3000000001LL;
constexpr int64_t kEveryEdge = 0x40000000;
constexpr int64_t kSearchRadius = 116;
constexpr double kCropCriterion = 304.0;
constexpr double kMaxInteger32 = 2147483647.0;

const ComboEntry kOperations[] = {{L"- Operation -", kPlaceholder}, {L"Include", 1},        {L"Exclude", 2},
                                  {L"Include only", 257},           {L"Exclude only", 258}, {L"Delete", 3}};

// The eight conditions of a feature value, in the order they are listed.
const ComboEntry kFeatureConditions[] = {{L"equal", 3},        {L"not equal", 4},        {L"greater", 5},
                                         {L"less", 6},         {L"greater or equal", 7}, {L"less or equal", 8},
                                         {L"within range", 1}, {L"outside range", 2}};

// Finds a condition's code from its text rather than its index, because UpdateFeatureConditions
// adds and removes items. "less" gives 6; an unknown text gives the placeholder.
double ConditionValue(const std::wstring& text) {
  for (const ComboEntry& entry : kFeatureConditions) {
    if (text == entry.text) return entry.value;
  }
  return kPlaceholder;
}

bool HasItem(const winui::ComboBox& combo, const std::wstring& text) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (combo.GetLBText(i) == text) return true;
  }
  return false;
}

// The value at an index of a value list; the placeholder's value where the index is none.
double ValueAt(const std::vector<double>& values, int index) {
  // Selected() returns -1 for a missing combo, and that ends up at the placeholder too. With the
  // values {-9999, 5, 6}, index 2 gives 6 and index 3 gives -9999.
  return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : kPlaceholder;
}

}  // namespace

// ---- Shared ----

CDoc* CSelectPageBase::BeginInitialUpdate(int add_to_list, int operation_combo, std::vector<double>& operation_values) {
  // The tab view runs a new page's initial update itself; the frame's update of every
  // descendant view must not run it again.
  if (initialised_ || Doc() == nullptr) return nullptr;
  // Set after the document check, so a call made without a document does not use up the one
  // initial update. Callers stop when they get null.
  initialised_ = true;
  ShowControl(add_to_list, false);
  FillOperationCombo(operation_combo, operation_values);
  return Doc();
}

const std::vector<double>& CSelectPageBase::Values(int combo_id) const {
  // Being static, the empty list outlives the call and can be returned by reference for a combo
  // that was not registered.
  static const std::vector<double> kNone;
  const auto found = value_lists_.find(combo_id);
  return found != value_lists_.end() ? *found->second : kNone;
}

void CSelectPageBase::FillCombo(int id, std::vector<double>& values, std::initializer_list<ComboEntry> entries) {
  winui::ComboBox* combo = Combo(id);
  // Cleared and registered before the combo is checked, so a missing combo leaves an empty list
  // and ValueAt answers with the placeholder.
  values.clear();
  // The map keeps the vector's address, not a copy, so later changes to the list show up in
  // Values(). The vector must therefore live as long as the page uses the map.
  value_lists_[id] = &values;
  if (combo == nullptr) return;
  combo->ResetContent();
  for (const ComboEntry& entry : entries) {
    combo->AddString(entry.text);
    values.push_back(entry.value);
  }
  combo->SetCurSel(0);
}

void CSelectPageBase::FillOperationCombo(int id, std::vector<double>& values) {
  FillCombo(id, values,
            {kOperations[0], kOperations[1], kOperations[2], kOperations[3], kOperations[4], kOperations[5]});
}

int CSelectPageBase::Selected(int id) const {
  const winui::ComboBox* combo = Combo(id);
  // -1 stands for a missing combo. The validity tests ask for an index above 0, so they reject it
  // together with the heading.
  return combo != nullptr ? combo->GetCurSel() : -1;
}

void CSelectPageBase::SelectIndex(int id, int index) {
  if (winui::ComboBox* combo = Combo(id)) combo->SetCurSel(index);
}

void CSelectPageBase::SetText(int id, const std::wstring& text) {
  if (winui::Wnd* control = GetDlgItem(id)) control->SetWindowText(text);
}

std::wstring CSelectPageBase::TextOf(int id) const {
  const winui::Wnd* control = GetDlgItem(id);
  return control != nullptr ? control->GetWindowText() : std::wstring();
}

void CSelectPageBase::EnableControls(std::initializer_list<int> ids, bool enable) {
  for (const int id : ids) EnableControl(id, enable);
}

bool CSelectPageBase::Busy() {
  const InteractiveDialogState* state = GetInteractiveState();
  // Without an interactive state nothing counts as busy.
  return state != nullptr && state->busy.load();
}

void CSelectPageBase::StorePending(bool valid, double operation, double criterion, double condition, double parameter1,
                                   double parameter2) {
  CDoc* doc = Doc();
  if (doc == nullptr) return;
  // The whole entry is replaced, so no value left by another page can mix with this page's
  // choices.
  doc->pending_select = PendingSelect{valid, operation, criterion, condition, parameter1, parameter2};
}

SelectPageOwner* CSelectPageBase::TabView() const {
  // Gives null when the parent is not a SelectPageOwner; ApplyNow then skips the select but still
  // refreshes.
  return dynamic_cast<SelectPageOwner*>(GetParent());
}

bool CSelectPageBase::OnCommand(int id, int code) {
  // The apply button is handled here for every page; all other controls go to the page's own
  // OnPageCommand.
  if (id != apply_id_) return OnPageCommand(id, code);
  if (code != winui::BN_CLICKED) return false;
  ApplyNow();
  return true;
}

void CSelectPageBase::ApplyNow() {
  if (!BuildEntry()) return;
  BeforeApply();
  // Built again so that the applied entry matches the state after BeforeApply. The first call
  // decided whether to go on at all.
  BuildEntry();
  if (SelectPageOwner* tabs = TabView()) tabs->ApplyPendingSelect();
  // Has to follow the select, so that the pages and the grid show the result as the operation left
  // it.
  RefreshAll();
}

// ---- Feature ----

double CSelectFeatures::FeatureValue() const { return ValueAt(feature_values_, Selected(kFeature)); }

void CSelectFeatures::RebuildFeatureList() {
  CDoc* doc = Doc();
  winui::ComboBox* combo = Combo(kFeature);
  if (doc == nullptr || combo == nullptr) return;
  // The selection is remembered by its text because indexes move when features come or go: an item
  // at index 6 slides to 5 if one listed before it is no longer available.
  const std::wstring remembered = combo->GetLBText(combo->GetCurSel());
  while (combo->GetCount() > 4) combo->DeleteString(4);
  // The first four items, the heading and three subsets of edges, are fixed. Values are cut to the
  // same length as the combo, so both lists grow in step below.
  feature_values_.resize(4);
  for (const FeatureTableRow& row : doc->feature_table.rows) {
    double available = 0.0;
    // Asks whether the result holds this feature by adding its code to the availability base: code
    // 77 asks for 0x40000000004D. Features that answer 0 are not listed.
    ZedgeGetResult(doc->result, Z_DEFAULT, kAvailable + row.code, &available, nullptr);
    if (available != 0.0) {
      combo->AddString(row.name);
      feature_values_.push_back(static_cast<double>(row.code));
    }
  }
  // If the remembered feature is no longer listed, the selection falls back to the heading.
  int found = 0;
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (combo->GetLBText(i) == remembered) {
      found = i;
      break;
    }
  }
  combo->SetCurSel(found);
}

void CSelectFeatures::UpdateFeatureConditions() {
  winui::ComboBox* combo = Combo(kCondition);
  if (combo == nullptr) return;
  const int f = Selected(kFeature);
  // Indexes 1 to 3 are the subsets of edges, which are selected without a condition.
  if (f >= 1 && f <= 3) {
    combo->EnableWindow(false);
  } else if (FeatureValue() != kClosureCode) {
    combo->EnableWindow(true);
    for (const ComboEntry& entry : kFeatureConditions) {
      // Adding just the missing texts avoids duplicates and keeps the current selection. Coming
      // back from the closure list, "equal" and "not equal" are still at 1 and 2 and the other six
      // are appended after them.
      if (!HasItem(*combo, entry.text)) combo->AddString(entry.text);
    }
    condition_values_.assign(1, kPlaceholder);
    // The codes are read back from the combo's own texts, so each index matches its item whichever
    // ones were added or removed.
    for (int i = 1; i < combo->GetCount(); ++i) condition_values_.push_back(ConditionValue(combo->GetLBText(i)));
    SetText(kMax, L"max:");
  } else {
    // A closed edge or not: only "equal" and "not equal", to "True" or "False".
    if (combo->GetCurSel() > 2) combo->SetCurSel(0);
    // Runs backwards so that a deletion does not shift items still to be visited, and stops at 1
    // to keep the heading. A selection above 2 was reset first, since its item is about to go.
    for (int i = combo->GetCount() - 1; i >= 1; --i) {
      const std::wstring text = combo->GetLBText(i);
      if (text != L"equal" && text != L"not equal") combo->DeleteString(i);
    }
    for (const wchar_t* text : {L"equal", L"not equal"}) {
      if (!HasItem(*combo, text)) combo->AddString(text);
    }
    condition_values_.assign(1, 0.0);
    for (int i = 1; i < combo->GetCount(); ++i) condition_values_.push_back(ConditionValue(combo->GetLBText(i)));
    SetText(kMax, L"/");
    EnableControl(kMax, false);
  }
  const int c = combo->GetCurSel();
  const wchar_t* words = L"fulfil";
  // These tests go by list position, not by condition code: "greater" is index 3 and reads "than",
  // while "within range" is index 7 and reads "min:", with "max:" before the second bound.
  if (c == 1 || c == 2 || c == 5 || c == 6) words = L"to";
  if (c == 3 || c == 4) words = L"than";
  if (c == 7 || c == 8) words = L"min:";
  SetText(kFulfil, words);
}

void CSelectFeatures::UpdateFeatureControls() {
  const int f = Selected(kFeature);
  SetText(kWith, f == 1 ? L"" : (f == 2 || f == 3 ? L"the" : (f >= 4 ? L"edge(s) with" : L"with")));
  // Runs before the condition is read below, because it can reset the selection and it rebuilds
  // condition_values_.
  UpdateFeatureConditions();
  const int c = Selected(kCondition);
  const bool condition = c > 0 && static_cast<size_t>(c) < condition_values_.size();
  const bool closure = FeatureValue() == kClosureCode;
  // Real features start at index 4. For the closure feature the two edit boxes give way to the
  // True and False buttons; for any other feature it is the other way round.
  if (f > 3) {
    EnableControls({kLow, kFulfil}, condition);
    ShowControl(kLow, !closure);
    EnableControl(kTrue, condition);
    ShowControl(kTrue, closure);
    ShowControl(kHigh, !closure);
    const double value = ValueAt(condition_values_, c);
    // The second bound matters just for the two range conditions, codes 1 and 2. For "greater",
    // code 5, it stays visible but disabled.
    EnableControls({kHigh, kMax}, condition && (value == 1.0 || value == 2.0));
    EnableControl(kFalse, condition);
    ShowControl(kFalse, closure);
  } else {
    EnableControls({kLow, kFulfil, kTrue, kHigh, kMax, kFalse}, false);
  }
}

double CSelectFeatures::ReadBound(int id, bool strict) {
  winui::Edit* edit = EditOf(id);
  if (edit == nullptr) return 0.0;
  // Labels are read as whole numbers from 1 upwards, while other features accept any finite
  // double. The strict flag is false while the user types and true when the entry is built.
  if (FeatureValue() == kLabelCode) return static_cast<double>(ReadEditInteger(*edit, 1, INT32_MAX, 1, strict));
  bool changed = false;
  return ReadEditValue(*edit, changed, -DBL_MAX, DBL_MAX, 0.0, strict);
}

bool CSelectFeatures::BuildFeatureSelectEntry() {
  CDoc* doc = Doc();
  if (doc == nullptr) return false;
  doc->pending_select.pending = false;
  const winui::Wnd* low = GetDlgItem(kLow);
  // The state of the low box tells which input is in use. When it is hidden or disabled, the bound
  // comes from the True button as 1.0 or 0.0, and high_ keeps its last value.
  if (low != nullptr && low->IsWindowEnabled() && low->IsVisibleFlag()) {
    low_ = ReadBound(kLow, true);
    high_ = ReadBound(kHigh, true);
  } else {
    const winui::Button* yes = ButtonOf(kTrue);
    low_ = yes != nullptr && yes->GetCheck() != 0 ? 1.0 : 0.0;
  }
  const int operation = Selected(kOperation), f = Selected(kFeature), c = Selected(kCondition);
  // A subset needs no condition: "Include" with "excluded edges" (f = 3) is valid even with the
  // condition at its heading. With f = 4 the same choice is invalid until a condition is picked.
  const bool valid = operation > 0 && f > 0 && (f <= 3 || c > 0);
  // Stored even when incomplete, with the flag telling whether it may be applied. For a subset the
  // condition code is 0.0.
  StorePending(valid, ValueAt(operation_values_, operation), ValueAt(feature_values_, f),
               f > 3 ? ValueAt(condition_values_, c) : 0.0, low_, high_);
  return valid;
}

bool CSelectFeatures::OnPageCommand(int id, int code) {
  CDoc* doc = Doc();
  if (doc == nullptr) return false;
  switch (id) {
    case kOperation:
    case kFeature:
    case kCondition:
      if (code != winui::CBN_SELCHANGE) return false;
      UpdateFeatureControls();
      BuildFeatureSelectEntry();
      return true;
    case kTrue:
    case kFalse: {
      if (code != winui::BN_CLICKED) return false;
      const bool yes = id == kTrue;
      // Kept in the document because the page is destroyed on a tab change; the next initial
      // update sets both buttons from it.
      doc->closure_choice = yes ? 1 : 0;
      low_ = yes ? 1.0 : 0.0;
      if (winui::Button* button = ButtonOf(kTrue)) button->SetCheck(yes ? 1 : 0);
      if (winui::Button* button = ButtonOf(kFalse)) button->SetCheck(yes ? 0 : 1);
      BuildFeatureSelectEntry();
      return true;
    }
    case kLow:
    case kHigh:
      if (code == winui::EN_CHANGE) {
        (id == kLow ? low_ : high_) = ReadBound(id, false);
      } else if (code == winui::EN_KILLFOCUS) {
        // Leaving one bound past the other brings the other to it.
        if (id == kLow && high_ < low_) SetText(kHigh, TextOf(kLow));
        // With low at 10 and high changed to 4, leaving the high box copies 4 into the low box.
        // The entry built afterwards reads both boxes again.
        if (id == kHigh && low_ > high_) SetText(kLow, TextOf(kHigh));
      } else {
        return false;
      }
      BuildFeatureSelectEntry();
      return true;
    default: return false;
  }
}

void CSelectFeatures::UpdateControlState(bool) {
  const bool busy = Busy();
  // The order differs on purpose. When busy, the details are set first and everything is disabled
  // last. When idle, everything is enabled first and UpdateFeatureControls then takes back what
  // the current feature does not need.
  if (busy) {
    UpdateFeatureControls();
  } else {
    RebuildFeatureList();
  }
  EnableControls(
      {kApply, kAddToList, kOperation, kFeature, kCondition, kLow, kHigh, kMax, kWith, kFulfil, kFalse, kTrue}, !busy);
  if (!busy) UpdateFeatureControls();
}

void CSelectFeatures::OnInitialUpdate() {
  CDoc* doc = BeginInitialUpdate(kAddToList, kOperation, operation_values_);
  if (doc == nullptr) return;
  const SelectPageChoices& choices = doc->select_choices;
  FillCombo(kFeature, feature_values_,
            {{L"- Feature or subset of edges -", kPlaceholder},
             {L"all edges", 0x200000},
             {L"included edges", 0x400000},
             {L"excluded edges", 0x800000}});
  // Starts with the heading alone; UpdateFeatureConditions adds the conditions that suit the
  // chosen feature.
  FillCombo(kCondition, condition_values_, {{L"- Condition -", kPlaceholder}});
  EnableControl(kCondition, false);
  SetText(kLow, choices.feature_low);
  SetText(kHigh, choices.feature_high);
  EnableControls({kLow, kHigh}, false);
  EnableControls({kMax, kWith, kFulfil}, true);
  for (const int id : {kTrue, kFalse}) {
    EnableControl(id, false);
    ShowControl(id, false);
  }
  ButtonOf(kTrue)->SetCheck(doc->closure_choice == 1 ? 1 : 0);
  ButtonOf(kFalse)->SetCheck(doc->closure_choice == 1 ? 0 : 1);
  BuildFeatureSelectEntry();
  RefreshFromContext(false);
  SelectIndex(kOperation, choices.feature_operation);
  SelectIndex(kFeature, choices.feature);
  SelectIndex(kCondition, choices.feature_condition);
  EnableToolTips(true);
  ShowControl(kIf, false);
  ShowControl(kDo, false);
}

// ---- Relational ----

void CSelectRelat::ReadIndexes() {
  // The checks below work on these cached indexes, not on the combos, so this must run after every
  // change of a selection.
  operation_index_ = Selected(kOperation);
  reference_index_ = Selected(kReference);
  condition_index_ = Selected(kCondition);
}

bool CSelectRelat::CanApplyRelationalSelect() {
  // Any reference but "of the specific edge" (index 1) needs no label, so three real choices are
  // enough and the result is not asked.
  if (reference_index_ != 1) return operation_index_ > 0 && reference_index_ > 0 && condition_index_ > 0;
  CDoc* doc = Doc();
  if (Busy() || doc == nullptr) return false;
  // Whether an edge carries the label.
  double present = 0.0;
  // The edge is addressed by adding the label to the index base: label 5 becomes 0x1000005. The
  // select is refused unless the result reports that edge as present.
  ZedgeGetResult(doc->result, TruncateToInt64(label_) + kEdgeLabelIndex, kEdgePresent, &present, nullptr);
  return present == 1.0 && operation_index_ > 0 && condition_index_ > 0;
}

void CSelectRelat::SetRelationalPendingSelect() {
  // The label is passed just for the specific edge; for the subsets the first parameter is 0.0.
  // The second is unused in this kind of select.
  StorePending(true, ValueAt(operation_values_, operation_index_), ValueAt(reference_values_, reference_index_),
               ValueAt(condition_values_, condition_index_), reference_index_ == 1 ? label_ : 0.0, 0.0);
}

bool CSelectRelat::BuildEntry() {
  // An incomplete choice leaves the document's entry as it was. ApplyNow stops on the false, so
  // that earlier entry is not applied.
  if (!CanApplyRelationalSelect()) return false;
  SetRelationalPendingSelect();
  return true;
}

bool CSelectRelat::OnPageCommand(int id, int code) {
  switch (id) {
    case kOperation:
    case kReference:
    case kCondition:
      if (code != winui::CBN_SELCHANGE) return false;
      ReadIndexes();
      UpdateControlState(true);
      return true;
    case kLabel:
      if (code != winui::EN_CHANGE && code != winui::EN_KILLFOCUS) return false;
      // Editing just stores the label. The entry picks it up at the next combo change or state
      // update, or when the apply button builds it.
      if (winui::Edit* edit = EditOf(kLabel))
        label_ = static_cast<double>(ReadEditInteger(*edit, 1, INT32_MAX, 1, code == winui::EN_KILLFOCUS));
      return true;
    default: return false;
  }
}

void CSelectRelat::UpdateControlState(bool) {
  const bool busy = Busy();
  EnableControls({kApply, kAddToList, kOperation, kReference, kCondition, kLabel, kOfLabel, kTheEdges}, !busy);
  if (busy) return;
  // Narrows the blanket enabling above: the label box is usable just when a specific edge is the
  // reference.
  EnableControls({kLabel, kOfLabel}, reference_index_ == 1);
  if (CanApplyRelationalSelect()) SetRelationalPendingSelect();
}

void CSelectRelat::OnInitialUpdate() {
  CDoc* doc = BeginInitialUpdate(kAddToList, kOperation, operation_values_);
  if (doc == nullptr) return;
  const SelectPageChoices& choices = doc->select_choices;
  AddControlToolTip(kTemplate, L"ZedgeSelect(...)");
  FillCombo(kCondition, condition_values_,
            {{L"- Condition -", kPlaceholder},
             {L"inside the box", 300},
             {L"outside the box", 302},
             {L"inside the chain", 301},
             {L"outside the chain", 303},
             {L"inside or equal the box", 364},
             {L"outside or equal the box", 366},
             {L"inside or equal the chain", 365},
             {L"outside or equal the chain", 367}});
  FillCombo(kReference, reference_values_,
            {{L"- Edge or subset of edges -", kPlaceholder},
             {L"of the specific edge", 1},
             {L"of any edge", 0x200000},
             {L"of an included edge", 0x400000},
             {L"of an excluded edge", 0x800000}});
  ReadIndexes();
  SetText(kLabel, choices.relational_label);
  EnableControl(kOfLabel, false);
  EnableControls({kTheEdges, kCondition}, true);
  RefreshFromContext(false);
  SelectIndex(kOperation, choices.relational_operation);
  SelectIndex(kCondition, choices.relational_condition);
  SelectIndex(kReference, choices.relational_reference);
  // The selections were restored after the first reading, so the cached indexes still point at the
  // headings. Without this second call a restored choice would count as incomplete.
  ReadIndexes();
  EnableToolTips(true);
  ShowControl(kDo, false);
  ShowControl(kOf, false);
}

// ---- Location ----

void CSelectPosition::ShowSearchRadius() {
  CDoc* doc = Doc();
  winui::ComboBox* combo = Combo(kRadius);
  if (doc == nullptr || combo == nullptr) return;
  double radius = 0.0;
  // The result holds the radius, so the combo is set from there and not from the saved page
  // choices.
  ZedgeInquire(doc->result, kSearchRadius, &radius);
  SelectComboValue(*combo, radius_values_, radius);
}

bool CSelectPosition::BuildPositionEntry() {
  const int operation = Selected(kOperation), which = Selected(kWhich);
  // The product is above 0 just when neither combo is at its heading: 2 * 1 passes, 0 * 1 does
  // not. The sign tests come first because two missing combos would give -1 * -1 = 1.
  const bool valid = operation >= 0 && which >= 0 && operation * which > 0;
  // This select has no criterion, so 0.0 goes in its place; the choice of closest edges travels as
  // the condition and the point as the two parameters.
  StorePending(valid, ValueAt(operation_values_, operation), 0.0, ValueAt(which_values_, which), x_, y_);
  return valid;
}

bool CSelectPosition::OnPageCommand(int id, int code) {
  CDoc* doc = Doc();
  if (doc == nullptr) return false;
  switch (id) {
    case kOperation:
    case kWhich:
      if (code != winui::CBN_SELCHANGE) return false;
      BuildPositionEntry();
      return true;
    case kRadius: {
      winui::ComboBox* combo = Combo(kRadius);
      if (code == winui::CBN_SELCHANGE) {
        // The radius is the result's own setting, written at once.
        const int chosen = combo->GetCurSel();
        // Picking the "(Value)" item writes nothing, although its list value is 5.0; a radius is
        // written once a number is typed.
        if (chosen >= 0 && static_cast<size_t>(chosen) < radius_values_.size() && !IsValueItem(*combo, chosen))
          ZedgeControlDouble(doc->result, kSearchRadius, radius_values_[static_cast<size_t>(chosen)]);
        ShowSearchRadius();
      } else if (code == winui::CBN_EDITCHANGE) {
        const double radius = ReadComboTypedValue(*combo, radius_values_, 0.0, kMaxInteger32, 5.0, false);
        ZedgeControlDouble(doc->result, kSearchRadius, radius);
      } else if (code == winui::CBN_KILLFOCUS) {
        ReadComboTypedValue(*combo, radius_values_, 0.0, kMaxInteger32, 5.0, true);
      } else {
        return false;
      }
      BuildPositionEntry();
      return true;
    }
    case kX:
    case kY: {
      if (code != winui::EN_CHANGE && code != winui::EN_KILLFOCUS) return false;
      winui::Edit* edit = EditOf(id);
      bool changed = false;
      (id == kX ? x_ : y_) =
          ReadEditValue(*edit, changed, -2147483648.0, kMaxInteger32, 0.0, code == winui::EN_KILLFOCUS);
      BuildPositionEntry();
      return true;
    }
    default: return false;
  }
}

void CSelectPosition::RefreshFromContext(bool recursive) {
  // Read again on each refresh, because the radius lives in the result and not in the page.
  ShowSearchRadius();
  UpdateControlState(recursive);
}

void CSelectPosition::UpdateControlState(bool) {
  const bool idle = !Busy();
  EnableControls({kApply, kAddToList, kOperation, kWhich, kRadius, kX, kY, kDo, kToX, kRadiusLabel, kCommaY}, idle);
}

void CSelectPosition::OnInitialUpdate() {
  CDoc* doc = BeginInitialUpdate(kAddToList, kOperation, operation_values_);
  if (doc == nullptr) return;
  const SelectPageChoices& choices = doc->select_choices;
  AddControlToolTip(kTemplate, L"ZedgeSelect(...)");
  FillCombo(kWhich, which_values_,
            {{L"- Subset of edges -", kPlaceholder}, {L"the closest edge", 64}, {L"all closest edges", 128}});
  FillCombo(kRadius, radius_values_, {{L"Default", kZDefault}, {L"5.0 *", 5.0}, {L"(Value)", 5.0}});
  EnableControl(kRadius, true);
  SetText(kX, choices.location_x);
  SetText(kY, choices.location_y);
  EnableControls({kX, kY, kDo, kToX, kRadiusLabel}, true);
  BuildPositionEntry();
  RefreshFromContext(false);
  SelectIndex(kOperation, choices.location_operation);
  SelectIndex(kWhich, choices.location_edges);
  // Set again: their change notifications build the entry with the chosen indexes.
  SetText(kX, choices.location_x);
  SetText(kY, choices.location_y);
  EnableToolTips(true);
  ShowControl(kDo, false);
}

// ---- Crop ----

bool CSelectCrop::BuildCropEntry() {
  CDoc* doc = Doc();
  if (doc == nullptr) return false;
  // While busy the result is not queried, and the entry is marked as not ready so that nothing can
  // be applied from it.
  if (Busy()) {
    doc->pending_select.pending = false;
    return false;
  }
  const int operation = Selected(kOperation), condition = Selected(kCondition);
  // Stored as not pending first, since the label has yet to be looked up; the flag is set at the
  // end when all checks pass.
  StorePending(false, ValueAt(operation_values_, operation), kCropCriterion, ValueAt(condition_values_, condition),
               label_, edgel_);
  int32_t count = 0;
  ZedgeGetResult(doc->result, Z_DEFAULT, kIncludedCount32, &count, nullptr);
  bool labelled = false;
  // With a count of 0 no label can match, so labelled stays false and the entry is refused.
  if (count > 0) {
    std::vector<int32_t> labels(static_cast<size_t>(count));
    ZedgeGetResult(doc->result, kEveryEdge, kLabels32, labels.data(), nullptr);
    labelled = std::any_of(labels.begin(), labels.end(),
                           [this](int32_t label) { return static_cast<double>(label) == label_; });
  }
  // Edgel 0 is a valid position, unlike index 0 of the combos. Label 3, edgel 0 and two real
  // choices pass if an edge labelled 3 is in the list.
  const bool valid = labelled && operation > 0 && condition > 0 && edgel_ >= 0.0;
  doc->pending_select.pending = valid;
  return valid;
}

bool CSelectCrop::OnPageCommand(int id, int code) {
  switch (id) {
    case kOperation:
    case kCondition:
      if (code != winui::CBN_SELCHANGE) return false;
      BuildCropEntry();
      return true;
    case kLabel:
    case kEdgel: {
      if (code != winui::EN_CHANGE && code != winui::EN_KILLFOCUS) return false;
      winui::Edit* edit = EditOf(id);
      const bool strict = code == winui::EN_KILLFOCUS;
      // Labels start at 1 and edgel positions at 0, hence the different lower limits. Leaving the
      // box reads strictly, typing does not.
      if (id == kLabel)
        label_ = static_cast<double>(ReadEditInteger(*edit, 1, INT32_MAX, 0, strict));
      else
        edgel_ = static_cast<double>(ReadEditInteger(*edit, 0, INT32_MAX, 0, strict));
      BuildCropEntry();
      return true;
    }
    default: return false;
  }
}

void CSelectCrop::UpdateControlState(bool) {
  const bool idle = !Busy();
  EnableControls({kApply, kAddToList, kOperation, kLabel, kCondition, kEdgel, kCroppedPart, kOfTheEdge, kToTheEdgel},
                 idle);
}

void CSelectCrop::OnInitialUpdate() {
  CDoc* doc = BeginInitialUpdate(kAddToList, kOperation, operation_values_);
  if (doc == nullptr) return;
  const SelectPageChoices& choices = doc->select_choices;
  FillCombo(kCondition, condition_values_,
            {{L"- Condition -", kPlaceholder},
             {L"greater", 5},
             {L"less", 6},
             {L"greater or equal", 7},
             {L"less or equal", 8}});
  // Starting texts for the first entry; the saved choices replace them further down, once the
  // combo selections are restored.
  SetText(kLabel, L"1");
  SetText(kEdgel, L"0");
  EnableControls({kLabel, kEdgel}, true);
  BuildCropEntry();
  RefreshFromContext(false);
  SelectIndex(kOperation, choices.crop_operation);
  SelectIndex(kCondition, choices.crop_condition);
  SetText(kLabel, choices.crop_label);
  SetText(kEdgel, choices.crop_edgel);
  EnableToolTips(true);
  for (const int id : {kDo, kEdgelDot, kChainPortion}) ShowControl(id, false);
}

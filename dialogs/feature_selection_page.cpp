// The Feature Selection page and its sorting-key views.
#include "dialogs/feature_selection_page.h"

#include <algorithm>

#include "zavedge.h"

namespace {

// Lets the user split the features into unspecified and specified ones, choose up to three sorting
// keys among the specified ones and set the feret options. Changes go straight to the context, and
// the controls are then mostly read back from it, while the document remembers the chosen key tab
// and the sort directions. One key view exists at a time and is replaced when the tab changes.
// Both lists keep the order of the feature table, and the key combo mirrors the specified list
// shifted by one, so these have to be changed together.
constexpr double kSpecifiedState = -9997.0;
// These two are the states read back from the context. The move methods write the same numbers as
// integer literals, so a change here has to be made there too.
constexpr double kUnspecifiedState = -9999.0;
constexpr int64_t kFeretCountType = 63;
constexpr int64_t kFeretAngleType = 62;
// The general feret angle carries "relative to the moment angle" as an offset of 999.
constexpr double kRelativeOffset = 999.0;
const wchar_t* const kNoSortingKey = L"-No sorting key-";

// Inserts a name at its place in table order.
int InsertInTableOrder(winui::ListBox& list, const FeatureTable& table, const std::wstring& name) {
  // Stops at the first row that does not come before the name in the table, which works only if
  // the list is already in table order. With a table A, B, C, D and a list holding A and D, C goes
  // in at index 1.
  const size_t position = table.PositionOf(name);
  int index = 0;
  while (index < list.GetCount() && table.PositionOf(list.GetText(index)) < position) ++index;
  return list.InsertString(index, name);
}

}  // namespace

// ---- CSortingKey ----

CSortingKey::CSortingKey(CFeaturesCtl& page, int key)
    : CToolTipFormView(2040),
      page_(page),
      key_(key),
      ascending_(0x2000000LL * key),
      descending_(0x2000000LL * key + 0x8000000LL) {}

bool CSortingKey::UpChecked() { return dynamic_cast<winui::Button*>(GetDlgItem(kUp))->GetCheck() != 0; }

// Sets both radio buttons explicitly so that exactly one is checked. It only changes the display;
// StoreSortDirection has to follow when the choice is to be remembered.
void CSortingKey::SetDirection(bool up) {
  dynamic_cast<winui::Button*>(GetDlgItem(kUp))->SetCheck(up ? 1 : 0);
  dynamic_cast<winui::Button*>(GetDlgItem(kDown))->SetCheck(up ? 0 : 1);
}

// Reads the Up button, so it must run after SetDirection. The direction is kept per key tab, 1 for
// up and 0 for down, and an index outside 0 to 2 is ignored.
void CSortingKey::StoreSortDirection() {
  const int tab = page_.SelectedKeyTab();
  if (tab >= 0 && tab < 3) Doc()->sort_key_directions[tab] = UpChecked() ? 1 : 0;
}

// Item 0 stays reserved for "no key", so the features start at index 1: row i of the specified
// list is item i + 1 here.
void CSortingKey::ResetSortingKeyList() {
  Features().ResetContent();
  Features().AddString(kNoSortingKey);
  Features().SetCurSel(0);
}

void CSortingKey::OnInitialUpdate() {
  const int tab = page_.SelectedKeyTab();
  // The clamp keeps the index inside the array when no tab is selected: -1 then reads the
  // direction of the first key.
  SetDirection(Doc()->sort_key_directions[std::clamp(tab, 0, 2)] != 0);
  ResetSortingKeyList();
  FitComboDropWidth(*this, kFeatures);
  Features().SetCurSel(0);
  const std::wstring number = std::to_wstring(key_);
  // The help names carry the key number, Z_SORT2_DOWN for the second key.
  BuildControlToolTip(*this, kDown, L"ZedgeControl", L"Z_SORT" + number + L"_DOWN", L"");
  BuildControlToolTip(*this, kUp, L"ZedgeControl", L"Z_SORT" + number + L"_UP", L"");
  EnableToolTips(true);
  RefreshSortingKey();
  UpdateControlState(false);
}

bool CSortingKey::OnCommand(int id, int code) {
  CDoc* doc = Doc();
  const bool has_context = doc != nullptr && doc->context != 0;
  if ((id == kUp || id == kDown) && code == winui::BN_CLICKED) {
    SetDirection(id == kUp);
    StoreSortDirection();
    // The "no key" text should not yield a feature code, and the test for a positive code keeps it
    // from being written as one.
    const int64_t feature = doc->feature_table.FindFeatureCode(Features().GetWindowText());
    if (has_context && feature > 0) {
      // Reads the feature's present state and writes it back under the key code, so the direction
      // changes but the state does not. For key 2, ascending_ is 0x4000000 and descending_
      // 0xC000000; feature code 5 sorted up is thus written as 0x4000005.
      const double state = static_cast<double>(ZedgeInquire(doc->context, feature, nullptr));
      ZedgeControlDouble(doc->context, (id == kUp ? ascending_ : descending_) + feature, state);
    }
    return true;
  }
  if (id == kFeatures && code == winui::CBN_SELCHANGE) {
    if (!has_context) return true;
    const int selected = Features().GetCurSel();
    if (selected >= 1) {
      const int64_t feature = doc->feature_table.FindFeatureCode(Features().GetLBText(selected));
      const double state = static_cast<double>(ZedgeInquire(doc->context, feature, nullptr));
      ZedgeControlDouble(doc->context, KeyBase() + feature, state);
    } else {
      // No key any more: the feature that was the key gets its own state under its plain code.
      int64_t feature = ZedgeInquire(doc->context, ascending_, nullptr);
      // Asking for a bare key base gives the feature that holds this key in that direction, and 0
      // means none. Both directions are tried because the key may have been set either way.
      if (feature == 0) feature = ZedgeInquire(doc->context, descending_, nullptr);
      if (feature != 0) {
        const double state = static_cast<double>(ZedgeInquire(doc->context, feature, nullptr));
        ZedgeControlDouble(doc->context, feature, state);
      }
    }
    // Reads the key back from the context, so the combo shows what was accepted and not merely
    // what was clicked.
    page_.RefreshAllKeys();
    return true;
  }
  // Other notifications of the combo count as handled; commands from any other control are
  // reported as not handled.
  return id == kFeatures;
}

void CSortingKey::RefreshSortingKey() {
  CDoc* doc = Doc();
  if (doc == nullptr || doc->context == 0) return;
  double feature = 0.0;
  // The inquiry returns the feature code as a double, and 0 means that no feature holds the key.
  // The ascending code is asked first, and the descending one only if that gives 0; if both do,
  // "no key" is selected and the radio buttons stay as they are.
  ZedgeInquire(doc->context, ascending_, &feature);
  if (feature != 0.0) {
    const int tab = page_.SelectedKeyTab();
    SetDirection(doc->sort_key_directions[std::clamp(tab, 0, 2)] != 0);
  } else {
    ZedgeInquire(doc->context, descending_, &feature);
    if (feature == 0.0) {
      Features().SetCurSel(0);
      return;
    }
    SetDirection(false);
  }
  for (const FeatureTableRow& row : doc->feature_table.rows) {
    if (static_cast<double>(row.code) == feature) {
      FindComboItemByText(Features(), row.name);
      break;
    }
  }
}

void CSortingKey::UpdateControlState(bool) {
  const InteractiveDialogState* state = GetInteractiveState();
  // Without an interactive state nothing can be busy, so only the document's read-only flag counts
  // then.
  const bool enable = !Doc()->read_only && (state == nullptr || !state->busy.load());
  for (const int id : {kUp, kDown, kFeatures}) EnableControl(id, enable);
}

// ---- CFeaturesCtl ----

CSortingKey* CFeaturesCtl::CurrentKey() const {
  // Returns the first filled slot, which is the visible view only as long as no more than one slot
  // is filled; OnNotify empties the old slot before a new view is made.
  for (CSortingKey* key : keys_) {
    if (key != nullptr) return key;
  }
  return nullptr;
}

// While the tab control has no items yet, the document's remembered tab is used. The first key
// view relies on this, as it is created before the tabs are inserted.
int CFeaturesCtl::SelectedKeyTab() const {
  auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kKeyTabs));
  return tabs != nullptr && tabs->GetItemCount() > 0 ? tabs->GetCurSel() : static_cast<int>(Doc()->sort_key_tab);
}

void CFeaturesCtl::RefreshAllKeys() {
  for (CSortingKey* key : keys_) {
    if (key != nullptr) key->RefreshSortingKey();
  }
}

void CFeaturesCtl::OnInitialUpdate() {
  // Fills the texts and their values in the same order, since a selection is later used as an
  // index into the values. For the feret count they are default, 8 and 8.
  auto fill = [this](int id, std::vector<double>& values, const wchar_t* fixed, double value, const wchar_t* name) {
    winui::ComboBox* combo = Combo(id);
    combo->ResetContent();
    for (const wchar_t* text : {L"Default", fixed, L"(Value)"}) combo->AddString(text);
    combo->SetCurSel(0);
    BuildControlToolTip(*this, id, L"ZedgeControl", name, L"");
    values = {kZDefault, value, value};
  };
  fill(kFerets, feret_values_, L"8 *", 8, L"Z_NUMBER_OF_FERETS");
  fill(kFeretAngle, angle_values_, L"0 *", 0, L"Z_FERET_GENERAL_ANGLE");
  dynamic_cast<winui::Button*>(GetDlgItem(kRelativeToMoment))->SetCheck(0);
  List(kUnspecified).ResetContent();
  List(kSpecified).ResetContent();
  // The slots must be empty before the first view is created, because CurrentKey and the refresh
  // methods follow any pointer that is not null.
  for (CSortingKey*& key : keys_) key = nullptr;
  CreateSortingKeyView(Doc()->sort_key_tab);
  auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kKeyTabs));
  tabs->DeleteAllItems();
  for (const wchar_t* title : {L"Key 1", L"Key 2", L"Key 3"}) tabs->InsertItem(tabs->GetItemCount(), title);
  // Setting the selection from code does not send TCN_SELCHANGE, so OnNotify does not build a
  // second key view here.
  tabs->SetCurSel(Doc()->sort_key_tab);
  RefreshFromContext(false);
  EnableToolTips(true);
}

void CFeaturesCtl::CreateSortingKeyView(int tab) {
  if (tab < 0 || tab > 2) return;
  auto* key = new CSortingKey(*this, tab + 1);
  // The slot is filled before the view is initialised so that the refresh below finds it. The
  // view's own OnInitialUpdate leaves only the "no key" item; RefreshFromContext then adds the
  // specified features and selects the key. Tab 1 belongs to key 2.
  keys_[tab] = key;
  CreateChildView(key, 2040, kKeyPlaceholder, true);
  key->OnInitialUpdate();
  RefreshFromContext(false);
  key->ShowWindow(winui::SW_SHOW);
}

double CFeaturesCtl::FeatureState(int64_t code) {
  double state = 0.0;
  ZedgeInquire(Doc()->context, code, &state);
  // kZDefault says only that the feature was left at its default; asking again with Z_DEFAULT
  // added gives the state this default stands for.
  if (state == kZDefault) ZedgeInquire(Doc()->context, code + Z_DEFAULT, &state);
  return state;
}

void CFeaturesCtl::RebuildFeatureLists() {
  CDoc* doc = Doc();
  if (doc->context == 0) return;
  winui::ListBox& unspecified = List(kUnspecified);
  winui::ListBox& specified = List(kSpecified);
  unspecified.ResetContent();
  specified.ResetContent();
  CSortingKey* key = CurrentKey();
  if (key != nullptr) key->ResetSortingKeyList();
  // Going through the table in order gives both lists the order that later insertions depend on. A
  // feature whose state is neither of the two constants appears in neither list.
  for (const FeatureTableRow& row : doc->feature_table.rows) {
    const double state = FeatureState(row.code);
    if (state == kUnspecifiedState) {
      unspecified.AddString(row.name);
    } else if (state == kSpecifiedState) {
      specified.AddString(row.name);
      if (key != nullptr) key->Features().AddString(row.name);
    }
  }
  if (key != nullptr) FitComboDropWidth(*key, CSortingKey::kFeatures);
  doc->unspecified_feature_count = unspecified.GetCount();
}

void CFeaturesCtl::MoveFeaturesToSpecified() {
  CDoc* doc = Doc();
  winui::ListBox& from = List(kUnspecified);
  winui::ListBox& to = List(kSpecified);
  const std::vector<int> moved = from.GetSelItems();
  if (moved.empty()) return;
  const int focus = from.GetCaretIndex();
  CSortingKey* key = CurrentKey();
  // Rows are only read from the source list in this loop, so the collected indices stay valid
  // until the deletions afterwards.
  for (const int index : moved) {
    const std::wstring name = from.GetText(index);
    const int at = InsertInTableOrder(to, doc->feature_table, name);
    int64_t code = doc->feature_table.FindFeatureCode(name);
    for (CSortingKey* view : keys_) {
      // A feature that a key view names is written with that key's base added, so that it is
      // specified as the key and not just as a plain feature.
      if (view != nullptr && view->Features().GetWindowText() == name) code += view->KeyBase();
    }
    if (doc->context != 0) ZedgeControlInt64(doc->context, code, -9997);
    // The extra 1 skips the "no key" item: a name inserted at row 0 of the list becomes item 1 of
    // the combo.
    if (key != nullptr) key->Features().InsertString(at + 1, name);
  }
  // Deletes from the back, because removing a row shifts those after it. With rows 1 and 3
  // selected, row 3 goes first and row 1 still has its index.
  for (auto index = moved.rbegin(); index != moved.rend(); ++index) from.DeleteString(*index);
  // Selects the row that moved up into the gap. If rows 3, 4 and 5 were moved with the caret on 5,
  // this gives 5 - 3 + 1 = 3, the former row 6.
  from.SetSel(focus - static_cast<int>(moved.size()) + 1, true);
}

void CFeaturesCtl::MoveFeaturesToUnspecified() {
  CDoc* doc = Doc();
  winui::ListBox& from = List(kSpecified);
  winui::ListBox& to = List(kUnspecified);
  const std::vector<int> moved = from.GetSelItems();
  if (moved.empty()) return;
  const int focus = from.GetCaretIndex();
  for (const int index : moved) {
    const std::wstring name = from.GetText(index);
    InsertInTableOrder(to, doc->feature_table, name);
    if (doc->context != 0) ZedgeControlInt64(doc->context, doc->feature_table.FindFeatureCode(name), -9999);
  }
  CSortingKey* key = CurrentKey();
  for (auto index = moved.rbegin(); index != moved.rend(); ++index) {
    if (key != nullptr) {
      winui::ComboBox& features = key->Features();
      // When the removed feature is the selected key, the combo falls back to "no key" before the
      // item is deleted, so it is not left without a selection.
      if (features.GetCurSel() == *index + 1) features.SetCurSel(0);
      features.DeleteString(*index + 1);
    }
    from.DeleteString(*index);
  }
  from.SetSel(focus - static_cast<int>(moved.size()) + 1, true);
}

void CFeaturesCtl::RefreshFeretAngle() {
  CDoc* doc = Doc();
  if (doc->context == 0) return;
  double angle = 0.0;
  ZedgeInquire(doc->context, kFeretAngleType, &angle);
  auto* relative = dynamic_cast<winui::Button*>(GetDlgItem(kRelativeToMoment));
  // The default value is passed on unchanged so that it selects "Default". Otherwise 999 or more
  // means a relative angle: 1044 checks the box and shows 45.
  if (angle != kZDefault && angle >= kRelativeOffset) {
    relative->SetCheck(1);
    angle -= kRelativeOffset;
  } else {
    relative->SetCheck(0);
  }
  SelectComboValue(*Combo(kFeretAngle), angle_values_, angle);
}

void CFeaturesCtl::RefreshFerets() {
  if (Doc()->context == 0) return;
  double ferets = 0.0;
  ZedgeInquire(Doc()->context, kFeretCountType, &ferets);
  SelectComboValue(*Combo(kFerets), feret_values_, ferets);
}

// The lists are rebuilt before the keys are refreshed, because a key can be selected only once its
// feature name is in the combo. Without a context the lists and values stay as they are, but the
// enable state is still updated.
void CFeaturesCtl::RefreshFromContext(bool recursive) {
  RebuildFeatureLists();
  RefreshFeretAngle();
  RefreshFerets();
  RefreshAllKeys();
  UpdateControlState(recursive);
}

bool CFeaturesCtl::OnCommand(int id, int code) {
  CDoc* doc = Doc();
  const bool has_context = doc->context != 0;
  switch (id) {
    case 2053:
      if (code == winui::BN_CLICKED) MoveFeaturesToSpecified();
      return true;
    case 2054:
      if (code == winui::BN_CLICKED) MoveFeaturesToUnspecified();
      return true;
    case kUnspecified:
      if (code == winui::LBN_DBLCLK) MoveFeaturesToSpecified();
      return true;
    case kSpecified:
      if (code == winui::LBN_DBLCLK) MoveFeaturesToUnspecified();
      return true;
    case 2049:
    case 2050:
    case 2051:
    case 2052:
      if (code != winui::BN_CLICKED) return true;
      // An index of -1 addresses all rows of a list box. Selecting everything in one list clears
      // the other, so that only one side is marked.
      if (id == 2049 || id == 2050) {
        List(id == 2049 ? kUnspecified : kSpecified).SetSel(-1, true);
        List(id == 2049 ? kSpecified : kUnspecified).SetSel(-1, false);
      } else {
        List(id == 2051 ? kUnspecified : kSpecified).SetSel(-1, false);
      }
      return true;
    case kFerets:
    case kFeretAngle: {
      if (!has_context) return true;
      winui::ComboBox& combo = *Combo(id);
      std::vector<double>& values = id == kFerets ? feret_values_ : angle_values_;
      const int64_t control_type = id == kFerets ? kFeretCountType : kFeretAngleType;
      if (code == winui::CBN_SELCHANGE) {
        const int selected = combo.GetCurSel();
        // Choosing "(Value)" sends nothing, as the number is still to be typed and arrives with
        // the edit notification.
        if (selected >= 0 && selected < static_cast<int>(values.size()) && !IsValueItem(combo, selected))
          ZedgeControlDouble(doc->context, control_type, values[static_cast<size_t>(selected)]);
      } else if (code == winui::CBN_EDITCHANGE) {
        const double value = id == kFerets
                                 ? static_cast<double>(ReadComboTypedInteger(combo, values, 1, 0x7fffffff, 1, false))
                                 : ReadComboTypedValue(combo, values, 0, 360, 0, false);
        ZedgeControlDouble(doc->context, control_type, value);
        // Returns without refreshing, since rewriting the combo after each keystroke would disturb
        // the typing. The value is read back when the combo loses focus.
        return true;
      } else if (code != winui::CBN_KILLFOCUS) {
        return true;
      }
      if (id == kFerets) {
        RefreshFerets();
      } else {
        RefreshFeretAngle();
      }
      return true;
    }
    case kRelativeToMoment: {
      if (code != winui::BN_CLICKED || !has_context) return true;
      double angle = 0.0;
      ZedgeInquire(doc->context, kFeretAngleType, &angle);
      // A default has to be turned into its actual angle first, as the offset can only be added to
      // a real number.
      if (angle == kZDefault) ZedgeInquire(doc->context, kFeretAngleType + Z_DEFAULT, &angle);
      // Removes an offset already present so that it is never added twice: 1089 becomes 90, and
      // checking the box writes 1089 again.
      if (angle >= kRelativeOffset) angle -= kRelativeOffset;
      const bool checked = dynamic_cast<winui::Button*>(GetDlgItem(kRelativeToMoment))->GetCheck() != 0;
      ZedgeControlDouble(doc->context, kFeretAngleType, checked ? angle + kRelativeOffset : angle);
      return true;
    }
    default: return CToolTipFormView::OnCommand(id, code);
  }
}

bool CFeaturesCtl::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  if (header != nullptr && header->idFrom == kKeyTabs && header->code == winui::TCN_SELCHANGE) {
    const int tab = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kKeyTabs))->GetCurSel();
    Doc()->sort_key_tab = tab;
    CSortingKey* previous = CurrentKey();
    // The slot is cleared before the window is destroyed, so nothing that runs during the
    // destruction or the next refresh can reach the old view.
    for (CSortingKey*& key : keys_) {
      if (key == previous) key = nullptr;
    }
    // The old view goes first so the new one is the only key view its refresh finds.
    if (previous != nullptr) previous->DestroyWindow();
    CreateSortingKeyView(tab);
    *result = 0;
    return true;
  }
  return CToolTipFormView::OnNotify(header, result);
}

void CFeaturesCtl::UpdateControlState(bool recursive) {
  const InteractiveDialogState* state = GetInteractiveState();
  const bool enable = !Doc()->read_only && (state == nullptr || !state->busy.load());
  for (const int id :
       {2049, 2051, 2050, 2052, kFerets, kFeretAngle, kRelativeToMoment, 2054, 2053, kUnspecified, kSpecified})
    EnableControl(id, enable);
  // The key view has its own controls and is updated only on request; a plain refresh of the page
  // leaves its enable state alone.
  if (recursive) {
    if (CSortingKey* key = CurrentKey()) key->UpdateControlState(true);
  }
}

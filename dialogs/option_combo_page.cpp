// The value combos of the option pages: filling, handlers and refresh.
#include "dialogs/option_combo_page.h"

#include "zavedge.h"

const OptionCombo& OptionComboPage::Spec(int id) const {
  for (const OptionCombo& combo : combos_) {
    if (combo.id == id) return combo;
  }
  // An unknown id gets the first combo's entry, so the table must hold at least one.
  return combos_.front();
}

bool OptionComboPage::HasContext() const {
  const CDoc* doc = Doc();
  return doc != nullptr && doc->context != 0;
}

// Without a dialog state there is nothing to wait for, and the page counts as idle.
bool OptionComboPage::Idle() const {
  const InteractiveDialogState* state = GetInteractiveState();
  return state == nullptr || !state->busy.load();
}

void OptionComboPage::EnableControls(std::initializer_list<int> ids, bool enable) {
  for (const int id : ids) EnableControl(id, enable);
}

void OptionComboPage::FillCombo(int id, const std::vector<ComboEntry>& entries, const wchar_t* plain_tooltip) {
  winui::ComboBox* combo = Combo(id);
  if (combo == nullptr) return;
  combo->ResetContent();
  // values_[id] runs parallel to the combo's items: entry i of one belongs to item i of the other,
  // so both are emptied and filled together.
  std::vector<double>& values = values_[id];
  values.clear();
  for (const ComboEntry& entry : entries) {
    combo->AddString(entry.text);
    values.push_back(entry.value);
  }
  combo->SetCurSel(0);
  if (plain_tooltip != nullptr) {
    AddControlToolTip(id, plain_tooltip);
  } else {
    BuildControlToolTip(*this, id, L"ZedgeControl", Spec(id).type_name, L"");
  }
}

double OptionComboPage::RefreshCombo(int id) {
  winui::ComboBox* combo = Combo(id);
  if (!HasContext() || combo == nullptr) return 0.0;
  const double value = InquireSetting(Doc()->context, Spec(id).read_type);
  SelectComboValue(*combo, values_[id], value);
  return value;
}

bool OptionComboPage::OnCommand(int id, int code) {
  winui::ComboBox* combo = Combo(id);
  // Combos never filled have no value list; their commands go to the base class. The lookup uses
  // find because values_[id] would create the missing list.
  if (combo == nullptr || values_.find(id) == values_.end()) return CToolTipFormView::OnCommand(id, code);
  const OptionCombo& spec = Spec(id);
  std::vector<double>& values = values_[id];
  switch (code) {
    case winui::CBN_SELCHANGE: {
      const int selected = combo->GetCurSel();
      // Choosing the "(Value)" item writes nothing here; its number is written as the user types,
      // under CBN_EDITCHANGE.
      if (!HasContext() || selected < 0 || IsValueItem(*combo, selected)) return true;
      if (selected < static_cast<int>(values.size()))
        ZedgeControlDouble(Doc()->context, spec.control_type, values[static_cast<size_t>(selected)]);
      // Reading the value back makes the combo show what the context holds, even if that differs
      // from the choice.
      RefreshCombo(id);
      AfterChoiceWritten(id);
      return true;
    }
    case winui::CBN_KILLFOCUS:
      // The typed text is repaired even without a context.
      if (spec.typed) ReadComboTypedValue(*combo, values, spec.minimum, spec.maximum, spec.fallback, true);
      // Leaving the field writes nothing to the context; it only shows the context's value again.
      RefreshCombo(id);
      return true;
    case winui::CBN_EDITCHANGE:
      if (spec.typed) {
        // Each edit is written at once, but the combo is not refreshed, which could replace the
        // text in the middle of typing.
        const double value = ReadComboTypedValue(*combo, values, spec.minimum, spec.maximum, spec.fallback, false);
        if (HasContext()) ZedgeControlDouble(Doc()->context, spec.control_type, value);
      }
      return true;
    default: return true;
  }
}

// What the option pages share: each of their value combos stands for one control type of the
// context, written with ZedgeControlDouble when the user chooses or types, and shows the
// context's value read back with ZedgeInquire.
#ifndef ZEDGE_DIALOGS_OPTION_COMBO_PAGE_H
#define ZEDGE_DIALOGS_OPTION_COMBO_PAGE_H

#include <initializer_list>
#include <map>
#include <vector>

#include "dialogs/control_page_base.h"

struct ComboEntry {
  const wchar_t* text;
  double value;  // for "(Value)": the typed slot's first value
};

struct OptionCombo {
  int id;
  int64_t control_type;
  int64_t read_type;  // the inquire request that reads the value back
  const wchar_t* type_name;
  bool typed;  // ends in "(Value)"; typed values in [minimum, maximum], repaired to fallback
  double minimum, maximum, fallback;
  std::vector<ComboEntry> entries;
};

class OptionComboPage : public CToolTipFormView {
 public:
  const std::vector<double>& Values(int combo_id) { return values_[combo_id]; }
  bool OnCommand(int id, int code) override;

 protected:
  OptionComboPage(int template_id, const std::vector<OptionCombo>& combos)
      : CToolTipFormView(template_id), combos_(combos) {}
  const OptionCombo& Spec(int id) const;
  // Empties the combo, adds the entries, selects the first, fills the value list; the
  // tooltip names ZedgeControl and the control type unless a plain text is given.
  void FillCombo(int id, const std::vector<ComboEntry>& entries, const wchar_t* plain_tooltip = nullptr);
  void FillCombo(int id) { FillCombo(id, Spec(id).entries); }
  // Shows the context's value; answers it (0 without a context).
  virtual double RefreshCombo(int id);
  // After a chosen entry was written and the combo refreshed.
  virtual void AfterChoiceWritten(int id) { (void)id; }
  void ReplaceValues(int id, std::vector<double> values) { values_[id] = std::move(values); }
  bool HasContext() const;
  bool Idle() const;
  void EnableControls(std::initializer_list<int> ids, bool enable);

 private:
  const std::vector<OptionCombo>& combos_;
  std::map<int, std::vector<double>> values_;
};

#endif

// The base of every page of the interactive dialogs: the page interface through which the
// pages refresh one another, the tooltips naming the call behind each control, child views
// and tab pages, and the value combos with their readers.
#ifndef ZEDGE_DIALOGS_CONTROL_PAGE_BASE_H
#define ZEDGE_DIALOGS_CONTROL_PAGE_BASE_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "dialogs/dialog_state.h"
#include "platform/widgets/winui.h"

constexpr double kZDefault = 268435456.0;

class IControlPage {
 public:
  virtual ~IControlPage() = default;
  // Inner pages pass these two to their parent view until the top view answers them.
  virtual void RefreshAll() = 0;
  virtual void UpdateAllStates() = 0;
  virtual void RefreshFromContext(bool recursive) = 0;
  virtual void UpdateControlState(bool recursive) = 0;
};

struct ControlToolTip {
  int64_t control_id;
  std::wstring text;
};

class CToolTipFormView : public winui::FormView, public IControlPage {
 public:
  explicit CToolTipFormView(int template_id) : winui::FormView(template_id) {}

  void RefreshAll() override;
  void UpdateAllStates() override;

  CDoc* Doc() const { return dynamic_cast<CDoc*>(GetDocument()); }
  winui::ComboBox* Combo(int id) const { return dynamic_cast<winui::ComboBox*>(GetDlgItem(id)); }
  void EnableControl(int id, bool enable) {
    if (winui::Wnd* control = GetDlgItem(id)) control->EnableWindow(enable);
  }
  void ShowControl(int id, bool show) {
    if (winui::Wnd* control = GetDlgItem(id)) control->ShowWindow(show ? winui::SW_SHOW : winui::SW_HIDE);
  }

  // A child view made visible in the placeholder's rectangle and scaled to its size.
  CToolTipFormView* CreateChildView(CToolTipFormView* view, int child_id, int placeholder_id, bool visible = true);
  CToolTipFormView* CreateTabPage(CToolTipFormView* view, int child_id, int placeholder_id, winui::TabCtrl& tabs,
                                  int index, const std::wstring& title);

  void AddControlToolTip(int64_t control_id, const std::wstring& text);
  const std::list<ControlToolTip>& ToolTips() const { return tooltips_; }
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;

 private:
  bool ShowControlToolTip(winui::NMHDR* header, winui::LRESULT* result);
  std::list<ControlToolTip> tooltips_;
};

// function + " (..." + ", item..." + ", value..." + ")".
void BuildControlToolTip(CToolTipFormView& view, int64_t control_id, const std::wstring& function,
                         const std::wstring& item, const std::wstring& value);

// Whether item index reads "(Value)" (spaces on both sides ignored).
bool IsValueItem(winui::ComboBox& combo, int index);
// Index of the first item whose trimmed text ends with "*", left selected; -1 when none
// (the previous selection then stays).
int FindDefaultComboItem(winui::ComboBox& combo);
bool FitComboDropWidth(winui::Wnd& dialog, int combo_id);
std::wstring FormatComboNumber(double value);
bool IsTypedValueInRange(const std::wstring& text, double value, double minimum, double maximum);
void SelectComboValue(winui::ComboBox& combo, std::vector<double>& values, double value);
double ReadComboTypedValue(winui::ComboBox& combo, std::vector<double>& values, double minimum, double maximum,
                           double fallback, bool strict);
double ReadEditValue(winui::Edit& edit, bool& changed, double minimum, double maximum, double fallback, bool strict);
// The integer twin of ReadComboTypedValue; typing a fixed entry's text selects that entry.
int64_t ReadComboTypedInteger(winui::ComboBox& combo, std::vector<double>& values, int64_t minimum, int64_t maximum,
                              int64_t fallback, bool strict);
// Selects the entry whose text (trailing spaces, then also a trailing "*", removed) is the
// text; answers its index, or -1 with the last entry left selected.
int FindComboItemByText(winui::ComboBox& combo, const std::wstring& text);
int64_t ReadEditInteger(winui::Edit& edit, int64_t minimum, int64_t maximum, int64_t fallback, bool strict);
std::wstring TrimRight(const std::wstring& text);

// Reads a context setting as a double: an integer request type (32- or 64-bit flag) is
// read as such and converted.
double InquireSetting(int64_t context, int64_t inquire_type);

#endif

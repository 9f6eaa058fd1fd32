// Page base, tooltips and the value-combo conventions.
#include "dialogs/control_page_base.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "zavedge.h"

namespace {

std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  const size_t last = text.find_last_not_of(L' ');
  return text.substr(first, last - first + 1);
}

// Steps 1 to 4 of reading a typed text: the number it starts with, the text repaired when
// it holds none or one out of range. Answers whether the text was repaired.
struct TypedRead {
  std::wstring text;
  double value;
  bool repaired;
};

TypedRead ParseTyped(std::wstring text, double minimum, double maximum, double fallback, bool strict) {
  if (text == L".") text = L"0.";
  if (text == L"-.") text = L"-0.";
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.c_str(), &end);
  const size_t used = static_cast<size_t>(end - text.c_str());
  if (used == 0) {
    if (minimum < 0 && !strict && !text.empty() && text[0] == L'-') return {L"-", 0.0, false};
    return {FormatComboNumber(fallback), fallback, true};
  }
  text.resize(used);
  const bool accepted =
      strict ? (minimum <= value && value <= maximum) : IsTypedValueInRange(text, value, minimum, maximum);
  if (accepted) return {text, value, false};
  const double clamped = value < minimum ? minimum : (value > maximum ? maximum : value);
  return {FormatComboNumber(clamped), clamped, true};
}

double InRangeOr(double value, double minimum, double maximum, double fallback) {
  return (value < minimum || value > maximum) ? fallback : value;
}

}  // namespace

std::wstring TrimRight(const std::wstring& text) {
  const size_t last = text.find_last_not_of(L' ');
  return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

void CToolTipFormView::RefreshAll() {
  if (auto* parent = dynamic_cast<IControlPage*>(GetParent())) parent->RefreshAll();
}

void CToolTipFormView::UpdateAllStates() {
  if (auto* parent = dynamic_cast<IControlPage*>(GetParent())) parent->UpdateAllStates();
}

CToolTipFormView* CToolTipFormView::CreateChildView(CToolTipFormView* view, int child_id, int placeholder_id,
                                                    bool visible) {
  const winui::Wnd* placeholder = GetDlgItem(placeholder_id);
  const winui::Rect rect = placeholder != nullptr ? placeholder->GetWindowRect() : winui::Rect{};
  winui::CreateContext context{GetDocument(), GetParentFrame()};
  view->CreateForm(this, child_id, rect, visible, context);
  view->SetScaleToFitSize(rect.Width(), rect.Height());
  return view;
}

CToolTipFormView* CToolTipFormView::CreateTabPage(CToolTipFormView* view, int child_id, int placeholder_id,
                                                  winui::TabCtrl& tabs, int index, const std::wstring& title) {
  CreateChildView(view, child_id, placeholder_id);
  tabs.InsertItem(index, title);
  return view;
}

void CToolTipFormView::AddControlToolTip(int64_t control_id, const std::wstring& text) {
  tooltips_.push_back({control_id, text});
}

bool CToolTipFormView::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  if (header != nullptr && (header->code == winui::TTN_NEEDTEXTW || header->code == winui::TTN_NEEDTEXTA))
    return ShowControlToolTip(header, result);
  return false;
}

bool CToolTipFormView::ShowControlToolTip(winui::NMHDR* header, winui::LRESULT* result) {
  winui::ThreadToolTip().max_tip_width = 500;
  int64_t id = static_cast<int64_t>(header->idFrom);
  const unsigned flags = header->code == winui::TTN_NEEDTEXTW ? reinterpret_cast<winui::ToolTipTextW*>(header)->uFlags
                                                              : reinterpret_cast<winui::ToolTipTextA*>(header)->uFlags;
  if ((flags & winui::TTF_IDISHWND) != 0) id = reinterpret_cast<winui::Wnd*>(header->idFrom)->GetDlgCtrlID();
  if (id == 0) return false;
  const ControlToolTip* entry = nullptr;
  for (const ControlToolTip& tooltip : tooltips_) {
    if (tooltip.control_id == id) {
      entry = &tooltip;
      break;
    }
  }
  if (entry == nullptr) return false;
  // The text is cut to the request's buffer, terminator included.
  if (header->code == winui::TTN_NEEDTEXTW) {
    auto* request = reinterpret_cast<winui::ToolTipTextW*>(header);
    std::wcsncpy(request->szText, entry->text.c_str(), 79);
    request->szText[79] = L'\0';
  } else {
    auto* request = reinterpret_cast<winui::ToolTipTextA*>(header);
    const std::string narrow(entry->text.begin(), entry->text.end());
    std::strncpy(request->szText, narrow.c_str(), 79);
    request->szText[79] = '\0';
  }
  *result = 0;
  ++winui::ThreadToolTip().raised;
  return true;
}

void BuildControlToolTip(CToolTipFormView& view, int64_t control_id, const std::wstring& function,
                         const std::wstring& item, const std::wstring& value) {
  std::wstring text = function + L" (...";
  if (!item.empty()) text += L", " + item + L"...";
  if (!value.empty()) text += L", " + value + L"...";
  text += L")";
  view.AddControlToolTip(control_id, text);
}

bool IsValueItem(winui::ComboBox& combo, int index) {
  const int previous = combo.GetCurSel();
  const std::wstring edit = combo.GetWindowText();
  combo.SetCurSel(index);
  const std::wstring text = Trim(combo.GetWindowText());
  combo.SetCurSel(previous);
  // A typed text in the edit field stays what it was.
  if (previous < 0) combo.SetWindowText(edit);
  return text == L"(Value)";
}

int FindDefaultComboItem(winui::ComboBox& combo) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    const std::wstring text = TrimRight(combo.GetLBText(i));
    if (!text.empty() && text.back() == L'*') {
      combo.SetCurSel(i);
      return i;
    }
  }
  return -1;
}

bool FitComboDropWidth(winui::Wnd& dialog, int combo_id) {
  auto* combo = dynamic_cast<winui::ComboBox*>(dialog.GetDlgItem(combo_id));
  if (combo == nullptr) return false;
  int width = 0;
  for (int i = 0; i < combo->GetCount(); ++i) width = std::max(width, winui::TextWidth(combo->GetLBText(i)));
  width += 2 * winui::GetSystemMetrics(winui::SM_CXBORDER);
  const int visible_items =
      (combo->ListHeight() - 2 * winui::GetSystemMetrics(winui::SM_CYBORDER)) / combo->GetItemHeight();
  if (combo->GetCount() > visible_items)
    width += winui::GetSystemMetrics(winui::SM_CXVSCROLL) + 2 * winui::GetSystemMetrics(winui::SM_CXBORDER);
  width += 1;
  if (width <= combo->GetDroppedWidth()) return false;
  combo->SetDroppedWidth(width);
  return true;
}

std::wstring FormatComboNumber(double value) {
  wchar_t buffer[512];
  // "%d" only where the integer is exact and representable.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= static_cast<double>(INT_MAX)) {
    std::swprintf(buffer, 512, L"%d", static_cast<int>(value));
    return buffer;
  }
  std::swprintf(buffer, 512, L"%lf", value);
  std::wstring text = buffer;
  if (text.find(L'.') != std::wstring::npos) {
    while (!text.empty() && text.back() == L'0') text.pop_back();
    if (!text.empty() && text.back() == L'.') text.pop_back();
  }
  return text;
}

bool IsTypedValueInRange(const std::wstring& text, double value, double minimum, double maximum) {
  const double scale = text.find(L'.') != std::wstring::npos ? 1e8 : 1.0;
  const double limit = DBL_MAX / scale;
  if (value >= 0) {
    if (std::fabs(maximum) > limit || std::fabs(value) > limit) return value <= maximum;
    return value * scale <= maximum * scale;
  }
  if (std::fabs(minimum) > limit || std::fabs(value) > limit) return value >= minimum;
  return value * scale >= minimum * scale;
}

void SelectComboValue(winui::ComboBox& combo, std::vector<double>& values, double value) {
  const int count = static_cast<int>(values.size());
  const int previous = combo.GetCurSel();
  const int d = FindDefaultComboItem(combo);
  if (d < 0) combo.SetCurSel(previous);
  if (value == kZDefault && d != -1) {
    combo.SetCurSel(d);
    return;
  }
  const bool typed = count > 0 && IsValueItem(combo, combo.GetCount() - 1);
  const bool replace = typed && combo.GetCount() != count;
  bool equals_default = false;
  for (int i = 0; i <= count - 2; ++i) {
    if (i == d) {
      equals_default = value == values[static_cast<size_t>(i)];
      continue;
    }
    if (value == values[static_cast<size_t>(i)]) {
      combo.SetCurSel(i);
      return;
    }
  }
  if (d >= 0 && d > count - 2) equals_default = value == values[static_cast<size_t>(d)];
  if (typed) {
    std::wstring text;
    if (equals_default) {
      text = TrimRight(combo.GetLBText(d));
      text.pop_back();
      text = TrimRight(text);
    } else {
      text = FormatComboNumber(value);
    }
    values[static_cast<size_t>(count - 1)] = value;
    if (replace) combo.DeleteString(count - 1);
    combo.InsertString(count - 1, text);
    combo.SetCurSel(count - 1);
    return;
  }
  combo.SetCurSel(equals_default ? d : count - 1);
}

double ReadComboTypedValue(winui::ComboBox& combo, std::vector<double>& values, double minimum, double maximum,
                           double fallback, bool strict) {
  const TypedRead read = ParseTyped(combo.GetWindowText(), minimum, maximum, fallback, strict);
  const int count = static_cast<int>(values.size());
  if (combo.GetCount() != count) combo.DeleteString(count - 1);
  combo.InsertString(count - 1, read.text);
  values[static_cast<size_t>(count - 1)] = read.value;
  combo.SetCurSel(count - 1);
  if (!read.repaired) combo.SetEditSel(-1, 0);
  return InRangeOr(read.value, minimum, maximum, fallback);
}

double ReadEditValue(winui::Edit& edit, bool& changed, double minimum, double maximum, double fallback, bool strict) {
  changed = false;
  const TypedRead read = ParseTyped(edit.GetWindowText(), minimum, maximum, fallback, strict);
  if (read.text != edit.GetWindowText()) {
    edit.SetWindowText(read.text);
    const int end = static_cast<int>(read.text.size());
    if (read.repaired) {
      edit.SetSel(0, end);
      ++edit.caret_scrolls;
    } else {
      edit.SetSel(end, end);
      if (read.text.empty()) ++edit.caret_scrolls;
    }
    changed = true;
  }
  return InRangeOr(read.value, minimum, maximum, fallback);
}

int FindComboItemByText(winui::ComboBox& combo, const std::wstring& text) {
  const std::wstring wanted = TrimRight(text);
  for (int i = 0; i < combo.GetCount(); ++i) {
    combo.SetCurSel(i);
    std::wstring item = TrimRight(combo.GetLBText(i));
    if (item == wanted) return i;
    if (!item.empty() && item.back() == L'*') item = TrimRight(item.substr(0, item.size() - 1));
    if (item == wanted) return i;
  }
  return -1;
}

int64_t ReadComboTypedInteger(winui::ComboBox& combo, std::vector<double>& values, int64_t minimum, int64_t maximum,
                              int64_t fallback, bool strict) {
  std::wstring text = combo.GetWindowText();
  wchar_t* end = nullptr;
  const long long parsed = std::wcstoll(text.c_str(), &end, 10);
  const size_t used = static_cast<size_t>(end - text.c_str());
  const int count = static_cast<int>(values.size());
  if (used == 0) {
    // A fixed entry typed by its text is that entry.
    const int previous = combo.GetCurSel();
    const int found = FindComboItemByText(combo, text);
    if (found >= 0 && found < count - 1) return static_cast<int64_t>(values[static_cast<size_t>(found)]);
    combo.SetCurSel(previous);
  }
  int64_t value = parsed;
  bool repaired = false;
  if (used == 0) {
    if (!strict && minimum < 0 && !text.empty() && text[0] == L'-') {
      text = L"-";
      value = 0;
    } else {
      value = fallback;
      text = std::to_wstring(fallback);
      repaired = true;
    }
  } else {
    text.resize(used);
    const bool accepted =
        strict ? (minimum <= value && value <= maximum) : (value < 0 ? value >= minimum : value <= maximum);
    if (!accepted) {
      value = value < minimum ? minimum : (value > maximum ? maximum : value);
      text = std::to_wstring(value);
      repaired = true;
    }
  }
  if (combo.GetCount() != count) combo.DeleteString(count - 1);
  combo.InsertString(count - 1, text);
  values[static_cast<size_t>(count - 1)] = static_cast<double>(value);
  combo.SetCurSel(count - 1);
  if (!repaired) combo.SetEditSel(-1, 0);
  return (value < minimum || value > maximum) ? fallback : value;
}

int64_t ReadEditInteger(winui::Edit& edit, int64_t minimum, int64_t maximum, int64_t fallback, bool strict) {
  std::wstring text = edit.GetWindowText();
  wchar_t* end = nullptr;
  const long long parsed = std::wcstoll(text.c_str(), &end, 10);
  const size_t used = static_cast<size_t>(end - text.c_str());
  int64_t value = parsed;
  bool repaired = false;
  if (used == 0) {
    if (minimum < 0 && !strict && !text.empty() && text[0] == L'-') {
      text = L"-";
      value = 0;
    } else {
      value = fallback;
      repaired = true;
    }
  } else {
    text.resize(used);
    const bool accepted =
        strict ? (minimum <= value && value <= maximum) : (value >= 0 ? value <= maximum : value >= minimum);
    if (!accepted) {
      value = value < minimum ? minimum : (value > maximum ? maximum : value);
      repaired = true;
    }
  }
  if (repaired) text = std::to_wstring(value);
  if (text != edit.GetWindowText()) {
    edit.SetWindowText(text);
    const int length = static_cast<int>(text.size());
    edit.SetSel(repaired ? 0 : length, length);
  }
  return (value < minimum || value > maximum) ? fallback : value;
}

double InquireSetting(int64_t context, int64_t inquire_type) {
  const uint64_t width = static_cast<uint64_t>(inquire_type) & 0xF000000000ULL;
  if (width == Z_TYPE_INT32) {
    int32_t answer = 0;
    ZedgeInquire(context, inquire_type, &answer);
    return answer;
  }
  if (width == Z_TYPE_INT64) {
    int64_t answer = 0;
    ZedgeInquire(context, inquire_type, &answer);
    return static_cast<double>(answer);
  }
  double answer = 0.0;
  ZedgeInquire(context, inquire_type, &answer);
  return answer;
}

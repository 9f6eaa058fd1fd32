// The results dialog and its filling. The filling runs before the dialog has windows: the
// grid queues its rows and keeps the column titles until its window is created.
#include "dialogs/results_dialog.h"

#include <algorithm>
#include <cwchar>

#include "api/dialog_hooks.h"
#include "dialogs/dialog_state.h"
#include "dialogs/dialog_templates.h"
#include "platform/core/zav_core.h"
#include "zavedge.h"

namespace {

// Turns a result into rows of text and shows them in a modal, resizable dialog.
// SetupResultsGridColumns must come before FillResultsGrid, because it creates the columns and
// sets the leading width text that the fill reuses. The FeatureTable is the state they share: its
// shown flags and widths decide, through ApplyShownColumns, which columns appear. FillResultsGrid
// resets those flags, drops the features the result rejects, and then reads one value per edge and
// feature. ResultsDialog owns the grid and passes commands and size changes on to it.
constexpr int64_t kEdgeCount = 0x8000000000LL + 1897;
constexpr int64_t kDoubleType = 0x5000000000LL;
constexpr int64_t kIntegerType = 0x8000000000LL;
constexpr int64_t kPresence = 0x400000000000LL;
constexpr int64_t kEveryEdge = 0x40000000LL;
constexpr int64_t kClosureCode = 77;
constexpr int64_t kLabelCode = 1;

bool Contains(const std::vector<int64_t>& list, int64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::wstring Format(const wchar_t* format, double value) {
  wchar_t text[64];
  std::swprintf(text, 64, format, value);
  return text;
}

std::wstring FormatInteger(int64_t value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%lld", static_cast<long long>(value));
  return text;
}

}  // namespace

// The two lists no longer tell which index went with which code. Pairs (3,10), (3,11), (5,10) give
// indexes 3, 5 and codes 10, 11, so a grid filled from them covers each index with each code.
void SplitFeaturePairs(const std::vector<std::pair<int64_t, int64_t>>& pairs, std::vector<int64_t>& indexes,
                       std::vector<int64_t>& codes) {
  indexes.clear();
  codes.clear();
  for (const auto& [index, code] : pairs) {
    if (!Contains(indexes, index)) indexes.push_back(index);
    if (!Contains(codes, code)) codes.push_back(code);
  }
}

// An empty code list means no explicit choice and leaves the flags as they are.
void MarkShownFeatures(FeatureTable& table, const std::vector<int64_t>& codes) {
  if (codes.empty() || table.rows.empty()) return;
  for (FeatureTableRow& row : table.rows) row.shown = Contains(codes, row.code);
}

// A zero result leaves both the table and the grid untouched. Table row i goes to column 1 + i
// here, while FillResultsGrid writes to leading_columns + i, so the two agree only while
// leading_columns is 1.
void SetupResultsGridColumns(FeatureTable& table, CResultControl& grid, int64_t result, bool apply) {
  if (result == 0) return;
  table.apply = apply;
  grid.BeginUpdate();
  grid.SetColumnCount(table.rows.size() + static_cast<size_t>(table.leading_columns));
  grid.sorting_disabled = !table.explicit_list;
  table.leading_widths = L"50;";
  grid.SetColumn(0, 0, 0, L"Index", 50, apply);
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const FeatureTableRow& row = table.rows[i];
    grid.SetColumn(1 + i, 0, static_cast<int32_t>(row.code), row.name, static_cast<int32_t>(row.width), apply);
  }
  // Except for the label feature, columns start hidden; FillResultsGrid decides later which of
  // them to show.
  for (FeatureTableRow& row : table.rows) {
    if (row.code != kLabelCode) row.shown = false;
  }
  ApplyShownColumns(table, grid);
  grid.EndUpdate();
}

// Builds one width per column, in column order, because the grid matches widths to columns by
// position. With leading text "50;", a shown row of width -1 and a hidden row, the text is
// "50;-1;0;", and the 0 hides the last column.
void ApplyShownColumns(FeatureTable& table, CResultControl& grid) {
  std::wstring text = table.leading_widths;
  for (const FeatureTableRow& row : table.rows)
    text += row.shown ? FormatInteger(row.width) + L";" : std::wstring(L"0;");
  table.widths_applied = true;
  grid.SetColumnWidths(text, table.paged || table.refill);
}

std::vector<int64_t> CollectResultIndexes(const int64_t* index, int64_t edge_count,
                                          const std::vector<int64_t>& indexes) {
  // The null test has to come first: it guards the reads of *index here, and a null index returns
  // with every edge before the read further down.
  const bool every = index == nullptr || *index == kEveryEdge || *index == Z_DEFAULT || Contains(indexes, kEveryEdge) ||
                     Contains(indexes, Z_DEFAULT);
  std::vector<int64_t> chosen;
  if (every) {
    for (int64_t i = 0; i < edge_count; ++i) chosen.push_back(i);
    return chosen;
  }
  // Named edges keep their order and the single index is appended if absent: {4, 2} with index 7
  // gives {4, 2, 7}. Nothing here checks them against edge_count.
  chosen = indexes;
  if (!Contains(chosen, *index)) chosen.push_back(*index);
  return chosen;
}

// Integer features arrive as doubles and are cut to whole numbers; the closure code prints True
// only for 1. For other types the largest finite double stands for infinity, and the rest are
// padded to five characters, so 3.14159 becomes " 3.14".
std::wstring FormatFeatureValue(const FeatureTableRow& row, double value) {
  if (row.data_type == kIntegerType) {
    const auto integer = static_cast<int64_t>(value);
    if (row.code == kClosureCode) return integer == 1 ? L"True" : L"False";
    return FormatInteger(integer);
  }
  if (value == 1.7976931348623157e308) return L"Infinite";
  return Format(L"%5.2f", value);
}

void FillResultsGrid(FeatureTable& table, CResultControl& grid, int64_t result, int64_t tag, const int64_t* index,
                     const std::vector<int64_t>& codes, const std::vector<int64_t>& indexes) {
  const size_t column_count = table.rows.size() + static_cast<size_t>(table.leading_columns);
  // Every refresh starts from the whole feature list: a column hidden by the last refresh
  // (a feature the result could not give, or one not asked for) may show again.
  std::vector<int64_t> listed = codes;
  for (FeatureTableRow& row : table.rows) {
    row.width = -1;
    row.shown = codes.empty() ? row.default_shown : Contains(codes, row.code);
    if (!row.shown && !codes.empty()) row.width = 0;
    if (codes.empty() && row.shown) listed.push_back(row.code);
  }
  int64_t edge_count = 0;
  ZedgeGetResult(result, Z_DEFAULT, kEdgeCount, &edge_count, nullptr);
  {
    // The probe's error reports are the probe's own: the caller's error state comes back.
    int64_t saved = 0;
    ZavObjectInquire(0, ZAV_INQ_SAVE_STATE, &saved);
    // Each probe asks for a feature of all edges at once, so the buffer needs one double per edge.
    // The extra element keeps it from being empty, and a negative count is taken as 0.
    std::vector<double> scratch(static_cast<size_t>(std::max<int64_t>(edge_count, 0)) + 1);
    for (FeatureTableRow& row : table.rows) {
      if (!row.shown) continue;
      ZedgeGetResult(result, Z_DEFAULT, row.code, scratch.data(), nullptr);
      if (ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr) != 0) row.shown = false;
    }
    ZavCoreControl(nullptr, ZAV_CTL_RESTORE_STATE, saved);
  }
  ZedgeGetResult(result, Z_DEFAULT, kEdgeCount, &edge_count, nullptr);
  // Without edges the grid still gets one row, with N/A in each column.
  if (edge_count <= 0) {
    grid.BeginUpdate();
    if (grid.List() != nullptr) grid.RemoveAllRows();
    if (table.refill) grid.ClearAll();
    grid.AddRow(0, std::vector<std::wstring>(column_count, L"N/A"), tag, -1);
    ApplyShownColumns(table, grid);
    grid.EndUpdate();
    return;
  }
  const std::vector<int64_t> chosen = CollectResultIndexes(index, edge_count, indexes);
  std::vector<std::vector<std::wstring>> cells(chosen.size(), std::vector<std::wstring>(column_count));
  // The first column holds the row's position, not the edge number: edges 4 and 7 get 0 and 1.
  for (size_t k = 0; k < chosen.size(); ++k) cells[k][0] = FormatInteger(static_cast<int64_t>(k));
  for (const int64_t code : listed) {
    // The column follows from the feature's place in the table, so the order of the requested
    // codes does not matter. Unknown codes and features rejected by the probe are skipped.
    const auto at = std::find_if(table.rows.begin(), table.rows.end(),
                                 [code](const FeatureTableRow& row) { return row.code == code; });
    if (at == table.rows.end() || !at->shown) continue;
    const size_t column = static_cast<size_t>(at - table.rows.begin()) + static_cast<size_t>(table.leading_columns);
    std::vector<std::wstring> texts(chosen.size(), L"N/A");
    bool any = false;
    for (size_t k = 0; k < chosen.size(); ++k) {
      double present = 0.0;
      // The presence query offsets the edge number by 0x2000000, while the value query below takes
      // it plain. An edge without the feature keeps its N/A.
      ZedgeGetResult(result, 0x2000000 + chosen[k], code + kPresence, &present, nullptr);
      if (present == 0.0) continue;
      any = true;
      // Integer features come as doubles too: the default output type.
      double value = 0.0;
      ZedgeGetResult(result, chosen[k], at->data_type == kIntegerType ? code : code + kDoubleType, &value, nullptr);
      texts[k] = FormatFeatureValue(*at, value);
    }
    // If no edge has the feature, its cells stay blank; N/A appears only beside at least one real
    // value.
    if (!any) continue;
    for (size_t k = 0; k < chosen.size(); ++k) cells[k][column] = texts[k];
  }
  grid.BeginUpdate();
  if (table.refill) grid.ClearAll();
  for (const auto& row : cells) grid.AddRow(0, row, tag, -1);
  grid.EndUpdate();
  if (!codes.empty()) grid.SetColumnVisible(0, false);
  ApplyShownColumns(table, grid);
}

// ---- The dialog ----

bool ResultsDialog::OnInitDialog() {
  // The grid is the dialog's first child, created with the dialog's window.
  grid_.CreateGrid(this, winui::Rect{0, 0, 465, 370}, kGridId);
  initialised_ = true;
  const winui::Rect a = GetDlgItem(kDelete)->GetWindowRect();
  const winui::Rect b = GetDlgItem(kDeleteAll)->GetWindowRect();
  min_width_ = 400;
  // The room below the Delete All button is twice the sum of its top's and bottom's distances from
  // the bottom of Delete. With Delete ending at 100 and Delete All spanning 110 to 130, that is
  // 130 + 2 * (10 + 30) = 210.
  min_height_ = b.bottom + 2 * (b.top + b.bottom - 2 * a.bottom);
  SetTitle(title_);
  last_width_ = GetClientRect().Width();
  last_height_ = GetClientRect().Height();
  return true;
}

bool ResultsDialog::OnCommand(int id, int code) {
  switch (id) {
    case kCopy: grid_.CopyRowsToClipboard(false); return true;
    case kCopyWithHeaders: grid_.CopyRowsToClipboard(true); return true;
    case kDelete: grid_.DeleteSelectedRows(); return true;
    case kDeleteAll: grid_.ClearAll(); return true;
    case kClose: OnOK(); return true;
    default: return winui::Dialog::OnCommand(id, code);
  }
}

// Children move by the difference from the last stored size, taken after clamping to the minimum.
// Going from 500x400 to 560x430 by a corner shifts each button 60 right, moves Close 30 down as
// well, and grows the grid by 60 and 30. Dragging a single side changes only that side's
// direction; maximising changes both.
void ResultsDialog::UserResize(int width, int height, Edge edge, bool maximized) {
  if (!initialised_) return;
  width = std::max(width, min_width_);
  height = std::max(height, min_height_);
  const winui::Rect outer = GetWindowRect();
  MoveWindow(winui::Rect{outer.left, outer.top, outer.left + width, outer.top + height});
  const int dx = width - last_width_;
  const int dy = height - last_height_;
  const bool vertical = !maximized && (edge == kTop || edge == kBottom);
  const bool horizontal = !maximized && (edge == kLeft || edge == kRight);
  const int move_x = vertical ? 0 : dx;
  const int grow_x = vertical ? 0 : dx;
  const int grow_y = horizontal ? 0 : dy;
  for (const int id : {kCopy, kCopyWithHeaders, kDelete, kDeleteAll, kClose}) {
    winui::Wnd* button = GetDlgItem(id);
    if (button == nullptr) continue;
    const winui::Rect r = button->GetWindowRect();
    const int down = id == kClose && !horizontal ? dy : 0;
    button->MoveWindow(winui::Rect{r.left + move_x, r.top + down, r.right + move_x, r.bottom + down});
  }
  const winui::Rect g = grid_.GetWindowRect();
  grid_.SizeGrid(winui::Rect{g.left, g.top, g.right + grow_x, g.bottom + grow_y});
  last_width_ = width;
  last_height_ = height;
}

void ShowEdgeResultsDialog(int64_t system, int64_t result, int64_t index) {
  (void)system;
  RegisterDialogTemplates();
  ResultsDialog dialog;
  dialog.SetDialogTitle(L"Edge Results");
  dialog.Grid().option_word = 2;
  FeatureTable table;
  std::vector<int64_t> codes, indexes;
  SplitFeaturePairs({}, indexes, codes);
  // Must be set before the column setup, which reads it to decide on sorting. With no pairs given
  // the code list is empty, so sorting is disabled and the features shown by default are used.
  table.explicit_list = !codes.empty();
  SetupResultsGridColumns(table, dialog.Grid(), result, false);
  MarkShownFeatures(table, codes);
  FillResultsGrid(table, dialog.Grid(), result, 0, &index, codes, indexes);
  if (dialog.DoModal() == -1) ReportNoDisplay(kGetResultOpcode);
}

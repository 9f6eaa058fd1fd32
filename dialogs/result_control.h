// The results grid: one row per edge, one column per feature, shown through an owner-data
// report list. The grid keeps every row and column itself; deleting rows never touches the
// result they came from.
#ifndef ZEDGE_DIALOGS_RESULT_CONTROL_H
#define ZEDGE_DIALOGS_RESULT_CONTROL_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/winui.h"

// A text split at a separator; a separator at the end adds no empty token.
class TokenizedText {
 public:
  TokenizedText(const std::wstring& text, wchar_t separator);
  size_t Count() const { return tokens_.size(); }
  std::wstring GetToken(size_t number) const { return number < tokens_.size() ? tokens_[number] : std::wstring(); }

 private:
  std::vector<std::wstring> tokens_;
};

// Digits, a "." neither first nor last, a "-" first; the empty text is a number (0).
bool IsNumericCellText(const std::wstring& text);

struct ResultGridColumn {
  std::wstring title;
  int32_t kind = 0;
  int32_t level = 0;
  int32_t width = 0;  // 0 hides the column
  bool visible = false;
};

struct ResultGridRow {
  int64_t key = 0;
  int64_t second_tag = 0;
  int64_t tag = 0;
  int64_t level = 0;
  std::vector<std::wstring> cells;  // by column index
};

// Numbers by value before texts, texts by code unit; negated when descending.
int CompareRowCells(const ResultGridRow& a, const ResultGridRow& b, size_t column, bool ascending);

class CResultControl : public winui::Wnd {
 public:
  static constexpr int kListId = 6692;
  static constexpr int kCopy = 57634;
  static constexpr int kCopyWithHeaders = 40001;
  static constexpr int kDelete = 40002;
  static constexpr int kDeleteAll = 40003;
  static constexpr int kSelectAll = 57642;
  static constexpr int kCut = 57635;
  static constexpr int kPaste = 57637;

  explicit CResultControl(bool tree_mode = false) : tree_mode_(tree_mode) {}
  ~CResultControl() override;

  bool CreateGrid(winui::Wnd* parent, const winui::Rect& rect, int id);
  // The grid's new size: its list keeps 20 pixels of width and 24 of height free.
  void SizeGrid(const winui::Rect& rect);
  // WM_SIZE (a splitter sized the grid): the list follows as above.
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;
  void SetTreeMode(bool on);
  bool TreeMode() const { return tree_mode_; }

  void BeginUpdate() { ++update_counter_; }
  void EndUpdate();

  void SetColumnCount(size_t count);
  void SetColumn(size_t index, int32_t level, int32_t kind, const std::wstring& title, int32_t width, bool apply);
  void SetColumnVisible(size_t index, bool visible);
  void SetColumnWidths(const std::wstring& text, bool rebuild);

  int64_t AddRow(int64_t level, std::vector<std::wstring> cells, int64_t tag, int64_t second_tag);
  void RemoveRow(int64_t key);
  void RemoveAllRows();
  void ClearAll();
  void DeleteSelectedRows();
  void SelectAllRows();
  void ClearRowSelection();
  void CopyRowsToClipboard(bool with_headers);
  // The copied text as CopyRowsToClipboard builds it.
  std::wstring RowsText(bool with_headers) const;

  // A key chord through the accelerator table (a capital letter or winui::VK_INSERT /
  // VK_DELETE): answers whether it named a command.
  bool TranslateAccelerator(int key, bool control, bool shift);
  // Chords pressed in the grid or its list go through the accelerator table first.
  bool PreTranslateKey(int key, bool control, bool shift) override { return TranslateAccelerator(key, control, shift); }

  bool sorting_disabled = false;
  uint64_t option_word = 1;

  winui::ListCtrl* List() const { return list_; }
  const std::vector<ResultGridColumn>& Columns() const { return columns_; }
  // The rows in the order the list shows them.
  std::vector<const ResultGridRow*> VisibleRows() const { return {visible_.begin(), visible_.end()}; }
  size_t PendingRowCount() const { return pending_.size(); }
  // The column shown at each header position.
  const std::vector<size_t>& ColumnMap() const { return column_map_; }
  // Times the overlay of the image tab's display was marked for redrawing.
  int selection_signals = 0;
  // A marquee drag crossed the right edge of the column area: the next click signals.
  bool SelectionSignalPending() const { return pending_signal_; }
  // The small icons of tree mode sit at the start of the first column.
  static constexpr int kIconSize = 16;

  bool OnCommand(int id, int code) override;
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;

 protected:
  void OnDestroyWindow() override;

 private:
  void LayoutList();
  bool Shown(const ResultGridColumn& column) const { return column.visible && column.width != 0; }
  void RebuildColumns();
  void RebuildRows();
  void AutoSizeColumns();
  void Sort(int position);
  void NotifyGridSelectionChanged();
  // The marquee's pointer against the right edge of the column area (the widths of every
  // column record).
  void TrackMarquee(const winui::NMLISTVIEW& info);
  void OnListClick(const winui::NMLISTVIEW& info);
  void ShowContextMenu();
  int ColumnAreaWidth() const;

  bool tree_mode_;
  bool pending_signal_ = false, marquee_active_ = false, marquee_inside_ = false;
  bool image_list_ = false;
  winui::ListCtrl* list_ = nullptr;  // null once the window is gone
  std::unique_ptr<winui::ListCtrl> owned_list_;
  std::wstring column_titles_;
  std::list<ResultGridRow> pending_;
  winui::Rect creation_rect_;
  int64_t last_sort_column_ = -1;
  bool next_sort_ascending_ = true;
  std::vector<size_t> column_map_;
  std::list<ResultGridRow> rows_;
  std::vector<ResultGridRow*> removal_;
  int64_t next_key_ = 0;
  int64_t update_counter_ = 0;
  bool columns_changed_ = false, rows_changed_ = false, all_removed_ = false, force_full_ = false;
  int64_t appended_ = 0;
  int64_t highest_level_ = -1;
  std::vector<ResultGridColumn> columns_;
  std::vector<ResultGridRow*> visible_;
};

#endif

// The results grid. The list shows visible_[i] as item i and column column_map_[p] at
// header position p; everything it paints is asked for through LVN_GETDISPINFOW.
#include "dialogs/result_control.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "dialogs/dialog_state.h"
#include "platform/core/zav_core.h"
#include "zavedge.h"

// A separator is added when the text lacks a closing one, so the last piece is found by the same
// search. "a;b" and "a;b;" both give two tokens, "a;;b" gives three with an empty one in the
// middle, and an empty text gives none.
TokenizedText::TokenizedText(const std::wstring& text, wchar_t separator) {
  if (text.empty()) return;
  std::wstring whole = text;
  if (whole.back() != separator) whole.push_back(separator);
  size_t start = 0;
  for (size_t at = whole.find(separator); at != std::wstring::npos; at = whole.find(separator, start)) {
    tokens_.push_back(whole.substr(start, at - start));
    start = at + 1;
  }
}

// Accepts digits, a minus in front and a dot that is neither first nor last: "-2.50" passes, while
// ".5", "5." and "1e5" count as text. An empty string passes too, and CompareRowCells then reads
// it as 0.
bool IsNumericCellText(const std::wstring& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') continue;
    if (c == L'.' && i != 0 && i + 1 != text.size()) continue;
    if (c == L'-' && i == 0) continue;
    return false;
  }
  return true;
}

namespace {

// Cells are written right-aligned (" 2.50"): the padding is not part of the value.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

// A reference is returned, so a row with fewer cells than columns must be answered with a string
// that outlives the call, hence the static one.
const std::wstring& CellOf(const ResultGridRow& row, size_t column) {
  static const std::wstring empty;
  return column < row.cells.size() ? row.cells[column] : empty;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

// Two numbers are compared by value, so "9" comes before "10", which a text comparison would
// reverse. A number comes before a text when ascending. Equal cells give 0 in both directions,
// which the sort relies on.
int CompareRowCells(const ResultGridRow& a, const ResultGridRow& b, size_t column, bool ascending) {
  const std::wstring left = Trimmed(CellOf(a, column));
  const std::wstring right = Trimmed(CellOf(b, column));
  const bool left_number = IsNumericCellText(left);
  const bool right_number = IsNumericCellText(right);
  int order = 0;
  if (left_number && right_number) {
    const double x = std::wcstod(left.c_str(), nullptr);
    const double y = std::wcstod(right.c_str(), nullptr);
    order = x < y ? -1 : (x > y ? 1 : 0);
  } else if (!left_number && !right_number) {
    order = Sign(left.compare(right));
  } else {
    order = left_number ? -1 : 1;
  }
  return ascending ? order : -order;
}

// ---- Creation ----

CResultControl::~CResultControl() = default;

bool CResultControl::CreateGrid(winui::Wnd* parent, const winui::Rect& rect, int id) {
  creation_rect_ = rect;
  // The grid's own window must exist first, as it becomes the parent of the list.
  if (!CreateWindowAt(parent, id, rect, true)) return false;
  owned_list_ = std::make_unique<winui::ListCtrl>();
  list_ = owned_list_.get();
  list_->CreateWindowAt(this, kListId, winui::Rect{10, 12, rect.Width() - 10, rect.Height() - 12}, true);
  if (tree_mode_) {
    SetTreeMode(true);
  } else {
    // The columns named before the window existed become the list's columns.
    const TokenizedText titles(column_titles_, L';');
    const size_t existing = columns_.size();
    // The number of titles collected by SetColumn decides how many columns there are. Columns that
    // already existed keep their level, kind and width and only take the title; the others are
    // made new, as wide as their title plus 12.
    columns_.resize(titles.Count());
    for (size_t i = 0; i < titles.Count(); ++i) {
      ResultGridColumn& column = columns_[i];
      column.title = titles.GetToken(i);
      if (i >= existing) column = ResultGridColumn{column.title, 0, 0, winui::TextWidth(column.title) + 12, true};
    }
  }
  RebuildColumns();
  // AddRow puts rows into pending_ while the lowest bit of option_word is clear. With the second
  // bit set, those rows now move into rows_, inside one batch so that the list is rebuilt once and
  // not for each row.
  if ((option_word & 2u) != 0) {
    BeginUpdate();
    for (ResultGridRow& row : pending_) {
      ResultGridRow moved = std::move(row);
      rows_.push_back(std::move(moved));
      rows_changed_ = true;
      ++appended_;
    }
    pending_.clear();
    EndUpdate();
    AutoSizeColumns();
  }
  return true;
}

void CResultControl::SizeGrid(const winui::Rect& rect) {
  MoveWindow(rect);
  LayoutList();
}

void CResultControl::LayoutList() {
  // There is no list before CreateGrid makes it or after OnDestroyWindow drops it, and a size
  // message can come at such a time.
  if (list_ == nullptr) return;
  const winui::Rect size = GetClientRect();
  const winui::Rect at = list_->GetWindowRect();
  // The list keeps its top left corner and the margins of CreateGrid: 10 left and right, 12 above
  // and below. A client area of 300 x 200 gives a list of 280 x 176.
  list_->MoveWindow(winui::Rect{at.left, at.top, at.left + size.Width() - 20, at.top + size.Height() - 24});
}

winui::LRESULT CResultControl::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  if (message == winui::WM_SIZE) {
    LayoutList();
    return 0;
  }
  return winui::Wnd::WindowProc(message, wparam, lparam);
}

void CResultControl::SetTreeMode(bool on) {
  tree_mode_ = on;
  // image_list_ stays set once tree mode has been on, so only the first switch causes a rebuild;
  // switching off changes nothing but tree_mode_.
  if (on && !image_list_) {
    BeginUpdate();
    image_list_ = true;
    rows_changed_ = true;
    EndUpdate();
  }
}

void CResultControl::OnDestroyWindow() {
  // The rows go while list_ is still set, so that the rebuild can also bring the list's item count
  // down. From then on the null pointer makes the methods that test it leave the list alone.
  RemoveAllRows();
  list_ = nullptr;
}

// ---- Batches and rebuilds ----

void CResultControl::EndUpdate() {
  // Batches nest: an inner end only counts down, and the outermost one does the rebuilding. After
  // three starts the first two ends leave the list as it was.
  if (update_counter_ > 1) {
    --update_counter_;
    return;
  }
  // Columns come before rows, because a change of the highest shown level requires the rows to be
  // rebuilt as well.
  if (columns_changed_) {
    const int64_t before = highest_level_;
    RebuildColumns();
    if (highest_level_ != before) rows_changed_ = true;
  }
  if (rows_changed_ || all_removed_ || force_full_) RebuildRows();
  // The flags are cleared only now, since RebuildRows reads them to choose between a full and an
  // appending rebuild.
  update_counter_ = 0;
  columns_changed_ = rows_changed_ = all_removed_ = force_full_ = false;
}

// Fills the list's columns and column_map_ anew, leaving out hidden columns. With columns 0, 1 and
// 2 and column 1 hidden, the map becomes {0, 2}, so header position 1 shows column 2. Whoever gets
// a position from the list must translate it through this map. Without a shown column the highest
// level stays -1.
void CResultControl::RebuildColumns() {
  highest_level_ = -1;
  column_map_.clear();
  if (list_ != nullptr) {
    while (list_->GetColumnCount() > 0) list_->DeleteColumn(0);
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!Shown(columns_[i])) continue;
    if (list_ != nullptr)
      list_->InsertColumn(static_cast<int>(column_map_.size()), columns_[i].title, columns_[i].width);
    // The map grows after the insertion, because its size before that is the new column's
    // position.
    column_map_.push_back(i);
    highest_level_ = std::max<int64_t>(highest_level_, columns_[i].level);
  }
  if (list_ != nullptr) list_->header_hidden = column_map_.empty();
  AutoSizeColumns();
}

// Widens columns to fit their title and texts but never narrows them, as the present width takes
// part in the maximum. A width of 80 with a text of 100 becomes 133; on the next call 133 is
// itself the widest, so nothing changes and repeated calls do not make the column grow.
void CResultControl::AutoSizeColumns() {
  if (list_ == nullptr) return;
  for (size_t p = 0; p < column_map_.size(); ++p) {
    ResultGridColumn& column = columns_[column_map_[p]];
    int widest = std::max(winui::TextWidth(column.title), column.width);
    // The list's item count may lag behind rows_ until RebuildRows sets it, so the smaller of the
    // two is used.
    const int items = std::min(list_->GetItemCount(), static_cast<int>(rows_.size()));
    for (int item = 0; item < items; ++item)
      widest = std::max(widest, winui::TextWidth(list_->GetItemText(item, static_cast<int>(p))));
    if (widest != column.width) {
      column.width = widest + 33;
      list_->SetColumnWidth(static_cast<int>(p), column.width);
    }
  }
}

void CResultControl::RebuildRows() {
  // Decided before removal_ is emptied below. A removal must lead to a full rebuild, because
  // visible_ still holds the addresses of the rows that are erased next.
  const bool full = !removal_.empty() || all_removed_ || columns_changed_ || force_full_;
  for (ResultGridRow* doomed : removal_) rows_.remove_if([doomed](const ResultGridRow& row) { return &row == doomed; });
  removal_.clear();
  if (full) {
    visible_.clear();
    // A full rebuild follows rows_, so it returns the rows to insertion order and drops an earlier
    // sort.
    for (ResultGridRow& row : rows_) visible_.push_back(&row);
  } else {
    // Only the last appended_ rows are added to visible_, which keeps the order of the rows
    // already shown. With five rows and two appended, the walk back stops at the fourth.
    auto from = rows_.end();
    for (int64_t i = 0; i < appended_ && from != rows_.begin(); ++i) --from;
    for (; from != rows_.end(); ++from) visible_.push_back(&*from);
  }
  appended_ = 0;
  if (list_ == nullptr) return;
  // Asked before the item count changes, since new items would move the bottom away from where the
  // user had scrolled.
  const bool at_bottom = list_->AtBottom();
  list_->SetItemCount(static_cast<int>(visible_.size()));
  // New rows are scrolled into view only for a user who was already at the end; a column change or
  // a forced rebuild leaves the position alone.
  if (!visible_.empty() && at_bottom && !columns_changed_ && !force_full_)
    list_->EnsureVisible(static_cast<int>(visible_.size()) - 1);
}

// ---- Columns ----

void CResultControl::SetColumnCount(size_t count) { columns_.resize(count); }

// SetColumnCount must have made room, as an index beyond it is ignored. Without apply the title is
// also kept in column_titles_, from which CreateGrid makes the columns. Outside a batch the list's
// columns are rebuilt at once.
void CResultControl::SetColumn(size_t index, int32_t level, int32_t kind, const std::wstring& title, int32_t width,
                               bool apply) {
  if (index >= columns_.size()) return;
  columns_[index] = ResultGridColumn{title, kind, level, width, true};
  if (!apply) column_titles_ += title + L";";
  if (update_counter_ > 0)
    columns_changed_ = apply;
  else
    RebuildColumns();
}

void CResultControl::SetColumnVisible(size_t index, bool visible) {
  // Only the flag changes; the list follows at the next RebuildColumns.
  if (index < columns_.size()) columns_[index].visible = visible;
}

// Takes widths such as "120;80", one for each column. Too few leave all widths unchanged, and
// surplus ones are ignored. When there are no columns yet, untitled ones are made, one for each
// width.
void CResultControl::SetColumnWidths(const std::wstring& text, bool rebuild) {
  const TokenizedText widths(text, L';');
  if (widths.Count() < columns_.size()) return;
  if (columns_.empty()) columns_.resize(widths.Count(), ResultGridColumn{L"", 0, 0, 0, true});
  for (size_t i = 0; i < columns_.size(); ++i)
    columns_[i].width = static_cast<int32_t>(std::wcstol(widths.GetToken(i).c_str(), nullptr, 10));
  if (rebuild) RebuildColumns();
}

// ---- Rows ----

int64_t CResultControl::AddRow(int64_t level, std::vector<std::wstring> cells, int64_t tag, int64_t second_tag) {
  BeginUpdate();
  ResultGridRow row;
  // The key names the row for RemoveRow. ClearAll starts the numbering again, so a key kept across
  // it can later belong to a different row.
  row.key = ++next_key_;
  row.level = level;
  row.tag = tag;
  row.second_tag = second_tag;
  row.cells = std::move(cells);
  // A short row is filled up with empty cells to the column count; surplus cells are kept.
  if (row.cells.size() < columns_.size()) row.cells.resize(columns_.size());
  ((option_word & 1u) != 0 ? rows_ : pending_).push_back(std::move(row));
  rows_changed_ = true;
  ++appended_;
  EndUpdate();
  return next_key_;
}

// Only marks the row. It stays in rows_ until RebuildRows erases it, so the pointers in visible_
// hold until the end of the batch. An unknown key marks nothing, and a row removed twice in one
// batch is listed once.
void CResultControl::RemoveRow(int64_t key) {
  for (ResultGridRow& row : rows_) {
    if (row.key != key) continue;
    if (std::find(removal_.begin(), removal_.end(), &row) == removal_.end()) removal_.push_back(&row);
    break;
  }
  if (update_counter_ > 0)
    rows_changed_ = true;
  else
    RebuildRows();
}

void CResultControl::RemoveAllRows() {
  BeginUpdate();
  // The rows go now: rows added later in the same batch (a refill) must survive its end.
  rows_.clear();
  // removal_ and visible_ hold addresses of rows that no longer exist, so they must be emptied
  // together with rows_. all_removed_ then forces a full rebuild, which takes in whatever the same
  // batch adds afterwards.
  removal_.clear();
  visible_.clear();
  appended_ = 0;
  all_removed_ = true;
  rows_changed_ = true;
  EndUpdate();
}

void CResultControl::ClearAll() {
  // The selection is cleared while the list still has its items, since it is reset item by item.
  ClearRowSelection();
  RemoveAllRows();
  next_key_ = 0;
}

void CResultControl::DeleteSelectedRows() {
  if (list_ == nullptr || list_->GetSelectedCount() == 0) return;
  // The keys are collected first because outside a batch RemoveRow rebuilds visible_ at once and
  // shifts the items. With items 1 and 2 selected, removing item 1 would turn the old item 2 into
  // item 1.
  std::vector<int64_t> keys;
  for (int item = 0; item < list_->GetItemCount(); ++item) {
    if (!list_->GetItemSelected(item) || static_cast<size_t>(item) >= visible_.size()) continue;
    keys.push_back(visible_[static_cast<size_t>(item)]->key);
    if (list_->focused_item == item) list_->focused_item = -1;
  }
  for (const int64_t key : keys) RemoveRow(key);
}

void CResultControl::SelectAllRows() {
  if (list_ == nullptr) return;
  for (int item = 0; item < list_->GetItemCount(); ++item) list_->SetItemSelected(item, true);
}

void CResultControl::ClearRowSelection() {
  if (list_ == nullptr) return;
  for (int item = 0; item < list_->GetItemCount(); ++item) list_->SetItemSelected(item, false);
  list_->focused_item = -1;
  NotifyGridSelectionChanged();
}

void CResultControl::NotifyGridSelectionChanged() {
  // While a marquee has a signal pending, nothing is sent; OnListClick sends it once at the end.
  if (pending_signal_) return;
  ++selection_signals;
  const InteractiveDialogState* state = GetInteractiveState();
  // Marking the overlay as modified needs an image and a display with an overlay; without them
  // only the counter above moves.
  if (state != nullptr && state->image != nullptr && state->display != nullptr && state->display->overlay != 0)
    ZavBufferControl(state->display->overlay, ZAV_BUFFER_MODIFIED, Z_DEFAULT);
}

// ---- Clipboard ----

std::wstring CResultControl::RowsText(bool with_headers) const {
  std::wstring text;
  if (with_headers && !columns_.empty()) {
    bool first = true;
    for (const ResultGridColumn& column : columns_) {
      if (!Shown(column)) continue;
      if (!first) text += L"\t";
      text += column.title;
      first = false;
    }
    text += L"\r\n";
  }
  if (list_ == nullptr) return text;
  // With a selection only the selected rows are written, otherwise all of them. Rows follow the
  // shown, perhaps sorted, order and columns the order of columns_, without the hidden ones.
  const bool selected_only = list_->GetSelectedCount() != 0;
  for (int item = 0; item < list_->GetItemCount() && static_cast<size_t>(item) < visible_.size(); ++item) {
    if (selected_only && !list_->GetItemSelected(item)) continue;
    bool first = true;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (!Shown(columns_[c])) continue;
      if (!first) text += L"\t";
      text += CellOf(*visible_[static_cast<size_t>(item)], c);
      first = false;
    }
    text += L"\r\n";
  }
  return text;
}

void CResultControl::CopyRowsToClipboard(bool with_headers) {
  const std::wstring text = RowsText(with_headers);
  if (!winui::OpenClipboard()) return;
  // Windows expects the clipboard to be emptied before new data is set; this also makes the caller
  // its owner.
  winui::EmptyClipboard();
  // The desktop's text format: UTF-16 code units with their terminating zero.
  std::vector<uint16_t> units;
  units.reserve(text.size() + 1);
  for (const wchar_t c : text) {
    const auto code = static_cast<uint32_t>(c);
    // Where wchar_t is wider than 16 bits, a character above 0xFFFF must be split into a surrogate
    // pair. For 0x1F600 the remainder is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten
    // bits 0x200 give 0xDE00.
    if (code < 0x10000u) {
      units.push_back(static_cast<uint16_t>(code));
    } else {
      units.push_back(static_cast<uint16_t>(0xD800u + ((code - 0x10000u) >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
    }
  }
  units.push_back(0);
  // The size is in bytes and includes the terminating zero.
  winui::SetClipboardData(winui::CF_UNICODETEXT, units.data(), units.size() * sizeof(uint16_t));
  winui::CloseClipboard();
}

bool CResultControl::TranslateAccelerator(int key, bool control, bool shift) {
  struct Accelerator {
    int key;
    bool control, shift;
    int command;
  };
  static constexpr Accelerator kTable[] = {
      {'C', true, false, kCopy},
      {winui::VK_INSERT, true, false, kCopy},
      {winui::VK_DELETE, false, true, kCut},
      {'X', true, false, kCut},
      {'V', true, false, kPaste},
      {winui::VK_INSERT, false, true, kPaste},
      {'A', true, false, kSelectAll},
  };
  for (const Accelerator& entry : kTable) {
    // Both modifiers must match exactly, so Ctrl+Shift+C is not taken as Ctrl+C. A match is
    // reported as handled whatever OnCommand answers.
    if (entry.key == key && entry.control == control && entry.shift == shift) {
      OnCommand(entry.command, 0);
      return true;
    }
  }
  return false;
}

// ---- Messages ----

bool CResultControl::OnCommand(int id, int code) {
  (void)code;
  // The delete commands do nothing on an empty list but still count as handled.
  const bool has_items = list_ != nullptr && list_->GetItemCount() > 0;
  switch (id) {
    case kCopy: CopyRowsToClipboard(false); return true;
    case kCopyWithHeaders: CopyRowsToClipboard(true); return true;
    case kDelete:
      if (has_items) DeleteSelectedRows();
      return true;
    case kDeleteAll:
      if (has_items) ClearAll();
      return true;
    case kSelectAll: SelectAllRows(); return true;
    default: return false;
  }
}

// Takes a header position, not an index into columns_. Clicking the same column again reverses the
// direction and another column starts ascending: position 2, 2, 0 sorts ascending, descending,
// ascending. Only visible_ is reordered; rows_ keeps the insertion order.
void CResultControl::Sort(int position) {
  if (position < 0 || static_cast<size_t>(position) >= column_map_.size()) return;
  // The selection belongs to item numbers, not rows, so after the reordering it would mark
  // different rows.
  ClearRowSelection();
  const bool ascending = position == last_sort_column_ ? next_sort_ascending_ : true;
  last_sort_column_ = position;
  next_sort_ascending_ = !ascending;
  const size_t column = column_map_[static_cast<size_t>(position)];
  // Rows with equal cells keep their present order, so sorting by one column and then by another
  // leaves the first order within equal values of the second.
  std::stable_sort(visible_.begin(), visible_.end(),
                   [column, ascending](const ResultGridRow* a, const ResultGridRow* b) {
                     return CompareRowCells(*a, *b, column, ascending) < 0;
                   });
}

bool CResultControl::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  (void)result;
  if (header == nullptr || header->idFrom != static_cast<uintptr_t>(kListId)) return false;
  switch (header->code) {
    case winui::LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<winui::NMLVDISPINFOW*>(header);
      if (info->text == nullptr || info->text_max <= 0) return true;
      // Emptied first, so that an item or column out of range, as can happen while the list lags
      // behind visible_, shows as blank.
      info->text[0] = L'\0';
      if (info->item < 0 || static_cast<size_t>(info->item) >= visible_.size() || info->subitem < 0 ||
          static_cast<size_t>(info->subitem) >= column_map_.size())
        return true;
      const std::wstring& cell =
          CellOf(*visible_[static_cast<size_t>(info->item)], column_map_[static_cast<size_t>(info->subitem)]);
      // One place is kept for the terminating zero: with text_max 5, "abcdef" is shown as "abcd".
      const size_t count = std::min(cell.size(), static_cast<size_t>(info->text_max - 1));
      std::copy_n(cell.begin(), count, info->text);
      info->text[count] = L'\0';
      return true;
    }
    case winui::LVN_COLUMNCLICK:
      if (!sorting_disabled) Sort(reinterpret_cast<winui::NMLISTVIEW*>(header)->subitem);
      return true;
    case winui::NM_CLICK: OnListClick(*reinterpret_cast<winui::NMLISTVIEW*>(header)); return true;
    case winui::NM_RCLICK: ShowContextMenu(); return true;
    case winui::LVN_MARQUEEBEGIN: {
      const auto* info = reinterpret_cast<winui::NMLISTVIEW*>(header);
      marquee_active_ = true;
      // Remembers on which side of the columns' right edge the drag began; TrackMarquee looks for
      // crossings from there.
      marquee_inside_ = info->action_x < ColumnAreaWidth();
      return true;
    }
    case winui::LVN_ITEMCHANGED: TrackMarquee(*reinterpret_cast<winui::NMLISTVIEW*>(header)); return true;
    default: return false;
  }
}

int CResultControl::ColumnAreaWidth() const {
  int width = 0;
  for (const ResultGridColumn& column : columns_) width += column.width;
  return width;
}

// Crossing the columns' right edge in either direction holds back the selection signal; a further
// change inside the columns releases it. With the edge at 200 and a start at 50, a change at 250
// sets the pending signal, one at 150 crosses back and keeps it, and the next at 140 clears it. A
// point exactly on the edge changes nothing.
void CResultControl::TrackMarquee(const winui::NMLISTVIEW& info) {
  if (!marquee_active_) return;
  const int edge = ColumnAreaWidth();
  const int x = info.action_x;
  if ((x > edge && marquee_inside_) || (x < edge && !marquee_inside_)) {
    marquee_inside_ = !marquee_inside_;
    pending_signal_ = true;
  } else if (x < edge && marquee_inside_) {
    pending_signal_ = false;
  }
}

// A click ends a marquee and sends its pending signal once; in tree mode a click on an
// item's icon rebuilds every row, back in insertion order.
void CResultControl::OnListClick(const winui::NMLISTVIEW& info) {
  marquee_active_ = false;
  if (pending_signal_) {
    // Must be cleared before the call, because NotifyGridSelectionChanged returns at once while it
    // is set.
    pending_signal_ = false;
    NotifyGridSelectionChanged();
  }
  if (tree_mode_ && image_list_ && info.item >= 0 && info.action_x >= 0 && info.action_x < kIconSize) {
    // Forces the full path in RebuildRows and also keeps it from scrolling to the last row. It is
    // reset by hand because this rebuild does not pass through EndUpdate.
    force_full_ = true;
    RebuildRows();
    force_full_ = false;
  }
}

// The first pop-up of the grid's menu ("&Edit"), at the pointer; the chosen command comes
// back to the grid.
void CResultControl::ShowContextMenu() {
  static const std::vector<winui::MenuItem> kEditMenu = {{kCopy, L"Copy"},
                                                         {kCopyWithHeaders, L"Copy With Headers"},
                                                         {0, L""},
                                                         {kDelete, L"Delete"},
                                                         {kDeleteAll, L"Delete All"},
                                                         {0, L""},
                                                         {kSelectAll, L"Select All"}};
  const int command = winui::TrackPopupMenu(kEditMenu, this);
  // Zero means that no command was chosen; the separators carry it as well.
  if (command != 0) OnCommand(command, winui::BN_CLICKED);
}

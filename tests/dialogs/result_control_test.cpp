// The results grid on its own: keys, sorting, copy text, deleting, column widths and the
// rows queued before the window exists.
#include "dialogs/result_control.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the clipboard as 16-bit units and widens them one by one, because wchar_t may be wider
// than the clipboard's UTF-16. The loop stops at the first zero, so the terminator stays out of
// the result and an empty clipboard gives L"".
std::wstring ClipboardText() {
  std::vector<uint16_t> units(winui::GetClipboardDataSize(winui::CF_UNICODETEXT) / 2);
  winui::GetClipboardData(winui::CF_UNICODETEXT, units.data(), units.size() * 2);
  std::wstring text;
  for (const uint16_t unit : units) {
    if (unit == 0) break;
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

// The grid object exists from the start but has no window until a test calls Grid() or
// CreateGrid(). That gap lets a test add columns and rows before the window is there.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.CreateWindowAt(nullptr, 0, winui::Rect{0, 0, 600, 400}, true);
    // The failure switch and the clipboard contents outlive a single test. The switch goes off
    // first, since the opening on the next line depends on it.
    winui::SetClipboardOpenFails(false);
    winui::OpenClipboard();
    winui::EmptyClipboard();
  }
  void TearDown() override {
    // The tree mode test destroys its grid itself, hence the check. The grid goes before the
    // parent window it sits in.
    if (grid_->IsCreated()) grid_->DestroyWindow();
    parent_.DestroyWindow();
  }
  // A created grid with these column titles (all shown, width 60).
  CResultControl& Grid(const std::vector<std::wstring>& titles) {
    // The window has to come first: outside tree mode, columns set with apply true before it are
    // dropped, as RowsQueuedBeforeTheWindowShowInOrder checks.
    grid_->CreateGrid(&parent_, winui::Rect{0, 0, 500, 300}, 7);
    grid_->BeginUpdate();
    grid_->SetColumnCount(titles.size());
    for (size_t i = 0; i < titles.size(); ++i) grid_->SetColumn(i, 0, 0, titles[i], 60, true);
    grid_->EndUpdate();
    return *grid_;
  }
  // The cells of one column as the list shows them, top to bottom.
  std::vector<std::wstring> Shown(int position) const {
    // The position counts the columns shown in the list, not those of the grid. With widths
    // "0;60;60" the first grid column is hidden and position 0 is the second one.
    std::vector<std::wstring> cells;
    for (int item = 0; item < grid_->List()->GetItemCount(); ++item)
      cells.push_back(grid_->List()->GetItemText(item, position));
    return cells;
  }
  winui::Wnd parent_;
  std::unique_ptr<CResultControl> grid_ = std::make_unique<CResultControl>();
};

// An empty token between separators counts, one after the last separator does not: "80;;40" has
// three tokens, "50;60;" two. An index past the end gives L"", the same as an empty token, so
// callers need Count() to tell them apart.
TEST(TokenizedTextTest, TrailingSeparatorAddsNoToken) {
  const TokenizedText widths(L"50;60;", L';');
  EXPECT_EQ(widths.Count(), 2u);
  EXPECT_EQ(widths.GetToken(1), L"60");
  EXPECT_EQ(widths.GetToken(2), L"");
  EXPECT_EQ(TokenizedText(L"80;;40", L';').Count(), 3u);
  EXPECT_EQ(TokenizedText(L"", L';').Count(), 0u);
}

// Empty text and "1.2.3" pass as numeric, so a true result does not promise a well-formed number.
// " 2.50" fails here, yet RightAlignedNumbersSortByValue expects it sorted by value, so the
// padding has to be dealt with outside this function.
TEST(NumericCellTextTest, Table) {
  const struct {
    const wchar_t* text;
    bool numeric;
  } cases[] = {{L"", true},     {L"-3", true},  {L"1.2.3", true}, {L"10", true},     {L".5", false},  {L"5.", false},
               {L"1e3", false}, {L"+5", false}, {L"3-", false},   {L" 2.50", false}, {L"N/A", false}, {L"abc", false}};
  for (const auto& c : cases) EXPECT_EQ(IsNumericCellText(c.text), c.numeric) << std::wstring(c.text).size();
}

// RemoveAllRows leaves the key counter running, so the third row gets 3; ClearAll sets it back and
// the next row gets 1. A key kept from before ClearAll can therefore match a different row
// afterwards. The columns survive both calls.
TEST_F(GridTest, KeysCountFromOneAndRestartAfterClearAll) {
  CResultControl& grid = Grid({L"A"});
  EXPECT_EQ(grid.AddRow(0, {L"x"}, 0, 0), 1);
  EXPECT_EQ(grid.AddRow(0, {L"y"}, 0, 0), 2);
  grid.RemoveAllRows();
  EXPECT_EQ(grid.List()->GetItemCount(), 0);
  EXPECT_EQ(grid.AddRow(0, {L"z"}, 0, 0), 3);
  grid.ClearAll();
  EXPECT_EQ(grid.AddRow(0, {L"w"}, 0, 0), 1);
  EXPECT_EQ(Shown(0), std::vector<std::wstring>{L"w"});
}

// The clear must take effect before the rows added after it in the same batch. Put off until
// EndUpdate, it would wipe "new 1" and "new 2" as well.
TEST_F(GridTest, RefillInsideOneBatchKeepsTheNewRows) {
  CResultControl& grid = Grid({L"A"});
  grid.AddRow(0, {L"old"}, 0, 0);
  grid.BeginUpdate();
  grid.ClearAll();
  grid.AddRow(0, {L"new 1"}, 0, 0);
  grid.AddRow(0, {L"new 2"}, 0, 0);
  // At this point the old row is gone and the new ones are not in the list yet, so item 0 has no
  // text to give.
  EXPECT_EQ(grid.List()->GetItemText(0, 0), L"");  // nothing stale is handed out meanwhile
  grid.EndUpdate();
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"new 1", L"new 2"}));
}

TEST_F(GridTest, SortsNumbersBeforeTextsAndAlternatesDirection) {
  CResultControl& grid = Grid({L"Name", L"Value"});
  // The empty cell counts as numeric and comes before 9, and 9 comes before 10 by value, where a
  // text comparison would put "10" first. The first column holds the same text in each row.
  for (const wchar_t* cell : {L"10", L"9", L"N/A", L"abc", L""}) grid.AddRow(0, {L"r", cell}, 0, 0);
  using Cells = std::vector<std::wstring>;
  grid.List()->UserClickHeader(1);
  EXPECT_EQ(Shown(1), (Cells{L"", L"9", L"10", L"N/A", L"abc"}));
  grid.List()->UserClickHeader(1);
  EXPECT_EQ(Shown(1), (Cells{L"abc", L"N/A", L"10", L"9", L""}));
  grid.List()->UserClickHeader(1);
  EXPECT_EQ(Shown(1), (Cells{L"", L"9", L"10", L"N/A", L"abc"}));
  // Another header starts again ascending; the sort gave no row up.
  grid.List()->UserClickHeader(0);
  // The click before this one was on another header, so this one starts ascending. A fourth click
  // in a row on header 1 would have turned the order to descending.
  grid.List()->UserClickHeader(1);
  EXPECT_EQ(Shown(1), (Cells{L"", L"9", L"10", L"N/A", L"abc"}));
  // Deleting a row restores insertion order.
  grid.List()->UserSelect({0});
  // Item 0 of the sorted view is the empty cell, which was added last. Deletion has to go by what
  // the list shows; by insertion order it would remove "10" instead.
  grid.DeleteSelectedRows();
  EXPECT_EQ(Shown(1), (Cells{L"10", L"9", L"N/A", L"abc"}));
}

TEST_F(GridTest, RightAlignedNumbersSortByValue) {
  // The grid writes numbers as " 2.50": the padding must not turn them into text.
  CResultControl& grid = Grid({L"Length"});
  // Taken as text, " 2.50" would land after 100.25 among the non-numbers. "1e3" is text because of
  // its letter and so follows the numbers.
  for (const wchar_t* cell : {L"12.00", L" 2.50", L"-3", L"1e3", L"100.25"}) grid.AddRow(0, {cell}, 0, 0);
  grid.List()->UserClickHeader(0);
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"-3", L" 2.50", L"12.00", L"100.25", L"1e3"}));
}

TEST_F(GridTest, SortUsesTheColumnShownUnderTheHeader) {
  CResultControl& grid = Grid({L"Hidden", L"A", L"B"});
  grid.AddRow(0, {L"1", L"b", L"2"}, 0, 0);
  grid.AddRow(0, {L"2", L"a", L"1"}, 0, 0);
  // Width 0 takes the first column out of the list, so header 0 now stands for grid column 1 and
  // header 1 for grid column 2.
  grid.SetColumnWidths(L"0;60;60", true);
  ASSERT_EQ(grid.List()->GetColumnCount(), 2);
  EXPECT_EQ(grid.List()->GetColumnTitle(0), L"A");
  grid.List()->UserClickHeader(1);  // "B"
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"a", L"b"}));
  // Disabling sorting keeps the present order. Both a reversed sort and a return to insertion
  // order would show b before a, so the unchanged a, b rules out either.
  grid.sorting_disabled = true;
  grid.List()->UserClickHeader(1);
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"a", L"b"}));
}

TEST_F(GridTest, CopiesTabSeparatedLines) {
  CResultControl& grid = Grid({L"Index", L"Length"});
  grid.AddRow(0, {L"1", L"12.50"}, 0, 0);
  grid.AddRow(0, {L"2", L"N/A"}, 0, 0);
  grid.AddRow(0, {L"3", L"7.00"}, 0, 0);
  // Two of the three rows are selected, so the texts below show that both the menu command and the
  // Ctrl+C chord copy the selection.
  grid.List()->UserSelect({0, 1});
  grid.OnCommand(CResultControl::kCopyWithHeaders, 0);
  EXPECT_EQ(ClipboardText(), L"Index\tLength\r\n1\t12.50\r\n2\tN/A\r\n");
  grid.TranslateAccelerator(L'C', true, false);
  EXPECT_EQ(ClipboardText(), L"1\t12.50\r\n2\tN/A\r\n");
  // Nothing selected: every row.
  grid.List()->UserSelect({});
  grid.CopyRowsToClipboard(false);
  EXPECT_EQ(ClipboardText(), L"1\t12.50\r\n2\tN/A\r\n3\t7.00\r\n");
  // A busy clipboard keeps what it held.
  winui::SetClipboardOpenFails(true);
  // With the rows gone, a copy that got through would leave just the title line. The old text
  // still being there shows that the failed copy neither wrote nor emptied the clipboard.
  grid.ClearAll();
  grid.CopyRowsToClipboard(true);
  winui::SetClipboardOpenFails(false);
  EXPECT_EQ(ClipboardText(), L"1\t12.50\r\n2\tN/A\r\n3\t7.00\r\n");
  // ClearAll removed the rows but kept the columns, so the titles are copied alone.
  grid.CopyRowsToClipboard(true);
  EXPECT_EQ(ClipboardText(), L"Index\tLength\r\n");
}

// An empty cell keeps both its tabs, so later cells stay in their columns when pasted. Without
// columns, one row with headers asked for gives a single line end, not one for the titles and
// another for the row.
TEST_F(GridTest, EmptyMiddleCellAndNoColumns) {
  CResultControl& grid = Grid({L"A", L"B", L"C"});
  grid.AddRow(0, {L"x", L"", L"z"}, 0, 0);
  EXPECT_EQ(grid.RowsText(false), L"x\t\tz\r\n");
  CResultControl bare;
  bare.CreateGrid(&parent_, winui::Rect{0, 0, 200, 100}, 8);
  bare.AddRow(0, {}, 0, 0);
  EXPECT_EQ(bare.RowsText(true), L"\r\n");
  // TearDown looks after grid_ alone, so a local grid must close its window before it goes out of
  // scope.
  bare.DestroyWindow();
}

TEST_F(GridTest, DeleteCommandsAndSelectAll) {
  CResultControl& grid = Grid({L"A"});
  for (const wchar_t* cell : {L"a", L"b", L"c", L"d"}) grid.AddRow(0, {cell}, 0, 0);
  // Removing item 1 moves "d" from 3 to 2, so deletion must not reuse the old indexes as it goes.
  // The rows left are "a" and "c".
  grid.List()->UserSelect({1, 3});
  grid.OnCommand(CResultControl::kDelete, 0);
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"a", L"c"}));
  grid.TranslateAccelerator(L'A', true, false);
  EXPECT_EQ(grid.List()->GetSelectedCount(), 2);
  EXPECT_FALSE(grid.TranslateAccelerator(L'Q', true, false));
  grid.OnCommand(CResultControl::kDeleteAll, 0);
  EXPECT_EQ(grid.List()->GetItemCount(), 0);
  // Delete All restarts the keys as ClearAll does. Had it worked like RemoveAllRows, this row
  // would get 5.
  EXPECT_EQ(grid.AddRow(0, {L"e"}, 0, 0), 1);
}

TEST_F(GridTest, ColumnWidthTexts) {
  CResultControl& grid = Grid({L"A", L"B", L"C"});
  // Reads the grid's own columns, which include hidden ones at width 0; the list's column count
  // leaves those out.
  const auto widths = [&] {
    std::vector<int> w;
    for (const ResultGridColumn& c : grid.Columns()) w.push_back(c.width);
    return w;
  };
  const std::vector<int> before = widths();
  grid.SetColumnWidths(L"80;40", true);  // fewer widths than columns: nothing
  EXPECT_EQ(widths(), before);
  // The empty middle token counts as width 0 and hides "B", which makes "C" list position 1. Three
  // tokens match three columns, so unlike the text above this one is applied.
  grid.SetColumnWidths(L"80;;40", true);
  ASSERT_EQ(grid.List()->GetColumnCount(), 2);
  EXPECT_EQ(grid.List()->GetColumnTitle(1), L"C");
  EXPECT_EQ(grid.Columns()[1].width, 0);
  // Automatic widths hold the longest text plus 33 pixels, and stay once they do.
  grid.AddRow(0, {L"a much longer cell text", L"", L""}, 0, 0);
  grid.SetColumnWidths(L"10;0;10", true);
  const int fitted = winui::TextWidth(L"a much longer cell text") + 33;
  EXPECT_EQ(grid.List()->GetColumnWidth(0), fitted);
  EXPECT_EQ(grid.Columns()[0].width, fitted);
  // Feeding the fitted width back in must not add the 33 pixels again, or a column would grow each
  // time its widths were saved and restored.
  grid.SetColumnWidths(L"" + std::to_wstring(fitted) + L";0;10", true);
  EXPECT_EQ(grid.Columns()[0].width, fitted);
}

TEST_F(GridTest, RowsQueuedBeforeTheWindowShowInOrder) {
  // Option word 2 and titles given with apply false, as the results dialog fills its grid.
  grid_->option_word = 2;
  grid_->BeginUpdate();
  grid_->SetColumnCount(2);
  grid_->SetColumn(0, 0, 0, L"Index", 50, false);
  grid_->SetColumn(1, 0, 0, L"Length", 70, false);
  grid_->EndUpdate();
  for (const wchar_t* cell : {L"0", L"1", L"2"}) grid_->AddRow(0, {cell, L"x"}, 0, 0);
  // Rows added without a window wait in a queue, which CreateGrid empties into the list in the
  // order they were added.
  EXPECT_EQ(grid_->PendingRowCount(), 3u);
  grid_->CreateGrid(&parent_, winui::Rect{0, 0, 500, 300}, 7);
  EXPECT_EQ(grid_->PendingRowCount(), 0u);
  EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"0", L"1", L"2"}));
  EXPECT_EQ(grid_->List()->GetColumnTitle(1), L"Length");

  // Columns set with apply true before the window are dropped by a grid out of tree mode.
  CResultControl other;
  other.SetColumnCount(1);
  other.SetColumn(0, 0, 0, L"Lost", 50, true);
  other.CreateGrid(&parent_, winui::Rect{0, 0, 200, 100}, 8);
  EXPECT_TRUE(other.Columns().empty());
  other.DestroyWindow();
  // The same calls as for the grid above, apart from the constructor's tree flag, so the flag
  // alone decides whether the column survives.
  CResultControl tree(true);
  tree.SetColumnCount(1);
  tree.SetColumn(0, 0, 0, L"Kept", 50, true);
  tree.CreateGrid(&parent_, winui::Rect{0, 0, 200, 100}, 9);
  ASSERT_EQ(tree.Columns().size(), 1u);
  EXPECT_EQ(tree.List()->GetColumnTitle(0), L"Kept");
  tree.DestroyWindow();
}

TEST_F(GridTest, AppendingFollowsTheLastRowOnlyFromTheBottom) {
  CResultControl& grid = Grid({L"A"});
  const int page = grid.List()->RowsPerPage();
  // If a page holds 10 rows, these 15 leave item 5 on top. Scrolled up to 2, the view stays put
  // when a row is added. Scrolled to the end, top 6 of 16 rows, it follows the next row to 7, and
  // 7 + 10 = 17.
  for (int i = 0; i < page + 5; ++i) grid.AddRow(0, {std::to_wstring(i)}, 0, 0);
  EXPECT_EQ(grid.List()->GetTopIndex(), 5);
  grid.List()->Scroll(-3);
  grid.AddRow(0, {L"more"}, 0, 0);
  EXPECT_EQ(grid.List()->GetTopIndex(), 2);
  grid.List()->Scroll(100);
  grid.AddRow(0, {L"last"}, 0, 0);
  EXPECT_EQ(grid.List()->GetTopIndex() + page, grid.List()->GetItemCount());
}

TEST_F(GridTest, LongCellsAreCutToTheListBuffer) {
  CResultControl& grid = Grid({L"A"});
  grid.AddRow(0, {std::wstring(1000, L'x')}, 0, 0);
  // One place of the buffer goes to the terminating zero. A column position that does not exist
  // gives empty text.
  EXPECT_EQ(grid.List()->GetItemText(0, 0).size(), static_cast<size_t>(winui::ListCtrl::kTextBuffer - 1));
  EXPECT_EQ(grid.List()->GetItemText(0, 5), L"");
}

}  // namespace

namespace {

// Two columns of 60 pixels: the column area ends at x = 120.
TEST_F(GridTest, MarqueeCrossingTheColumnEdgeSignalsOnceAtTheNextClick) {
  CResultControl& grid = Grid({L"Index", L"Length"});
  for (const wchar_t* cell : {L"1", L"2", L"3"}) grid.AddRow(0, {cell, L"5"}, 0, 0);
  winui::ListCtrl& list = *grid.List();
  ASSERT_EQ(grid.Columns()[0].width + grid.Columns()[1].width, 120);
  // Filling the grid may already have raised the counter, so the checks below compare against this
  // value.
  const int before = grid.selection_signals;
  // Started inside, still inside at the edge itself: nothing pending.
  list.UserMarqueeBegin(50, 30);
  list.UserMarqueeMove(100, 40, {0});
  list.UserMarqueeMove(120, 50, {0, 1});
  EXPECT_FALSE(grid.SelectionSignalPending());
  // Out past the edge: pending; a selection cleared meanwhile signals nothing.
  list.UserMarqueeMove(150, 50, {0, 1});
  EXPECT_TRUE(grid.SelectionSignalPending());
  // While a signal is pending, clearing the selection raises none of its own; the click that
  // follows delivers the pending one.
  grid.ClearRowSelection();
  EXPECT_EQ(grid.selection_signals, before);
  // The click ends the marquee and signals once.
  list.UserClick(1);
  EXPECT_FALSE(grid.SelectionSignalPending());
  EXPECT_EQ(grid.selection_signals, before + 1);
  // The first click used up the pending signal and ended the marquee, so a second click adds
  // nothing.
  list.UserClick(1);
  EXPECT_EQ(grid.selection_signals, before + 1);
  // Item changes without a marquee are not tracked.
  list.UserMarqueeMove(200, 50, {2});
  EXPECT_FALSE(grid.SelectionSignalPending());

  // Started outside, back inside: pending; the next change still inside drops it.
  list.UserMarqueeBegin(150, 30);
  list.UserMarqueeMove(100, 40, {0});
  EXPECT_TRUE(grid.SelectionSignalPending());
  // Pending is not final: this move from 100 to 90 crosses no edge and takes the signal back, so
  // the click below leaves the count at before + 1.
  list.UserMarqueeMove(90, 40, {0, 1});
  EXPECT_FALSE(grid.SelectionSignalPending());
  list.UserClick(0);
  EXPECT_EQ(grid.selection_signals, before + 1);
  // A cleared selection signals again once nothing is pending.
  grid.ClearRowSelection();
  EXPECT_EQ(grid.selection_signals, before + 2);
}

TEST_F(GridTest, InTreeModeAClickOnAnIconRestoresTheInsertionOrder) {
  for (const bool tree : {false, true}) {
    SCOPED_TRACE(tree);
    // Replaces the grid before it gets a window. The one from the previous round has closed its
    // window at the end of the loop body.
    grid_ = std::make_unique<CResultControl>(tree);
    CResultControl& grid = Grid({L"Index"});
    for (const wchar_t* cell : {L"3", L"1", L"2"}) grid.AddRow(0, {cell}, 0, 0);
    grid.List()->UserClickHeader(0);
    ASSERT_EQ(Shown(0), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    // A click beside the icon keeps the sort.
    grid.List()->UserClickAt(0, CResultControl::kIconSize, 5);
    EXPECT_EQ(Shown(0), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    // The icon covers x from 0 to kIconSize - 1, so this is its last pixel and the click above was
    // the first beside it. Outside tree mode the same click changes nothing.
    grid.List()->UserClickAt(0, CResultControl::kIconSize - 1, 5);
    EXPECT_EQ(Shown(0),
              tree ? (std::vector<std::wstring>{L"3", L"1", L"2"}) : (std::vector<std::wstring>{L"1", L"2", L"3"}));
    grid.DestroyWindow();
  }
}

}  // namespace

namespace {

TEST_F(GridTest, RightClickShowsTheEditMenuAndRunsTheChosenCommand) {
  CResultControl& grid = Grid({L"Index", L"Length"});
  grid.AddRow(0, {L"1", L"12.50"}, 0, 0);
  grid.AddRow(0, {L"2", L"N/A"}, 0, 0);
  std::vector<winui::MenuItem> shown;
  int choice = 0;
  winui::Wnd* owner = nullptr;
  // The hook answers in place of a user and returns the chosen command, 0 for none. It captures
  // locals by reference, so it has to be removed before the test ends.
  winui::SetPopupMenuHook([&](const std::vector<winui::MenuItem>& items, winui::Wnd* menu_owner) {
    shown = items;
    owner = menu_owner;
    return choice;
  });
  // Nothing chosen: nothing happens.
  grid.List()->UserClick(0, true);
  // The ids are spelled out as numbers, so renumbering a command makes this test fail. Entries
  // with command 0 and no text divide the groups.
  const std::vector<std::pair<int, std::wstring>> expected = {
      {57634, L"Copy"}, {40001, L"Copy With Headers"}, {0, L""}, {40002, L"Delete"}, {40003, L"Delete All"},
      {0, L""},         {57642, L"Select All"}};
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i].command, expected[i].first) << i;
    EXPECT_EQ(shown[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(owner, &grid);
  EXPECT_EQ(ClipboardText(), L"");
  choice = 40001;
  // The right click on row 1 does not select it: with nothing selected both rows are copied, where
  // a selection would have left just the second.
  grid.List()->UserClick(1, true);
  EXPECT_EQ(ClipboardText(), L"Index\tLength\r\n1\t12.50\r\n2\tN/A\r\n");
  choice = 40003;
  // Item -1 is a click on no row; the menu still opens there and its command still runs.
  grid.List()->UserClick(-1, true);
  EXPECT_EQ(grid.List()->GetItemCount(), 0);
  winui::SetPopupMenuHook(nullptr);
}

}  // namespace

namespace {

// Chords pressed in the list reach the grid's accelerators; Insert and Delete are keys of
// their own, not the letters I and D.
TEST_F(GridTest, KeyChordsInTheListGoThroughTheAccelerators) {
  CResultControl& grid = Grid({L"Index"});
  grid.AddRow(0, {L"7"}, 0, 0);
  EXPECT_FALSE(winui::TranslateKeyChord(grid.List(), 'I', true, false));
  EXPECT_EQ(ClipboardText(), L"");
  // Ctrl+Insert copies like Ctrl+C, and with nothing selected it takes every row, here the single
  // "7". The true result says the chord was taken, not that it changed anything.
  EXPECT_TRUE(winui::TranslateKeyChord(grid.List(), winui::VK_INSERT, true, false));
  EXPECT_EQ(ClipboardText(), L"7\r\n");
  EXPECT_TRUE(winui::TranslateKeyChord(grid.List(), 'A', true, false));
  EXPECT_TRUE(grid.List()->GetItemSelected(0));
  // Cut and paste are chords without a handler: taken, nothing happens.
  EXPECT_TRUE(winui::TranslateKeyChord(grid.List(), winui::VK_DELETE, false, true));
  // Ctrl+A has selected the row, so Shift+Delete would have removed it if it ran the delete
  // command.
  EXPECT_EQ(grid.List()->GetItemCount(), 1);
  EXPECT_FALSE(winui::TranslateKeyChord(grid.List(), 'D', false, true));
}

}  // namespace

// "Edge Results" through the test driver on real results: rows per edge, columns per
// feature the result can give, value texts, the buttons and the resize rules.
#include "dialogs/results_dialog.h"

#include <algorithm>
#include <cfloat>
#include <set>

#include "dialog_test_support.h"

namespace {

using winui_test::Driver;

// Each test builds a result handle first and then reads the grid inside a script that runs while
// the dialog is open. Cells are read back through the visible list, so what the helpers return
// follows the current order of columns and rows, sorting included.
class ResultsDialogTest : public DialogTest {
 protected:
  // A result of the bright-rectangle scene.
  int64_t SceneResult() {
    const int64_t context = NewContext();
    // 8192 and 77 are the codes the tests later read back as "Length" and "Closure", so both are
    // set on the context before the calculation.
    ZedgeControlInt64(context, 8192, -9997);
    ZedgeControlInt64(context, 77, -9997);
    const int64_t result = NewResult();
    ZedgeCalculate(context, NewScene(64, 48), 0, 0, 0, result, Z_DEFAULT);
    return result;
  }
  static int64_t EdgeCount(int64_t result) {
    int64_t count = 0;
    // The high part of the code goes with the type of the output: 0x8000000000 is added where an
    // int64_t is passed, 0x5000000000 where a double is passed.
    ZedgeGetResult(result, Z_DEFAULT, 0x8000000000LL + 1897, &count, nullptr);
    return count;
  }
  // Opens the dialog for the index and hands its grid to the check.
  static void WithDialog(int64_t result, int64_t index, const std::function<void(Driver&, CResultControl&)>& check) {
    // An ASSERT inside the script leaves just the lambda, and a dialog that fails to open never
    // runs it. Without this flag a test could pass with none of its checks made.
    bool ran = false;
    // The script is queued before the call that opens the dialog. It holds the locals by
    // reference, so it has to run before this function returns.
    winui_test::PushScript([&](Driver& driver) {
      auto* grid = driver.FindAs<CResultControl>(ResultsDialog::kGridId);
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(driver.dialog().Title(), L"Edge Results");
      check(driver, *grid);
      ran = true;
    });
    // Code 0 with two null pointers is the form of the call that opens the dialog instead of
    // reading a value.
    ZedgeGetResult(result, index, 0, nullptr, nullptr);
    EXPECT_TRUE(ran);
  }
  // The cells come in list order, top to bottom. A title that is missing gives an empty vector,
  // which is why callers check the size before indexing.
  static std::vector<std::wstring> Column(const CResultControl& grid, const std::wstring& title) {
    std::vector<std::wstring> cells;
    winui::ListCtrl& list = *grid.List();
    for (int p = 0; p < list.GetColumnCount(); ++p) {
      if (list.GetColumnTitle(p) != title) continue;
      for (int item = 0; item < list.GetItemCount(); ++item) cells.push_back(list.GetItemText(item, p));
    }
    return cells;
  }
  // A set ignores order and repeats, so a comparison tells which titles are present and nothing
  // about their positions.
  static std::set<std::wstring> Titles(const CResultControl& grid) {
    std::set<std::wstring> titles;
    for (int p = 0; p < grid.List()->GetColumnCount(); ++p) titles.insert(grid.List()->GetColumnTitle(p));
    return titles;
  }
};

TEST_F(ResultsDialogTest, OneRowPerEdgeAndOneColumnPerFeatureTheResultGives) {
  const int64_t result = SceneResult();
  const int64_t edges = EdgeCount(result);
  ASSERT_GT(edges, 0);
  // The features the result gives, asked for independently.
  std::set<std::wstring> expected{L"Index"};
  std::vector<double> scratch(static_cast<size_t>(edges) + 1);
  const FeatureTable table;
  for (const FeatureTableRow& row : table.rows) {
    ZedgeGetResult(result, Z_DEFAULT, row.code, scratch.data(), nullptr);
    // The error is inquired right after each query, so a failure is tied to the feature of this
    // row. A feature the result can't give is left out of the expected columns.
    if (ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr) == 0) expected.insert(row.name);
  }
  // Guards the comparison below: without it, a result giving no features would match a grid
  // showing just "Index".
  ASSERT_TRUE(expected.count(L"Length"));
  // Both index values stand for the whole result, so the same expectations are checked for each of
  // them.
  for (const int64_t index : {int64_t{Z_DEFAULT}, int64_t{0x40000000}}) {
    WithDialog(result, index, [&](Driver&, CResultControl& grid) {
      std::vector<std::wstring> indexes;
      for (int64_t i = 0; i < edges; ++i) indexes.push_back(std::to_wstring(i));
      EXPECT_EQ(Column(grid, L"Index"), indexes);
      EXPECT_EQ(Titles(grid), expected);
      const std::vector<std::wstring> lengths = Column(grid, L"Length");
      ASSERT_EQ(lengths.size(), static_cast<size_t>(edges));
      for (int64_t i = 0; i < edges; ++i) {
        double length = 0.0;
        // Asked one edge at a time, so this also proves that row i holds edge i.
        ZedgeGetResult(result, i, 8192 + 0x5000000000LL, &length, nullptr);
        wchar_t text[64];
        // The width of 5 pads short numbers with spaces: 2.5 becomes " 2.50". The padding is part
        // of the cell text and is compared too.
        std::swprintf(text, 64, L"%5.2f", length);
        EXPECT_EQ(lengths[static_cast<size_t>(i)], text);
      }
      // SceneResult sets nothing for the label, yet the result gives one for each edge and the
      // column is expected.
      const std::vector<std::wstring> labels = Column(grid, L"Label Value");
      const std::vector<std::wstring> closures = Column(grid, L"Closure");
      ASSERT_EQ(labels.size(), static_cast<size_t>(edges));
      ASSERT_EQ(closures.size(), static_cast<size_t>(edges));
      for (int64_t i = 0; i < edges; ++i) {
        int64_t label = 0, closed = 0;
        ZedgeGetResult(result, i, 1 + 0x8000000000LL, &label, nullptr);
        ZedgeGetResult(result, i, 77 + 0x8000000000LL, &closed, nullptr);
        EXPECT_EQ(labels[static_cast<size_t>(i)], std::to_wstring(label));
        EXPECT_EQ(closures[static_cast<size_t>(i)], closed == 1 ? L"True" : L"False");
      }
    });
  }
  // The dialog's error probes left no error behind.
  EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 0);
  // One edge named: one row whose index reads 0.
  WithDialog(result, edges - 1, [&](Driver&, CResultControl& grid) {
    EXPECT_EQ(Column(grid, L"Index"), std::vector<std::wstring>{L"0"});
    double length = 0.0;
    // The length is asked for the real edge index, while the row shows 0: the "Index" cell counts
    // the rows shown, not the edges of the result.
    ZedgeGetResult(result, edges - 1, 8192 + 0x5000000000LL, &length, nullptr);
    wchar_t text[64];
    std::swprintf(text, 64, L"%5.2f", length);
    EXPECT_EQ(Column(grid, L"Length"), std::vector<std::wstring>{text});
  });
}

// A header click sorts the rows by that column's values (numbers by value), a second click
// on it the other way; the rows move whole.
TEST_F(ResultsDialogTest, AHeaderClickSortsTheEdgesByValue) {
  // Three bright squares of different sizes, the middle one first in no particular order.
  constexpr int64_t kW = 120, kH = 48;
  std::vector<uint8_t> pixels(static_cast<size_t>(kW * kH), 20);
  // All squares start at y = 6. They cover x 44 to 63, 8 to 15 and 80 to 109, so they neither
  // touch each other nor leave the 120 by 48 image.
  const struct {
    int64_t left, side;
  } squares[] = {{44, 20}, {8, 8}, {80, 30}};
  for (const auto& q : squares)
    for (int64_t y = 6; y < 6 + q.side; ++y)
      for (int64_t x = q.left; x < q.left + q.side; ++x) pixels[static_cast<size_t>(y * kW + x)] = 200;
  const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kW, kH, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferPutBlock(image, pixels.data(), 0, 0);
  const int64_t context = NewContext();
  ZedgeControlInt64(context, 8192, -9997);
  const int64_t result = NewResult();
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  ZavBufferFree(image);
  const int64_t edges = EdgeCount(result);
  ASSERT_GE(edges, 3);
  // The edge indexes ordered by length, asked of the result directly.
  std::vector<std::pair<double, int64_t>> by_length;
  for (int64_t i = 0; i < edges; ++i) {
    double length = 0.0;
    ZedgeGetResult(result, i, 8192 + 0x5000000000LL, &length, nullptr);
    by_length.emplace_back(length, i);
  }
  // Pairs compare by length first and by edge index on a tie. If edges 0, 1 and 2 had lengths 80,
  // 32 and 120, ascending would be 1, 0, 2 and descending 2, 0, 1.
  std::sort(by_length.begin(), by_length.end());
  // With all lengths equal, the clicks could not show that sorting goes by value.
  ASSERT_LT(by_length.front().first, by_length.back().first);
  std::vector<std::wstring> ascending;
  for (const auto& entry : by_length) ascending.push_back(std::to_wstring(entry.second));
  const std::vector<std::wstring> descending(ascending.rbegin(), ascending.rend());
  WithDialog(result, Z_DEFAULT, [&](Driver&, CResultControl& grid) {
    winui::ListCtrl& list = *grid.List();
    int length_position = -1;
    for (int p = 0; p < list.GetColumnCount(); ++p)
      if (list.GetColumnTitle(p) == L"Length") length_position = p;
    ASSERT_GE(length_position, 0);
    list.UserClickHeader(length_position);
    // The index cells travel with their rows, so this column alone reveals the order of the edges.
    EXPECT_EQ(Column(grid, L"Index"), ascending);
    list.UserClickHeader(length_position);
    EXPECT_EQ(Column(grid, L"Index"), descending);
  });
}

TEST_F(ResultsDialogTest, NoEdgesShowOneRowOfNotAvailable) {
  const int64_t result = NewResult();
  WithDialog(result, Z_DEFAULT, [&](Driver&, CResultControl& grid) {
    ASSERT_EQ(grid.List()->GetItemCount(), 1);
    // Keeps the loop below from passing on a grid without columns.
    ASSERT_GT(grid.List()->GetColumnCount(), 0);
    for (int p = 0; p < grid.List()->GetColumnCount(); ++p) EXPECT_EQ(grid.List()->GetItemText(0, p), L"N/A");
  });
}

TEST(FeatureValueTextTest, Table) {
  const FeatureTable table;
  const auto row = [&](const wchar_t* name) { return table.rows[table.PositionOf(name)]; };
  // Counts and labels print without decimals and lengths with two. 1234.567 is wider than the
  // padding and gets none, DBL_MAX has a word of its own, and -0.004 rounds to zero but keeps its
  // sign.
  const struct {
    const wchar_t* feature;
    double value;
    const wchar_t* text;
  } cases[] = {{L"Closure", 1.0, L"True"},        {L"Closure", 0.0, L"False"},    {L"Size", 37.0, L"37"},
               {L"Label Value", 3.0, L"3"},       {L"Length", 2.5, L" 2.50"},     {L"Length", 1234.567, L"1234.57"},
               {L"Length", DBL_MAX, L"Infinite"}, {L"Strength", -0.004, L"-0.00"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFeatureValue(row(c.feature), c.value), c.text) << c.value;
}

TEST(CollectResultIndexesTest, EveryEdgeUnlessNamed) {
  using List = std::vector<int64_t>;
  const int64_t every = 0x40000000, dflt = Z_DEFAULT, two = 2;
  EXPECT_EQ(CollectResultIndexes(nullptr, 3, {}), (List{0, 1, 2}));
  EXPECT_EQ(CollectResultIndexes(&every, 3, {}), (List{0, 1, 2}));
  EXPECT_EQ(CollectResultIndexes(&dflt, 3, {}), (List{0, 1, 2}));
  EXPECT_EQ(CollectResultIndexes(&two, 3, {}), (List{2}));
  // A list that isn't empty takes the place of the named index: {1, 2} wins over 2. The value for
  // every edge inside the list expands to the whole result, as the next check shows.
  EXPECT_EQ(CollectResultIndexes(&two, 3, {1, 2}), (List{1, 2}));
  EXPECT_EQ(CollectResultIndexes(&two, 3, {1, every}), (List{0, 1, 2}));
  List indexes, codes;
  // Indexes and codes are each kept once, in order of first appearance: indexes 1, 0, 1 give 1, 0
  // and codes 8192, 77, 77 give 8192, 77.
  SplitFeaturePairs({{1, 8192}, {0, 77}, {1, 77}}, indexes, codes);
  EXPECT_EQ(indexes, (List{1, 0}));
  EXPECT_EQ(codes, (List{8192, 77}));
}

TEST_F(ResultsDialogTest, ButtonsCopyDeleteAndCloseLeaveTheResultAlone) {
  const int64_t result = SceneResult();
  const int64_t edges = EdgeCount(result);
  ASSERT_GE(edges, 1);
  WithDialog(result, Z_DEFAULT, [&](Driver& driver, CResultControl& grid) {
    driver.Click(ResultsDialog::kCopyWithHeaders);
    // The clipboard size is in bytes and the text in 16-bit units, hence the division here and the
    // multiplication below. wchar_t may be wider than 16 bits, so the units are converted one by
    // one.
    std::vector<uint16_t> units(winui::GetClipboardDataSize(winui::CF_UNICODETEXT) / 2);
    winui::GetClipboardData(winui::CF_UNICODETEXT, units.data(), units.size() * 2);
    std::wstring text;
    for (const uint16_t unit : units) text.push_back(static_cast<wchar_t>(unit));
    EXPECT_EQ(text.rfind(L"Index\t", 0), 0u);
    // One line for the headers and one per edge: 5 edges make 6 line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), edges + 1);
    grid.List()->UserSelect({0});
    driver.Click(ResultsDialog::kDelete);
    EXPECT_EQ(grid.List()->GetItemCount(), edges - 1);
    driver.Click(ResultsDialog::kDeleteAll);
    EXPECT_EQ(grid.List()->GetItemCount(), 0);
    driver.Click(ResultsDialog::kClose);
    EXPECT_TRUE(driver.dialog().Ended());
    EXPECT_EQ(driver.dialog().ModalResult(), winui::IDOK);
  });
  // Deleting rows empties the list alone; the result still counts all its edges.
  EXPECT_EQ(EdgeCount(result), edges);
}

TEST_F(ResultsDialogTest, ResizeMovesButtonsAndGrowsTheGrid) {
  WithDialog(NewResult(), Z_DEFAULT, [&](Driver& driver, CResultControl& grid) {
    auto& dialog = dynamic_cast<ResultsDialog&>(driver.dialog());
    const auto rect = [&](int id) { return driver.Find(id)->GetWindowRect(); };
    // The opening positions are taken before the first resize, since the expectations below are
    // shifts from them.
    const winui::Rect close = rect(ResultsDialog::kClose), copy = rect(ResultsDialog::kCopy);
    const winui::Rect grid_rect = grid.GetWindowRect(), list = grid.List()->GetWindowRect();
    const winui::Rect client = dialog.GetClientRect();
    const winui::Rect a = rect(ResultsDialog::kDelete), b = rect(ResultsDialog::kDeleteAll);
    EXPECT_EQ(dialog.MinTrackWidth(), 400);
    // The bracket is the gap between the two buttons plus that gap and a button height again. With
    // Delete at 10 to 30 and Delete All at 36 to 56 it is 36 + 56 - 60 = 32, and the minimum
    // height is 56 + 64 = 120.
    EXPECT_EQ(dialog.MinTrackHeight(), b.bottom + 2 * (b.top + b.bottom - 2 * a.bottom));
    const auto shifted = [](winui::Rect r, int dx, int dy) {
      return winui::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    };
    // The bottom edge: only Close moves, the grid grows taller.
    dialog.UserResize(client.Width(), client.Height() + 50, ResultsDialog::kBottom);
    EXPECT_EQ(rect(ResultsDialog::kClose), shifted(close, 0, 50));
    EXPECT_EQ(rect(ResultsDialog::kCopy), copy);
    EXPECT_EQ(grid.GetWindowRect(),
              (winui::Rect{grid_rect.left, grid_rect.top, grid_rect.right, grid_rect.bottom + 50}));
    // The list is 24 lower than the grid control that holds it.
    EXPECT_EQ(grid.List()->GetWindowRect().Height(), grid_rect.Height() + 50 - 24);
    // The right edge: every button moves right, the grid grows wider.
    dialog.UserResize(client.Width() + 30, client.Height() + 50, ResultsDialog::kRight);
    EXPECT_EQ(rect(ResultsDialog::kClose), shifted(close, 30, 50));
    EXPECT_EQ(rect(ResultsDialog::kCopy), shifted(copy, 30, 0));
    EXPECT_EQ(grid.GetWindowRect().Width(), grid_rect.Width() + 30);
    // A corner back to the opening size, then narrower than allowed: 400 wide.
    dialog.UserResize(client.Width(), client.Height(), ResultsDialog::kNoEdge);
    EXPECT_EQ(rect(ResultsDialog::kClose), close);
    EXPECT_EQ(grid.List()->GetWindowRect(), list);
    dialog.UserResize(100, client.Height(), ResultsDialog::kLeft);
    EXPECT_EQ(dialog.GetClientRect().Width(), 400);
    // The width asked for was 100, but the buttons move by the width really reached: from a client
    // width of 500 they would shift by -100.
    EXPECT_EQ(rect(ResultsDialog::kCopy), shifted(copy, 400 - client.Width(), 0));
  });
}

TEST_F(ResultsDialogTest, WithoutADisplayNothingOpens) {
  // With the test driver uninstalled, the call that otherwise opens the dialog has to return and
  // report error 35002.
  winui_test::Uninstall();
  ZedgeGetResult(NewResult(), Z_DEFAULT, 0, nullptr, nullptr);
  EXPECT_EQ(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 35002);
}

}  // namespace

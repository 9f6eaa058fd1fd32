// The host dialog's second tab: the image pane with its image tab and, for a split pane, the
// results grid below it.
#include "dialog_test_support.h"
#include "dialogs/host_dialog.h"
#include "dialogs/image_tab.h"
#include "dialogs/result_control.h"

namespace {

using winui_test::Driver;

class HostImagePaneTest : public DialogTest {};

TEST_F(HostImagePaneTest, SecondTabShowsTheImagePane) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(32, 24);
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    ASSERT_NE(host.ImageTab(), nullptr);
    ASSERT_NE(host.ResultsGrid(), nullptr);
    EXPECT_TRUE(host.ResultsGrid()->TreeMode());
    EXPECT_EQ(GetInteractiveState()->results_pane, host.ResultsGrid());
    EXPECT_FALSE(host.ImageTab()->IsWindowVisible());
    EXPECT_TRUE(host.PageView()->IsWindowVisible());
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 1));
    EXPECT_TRUE(host.ImageTab()->IsWindowVisible());
    EXPECT_TRUE(host.ResultsGrid()->IsWindowVisible());
    EXPECT_FALSE(host.PageView()->IsWindowVisible());
    // The image tab sits over two thirds of the page area, the grid below the splitter's bar.
    EXPECT_EQ(host.ImageTab()->GetWindowRect().bottom + winui::SplitterWnd::kBarHeight,
              host.ResultsGrid()->GetWindowRect().top);
    host.ShowImage(image);
    ASSERT_NE(GetInteractiveState()->image, nullptr);
    EXPECT_EQ(ZavBufferInquire(GetInteractiveState()->image->source, ZAV_BUFFER_SIZE_X, nullptr), 32);
    ASSERT_TRUE(driver.SelectTab(COkCancelInteractiveDialog::kTabs, 0));
    EXPECT_TRUE(host.PageView()->IsWindowVisible());
    EXPECT_FALSE(host.ImageTab()->IsWindowVisible());
    // A calculation now runs on the shown image.
    ASSERT_TRUE(driver.Click(2000));
    ASSERT_TRUE(driver.PumpUntil([] { return GetInteractiveState()->worker_done.load(); }));
    EXPECT_EQ(driver.Text(2016), L"");  // a shown buffer has no image name
    ran = true;
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(ran);
  // "Edge Mask" has an image pane without a grid; "Edge Inquire" none.
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    EXPECT_NE(host.ImageTab(), nullptr);
    EXPECT_EQ(host.ResultsGrid(), nullptr);
  });
  ZedgeMask(context, 0, 0);
  winui_test::PushScript([&](Driver& driver) {
    EXPECT_EQ(dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog()).ImageTab(), nullptr);
  });
  ZedgeInquire(context, 0, nullptr);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

winui::Rect Grown(const winui::Rect& r, int dx, int dy) {
  return winui::Rect{r.left, r.top, r.right + dx, r.bottom + dy};
}
winui::Rect Moved(const winui::Rect& r, int dx, int dy) {
  return winui::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

TEST_F(HostImagePaneTest, ResizingMovesTheButtonsAndGrowsTheTabsAndThePane) {
  const int64_t context = NewContext();
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<COkCancelInteractiveDialog&>(driver.dialog());
    using Host = COkCancelInteractiveDialog;
    // It opens at its smallest size, with the size grip along the bottom.
    const winui::Rect opened = host.GetWindowRect();
    EXPECT_EQ(host.MinTrackWidth(), opened.Width());
    EXPECT_EQ(host.MinTrackHeight(), opened.Height());
    const winui::Wnd* grip = driver.Find(Host::kStatusBar);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->GetWindowRect(), (winui::Rect{0, opened.Height() - 20, opened.Width(), opened.Height()}));
    const winui::Rect ok = driver.Find(winui::IDOK)->GetWindowRect();
    const winui::Rect cancel = driver.Find(winui::IDCANCEL)->GetWindowRect();
    const winui::Rect open = driver.Find(Host::kOpenButton)->GetWindowRect();
    const winui::Rect tabs = driver.Find(Host::kTabs)->GetWindowRect();
    const winui::Rect frame = host.settings().frame->GetWindowRect();
    const winui::Rect area = host.PageArea();
    const winui::Rect image_tab = host.ImageTab()->GetWindowRect();
    // The bottom-right corner dragged 40 right and 30 down.
    host.UserResize(opened.Width() + 40, opened.Height() + 30, Host::kBottomRightEdge);
    EXPECT_EQ(driver.Find(winui::IDOK)->GetWindowRect(), Moved(ok, 40, 0));
    EXPECT_EQ(driver.Find(winui::IDCANCEL)->GetWindowRect(), Moved(cancel, 40, 0));
    EXPECT_EQ(driver.Find(Host::kOpenButton)->GetWindowRect(), Moved(open, 40, 0));
    EXPECT_EQ(driver.Find(Host::kTabs)->GetWindowRect(), Grown(tabs, 40, 30));
    EXPECT_EQ(grip->GetWindowRect(), (winui::Rect{0, opened.Height() + 10, opened.Width() + 40, opened.Height() + 30}));
    EXPECT_EQ(host.PageArea(), Grown(area, 40, 30));
    // On the first tab the page keeps its template size.
    EXPECT_EQ(host.settings().frame->GetWindowRect(), frame);
    // The second tab shows the pane over the grown page area: the image tab widens, the
    // grid below it takes the extra height.
    ASSERT_TRUE(driver.SelectTab(Host::kTabs, 1));
    EXPECT_EQ(host.settings().frame->GetWindowRect(), Grown(frame, 40, 30));
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), Grown(image_tab, 40, 0));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect().top, image_tab.bottom + winui::SplitterWnd::kBarHeight);
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect().bottom, area.Height() + 30);
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect().right, area.Width() + 40);
    // Resized again on the second tab: the frame and the pane follow at once.
    host.UserResize(opened.Width() + 60, opened.Height() + 30, Host::kRightEdge);
    EXPECT_EQ(host.settings().frame->GetWindowRect(), Grown(frame, 60, 30));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect().right, area.Width() + 60);
    // Back on the first tab the page has its template size again.
    ASSERT_TRUE(driver.SelectTab(Host::kTabs, 0));
    EXPECT_EQ(host.settings().frame->GetWindowRect(), frame);
    // Never smaller than it opened.
    host.UserResize(10, 10, Host::kTopLeftEdge);
    EXPECT_EQ(host.GetWindowRect().Width(), opened.Width());
    EXPECT_EQ(host.GetWindowRect().Height(), opened.Height());
    EXPECT_EQ(driver.Find(winui::IDOK)->GetWindowRect(), ok);
    EXPECT_EQ(driver.Find(Host::kTabs)->GetWindowRect(), tabs);
    ran = true;
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(ran);
}

// The split pane over the 480 x 397 page area of "Edge Control": the image tab made at
// 2 x 397 / 3 = 264 rows, the grid at 397 / 3 - 12 = 120 (the last row takes the rest:
// 397 - 264 - 7 = 126 below the 7-pixel bar at 264). Each row keeps 10 pixels.
TEST_F(HostImagePaneTest, TheSplitterBarMovesTheSplitBetweenImageAndGrid) {
  using Host = COkCancelInteractiveDialog;
  using winui::Rect;
  const int64_t context = NewContext();
  const int64_t image = NewScene(64, 48);
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    CLiveSplitterWnd* splitter = host.Splitter();
    ASSERT_NE(splitter, nullptr);
    EXPECT_FALSE(splitter->LiveTracking());
    EXPECT_EQ(splitter->GetDlgCtrlID(), 0xE900);
    EXPECT_EQ(splitter->GetParent(), host.settings().frame);
    EXPECT_EQ(splitter->GetPane(0, 0), host.ImageTab());
    EXPECT_EQ(splitter->GetPane(1, 0), host.ResultsGrid());
    EXPECT_EQ(host.ResultsGrid()->GetDlgCtrlID(), 0xE910);
    EXPECT_EQ(splitter->IdealRowHeight(0), 264);
    EXPECT_EQ(splitter->IdealRowHeight(1), 120);
    int current = 0, minimum = 0;
    splitter->GetRowInfo(1, &current, &minimum);
    EXPECT_EQ(current, 126);
    EXPECT_EQ(minimum, 10);
    // Hidden with the first tab: the bar cannot be reached.
    EXPECT_FALSE(driver.DragSplitterBar(0xE900, 0, 150));
    ASSERT_TRUE(driver.SelectTab(Host::kTabs, 1));
    host.ShowImage(image);
    EXPECT_EQ(splitter->GetWindowRect(), (Rect{0, 0, 480, 397}));
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, 264}));
    EXPECT_EQ(splitter->BarRect(0), (Rect{0, 264, 480, 271}));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect(), (Rect{0, 271, 480, 397}));
    const winui::Wnd* list = driver.Find(CResultControl::kListId);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetWindowRect().Width(), 460);
    EXPECT_EQ(list->GetWindowRect().Height(), 102);
    const Rect zoom_in = driver.Find(CTabImage::kZoomIn)->GetWindowRect();
    // A press beside the bar moves nothing.
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_LBUTTONDOWN, 200, 280, winui::MK_LBUTTON));
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_MOUSEMOVE, 200, 100, winui::MK_LBUTTON));
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_LBUTTONUP, 200, 100));
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, 264}));
    // While dragged the bar is tracked; the panes move when it is released.
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_LBUTTONDOWN, 200, 266, winui::MK_LBUTTON));
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_MOUSEMOVE, 200, 152, winui::MK_LBUTTON));
    EXPECT_EQ(splitter->TrackedBar(), 0);
    EXPECT_EQ(splitter->TrackedBarTop(), 150);
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, 264}));
    ASSERT_TRUE(driver.Mouse(0xE900, winui::WM_LBUTTONUP, 200, 152));
    EXPECT_EQ(splitter->TrackedBar(), -1);
    // Both panes laid out again: the tab's bottom row 114 higher, the grid's list 114 taller.
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, 150}));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect(), (Rect{0, 157, 480, 397}));
    EXPECT_EQ(driver.Find(CTabImage::kZoomIn)->GetWindowRect(), Moved(zoom_in, 0, -114));
    EXPECT_EQ(list->GetWindowRect().Height(), 216);
    // Never past a row's 10 pixels: up to 10, down to 397 - 10 - 7 = 380.
    struct Drag {
      int to, image_bottom;
    };
    for (const Drag d : {Drag{2, 10}, Drag{-50, 10}, Drag{1000, 380}, Drag{300, 300}}) {
      SCOPED_TRACE(d.to);
      ASSERT_TRUE(driver.DragSplitterBar(0xE900, 0, d.to));
      EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, d.image_bottom}));
      EXPECT_EQ(host.ResultsGrid()->GetWindowRect(), (Rect{0, d.image_bottom + 7, 480, 397}));
    }
    // The dragged split holds when the dialog grows: the grid takes the extra height.
    host.UserResize(host.GetWindowRect().Width() + 40, host.GetWindowRect().Height() + 30, Host::kBottomRightEdge);
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 520, 300}));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect(), (Rect{0, 307, 520, 427}));
    // Back and forth between the tabs: the same split over the grown page area.
    ASSERT_TRUE(driver.SelectTab(Host::kTabs, 0));
    ASSERT_TRUE(driver.SelectTab(Host::kTabs, 1));
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 520, 300}));
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect(), (Rect{0, 307, 520, 427}));
    ran = true;
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(ran);
}

TEST_F(HostImagePaneTest, TheSizeGripFollowsTheEdgeDragged) {
  using Host = COkCancelInteractiveDialog;
  struct Case {
    int edge;
    bool maximized;
    bool moves_down, widens;
  };
  const Case cases[] = {{Host::kNoEdge, false, true, true},          {Host::kTopLeftEdge, false, true, true},
                        {Host::kTopRightEdge, false, true, true},    {Host::kBottomLeftEdge, false, true, true},
                        {Host::kBottomRightEdge, false, true, true}, {Host::kTopEdge, false, true, false},
                        {Host::kBottomEdge, false, true, false},     {Host::kLeftEdge, false, false, true},
                        {Host::kRightEdge, false, false, true},      {Host::kLeftEdge, true, true, true}};
  const int64_t context = NewContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    winui_test::PushScript([&](Driver& driver) {
      auto& host = dynamic_cast<Host&>(driver.dialog());
      const winui::Rect grip = driver.Find(Host::kStatusBar)->GetWindowRect();
      const winui::Rect opened = host.GetWindowRect();
      host.UserResize(opened.Width() + 25, opened.Height() + 15, c.edge, c.maximized);
      EXPECT_EQ(driver.Find(Host::kStatusBar)->GetWindowRect(),
                Grown(Moved(grip, 0, c.moves_down ? 15 : 0), c.widens ? 25 : 0, 0));
    });
    ZedgeControlDouble(context, 0, Z_DEFAULT);
  }
  // "Edge Mask" and "Edge Inquire" are not resizable: no grip, nothing moves.
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    EXPECT_EQ(driver.Find(Host::kStatusBar), nullptr);
    const winui::Rect opened = host.GetWindowRect();
    const winui::Rect ok = driver.Find(winui::IDOK)->GetWindowRect();
    host.UserResize(opened.Width() + 25, opened.Height() + 15, Host::kBottomRightEdge);
    EXPECT_EQ(host.GetWindowRect(), opened);
    EXPECT_EQ(driver.Find(winui::IDOK)->GetWindowRect(), ok);
  });
  ZedgeMask(context, 0, 0);
  winui_test::PushScript([&](Driver& driver) { EXPECT_EQ(driver.Find(Host::kStatusBar), nullptr); });
  ZedgeInquire(context, 0, nullptr);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

}  // namespace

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
    // The image tab sits over two thirds of the page area, the grid below it.
    EXPECT_EQ(host.ImageTab()->GetWindowRect().bottom, host.ResultsGrid()->GetWindowRect().top);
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
    EXPECT_EQ(host.ResultsGrid()->GetWindowRect().top, image_tab.bottom);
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

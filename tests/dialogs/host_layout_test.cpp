// The host dialog's two layouts, with the positions worked by hand from the layout rules:
// the page measured from its template, the tab control and the frame around it, the button
// column right of it, the client size, the z-order and what is hidden.
//
// Worked values. Dialog units to pixels (6 x 13 character, halves rounded up): x * 6 / 4,
// y * 13 / 8. The layout page (320 x 244 units) is w = 480, h = 396.5 -> 397 pixels. The
// host's buttons are 50 x 14 units = 75 x 23 pixels, OK at y 7 -> 11 (11.375), Cancel at y
// 24 -> 39, "Open..." at y 41 -> 67 (66.625).
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/host_dialog.h"
#include "dialogs/image_tab.h"

namespace {

using Host = COkCancelInteractiveDialog;
using winui::Rect;
using winui_test::Driver;

class HostLayoutTest : public DialogTest {};

// The page size of another page template, converted as above.
Rect PagePixels(int template_id) {
  const winui::FormTemplate* form = winui::FindTemplate(template_id);
  if (form == nullptr) return Rect{};
  return Rect{0, 0, (form->cx * 6 + 2) / 4, (form->cy * 13 + 4) / 8};
}

std::vector<int> ChildIds(const winui::Wnd& window) {
  std::vector<int> ids;
  for (const winui::Wnd* child : window.Children()) ids.push_back(child->GetDlgCtrlID());
  return ids;
}

TEST_F(HostLayoutTest, EdgeControlIsTabbedWithTheButtonsRightOfTheTabs) {
  const int64_t context = NewContext();
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    // Tab control (5, 5) to (w + 15, h + 36); frame (10, 31) to (w + 10, h + 31).
    auto* tabs = driver.FindAs<winui::TabCtrl>(Host::kTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetWindowRect(), (Rect{5, 5, 495, 433}));
    ASSERT_EQ(tabs->GetItemCount(), 2);
    EXPECT_EQ(tabs->GetItemText(0), L"Context");
    EXPECT_EQ(tabs->GetItemText(1), L"Image");
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(host.settings().frame->GetWindowRect(), (Rect{10, 31, 490, 428}));
    EXPECT_EQ(host.PageView()->GetWindowRect(), (Rect{0, 0, 480, 397}));
    EXPECT_EQ(host.PageArea(), (Rect{0, 0, 480, 397}));
    // Buttons at x = 495 + 12, each at its own y; "Open..." is the last placed.
    EXPECT_EQ(driver.Find(winui::IDOK)->GetWindowRect(), (Rect{507, 11, 582, 34}));
    EXPECT_EQ(driver.Find(winui::IDCANCEL)->GetWindowRect(), (Rect{507, 39, 582, 62}));
    EXPECT_EQ(driver.Find(Host::kOpenButton)->GetWindowRect(), (Rect{507, 67, 582, 90}));
    EXPECT_TRUE(driver.Visible(Host::kOpenButton));
    EXPECT_TRUE(driver.Visible(winui::IDCANCEL));
    // Client 495 + 15 + 75 = 585 by max(433 + 5, 90 + 3) = 438, then 20 taller for the grip.
    EXPECT_EQ(host.GetWindowRect().Width(), 585);
    EXPECT_EQ(host.GetWindowRect().Height(), 458);
    EXPECT_EQ(driver.Find(Host::kStatusBar)->GetWindowRect(), (Rect{0, 438, 585, 458}));
    EXPECT_EQ(host.MinTrackWidth(), 585);
    EXPECT_EQ(host.MinTrackHeight(), 458);
    // Tabs at the bottom, then the frame; "Open...", Cancel, OK raised in this order; the grip
    // made last.
    EXPECT_EQ(ChildIds(host), (std::vector<int>{Host::kTabs, Host::kPageFrame, Host::kOpenButton, winui::IDCANCEL,
                                                winui::IDOK, Host::kStatusBar}));
    EXPECT_EQ(host.Title(), L"Edge Control");
    // The split pane: the image tab over two thirds of the page height (794 / 3 = 264).
    ASSERT_NE(host.ImageTab(), nullptr);
    EXPECT_EQ(host.ImageTab()->GetWindowRect(), (Rect{0, 0, 480, 264}));
    EXPECT_TRUE(host.PageView()->IsWindowVisible());
    EXPECT_FALSE(host.ImageTab()->IsWindowVisible());
    ran = true;
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(ran);
}

TEST_F(HostLayoutTest, EdgeInquireIsPlainWithoutTabsOrGrip) {
  const int64_t context = NewContext();
  bool ran = false;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    EXPECT_EQ(driver.Find(Host::kTabs), nullptr);
    EXPECT_EQ(driver.Find(Host::kStatusBar), nullptr);
    EXPECT_EQ(host.settings().frame->GetWindowRect(), (Rect{0, 0, 480, 397}));
    EXPECT_EQ(host.PageView()->GetWindowRect(), (Rect{0, 0, 480, 397}));
    // OK and Cancel at x = 480 + 8; "Open..." hidden; Cancel hidden for a read-only dialog.
    EXPECT_EQ(driver.Find(winui::IDOK)->GetWindowRect(), (Rect{488, 11, 563, 34}));
    EXPECT_EQ(driver.Find(winui::IDCANCEL)->GetWindowRect(), (Rect{488, 39, 563, 62}));
    EXPECT_FALSE(driver.Visible(Host::kOpenButton));
    EXPECT_FALSE(driver.Visible(winui::IDCANCEL));
    // Client 480 + 11 + 75 = 566 by max(397, 62 + 3) = 397; not resizable, so no taller.
    EXPECT_EQ(host.GetWindowRect().Width(), 566);
    EXPECT_EQ(host.GetWindowRect().Height(), 397);
    int min_width = 0, min_height = 0;
    EXPECT_FALSE(host.UserResizable(&min_width, &min_height));
    EXPECT_EQ(ChildIds(host), (std::vector<int>{Host::kOpenButton, Host::kPageFrame, winui::IDCANCEL, winui::IDOK}));
    EXPECT_EQ(host.Title(), L"Edge Inquire");
    ran = true;
  });
  ZedgeInquire(context, 0, nullptr);
  EXPECT_TRUE(ran);
}

// The other two dialogs on their own page templates: the sizes follow the same rules.
TEST_F(HostLayoutTest, MaskAndSelectDialogsSizeAroundTheirPages) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  int runs = 0;
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    const Rect page = PagePixels(2069);
    const int w = page.Width(), h = page.Height();
    EXPECT_EQ(driver.Find(Host::kTabs)->GetWindowRect(), (Rect{5, 5, w + 15, h + 36}));
    EXPECT_EQ(driver.Find(Host::kOpenButton)->GetWindowRect(), (Rect{w + 27, 67, w + 102, 90}));
    // "Open..." last: w + 15 + 15 + 75; not resizable: no grip, not taller.
    EXPECT_EQ(host.GetWindowRect().Width(), w + 105);
    EXPECT_EQ(host.GetWindowRect().Height(), std::max(h + 41, 93));
    EXPECT_EQ(driver.Find(Host::kStatusBar), nullptr);
    ++runs;
  });
  ZedgeMask(context, 0, 0);
  winui_test::PushScript([&](Driver& driver) {
    auto& host = dynamic_cast<Host&>(driver.dialog());
    const Rect page = PagePixels(2180);
    const int w = page.Width(), h = page.Height();
    auto* tabs = driver.FindAs<winui::TabCtrl>(Host::kTabs);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetItemText(0), L"Sel. Operation");
    EXPECT_EQ(tabs->GetItemText(1), L"Results");
    // No "Open..." in select mode: Cancel is the last placed, then hidden.
    EXPECT_FALSE(driver.Visible(Host::kOpenButton));
    EXPECT_FALSE(driver.Visible(winui::IDCANCEL));
    EXPECT_EQ(driver.Find(winui::IDCANCEL)->GetWindowRect(), (Rect{w + 27, 39, w + 102, 62}));
    EXPECT_EQ(host.GetWindowRect().Width(), w + 105);
    EXPECT_EQ(host.GetWindowRect().Height(), std::max(h + 41, 65) + 20);
    ++runs;
  });
  ZedgeSelect(result, 0, 0, 0, 0.0, 0.0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(winui_test::PendingScripts(), 0);
}

}  // namespace

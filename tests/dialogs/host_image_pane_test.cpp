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

}  // namespace

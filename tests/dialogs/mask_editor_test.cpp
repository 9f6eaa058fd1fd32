// The mask editor through the test driver on a real context: its size at opening, brush
// sizes, painting and erasing with the mouse, zoom and the readout, the operations, Apply,
// Rollback, the two hosts (OK applies, Cancel leaves the context), clipboard and file import.
#include "dialogs/mask_editor.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <functional>
#include <set>
#include <utility>

#include "dialog_test_support.h"
#include "dialogs/dialog_launch.h"
#include "platform/core/zav_core.h"
#include "platform/widgets/file_dialog.h"

namespace {

using winui_test::Driver;
using Pixel = std::pair<int64_t, int64_t>;
using PixelSet = std::set<Pixel>;

// Mouse messages sent to this id carry coordinates of the drawing window, in zoomed pixels. At
// zoom 2 a click at (21, 9) therefore lands on mask pixel (10, 4).
constexpr int kDraw = CMaskDrawWnd::kId;

// Fixture for the mask editor tests. RunModal queues a script and then opens the dialog, so a test
// body mostly consists of what happens while the dialog is up. The static helpers read the
// painting from the editor's overlay and the mask from the context separately, which lets a test
// tell a change on screen from one that was applied.
class MaskEditor : public DialogTest {
 protected:
  // The state is released only if RunModal opened it. Tests that go through ZedgeMask or
  // ZedgeControlDouble alone leave state_open_ false, so nothing is released for them here. The
  // release comes before the base class takes down its own part.
  void TearDown() override {
    if (state_open_) ReleaseInteractiveState();
    DialogTest::TearDown();
  }

  // Opens the modal "Edge Mask" dialog on the context (as "Set Mask..." does) with the
  // script; answers the dialog's result.
  int RunModal(int64_t context, const std::function<void(Driver&, CEdgeMaskTab&)>& script, int64_t shown_image = 0) {
    // The state is opened on the first call and kept, so one test can run the dialog twice, as the
    // Cancel and OK test does.
    if (!state_open_) {
      OpenState();
      state_open_ = true;
    }
    // An image has to be shown before the dialog is built, because the editor takes its opening
    // size from it. The default of 0 means no image.
    if (shown_image != 0) ShowImage(shown_image);
    document_.context = context;
    document_.system = ZAV_DEFAULT_SYSTEM;
    // The document is a member of the fixture and is used again by the next RunModal, so nothing
    // may delete it when the dialog closes.
    document_.auto_delete = false;
    // The script is queued before DoModal because DoModal returns only when the dialog has ended.
    // For the same reason the captures by reference stay valid while the script runs.
    winui_test::PushScript([&](Driver& driver) {
      auto* view = driver.FindAs<CEdgeMaskTab>(CEdgeMaskTab::kTemplate);
      // A failed ASSERT leaves only this lambda, so the script is skipped but RunModal still goes
      // on to return the dialog's result.
      ASSERT_NE(view, nullptr);
      script(driver, *view);
    });
    CEdgeMask dialog(&document_);
    return dialog.DoModal();
  }
  // A void function of its own because ASSERT_TRUE returns without a value, which would not
  // compile inside RunModal with its int result.
  void OpenState() { ASSERT_TRUE(CheckInteractiveThread(kMaskOpcode)); }

  // The painted pixels of the editor's overlay.
  static PixelSet Painted(CEdgeMaskTab& view) {
    // The size is read from the overlay on each call, since Set, the clipboard and a loaded file
    // all change it.
    const int64_t w = ZavBufferInquire(view.MaskOverlay(), ZAV_BUFFER_SIZE_X, nullptr);
    const int64_t h = ZavBufferInquire(view.MaskOverlay(), ZAV_BUFFER_SIZE_Y, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h));
    ZavBufferGetBlock(view.MaskOverlay(), pixels.data(), 0, 0);
    PixelSet painted;
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const uint8_t v = pixels[static_cast<size_t>(y * w + x)];
        // Besides collecting pixels, this checks that the overlay holds nothing but the two
        // colours. A third value fails the test and is counted as unpainted.
        EXPECT_TRUE(v == view.PaintColour() || v == view.TransparentColour()) << x << "," << y;
        if (v == view.PaintColour()) painted.insert({x, y});
      }
    return painted;
  }
  // Both bounds are inclusive: Square(93, 93, 107, 107) is 15 x 15, and equal corners give a
  // single pixel.
  static PixelSet Square(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    PixelSet set;
    for (int64_t y = top; y <= bottom; ++y)
      for (int64_t x = left; x <= right; ++x) set.insert({x, y});
    return set;
  }
  // The context's mask as ZedgeDraw draws it (255 where set): its set pixels.
  static PixelSet ContextMask(int64_t context) {
    int64_t w = 0, h = 0;
    ZedgeInquire(context, 0x800000001D, &w);
    ZedgeInquire(context, 0x800000001E, &h);
    PixelSet set;
    // A context without a mask reports 0 x 0, which cannot be allocated as a canvas. The empty set
    // returned here looks the same as a mask with no pixel set; ContextMaskSize tells the two
    // apart.
    if (w == 0 || h == 0) return set;
    const int64_t canvas = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    // Cleared first so that a non-zero pixel after the draw can only come from the mask.
    ZavBufferClear(canvas, 0.0);
    // This changes the colour of the default graphics context and does not put the old one back.
    // Any non-zero colour would do for the test below, which compares with 0.
    ZavGraphicsControl(ZAV_DEFAULT_GRAPHICS, ZAV_GC_COLOR, 255.0);
    ZedgeDraw(Z_DEFAULT, context, canvas, 0x200000, Z_DEFAULT, Z_DEFAULT);
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h));
    ZavBufferGetBlock(canvas, pixels.data(), 0, 0);
    // The canvas can go here because its pixels have already been copied into the vector.
    ZavBufferFree(canvas);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x)
        if (pixels[static_cast<size_t>(y * w + x)] != 0) set.insert({x, y});
    return set;
  }
  // Answers {0, 0} when the context has no mask. The Apply test relies on this to show that a mask
  // was removed and not merely emptied.
  static std::pair<int64_t, int64_t> ContextMaskSize(int64_t context) {
    int64_t w = 0, h = 0;
    ZedgeInquire(context, 0x800000001D, &w);
    ZedgeInquire(context, 0x800000001E, &h);
    return {w, h};
  }
  // Gives the context a one-bit mask of that size with the pixels set.
  static void SetContextMask(int64_t context, int64_t w, int64_t h, const PixelSet& set) {
    // The pixels in the set must lie inside w x h. The buffer is cleared before they are written,
    // so the rest of the mask is unset.
    const int64_t mask = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_1BIT, ZAV_ATTR_PROC, nullptr);
    ZavBufferClear(mask, 0.0);
    for (const Pixel& p : set) {
      const uint8_t one = 1;
      ZavBufferPut2d(mask, p.first, p.second, 1, 1, &one);
    }
    ZedgeMask(context, mask, Z_DEFAULT);
    // Freed at once, although the tests read the mask back later: the context does not depend on
    // this buffer after ZedgeMask returns.
    ZavBufferFree(mask);
  }
  // The key argument tells which buttons are down after the event, as in Win32 mouse messages.
  // That is why the press carries the button's flag and the release carries 0.
  static void Click(Driver& driver, int x, int y, bool left = true) {
    const winui::WPARAM key = left ? winui::MK_LBUTTON : winui::MK_RBUTTON;
    driver.Mouse(kDraw, left ? winui::WM_LBUTTONDOWN : winui::WM_RBUTTONDOWN, x, y, key);
    driver.Mouse(kDraw, left ? winui::WM_LBUTTONUP : winui::WM_RBUTTONUP, x, y, 0);
  }

  bool state_open_ = false;
  // Outlives each dialog opened on it; RunModal sets its context again on every call.
  CDoc document_;
};

// Three sources for the opening size: the 640 x 480 default, the image and the context's mask.
// Width and height are chosen independently of each other.
TEST_F(MaskEditor, OpensAt640By480WithoutImageOrMaskAndAtTheLargerOfImageAndMask) {
  const int64_t context = NewContext();
  RunModal(context, [](Driver& driver, CEdgeMaskTab& view) {
    EXPECT_EQ(view.MaskWidth(), 640);
    EXPECT_EQ(view.MaskHeight(), 480);
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kWidthEdit), L"640");
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kHeightEdit), L"480");
    EXPECT_FALSE(driver.Enabled(CEdgeMaskTab::kShowImage));
    EXPECT_EQ(driver.FindAs<winui::Button>(CEdgeMaskTab::kShowImage)->GetCheck(), 0);
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kPosition), L"x: 0   y: 0");
    EXPECT_EQ(driver.FindAs<winui::Trackbar>(CEdgeMaskTab::kBrush)->GetPos(), 15);
    EXPECT_TRUE(Painted(view).empty());
    // At zoom 1 the drawing window has one pixel per mask pixel.
    EXPECT_EQ(view.DrawWindow().PixelWidth(), 640);
  });
  // The mask is 400 x 100 and the image 320 x 240, so neither is larger in both directions: the
  // width is max(400, 320) = 400 and the height max(100, 240) = 240. The painted square starts at
  // column 390, beyond the image, so it also shows that the editor does not cut the mask to the
  // image.
  SetContextMask(context, 400, 100, Square(390, 90, 399, 99));
  const int64_t image = NewScene(320, 240);
  RunModal(
      context,
      [](Driver& driver, CEdgeMaskTab& view) {
        EXPECT_EQ(view.MaskWidth(), 400);
        EXPECT_EQ(view.MaskHeight(), 240);
        EXPECT_TRUE(driver.Enabled(CEdgeMaskTab::kShowImage));
        EXPECT_EQ(driver.FindAs<winui::Button>(CEdgeMaskTab::kShowImage)->GetCheck(), 1);
        // The context's mask is drawn in; the image lies under it.
        EXPECT_EQ(Painted(view), Square(390, 90, 399, 99));
        const winui::ImageView& picture = view.DrawWindow();
        EXPECT_EQ(picture.Pixel(10, 10), 0x141414u);    // the scene's dark ground
        EXPECT_EQ(picture.Pixel(160, 120), 0xC8C8C8u);  // its bright rectangle
        EXPECT_EQ(picture.Pixel(395, 95), 0x00FFFFu);   // painted: cyan
        EXPECT_EQ(picture.Pixel(350, 200), 0u);         // beyond the image
        // "Show Image" off clears the background, on brings it back.
        ASSERT_TRUE(driver.Click(CEdgeMaskTab::kShowImage));
        EXPECT_EQ(view.DrawWindow().Pixel(160, 120), 0u);
        EXPECT_EQ(view.DrawWindow().Pixel(395, 95), 0x00FFFFu);
        ASSERT_TRUE(driver.Click(CEdgeMaskTab::kShowImage));
        EXPECT_EQ(view.DrawWindow().Pixel(160, 120), 0xC8C8C8u);
      },
      image);
}

// With a kept region the mask has the region's size (inclusive bounds) and shows that part of
// the image.
TEST_F(MaskEditor, ARegionGivesTheMaskItsSizeAndItsPartOfTheImage) {
  const int64_t context = NewContext();
  const int64_t image = NewScene(320, 240);  // bright over x 80..239, y 60..179
  // The bounds are inclusive, so the width is 119 - 70 + 1 = 50 and the height 79 - 50 + 1 = 30.
  // They are set before RunModal because the editor reads its size when it opens.
  shown_.has_region = true;
  shown_.region_left = 70;
  shown_.region_top = 50;
  shown_.region_right = 119;
  shown_.region_bottom = 79;
  RunModal(
      context,
      [](Driver&, CEdgeMaskTab& view) {
        EXPECT_EQ(view.MaskWidth(), 50);
        EXPECT_EQ(view.MaskHeight(), 30);
        const winui::ImageView& picture = view.DrawWindow();
        // Mask pixel (0, 0) is image pixel (70, 50). The bright part starts at image (80, 60),
        // which is mask (10, 10), so (9, 9) is the last dark pixel on the diagonal. The corner
        // (49, 29) is image (119, 79), still bright.
        EXPECT_EQ(picture.Pixel(9, 9), 0x141414u);
        EXPECT_EQ(picture.Pixel(10, 10), 0xC8C8C8u);
        EXPECT_EQ(picture.Pixel(49, 29), 0xC8C8C8u);
      },
      image);
}

TEST_F(MaskEditor, BrushSizesPaintOddSquaresClippedToTheMask) {
  const int64_t context = NewContext();
  struct Case {
    int size;
    int x, y;
    PixelSet expected;
  };
  // A brush of size n reaches (n - 1) / 2 pixels, rounded down, to each side, so even sizes paint
  // the next smaller odd square. Size 2 reaches 0 and paints one pixel; size 50 reaches 24 and
  // paints 76 to 124, which is 49 wide. At (0, 0) size 15 would cover -7 to 7 and is cut to 0 to
  // 7.
  const std::vector<Case> cases = {{1, 100, 100, Square(100, 100, 100, 100)},
                                   {2, 100, 100, Square(100, 100, 100, 100)},
                                   {15, 100, 100, Square(93, 93, 107, 107)},
                                   {50, 100, 100, Square(76, 76, 124, 124)},
                                   {15, 0, 0, Square(0, 0, 7, 7)},
                                   {3, 639, 479, Square(638, 478, 639, 479)}};
  RunModal(context, [&](Driver& driver, CEdgeMaskTab& view) {
    for (const Case& c : cases) {
      if (c.x == 639) {
        // The corner lies beyond the viewport: scrolled to the ends first.
        for (const auto& [message, id] : {std::pair{winui::WM_HSCROLL, CEdgeMaskTab::kHorizontalBar},
                                          std::pair{winui::WM_VSCROLL, CEdgeMaskTab::kVerticalBar}}) {
          auto* bar = driver.FindAs<winui::ScrollBar>(id);
          ASSERT_TRUE(bar->IsWindowEnabled());
          // The low word holds the scroll request and the high word the position, as in the Win32
          // scroll messages; the bar itself goes in the last argument.
          winui::SendMessage(&view, message, winui::SB_THUMBTRACK | (static_cast<winui::WPARAM>(bar->Limit()) << 16),
                             reinterpret_cast<winui::LPARAM>(bar));
          EXPECT_EQ(bar->GetScrollPos(), bar->Limit());
        }
        // With both bars at their limit, the far corner of the mask must meet the far corner of
        // the viewport. A gap or an overlap would mean that the last pixels cannot be reached or
        // that empty space is shown.
        const winui::Rect at = view.DrawWindow().GetWindowRect();
        const winui::Rect port = driver.Find(CEdgeMaskTab::kViewport)->GetClientRect();
        EXPECT_EQ(at.right, port.right);
        EXPECT_EQ(at.bottom, port.bottom);
      }
      // Each case starts from an empty mask, otherwise the squares around (100, 100) would add up
      // and hide a brush that paints too little.
      ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
      ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, c.size));
      Click(driver, c.x, c.y);
      EXPECT_EQ(Painted(view), c.expected) << c.size << " at " << c.x << "," << c.y;
      // Only the brush's square was redrawn.
      EXPECT_EQ(view.DrawWindow().Pixel(c.x, c.y), 0x00FFFFu);
    }
    // Outside the mask (beyond its right edge in the viewport) and outside the viewport:
    // nothing.
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    // The brush still has size 3 from the last case, so a press at column 700 would cover 699 to
    // 701 and cannot touch column 639 by its width alone.
    Click(driver, 700, 10);
    driver.Mouse(kDraw, winui::WM_LBUTTONDOWN, 5000, 10, winui::MK_LBUTTON);
    driver.Mouse(kDraw, winui::WM_LBUTTONUP, 5000, 10);
    EXPECT_TRUE(Painted(view).empty());
  });
}

TEST_F(MaskEditor, LeftDragPaintsRightButtonErasesUntilReleased) {
  const int64_t context = NewContext();
  RunModal(context, [](Driver& driver, CEdgeMaskTab& view) {
    // With a one-pixel brush each message changes at most one pixel, so the sets below are exact.
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    constexpr auto kL = winui::MK_LBUTTON, kR = winui::MK_RBUTTON;
    driver.Mouse(kDraw, winui::WM_LBUTTONDOWN, 10, 5, kL);
    // The view takes the mouse capture on the press, not the drawing window, and must give it back
    // when the left button goes up.
    EXPECT_EQ(winui::GetCapture(), &view);
    // One move is sent for each column, so the result says nothing about whether gaps between
    // distant moves are filled.
    for (int x = 11; x <= 20; ++x) driver.Mouse(kDraw, winui::WM_MOUSEMOVE, x, 5, kL);
    EXPECT_EQ(Painted(view), Square(10, 5, 20, 5));
    // The right button while the left is held erases.
    driver.Mouse(kDraw, winui::WM_RBUTTONDOWN, 15, 5, kL | kR);
    driver.Mouse(kDraw, winui::WM_MOUSEMOVE, 16, 5, kL | kR);
    PixelSet expected = Square(10, 5, 20, 5);
    expected.erase({15, 5});
    expected.erase({16, 5});
    EXPECT_EQ(Painted(view), expected);
    // Released: painting resumes with the left button.
    driver.Mouse(kDraw, winui::WM_RBUTTONUP, 16, 5, kL);
    driver.Mouse(kDraw, winui::WM_MOUSEMOVE, 16, 6, kL);
    expected.insert({16, 6});
    EXPECT_EQ(Painted(view), expected);
    driver.Mouse(kDraw, winui::WM_LBUTTONUP, 16, 6);
    EXPECT_EQ(winui::GetCapture(), nullptr);
    // Moving with no button held only shows the position.
    driver.Mouse(kDraw, winui::WM_MOUSEMOVE, 30, 7);
    EXPECT_EQ(Painted(view), expected);
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kPosition), L"x: 30   y: 7");
  });
}

TEST_F(MaskEditor, ZoomStepsLimitsAndThePositionReadout) {
  const int64_t context = NewContext();
  RunModal(context, [](Driver& driver, CEdgeMaskTab& view) {
    // Zoom in doubles from 1 and stops at 16, where its button is disabled.
    for (const double expected : {2.0, 4.0, 8.0, 16.0}) {
      ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomIn));
      EXPECT_EQ(view.Zoom(), expected);
    }
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kZoomLabel), L"16");
    EXPECT_FALSE(driver.Enabled(CEdgeMaskTab::kZoomIn));
    EXPECT_EQ(view.DrawWindow().GetWindowRect(), (winui::Rect{0, 0, 640 * 16, 480 * 16}));
    // The display gives an enlargement as a positive factor and a reduction as a negative one: 16
    // here, and -16 at zoom 1/16 below.
    EXPECT_EQ(ZavDisplayInquire(view.Display(), ZAV_DISP_ZOOM_X, nullptr), 16);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomOne));
    EXPECT_TRUE(driver.Enabled(CEdgeMaskTab::kZoomIn));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomIn));
    // Zoom 2: a pointer 21 pixels right of the drawing window's edge is at pixel centre 10.
    driver.Mouse(kDraw, winui::WM_MOUSEMOVE, 21, 9);
    // Above zoom 1 the readout has two decimals and is measured from pixel centres: 21 / 2 - 0.5 =
    // 10.00 and 9 / 2 - 0.5 = 4.00. The image tab leaves out the half and shows 10.50 for the same
    // 21.
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kPosition), L"x: 10.00   y: 4.00");
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    Click(driver, 21, 9);
    EXPECT_EQ(Painted(view), Square(10, 4, 10, 4));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomOne));
    // The loop below ends when the click on Zoom out is refused, so the list of labels also proves
    // that 1/16 is the last step.
    std::vector<std::wstring> labels;
    while (driver.Click(CEdgeMaskTab::kZoomOut)) labels.push_back(driver.Text(CEdgeMaskTab::kZoomLabel));
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"1/2", L"1/4", L"1/8", L"1/16"}));
    EXPECT_EQ(view.Zoom(), 0.0625);
    EXPECT_EQ(ZavDisplayInquire(view.Display(), ZAV_DISP_ZOOM_X, nullptr), -16);
    // 640 mask columns at 1/16 take 40 window pixels.
    EXPECT_EQ(view.DrawWindow().PixelWidth(), 40);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomIn));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomIn));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomIn));
    EXPECT_EQ(view.Zoom(), 0.5);
    driver.Mouse(kDraw, winui::WM_MOUSEMOVE, 21, 3);
    // Below zoom 1 the position is a whole number without the half-pixel shift: 21 / 0.5 = 42 and
    // 3 / 0.5 = 6.
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kPosition), L"x: 42   y: 6");
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kZoomOne));
    EXPECT_TRUE(driver.Enabled(CEdgeMaskTab::kZoomOut));
    EXPECT_TRUE(driver.Enabled(CEdgeMaskTab::kZoomIn));
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kZoomLabel), L"1");
  });
}

TEST_F(MaskEditor, DilateErodeNegateClearAndSet) {
  const int64_t context = NewContext();
  RunModal(context, [](Driver& driver, CEdgeMaskTab& view) {
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    Click(driver, 50, 40);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kDilate));
    // One pixel grows to a full 3 x 3 square, so the diagonal neighbours count too. Eroding uses
    // the same neighbourhood and brings the single pixel back.
    EXPECT_EQ(Painted(view), Square(49, 39, 51, 41));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kErode));
    EXPECT_EQ(Painted(view), Square(50, 40, 50, 40));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kNegate));
    PixelSet all = Square(0, 0, 639, 479);
    all.erase({50, 40});
    EXPECT_EQ(Painted(view), all);
    EXPECT_EQ(view.DrawWindow().Pixel(0, 0), 0x00FFFFu);
    EXPECT_EQ(view.DrawWindow().Pixel(50, 40), 0u);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kNegate));
    EXPECT_EQ(Painted(view), Square(50, 40, 50, 40));
    // Erode at the edge: the outside counts as unpainted.
    Click(driver, 0, 0);
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 5));
    // Size 5 at (1, 1) covers -1 to 3, cut to 0 to 3. Eroding takes column and row 3, and also
    // column and row 0 because they border on the outside, which leaves 1 to 2. The lone pixel at
    // (50, 40) disappears in the same step.
    Click(driver, 1, 1);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kErode));
    EXPECT_EQ(Painted(view), Square(1, 1, 2, 2));
    // "Set" smaller keeps the top-left painting, larger adds unpainted pixels.
    Click(driver, 30, 30);
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kWidthEdit, L"20"));
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kHeightEdit, L"10"));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kSetSize));
    EXPECT_EQ(view.MaskWidth(), 20);
    EXPECT_EQ(view.MaskHeight(), 10);
    EXPECT_EQ(Painted(view), Square(1, 1, 2, 2));
    // Setting the size puts the brush back to 15 from the 5 chosen above, so a test that needs a
    // thin brush must choose it again after this button.
    EXPECT_EQ(driver.FindAs<winui::Trackbar>(CEdgeMaskTab::kBrush)->GetPos(), 15);
    // The fraction is dropped and 64.9 gives 64. The new 64 x 32 area takes in (30, 30) again, but
    // the painting cut off there does not come back.
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kWidthEdit, L"64.9"));
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kHeightEdit, L"32"));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kSetSize));
    EXPECT_EQ(view.MaskWidth(), 64);
    EXPECT_EQ(Painted(view), Square(1, 1, 2, 2));
    EXPECT_EQ(view.DrawWindow().PixelWidth(), 64);
    // Sizes that are not above 0: nothing happens.
    for (const wchar_t* bad : {L"0", L"-5", L"abc", L"0.5"}) {
      ASSERT_TRUE(driver.Type(CEdgeMaskTab::kWidthEdit, bad));
      ASSERT_TRUE(driver.Click(CEdgeMaskTab::kSetSize));
      EXPECT_EQ(view.MaskWidth(), 64) << bad;
    }
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    EXPECT_TRUE(Painted(view).empty());
  });
}

TEST_F(MaskEditor, ApplyWritesTheOneBitMaskAndAnEmptyPaintingRemovesIt) {
  const int64_t context = NewContext();
  SetContextMask(context, 30, 20, Square(0, 0, 4, 4));
  ASSERT_EQ(ContextMaskSize(context), (std::pair<int64_t, int64_t>{30, 20}));
  RunModal(context, [&](Driver& driver, CEdgeMaskTab& view) {
    // No image: the context mask's size.
    EXPECT_EQ(view.MaskWidth(), 30);
    EXPECT_EQ(view.MaskHeight(), 20);
    EXPECT_EQ(Painted(view), Square(0, 0, 4, 4));
    // The editor opened with the context's 5 x 5 square painted in. Without the clear that square
    // would be applied along with the new pixel.
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    Click(driver, 7, 3);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kApply));
    EXPECT_EQ(ContextMaskSize(context), (std::pair<int64_t, int64_t>{30, 20}));
    EXPECT_EQ(ContextMask(context), Square(7, 3, 7, 3));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kApply));
    // Applying an empty painting removes the mask: the size becomes 0 x 0, where a mask with no
    // pixel set would still report 30 x 20.
    EXPECT_EQ(ContextMaskSize(context), (std::pair<int64_t, int64_t>{0, 0}));
    // Rollback without a mask unpaints everything.
    Click(driver, 9, 9);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kRollback));
    EXPECT_TRUE(Painted(view).empty());
  });
}

TEST_F(MaskEditor, RollbackTakesTheTopLeftOfALargerMaskAndKeepsTheSize) {
  const int64_t context = NewContext();
  PixelSet mask = Square(5, 5, 8, 8);
  mask.insert({200, 100});  // outside the editor once it is made smaller
  SetContextMask(context, 300, 150, mask);
  RunModal(context, [](Driver& driver, CEdgeMaskTab& view) {
    // The editor opens at the mask's 300 x 150 and is then made 100 x 50. Rollback must keep that
    // smaller size, so the mask's pixel at (200, 100) has no place in it.
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kWidthEdit, L"100"));
    ASSERT_TRUE(driver.Type(CEdgeMaskTab::kHeightEdit, L"50"));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kSetSize));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    // Setting the size put the brush back to 15, so this paints 43 to 57 by 18 to 32. All of it
    // must be gone afterwards, which shows that Rollback replaces the painting and does not add to
    // it.
    Click(driver, 50, 25);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kRollback));
    EXPECT_EQ(view.MaskWidth(), 100);
    EXPECT_EQ(view.MaskHeight(), 50);
    EXPECT_EQ(Painted(view), Square(5, 5, 8, 8));
  });
}

TEST_F(MaskEditor, CancelOfTheModalDialogLeavesTheContextAndOkApplies) {
  const int64_t context = NewContext();
  SetContextMask(context, 30, 20, Square(1, 1, 2, 2));
  const int cancelled = RunModal(context, [](Driver& driver, CEdgeMaskTab&) {
    // This changes the painting inside the 30 x 20 mask, so there is something for Cancel to throw
    // away.
    Click(driver, 20, 15);
    driver.Click(winui::IDCANCEL);
  });
  EXPECT_EQ(cancelled, winui::IDCANCEL);
  EXPECT_EQ(ContextMaskSize(context), (std::pair<int64_t, int64_t>{30, 20}));
  EXPECT_EQ(ContextMask(context), Square(1, 1, 2, 2));
  const int accepted = RunModal(context, [](Driver& driver, CEdgeMaskTab&) {
    // The second dialog starts from the context's unchanged mask, so the old square has to be
    // cleared for (20, 15) to be the only pixel.
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClear));
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    Click(driver, 20, 15);
    driver.Click(winui::IDOK);
  });
  EXPECT_EQ(accepted, winui::IDOK);
  EXPECT_EQ(ContextMask(context), Square(20, 15, 20, 15));
}

// The interactive ZedgeMask: OK applies the painting when the page goes; Cancel skips that,
// and what "Apply" set meanwhile stays.
TEST_F(MaskEditor, EdgeMaskDialogAppliesOnOkOnly) {
  const int64_t context = NewContext();
  const auto open = [&](const std::function<void(Driver&)>& script) {
    winui_test::PushScript([&](Driver& driver) {
      ASSERT_EQ(driver.dialog().Title(), L"Edge Mask");
      ASSERT_NE(driver.FindAs<CEdgeMaskTab>(CEdgeMaskTab::kTemplate), nullptr);
      // Each opening starts with a brush of 15, so the size is chosen here for both scripts.
      ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
      script(driver);
    });
    // The call returns only when the dialog has closed, so the checks after open() see the final
    // state of the context.
    ZedgeMask(context, 0, 0);
  };
  open([](Driver& driver) {
    Click(driver, 3, 4);
    driver.Click(winui::IDOK);
  });
  EXPECT_EQ(ContextMask(context), Square(3, 4, 3, 4));
  open([](Driver& driver) {
    Click(driver, 6, 6);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kApply));
    // Painted after Apply and before Cancel, so this pixel must be missing from the context while
    // (6, 6) stays.
    Click(driver, 9, 9);
    driver.Click(winui::IDCANCEL);
  });
  // (3, 4) is still expected because the second opening drew the context's mask into the editor,
  // and Apply writes the whole painting.
  PixelSet applied = Square(3, 4, 3, 4);
  applied.insert({6, 6});
  EXPECT_EQ(ContextMask(context), applied);
}

// "Set Mask..." of the Edge Options page opens the modal editor on the page's context.
TEST_F(MaskEditor, SetMaskButtonOpensTheModalEditor) {
  const int64_t context = NewContext();
  bool opened = false;
  // Two dialogs are nested here, so both scripts are queued in the order in which the dialogs
  // open. The click in this script opens the editor, the second script runs to its end inside that
  // click, and only then is OK pressed on the outer dialog.
  winui_test::PushScript([&](Driver& driver) {
    ASSERT_TRUE(driver.SelectTab(2023, 2));
    ASSERT_TRUE(driver.Within(2038).Click(2084));
    driver.Click(winui::IDOK);
  });
  winui_test::PushScript([&](Driver& driver) {
    opened = driver.dialog().Title() == L"Edge Mask";
    ASSERT_TRUE(driver.SetTrackbarPos(CEdgeMaskTab::kBrush, 1));
    Click(driver, 11, 12);
    driver.Click(winui::IDOK);
  });
  ZedgeControlDouble(context, 0, Z_DEFAULT);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ContextMask(context), Square(11, 12, 11, 12));
}

// Clipboard: "CF_ZAV" is preferred over a bitmap; a bitmap alone is read; nothing usable
// says "Unsupported image format" and leaves the mask.
TEST_F(MaskEditor, ClipboardLoadsZavOrABitmapElseSaysUnsupported) {
  const int64_t context = NewContext();
  // Registering the same name again yields the same format id, so this id matches the one the
  // editor looks up.
  const winui::UINT zav = winui::RegisterClipboardFormat(L"CF_ZAV");
  // 4 x 3, one band, 8 bits: pixels (1, 0) and (3, 2) set.
  std::vector<uint8_t> zav_block(32 + 12, 0);
  const int64_t header[4] = {4, 3, 1, 8};
  std::memcpy(zav_block.data(), header, sizeof header);
  zav_block[32 + 1] = 9;
  // Byte 11 is row 2, column 3, because 2 * 4 + 3 = 11. The values 9 and 255 are both painted, so
  // it only matters that they are not zero.
  zav_block[32 + 11] = 255;
  // A 2 x 2 24-bit bitmap; rows bottom-up: the last row stored is the top row.
  std::vector<uint8_t> dib(40 + 16, 0);
  const int32_t dims[2] = {2, 2};
  std::memcpy(dib.data() + 4, dims, sizeof dims);
  const uint16_t planes_bits[2] = {1, 24};
  std::memcpy(dib.data() + 12, planes_bits, sizeof planes_bits);
  // Only one of the three colour bytes is set, and the pixel still has to count as painted.
  dib[40 + 0] = 200;  // bottom-left blue: pixel (0, 1)
  RunModal(context, [&](Driver& driver, CEdgeMaskTab& view) {
    winui::EmptyClipboard();
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClipboard));
    EXPECT_EQ(winui_test::MessagesShown(), std::vector<std::wstring>{L"Unsupported image format"});
    EXPECT_EQ(view.MaskWidth(), 640);

    winui::SetClipboardData(zav, zav_block.data(), zav_block.size());
    // Both formats are on the clipboard now. The 4 x 3 result, not 2 x 2, shows which one was
    // read.
    winui::SetClipboardData(winui::CF_DIB, dib.data(), dib.size());
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClipboard));
    EXPECT_EQ(view.MaskWidth(), 4);
    EXPECT_EQ(view.MaskHeight(), 3);
    EXPECT_EQ(Painted(view), (PixelSet{{1, 0}, {3, 2}}));
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kWidthEdit), L"4");

    // Emptied first, otherwise the CF_ZAV data would still be there and be preferred again.
    winui::EmptyClipboard();
    winui::SetClipboardData(winui::CF_DIB, dib.data(), dib.size());
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClipboard));
    EXPECT_EQ(view.MaskWidth(), 2);
    EXPECT_EQ(Painted(view), (PixelSet{{0, 1}}));

    // A 16-bit bitmap: unsupported, the mask stays.
    std::vector<uint8_t> deep = dib;
    // Byte 14 is the low byte of the bit count, the second of the two 16-bit fields at offset 12.
    // The rest of the bitmap stays as it was.
    deep[14] = 16;
    winui::EmptyClipboard();
    winui::SetClipboardData(winui::CF_DIB, deep.data(), deep.size());
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClipboard));
    // The list of messages grows through the whole test, so this is the second in total and not
    // two for this click.
    EXPECT_EQ(winui_test::MessagesShown().size(), 2u);
    EXPECT_EQ(view.MaskWidth(), 2);
    EXPECT_EQ(Painted(view), (PixelSet{{0, 1}}));
    // A clipboard that cannot be opened gives no data either.
    winui::SetClipboardData(zav, zav_block.data(), zav_block.size());
    winui::SetClipboardOpenFails(true);
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kClipboard));
    // The failure switch acts on the clipboard itself, not on this dialog, so it must be off again
    // before the clipboard is used next.
    winui::SetClipboardOpenFails(false);
    EXPECT_EQ(winui_test::MessagesShown().size(), 3u);
    EXPECT_EQ(view.MaskWidth(), 2);
    winui::EmptyClipboard();
  });
}

// The process id in the name keeps tests that run at the same time from writing to one another's
// files. The stream closes when the function returns, so the bytes are written before the editor
// opens the file. The caller has to delete the file.
std::string WriteTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// "Disk...": the chooser's filter, flags and extension; a PGM or PNG file's non-zero pixels
// become the mask at the file's size, then the zoom steps out and in; a file that cannot be
// read or a cancelled chooser changes nothing and says nothing.
TEST_F(MaskEditor, DiskLoadsAnImageFileAsTheMask) {
  const int64_t context = NewContext();
  std::string header = "P5\n5 4\n255\n";
  std::vector<uint8_t> pgm(header.begin(), header.end());
  std::vector<uint8_t> pixels(20, 0);
  // Row 1, column 2 holds 1, the smallest value that is not zero, so any threshold above it would
  // lose this pixel.
  pixels[1 * 5 + 2] = 1;
  pixels[3 * 5 + 4] = 200;
  pgm.insert(pgm.end(), pixels.begin(), pixels.end());
  const std::string pgm_path = WriteTemporary("mask.pgm", pgm);
  // A 3 x 2 8-bit grey PNG holding the rows 0 128 255 and 7 77 200.
  const std::vector<uint8_t> png = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0xb8, 0x1f, 0x39, 0xc6, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x68, 0xf8, 0xcf, 0xc0, 0xee, 0x7b, 0x02, 0x00, 0x09, 0x7a, 0x02, 0x9c,
      0xe1, 0x2a, 0x77, 0x5b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const std::string png_path = WriteTemporary("mask.png", png);
  // Starts like a PGM file but breaks off where the width should be.
  const std::string bad_path = WriteTemporary("mask_bad.pgm", {'P', '5', '\n', 'x'});
  // Widens byte by byte, which is right only for ASCII paths.
  const auto wide = [](const std::string& path) { return std::wstring(path.begin(), path.end()); };
  // Of the six pixels in the PNG only the first is 0, so the expected mask is everything except
  // (0, 0).
  PixelSet all = Square(0, 0, 2, 1);
  all.erase({0, 0});
  RunModal(context, [&](Driver& driver, CEdgeMaskTab& view) {
    // Goes to the smallest zoom first, because the step out and the step in after a load do not
    // cancel there: out is refused at 1/16 and in gives 1/8.
    while (driver.Click(CEdgeMaskTab::kZoomOut)) {}
    ASSERT_EQ(view.Zoom(), 0.0625);
    // The chooser's answer must be queued before the click that opens it.
    winui_test::PushFileAnswer(wide(pgm_path));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kDisk));
    EXPECT_EQ(view.MaskWidth(), 5);
    EXPECT_EQ(view.MaskHeight(), 4);
    EXPECT_EQ(Painted(view), (PixelSet{{2, 1}, {4, 3}}));
    EXPECT_EQ(driver.Text(CEdgeMaskTab::kWidthEdit), L"5");
    // Zoom out was refused at the minimum, zoom in taken.
    EXPECT_EQ(view.Zoom(), 0.125);
    const std::vector<winui_test::FileDialogSeen> seen = winui_test::FileDialogsSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].open);
    // The formats the core reads come first; the library's own files after them.
    EXPECT_EQ(seen[0].filter,
              L"PGM and PNG images (*.pgm;*.png)|*.pgm;*.png|"
              L"Korvane Imaging Library files (*.zim;*.tif)| *.zim;*.tif||");
    EXPECT_EQ(seen[0].default_extension, L"zim");
    EXPECT_EQ(seen[0].flags, winui::OFN_HIDEREADONLY | winui::OFN_OVERWRITEPROMPT | winui::OFN_PATHMUSTEXIST);

    while (driver.Click(CEdgeMaskTab::kZoomIn)) {}
    ASSERT_EQ(view.Zoom(), 16.0);
    winui_test::PushFileAnswer(wide(png_path));
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kDisk));
    EXPECT_EQ(view.MaskWidth(), 3);
    EXPECT_EQ(view.MaskHeight(), 2);
    EXPECT_EQ(Painted(view), all);
    // At the upper limit the two steps do cancel: 16 goes to 8 and back to 16.
    EXPECT_EQ(view.Zoom(), 16.0);

    // A broken file, a missing file and, as the empty optional, a cancelled chooser.
    for (const std::optional<std::wstring>& answer :
         {std::optional<std::wstring>(wide(bad_path)), std::optional<std::wstring>(L"/no/such/mask.pgm"),
          std::optional<std::wstring>()}) {
      winui_test::PushFileAnswer(answer);
      ASSERT_TRUE(driver.Click(CEdgeMaskTab::kDisk));
      EXPECT_EQ(view.MaskWidth(), 3);
      EXPECT_EQ(Painted(view), all);
    }
    // Unlike the clipboard button, a failed load from disk shows no message.
    EXPECT_TRUE(winui_test::MessagesShown().empty());
    // Applied inside the script, which does not press OK, so the check after the dialog depends on
    // this click.
    ASSERT_TRUE(driver.Click(CEdgeMaskTab::kApply));
  });
  EXPECT_EQ(ContextMask(context), all);
  for (const std::string& path : {pgm_path, png_path, bad_path}) std::remove(path.c_str());
}

}  // namespace

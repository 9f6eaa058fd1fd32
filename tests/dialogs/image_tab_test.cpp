// The image tab on a shown image buffer: zoom steps and labels, readout texts, the region
// and the records handed to the dialog state.
#include "dialogs/image_tab.h"

#include <cmath>

#include "dialog_test_support.h"
#include "dialogs/dialog_launch.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/host_dialog.h"

namespace {

class ImageTabTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    RegisterDialogTemplates();
    ASSERT_TRUE(CheckInteractiveThread(kControlOpcode));
    frame_ = new CPageFrameWnd();
    frame_->CreateWindowAt(nullptr, 1, winui::Rect{0, 0, 480, 400}, true);
    tab_ = new CTabImage();
    tab_->CreateForm(frame_, CTabImage::kTemplate, frame_->GetClientRect(), true,
                     winui::CreateContext{nullptr, frame_});
    frame_->InitialUpdateFrame();
    tab_->Region().clock = [this] { return now_; };
  }
  void TearDown() override {
    frame_->DestroyWindow();
    ReleaseInteractiveState();
    DialogTest::TearDown();
  }
  // A 40 x 30 image whose pixel (x, y) holds x + 2 y.
  int64_t Gradient() {
    const int64_t image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 40, 30, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    std::vector<uint8_t> pixels(40 * 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) pixels[static_cast<size_t>(y * 40 + x)] = static_cast<uint8_t>(x + 2 * y);
    ZavBufferPutBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
    images_.push_back(image);
    return image;
  }
  // View coordinates of a point of the zoomed image.
  winui::Rect Frame() const { return tab_->GetDlgItem(CTabImage::kFrame)->GetWindowRect(); }
  void Move(int x, int y) { tab_->OnMouseMove(Frame().left + x, Frame().top + y); }
  void Press(int x, int y) { tab_->OnLButtonDown(Frame().left + x, Frame().top + y); }
  void Release(int x, int y) { tab_->OnLButtonUp(Frame().left + x, Frame().top + y); }
  std::wstring Text(int id) const { return tab_->GetDlgItem(id)->GetWindowText(); }
  bool Enabled(int id) const { return tab_->GetDlgItem(id)->IsWindowEnabled(); }
  void Zoom(bool in) { tab_->OnCommand(in ? CTabImage::kZoomIn : CTabImage::kZoomOut, winui::BN_CLICKED); }

  CPageFrameWnd* frame_ = nullptr;
  CTabImage* tab_ = nullptr;
  double now_ = 0.0;
};

TEST_F(ImageTabTest, ShowingABufferHandsTheRecordsToTheState) {
  EXPECT_FALSE(Enabled(CTabImage::kZoomIn));
  EXPECT_EQ(Text(CTabImage::kReadout), L" x:0   y:0   I:0");
  const int64_t image = Gradient();
  tab_->ShowImageBuffer(image);
  InteractiveDialogState* state = GetInteractiveState();
  ASSERT_NE(state->image, nullptr);
  EXPECT_EQ(state->image->name, L"");
  EXPECT_NE(state->image->source, image);  // a copy: the caller's buffer stays the caller's
  EXPECT_EQ(ZavBufferInquire(state->image->source, ZAV_BUFFER_SIZE_X, nullptr), 40);
  EXPECT_EQ(ZavBufferInquire(state->image->displayed, ZAV_BUFFER_SIZE_Y, nullptr), 30);
  uint8_t value = 0;
  ZavBufferGet2d(state->image->source, 7, 5, 1, 1, &value);
  EXPECT_EQ(value, 17);
  ASSERT_NE(state->display, nullptr);
  EXPECT_EQ(state->display->overlay, tab_->GetDisplayOverlay());
  EXPECT_TRUE(Enabled(CTabImage::kZoomIn));
  // A second image releases the first one's buffers.
  const int64_t first_source = state->image->source;
  tab_->ShowImageBuffer(image);
  EXPECT_EQ(ZavBufferInquire(first_source, ZAV_BUFFER_SIZE_X, nullptr), 0);
}

TEST_F(ImageTabTest, ZoomStepsLabelsAndButtons) {
  tab_->ShowImageBuffer(Gradient());
  const wchar_t* up[] = {L"Zoom: 2", L"Zoom: 4", L"Zoom: 8", L"Zoom: 16"};
  for (const wchar_t* label : up) {
    EXPECT_TRUE(Enabled(CTabImage::kZoomIn));
    Zoom(true);
    EXPECT_EQ(Text(CTabImage::kZoomLabel), label);
  }
  EXPECT_FALSE(Enabled(CTabImage::kZoomIn));
  Zoom(true);
  EXPECT_EQ(tab_->Zoom(), 16.0);
  EXPECT_EQ(tab_->GetDlgItem(CTabImage::kFrame)->GetDlgItem(CTabImage::kImageWindow)->GetWindowRect().Width(), 640);
  for (int i = 0; i < 4; ++i) Zoom(false);
  EXPECT_EQ(Text(CTabImage::kZoomLabel), L"Zoom: 1");
  const wchar_t* down[] = {L"Zoom: 1/2", L"Zoom: 1/4", L"Zoom: 1/8", L"Zoom: 1/16"};
  for (const wchar_t* label : down) {
    Zoom(false);
    EXPECT_EQ(Text(CTabImage::kZoomLabel), label);
  }
  EXPECT_FALSE(Enabled(CTabImage::kZoomOut));
  EXPECT_TRUE(Enabled(CTabImage::kZoomIn));
  EXPECT_EQ(tab_->Zoom(), 0.0625);
}

TEST_F(ImageTabTest, ReadoutTexts) {
  tab_->ShowImageBuffer(Gradient());
  Move(0, 0);
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 0   y: 0    I:0");
  Move(7, 5);
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 7   y: 5    I:17");
  Zoom(true);
  Move(21, 11);  // image pixel (10.5, 5.5)
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 10.50   y: 5.50   I:20");
  // Off the image (and not dragging): the readout keeps its text.
  Move(900, 900);
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 10.50   y: 5.50   I:20");
  Zoom(false);
  Zoom(false);
  // Zoom 1/2: the window's right bound is in the area, but image column 40 is past the
  // image: nothing is read and the last value stays.
  Move(20, 11);
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 40   y: 22    I:20");
  Move(19, 11);
  EXPECT_EQ(Text(CTabImage::kReadout), L" x: 38   y: 22    I:82");
}

TEST(ImageTabNames, FileAndImageNamesOfAPath) {
  struct Case {
    const wchar_t *path, *file_name, *image_name;
  };
  const Case cases[] = {{L"C:\\images\\part", L"part", L""},
                        {L"C:\\images\\board.top.png", L"board.top.png", L"board"},
                        {L"/home/vision/scene.pgm", L"scene.pgm", L"scene"},
                        {L"relative.png", L"relative.png", L"relative"},
                        {L".hidden", L".hidden", L""},
                        {L"folder/", L"", L""}};
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameOfPath(c.path), c.file_name) << c.path;
    EXPECT_EQ(ImageNameOfFile(c.file_name), c.image_name) << c.path;
  }
}

TEST_F(ImageTabTest, RegionRules) {
  tab_->ShowImageBuffer(Gradient());
  // A drag of 10 x 12 image pixels keeps its region.
  Press(5, 6);
  Move(15, 18);
  Release(15, 18);
  ASSERT_TRUE(tab_->HasRegion());
  EXPECT_EQ(tab_->GetRegionPixels(), (std::array<int64_t, 4>{5, 6, 15, 18}));
  // The same pixels after a zoom change.
  Zoom(true);
  EXPECT_EQ(tab_->GetRegionPixels(), (std::array<int64_t, 4>{5, 6, 15, 18}));
  Zoom(false);
  // A quick click removes it.
  Press(3, 3);
  Release(3, 3);
  EXPECT_FALSE(tab_->HasRegion());
  // A press held for half a second keeps a one-pixel region.
  Press(4, 4);
  now_ += 0.5;
  Release(4, 4);
  ASSERT_TRUE(tab_->HasRegion());
  EXPECT_EQ(tab_->GetRegionPixels(), (std::array<int64_t, 4>{4, 4, 4, 4}));
  // A quick small drag (9 x 9 pixels) removes it again.
  Press(1, 1);
  Move(10, 10);
  Release(10, 10);
  EXPECT_FALSE(tab_->HasRegion());
  // Dragged past the right edge: the region ends at the last column.
  Press(20, 2);
  Move(300, 20);
  Release(300, 20);
  ASSERT_TRUE(tab_->HasRegion());
  EXPECT_EQ(tab_->GetRegionPixels(), (std::array<int64_t, 4>{20, 2, 39, 20}));
}

}  // namespace

namespace {

TEST_F(ImageTabTest, ScrollBarsCoverTheZoomedImageOutsideTheFrame) {
  tab_->ShowImageBuffer(Gradient());
  auto* horizontal = dynamic_cast<winui::ScrollBar*>(tab_->GetDlgItem(CTabImage::kHorizontalBar));
  auto* vertical = dynamic_cast<winui::ScrollBar*>(tab_->GetDlgItem(CTabImage::kVerticalBar));
  ASSERT_NE(horizontal, nullptr);
  ASSERT_NE(vertical, nullptr);
  const winui::Wnd* window = tab_->GetDlgItem(CTabImage::kFrame)->GetDlgItem(CTabImage::kImageWindow);
  // Smaller than the frame: at its top-left, both bars off.
  EXPECT_EQ(window->GetWindowRect(), (winui::Rect{0, 0, 40, 30}));
  EXPECT_FALSE(horizontal->IsWindowEnabled());
  EXPECT_FALSE(vertical->IsWindowEnabled());
  for (int i = 0; i < 4; ++i) Zoom(true);  // 640 x 480
  const int fw = Frame().Width(), fh = Frame().Height();
  ASSERT_LT(fw, 640);
  ASSERT_LT(fh, 480);
  const auto page = [](int frame, int image) {
    return static_cast<int>(std::ceil(frame * static_cast<double>(image - frame) / image + 1));
  };
  EXPECT_TRUE(horizontal->IsWindowEnabled());
  EXPECT_EQ(horizontal->Max(), 640 - fw);
  EXPECT_EQ(horizontal->Page(), page(fw, 640));
  EXPECT_EQ(vertical->Max(), 480 - fh);
  EXPECT_EQ(vertical->Page(), page(fh, 480));
  // Positions map linearly onto the hidden part: pos + floor(pos / limit * page).
  const int limit = horizontal->Max() - horizontal->Page() + 1;
  const auto left_at = [&](int pos) {
    return -(pos + static_cast<int>(std::floor(static_cast<double>(pos) / limit * horizontal->Page())));
  };
  tab_->OnScroll(false, CTabImage::kLineDown);  // one step of 16 (the zoom)
  EXPECT_EQ(horizontal->GetScrollPos(), 16);
  EXPECT_EQ(window->GetWindowRect().left, left_at(16));
  tab_->OnScroll(false, CTabImage::kPageDown);  // to the end: the image's right edge ends in the frame
  EXPECT_EQ(horizontal->GetScrollPos(), limit);
  EXPECT_EQ(window->GetWindowRect().left, -(limit + horizontal->Page()));
  EXPECT_LE(window->GetWindowRect().right, fw);
  tab_->OnScroll(false, CTabImage::kThumbTrack, 20);
  EXPECT_EQ(window->GetWindowRect().left, left_at(20));
  tab_->OnScroll(false, CTabImage::kLineUp);
  tab_->OnScroll(false, CTabImage::kLineUp);
  EXPECT_EQ(horizontal->GetScrollPos(), 0);
  EXPECT_EQ(window->GetWindowRect().left, 0);
  tab_->OnScroll(true, CTabImage::kLineDown);
  EXPECT_EQ(vertical->GetScrollPos(), 16);
  EXPECT_EQ(window->GetWindowRect().left, 0);
  EXPECT_LT(window->GetWindowRect().top, 0);
  // A zoom change starts again at the top-left.
  Zoom(false);
  Zoom(false);
  Zoom(false);
  EXPECT_EQ(window->GetWindowRect(), (winui::Rect{0, 0, 80, 60}));
  EXPECT_FALSE(horizontal->IsWindowEnabled());
}

TEST_F(ImageTabTest, AGrownTabLaysOutAgainAndItsBarsFollow) {
  tab_->ShowImageBuffer(Gradient());
  for (int i = 0; i < 4; ++i) Zoom(true);  // 640 x 480, more than the frame
  auto* horizontal = dynamic_cast<winui::ScrollBar*>(tab_->GetDlgItem(CTabImage::kHorizontalBar));
  ASSERT_TRUE(horizontal->IsWindowEnabled());
  const winui::Rect frame = Frame();
  const winui::Rect zoom_in = tab_->GetDlgItem(CTabImage::kZoomIn)->GetWindowRect();
  // 300 wider: the frame and the bottom row follow the right edge; the image now fits across.
  tab_->MoveWindow(winui::Rect{0, 0, 780, 400});
  tab_->LayoutImageTab();
  EXPECT_EQ(Frame(), (winui::Rect{frame.left, frame.top, frame.right + 300, frame.bottom}));
  EXPECT_EQ(tab_->GetDlgItem(CTabImage::kZoomIn)->GetWindowRect().left, zoom_in.left + 300);
  ASSERT_GE(Frame().Width(), 640);
  EXPECT_FALSE(horizontal->IsWindowEnabled());
  EXPECT_TRUE(tab_->GetDlgItem(CTabImage::kVerticalBar)->IsWindowEnabled());
}

}  // namespace

namespace {

// The zoom buttons show the magnifier icons; the crosshair is over the image only, its hot
// spot at the middle of its 32 x 32 picture, where its two dotted lines cross.
TEST_F(ImageTabTest, ZoomIconsAndTheCrosshairOverTheImage) {
  EXPECT_EQ(tab_->GetDlgItem(CTabImage::kZoomIn)->GetWindowText(), L"");
  EXPECT_EQ(dynamic_cast<winui::Button&>(*tab_->GetDlgItem(CTabImage::kZoomIn)).GetImage(), kZoomInIcon);
  EXPECT_EQ(dynamic_cast<winui::Button&>(*tab_->GetDlgItem(CTabImage::kZoomOut)).GetImage(), kZoomOutIcon);
  tab_->ShowImageBuffer(Gradient());
  const winui::Wnd* frame = tab_->GetDlgItem(CTabImage::kFrame);
  EXPECT_EQ(frame->GetDlgItem(CTabImage::kImageWindow)->CursorPicture(), kCrosshairCursor);
  EXPECT_EQ(frame->CursorPicture(), 0);
  EXPECT_EQ(tab_->GetDlgItem(CTabImage::kVerticalBar)->CursorPicture(), 0);
  EXPECT_EQ(tab_->GetDlgItem(CTabImage::kHorizontalBar)->CursorPicture(), 0);
  EXPECT_EQ(tab_->CursorPicture(), 0);

  const winui::Picture* cursor = winui::FindPicture(kCrosshairCursor);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->width, 32);
  EXPECT_EQ(cursor->height, 32);
  EXPECT_EQ(cursor->hot_x, 16);
  EXPECT_EQ(cursor->hot_y, 16);
  const auto at = [cursor](int x, int y) { return cursor->pixels[static_cast<size_t>(y * 32 + x)] >> 24; };
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(at(i, 16), 0xFFu) << i;
    EXPECT_EQ(at(16, i), 0xFFu) << i;
  }
  EXPECT_EQ(at(5, 5), 0u);
  EXPECT_NE(cursor->pixels[16 * 32 + 14], cursor->pixels[16 * 32 + 15]) << "dotted";
  // Both magnifiers are the same lens; the plus has a stem the minus lacks.
  const winui::Picture* in = winui::FindPicture(kZoomInIcon);
  const winui::Picture* out = winui::FindPicture(kZoomOutIcon);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->width, 32);
  EXPECT_EQ(out->height, 32);
  EXPECT_EQ(in->pixels[13 * 32 + 13], out->pixels[13 * 32 + 13]);  // the bar, in both
  EXPECT_NE(in->pixels[9 * 32 + 13], out->pixels[9 * 32 + 13]);    // the stem, plus only
}

}  // namespace

namespace {

// The layout of a 480 x 400 tab worked by hand. Sizes from the template (x * 6 / 4, y * 13 / 8,
// halves up): vertical bar V 12 wide, horizontal bar H 13 high, zoom label Z 60 x 20, readout
// R 165 x 20, zoom-out button B 30 x 20. a = 480 - 12 = 468, b = 400 - 20 - 13 = 367; bottom
// row y = 367 + 13 - 3 = 377; g = 480 - 2 * 30 - 60 - 3 = 357.
TEST_F(ImageTabTest, LayoutWorkedByHand) {
  const auto at = [this](int id) { return tab_->GetDlgItem(id)->GetWindowRect(); };
  EXPECT_EQ(at(CTabImage::kFrame), (winui::Rect{3, 3, 465, 361}));            // (a - 6) x (b - 9)
  EXPECT_EQ(at(CTabImage::kVerticalBar), (winui::Rect{465, 3, 477, 361}));    // at (a - 3, 3)
  EXPECT_EQ(at(CTabImage::kHorizontalBar), (winui::Rect{3, 361, 465, 374}));  // at (3, b - 6)
  EXPECT_EQ(at(CTabImage::kReadout), (winui::Rect{3, 377, 168, 397}));        // at (3, y)
  EXPECT_EQ(at(CTabImage::kFileName), (winui::Rect{171, 377, 348, 397}));     // R + 6, g - R - 15 wide
  EXPECT_EQ(at(CTabImage::kZoomLabel), (winui::Rect{351, 377, 411, 397}));    // at (g - 6, y)
  EXPECT_EQ(at(CTabImage::kZoomIn), (winui::Rect{414, 377, 444, 397}));       // at (g + Z - 3, y)
  EXPECT_EQ(at(CTabImage::kZoomOut), (winui::Rect{447, 377, 477, 397}));      // at (g + Z + B, y)
}

}  // namespace

namespace {

// The kept region is outlined around whole image pixels: from trunc(v / z) * z to
// (trunc(v / z) + 1) * z. At zoom 2 a drag from (11, 7) to (41, 35) covers image pixels 5..20
// by 3..17 (15 x 14 = 210 >= 100: kept): (10, 6) to (42, 36). At zoom 4 the region is
// (22, 14) to (82, 70): (20, 12) to (84, 72), the same pixels.
TEST_F(ImageTabTest, TheKeptRegionIsOutlinedAroundWholePixels) {
  tab_->ShowImageBuffer(Gradient());
  Zoom(true);
  const auto* window =
      dynamic_cast<const winui::ImageView*>(tab_->GetDlgItem(CTabImage::kFrame)->GetDlgItem(CTabImage::kImageWindow));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HasOutline());
  Press(11, 7);
  EXPECT_TRUE(window->HasOutline());  // shown while dragging
  Move(41, 35);
  Release(41, 35);
  ASSERT_TRUE(window->HasOutline());
  EXPECT_EQ(window->Outline(), (winui::Rect{10, 6, 42, 36}));
  Zoom(true);
  EXPECT_EQ(window->Outline(), (winui::Rect{20, 12, 84, 72}));
  // A quick click drops the region and its outline.
  Press(3, 3);
  Release(3, 3);
  EXPECT_FALSE(window->HasOutline());
}

}  // namespace

// The mask editor, its drawing window, the modal "Edge Mask" dialog and the mask page of the
// interactive ZedgeMask dialog.
#include "dialogs/mask_editor.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "dialogs/dialog_host.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/mask_import.h"
#include "framework/conversions.h"
#include "framework/text_encoding.h"
#include "platform/core/zav_core.h"
#include "platform/imaging/zav_imaging.h"
#include "platform/widgets/file_dialog.h"
#include "platform/widgets/message_box.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

constexpr double kDefault = 268435456.0;  // Z_DEFAULT as a control value
constexpr int64_t kMaskWidthInquiry = 0x800000001D;
constexpr int64_t kMaskHeightInquiry = 0x800000001E;
constexpr int64_t kDrawContextMask = 0x200000;
constexpr int64_t kWorkAttribute = 0x14;
constexpr int64_t kDisplayAttribute = 0x34;
constexpr int64_t kPaletteAttribute = 0x40000;
constexpr int64_t kElementAttribute = 0x8000000;
constexpr int kBrushMin = 1, kBrushMax = 50, kBrushStart = 15;
// The largest picture the drawing window is handed: a larger mask is shown scaled down.
constexpr int64_t kPictureLimit = 4096;

// The colours of a one-band overlay (palette indexes) and of a three-band one (packed
// 0x40000000 + red + 256 green + 65536 blue); the last is the paint colour, cyan.
constexpr std::array<double, 8> kIndexColours = {0, 255, 250, 253, 252, 249, 251, 254};
constexpr std::array<double, 8> kPackedColours = {0x40000000, 0x40FFFFFF, 0x4000FF00, 0x40FF00FF,
                                                  0x40FF0000, 0x400000FF, 0x4000FFFF, 0x40FFFF00};

// The reserved colours of an indexed palette (red, green, blue): entries 0 to 9, then 246 to 255.
constexpr uint8_t kReservedColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},     {128, 0, 128},   {0, 128, 128},
    {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Byte b of a colour (three-band images hold byte b in band b); a one-band image takes the
// whole colour.
double ColourByte(double colour, int64_t band, int64_t bands) {
  if (bands == 1) return colour;
  // For the packed paint colour 0x40FFFF00, band 0 gives 0x00 and bands 1 and 2 give 0xFF. The
  // 0x40 marker sits in byte 3, which bands 0 to 2 do not reach.
  return static_cast<double>((static_cast<uint64_t>(colour) >> (8 * band)) & 0xFF);
}

int64_t Inquire(int64_t buffer, int64_t item) { return ZavBufferInquire(buffer, item, nullptr); }

int Trunc(double value) { return TruncateToInt32(value); }

// The value is narrowed to int because the formats used here, "%d" and "1/%d", read an int; 48
// characters hold the longest such text with room to spare.
std::wstring Format(const wchar_t* format, int64_t value) {
  wchar_t text[48];
  std::swprintf(text, 48, format, static_cast<int>(value));
  return text;
}

// Takes the handle by reference and zeroes it, so freeing the same variable twice does nothing the
// second time. FreeBuffers relies on this, as it runs from both OnDestroyWindow and the
// destructor.
void FreeBuffer(int64_t& buffer) {
  if (buffer != 0) ZavBufferFree(buffer);
  buffer = 0;
}

// Copies an image into a three-band one; a grey image gives every band its values.
void ColourCopy(int64_t source, int64_t destination) {
  if (Inquire(source, ZAV_BUFFER_BANDS) == 1 && Inquire(destination, ZAV_BUFFER_BANDS) > 1) {
    for (int64_t band = 0; band < Inquire(destination, ZAV_BUFFER_BANDS); ++band) {
      // The child stands for one band of the destination, so copying into it fills that band in
      // place. It is freed on each pass, before the parent can go.
      const ZavId child = ZavBufferChildColor(destination, band, nullptr);
      ZavBufferCopy(source, child);
      ZavBufferFree(child);
    }
    return;
  }
  ZavBufferCopy(source, destination);
}

}  // namespace

// ---- The drawing window ----

winui::LRESULT CMaskDrawWnd::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  switch (message) {
    case winui::WM_MOUSEMOVE:
    case winui::WM_LBUTTONDOWN:
    case winui::WM_LBUTTONUP:
    case winui::WM_RBUTTONDOWN:
    case winui::WM_RBUTTONUP: {
      // The target's client coordinates: this window's rectangle and those of the windows
      // between it and the target, each in its parent's coordinates.
      winui::Wnd* target = this;
      // Each step adds the window's offset in its parent. With this window scrolled to left = -20
      // inside a parent at left = 8, x = 50 becomes 50 - 20 + 8 = 38 two levels up.
      int x = winui::PointX(lparam), y = winui::PointY(lparam);
      for (int64_t level = 0; level < forward_levels && target->GetParent() != nullptr; ++level) {
        x += target->GetWindowRect().left;
        y += target->GetWindowRect().top;
        target = target->GetParent();
      }
      // With forward_levels at 0, or no parent, the target is still this window. Sending to it
      // would re-enter this handler without end, so the message then goes just to DefWindowProc.
      if (target != this) winui::SendMessage(target, message, wparam, winui::MakePointLParam(x, y));
      return DefWindowProc(message, wparam, lparam);
    }
    // A non-zero result tells the system that the background is already erased, so it is not
    // filled before the picture is drawn over it, which would flicker.
    case winui::WM_ERASEBKGND: return 1;
    default: return winui::ImageView::WindowProc(message, wparam, lparam);
  }
}

// ---- The editor ----

CEdgeMaskTab::~CEdgeMaskTab() { FreeBuffers(); }

// The display goes first because display_buffer_ is selected into it and must not be freed while
// the display still uses it. All handles end at 0, which makes a second call harmless and lets
// RedrawMask, ShowPicture and ApplyMask return early.
void CEdgeMaskTab::FreeBuffers() {
  if (display_ != 0) ZavDisplayFree(display_);
  display_ = 0;
  FreeBuffer(display_buffer_);
  FreeBuffer(overlay_);
  FreeBuffer(background_);
}

// The document's system wins, then the interactive state's, then the library default. Buffers made
// here are copied into one another, so they are all allocated through this one choice.
int64_t CEdgeMaskTab::System() const {
  const CDoc* doc = Doc();
  if (doc != nullptr && doc->system != 0) return doc->system;
  const InteractiveDialogState* state = GetInteractiveState();
  return state != nullptr && state->system != 0 ? state->system : ZAV_DEFAULT_SYSTEM;
}

// A true result also guarantees that the state and its image are non-null and that an image is
// displayed. OnInitialUpdate and LoadMaskBackground dereference GetInteractiveState()->image on
// the strength of it.
bool CEdgeMaskTab::HasDisplayRecord() const {
  const InteractiveDialogState* state = GetInteractiveState();
  return state != nullptr && state->display != nullptr && state->image != nullptr && state->image->displayed != 0;
}

// The region is left, top, right, bottom with inclusive edges, so callers compute the width as
// right - left + 1. When the host has an image tab its answer is final, even if it is false; the
// region stored in the image record is read just when there is no such tab.
bool CEdgeMaskTab::Region(std::array<int64_t, 4>& region) const {
  const InteractiveDialogState* state = GetInteractiveState();
  if (state == nullptr) return false;
  if (state->host != nullptr && state->host->ImageTab() != nullptr) return state->host->ImageRegion(&region);
  if (state->image == nullptr || !state->image->has_region) return false;
  region = {state->image->region_left, state->image->region_top, state->image->region_right,
            state->image->region_bottom};
  return true;
}

// Makes a buffer with the model's bands, size and type, filled with one value. An attribute of 0
// means "take the model's own". The caller owns the result, which is 0 when the allocation fails.
int64_t CEdgeMaskTab::AllocLikeBuffer(int64_t model, double clear, int64_t attribute) const {
  const int64_t buffer = ZavBufferAllocColor(
      System(), Inquire(model, ZAV_BUFFER_BANDS), Inquire(model, ZAV_BUFFER_SIZE_X), Inquire(model, ZAV_BUFFER_SIZE_Y),
      Inquire(model, ZAV_BUFFER_TYPE), attribute != 0 ? attribute : Inquire(model, ZAV_BUFFER_ATTRIBUTE), nullptr);
  if (buffer != 0) ZavBufferClear(buffer, clear);
  return buffer;
}

void CEdgeMaskTab::OnInitialUpdate() {
  CToolTipFormView::OnInitialUpdate();
  UpdateData(false);
  // Every control the editor works with comes from its template.
  for (const int id : {kViewport, kVerticalBar, kHorizontalBar, kWidthEdit, kHeightEdit, kBrush, kShowImage, kZoomIn,
                       kZoomOut, kZoomLabel, kPosition})
    if (Control(id) == nullptr) return;
  // This flag opens the message, command and redraw handlers. When a control is missing the method
  // has returned above, so the view stays an ordinary form and the handlers never look for
  // controls that do not exist.
  opened_ = true;
  if (auto* in = dynamic_cast<winui::Button*>(Control(kZoomIn))) in->SetImage(kMaskZoomInIcon);
  if (auto* out = dynamic_cast<winui::Button*>(Control(kZoomOut))) out->SetImage(kMaskZoomOutIcon);
  CDoc* doc = Doc();
  context_ = doc != nullptr ? doc->context : 0;
  // Hands the document's system to the shared state, so that a later System() call gives the same
  // answer whichever of the two sources it finds.
  if (InteractiveDialogState* state = GetInteractiveState(); state != nullptr && doc != nullptr && doc->system != 0)
    state->system = doc->system;
  viewport_ = Control(kViewport);
  Control(kPosition)->SetWindowText(L"x: 0   y: 0");
  // Provisional limits: UpdateZoomLimits replaces both further down, once the display exists and
  // can be asked.
  max_zoom_ = 8;
  min_zoom_ = 0.0625;
  zoom_ = 1.0;
  dirty_ = left_held_ = right_held_ = paint_mode_ = clear_display_overlay_ = copy_background_ = redraw_guard_ = false;

  // The size: the image's (or its region's), at least the context mask's, else 640 x 480.
  winui::Button* show = Check(kShowImage);
  if (!HasDisplayRecord()) {
    width_ = height_ = 0;
    show->SetCheck(0);
    show->EnableWindow(false);
  } else {
    std::array<int64_t, 4> region{};
    if (Region(region)) {
      // The edges are inclusive: a region from 10 to 19 is 10 pixels wide. The lower bound of 1
      // keeps an inverted region from giving an empty mask.
      width_ = std::max<int64_t>(1, region[2] - region[0] + 1);
      height_ = std::max<int64_t>(1, region[3] - region[1] + 1);
    } else {
      const int64_t shown = GetInteractiveState()->image->displayed;
      width_ = Inquire(shown, ZAV_BUFFER_SIZE_X);
      height_ = Inquire(shown, ZAV_BUFFER_SIZE_Y);
    }
    show->EnableWindow(true);
    show->SetCheck(1);
  }
  int64_t mask_width = 0, mask_height = 0;
  InquireContextMask(mask_width, mask_height);
  if (mask_width != 0 || mask_height != 0) {
    // Each side grows on its own, so an image of 640 x 480 with a mask of 800 x 400 gives an
    // editor of 800 x 480. Neither the image nor the mask is cut.
    width_ = std::max(width_, mask_width);
    height_ = std::max(height_, mask_height);
  }
  // The product is 0 when either side is 0, so a size with one missing side is replaced as a
  // whole.
  if (width_ * height_ == 0) {
    width_ = 640;
    height_ = 480;
  }
  Control(kWidthEdit)->SetWindowText(Format(L"%d", width_));
  Control(kHeightEdit)->SetWindowText(Format(L"%d", height_));
  for (const int id : {kHorizontalBar, kVerticalBar}) Bar(id)->SetScrollPos(0);
  auto* brush = dynamic_cast<winui::Trackbar*>(Control(kBrush));
  brush->SetRange(kBrushMin, kBrushMax);
  brush->SetPos(kBrushStart);

  // The 1 x 1 rectangle is a placeholder; UpdateZoomLayout gives the window its real size at the
  // end. As a child of the viewport, its position is in viewport coordinates, which the scrolling
  // and mouse code count on.
  draw_wnd_.CreateWindowAt(viewport_, CMaskDrawWnd::kId, winui::Rect{0, 0, 1, 1}, true);
  const int64_t system = System();
  display_ = ZavDisplayAlloc(system, Z_DEFAULT, "Z_DEFAULT", 0x1000000, nullptr);
  for (const auto& [item, value] : std::initializer_list<std::pair<int64_t, double>>{
           {10556, -9997}, {10118, 2}, {3018, 64}, {15325, -9999}, {3081, -9999}, {128, -9997}})
    ZavDisplayControl(display_, item, value);
  background_ = ZavBufferAllocColor(system, 3, width_, height_, ZAV_8U, kWorkAttribute, nullptr);
  display_buffer_ = ZavBufferAllocColor(system, 3, width_, height_, ZAV_8U, kDisplayAttribute, nullptr);
  ZavBufferCopy(background_, display_buffer_);
  // The buffer must be selected before the transparent colour and the overlay are inquired below,
  // since both are read from the display as it is set up for this buffer and window.
  ZavDisplaySelectWindow(display_, display_buffer_, reinterpret_cast<int64_t>(&draw_wnd_));
  transparent_ = static_cast<double>(ZavDisplayInquire(display_, ZAV_DISP_TRANSPARENT_COLOR, nullptr));
  ZavBufferClear(background_, transparent_);
  ChooseOverlayColours();
  ZavBufferClear(background_, transparent_);
  // overlay_ is the editor's own copy of the painting, with the same bands and type as the
  // display's overlay. The tools change this copy, and RedrawMask carries the dirty part over to
  // the display.
  overlay_ =
      AllocLikeBuffer(ZavDisplayInquire(display_, ZAV_DISP_OVERLAY_BUFFER, nullptr), transparent_, kWorkAttribute);
  // Needs overlay_, transparent_ and the colours chosen above, because DrawContextMask builds its
  // result in the overlay's format and copies it there. The mask is drawn at the top left corner;
  // the rest of a larger editor stays transparent.
  if (mask_width != 0 || mask_height != 0)
    DrawContextMask(width_, height_, std::max<int64_t>(1, std::min(mask_width, width_)),
                    std::max<int64_t>(1, std::min(mask_height, height_)));
  MarkWholeDirty();
  dirty_ = true;
  UpdateZoomLimits();
  // Besides loading the background this redraws everything and leaves dirty_ false, so the
  // whole-mask rectangle has to be marked before it.
  LoadMaskBackground();
  zoom_ = 1.0;
  Control(kZoomIn)->EnableWindow(true);
  Control(kZoomOut)->EnableWindow(true);
  UpdateZoomLayout();
  RedrawMask();
}

// The overlay's kind gives the colours; a one-band overlay shows its values through a
// palette: a grey ramp whose first and last ten entries are the reserved colours.
void CEdgeMaskTab::ChooseOverlayColours() {
  const int64_t overlay = ZavDisplayInquire(display_, ZAV_DISP_OVERLAY_BUFFER, nullptr);
  if (Inquire(overlay, ZAV_BUFFER_BANDS) != 1) {
    colours_ = kPackedColours;
    return;
  }
  colours_ = kIndexColours;
  const int64_t palette = ZavBufferAllocColor(System(), 3, 256, 1, ZAV_8U, kPaletteAttribute, nullptr);
  for (int64_t band = 0; band < 3; ++band) {
    uint8_t row[256];
    // Entry 100 stays the grey (100, 100, 100), while entry 254 takes row 10 + 8 = 18 of the
    // table, (0, 255, 255). That is the cyan which the last of kIndexColours refers to.
    for (int i = 0; i < 256; ++i) row[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 10; ++i) {
      row[i] = kReservedColours[i][band];
      row[246 + i] = kReservedColours[10 + i][band];
    }
    const ZavId child = ZavBufferChildColor(palette, band, nullptr);
    ZavBufferPut2d(child, 0, 0, 256, 1, row);
    ZavBufferFree(child);
  }
  ZavDisplayControl(display_, ZAV_DISP_PALETTE, static_cast<double>(palette));
  ZavBufferFree(palette);
}

void CEdgeMaskTab::InquireContextMask(int64_t& width, int64_t& height) const {
  // Both are zeroed first, so having no context reads as a 0 x 0 mask, which the callers take to
  // mean that there is no mask to draw.
  width = height = 0;
  if (context_ == 0) return;
  ZedgeInquire(context_, kMaskWidthInquiry, &width);
  ZedgeInquire(context_, kMaskHeightInquiry, &height);
}

// Draws the context's mask (255 where it is set) into an 8-bit work image, or into a child
// of it at (0, 0), and makes the overlay from it.
void CEdgeMaskTab::DrawContextMask(int64_t work_width, int64_t work_height, int64_t child_width, int64_t child_height) {
  // The work image starts at 0, gets the mask drawn in 255 and goes through OverlayFromBinary,
  // which turns non-zero into the paint colour and zero into the transparent one. The result
  // replaces the painting in overlay_; a failed allocation leaves the painting alone.
  const int64_t work = ZavBufferAlloc2d(System(), work_width, work_height, ZAV_8U, kWorkAttribute, nullptr);
  if (work == 0) return;
  ZavBufferClear(work, 0.0);
  // The child limits the drawing to its own rectangle, which cuts a mask larger than the editor. A
  // width of 0, as SetMaskSize passes, means drawing into the whole work image.
  const int64_t child = child_width > 0 ? ZavBufferChild2d(work, 0, 0, child_width, child_height, nullptr) : 0;
  ZavGraphicsControl(ZAV_DEFAULT_GRAPHICS, ZAV_GC_COLOR, 255.0);
  ZedgeDraw(Z_DEFAULT, context_, child != 0 ? child : work, kDrawContextMask, Z_DEFAULT, Z_DEFAULT);
  int64_t built = OverlayFromBinary(work);
  ZavBufferCopy(built, overlay_);
  FreeBuffer(built);
  int64_t owned_child = child;
  // The child goes before its parent, which it refers to. The non-const copies exist because
  // FreeBuffer has to write 0 back into its argument.
  FreeBuffer(owned_child);
  int64_t owned_work = work;
  FreeBuffer(owned_work);
}

// Turns the overlay back into a plain mask: pixels of the transparent colour become 0, and what is
// still above 0 becomes the full binarized value. The bands are those of the overlay, and the
// caller frees the result.
int64_t CEdgeMaskTab::PaintedImage() const {
  const int64_t painted = AllocLikeBuffer(overlay_, 0.0, 0);
  ZavImClip(overlay_, painted, ZAV_COND_EQUAL, transparent_, 0.0, 0.0, 0.0);
  ZavImBinarize(painted, painted, ZAV_COND_GREATER, 0.0, 0.0);
  return painted;
}

// Builds an overlay-format image the size of `binary`, with the paint colour where the input is
// non-zero and the transparent colour elsewhere. It reads the band count from overlay_, so
// overlay_ must exist. The input is not changed, and the caller owns the result.
int64_t CEdgeMaskTab::OverlayFromBinary(int64_t binary) const {
  const int64_t bands = Inquire(overlay_, ZAV_BUFFER_BANDS);
  const int64_t given = Inquire(binary, ZAV_BUFFER_BANDS);
  const int64_t w = Inquire(binary, ZAV_BUFFER_SIZE_X), h = Inquire(binary, ZAV_BUFFER_SIZE_Y);
  const int64_t out = ZavBufferAllocColor(System(), bands, w, h, ZAV_8U, kWorkAttribute, nullptr);
  int64_t complement = ZavBufferAlloc2d(System(), w, h, ZAV_8U, kWorkAttribute, nullptr);
  for (int64_t band = 0; band < bands; ++band) {
    // A one-band input has given - 1 = 0, so its single band feeds each band of the overlay. An
    // input with more bands feeds band by band.
    int64_t source = ZavBufferChildColor(binary, std::min(band, given - 1), nullptr);
    int64_t target = ZavBufferChildColor(out, band, nullptr);
    ZavImBinarize(source, target, ZAV_COND_GREATER, 0.0, 0.0);
    // A one-band overlay paints where any band of the image is non-zero.
    for (int64_t other = 1; bands == 1 && other < given; ++other) {
      int64_t more = ZavBufferChildColor(binary, other, nullptr);
      // The complement buffer is borrowed as scratch space here; its real content is computed
      // after this loop.
      ZavImBinarize(more, complement, ZAV_COND_GREATER, 0.0, 0.0);
      ZavImArith(static_cast<double>(target), static_cast<double>(complement), target, ZAV_ARITH_OR);
      FreeBuffer(more);
    }
    ZavImArith(static_cast<double>(target), 0.0, complement, ZAV_ARITH_NOT);
    // A pixel-wise choice without branches: (set AND paint) OR (NOT set AND transparent). With a
    // paint byte of 254, a set pixel gives 255 & 254 = 254 and its complement adds 0; an unset
    // pixel gives 0 and its complement contributes the transparent byte.
    ZavImArith(static_cast<double>(target), ColourByte(PaintColour(), band, bands), target, ZAV_ARITH_AND_CONST);
    ZavImArith(static_cast<double>(complement), ColourByte(transparent_, band, bands), complement, ZAV_ARITH_AND_CONST);
    ZavImArith(static_cast<double>(target), static_cast<double>(complement), target, ZAV_ARITH_OR);
    FreeBuffer(source);
    FreeBuffer(target);
  }
  FreeBuffer(complement);
  return out;
}

// Replaces the whole painting with the non-zero pixels of `painted`. The argument is recoloured in
// place, so the caller must not use it as a mask afterwards; RunMorphology and Negate just free
// it.
void CEdgeMaskTab::OverlayFromPainted(int64_t painted) {
  const int64_t bands = Inquire(painted, ZAV_BUFFER_BANDS);
  ZavImBinarize(painted, painted, ZAV_COND_GREATER, 0.0, 0.0);
  for (int64_t band = 0; band < bands; ++band) {
    int64_t child = ZavBufferChildColor(painted, band, nullptr);
    ZavImArith(static_cast<double>(child), ColourByte(PaintColour(), band, bands), child, ZAV_ARITH_AND_CONST);
    FreeBuffer(child);
  }
  ZavBufferClear(overlay_, transparent_);
  // The painted image serves as its own condition: its zero pixels are skipped and keep the
  // transparent colour written just above, and the others bring the paint colour.
  ZavBufferCopyCond(painted, overlay_, painted, ZAV_CONDITION_NOT_EQUAL, 0.0);
}

// The dirty rectangle is inclusive on all sides, hence the - 1: a mask 640 wide is dirty from 0 to
// 639. Code that needs a size adds the 1 again.
void CEdgeMaskTab::MarkWholeDirty() {
  dirty_left_ = 0;
  dirty_top_ = 0;
  dirty_right_ = static_cast<int32_t>(width_ - 1);
  dirty_bottom_ = static_cast<int32_t>(height_ - 1);
}

void CEdgeMaskTab::UpdateZoomLimits() {
  // The stricter axis decides in both directions: the smaller of the two maxima and the larger of
  // the two minima.
  max_zoom_ = std::min(ZavDisplayInquire(display_, ZAV_DISP_ZOOM_MAX_X, nullptr),
                       ZavDisplayInquire(display_, ZAV_DISP_ZOOM_MAX_Y, nullptr));
  const int64_t m = std::max(ZavDisplayInquire(display_, ZAV_DISP_ZOOM_MIN_X, nullptr),
                             ZavDisplayInquire(display_, ZAV_DISP_ZOOM_MIN_Y, nullptr));
  // The display gives a reduction as a negative factor while zoom_ is a plain ratio, so -16
  // becomes 1/16 = 0.0625. If the axes reported -16 and -8, the maximum -8 would give 0.125.
  min_zoom_ = m < 0 ? -1.0 / static_cast<double>(m) : static_cast<double>(m);
}

// These ranges count mask pixels without zoom: a mask 640 wide in a viewport of 500 can scroll by
// 140. UpdateZoomLayout sets them again from the zoomed size.
void CEdgeMaskTab::SetScrollRanges() {
  const winui::Rect client = viewport_->GetClientRect();
  Bar(kHorizontalBar)->SetScrollInfo(0, std::max<int>(0, static_cast<int>(width_) - client.Width()), 1);
  Bar(kVerticalBar)->SetScrollInfo(0, std::max<int>(0, static_cast<int>(height_) - client.Height()), 1);
}

// Changes the editor to a new size while carrying over the painting, or the context's mask when
// draw_context_mask is true. It marks everything dirty but does not draw, so the caller has to
// follow with a redraw.
void CEdgeMaskTab::SetMaskSize(int64_t width, int64_t height, bool draw_context_mask) {
  const int64_t system = System();
  int64_t background = ZavBufferAllocColor(system, 3, width, height, ZAV_8U, kWorkAttribute, nullptr);
  int64_t display_buffer = ZavBufferAllocColor(system, 3, width, height, ZAV_8U, kDisplayAttribute, nullptr);
  if (background == 0 || display_buffer == 0) {
    // A size the system cannot hold leaves the mask as it was.
    FreeBuffer(background);
    FreeBuffer(display_buffer);
    return;
  }
  width_ = width;
  height_ = height;
  for (const int id : {kHorizontalBar, kVerticalBar}) Bar(id)->SetScrollPos(0);
  auto* brush = dynamic_cast<winui::Trackbar*>(Control(kBrush));
  brush->SetRange(kBrushMin, kBrushMax);
  brush->SetPos(kBrushStart);
  // The old contents move into the new buffers before the old ones are freed. The display likewise
  // gets the new buffer before the old one goes, so it never has a freed buffer selected.
  ZavBufferCopy(background_, background);
  ZavBufferCopy(display_buffer_, display_buffer);
  ZavDisplaySelectWindow(display_, display_buffer, reinterpret_cast<int64_t>(&draw_wnd_));
  FreeBuffer(background_);
  FreeBuffer(display_buffer_);
  background_ = background;
  display_buffer_ = display_buffer;
  // The existing painting encodes "not painted" as transparent_, so the display is given the same
  // colour again after the new buffer was selected. With another colour the unpainted area would
  // show.
  ZavDisplayControl(display_, ZAV_DISP_TRANSPARENT_COLOR, transparent_);
  ZavBufferCopy(background_, display_buffer_);
  ChooseOverlayColours();
  const int64_t overlay =
      AllocLikeBuffer(ZavDisplayInquire(display_, ZAV_DISP_OVERLAY_BUFFER, nullptr), transparent_, kWorkAttribute);
  // The painting has to be copied out of the old overlay_ before that is freed. The new one starts
  // out transparent, so pixels gained by a larger size are unpainted.
  ZavBufferCopy(overlay_, overlay);
  FreeBuffer(overlay_);
  overlay_ = overlay;
  int64_t mask_width = 0, mask_height = 0;
  // Without draw_context_mask both sizes stay 0 and the painting copied above is kept.
  if (draw_context_mask) InquireContextMask(mask_width, mask_height);
  if (mask_width > 0 && mask_height > 0) DrawContextMask(mask_width, mask_height, 0, 0);
  MarkWholeDirty();
  dirty_ = true;
  UpdateZoomLimits();
  SetScrollRanges();
}

void CEdgeMaskTab::PaintBrush(int64_t x, int64_t y, bool paint) {
  // Points outside the mask are dropped here, so callers can pass a converted mouse position
  // unchecked. It also leaves the dirty rectangle untouched.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The brush is a square with the point at its centre, so its side is odd: a setting of 15 gives
  // half = 7 and a side of 15, and 16 gives the same. A setting of 1 or 2 paints one pixel.
  const int64_t half = (dynamic_cast<winui::Trackbar*>(Control(kBrush))->GetPos() - 1) / 2;
  // The square is cut at the mask's edges, which keeps the child buffer inside its parent. With x
  // = 3 and half = 7 the columns run from 0 to 10, so it is 11 wide instead of 15.
  const int64_t left = std::max<int64_t>(0, x - half), top = std::max<int64_t>(0, y - half);
  const int64_t right = std::min(width_ - 1, x + half), bottom = std::min(height_ - 1, y + half);
  int64_t square = ZavBufferChild2d(overlay_, left, top, right - left + 1, bottom - top + 1, nullptr);
  ZavBufferClear(square, paint ? PaintColour() : transparent_);
  FreeBuffer(square);
  // The rectangle is replaced, not joined with an earlier one. Each stroke must therefore be
  // followed by RedrawMask before the next, as OnButton and OnMouseMove do, or the first square
  // would not reach the display.
  dirty_left_ = static_cast<int32_t>(left);
  dirty_top_ = static_cast<int32_t>(top);
  dirty_right_ = static_cast<int32_t>(right);
  dirty_bottom_ = static_cast<int32_t>(bottom);
  dirty_ = true;
}

void CEdgeMaskTab::RedrawMask() {
  if (!opened_ || display_ == 0 || overlay_ == 0) return;
  // LoadMaskBackground calls back into this method. The guard makes that inner call skip the test
  // for a changed image once; otherwise the two would call each other without end, because the
  // last_ fields are not updated until the inner call has returned.
  if (redraw_guard_) {
    redraw_guard_ = false;
  } else {
    winui::Button* show = Check(kShowImage);
    const bool has_display = HasDisplayRecord();
    // The check box follows the displayed image: it is cleared and disabled when the image goes
    // away, and enabled and ticked when one appears. While nothing changes, the user's own choice
    // stands.
    if (!has_display && show->IsWindowEnabled()) {
      show->SetCheck(0);
      show->EnableWindow(false);
    } else if (has_display && !show->IsWindowEnabled()) {
      show->EnableWindow(true);
      show->SetCheck(1);
    }
    // The background follows the image tab: a new image or another region brings it again.
    const InteractiveDialogState* state = GetInteractiveState();
    const void* display = has_display ? static_cast<const void*>(state->display) : nullptr;
    std::array<int64_t, 4> region{};
    const bool has_region = has_display && Region(region);
    // The region is compared just when there is one, since the array holds zeros otherwise. Losing
    // or gaining a region is caught by the flag.
    if (display != last_display_ || has_region != last_had_region_ || (has_region && region != last_region_)) {
      redraw_guard_ = true;
      LoadMaskBackground();
    }
    last_display_ = display;
    last_had_region_ = has_region;
    if (has_region) last_region_ = region;
  }
  // After a background reload the inner call has already drawn everything and dirty_ is false, so
  // the outer call ends here.
  if (!dirty_) return;
  // Puts the size in force into the edits. After a size whose buffers could not be allocated, this
  // brings back the old numbers.
  Control(kWidthEdit)->SetWindowText(Format(L"%d", width_));
  Control(kHeightEdit)->SetWindowText(Format(L"%d", height_));
  const int64_t shown = ZavDisplayInquire(display_, ZAV_DISP_OVERLAY_BUFFER, nullptr);
  if (clear_display_overlay_) {
    ZavBufferClear(shown, transparent_);
    clear_display_overlay_ = false;
  }
  if (copy_background_) ZavBufferCopy(background_, display_buffer_);
  const int64_t w = dirty_right_ - dirty_left_ + 1, h = dirty_bottom_ - dirty_top_ + 1;
  if (w > 0 && h > 0) {
    // Just the dirty rectangle is copied from the editor's painting to the display's overlay,
    // which keeps a brush stroke cheap on a large mask.
    int64_t from = ZavBufferChild2d(overlay_, dirty_left_, dirty_top_, w, h, nullptr);
    int64_t to = ZavBufferChild2d(shown, dirty_left_, dirty_top_, w, h, nullptr);
    ZavBufferCopy(from, to);
    FreeBuffer(from);
    FreeBuffer(to);
  }
  ShowPicture();
  // The rectangle goes back to the whole mask, so a later change that sets dirty_ without giving a
  // rectangle redraws everything.
  MarkWholeDirty();
  copy_background_ = false;
  dirty_ = false;
}

// Hands the display's picture to the drawing window: at the mask's resolution from zoom 1
// up (the window stretches it), at the zoomed size below; a brush stroke redraws only its
// square.
void CEdgeMaskTab::ShowPicture() {
  if (display_ == 0) return;
  // A mask of 640 x 480 at zoom 0.25 gives a picture of 160 x 120, while at zoom 4 it stays at 640
  // x 480. The lower bound of 1 keeps a narrow mask from vanishing.
  int64_t pw = zoom_ >= 1.0 ? width_ : std::max(1, Trunc(static_cast<double>(width_) * zoom_));
  int64_t ph = zoom_ >= 1.0 ? height_ : std::max(1, Trunc(static_cast<double>(height_) * zoom_));
  // Must be worked out before the sizes are cut to the limit below, as the cut would hide that the
  // mask was too large. A mask 5000 wide at zoom 1 is scaled into 4096.
  const bool scaled = pw > kPictureLimit || ph > kPictureLimit || zoom_ < 1.0;
  pw = std::min(pw, kPictureLimit);
  ph = std::min(ph, kPictureLimit);
  // A picture of another size cannot be updated in place, so it is rendered in full into new
  // pixels, whatever the dirty rectangle says.
  if (draw_wnd_.PixelWidth() != pw || draw_wnd_.PixelHeight() != ph) {
    std::vector<uint32_t> pixels(static_cast<size_t>(pw * ph));
    ZavDisplayRender(display_, pixels.data(), pw, ph, 0, 0, pw, ph);
    draw_wnd_.SetPixels(static_cast<int>(pw), static_cast<int>(ph), std::move(pixels));
    return;
  }
  // In a scaled picture the pixels no longer match those of the mask, so the dirty rectangle
  // cannot be used and all of it is rendered. At full resolution the rectangle applies directly;
  // the + 1 turns its inclusive corner into an exclusive one.
  if (scaled)
    ZavDisplayRender(display_, draw_wnd_.MutablePixels(), pw, ph, 0, 0, pw, ph);
  else
    ZavDisplayRender(display_, draw_wnd_.MutablePixels(), pw, ph, dirty_left_, dirty_top_, dirty_right_ + 1,
                     dirty_bottom_ + 1);
  draw_wnd_.PixelsChanged();
}

void CEdgeMaskTab::LoadMaskBackground() {
  if (HasDisplayRecord() && Check(kShowImage)->GetCheck() != 0) {
    const int64_t shown = GetInteractiveState()->image->displayed;
    int64_t child = 0;
    std::array<int64_t, 4> region{};
    if (Region(region)) {
      // The corner is clamped into the image first, then the size to what is left of it. For an
      // image 640 wide and a region from 600 to 700, left is 600 and the width min(101, 640 - 600)
      // = 40. Since left is at most 639, at least one column remains.
      const int64_t left = std::clamp<int64_t>(region[0], 0, Inquire(shown, ZAV_BUFFER_SIZE_X) - 1);
      const int64_t top = std::clamp<int64_t>(region[1], 0, Inquire(shown, ZAV_BUFFER_SIZE_Y) - 1);
      const int64_t w = std::clamp<int64_t>(region[2] - region[0] + 1, 1, Inquire(shown, ZAV_BUFFER_SIZE_X) - left);
      const int64_t h = std::clamp<int64_t>(region[3] - region[1] + 1, 1, Inquire(shown, ZAV_BUFFER_SIZE_Y) - top);
      child = ZavBufferChild2d(shown, left, top, w, h, nullptr);
    }
    const int64_t image = child != 0 ? child : shown;
    // The mask can be larger than the image, so the part that the copy does not cover must not
    // keep the previous background.
    ZavBufferClear(background_, 0.0);
    if (Inquire(image, ZAV_BUFFER_TYPE) == ZAV_1BIT) {
      // A set pixel of a one-bit image shows as 128.
      int64_t grey = ZavBufferAlloc2d(System(), Inquire(image, ZAV_BUFFER_SIZE_X), Inquire(image, ZAV_BUFFER_SIZE_Y),
                                      ZAV_8U, kWorkAttribute, nullptr);
      ZavBufferCopy(image, grey);
      ZavImArith(static_cast<double>(grey), 128.0, grey, ZAV_ARITH_MULT_CONST);
      ColourCopy(grey, background_);
      FreeBuffer(grey);
    } else {
      ColourCopy(image, background_);
    }
    FreeBuffer(child);
  } else {
    ZavBufferClear(background_, 0.0);
  }
  // Forces a redraw that also copies the background. The flags are reset afterwards because
  // RedrawMask can return before it reaches its own reset.
  dirty_ = copy_background_ = true;
  RedrawMask();
  dirty_ = copy_background_ = false;
}

void CEdgeMaskTab::UpdateZoomLayout() {
  if (zoom_ < 1.0) {
    Control(kZoomLabel)->SetWindowText(Format(L"1/%d", Trunc(1.0 / zoom_)));
    // Comparing doubles exactly works here because zoom_ starts at 1.0 and is just halved and
    // doubled, so its values are exact powers of two.
    if (zoom_ == 0.0625) Control(kZoomOut)->EnableWindow(false);
  } else {
    Control(kZoomLabel)->SetWindowText(Format(L"%d", Trunc(zoom_)));
    if (zoom_ == 16.0) Control(kZoomIn)->EnableWindow(false);
  }
  const int dw = std::max(1, Trunc(static_cast<double>(width_) * zoom_));
  const int dh = std::max(1, Trunc(static_cast<double>(height_) * zoom_));
  // The drawing window returns to the viewport's origin and the bars to 0 together, so a zoom
  // change or a new mask size starts at the top left corner.
  draw_wnd_.MoveWindow(winui::Rect{0, 0, dw, dh});
  const winui::Rect client = viewport_->GetClientRect();
  const auto set_bar = [](winui::ScrollBar* bar, int drawn, int shown) {
    bar->SetScrollPos(0);
    if (drawn < shown) {
      bar->EnableWindow(false);
    } else {
      // The limit is the part that does not fit: a picture 1280 wide in a viewport of 500 scrolls
      // from 0 to 780.
      bar->SetScrollInfo(0, drawn - shown, 1);
      bar->EnableWindow(true);
    }
  };
  set_bar(Bar(kHorizontalBar), dw, client.Width());
  set_bar(Bar(kVerticalBar), dh, client.Height());
  // The display takes reductions as negative whole factors, the reverse of the conversion in
  // UpdateZoomLimits: 0.25 becomes -4, and 2.0 stays 2.
  const int64_t factor = Trunc(zoom_ < 1.0 ? -1.0 / zoom_ : zoom_);
  ZavDisplayZoom(display_, factor, factor);
  ZavDisplayControl(display_, ZAV_DISP_UPDATE, kDefault);
  ShowPicture();
}

void CEdgeMaskTab::ZoomOut() {
  // The test looks one step ahead: at 0.0625 the next step would be 0.03125, which a limit of
  // 0.0625 refuses. The button is then disabled, and a successful step the other way enables it
  // again.
  if (zoom_ / 2.0 < min_zoom_) {
    Control(kZoomOut)->EnableWindow(false);
    return;
  }
  zoom_ /= 2.0;
  Control(kZoomIn)->EnableWindow(true);
  UpdateZoomLayout();
}

void CEdgeMaskTab::ZoomIn() {
  // The mirror of ZoomOut. The limit comes from the display, so the button may be disabled here at
  // a zoom other than the 16 that UpdateZoomLayout tests for.
  if (zoom_ * 2.0 > static_cast<double>(max_zoom_)) {
    Control(kZoomIn)->EnableWindow(false);
    return;
  }
  zoom_ *= 2.0;
  Control(kZoomOut)->EnableWindow(true);
  UpdateZoomLayout();
}

void CEdgeMaskTab::ZoomOne() {
  zoom_ = 1.0;
  Control(kZoomIn)->EnableWindow(true);
  Control(kZoomOut)->EnableWindow(true);
  UpdateZoomLayout();
}

void CEdgeMaskTab::OnScroll(bool vertical, int code, int track) {
  winui::ScrollBar* bar = Bar(vertical ? kVerticalBar : kHorizontalBar);
  // Positions count screen pixels. At zoom 4 a line is 4, one mask pixel, and a page is 64,
  // sixteen mask pixels; below zoom 1 a line stays at 1 so that the arrows still move.
  const int line = Trunc(std::max(zoom_, 1.0)), page = Trunc(zoom_ * 16.0);
  const int pos = bar->GetScrollPos();
  int next = pos;
  switch (code) {
    case winui::SB_LINEUP: next = std::max(0, pos - line); break;
    case winui::SB_PAGEUP: next = std::max(0, pos - page); break;
    case winui::SB_LINEDOWN: next = std::min(bar->Limit(), pos + line); break;
    case winui::SB_PAGEDOWN: next = std::min(bar->Limit(), pos + page); break;
    case winui::SB_THUMBTRACK: next = std::clamp(track, 0, bar->Limit()); break;
    // Other scroll codes, such as the end of a scroll, leave the window and the bar where they
    // are.
    default: return;
  }
  const winui::Rect at = draw_wnd_.GetWindowRect();
  // Scrolling moves the whole drawing window inside the viewport: position 100 puts its left or
  // top edge at -100. The mouse code reads the scroll offset back from this rectangle.
  draw_wnd_.MoveWindow(vertical ? winui::Rect{at.left, -next, at.right, -next + at.Height()}
                                : winui::Rect{-next, at.top, -next + at.Width(), at.bottom});
  bar->SetScrollPos(next);
}

void CEdgeMaskTab::OnButton(bool left, bool down, int x, int y) {
  if (down) {
    (left ? left_held_ : right_held_) = true;
    paint_mode_ = left;
    if (winui::GetCapture() == nullptr) winui::SetCapture(this);
    const winui::Rect port = viewport_->GetWindowRect();
    if (x < port.left || x > port.right || y < port.top || y > port.bottom) return;
    const winui::Rect at = draw_wnd_.GetWindowRect();
    // The point is in this view's coordinates and the drawing window's edge in the viewport's, so
    // both offsets are taken off. With port.left = 8, at.left = -100 and x = 108, dx is 200, which
    // at zoom 2 is mask column 100.
    const double dx = x - (port.left + at.left), dy = y - (port.top + at.top);
    PaintBrush(Trunc(dx / zoom_), Trunc(dy / zoom_), left);
    RedrawMask();
    return;
  }
  (left ? left_held_ : right_held_) = false;
  // When one button goes up while the other is still held, the mode passes to the held one:
  // releasing left with right down switches to erasing. The capture is kept until both are up, so
  // the remaining drag is not lost.
  if (left ? right_held_ : left_held_)
    paint_mode_ = !left;
  else if (winui::GetCapture() == this)
    winui::ReleaseCapture();
}

void CEdgeMaskTab::OnMouseMove(int x, int y) {
  const winui::Rect port = viewport_->GetWindowRect();
  if (x < port.left || x > port.right || y < port.top || y > port.bottom) return;
  const winui::Rect at = draw_wnd_.GetWindowRect();
  const double fx = (x - (port.left + at.left)) / zoom_, fy = (y - (port.top + at.top)) / zoom_;
  wchar_t text[96];
  // Above zoom 1 a mask pixel covers several screen pixels, so fractions are shown. The 0.5 makes
  // a pixel's centre read as its index: fx = 3.5 is shown as 3.00. Painting uses the unshifted
  // value.
  if (zoom_ <= 1.0)
    std::swprintf(text, 96, L"x: %d   y: %d", Trunc(fx), Trunc(fy));
  else
    std::swprintf(text, 96, L"x: %.2f   y: %.2f", fx - 0.5, fy - 0.5);
  Control(kPosition)->SetWindowText(text);
  // Both the held flag and the mode must agree, so with both buttons down just the one pressed
  // last takes effect.
  if (left_held_ && paint_mode_) {
    PaintBrush(Trunc(fx), Trunc(fy), true);
    RedrawMask();
  } else if (right_held_ && !paint_mode_) {
    PaintBrush(Trunc(fx), Trunc(fy), false);
    RedrawMask();
  }
}

winui::LRESULT CEdgeMaskTab::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  if (!opened_) return CToolTipFormView::WindowProc(message, wparam, lparam);
  const int x = winui::PointX(lparam), y = winui::PointY(lparam);
  switch (message) {
    // Painting is also the moment when the editor notices a new image or region, as RedrawMask
    // checks for these before it looks at dirty_.
    case winui::WM_PAINT: RedrawMask(); return 0;
    case winui::WM_LBUTTONDOWN: OnButton(true, true, x, y); return 0;
    case winui::WM_LBUTTONUP: OnButton(true, false, x, y); return 0;
    case winui::WM_RBUTTONDOWN: OnButton(false, true, x, y); return 0;
    case winui::WM_RBUTTONUP: OnButton(false, false, x, y); return 0;
    case winui::WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
    case winui::WM_HSCROLL:
    case winui::WM_VSCROLL: {
      winui::ScrollRequest request;
      if (winui::ReadScrollRequest(this, message, wparam, lparam, kHorizontalBar, kVerticalBar, &request))
        OnScroll(request.vertical, request.code, request.track);
      // The base class gets the scroll message as well, whether or not it came from one of the
      // editor's two bars.
      return CToolTipFormView::WindowProc(message, wparam, lparam);
    }
    default: return CToolTipFormView::WindowProc(message, wparam, lparam);
  }
}

bool CEdgeMaskTab::OnCommand(int id, int code) {
  // Other notifications, such as those from the edits while typing, go to the base class; a typed
  // size takes effect with the Set button.
  if (!opened_ || code != winui::BN_CLICKED) return CToolTipFormView::OnCommand(id, code);
  switch (id) {
    case kSetSize: SetSizeFromEdits(); return true;
    case kDisk: LoadMaskFromDisk(); return true;
    case kClipboard: LoadMaskFromClipboard(); return true;
    case kShowImage: LoadMaskBackground(); return true;
    case kDilate: RunMorphology(ZAV_MORPH_DILATE); return true;
    case kErode: RunMorphology(ZAV_MORPH_ERODE); return true;
    case kNegate: Negate(); return true;
    case kApply: ApplyMask(); return true;
    case kClear: ClearMask(); return true;
    case kRollback: Rollback(); return true;
    case kZoomIn: ZoomIn(); return true;
    case kZoomOut: ZoomOut(); return true;
    case kZoomOne: ZoomOne(); return true;
    default: return CToolTipFormView::OnCommand(id, code);
  }
}

void CEdgeMaskTab::SetSizeFromEdits() {
  const auto read = [this](int id) {
    const std::wstring text = Control(id)->GetWindowText();
    // Text that does not start with a number parses as 0 and is refused, and a fraction is cut, so
    // "12.7" gives 12. Comparing as a double before the cast keeps huge values and NaN away from
    // the integer conversion.
    const double value = std::wcstod(text.c_str(), nullptr);
    // Sizes beyond what a buffer can hold are refused as a size of 0 is.
    return value >= 1.0 && value < 1048576.0 ? static_cast<int64_t>(value) : int64_t{0};
  };
  const int64_t width = read(kWidthEdit), height = read(kHeightEdit);
  if (width <= 0 || height <= 0) return;
  dirty_ = true;
  SetMaskSize(width, height, false);
  // SetMaskSize allocates new buffers, so the image has to be loaded into the background again,
  // and the window and scroll bars then need the new size.
  LoadMaskBackground();
  UpdateZoomLayout();
  const int64_t copy = ZavBufferAllocColor(System(), 3, width_, height_, ZAV_8U, kDisplayAttribute, nullptr);
  if (copy != 0) {
    ZavBufferCopy(display_buffer_, copy);
    // The copy is selected before the old buffer is freed, so the display has a live buffer
    // throughout. If the copy cannot be allocated, the current buffer stays in use.
    ZavDisplaySelectWindow(display_, copy, reinterpret_cast<int64_t>(&draw_wnd_));
    FreeBuffer(display_buffer_);
    display_buffer_ = copy;
  }
  RedrawMask();
}

void CEdgeMaskTab::RunMorphology(int64_t operation) {
  int64_t painted = PaintedImage();
  int64_t result = AllocLikeBuffer(painted, 0.0, 0);
  int64_t element = ZavBufferAlloc2d(System(), 3, 3, ZAV_32U, kElementAttribute, nullptr);
  ZavBufferClear(element, 1.0);
  ZavBufferControl(element, ZAV_KERNEL_BORDER_MODE, ZAV_BORDER_CONSTANT);
  ZavBufferControl(element, ZAV_KERNEL_BORDER_VALUE, 0.0);
  // The result goes to a separate buffer, since the operation reads neighbouring pixels that must
  // still have their old values. Beyond the mask's edge it sees the constant 0 set above.
  ZavImMorphology(painted, result, element, operation, 1, ZAV_MORPH_GREYSCALE);
  OverlayFromPainted(result);
  FreeBuffer(element);
  FreeBuffer(result);
  FreeBuffer(painted);
  RedrawAfterChange();
}

// After a change of the whole painting: the display's overlay is cleared and filled again.
void CEdgeMaskTab::RedrawAfterChange() {
  MarkWholeDirty();
  dirty_ = clear_display_overlay_ = true;
  RedrawMask();
}

void CEdgeMaskTab::Negate() {
  int64_t painted = PaintedImage();
  // PaintedImage gives pixels that are either 0 or the full value, so the bitwise complement swaps
  // painted and unpainted exactly. On in-between values it would leave non-zero pixels that count
  // as painted again.
  ZavImArith(static_cast<double>(painted), 0.0, painted, ZAV_ARITH_NOT);
  OverlayFromPainted(painted);
  FreeBuffer(painted);
  RedrawAfterChange();
}

// Empties the editor's painting alone. The context keeps its mask until ApplyMask runs, so
// Rollback can still bring it back.
void CEdgeMaskTab::ClearMask() {
  ZavBufferClear(overlay_, transparent_);
  RedrawAfterChange();
}

void CEdgeMaskTab::Rollback() {
  int64_t mask_width = 0, mask_height = 0;
  InquireContextMask(mask_width, mask_height);
  if (mask_width == 0 && mask_height == 0) {
    ZavBufferClear(overlay_, transparent_);
  } else {
    // The editor keeps its size: the part of a larger mask that fits.
    ZavBufferClear(overlay_, transparent_);
    // For a context mask of 800 x 600 in an editor of 640 x 480 the child is 640 x 480 and the
    // rest of the mask is cut. A smaller mask leaves the remaining area transparent.
    DrawContextMask(width_, height_, std::max<int64_t>(1, std::min(mask_width, width_)),
                    std::max<int64_t>(1, std::min(mask_height, height_)));
  }
  RedrawAfterChange();
}

// The one place where the painting reaches the context; the other tools change just overlay_. It
// is called by the Apply button, by CEdgeMask::OnOK and by OnDestroyWindow.
void CEdgeMaskTab::ApplyMask() {
  if (overlay_ == 0) return;
  int64_t mask = ZavBufferAlloc2d(System(), Inquire(overlay_, ZAV_BUFFER_SIZE_X), Inquire(overlay_, ZAV_BUFFER_SIZE_Y),
                                  ZAV_1BIT, kDisplayAttribute, nullptr);
  if (mask == 0) return;
  ZavBufferClear(mask, 1.0);
  // Pixels of the transparent colour become 0 in the one-bit mask and painted ones stay non-zero,
  // so the count of non-zero pixels below tells whether anything is painted.
  ZavImClip(overlay_, mask, ZAV_COND_EQUAL, transparent_, 0.0, 0.0, 0.0);
  const int64_t count = ZavImAllocStatistics(System(), 1, ZAV_STAT_INTEGER, nullptr);
  ZavImStatistics(mask, count, ZAV_STAT_NON_ZERO);
  int32_t painted = 0;
  ZavImGetStatistics(count, 0, &painted);
  ZavImFreeStatistics(count);
  // No painted pixel removes the context's mask.
  ZedgeMask(context_, painted != 0 ? mask : 0, Z_DEFAULT);
  FreeBuffer(mask);
}

// Makes an image of any band count the new painting and gives the editor its size. The caller
// keeps ownership of the image and must redraw afterwards.
void CEdgeMaskTab::TakeMaskImage(int64_t image) {
  const int64_t w = Inquire(image, ZAV_BUFFER_SIZE_X), h = Inquire(image, ZAV_BUFFER_SIZE_Y);
  int64_t colour = ZavBufferAllocColor(System(), 3, w, h, ZAV_8U, kWorkAttribute, nullptr);
  if (colour == 0) return;
  ColourCopy(image, colour);
  // The new painting is prepared before SetMaskSize and copied after it, because SetMaskSize fills
  // overlay_ with the old painting or the context's mask and would overwrite an earlier copy.
  int64_t built = OverlayFromBinary(colour);
  SetMaskSize(w, h, true);
  // SetMaskSize keeps the old size when it cannot allocate the new one. The test then leaves the
  // old painting in place instead of mixing in an image of another size.
  if (width_ == w && height_ == h) ZavBufferCopy(built, overlay_);
  FreeBuffer(built);
  FreeBuffer(colour);
}

void CEdgeMaskTab::LoadMaskFromDisk() {
  winui::FileDialog chooser(true, L"zim", L"",
                            winui::OFN_HIDEREADONLY | winui::OFN_OVERWRITEPROMPT | winui::OFN_PATHMUSTEXIST,
                            kMaskFileFilter, this);
  if (chooser.DoModal() != winui::IDOK) return;
  std::string path;
  if (!WideToUtf8(chooser.GetPathName().c_str(), path)) return;
  // A file the core cannot read changes nothing (the core reports it).
  int64_t image = ZavBufferRestore(path.c_str(), System());
  if (image == 0) return;
  TakeMaskImage(image);
  FreeBuffer(image);
  // Each accepted zoom step runs UpdateZoomLayout, which fits the drawing window and the scroll
  // bars to the new mask size. When both steps are accepted the zoom ends where it began.
  ZoomOut();
  ZoomIn();
  RedrawMask();
}

void CEdgeMaskTab::LoadMaskFromClipboard() {
  const std::optional<ClipboardImage> image = ReadClipboardMaskImage();
  if (!image) {
    winui::MessageBox(L"Unsupported image format", winui::MB_OK);
    return;
  }
  const int64_t w = image->width, h = image->height;
  int64_t source = 0;
  if (image->from_bitmap) {
    // Blue, green, red bytes per pixel into red, green, blue planes.
    source = ZavBufferAllocColor(System(), 3, w, h, ZAV_8U, kWorkAttribute, nullptr);
    if (source == 0) return;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint8_t> planes(count * 3);
    // Rows are taken as tightly packed, with no padding. With two pixels, pixel 1 has its bytes at
    // 3, 4 and 5: byte 5 (red) goes to planes[1], byte 4 (green) to planes[3] and byte 3 (blue) to
    // planes[5].
    for (size_t i = 0; i < count; ++i) {
      planes[i] = image->pixels[3 * i + 2];
      planes[count + i] = image->pixels[3 * i + 1];
      planes[2 * count + i] = image->pixels[3 * i];
    }
    ZavBufferPutBlock(source, planes.data(), ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  } else {
    // The other clipboard format brings its own band count and depth, and its pixels are passed on
    // without reordering.
    source = ZavBufferAllocColor(System(), image->bands, w, h, image->depth, kWorkAttribute, nullptr);
    if (source == 0) return;
    ZavBufferPutBlock(source, image->pixels.data(), ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  }
  TakeMaskImage(source);
  FreeBuffer(source);
  RedrawMask();
}

void CEdgeMaskTab::OnDestroyWindow() {
  // In the "Edge Mask" dialog of ZedgeMask the painting goes to the context when the host
  // closed with OK.
  const InteractiveDialogState* state = GetInteractiveState();
  // Applying has to come before FreeBuffers, because it reads overlay_. The host's result is
  // consulted just once the host has ended, and a result other than OK leaves the context's mask
  // as it was.
  if (apply_on_destroy && opened_ && state != nullptr && state->host != nullptr && state->host->Ended() &&
      state->host->ModalResult() == winui::IDOK)
    ApplyMask();
  // A window destroyed in the middle of a drag must give up the mouse first, or the capture would
  // still point to it.
  if (winui::GetCapture() == this) winui::ReleaseCapture();
  FreeBuffers();
  CToolTipFormView::OnDestroyWindow();
}

// ---- The modal dialog ----

CEdgeMask::CEdgeMask(CDoc* document) : winui::Dialog(kTemplate), document_(document) { RegisterDialogTemplates(); }

bool CEdgeMask::OnInitDialog() {
  // The template's size is in dialog units, so it is mapped to pixels before the frame and the
  // view are created with it. Without a registered template the size stays empty.
  const winui::FormTemplate* form = winui::FindTemplate(CEdgeMaskTab::kTemplate);
  const winui::Rect size = form != nullptr ? winui::MapDialogRect(0, 0, form->cx, form->cy) : winui::Rect{};
  auto* frame = new CPageFrameWnd();
  frame->CreateWindowAt(this, 0, size, true);
  view_ = new CEdgeMaskTab();
  const winui::CreateContext context{document_, frame};
  view_->CreateForm(frame, CEdgeMaskTab::kTemplate, size, true, context);
  view_->SetScaleToFitSize(size.Width(), size.Height());
  frame->InitialUpdateFrame();
  SetTitle(L"Edge Mask");
  // This dialog applies the mask itself in OnOK, so the view must not do it a second time, or
  // after a Cancel, when it is destroyed.
  view_->apply_on_destroy = false;
  return true;
}

// The mask is applied before EndDialog, while the view and its buffers still exist. Cancel does
// not come through here, so closing that way does not apply the painting.
void CEdgeMask::OnOK() {
  if (view_ != nullptr) view_->ApplyMask();
  EndDialog(winui::IDOK);
}

// ---- Templates ----

void RegisterMaskEditorTemplates() {
  using winui::ControlSpec;
  using winui::Kind;
  // The id of -1 marks a control that the code does not look up or handle; labels get it too
  // unless they are given an id.
  const auto group = [](const wchar_t* text, int x, int y, int cx, int cy) {
    return ControlSpec{Kind::GroupBox, -1, text, x, y, cx, cy};
  };
  const auto button = [](int id, const wchar_t* text, int x, int y, int cx) {
    return ControlSpec{Kind::Button, id, text, x, y, cx, 12};
  };
  const auto label = [](const wchar_t* text, int x, int y, int cx, int id = -1) {
    return ControlSpec{Kind::Static, id, text, x, y, cx, 8};
  };
  // OnInitialUpdate looks up the viewport, both bars, the size edits, the brush, the check box,
  // the zoom controls and the position field by these ids. Dropping one of them from the list
  // leaves the editor inactive.
  winui::RegisterTemplate(
      winui::FormTemplate{CEdgeMaskTab::kTemplate,
                          342,
                          165,
                          L"",
                          {ControlSpec{Kind::Static, CEdgeMaskTab::kViewport, L"", 4, 4, 226, 134},
                           ControlSpec{Kind::ScrollBar, CEdgeMaskTab::kVerticalBar, L"", 231, 4, 8, 134},
                           ControlSpec{Kind::ScrollBar, CEdgeMaskTab::kHorizontalBar, L"", 4, 139, 226, 8},
                           label(L"Zoom:", 4, 152, 22),
                           label(L"1", 27, 152, 20, CEdgeMaskTab::kZoomLabel),
                           button(CEdgeMaskTab::kZoomIn, L"+", 48, 150, 16),
                           button(CEdgeMaskTab::kZoomOut, L"-", 66, 150, 16),
                           button(CEdgeMaskTab::kZoomOne, L"1:1", 84, 150, 20),
                           ControlSpec{Kind::Edit, CEdgeMaskTab::kPosition, L"", 110, 150, 120, 12},
                           group(L"Mask Size", 244, 2, 94, 30),
                           label(L"X:", 248, 15, 8),
                           ControlSpec{Kind::Edit, CEdgeMaskTab::kWidthEdit, L"", 256, 13, 26, 12},
                           label(L"Y:", 285, 15, 8),
                           ControlSpec{Kind::Edit, CEdgeMaskTab::kHeightEdit, L"", 293, 13, 26, 12},
                           button(CEdgeMaskTab::kSetSize, L"Set", 321, 13, 15),
                           group(L"Brush Size", 244, 34, 94, 24),
                           ControlSpec{Kind::Trackbar, CEdgeMaskTab::kBrush, L"", 248, 43, 86, 12},
                           group(L"Load Mask From", 244, 60, 94, 24),
                           button(CEdgeMaskTab::kDisk, L"Disk...", 248, 69, 41),
                           button(CEdgeMaskTab::kClipboard, L"Clipboard", 293, 69, 41),
                           group(L"Display Options", 244, 86, 94, 22),
                           ControlSpec{Kind::CheckBox, CEdgeMaskTab::kShowImage, L"Show Image", 248, 95, 86, 10},
                           group(L"Operations", 244, 110, 94, 24),
                           button(CEdgeMaskTab::kDilate, L"Dilate", 248, 119, 27),
                           button(CEdgeMaskTab::kErode, L"Erode", 277, 119, 27),
                           button(CEdgeMaskTab::kNegate, L"Negate", 306, 119, 28),
                           group(L"Advanced Operations", 244, 136, 94, 26),
                           button(CEdgeMaskTab::kApply, L"Apply", 248, 146, 27),
                           button(CEdgeMaskTab::kClear, L"Clear", 277, 146, 27),
                           button(CEdgeMaskTab::kRollback, L"Rollback", 306, 146, 28)}});
  // The editor is not listed here, as OnInitDialog creates it at run time. Its form is 342 units
  // wide, so the two buttons start at x = 342, just to the right of it.
  winui::RegisterTemplate(
      winui::FormTemplate{CEdgeMask::kTemplate,
                          399,
                          166,
                          L"Edge Mask",
                          {ControlSpec{Kind::Button, winui::IDOK, L"OK", 342, 7, 50, 14},
                           ControlSpec{Kind::Button, winui::IDCANCEL, L"Cancel", 342, 24, 50, 14}}});
}

// Returns a new view without creating its window. Unlike CEdgeMask it leaves apply_on_destroy at
// its initial value, which OnDestroyWindow reads to decide whether closing the host with OK
// applies the mask.
winui::FormView* MakeMaskPage() { return new CEdgeMaskTab(); }

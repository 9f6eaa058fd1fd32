// The image tab. The image window is a child of the image frame (at (3, 3) in the view) with
// the zoomed image's size; mouse points reach the view and are converted to image-window
// pixels, the region lives in those pixels.
#include "dialogs/image_tab.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "dialogs/dialog_host.h"
#include "dialogs/dialog_templates.h"
#include "framework/text_encoding.h"
#include "platform/core/zav_core.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

// Shows an 8-bit copy of an image in a child window, zooms and scrolls it, reads out the pixel
// under the pointer and tracks a rectangle dragged over it. ShowImage drops the previous image,
// builds a source, a displayed copy and an overlay, and publishes records of them in the dialog
// state; RefreshImageWindow merges the copy and the overlay into window pixels. Mouse messages
// enter through WindowProc, become zoomed-image pixels and feed the region tracker, whose bounds
// are divided by the zoom to give image pixels. The tab owns the buffers, while the dialog state
// holds plain pointers to its records, so ReleaseImage has to clear those pointers before the
// records go.
constexpr double kMaxZoom = 16.0;
constexpr double kMinZoom = 0.0625;
// Black in every band.
constexpr double kBlack = 0.0;
// The last value the readout read, shared by every image tab.
uint8_t g_last_pixel = 0;

// Cuts toward zero, so 2.9 gives 2 and -0.5 gives 0; the region, layout and readout arithmetic
// relies on this rounding.
int Trunc(double value) { return static_cast<int>(value); }

// The image tab shows and calculates on 8-bit copies: a 16-bit file is brought to 8 bits by
// its largest sample (so that 12-bit data is not shown dark, nor anything saturated white).
// Answers a new buffer, or 0 when the image is not 16-bit or no buffer can be had.
ZavId EightBitCopyOfDeepImage(ZavId image, int64_t system) {
  // Anything but unsigned 16-bit answers 0, which tells LoadImageFile to show the loaded buffer
  // itself.
  if (ZavBufferInquire(image, ZAV_BUFFER_TYPE, nullptr) != ZAV_16U) return 0;
  const int64_t bands = ZavBufferInquire(image, ZAV_BUFFER_BANDS, nullptr);
  const int64_t width = ZavBufferInquire(image, ZAV_BUFFER_SIZE_X, nullptr);
  const int64_t height = ZavBufferInquire(image, ZAV_BUFFER_SIZE_Y, nullptr);
  const ZavId copy = ZavBufferAllocColor(system, bands, width, height, ZAV_8U, 0x14, nullptr);
  if (copy == 0) return 0;
  std::vector<uint16_t> deep(static_cast<size_t>(bands * width * height));
  ZavBufferGetBlock(image, deep.data(), 0, ZAV_ALL_BANDS);
  // The floor of 1 keeps the division below defined for an image that is zero throughout.
  const uint32_t largest = std::max<uint32_t>(1, *std::max_element(deep.begin(), deep.end()));
  std::vector<uint8_t> shallow(deep.size());
  // Adding half the divisor rounds to nearest: with a largest sample of 4095, 4095 becomes 255 and
  // 2048 becomes (522240 + 2047) / 4095 = 128. The product stays within 32 bits, since 255 * 65535
  // is about 16.7 million.
  for (size_t i = 0; i < deep.size(); ++i) shallow[i] = static_cast<uint8_t>((255u * deep[i] + largest / 2) / largest);
  ZavBufferPutBlock(copy, shallow.data(), 0, ZAV_ALL_BANDS);
  return copy;
}

}  // namespace

std::wstring ZoomLabelText(double zoom) {
  wchar_t text[32];
  // Zooms are powers of two, which doubles hold exactly, so 1 / 0.125 is exactly 8 and truncation
  // loses nothing.
  if (zoom >= 1.0)
    std::swprintf(text, 32, L"Zoom: %d", Trunc(zoom));
  else
    std::swprintf(text, 32, L"Zoom: 1/%d", Trunc(1.0 / zoom));
  return text;
}

std::wstring ImageReadoutText(double fx, double fy, int value, double zoom) {
  wchar_t text[96];
  // Above zoom 1 an image pixel spans several window pixels, so the fraction means something:
  // window pixel 10 at zoom 4 reads 2.50. At 1 and below whole pixels are shown.
  if (zoom > 1.0)
    std::swprintf(text, 96, L" x: %.2f   y: %.2f   I:%d", fx, fy, value);
  else
    std::swprintf(text, 96, L" x: %d   y: %d    I:%d", Trunc(fx), Trunc(fy), value);
  return text;
}

std::wstring FileNameOfPath(const std::wstring& path) {
  // The last separator of either kind counts; a path that ends in one gives an empty name.
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring ImageNameOfFile(const std::wstring& file_name) {
  // The first dot ends the name, so "scan.01.png" gives "scan" and ".png" gives an empty name.
  const size_t dot = file_name.find(L'.');
  return dot == std::wstring::npos ? std::wstring() : file_name.substr(0, dot);
}

// ---- Region ----

double RegionTracker::Now() const {
  if (clock) return clock();
  double seconds = 0.0;
  ZavTimer(0, ZAV_TIMER_READ, &seconds);
  return seconds;
}

// Starts as a single point at the anchor and counts as kept at once, so that the outline shows
// during the drag. The zoom and image size are remembered because ClampRegion needs them until
// EndRegion, which also measures the drag from the start time taken here.
void RegionTracker::BeginRegion(int x, int y, double zoom, int64_t width, int64_t height) {
  drag_zoom_ = zoom;
  width_ = width;
  height_ = height;
  left = right = x;
  top = bottom = y;
  anchor_x_ = last_x = x;
  anchor_y_ = last_y = y;
  dragging = true;
  kept = true;
  start_time_ = Now();
}

void RegionTracker::MoveRegion(int x, int y) {
  if (dragging) {
    // Taking the smaller and larger of anchor and pointer lets the drag cross the anchor in either
    // direction while left stays at or before right, until the clamp.
    left = std::min(anchor_x_, x);
    right = std::max(anchor_x_, x);
    top = std::min(anchor_y_, y);
    bottom = std::max(anchor_y_, y);
    ClampRegion();
    kept = true;
  }
  // The last point is noted as given, before any clamping; OnLButtonUp ends the drag with it.
  last_x = x;
  last_y = y;
}

void RegionTracker::EndRegion(int x, int y) {
  if (!dragging) return;
  // Only the side away from the anchor is replaced; the opposite side keeps what BeginRegion or
  // the last MoveRegion left there.
  if (x < anchor_x_)
    left = x;
  else
    right = x;
  if (y < anchor_y_)
    top = y;
  else
    bottom = y;
  dragging = false;
  // Must come before the zoom and size are zeroed below: with them at 0 the right and bottom
  // limits would be -1.
  ClampRegion();
  const double z = drag_zoom_;
  // Sizes are differences of whole image pixels, so a drag inside one pixel measures 0 whatever
  // the zoom.
  const int w = Trunc(right / z) - Trunc(left / z);
  const int h = Trunc(bottom / z) - Trunc(top / z);
  // A short, small drag is taken for a click and dropped. At zoom 2, a drag from (0, 0) to (40,
  // 20) measures 20 by 10, and 200 reaches 100, so it is kept at once; 10 by 9 gives 90 and is
  // kept only if the button was held for half a second.
  if (w >= 0 && h >= 0) kept = Now() - start_time_ >= 0.5 || w * h >= 100;
  drag_zoom_ = 0.0;
  width_ = height_ = 0;
}

void RegionTracker::ClampRegion() {
  left = std::max(left, 0.0);
  top = std::max(top, 0.0);
  // Bounds are inclusive, hence the -1: an image 100 wide at zoom 0.5 is 50 window pixels wide and
  // right stops at 49.
  right = std::min(right, static_cast<double>(Trunc(static_cast<double>(width_) * drag_zoom_) - 1));
  bottom = std::min(bottom, static_cast<double>(Trunc(static_cast<double>(height_) * drag_zoom_) - 1));
}

winui::Rect RegionTracker::DrawnRect(double zoom) const {
  // Both edges snap to image pixels, the high one to the end of its pixel. At zoom 4, left 5 lies
  // in pixel 1 and draws from 4, while right 10 lies in pixel 2 and draws to (2 + 1) * 4 = 12.
  const auto low = [zoom](double v) { return Trunc(Trunc(v / zoom) * zoom); };
  const auto high = [zoom](double v) { return Trunc((Trunc(v / zoom) + 1) * zoom); };
  return winui::Rect{low(left), low(top), high(right), high(bottom)};
}

void RegionTracker::ResetRegion() {
  // Assigning a fresh tracker would also drop a clock that was set from outside, so it is carried
  // over.
  const std::function<double()> keep = clock;
  *this = RegionTracker();
  clock = keep;
}

// The bounds are doubles so that zooming out and in again loses nothing: right 7 at zoom 1 becomes
// 3.5 at zoom 0.5, and 3.5 / 0.5 is pixel 7 still.
void RegionTracker::Rescale(double factor) {
  left *= factor;
  right *= factor;
  top *= factor;
  bottom *= factor;
}

// ---- The tab ----

CTabImage::~CTabImage() { ReleaseImage(); }

void CTabImage::OnInitialUpdate() {
  initialised_ = true;
  // An image loaded before this first update keeps its zoom buttons and scroll bars.
  if (image_window_ == nullptr) {
    // With no image there is nothing to zoom or scroll; ShowImage enables the buttons later, and
    // UpdateImageScrollBars the bars when the image outgrows the frame.
    for (const int id : {kZoomIn, kZoomOut, kVerticalBar, kHorizontalBar}) {
      if (winui::Wnd* control = Control(id)) control->EnableWindow(false);
    }
  }
  LayoutImageTab();
  if (auto* in = dynamic_cast<winui::Button*>(Control(kZoomIn))) in->SetImage(kZoomInIcon);
  if (auto* out = dynamic_cast<winui::Button*>(Control(kZoomOut))) out->SetImage(kZoomOutIcon);
}

winui::LRESULT CTabImage::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  // Unpacked for every message, but a point only for the mouse messages; the other cases ignore
  // it.
  const int x = winui::PointX(lparam), y = winui::PointY(lparam);
  switch (message) {
    case winui::WM_SIZE: LayoutImageTab(); return 0;
    // The pointer over the tab (the image and its frame leave it to the tab).
    case winui::WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
    case winui::WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
    case winui::WM_LBUTTONUP: OnLButtonUp(x, y); return 0;
    case winui::WM_HSCROLL:
    case winui::WM_VSCROLL: {
      winui::ScrollRequest request;
      // A scroll message that yields no request for the tab's two bars is still answered as
      // handled.
      if (winui::ReadScrollRequest(this, message, wparam, lparam, kHorizontalBar, kVerticalBar, &request))
        OnScroll(request.vertical, request.code, request.track);
      return 0;
    }
    default: return winui::FormView::WindowProc(message, wparam, lparam);
  }
}

void CTabImage::LayoutImageTab() {
  winui::Wnd *frame = Control(kFrame), *vbar = Control(kVerticalBar), *hbar = Control(kHorizontalBar);
  winui::Wnd *label = Control(kZoomLabel), *readout = Control(kReadout), *name = Control(kFileName);
  winui::Wnd *in = Control(kZoomIn), *out = Control(kZoomOut);
  // Nothing moves unless all eight controls exist, so a size message that arrives before them
  // changes nothing.
  if (frame == nullptr || vbar == nullptr || hbar == nullptr || label == nullptr || readout == nullptr ||
      name == nullptr || in == nullptr || out == nullptr)
    return;
  const winui::Rect c = GetClientRect();
  // The bars' thickness and the sizes of label, readout and buttons are taken from the controls as
  // they stand; only the frame, the bars' lengths and the name label stretch with the tab.
  const winui::Rect v = vbar->GetWindowRect(), h = hbar->GetWindowRect(), z = label->GetWindowRect();
  const winui::Rect r = readout->GetWindowRect(), b = out->GetWindowRect();
  const auto place = [](winui::Wnd* w, int x, int y, int cx, int cy) {
    w->MoveWindow(winui::Rect{x, y, x + cx, y + cy});
  };
  // In a 400 by 300 tab with 16-pixel bars and a label 20 high, a is 384 and bottom 264: the frame
  // spans 3 to 381 across and 3 to 258 down, the bars adjoin it there, and the text row starts at
  // 277, leaving 3 pixels below a 20-high label.
  const int a = c.Width() - v.Width();
  const int bottom = c.Height() - z.Height() - h.Height();
  place(frame, 3, 3, a - 6, bottom - 9);
  place(vbar, a - 3, 3, v.Width(), bottom - 9);
  place(hbar, 3, bottom - 6, a - 6, h.Height());
  const int y = bottom + h.Height() - 3;
  place(readout, 3, y, r.Width(), r.Height());
  // The row is worked out from the right edge: the out button ends 3 pixels before it, and the in
  // button, the label and the name each end 3 pixels before their neighbour. The name gets the
  // width left over beside the readout.
  const int g = c.Width() - 2 * b.Width() - z.Width() - 3;
  place(name, r.Width() + 6, y, g - r.Width() - 15, r.Height());
  place(label, g - 6, y, z.Width(), z.Height());
  place(in, g + z.Width() - 3, y, b.Width(), b.Height());
  place(out, g + z.Width() + b.Width(), y, b.Width(), b.Height());
  // A frame of another size may now hold more or less of the zoomed image.
  if (image_window_ != nullptr) UpdateImageScrollBars();
}

void CTabImage::ReleaseImage() {
  InteractiveDialogState* state = GetInteractiveState();
  // The state is cleared only where it points at this tab's own records, so records another owner
  // has put there stay.
  if (state != nullptr && image_ != nullptr && state->image == image_.get()) state->image = nullptr;
  if (state != nullptr && display_ != nullptr && state->display == display_.get()) state->display = nullptr;
  // Each id is zeroed once freed, so a repeated call, such as the destructor's after an explicit
  // release, frees nothing twice.
  for (int64_t* buffer : {&overlay_, &source_, &display_copy_}) {
    if (*buffer != 0) ZavBufferFree(*buffer);
    *buffer = 0;
  }
  if (image_window_ != nullptr) {
    image_window_->DestroyWindow();
    delete image_window_;
    image_window_ = nullptr;
  }
  image_.reset();
  display_.reset();
}

// The name in the record is empty here, and the file name label keeps its text. The buffer is
// copied, so the caller still owns it.
void CTabImage::ShowImageBuffer(int64_t buffer) { ShowImage(buffer, std::wstring()); }

bool CTabImage::LoadImageFile(const std::wstring& path) {
  InteractiveDialogState* state = GetInteractiveState();
  const int64_t system = state != nullptr && state->system != 0 ? state->system : ZAV_DEFAULT_SYSTEM;
  const std::wstring file_name = FileNameOfPath(path);
  // The file's failure is the dialog's to tell: it leaves no error behind for the caller.
  const bool had_error = ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr) != 0;
  std::string narrow;
  // A path that cannot be converted to UTF-8 takes the same way as an unreadable file.
  const ZavId loaded = WideToUtf8(path.c_str(), narrow) ? ZavBufferRestore(narrow.c_str(), system) : 0;
  // Cleared only if no error was pending before the load; an earlier error is left for whoever has
  // yet to read it.
  if (loaded == 0 && !had_error) ZavClearLastError();
  winui::Wnd* label = Control(kFileName);
  if (loaded == 0) {
    if (label != nullptr)
      label->SetWindowText(L" Cannot read " + file_name + (image_ != nullptr ? L": the image shown is kept" : L""));
    return false;
  }
  if (label != nullptr) label->SetWindowText(L" File Name: " + file_name);
  const ZavId shallow = EightBitCopyOfDeepImage(loaded, system);
  ShowImage(shallow != 0 ? shallow : loaded, ImageNameOfFile(file_name));
  // ShowImage has made its own copies by now, so both buffers can go.
  if (shallow != 0) ZavBufferFree(shallow);
  ZavBufferFree(loaded);
  return true;
}

void CTabImage::StoreRegionInRecord() {
  if (image_ == nullptr) return;
  // The bounds below are stored even when no region is kept, so this flag alone says whether they
  // count.
  image_->has_region = region_.kept;
  const std::array<int64_t, 4> pixels = GetRegionPixels();
  image_->region_left = pixels[0];
  image_->region_top = pixels[1];
  image_->region_right = pixels[2];
  image_->region_bottom = pixels[3];
}

void CTabImage::ShowImage(int64_t buffer, const std::wstring& image_name) {
  InteractiveDialogState* state = GetInteractiveState();
  const int64_t system = state != nullptr && state->system != 0 ? state->system : ZAV_DEFAULT_SYSTEM;
  // Frees the tab's current buffers before the given one is read, so the argument must not be one
  // of the tab's own. Doing it later would overwrite the old ids and leak their buffers.
  ReleaseImage();
  width_ = static_cast<int32_t>(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr));
  height_ = static_cast<int32_t>(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr));
  winui::Wnd* frame = Control(kFrame);
  image_window_ = new winui::ImageView();
  image_window_->CreateWindowAt(frame != nullptr ? frame : this, kImageWindow, winui::Rect{0, 0, width_, height_},
                                true);
  // Disabled, the image window takes no mouse input itself, which leaves the pointer to the tab's
  // handlers.
  image_window_->EnableWindow(false);
  // The crosshair over the image; the scroll bars and the rest of the tab keep the arrow.
  image_window_->SetCursorPicture(kCrosshairCursor);
  // The host decides the number of bands, at least 1; without a host the image is held as grey.
  const int64_t bands =
      state != nullptr && state->host != nullptr ? std::max(1, state->host->ImageBands()) : 1;
  source_ = ZavBufferAllocColor(system, bands, width_, height_, ZAV_8U, 0x14, nullptr);
  ZavBufferClear(source_, kBlack);
  // A grey image on a colour host gives each band its grey values.
  const int64_t given_bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
  if (given_bands == 1 && bands > 1) {
    for (int64_t band = 0; band < bands; ++band) {
      // The child stands for one band of the source, so copying into it fills that band; only the
      // child is freed, the source stays.
      const ZavId child = ZavBufferChildColor(source_, band, nullptr);
      ZavBufferCopy(buffer, child);
      ZavBufferFree(child);
    }
  } else {
    ZavBufferCopy(buffer, source_);
  }
  display_copy_ = ZavBufferAllocColor(system, bands, width_, height_, ZAV_8U, 0x24, nullptr);
  ZavBufferClear(display_copy_, kBlack);
  // The readout keeps reading the source, so changes made to the displayed copy do not alter the
  // values it shows.
  ZavBufferCopy(source_, display_copy_);
  // The display's overlay: drawn over the displayed copy, its transparent colour 0.
  overlay_ = ZavBufferAllocColor(system, 3, width_, height_, ZAV_8U, 0x24, nullptr);
  ZavBufferClear(overlay_, 0.0);
  image_ = std::make_unique<InteractiveImage>();
  // The records carry the ids without owning the buffers; ReleaseImage frees them through the
  // tab's own members.
  image_->displayed = display_copy_;
  image_->source = source_;
  image_->name = image_name;
  display_ = std::make_unique<InteractiveDisplay>();
  display_->overlay = overlay_;
  display_->transparent = 0.0;
  // ReleaseImage leaves the region alone, so the previous image's rectangle is dropped here,
  // before the outline is refreshed.
  region_.ResetRegion();
  UpdateRegionOutline();
  if (state != nullptr) {
    // The records are complete and in the state before the page view is told, so its handler finds
    // the new image. Whatever it draws into the overlay during the message appears with the
    // refresh at the end.
    state->image = image_.get();
    state->display = display_.get();
    if (state->host != nullptr && state->host->PageView() != nullptr)
      winui::SendMessage(state->host->PageView(), kImageShown, 0, 0);
  }
  // Needed for a first image, and also when the previous one was left at a zoom limit with one
  // button disabled.
  Control(kZoomIn)->EnableWindow(true);
  Control(kZoomOut)->EnableWindow(true);
  zoom_ = 1.0;
  UpdateZoomLabel();
  // No region is kept at this point, so the factor does not matter; the call sizes the window,
  // returns the bars to 0 and sets their ranges.
  ApplyZoom(1.0);
  RefreshImageWindow();
}

void CTabImage::RefreshImageWindow() {
  if (image_window_ == nullptr) return;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  const int64_t bands = ZavBufferInquire(display_copy_, ZAV_BUFFER_BANDS, nullptr);
  std::vector<uint8_t> image(count * static_cast<size_t>(std::max<int64_t>(bands, 1)));
  std::vector<uint8_t> overlay(count * 3);
  ZavBufferGetBlock(display_copy_, image.data(), 0, ZAV_ALL_BANDS);
  ZavBufferGetBlock(overlay_, overlay.data(), 0, ZAV_ALL_BANDS);
  std::vector<uint32_t> pixels(count);
  for (size_t i = 0; i < count; ++i) {
    // Bands are planes; a grey image shows its one band in all three colours.
    const auto band = [&](const std::vector<uint8_t>& planes, size_t b) -> uint32_t { return planes[b * count + i]; };
    // With fewer than three bands, band 0 serves all three colours: grey 128 becomes 0x808080.
    // With three, 255, 128 and 0 become 0xFF8000.
    const size_t g = bands >= 3 ? 1 : 0, b = bands >= 3 ? 2 : 0;
    uint32_t colour = (band(image, 0) << 16) | (band(image, g) << 8) | band(image, b);
    const uint32_t drawn = (band(overlay, 0) << 16) | (band(overlay, 1) << 8) | band(overlay, 2);
    // A black overlay pixel counts as not drawn, so a drawing needs at least one non-zero band to
    // be seen.
    if (drawn != 0) colour = drawn;  // 0 is the overlay's transparent colour
    pixels[i] = colour;
  }
  image_window_->SetPixels(width_, height_, std::move(pixels));
}

bool CTabImage::OnCommand(int id, int code) {
  (void)code;
  if (id == kZoomIn || id == kZoomOut) {
    ZoomBy(id == kZoomIn);
    return true;
  }
  return false;
}

// Doubles or halves the zoom, so from 1 either limit is four steps away. The steps are exact in
// binary, which is why the comparisons with the limits below can use equality.
void CTabImage::ZoomBy(bool in) {
  const double old_zoom = zoom_;
  if (in && zoom_ < kMaxZoom) {
    zoom_ *= 2.0;
    // Zooming in moves away from the lower limit, where this button may have been disabled.
    Control(kZoomOut)->EnableWindow(true);
    UpdateZoomLabel();
    ApplyZoom(old_zoom);
  } else if (!in && zoom_ > kMinZoom) {
    zoom_ /= 2.0;
    Control(kZoomIn)->EnableWindow(true);
    UpdateZoomLabel();
    ApplyZoom(old_zoom);
  }
  // Checked after the step, so the button goes dead on reaching the limit and not one click later.
  if (zoom_ == kMaxZoom) Control(kZoomIn)->EnableWindow(false);
  if (zoom_ == kMinZoom) Control(kZoomOut)->EnableWindow(false);
}

void CTabImage::UpdateZoomLabel() { Control(kZoomLabel)->SetWindowText(ZoomLabelText(zoom_)); }

void CTabImage::ApplyZoom(double old_zoom) {
  if (image_window_ != nullptr)
    image_window_->MoveWindow(winui::Rect{0, 0, Trunc(width_ * zoom_), Trunc(height_ * zoom_)});
  // From zoom 2 to 4 the factor is 2: a left edge at 10 moves to 20, which is image pixel 5 both
  // times. The outline must be redrawn after this, as it is computed from the new zoom.
  if (region_.kept) region_.Rescale(zoom_ / old_zoom);
  UpdateRegionOutline();
  // The window was just put back at the frame's top-left, and the positions have to agree with
  // that.
  for (const int id : {kHorizontalBar, kVerticalBar}) {
    if (winui::ScrollBar* bar = Bar(id)) bar->SetScrollPos(0);
  }
  UpdateImageScrollBars();
}

// The image window keeps to the frame's top-left while it is smaller than the frame, and
// never leaves a gap at the right or bottom while it is larger; each bar covers the part
// of the zoomed image outside the frame.
void CTabImage::UpdateImageScrollBars() {
  winui::Wnd* frame = Control(kFrame);
  winui::ScrollBar *horizontal = Bar(kHorizontalBar), *vertical = Bar(kVerticalBar);
  if (image_window_ == nullptr || frame == nullptr || horizontal == nullptr || vertical == nullptr) return;
  const int fw = frame->GetClientRect().Width(), fh = frame->GetClientRect().Height();
  const int zw = Trunc(width_ * zoom_), zh = Trunc(height_ * zoom_);
  winui::Rect at = image_window_->GetWindowRect();
  // Updates the remembered rectangle too, so the horizontal correction below builds on the
  // vertical one instead of undoing it.
  const auto move_to = [&](int x, int y) {
    at = winui::Rect{x, y, x + at.Width(), y + at.Height()};
    image_window_->MoveWindow(at);
  };
  // In a frame 200 high, a 300-high image whose top is at -150 ends at 150 and leaves a gap; y is
  // then -100, which puts its bottom at 200 and the bar at its limit. If the image fits, y is not
  // negative and it returns to 0.
  if ((zh < fh && at.top < 0) || (zh > fh && at.bottom < fh)) {
    const int y = fh - at.Height();
    if (y >= 0) {
      move_to(at.left, 0);
      vertical->SetScrollPos(0);
    } else {
      move_to(at.left, y);
      vertical->SetScrollPos(vertical->Limit());
    }
  }
  if ((zw < fw && at.left < 0) || (zw > fw && at.right < fw)) {
    const int x = fw - at.Width();
    if (x >= 0) {
      move_to(0, at.top);
      horizontal->SetScrollPos(0);
    } else {
      move_to(x, at.top);
      horizontal->SetScrollPos(horizontal->Limit());
    }
  }
  const auto set_bar = [](winui::ScrollBar* bar, int frame_size, int image_size) {
    if (frame_size < image_size) {
      // The range is the hidden part of the image and the page is a matching share of it: frame
      // 200 and image 500 give range 300 and page ceil(200 * 300 / 500 + 1) = 121.
      const int range = image_size - frame_size;
      bar->SetScrollInfo(0, range,
                         static_cast<int>(std::ceil(frame_size * static_cast<double>(range) / image_size + 1)));
      bar->EnableWindow(true);
    } else {
      bar->EnableWindow(false);
    }
  };
  set_bar(horizontal, fw, zw);
  set_bar(vertical, fh, zh);
}

void CTabImage::OnScroll(bool vertical, int code, int track) {
  winui::ScrollBar* bar = Bar(vertical ? kVerticalBar : kHorizontalBar);
  if (bar == nullptr || image_window_ == nullptr) return;
  const int pos = bar->GetScrollPos();
  // One line is one image pixel, 4 window pixels at zoom 4; below zoom 1 the truncation gives 0,
  // so at least 1 is used.
  const int step = std::max(1, Trunc(zoom_));
  // The last position the thumb can take, given its page: range 300 and page 121 give 180.
  const int limit = bar->Max() - bar->Page() + 1;
  int next = pos;
  bool clamped_low = false, clamped_high = false;
  switch (code) {
    case kLineUp:
      next = pos - step;
      // The flag makes the offset below exactly 0 at this end; its counterpart makes it the whole
      // page at the other.
      if (next < bar->Min()) next = bar->Min(), clamped_low = true;
      break;
    case kLineDown:
      next = pos + step;
      if (next > bar->Max() - bar->Page()) next = limit, clamped_high = true;
      break;
    case kPageUp: next = std::max(pos - 10 * step, bar->Min()); break;
    case kPageDown: next = std::min(pos + 10 * step, limit); break;
    case kThumbTrack: next = track; break;
    default: return;
  }
  // The thumb's travel is shorter than the hidden part by about a page, so a share of the page is
  // added in proportion. With limit 180 and page 121, position 90 adds floor(0.5 * 121) = 60 and
  // the image moves to -150. A limit of 0 adds nothing, which avoids dividing by it.
  int offset = 0;
  if (clamped_high)
    offset = bar->Page();
  else if (!clamped_low && limit != 0)
    offset = static_cast<int>(std::floor(static_cast<double>(next) / limit * bar->Page()));
  const winui::Rect at = image_window_->GetWindowRect();
  const int edge = -(offset + next);
  image_window_->MoveWindow(vertical ? winui::Rect{at.left, edge, at.right, edge + at.Height()}
                                     : winui::Rect{edge, at.top, edge + at.Width(), at.bottom});
  bar->SetScrollPos(next);
}

std::array<int64_t, 4> CTabImage::GetRegionPixels() const {
  // Right and bottom are the last pixels covered, not one past them: at zoom 4, bounds 5 to 10
  // give pixels 1 to 2.
  return {Trunc(region_.left / zoom_), Trunc(region_.top / zoom_), Trunc(region_.right / zoom_),
          Trunc(region_.bottom / zoom_)};
}

bool CTabImage::IsInImageArea(int x, int y) const {
  if (image_window_ == nullptr) return false;
  const winui::Rect frame = Control(kFrame)->GetWindowRect();
  const winui::Rect w = image_window_->GetWindowRect();
  // The image window's rectangle is relative to the frame and the frame's to the tab, so the two
  // are added to compare with a point in the tab.
  const int left = frame.left + w.left, top = frame.top + w.top;
  return x >= left && x <= left + w.Width() && y >= top && y <= top + w.Height() && x <= frame.right &&
         y <= frame.bottom;
}

void CTabImage::OnLButtonDown(int x, int y) {
  if (!IsInImageArea(x, y)) return;
  const winui::Rect frame = Control(kFrame)->GetWindowRect();
  const winui::Rect w = image_window_->GetWindowRect();
  // Subtracting both origins gives image-window pixels, scrolling included: with the frame at 3
  // and the image scrolled to -100, x 50 becomes 147.
  region_.BeginRegion(x - frame.left - w.left, y - frame.top - w.top, zoom_, width_, height_);
  UpdateRegionOutline();
}

void CTabImage::OnMouseMove(int x, int y) {
  if (image_window_ == nullptr) return;
  const winui::Rect frame = Control(kFrame)->GetWindowRect();
  const winui::Rect w = image_window_->GetWindowRect();
  int px = x - frame.left - w.left, py = y - frame.top - w.top;
  // Outside the image a plain move leaves the readout as it was, while a drag goes on with its
  // point held to the image's edges.
  if (!IsInImageArea(x, y)) {
    if (!region_.dragging) return;
    px = std::clamp(px, 0, Trunc(width_ * zoom_));
    py = std::clamp(py, 0, Trunc(height_ * zoom_));
  }
  if (region_.dragging) {
    region_.MoveRegion(px, py);
    UpdateRegionOutline();
  }
  const double fx = px / zoom_, fy = py / zoom_;
  // A point held to the right or bottom edge lies one past the last pixel; it is not read, and the
  // readout repeats the last value.
  if (fx >= 0.0 && fx < width_ && fy >= 0.0 && fy < height_) {
    // Room for the bands of a colour source; the readout shows the first.
    uint8_t values[3] = {};
    ZavBufferGet2d(source_, Trunc(fx), Trunc(fy), 1, 1, values);
    g_last_pixel = values[0];
  }
  Control(kReadout)->SetWindowText(ImageReadoutText(fx, fy, g_last_pixel, zoom_));
}

void CTabImage::OnLButtonUp(int x, int y) {
  (void)x;
  (void)y;
  // The release point is ignored in favour of the last point tracked, which was already held to
  // the image, so letting go outside it still ends the drag properly.
  if (image_window_ != nullptr && region_.dragging) {
    region_.EndRegion(region_.last_x, region_.last_y);
    UpdateRegionOutline();
  }
}

// The kept region drawn as a dotted red rectangle over the image.
void CTabImage::UpdateRegionOutline() {
  // The rectangle depends on both region and zoom, so this has to be called after a change to
  // either; with no region kept the outline is switched off.
  if (image_window_ != nullptr) image_window_->SetOutline(region_.kept, region_.DrawnRect(zoom_));
}

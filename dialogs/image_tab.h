// The image tab: shows the image a dialog calculates on, at a zoom from 1/16 to 16, with the
// position and value of the pixel under the pointer, and a rectangle the user drags on it
// that the calculation may restrict itself to.
#ifndef ZEDGE_DIALOGS_IMAGE_TAB_H
#define ZEDGE_DIALOGS_IMAGE_TAB_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/dialog_state.h"
#include "platform/widgets/winui.h"

// The dragged rectangle, in pixels of the zoomed image (inclusive bounds).
class RegionTracker {
 public:
  // Seconds; the core library's timer unless a test sets another clock.
  std::function<double()> clock;
  void BeginRegion(int x, int y, double zoom, int64_t width, int64_t height);
  void MoveRegion(int x, int y);
  void EndRegion(int x, int y);
  void ResetRegion();
  // A zoom change: the region keeps covering the same image pixels.
  void Rescale(double factor);

  // The rectangle drawn for a kept region at that zoom: it encloses whole image pixels, in
  // pixels of the zoomed image, right and bottom excluded.
  winui::Rect DrawnRect(double zoom) const;
  bool dragging = false, kept = false;
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  int last_x = 0, last_y = 0;

 private:
  double Now() const;
  void ClampRegion();
  double drag_zoom_ = 0.0;
  int64_t width_ = 0, height_ = 0;
  int anchor_x_ = 0, anchor_y_ = 0;
  double start_time_ = 0.0;
};

class CTabImage : public winui::FormView {
 public:
  static constexpr int kTemplate = 138;
  static constexpr int kFrame = 1003;
  static constexpr int kVerticalBar = 1004;
  static constexpr int kHorizontalBar = 1005;
  static constexpr int kReadout = 1007;
  static constexpr int kZoomLabel = 1009;
  static constexpr int kZoomIn = 1010;
  static constexpr int kZoomOut = 1011;
  static constexpr int kFileName = 1012;
  static constexpr int kImageWindow = 2999;
  static constexpr winui::UINT kImageShown = winui::WM_APP + 4;

  CTabImage() : winui::FormView(kTemplate) {}
  ~CTabImage() override;
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  // WM_SIZE (a splitter sized the tab): the tab lays its controls out again.
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;

  // Shows a copy of an image buffer and hands the image and display records to the dialog
  // state; the host's page view hears of it (kImageShown).
  void ShowImageBuffer(int64_t buffer);
  // Loads an image file (PGM or PNG, grey or colour) as ShowImageBuffer shows a buffer, the
  // file's name in the name label. A file that cannot be read keeps the image shown and
  // says so in the name label; answers whether the file was loaded.
  bool LoadImageFile(const std::wstring& path);
  // Copies the kept region into the image record, where the calculation reads it (called on
  // the dialog's thread before a calculation starts, so the worker never reads the tab).
  void StoreRegionInRecord();
  void ReleaseImage();
  void LayoutImageTab();
  // Shows the displayed copy again with the overlay's drawing over it.
  void RefreshImageWindow();

  // The pointer, in the view's client coordinates.
  void OnMouseMove(int x, int y);
  void OnLButtonDown(int x, int y);
  void OnLButtonUp(int x, int y);
  // A scroll-bar request of the tab's own bars (codes as the desktop's SB_ values).
  void OnScroll(bool vertical, int code, int track = 0);
  static constexpr int kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbTrack = 5;

  double Zoom() const { return zoom_; }
  bool HasRegion() const { return region_.kept; }
  // The kept region in image pixels: left, top, right, bottom (inclusive).
  std::array<int64_t, 4> GetRegionPixels() const;
  int64_t GetDisplayOverlay() const { return display_ != nullptr ? display_->overlay : 0; }
  RegionTracker& Region() { return region_; }
  const InteractiveImage* Image() const { return image_.get(); }

 private:
  void ShowImage(int64_t buffer, const std::wstring& image_name);
  void ZoomBy(bool in);
  void UpdateZoomLabel();
  void ApplyZoom(double old_zoom);
  void UpdateRegionOutline();
  void UpdateImageScrollBars();
  winui::ScrollBar* Bar(int id) const { return dynamic_cast<winui::ScrollBar*>(GetDlgItem(id)); }
  winui::Wnd* Control(int id) const { return GetDlgItem(id); }
  bool IsInImageArea(int x, int y) const;

  RegionTracker region_;
  winui::ImageView* image_window_ = nullptr;
  int64_t source_ = 0, display_copy_ = 0, overlay_ = 0;
  std::unique_ptr<InteractiveImage> image_;
  std::unique_ptr<InteractiveDisplay> display_;
  double zoom_ = 1.0;
  int32_t width_ = 0, height_ = 0;
  bool initialised_ = false;
};

// The pixel readout's text at a zoom.
std::wstring ImageReadoutText(double fx, double fy, int value, double zoom);
// "Zoom: 4", "Zoom: 1/8".
std::wstring ZoomLabelText(double zoom);
// A path's file name (after its last separator, "\\" or "/") and the image name made of it
// (up to its first ".", empty when it has none).
std::wstring FileNameOfPath(const std::wstring& path);
std::wstring ImageNameOfFile(const std::wstring& file_name);

#endif

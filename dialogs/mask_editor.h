// The mask editor: the user builds the mask image of an edge context by hand (its size, a
// square brush that paints and erases over the image of the image tab, a mask loaded from an
// image file or the clipboard, grow, shrink, invert, back to the context's mask, zoom and
// scrolling) and hands it to the context with ZedgeMask. It never touches the context
// otherwise: the context's mask is read by drawing it with ZedgeDraw.
//
// The painting lives in the mask overlay, a buffer like the display's overlay in which every
// pixel holds either the paint colour or the display's transparent colour; the display shows
// its overlay over the display buffer (the background image, when shown).
#ifndef ZEDGE_DIALOGS_MASK_EDITOR_H
#define ZEDGE_DIALOGS_MASK_EDITOR_H

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/control_page_base.h"
#include "platform/widgets/winui.h"

// The drawing window: shows the display's picture and hands its mouse messages to the view
// two parents up (through the viewport), the point converted to the view's coordinates.
class CMaskDrawWnd : public winui::ImageView {
 public:
  static constexpr int kId = 40001;
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;
  int64_t forward_levels = 2;
};

class CEdgeMaskTab : public CToolTipFormView {
 public:
  static constexpr int kTemplate = 2069;
  static constexpr int kViewport = 2110;
  static constexpr int kVerticalBar = 2108, kHorizontalBar = 2109;
  static constexpr int kWidthEdit = 2120, kHeightEdit = 2121, kSetSize = 2122;
  static constexpr int kBrush = 2113;
  static constexpr int kDisk = 2114, kClipboard = 2115;
  static constexpr int kShowImage = 2125;
  static constexpr int kDilate = 2118, kErode = 2124, kNegate = 2126;
  static constexpr int kApply = 2093, kClear = 2117, kRollback = 2123;
  static constexpr int kZoomIn = 2086, kZoomOut = 2084, kZoomOne = 2085, kZoomLabel = 2111;
  static constexpr int kPosition = 1080;

  CEdgeMaskTab() : CToolTipFormView(kTemplate) {}
  ~CEdgeMaskTab() override;
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;

  // The page interface: a refresh applies the mask; nothing else to do.
  void RefreshFromContext(bool) override { ApplyMask(); }
  void UpdateControlState(bool) override {}

  void ApplyMask();
  void SetMaskSize(int64_t width, int64_t height, bool draw_context_mask);
  void PaintBrush(int64_t x, int64_t y, bool paint);
  void RedrawMask();
  void LoadMaskBackground();
  void UpdateZoomLayout();
  // The pointer and the scroll bars, in the view's client coordinates.
  void OnButton(bool left, bool down, int x, int y);
  void OnMouseMove(int x, int y);
  void OnScroll(bool vertical, int code, int track);
  void LoadMaskFromDisk();
  void LoadMaskFromClipboard();

  int64_t MaskWidth() const { return width_; }
  int64_t MaskHeight() const { return height_; }
  double Zoom() const { return zoom_; }
  int64_t MaskOverlay() const { return overlay_; }
  int64_t Display() const { return display_; }
  int64_t Background() const { return background_; }
  double PaintColour() const { return colours_[7]; }
  double TransparentColour() const { return transparent_; }
  std::array<int32_t, 4> DirtyRect() const { return {dirty_left_, dirty_top_, dirty_right_, dirty_bottom_}; }
  CMaskDrawWnd& DrawWindow() { return draw_wnd_; }
  bool apply_on_destroy = true;

 protected:
  void OnDestroyWindow() override;

 private:
  winui::Wnd* Control(int id) const { return GetDlgItem(id); }
  winui::Button* Check(int id) const { return dynamic_cast<winui::Button*>(GetDlgItem(id)); }
  winui::ScrollBar* Bar(int id) const { return dynamic_cast<winui::ScrollBar*>(GetDlgItem(id)); }
  int64_t System() const;
  bool HasDisplayRecord() const;
  // The image tab's kept region in image pixels (inclusive bounds); false when none.
  bool Region(std::array<int64_t, 4>& region) const;
  int64_t AllocLikeBuffer(int64_t model, double clear, int64_t attribute) const;
  void ChooseOverlayColours();
  void InquireContextMask(int64_t& width, int64_t& height) const;
  void DrawContextMask(int64_t work_width, int64_t work_height, int64_t child_width, int64_t child_height);
  // The painted pixels of the overlay: non-zero where painted, 0 elsewhere.
  int64_t PaintedImage() const;
  // An overlay from a binary image (non-zero = painted); the caller frees it.
  int64_t OverlayFromBinary(int64_t binary) const;
  void OverlayFromPainted(int64_t painted);
  void RunMorphology(int64_t operation);
  void Negate();
  void ClearMask();
  void Rollback();
  void MarkWholeDirty();
  void RedrawAfterChange();
  void SetSizeFromEdits();
  void ZoomOut();
  void ZoomIn();
  void ZoomOne();
  void UpdateZoomLimits();
  void SetScrollRanges();
  // A loaded image (any bands and type) becomes the mask: its non-zero pixels are painted.
  void TakeMaskImage(int64_t image);
  void ShowPicture();
  void FreeBuffers();

  int64_t height_ = 0, width_ = 0;
  int32_t dirty_left_ = 0, dirty_top_ = 0, dirty_right_ = -1, dirty_bottom_ = -1;
  double transparent_ = 0.0;
  std::array<double, 8> colours_{};
  double min_zoom_ = 0.0625;
  int64_t max_zoom_ = 8;
  bool dirty_ = false;
  int64_t background_ = 0;
  bool right_held_ = false, left_held_ = false, paint_mode_ = false, clear_display_overlay_ = false;
  int64_t display_buffer_ = 0;
  CMaskDrawWnd draw_wnd_;
  int64_t display_ = 0;
  int64_t overlay_ = 0;
  double zoom_ = 1.0;
  winui::Wnd* viewport_ = nullptr;
  const void* last_display_ = nullptr;
  bool last_had_region_ = false;
  std::array<int64_t, 4> last_region_{};
  bool copy_background_ = false, redraw_guard_ = false;
  int64_t context_ = 0;
  bool opened_ = false;
};

// The modal "Edge Mask" dialog of the "Set Mask..." button: OK applies the painting, Cancel
// leaves the context as it was.
class CEdgeMask : public winui::Dialog {
 public:
  static constexpr int kTemplate = 2080;
  explicit CEdgeMask(CDoc* document);
  bool OnInitDialog() override;
  void OnOK() override;
  CEdgeMaskTab* View() const { return view_; }

 private:
  CDoc* document_;
  CEdgeMaskTab* view_ = nullptr;
};

// The view of the mask dialog, made afresh for each launch.
winui::FormView* MakeMaskPage();

#endif

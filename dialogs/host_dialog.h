// The host dialog every interactive dialog runs in: the page view in a frame, OK and
// Cancel, the "Open..." button and the busy phase of a calculation.
#ifndef ZEDGE_DIALOGS_HOST_DIALOG_H
#define ZEDGE_DIALOGS_HOST_DIALOG_H

#include <array>
#include <cstdint>
#include <string>

#include "dialogs/dialog_host.h"
#include "platform/widgets/winui.h"

// The filter of "Open...": one entry, its description and its patterns.
inline constexpr wchar_t kOpenImageFilter[] =
    L"Image File | "
    L"*.zim;*.tif;*.tiff;*.bmp;*.jp2;*.j2k;*.j2c;*.jpg;*.jpeg;*.png;*.zbuf;*.zbufc;*.zbufk;*.zbufa;*.zbufl;*.zbufi;"
    L"*.zbufs;*.gendc;*.ply;*.stl"
    L"||";

// The image pane's splitter. Live tracking off: a dragged bar moves the split when the user
// releases it, as the window layer's splitter does.
class CLiveSplitterWnd : public winui::SplitterWnd {
 public:
  void SetLiveTracking(bool live) { live_tracking_ = live; }
  bool LiveTracking() const { return live_tracking_; }

 private:
  bool live_tracking_ = false;
};

class COkCancelInteractiveDialog : public DialogHost {
 public:
  static constexpr int kTemplate = 128;
  static constexpr int kOpenButton = 1013;
  // The tab control and the page frame, made by the tabbed or the plain layout.
  static constexpr int kTabs = 1001;
  static constexpr int kPageFrame = 1003;
  // The size grip of a resizable dialog (the desktop's status bar, never given a text).
  static constexpr int kStatusBar = 1014;
  static constexpr int kStatusBarHeight = 20;
  // The sizing edges as the desktop numbers them, and the size types of a size change.
  enum SizingEdge {
    kNoEdge = winui::WMSZ_NONE,
    kLeftEdge = winui::WMSZ_LEFT,
    kRightEdge = winui::WMSZ_RIGHT,
    kTopEdge = winui::WMSZ_TOP,
    kTopLeftEdge = winui::WMSZ_TOPLEFT,
    kTopRightEdge = winui::WMSZ_TOPRIGHT,
    kBottomEdge = winui::WMSZ_BOTTOM,
    kBottomLeftEdge = winui::WMSZ_BOTTOMLEFT,
    kBottomRightEdge = winui::WMSZ_BOTTOMRIGHT
  };
  enum SizeType { kRestored = 0, kMinimized = 1, kMaximized = 2 };

  explicit COkCancelInteractiveDialog(winui::Wnd* parent) : DialogHost(kTemplate), parent_(parent) {}
  ~COkCancelInteractiveDialog() override;

  struct Settings {
    winui::FormView* view = nullptr;
    winui::Document* document = nullptr;
    CPageFrameWnd* frame = nullptr;
    int page_template = 0;
    std::wstring title;
    bool tabbed = false, open_allowed = false, resizable = false, split_image_pane = false;
    int image_bands = 1;
  };
  void SetPage(const Settings& settings) { settings_ = settings; }
  void SetHideCancel(bool hide) override { hide_cancel_ = hide; }
  void SetNoOpen(bool no_open) { no_open_ = no_open; }
  void SetSelectMode(bool select) { select_mode_ = select; }
  // An image file the image tab loads as the dialog opens, as "Open..." would (empty: none).
  void SetInitialImageFile(const std::wstring& path) { initial_image_ = path; }

  void SetBusy(bool begin) override;
  // Busy too until the last worker's last message was handled.
  bool ModalBusy() const override;
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;
  // The busy phase's end as the worker sends it.
  bool OnBusyMessage(winui::UINT message, winui::WPARAM wparam);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  winui::FormView* PageView() const override { return settings_.view; }
  CTabImage* ImageTab() const override { return image_tab_; }
  CResultControl* ResultsGrid() const override { return results_grid_; }
  int ImageBands() const override { return settings_.image_bands; }
  // The split pane's splitter (null when the pane is not split).
  CLiveSplitterWnd* Splitter() const { return splitter_; }
  void ShowImage(int64_t buffer) override;
  void StoreImageRegion() override;
  bool ImageRegion(std::array<int64_t, 4>* region) const override;
  void RefreshImage() override;
  // "Open...": the user chooses an image file, the image tab loads it and the second tab is
  // selected; a cancelled choice changes nothing.
  void OnOpenImage();
  bool OnCommand(int id, int code) override;
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;
  const Settings& settings() const { return settings_; }

  // Sizing: the edge the user drags (WM_SIZING) and the new client size (WM_SIZE). Only a
  // resizable dialog moves its parts, and only once it has opened.
  void OnSizing(int edge) { sizing_edge_ = edge; }
  void OnSize(int size_type, int cx, int cy);
  // The user drags that edge (or maximises) to a new client size; the dialog never gets
  // smaller than it opened.
  void UserResize(int width, int height, int edge, bool maximized = false);
  // What a front end with a sizing border asks and hands over, with the edge the user drags.
  bool UserResizable(int* min_width, int* min_height) const override;
  void OnUserResize(int width, int height, int edge, bool maximized) override {
    UserResize(width, height, edge, maximized);
  }
  int MinTrackWidth() const { return min_track_width_; }
  int MinTrackHeight() const { return min_track_height_; }
  winui::Rect PageArea() const { return page_area_; }

 private:
  void UpdateButtons();
  // The page's client size at its template (dialog units to pixels), as a modeless dialog
  // made from that template would have it.
  winui::Rect MeasurePage() const;
  // The page in a frame inside a tab control with the image pane as its second tab, the
  // buttons in a column right of it; or the page alone left of the buttons.
  void BuildTabbedLayout();
  void BuildPlainLayout();
  // The client size of the dialog (its window has no border in this layer).
  void SetClientSize(int width, int height);
  void CreateImagePane(const winui::Rect& rect);
  void ShowImagePane(bool show);
  // The image pane's shown window at a size: the image tab alone, or the splitter whose upper
  // row (the image tab) keeps its height while the grid below takes the rest (until the
  // user drags the bar between them).
  void SizeImagePane(int width, int height);
  void ResizeImagePane(int dx, int dy);
  winui::Wnd* parent_;
  Settings settings_;
  bool hide_cancel_ = false, no_open_ = false, select_mode_ = false;
  std::wstring initial_image_;
  int busy_count_ = 0;
  CTabImage* image_tab_ = nullptr;
  CResultControl* results_grid_ = nullptr;
  // The window the second tab shows and hides: the split pane or the image tab.
  winui::Wnd* image_pane_ = nullptr;
  CLiveSplitterWnd* splitter_ = nullptr;
  winui::Wnd* status_bar_ = nullptr;
  winui::TabCtrl* tabs_ = nullptr;
  int sizing_edge_ = kNoEdge;
  int last_client_width_ = 0, last_client_height_ = 0;
  // The size of the page and of the image pane, at the origin; grows with the dialog.
  winui::Rect page_area_;
  bool minimum_size_known_ = false;
  int min_track_width_ = 0, min_track_height_ = 0;
};

#endif

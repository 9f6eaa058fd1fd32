// The host dialog: places the page view and keeps the dialog open while a calculation runs.
#include "dialogs/host_dialog.h"

#include <algorithm>

#include "dialogs/dialog_state.h"
#include "dialogs/image_file_chooser.h"
#include "dialogs/image_tab.h"
#include "dialogs/result_control.h"

// The grid is no view: it goes with the dialog, after its window went with the pane.
COkCancelInteractiveDialog::~COkCancelInteractiveDialog() {
  // Each pointer stays null unless its part was built, and deleting null does nothing.
  delete results_grid_;
  delete status_bar_;
  delete tabs_;
}

namespace {

// A null window is accepted, so callers can pass a missing button or a part the layout did not
// build. The rectangle read goes straight back to MoveWindow, which relies on both using the same
// coordinates.
void MoveControlBy(winui::Wnd* window, int dx, int dy) {
  if (window == nullptr) return;
  const winui::Rect r = window->GetWindowRect();
  window->MoveWindow(winui::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

// The top left corner stays fixed and only the right and bottom edges move.
void ResizeControlBy(winui::Wnd* window, int dx, int dy) {
  if (window == nullptr) return;
  const winui::Rect r = window->GetWindowRect();
  window->MoveWindow(winui::Rect{r.left, r.top, r.right + dx, r.bottom + dy});
}

// To a new x, keeping y, size and z-order.
void MoveControlTo(winui::Wnd* window, int x) {
  if (window == nullptr) return;
  const winui::Rect r = window->GetWindowRect();
  window->MoveWindow(winui::Rect{x, r.top, x + r.Width(), r.bottom});
}

void SizeControl(winui::Wnd* window, int width, int height) {
  if (window == nullptr) return;
  const winui::Rect r = window->GetWindowRect();
  window->MoveWindow(winui::Rect{r.left, r.top, r.left + width, r.top + height});
}

// A corner drag can change width and height together, so OnSize treats it like a maximise.
bool IsCornerEdge(int edge) {
  using Host = COkCancelInteractiveDialog;
  return edge == Host::kTopLeftEdge || edge == Host::kTopRightEdge || edge == Host::kBottomLeftEdge ||
         edge == Host::kBottomRightEdge;
}

}  // namespace

void COkCancelInteractiveDialog::SetBusy(bool begin) {
  busy_count_ += begin ? 1 : -1;
  // A surplus end must not go below zero: from -1 the next begin would only reach 0, and the
  // dialog would look idle during a calculation.
  if (busy_count_ < 0) busy_count_ = 0;
  UpdateButtons();
}

void COkCancelInteractiveDialog::UpdateButtons() {
  const bool idle = busy_count_ == 0;
  for (const int id : {winui::IDOK, winui::IDCANCEL, kOpenButton}) {
    // A button the dialog does not have is skipped.
    if (winui::Wnd* button = GetDlgItem(id)) button->EnableWindow(idle);
  }
}

bool COkCancelInteractiveDialog::OnInitDialog() {
  // The "no open" setting forces the tabbed layout even when the page did not ask for tabs.
  if (settings_.tabbed || no_open_)
    BuildTabbedLayout();
  else
    BuildPlainLayout();
  // The page shows first; the named image is already there for its first calculation.
  if (!initial_image_.empty() && image_tab_ != nullptr) image_tab_->LoadImageFile(initial_image_);
  UpdateButtons();
  if (settings_.resizable) {
    // 20 pixels taller for the size grip along the bottom.
    const winui::Rect outer = GetWindowRect();
    // Done after the layout, which sets the dialog's size itself and would otherwise undo the
    // extra height.
    MoveWindow(winui::Rect{outer.left, outer.top, outer.right, outer.bottom + kStatusBarHeight});
    const winui::Rect client = GetClientRect();
    status_bar_ = new winui::Wnd(winui::Kind::Static);
    status_bar_->CreateWindowAt(this, kStatusBar,
                                winui::Rect{0, client.bottom - kStatusBarHeight, client.right, client.bottom}, true);
  }
  sizing_edge_ = kNoEdge;
  last_client_width_ = GetClientRect().Width();
  last_client_height_ = GetClientRect().Height();
  // From here on OnSize and UserResize act on a resizable dialog. The minimum is taken from the
  // finished window and therefore includes the 20 pixels of the grip.
  minimum_size_known_ = true;
  min_track_width_ = GetWindowRect().Width();
  min_track_height_ = GetWindowRect().Height();
  return true;
}

winui::Rect COkCancelInteractiveDialog::MeasurePage() const {
  const winui::FormTemplate* page = winui::FindTemplate(settings_.page_template);
  // An unknown template gives an empty rectangle, and the layout then goes on with a page of no
  // size.
  return page != nullptr ? winui::MapDialogRect(0, 0, page->cx, page->cy) : winui::Rect{};
}

void COkCancelInteractiveDialog::SetClientSize(int width, int height) {
  const winui::Rect outer = GetWindowRect();
  MoveWindow(winui::Rect{outer.left, outer.top, outer.left + width, outer.top + height});
}

void COkCancelInteractiveDialog::BuildTabbedLayout() {
  const winui::Rect page = MeasurePage();
  const int w = page.Width(), h = page.Height();
  tabs_ = new winui::TabCtrl();
  // For a page of 400 by 300 the tab control spans 5 to 415 across and 5 to 336 down. The frame at
  // 10 to 410 and 31 to 331 then leaves 5 pixels at the left, right and bottom.
  tabs_->CreateWindowAt(this, kTabs, winui::Rect{5, 5, w + 15, h + 36}, true);
  tabs_->InsertItem(0, select_mode_ ? L"Sel. Operation" : L"Context");
  tabs_->InsertItem(1, select_mode_ ? L"Results" : L"Image");
  tabs_->SetCurSel(0);
  // The frame lies 5 pixels inside the tab control on the left and 26 below its top.
  const winui::Rect page_rect{0, 0, w, h};
  if (settings_.frame != nullptr && settings_.view != nullptr) {
    settings_.frame->CreateWindowAt(this, kPageFrame, winui::Rect{10, 31, w + 10, h + 31}, true);
    const winui::CreateContext context{settings_.document, settings_.frame};
    settings_.view->CreateForm(settings_.frame, settings_.page_template, page_rect, true, context);
    // The page view and the image pane both exist before the frame's initial update runs.
    CreateImagePane(page_rect);
    settings_.frame->InitialUpdateFrame();
    settings_.view->ShowWindow(winui::SW_SHOW);
    // The first tab is selected, so the image pane starts hidden.
    ShowImagePane(false);
  }
  page_area_ = page_rect;
  // The buttons 12 pixels right of the tab control, each at its own height.
  const int x = tabs_->GetWindowRect().right + 12;
  winui::Wnd* ok = GetDlgItem(winui::IDOK);
  winui::Wnd* cancel = GetDlgItem(winui::IDCANCEL);
  winui::Wnd* open = GetDlgItem(kOpenButton);
  MoveControlTo(ok, x);
  MoveControlTo(cancel, x);
  // Tracks the lowest visible button, which decides the dialog's height below; Open counts only
  // when it is shown.
  winui::Wnd* last = cancel;
  if (!settings_.open_allowed || select_mode_) {
    open->ShowWindow(winui::SW_HIDE);
  } else {
    MoveControlTo(open, x);
    last = open;
  }
  const winui::Rect last_rect = last->GetWindowRect();
  // The 15 pixels are the gap of 12 before the buttons and a margin of 3 after them. With the tab
  // control ending at 415 and a button 75 wide, the button spans 427 to 502 and the dialog is 505
  // wide.
  SetClientSize(tabs_->GetWindowRect().right + 15 + last_rect.Width(),
                std::max(tabs_->GetWindowRect().bottom + 5, last_rect.bottom + 3));
  SetTitle(settings_.title);
  // The tab control goes behind its siblings so that it cannot cover the frame or the buttons. OK
  // is raised last and ends up on top.
  tabs_->SendWindowToBottom();
  for (winui::Wnd* button : {open, cancel, ok}) button->BringWindowToTop();
  if (hide_cancel_) cancel->ShowWindow(winui::SW_HIDE);
  if (no_open_) open->ShowWindow(winui::SW_HIDE);
}

// No image pane is made here, so image_tab_ stays null and the image methods below do nothing.
void COkCancelInteractiveDialog::BuildPlainLayout() {
  const winui::Rect page = MeasurePage();
  const int w = page.Width(), h = page.Height();
  if (settings_.frame != nullptr && settings_.view != nullptr) {
    settings_.frame->CreateWindowAt(this, kPageFrame, winui::Rect{0, 0, w, h}, true);
    const winui::CreateContext context{settings_.document, settings_.frame};
    settings_.view->CreateForm(settings_.frame, settings_.page_template, winui::Rect{0, 0, w, h}, true, context);
    settings_.frame->InitialUpdateFrame();
  }
  page_area_ = winui::Rect{0, 0, w, h};
  winui::Wnd* ok = GetDlgItem(winui::IDOK);
  winui::Wnd* cancel = GetDlgItem(winui::IDCANCEL);
  MoveControlTo(ok, w + 8);
  MoveControlTo(cancel, w + 8);
  GetDlgItem(kOpenButton)->ShowWindow(winui::SW_HIDE);
  const winui::Rect cancel_rect = cancel->GetWindowRect();
  // The 11 pixels are the gap of 8 and a margin of 3: a page 400 wide and a button 75 wide give
  // 486. The height fits the taller of the page and the button column.
  SetClientSize(w + 11 + cancel_rect.Width(), std::max(h, cancel_rect.bottom + 3));
  SetTitle(settings_.title);
  cancel->BringWindowToTop();
  ok->BringWindowToTop();
  if (settings_.view != nullptr && settings_.view->IsCreated()) {
    settings_.view->BringWindowToTop();
    settings_.view->ShowWindow(winui::SW_SHOW);
  }
  if (hide_cancel_) cancel->ShowWindow(winui::SW_HIDE);
}

bool COkCancelInteractiveDialog::UserResizable(int* min_width, int* min_height) const {
  // Either pointer may be null, and the sizes are written even when the answer is false.
  if (min_width != nullptr) *min_width = min_track_width_;
  if (min_height != nullptr) *min_height = min_track_height_;
  return settings_.resizable && minimum_size_known_;
}

void COkCancelInteractiveDialog::OnSize(int size_type, int cx, int cy) {
  if (settings_.resizable && minimum_size_known_) {
    // Parts move by the difference from the last size seen, so the last size must be updated on
    // every call, as happens at the end.
    const int dx = cx - last_client_width_, dy = cy - last_client_height_;
    // Grows whichever tab is selected, so OnNotify can bring the image pane up to date when it is
    // shown later.
    page_area_.right += dx;
    page_area_.bottom += dy;
    for (const int id : {winui::IDOK, winui::IDCANCEL, kOpenButton}) MoveControlBy(GetDlgItem(id), dx, 0);
    // The tab control of the tabbed layout (also the one "no open" forces).
    winui::TabCtrl* tabs = tabs_;
    if (tabs != nullptr) {
      ResizeControlBy(tabs, dx, dy);
      // On the first tab the frame keeps the page's own size and just the tab control grows.
      if (tabs->GetCurSel() == 1) {
        ResizeControlBy(settings_.frame, dx, dy);
        ResizeImagePane(dx, dy);
      }
    }
    const int edge = sizing_edge_;
    // The grip must stay along the bottom at full width. A maximise, a corner drag or a change
    // without a known edge may alter both directions, so it moves down and widens; the branches
    // below handle a drag in one direction.
    if (size_type == kMaximized || (size_type == kRestored && (edge == kNoEdge || IsCornerEdge(edge)))) {
      MoveControlBy(status_bar_, 0, dy);
      ResizeControlBy(status_bar_, dx, 0);
    } else if (size_type == kRestored && (edge == kTopEdge || edge == kBottomEdge)) {
      MoveControlBy(status_bar_, 0, dy);
    } else if (size_type == kRestored && (edge == kLeftEdge || edge == kRightEdge)) {
      ResizeControlBy(status_bar_, dx, 0);
    }
  }
  // An edge is good for one size change; kept longer, it would make a later change without a drag
  // look like that drag.
  sizing_edge_ = kNoEdge;
  last_client_width_ = cx;
  last_client_height_ = cy;
}

void COkCancelInteractiveDialog::UserResize(int width, int height, int edge, bool maximized) {
  if (!settings_.resizable || !minimum_size_known_) return;
  // With a minimum width of 500, a request for 450 gives 500; the height is limited in the same
  // way.
  width = std::max(width, min_track_width_);
  height = std::max(height, min_track_height_);
  // Must precede OnSize, which reads the edge and then clears it.
  if (edge != kNoEdge) OnSizing(edge);
  const winui::Rect outer = GetWindowRect();
  MoveWindow(winui::Rect{outer.left, outer.top, outer.left + width, outer.top + height});
  OnSize(maximized ? kMaximized : kRestored, width, height);
}

void COkCancelInteractiveDialog::ShowImagePane(bool show) {
  if (image_pane_ != nullptr) image_pane_->ShowWindow(show ? winui::SW_SHOW : winui::SW_HIDE);
}

void COkCancelInteractiveDialog::SizeImagePane(int width, int height) {
  if (image_pane_ == nullptr) return;
  SizeControl(image_pane_, width, height);
  // The splitter lays out its rows and tells each pane its size.
  if (splitter_ != nullptr)
    splitter_->RecalcLayout();
  else
    image_tab_->LayoutImageTab();
}

void COkCancelInteractiveDialog::ResizeImagePane(int dx, int dy) {
  if (image_pane_ == nullptr) return;
  const winui::Rect r = image_pane_->GetWindowRect();
  // Turns the change into an absolute size, so resizing and tab switching share one way of laying
  // out the pane.
  SizeImagePane(r.Width() + dx, r.Height() + dy);
}

// A split pane is a splitter of two rows over the page area: the image tab above, made at two
// thirds of the page's size, and the results grid (tree mode) below, made at a third less 10
// by 12 pixels; the first row keeps its height, the grid takes the rest. Otherwise the image
// tab fills the page area.
void COkCancelInteractiveDialog::CreateImagePane(const winui::Rect& rect) {
  const winui::CreateContext context{settings_.document, settings_.frame};
  image_tab_ = new CTabImage();
  InteractiveDialogState* state = GetInteractiveState();
  if (!settings_.split_image_pane) {
    image_tab_->CreateForm(settings_.frame, CTabImage::kTemplate, rect, true, context);
    image_pane_ = image_tab_;
    // Without a split there is no grid, so the shared state must not go on pointing to an earlier
    // one.
    if (state != nullptr) state->results_pane = nullptr;
    return;
  }
  const int width = rect.Width(), height = rect.Height();
  splitter_ = new CLiveSplitterWnd();
  splitter_->CreateStatic(settings_.frame, 2, 1, winui::SplitterWnd::kFirstPaneId, true);
  splitter_->SetLiveTracking(false);
  // The frame lays its pane over its client area.
  splitter_->MoveWindow(rect);
  // For a page area of 600 by 300 the image tab is made at 400 by 200 and the grid below at 190 by
  // 88.
  const winui::Rect image_size{0, 0, 2 * width / 3, 2 * height / 3};
  image_tab_->CreateForm(splitter_, winui::SplitterWnd::IdFromRowCol(0, 0), image_size, true, context);
  splitter_->SetRowInfo(0, image_size.Height(), winui::SplitterWnd::kDefaultRowMinimum);
  const winui::Rect grid_size{0, 0, width / 3 - 10, height / 3 - 12};
  results_grid_ = new CResultControl(true);
  results_grid_->CreateGrid(splitter_, grid_size, winui::SplitterWnd::IdFromRowCol(1, 0));
  results_grid_->ShowWindow(winui::SW_SHOW);
  splitter_->SetRowInfo(1, grid_size.Height(), winui::SplitterWnd::kDefaultRowMinimum);
  // Comes after both panes and both row heights are set, since the layout works from them.
  splitter_->RecalcLayout();
  if (state != nullptr) state->results_pane = results_grid_;
  image_pane_ = splitter_;
}

void COkCancelInteractiveDialog::ShowImage(int64_t buffer) {
  if (image_tab_ != nullptr) image_tab_->ShowImageBuffer(buffer);
}

void COkCancelInteractiveDialog::StoreImageRegion() {
  if (image_tab_ != nullptr) image_tab_->StoreRegionInRecord();
}

bool COkCancelInteractiveDialog::ImageRegion(std::array<int64_t, 4>* region) const {
  // The output array is left untouched when there is no region.
  if (image_tab_ == nullptr || !image_tab_->HasRegion()) return false;
  *region = image_tab_->GetRegionPixels();
  return true;
}

void COkCancelInteractiveDialog::RefreshImage() {
  if (image_tab_ != nullptr) image_tab_->RefreshImageWindow();
}

bool COkCancelInteractiveDialog::OnCommand(int id, int code) {
  if (id == kOpenButton && code == winui::BN_CLICKED) {
    // A click during a calculation is swallowed without effect: it still counts as handled and
    // does not reach the base class.
    if (busy_count_ == 0) OnOpenImage();
    return true;
  }
  return winui::Dialog::OnCommand(id, code);
}

void COkCancelInteractiveDialog::OnOpenImage() {
  std::wstring path;
  if (image_tab_ == nullptr || !ChooseImageFile(this, kOpenImageFilter, &path)) return;
  // A file that cannot be read keeps the image shown; the tab says so, and showing the tab
  // shows the message.
  image_tab_->LoadImageFile(path);
  if (auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs))) {
    // With the image tab already selected there is no change of tab to bring about the refresh, so
    // it is called directly.
    if (tabs->GetCurSel() == 1)
      image_tab_->RefreshImageWindow();
    else
      tabs->UserSelect(1);
  }
}

bool COkCancelInteractiveDialog::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  // Anything but a changed selection of this tab control, or a layout lacking the pane or the
  // view, goes to the base class.
  if (header == nullptr || header->idFrom != static_cast<uintptr_t>(kTabs) || header->code != winui::TCN_SELCHANGE ||
      image_pane_ == nullptr || settings_.view == nullptr)
    return winui::Dialog::OnNotify(header, result);
  const bool image = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs))->GetCurSel() == 1;
  if (image) {
    // A resized dialog shows the pane over the whole grown page area.
    if (settings_.resizable) {
      // The frame grows before the pane inside it, so the pane is not cut off at the page's
      // smaller size.
      SizeControl(settings_.frame, page_area_.Width(), page_area_.Height());
      SizeImagePane(page_area_.Width(), page_area_.Height());
    }
    image_tab_->RefreshImageWindow();
    // Page and pane share the frame's area, so one is hidden before the other is shown.
    settings_.view->ShowWindow(winui::SW_HIDE);
    ShowImagePane(true);
  } else {
    // The page keeps its template size.
    if (settings_.resizable) {
      const winui::Rect page = settings_.view->GetWindowRect();
      SizeControl(settings_.frame, page.Width(), page.Height());
    }
    ShowImagePane(false);
    settings_.view->ShowWindow(winui::SW_SHOW);
  }
  return true;
}

void COkCancelInteractiveDialog::OnOK() {
  // The count is checked here as well, so a call that does not come from the disabled button
  // cannot end the dialog during a calculation.
  if (busy_count_ == 0) EndDialog(winui::IDOK);
}

void COkCancelInteractiveDialog::OnCancel() {
  if (busy_count_ == 0) EndDialog(winui::IDCANCEL);
}

bool COkCancelInteractiveDialog::OnBusyMessage(winui::UINT message, winui::WPARAM wparam) {
  if (message != kSetBusyMessage) return false;
  // A nonzero wparam begins a busy phase and zero ends one, so each begin needs its matching end.
  SetBusy(wparam != 0);
  return true;
}

bool COkCancelInteractiveDialog::ModalBusy() const {
  const InteractiveDialogState* state = GetInteractiveState();
  // The count can reach zero before worker_done is set, so both are checked; without a shared
  // state the count alone decides.
  return busy_count_ > 0 || (state != nullptr && !state->worker_done.load());
}

winui::LRESULT COkCancelInteractiveDialog::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  // Looked at first, so the worker's message is consumed here and never reaches the base class.
  if (OnBusyMessage(message, wparam)) return 0;
  // The close box cancels, except while a calculation runs.
  if (message == winui::WM_CLOSE) {
    // The message counts as handled even while busy; passed on, it would get the base class's own
    // treatment of a close.
    if (busy_count_ < 1) OnCancel();
    return 0;
  }
  return winui::Dialog::WindowProc(message, wparam, lparam);
}

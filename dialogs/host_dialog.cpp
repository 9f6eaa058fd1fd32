// The host dialog: places the page view and keeps the dialog open while a calculation runs.
#include "dialogs/host_dialog.h"

#include "dialogs/dialog_state.h"

void COkCancelInteractiveDialog::SetBusy(bool begin) {
  busy_count_ += begin ? 1 : -1;
  if (busy_count_ < 0) busy_count_ = 0;
  UpdateButtons();
}

void COkCancelInteractiveDialog::UpdateButtons() {
  const bool idle = busy_count_ == 0;
  for (const int id : {winui::IDOK, winui::IDCANCEL, kOpenButton}) {
    if (winui::Wnd* button = GetDlgItem(id)) button->EnableWindow(idle);
  }
}

bool COkCancelInteractiveDialog::OnInitDialog() {
  SetTitle(settings_.title);
  if (hide_cancel_) GetDlgItem(winui::IDCANCEL)->ShowWindow(winui::SW_HIDE);
  if (no_open_ || !settings_.open_allowed) GetDlgItem(kOpenButton)->ShowWindow(winui::SW_HIDE);
  auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs));
  if (settings_.tabbed) {
    tabs->InsertItem(0, select_mode_ ? L"Sel. Operation" : L"Context");
    tabs->InsertItem(1, select_mode_ ? L"Results" : L"Image");
    tabs->SetCurSel(0);
  } else {
    tabs->ShowWindow(winui::SW_HIDE);
  }
  const winui::Rect area = GetDlgItem(kPageArea)->GetWindowRect();
  const winui::FormTemplate* page = winui::FindTemplate(settings_.page_template);
  const winui::Rect page_rect = page != nullptr ? winui::MapDialogRect(0, 0, page->cx, page->cy) : winui::Rect{};
  const winui::Rect frame_rect{area.left, area.top, area.left + page_rect.Width(), area.top + page_rect.Height()};
  if (settings_.frame != nullptr && settings_.view != nullptr) {
    settings_.frame->CreateWindowAt(this, kPageArea + 1, frame_rect, true);
    winui::CreateContext context{settings_.document, settings_.frame};
    settings_.view->CreateForm(settings_.frame, settings_.page_template, settings_.frame->GetClientRect(), true,
                               context);
    settings_.frame->InitialUpdateFrame();
  }
  UpdateButtons();
  return true;
}

void COkCancelInteractiveDialog::OnOK() {
  if (busy_count_ == 0) EndDialog(winui::IDOK);
}

void COkCancelInteractiveDialog::OnCancel() {
  if (busy_count_ == 0) EndDialog(winui::IDCANCEL);
}

bool COkCancelInteractiveDialog::ModalBusy() const {
  const InteractiveDialogState* state = GetInteractiveState();
  return busy_count_ > 0 || (state != nullptr && !state->worker_done.load());
}

winui::LRESULT COkCancelInteractiveDialog::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  if (OnBusyMessage(message, wparam)) return 0;
  return winui::Dialog::WindowProc(message, wparam, lparam);
}

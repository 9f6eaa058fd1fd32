// The control dialog's layout, its operations, its information fields and its option tabs.
#include "dialogs/control_layout.h"

#include <cstdio>

#include "dialogs/calculation_worker.h"
#include "dialogs/edge_options_page.h"
#include "dialogs/feature_selection_page.h"
#include "dialogs/general_options_page.h"
#include "dialogs/result_control.h"
#include "dialogs/results_dialog.h"
#include "dialogs/save_options_page.h"
#include "platform/core/zav_core.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

std::wstring Format(const wchar_t* format, double value) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, format, value);
  return buffer;
}

void SetField(winui::Wnd& view, int id, const std::wstring& text) {
  if (winui::Wnd* field = view.GetDlgItem(id)) field->SetWindowText(text);
}

}  // namespace

// ---- COperations ----

void COperations::OnInitialUpdate() {
  UpdateData(false);
  BuildControlToolTip(*this, 2000, L"ZedgeCalculate", L"", L"");
  BuildControlToolTip(*this, 2001, L"ZedgeCalculate", L"", L"");
  EnableToolTips(true);
  UpdateControlState(false);
}

void COperations::StartOrStop() {
  InteractiveDialogState* state = GetInteractiveState();
  if (state == nullptr) return;
  if (state->busy.load()) {
    RequestCalculationStop(*state);
  } else {
    StartCalculationThread(*state, *Doc());
  }
}

bool COperations::OnCommand(int id, int code) {
  if (code != winui::BN_CLICKED) return false;
  CDoc* doc = Doc();
  InteractiveDialogState* state = GetInteractiveState();
  if (doc == nullptr || state == nullptr) return false;
  if (id == 2000) {
    doc->post_calculate_mode = false;
    doc->select_only_mode = false;
    StartOrStop();
    return true;
  }
  if (id == 2001) {
    if (state->display != doc->last_display || doc->last_image_serial != 0) return true;
    doc->post_calculate_mode = true;
    doc->select_only_mode = false;
    StartOrStop();
    return true;
  }
  return false;
}

void COperations::RefreshFromContext(bool) {
  UpdateData(false);
  UpdateControlState(false);
}

void COperations::UpdateControlState(bool) {
  CDoc* doc = Doc();
  InteractiveDialogState* state = GetInteractiveState();
  winui::Wnd* calculate = GetDlgItem(2000);
  winui::Wnd* post = GetDlgItem(2001);
  if (doc == nullptr || calculate == nullptr || post == nullptr) return;
  if (doc->read_only) {
    calculate->EnableWindow(false);
    post->EnableWindow(false);
    return;
  }
  const bool busy = state != nullptr && state->busy.load();
  if (busy && doc->post_calculate_mode) {
    if (state->display != nullptr && doc->last_image_serial == 0) {
      calculate->EnableWindow(false);
      post->EnableWindow(false);
    }
  } else if (busy) {
    calculate->SetWindowText(L"* Stop *");
    calculate->EnableWindow(true);
    post->EnableWindow(false);
  } else {
    calculate->SetWindowText(L"Calculate");
    calculate->EnableWindow(true);
    bool enable = state != nullptr && state->display != nullptr && state->display == doc->last_display &&
                  state->image != nullptr && doc->last_image_serial == 0 && doc->calculated;
    if (enable && ZavBufferInquire(state->image->displayed, ZAV_BUFFER_BANDS, nullptr) > 1 &&
        IsCrestContext(doc->context))
      enable = false;
    post->EnableWindow(enable);
  }
  UpdateData(false);
}

// ---- CInfoContextAndResult ----

void CInfoContextAndResult::RefreshFromContext(bool) {
  CDoc* doc = Doc();
  if (doc == nullptr) return;
  if (doc->context != 0) {
    const int64_t kind = ZedgeInquire(doc->context, 162, nullptr);
    SetField(*this, 2014, kind == 2048 ? L"Contour" : (kind == 2049 ? L"Crest" : L"ERROR"));
  }
  double low = 0.0, high = 0.0;
  ZedgeGetResult(doc->result, Z_DEFAULT, 0x5000000bbbLL, &low, &high);
  SetField(*this, 2019, Format(L"%5.2f", low));
  SetField(*this, 2018, Format(L"%5.2f", high));
  int64_t edges = 0, edgels = 0;
  ZedgeGetResult(doc->result, Z_DEFAULT, 0x8000000769LL, &edges, nullptr);
  SetField(*this, 2020, std::to_wstring(edges));
  ZedgeGetResult(doc->result, Z_DEFAULT, 0x8000000038LL, &edgels, nullptr);
  SetField(*this, 2021, std::to_wstring(edgels));
  SetField(*this, 2016, doc->last_calculation.display != nullptr ? doc->last_calculation.image_name : L"----");
  SetField(*this, 2017, Format(L"%5.2f ms", doc->calculation_time * 1000.0));
  UpdateControlState(false);
}

// ---- CEdgeControl ----

CToolTipFormView* CEdgeControl::Page(int index) const {
  switch (index) {
    case 0: return general_;
    case 1: return features_;
    case 2: return advanced_;
    case 3: return save_;
    default: return nullptr;
  }
}

void CEdgeControl::CreatePage(int index) {
  CToolTipFormView* page = nullptr;
  CDoc* doc = Doc();
  if (index == 0 && doc != nullptr && doc->context != 0) page = general_ = new CFilterCtl();
  if (index == 1) page = features_ = new CFeaturesCtl();
  if (index == 2) page = advanced_ = new CAdvancedCtl();
  if (index == 3) page = save_ = new CSaveCtl();
  if (page == nullptr) return;
  CreateChildView(page, page->TemplateId(), 2024, false);
  page->OnInitialUpdate();
  page->ShowWindow(winui::SW_SHOW);
}

void CEdgeControl::OnInitialUpdate() {
  features_ = advanced_ = general_ = save_ = nullptr;
  CDoc* doc = Doc();
  const int index = doc != nullptr ? static_cast<int>(doc->option_page_index) : 0;
  CreatePage(index);
  if (auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs))) {
    tabs->DeleteAllItems();
    tabs->InsertItem(0, L"General Options");
    tabs->InsertItem(1, L"Feature Selection");
    tabs->InsertItem(2, L"Edge Options");
    tabs->InsertItem(3, L"Save Options");
    tabs->SetCurSel(index);
  }
  RefreshFromContext(false);
  EnableToolTips(true);
}

bool CEdgeControl::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  if (header != nullptr && header->idFrom == kTabs && header->code == winui::TCN_SELCHANGE) {
    auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs));
    const int index = tabs->GetCurSel();
    CToolTipFormView* keep = Page(index);
    if (keep == nullptr) {
      CreatePage(index);
      keep = Page(index);
    }
    for (CToolTipFormView** page : {&features_, &advanced_, &general_, &save_}) {
      if (*page != nullptr && *page != keep) {
        (*page)->DestroyWindow();
        *page = nullptr;
      }
    }
    if (keep != nullptr) keep->RefreshFromContext(true);
    if (CDoc* doc = Doc()) doc->option_page_index = index;
    *result = 0;
    return true;
  }
  return CToolTipFormView::OnNotify(header, result);
}

void CEdgeControl::RefreshFromContext(bool recursive) {
  if (recursive) {
    for (CToolTipFormView* page : {general_, save_, advanced_, features_}) {
      if (page != nullptr) page->RefreshFromContext(true);
    }
  }
  UpdateControlState(false);
}

void CEdgeControl::UpdateControlState(bool recursive) {
  if (!recursive) return;
  for (CToolTipFormView* page : {features_, advanced_, general_, save_}) {
    if (page != nullptr) page->UpdateControlState(true);
  }
}

// ---- CLayoutManager ----

void CLayoutManager::OnInitialUpdate() {
  UpdateData(false);
  operations_ = static_cast<COperations*>(CreateChildView(new COperations(), 2061, 2177));
  information_ = static_cast<CInfoContextAndResult*>(CreateChildView(new CInfoContextAndResult(), 2066, 2179));
  information_->RefreshFromContext(true);
  options_ = static_cast<CEdgeControl*>(CreateChildView(new CEdgeControl(), 2056, 2174));
  if (InteractiveDialogState* state = GetInteractiveState()) {
    if (CDoc* doc = Doc()) {
      state->system = doc->system;
      if (auto* pane = dynamic_cast<CResultControl*>(state->results_pane))
        SetupResultsGridColumns(doc->feature_table, *pane, doc->result, true);
    }
  }
  EnableToolTips(true);
}

// After a calculation: the edges over the image the calculation ran on, and the results
// pane filled afresh from the result.
void CLayoutManager::ShowCalculatedResult(CDoc& doc, const CalculationImageInfo& info) {
  InteractiveDialogState* state = GetInteractiveState();
  if (state == nullptr) return;
  if (info.display != nullptr && info.display == state->display)
    DrawCalculatedEdges(state->image, info.display, doc.result);
  if (auto* pane = dynamic_cast<CResultControl*>(state->results_pane)) {
    doc.feature_table.refill = true;
    FillResultsGrid(doc.feature_table, *pane, doc.result, 0, nullptr, {}, {});
  }
  if (state->host != nullptr) state->host->RefreshImage();
}

void CLayoutManager::RefreshFromContext(bool recursive) {
  if (recursive) {
    if (operations_ != nullptr) operations_->RefreshFromContext(true);
    if (information_ != nullptr) information_->RefreshFromContext(true);
    if (options_ != nullptr) options_->RefreshFromContext(true);
  }
  UpdateControlState(false);
}

void CLayoutManager::UpdateControlState(bool recursive) {
  if (!recursive) return;
  if (operations_ != nullptr) operations_->UpdateControlState(true);
  if (information_ != nullptr) information_->UpdateControlState(true);
  if (options_ != nullptr) options_->UpdateControlState(true);
}

winui::LRESULT CLayoutManager::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  CDoc* doc = Doc();
  switch (message) {
    case kImageChangedMessage:
    case kWorkerStartMessage:
    case kWorkerEndMessage: UpdateControlState(true); break;
    case kWorkerCalculatingMessage:
      if (doc != nullptr) {
        if (!doc->post_calculate_mode && !doc->select_only_mode) {
          doc->last_display = nullptr;
          doc->threshold_mode_at_calculation = InquireSetting(doc->context, 33);
          doc->threshold_type_at_calculation = InquireSetting(doc->context, 3000);
        }
        doc->calculated = true;
        ClearDisplayOverlay(reinterpret_cast<CalculationImageInfo*>(wparam)->display);
      }
      break;
    case kWorkerCalculatedMessage:
      if (doc != nullptr) {
        if (!doc->post_calculate_mode && !doc->select_only_mode)
          doc->last_calculation = *reinterpret_cast<CalculationImageInfo*>(wparam);
        if (information_ != nullptr) information_->RefreshFromContext(true);
        ShowCalculatedResult(*doc, *reinterpret_cast<CalculationImageInfo*>(wparam));
      }
      break;
    case winui::WM_CONTEXTMENU: return 0;
    default: break;
  }
  return CToolTipFormView::WindowProc(message, wparam, lparam);
}

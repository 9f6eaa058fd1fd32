// The select dialog's view and tab view, and their forms.
#include "dialogs/select_dialog.h"

#include "dialogs/dialog_host.h"
#include "dialogs/result_control.h"
#include "dialogs/results_dialog.h"
#include "dialogs/select_pages.h"
#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

// Hosts the select pages, shows the edges they leave included, and keeps the results grid in step.
// The outer view creates the tab view, which builds the page of the current tab and, on a tab
// change, saves the old page's choices to the document before destroying it. A page puts its
// operation into the document's pending_select and calls ApplyPendingSelect, which runs it on the
// result and redraws the image. Refreshes then travel from the outer view through the tab view to
// the open page, and end with the grid.
constexpr int64_t kSourceWidth = 0x8000000600LL;
constexpr int64_t kSourceHeight = 0x8000000601LL;
constexpr int64_t kDisplayAttribute = 0x34;
constexpr int64_t kDrawEdgels = 0x4;
constexpr int64_t kIncludedEdges = 0x400000;

// A title's position is the page index used throughout the tab view: 0 Feature, 1 Relational, 2
// Location, 3 Crop.
const wchar_t* const kTabTitles[] = {L"Feature", L"Relational", L"Location", L"Crop"};

DialogHost* Host() {
  InteractiveDialogState* state = GetInteractiveState();
  return state != nullptr ? state->host : nullptr;
}

}  // namespace

winui::FormView* MakeSelectPage() {
  RegisterSelectDialogTemplates();
  return new CSelectDialog();
}

// ---- CSelectResultAttributes ----

CSelectResultAttributes::~CSelectResultAttributes() {
  // A zero handle means the allocation in OnInitialUpdate did not happen or gave nothing, for
  // example because there was no document, so there is nothing to free.
  if (graphics_context_ != 0) ZavGraphicsFree(graphics_context_);
  if (owns_display_buffer_ && display_buffer_ != 0) ZavBufferFree(display_buffer_);
}

CToolTipFormView* CSelectResultAttributes::Page(int index) const {
  switch (index) {
    case 0: return features_;
    case 1: return relational_;
    case 2: return position_;
    case 3: return crop_;
    default: return nullptr;
  }
}

void CSelectResultAttributes::CreatePage(int index, bool initialise) {
  CSelectPageBase* page = nullptr;
  switch (index) {
    case 0: page = features_ = new CSelectFeatures(); break;
    case 1: page = relational_ = new CSelectRelat(); break;
    case 2: page = position_ = new CSelectPosition(); break;
    case 3: page = crop_ = new CSelectCrop(); break;
    default: return;
  }
  CreateChildView(page, page->TemplateId(), kPlaceholder, true);
  if (!initialise) return;
  page->OnInitialUpdate();
  RefreshFromContext(false);
  page->ShowWindow(winui::SW_SHOW);
}

void CSelectResultAttributes::SavePage(int index) {
  CDoc* doc = Doc();
  CToolTipFormView* page = Page(index);
  if (doc == nullptr || page == nullptr) return;
  // A missing control is saved as index 0 or empty text, so reopening the page then starts from
  // the list's first entry.
  const auto selection = [page](int id) {
    const winui::ComboBox* combo = page->Combo(id);
    return combo != nullptr ? combo->GetCurSel() : 0;
  };
  const auto text = [page](int id) {
    const winui::Wnd* control = page->GetDlgItem(id);
    return control != nullptr ? control->GetWindowText() : std::wstring();
  };
  SelectPageChoices& c = doc->select_choices;
  switch (index) {
    case 0:
      c.feature_operation = selection(CSelectFeatures::kOperation);
      c.feature = selection(CSelectFeatures::kFeature);
      c.feature_condition = selection(CSelectFeatures::kCondition);
      c.feature_low = text(CSelectFeatures::kLow);
      c.feature_high = text(CSelectFeatures::kHigh);
      break;
    case 1:
      c.relational_operation = selection(CSelectRelat::kOperation);
      c.relational_condition = selection(CSelectRelat::kCondition);
      c.relational_reference = selection(CSelectRelat::kReference);
      c.relational_label = text(CSelectRelat::kLabel);
      break;
    case 2:
      c.location_operation = selection(CSelectPosition::kOperation);
      c.location_edges = selection(CSelectPosition::kWhich);
      c.location_x = text(CSelectPosition::kX);
      c.location_y = text(CSelectPosition::kY);
      c.location_radius = selection(CSelectPosition::kRadius);
      c.location_radius_text = text(CSelectPosition::kRadius);
      break;
    case 3:
      c.crop_operation = selection(CSelectCrop::kOperation);
      c.crop_condition = selection(CSelectCrop::kCondition);
      c.crop_edgel = text(CSelectCrop::kEdgel);
      c.crop_label = text(CSelectCrop::kLabel);
      break;
    default: break;
  }
}

void CSelectResultAttributes::DestroyPage(int index) {
  CToolTipFormView* page = Page(index);
  if (page == nullptr) return;
  // The member is cleared before the window is destroyed, so nothing that runs during destruction
  // can reach the page through Page().
  switch (index) {
    case 0: features_ = nullptr; break;
    case 1: relational_ = nullptr; break;
    case 2: position_ = nullptr; break;
    case 3: crop_ = nullptr; break;
    default: break;
  }
  page->DestroyWindow();
}

void CSelectResultAttributes::OnInitialUpdate() {
  // A repeated initial update would otherwise create a second page and overwrite the graphics and
  // buffer handles without freeing them.
  if (initialised_) return;
  initialised_ = true;
  auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs));
  if (tabs != nullptr) {
    tabs->DeleteAllItems();
    for (int i = 0; i < 4; ++i) tabs->InsertItem(i, kTabTitles[i]);
  }
  CDoc* doc = Doc();
  const int index = doc != nullptr ? doc->select_tab_index : 0;
  CreatePage(index, true);
  if (tabs != nullptr) tabs->SetCurSel(index);
  if (doc == nullptr) return;
  graphics_context_ = ZavGraphicsAlloc(doc->system != 0 ? doc->system : ZAV_DEFAULT_SYSTEM);
  int64_t width = 0, height = 0;
  ZedgeGetResult(doc->result, Z_DEFAULT, kSourceWidth, &width, nullptr);
  ZedgeGetResult(doc->result, Z_DEFAULT, kSourceHeight, &height, nullptr);
  // Without a source width there is no buffer; owns_display_buffer_ then stays false and
  // DrawIncludedEdges returns at once.
  if (width > 0) {
    display_buffer_ = ZavBufferAlloc2d(doc->system != 0 ? doc->system : ZAV_DEFAULT_SYSTEM, width, height, ZAV_8U,
                                       kDisplayAttribute, nullptr);
    owns_display_buffer_ = display_buffer_ != 0;
  }
  first_paint_ = true;
}

void CSelectResultAttributes::DrawIncludedEdges() {
  CDoc* doc = Doc();
  if (doc == nullptr || !owns_display_buffer_) return;
  // The buffer still holds the previous drawing, so edges excluded since then would stay visible
  // if it were not cleared first.
  ZavBufferClear(display_buffer_, 0.0);
  ZedgeDraw(graphics_context_, doc->result, display_buffer_, kDrawEdgels, kIncludedEdges, Z_DEFAULT);
  if (DialogHost* host = Host()) host->ShowImage(display_buffer_);
}

winui::LRESULT CSelectResultAttributes::WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) {
  if (message == winui::WM_PAINT) {
    // The first drawing waits for a paint message instead of running in OnInitialUpdate. Later
    // paints draw nothing here, because ApplyPendingSelect redraws the image itself.
    if (first_paint_ && owns_display_buffer_) {
      DrawIncludedEdges();
      first_paint_ = false;
    }
    return 0;
  }
  return CToolTipFormView::WindowProc(message, wparam, lparam);
}

void CSelectResultAttributes::ApplyPendingSelect() {
  CDoc* doc = Doc();
  if (doc == nullptr) return;
  // The entry's own pending flag is not tested here: ApplyNow calls this after BuildEntry has
  // accepted the choices. The codes are kept as doubles and cut to integers, while both parameters
  // pass through unchanged.
  const PendingSelect& entry = doc->pending_select;
  ZedgeSelect(doc->result, TruncateToInt64(entry.operation), TruncateToInt64(entry.criterion),
              TruncateToInt64(entry.condition), entry.parameter1, entry.parameter2);
  DrawIncludedEdges();
}

bool CSelectResultAttributes::OnNotify(winui::NMHDR* header, winui::LRESULT* result) {
  if (header == nullptr || header->idFrom != static_cast<uintptr_t>(kTabs) || header->code != winui::TCN_SELCHANGE)
    return CToolTipFormView::OnNotify(header, result);
  auto* tabs = dynamic_cast<winui::TabCtrl*>(GetDlgItem(kTabs));
  const int index = tabs != nullptr ? tabs->GetCurSel() : -1;
  if (index >= 0 && index <= 3) {
    // Selecting the tab of the open page finds it here and creates nothing. A new page is created
    // before the old one is removed, so both exist for a moment.
    if (Page(index) == nullptr) CreatePage(index, true);
    // The page that was open, looked for in this order for each new tab.
    static constexpr int kOldPages[4][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 0, 2}};
    // At most one other page is open, so the search stops at the first hit. Going from Location
    // (2) to Feature (0) tries 1, finds nothing, then saves and destroys 2.
    for (const int old : kOldPages[index]) {
      if (Page(old) != nullptr) {
        SavePage(old);
        DestroyPage(old);
        break;
      }
    }
    Page(index)->RefreshFromContext(true);
  }
  if (CDoc* doc = Doc()) doc->select_tab_index = index;
  *result = 0;
  return true;
}

void CSelectResultAttributes::RefreshFromContext(bool recursive) {
  if (recursive) {
    for (int i = 0; i < 4; ++i) {
      if (CToolTipFormView* page = Page(i)) page->RefreshFromContext(true);
    }
  }
  UpdateControlState(false);
}

void CSelectResultAttributes::UpdateControlState(bool recursive) {
  if (recursive) {
    for (int i = 0; i < 4; ++i) {
      if (CToolTipFormView* page = Page(i)) page->UpdateControlState(true);
    }
  }
  UpdateData(true);
}

// ---- CSelectDialog ----

void CSelectDialog::OnInitialUpdate() {
  UpdateData(false);
  tab_view_ = static_cast<CSelectResultAttributes*>(
      CreateChildView(new CSelectResultAttributes(), CSelectResultAttributes::kTemplate, kPlaceholder));
  CDoc* doc = Doc();
  InteractiveDialogState* state = GetInteractiveState();
  if (DialogHost* host = Host()) host->SetHideCancel(true);
  if (state != nullptr && doc != nullptr) state->system = doc->system;
  RefillResultsGrid(true);
  EnableToolTips(true);
}

void CSelectDialog::RefillResultsGrid(bool set_up_columns) {
  InteractiveDialogState* state = GetInteractiveState();
  CDoc* doc = Doc();
  auto* grid = state != nullptr ? dynamic_cast<CResultControl*>(state->results_pane) : nullptr;
  if (grid == nullptr || doc == nullptr) return;
  if (set_up_columns) SetupResultsGridColumns(doc->feature_table, *grid, doc->result, true);
  // Columns are set up by the initial update alone; later calls refill the rows. The flag is set
  // before FillResultsGrid receives the table.
  doc->feature_table.refill = true;
  FillResultsGrid(doc->feature_table, *grid, doc->result, 0, nullptr, {}, {});
}

void CSelectDialog::RefreshFromContext(bool) {
  // The argument is ignored: the open page is refreshed every time, before the grid is refilled
  // from the same result.
  if (tab_view_ != nullptr) tab_view_->RefreshFromContext(true);
  RefillResultsGrid(false);
}

void CSelectDialog::UpdateControlState(bool recursive) {
  if (tab_view_ != nullptr) tab_view_->UpdateControlState(recursive);
}

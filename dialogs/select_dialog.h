// The "Edge Select" dialog's view: a tab view with the four select pages, the included edges
// of the caller's result drawn into an image the host shows in its "Results" tab, and the
// results grid refilled after every operation. Every operation applied stays applied.
#ifndef ZEDGE_DIALOGS_SELECT_DIALOG_H
#define ZEDGE_DIALOGS_SELECT_DIALOG_H

#include <cstdint>

#include "dialogs/control_page_base.h"
#include "dialogs/select_pages.h"

class CSelectFeatures;
class CSelectRelat;
class CSelectPosition;
class CSelectCrop;

class CSelectResultAttributes : public CToolTipFormView, public SelectPageOwner {
 public:
  static constexpr int kTemplate = 2065;
  static constexpr int kTabs = 2011;
  static constexpr int kPlaceholder = 2175;
  CSelectResultAttributes() : CToolTipFormView(kTemplate) {}
  ~CSelectResultAttributes() override;
  void OnInitialUpdate() override;
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;

  void ApplyPendingSelect() override;
  // The page of a tab index, null unless it is the open one.
  CToolTipFormView* Page(int index) const;
  int64_t DisplayBuffer() const { return owns_display_buffer_ ? display_buffer_ : 0; }
  bool FirstPaintPending() const { return first_paint_; }

 private:
  void CreatePage(int index, bool initialise);
  // Copies the page's combo selections and edit texts into the document.
  void SavePage(int index);
  void DestroyPage(int index);
  // Clears the display buffer, draws the included edges' edgels into it and hands it to
  // the host.
  void DrawIncludedEdges();

  CSelectFeatures* features_ = nullptr;
  CSelectRelat* relational_ = nullptr;
  CSelectPosition* position_ = nullptr;
  CSelectCrop* crop_ = nullptr;
  bool initialised_ = false;
  bool first_paint_ = false;
  int64_t graphics_context_ = 0;
  bool owns_display_buffer_ = false;
  int64_t display_buffer_ = 0;
};

class CSelectDialog : public CToolTipFormView {
 public:
  static constexpr int kTemplate = 2068;
  static constexpr int kPlaceholder = 2096;
  CSelectDialog() : CToolTipFormView(kTemplate) {}
  void OnInitialUpdate() override;
  void RefreshAll() override { RefreshFromContext(true); }
  void UpdateAllStates() override { UpdateControlState(true); }
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  CSelectResultAttributes* TabView() const { return tab_view_; }

 private:
  // Refills the results pane, when the dialog has one, for every edge.
  void RefillResultsGrid(bool set_up_columns);
  CSelectResultAttributes* tab_view_ = nullptr;
};

// The select dialog's forms: the view, the tab view and the four pages.
void RegisterSelectDialogTemplates();
// The view of the select dialog, made afresh for each launch.
winui::FormView* MakeSelectPage();

#endif

// The view of the control and inquire dialogs: the operations, the information fields and
// the tabs of option pages; the root of the page tree and the sink of the worker's messages.
#ifndef ZEDGE_DIALOGS_CONTROL_LAYOUT_H
#define ZEDGE_DIALOGS_CONTROL_LAYOUT_H

#include "dialogs/control_page_base.h"
#include "dialogs/dialog_host.h"

class COperations : public CToolTipFormView {
 public:
  COperations() : CToolTipFormView(2061) {}
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;

 private:
  void StartOrStop();
};

class CInfoContextAndResult : public CToolTipFormView {
 public:
  CInfoContextAndResult() : CToolTipFormView(2066) {}
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool) override {}
};

class CEdgeControl : public CToolTipFormView {
 public:
  static constexpr int kTabs = 2023;
  CEdgeControl() : CToolTipFormView(2056) {}
  void OnInitialUpdate() override;
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  // The page of a tab index, null while it does not exist.
  CToolTipFormView* Page(int index) const;

 private:
  void CreatePage(int index);
  // In the order the pages keep them: Feature Selection, Edge Options, General Options,
  // Save Options.
  CToolTipFormView* features_ = nullptr;
  CToolTipFormView* advanced_ = nullptr;
  CToolTipFormView* general_ = nullptr;
  CToolTipFormView* save_ = nullptr;
};

class CLayoutManager : public CToolTipFormView {
 public:
  CLayoutManager() : CToolTipFormView(2063) {}
  void OnInitialUpdate() override;
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override;
  void RefreshAll() override { RefreshFromContext(true); }
  void UpdateAllStates() override { UpdateControlState(true); }
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;

 private:
  void ShowCalculatedResult(CDoc& doc, const CalculationImageInfo& info);
  COperations* operations_ = nullptr;
  CInfoContextAndResult* information_ = nullptr;
  CEdgeControl* options_ = nullptr;
};

#endif

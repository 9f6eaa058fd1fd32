// The "General Options" page: filtering, processing and thresholding settings of the
// context, one value combo per setting.
#ifndef ZEDGE_DIALOGS_GENERAL_OPTIONS_PAGE_H
#define ZEDGE_DIALOGS_GENERAL_OPTIONS_PAGE_H

#include <map>
#include <vector>

#include "dialogs/control_page_base.h"

class CFilterCtl : public CToolTipFormView {
 public:
  CFilterCtl() : CToolTipFormView(2035) {}
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  const std::vector<double>& Values(int combo_id) { return values_[combo_id]; }

 private:
  void FillCombo(int id);
  void RefreshCombo(int id);
  void UpdatePostCalculateFlag();
  bool ResultKeepsSavedImages();
  std::map<int, std::vector<double>> values_;
  bool initialised_ = false;
};

#endif

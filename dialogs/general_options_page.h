// The "General Options" page: filtering, processing and thresholding settings of the
// context, one value combo per setting.
#ifndef ZEDGE_DIALOGS_GENERAL_OPTIONS_PAGE_H
#define ZEDGE_DIALOGS_GENERAL_OPTIONS_PAGE_H

#include "dialogs/option_combo_page.h"

class CFilterCtl : public OptionComboPage {
 public:
  CFilterCtl();
  void OnInitialUpdate() override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;

 protected:
  double RefreshCombo(int id) override;
  void AfterChoiceWritten(int id) override;

 private:
  void UpdatePostCalculateFlag();
  bool ResultKeepsSavedImages();
  bool initialised_ = false;
};

#endif

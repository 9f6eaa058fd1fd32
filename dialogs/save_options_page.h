// The "Save Options" page: which buffers and per-edgel chain values a calculation keeps.
#ifndef ZEDGE_DIALOGS_SAVE_OPTIONS_PAGE_H
#define ZEDGE_DIALOGS_SAVE_OPTIONS_PAGE_H

#include "dialogs/option_combo_page.h"

class CSaveCtl : public OptionComboPage {
 public:
  CSaveCtl();
  void OnInitialUpdate() override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
};

#endif

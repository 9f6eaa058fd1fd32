// The "Edge Options" page: gap filling, chain approximation, time-out and extraction scale.
#ifndef ZEDGE_DIALOGS_EDGE_OPTIONS_PAGE_H
#define ZEDGE_DIALOGS_EDGE_OPTIONS_PAGE_H

#include "dialogs/option_combo_page.h"

class CAdvancedCtl : public OptionComboPage {
 public:
  static constexpr int kSetMaskButton = 2084;
  CAdvancedCtl();
  void OnInitialUpdate() override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  // "Set Mask..." opens the mask editor on the page's document.
  bool OnCommand(int id, int code) override;

 private:
  bool crest_polarity_ = false;
};

#endif

// The "Feature Selection" page: which features the calculation computes, the ferets, the
// general feret angle, and the three sorting keys, each shown by a key view.
#ifndef ZEDGE_DIALOGS_FEATURE_SELECTION_PAGE_H
#define ZEDGE_DIALOGS_FEATURE_SELECTION_PAGE_H

#include <vector>

#include "dialogs/control_page_base.h"

class CFeaturesCtl;

class CSortingKey : public CToolTipFormView {
 public:
  static constexpr int kUp = 2056, kDown = 2057, kFeatures = 2046;
  explicit CSortingKey(CFeaturesCtl& page, int key);
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  void RefreshFromContext(bool) override {}
  void UpdateControlState(bool recursive) override;
  void RefreshSortingKey();
  // Empties the feature list to its "-No sorting key-" entry.
  void ResetSortingKeyList();
  winui::ComboBox& Features() { return *Combo(kFeatures); }
  bool UpChecked();
  int64_t AscendingBase() const { return ascending_; }
  int64_t DescendingBase() const { return descending_; }
  int64_t KeyBase() { return UpChecked() ? ascending_ : descending_; }

 private:
  void SetDirection(bool up);
  void StoreSortDirection();
  CFeaturesCtl& page_;
  int key_;
  int64_t ascending_, descending_;
};

class CFeaturesCtl : public CToolTipFormView {
 public:
  static constexpr int kUnspecified = 2044, kSpecified = 2045, kFerets = 2065, kFeretAngle = 2047,
                       kRelativeToMoment = 2171, kKeyTabs = 2048, kKeyPlaceholder = 2055;
  CFeaturesCtl() : CToolTipFormView(2039) {}
  void OnInitialUpdate() override;
  bool OnCommand(int id, int code) override;
  bool OnNotify(winui::NMHDR* header, winui::LRESULT* result) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  // The key view that exists (of the selected key tab), or null.
  CSortingKey* CurrentKey() const;
  int SelectedKeyTab() const;
  void RefreshAllKeys();

 private:
  winui::ListBox& List(int id) { return *dynamic_cast<winui::ListBox*>(GetDlgItem(id)); }
  void CreateSortingKeyView(int tab);
  void RebuildFeatureLists();
  void MoveFeaturesToSpecified();
  void MoveFeaturesToUnspecified();
  void RefreshFeretAngle();
  void RefreshFerets();
  double FeatureState(int64_t code);
  std::vector<double> feret_values_;
  std::vector<double> angle_values_;
  CSortingKey* keys_[3] = {nullptr, nullptr, nullptr};
};

#endif

// The four pages of the select dialog. Each reads like a sentence of combos and edits, keeps
// the select operation it builds in the document's pending select (operation, criterion,
// condition, two parameters, as ZedgeSelect takes them) and applies it with "Apply Now !".
#ifndef ZEDGE_DIALOGS_SELECT_PAGES_H
#define ZEDGE_DIALOGS_SELECT_PAGES_H

#include <initializer_list>
#include <map>
#include <vector>

#include "dialogs/control_page_base.h"
#include "dialogs/option_combo_page.h"

// What a page asks of the tab view it sits in (the select dialog's result attributes).
class SelectPageOwner {
 public:
  virtual ~SelectPageOwner() = default;
  // Applies the document's pending select to the result and shows the included edges again.
  virtual void ApplyPendingSelect() = 0;
};

// What the pages share: value combos, the busy test, the apply through the tab view.
class CSelectPageBase : public CToolTipFormView {
 public:
  void RefreshFromContext(bool recursive) override { UpdateControlState(recursive); }
  // "Apply Now !" here; every other control in the page's own handler.
  bool OnCommand(int id, int code) final;
  // The value list parallel to a combo's items.
  const std::vector<double>& Values(int combo_id) const;

 protected:
  CSelectPageBase(int template_id, int apply_id) : CToolTipFormView(template_id), apply_id_(apply_id) {}
  virtual bool OnPageCommand(int id, int code) = 0;
  // The start of every page's initial update: "Add to List" hidden, the operation combo
  // filled. Null when the update ran already (or there is no document).
  CDoc* BeginInitialUpdate(int add_to_list, int operation_combo, std::vector<double>& operation_values);
  // Empties the combo, adds the entries, selects the first; the values follow the items.
  void FillCombo(int id, std::vector<double>& values, std::initializer_list<ComboEntry> entries);
  void FillOperationCombo(int id, std::vector<double>& values);
  int Selected(int id) const;
  void SelectIndex(int id, int index);
  void SetText(int id, const std::wstring& text);
  std::wstring TextOf(int id) const;
  winui::Edit* EditOf(int id) const { return dynamic_cast<winui::Edit*>(GetDlgItem(id)); }
  winui::Button* ButtonOf(int id) const { return dynamic_cast<winui::Button*>(GetDlgItem(id)); }
  void EnableControls(std::initializer_list<int> ids, bool enable);
  static bool Busy();
  // The value of a combo's selected item; false when nothing (or no value) is selected.
  bool SelectedValue(int id, const std::vector<double>& values, double& value) const;
  // The entry built: stored in the document's pending select, its flag the validity.
  void StorePending(bool valid, double operation, double criterion, double condition, double parameter1,
                    double parameter2);
  // The page's entry built from its controls into the pending select; answers whether it
  // is valid.
  virtual bool BuildEntry() = 0;
  // What a page does between checking and building again.
  virtual void BeforeApply() {}
  // "Apply Now !": a valid entry is built again, applied through the tab view, and every
  // page and the grid are refreshed. An entry that is not valid does nothing.
  void ApplyNow();
  SelectPageOwner* TabView() const;

 private:
  int apply_id_;
  bool initialised_ = false;
  std::map<int, std::vector<double>*> value_lists_;
};

// "Feature": by a feature value or a subset of edges.
class CSelectFeatures : public CSelectPageBase {
 public:
  static constexpr int kTemplate = 2047;
  static constexpr int kDo = 2138, kOperation = 2135, kWith = 2137, kFeature = 2136, kIf = 2139, kCondition = 2140,
                       kFulfil = 2141, kLow = 2142, kMax = 2143, kHigh = 2098, kTrue = 2105, kFalse = 2106,
                       kApply = 2144, kAddToList = 2145;
  CSelectFeatures() : CSelectPageBase(kTemplate, kApply) {}
  void OnInitialUpdate() override;
  bool OnPageCommand(int id, int code) override;
  void UpdateControlState(bool recursive) override;
  bool BuildFeatureSelectEntry();
  bool BuildEntry() override { return BuildFeatureSelectEntry(); }
  void BeforeApply() override { UpdateFeatureControls(); }
  double LowBound() const { return low_; }
  double HighBound() const { return high_; }

 private:
  void RebuildFeatureList();
  void UpdateFeatureConditions();
  void UpdateFeatureControls();
  double ReadBound(int id, bool strict);
  double FeatureValue() const;
  std::vector<double> condition_values_, feature_values_, operation_values_;
  double low_ = 0.0, high_ = 0.0;
};

// "Relational": by the position of edges relative to the box or chain of other edges.
class CSelectRelat : public CSelectPageBase {
 public:
  static constexpr int kTemplate = 2051;
  static constexpr int kDo = 2146, kOperation = 2147, kTheEdges = 2129, kCondition = 2149, kOf = 2130,
                       kReference = 2148, kOfLabel = 2131, kLabel = 2128, kApply = 2150, kAddToList = 2151;
  CSelectRelat() : CSelectPageBase(kTemplate, kApply) {}
  void OnInitialUpdate() override;
  bool OnPageCommand(int id, int code) override;
  void UpdateControlState(bool recursive) override;
  bool CanApplyRelationalSelect();
  void SetRelationalPendingSelect();
  bool BuildEntry() override;

 private:
  // The indexes bound to the three combos: read from them, written to them.
  void ReadIndexes();
  std::vector<double> condition_values_, reference_values_, operation_values_;
  double label_ = 1.0;
  int32_t operation_index_ = 0, reference_index_ = 0, condition_index_ = 0;
};

// "Location": the edge or edges nearest to a point, within the result's search radius.
class CSelectPosition : public CSelectPageBase {
 public:
  static constexpr int kTemplate = 2049;
  static constexpr int kDo = 2152, kOperation = 2153, kWhich = 2127, kToX = 2154, kX = 2133, kCommaY = 2101, kY = 2134,
                       kRadiusLabel = 2107, kRadius = 2132, kApply = 2155, kAddToList = 2156;
  CSelectPosition() : CSelectPageBase(kTemplate, kApply) {}
  void OnInitialUpdate() override;
  bool OnPageCommand(int id, int code) override;
  void RefreshFromContext(bool recursive) override;
  void UpdateControlState(bool recursive) override;
  bool BuildPositionEntry();
  bool BuildEntry() override { return BuildPositionEntry(); }

 private:
  void ShowSearchRadius();
  std::vector<double> unused_values_, which_values_, radius_values_, operation_values_;
  double x_ = 0.0, y_ = 0.0;
};

// "Crop": cuts an edge at one of its edgels and keeps one part.
class CSelectCrop : public CSelectPageBase {
 public:
  static constexpr int kTemplate = 2050;
  static constexpr int kDo = 2126, kOperation = 2102, kCroppedPart = 2099, kCondition = 2084, kToTheEdgel = 2100,
                       kEdgel = 2097, kOfTheEdge = 2157, kLabel = 2098, kChainPortion = 2101, kEdgelDot = 2158,
                       kApply = 2159, kAddToList = 2094;
  CSelectCrop() : CSelectPageBase(kTemplate, kApply) {}
  void OnInitialUpdate() override;
  bool OnPageCommand(int id, int code) override;
  void UpdateControlState(bool recursive) override;
  bool BuildCropEntry();
  bool BuildEntry() override { return BuildCropEntry(); }

 private:
  std::vector<double> condition_values_, operation_values_;
  double label_ = 0.0, edgel_ = 0.0;
};

#endif

// The "Edge Results" dialog and the filling of a results grid from a result: one row per
// edge (or per named edge), one column per feature the result can give.
#ifndef ZEDGE_DIALOGS_RESULTS_DIALOG_H
#define ZEDGE_DIALOGS_RESULTS_DIALOG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/feature_table.h"
#include "dialogs/result_control.h"
#include "platform/widgets/winui.h"

// Each pair is (edge index, feature code); both lists keep the first-seen order.
void SplitFeaturePairs(const std::vector<std::pair<int64_t, int64_t>>& pairs, std::vector<int64_t>& indexes,
                       std::vector<int64_t>& codes);
void MarkShownFeatures(FeatureTable& table, const std::vector<int64_t>& codes);
void SetupResultsGridColumns(FeatureTable& table, CResultControl& grid, int64_t result, bool apply);
void ApplyShownColumns(FeatureTable& table, CResultControl& grid);
// The edges a grid lists: every edge unless an index (or the list A) names some.
std::vector<int64_t> CollectResultIndexes(const int64_t* index, int64_t edge_count,
                                          const std::vector<int64_t>& indexes);
// The cell text of a feature value.
std::wstring FormatFeatureValue(const FeatureTableRow& row, double value);
void FillResultsGrid(FeatureTable& table, CResultControl& grid, int64_t result, int64_t tag, const int64_t* index,
                     const std::vector<int64_t>& codes, const std::vector<int64_t>& indexes);
// The two halves of FillResultsGrid: the reading, from the table as it is (left unchanged),
// and the grid's filling with what was read (the table then takes the read shown flags and
// widths). The control dialog's worker reads, so that the dialog stays live meanwhile.
ResultsGridRows ReadResultsGridRows(const FeatureTable& table, int64_t result, const int64_t* index,
                                    const std::vector<int64_t>& codes, const std::vector<int64_t>& indexes);
void AddResultsGridRows(FeatureTable& table, CResultControl& grid, ResultsGridRows&& read, int64_t tag,
                        const std::vector<int64_t>& codes);

class ResultsDialog : public winui::Dialog {
 public:
  static constexpr int kTemplate = 177;
  static constexpr int kCopy = 1283;
  static constexpr int kCopyWithHeaders = 1233;
  static constexpr int kDelete = 1231;
  static constexpr int kDeleteAll = 1230;
  static constexpr int kClose = 1232;
  static constexpr int kGridId = 1300;
  // The sizing edges as the desktop numbers them.
  enum Edge : int { kNoEdge = 0, kLeft = 1, kRight = 2, kTop = 3, kTopLeft = 4, kTopRight = 5, kBottom = 6 };

  ResultsDialog() : winui::Dialog(kTemplate) {}
  CResultControl& Grid() { return grid_; }
  void SetDialogTitle(const std::wstring& title) { title_ = title; }
  bool OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  // The user drags a sizing edge (or maximises) to a new client size; the size never goes
  // below the minimum track size.
  void UserResize(int width, int height, Edge edge, bool maximized = false);
  int MinTrackWidth() const { return min_width_; }
  int MinTrackHeight() const { return min_height_; }
  // What a front end with a sizing border asks and hands over, with the edge the user drags.
  bool UserResizable(int* min_width, int* min_height) const override {
    if (min_width != nullptr) *min_width = min_width_;
    if (min_height != nullptr) *min_height = min_height_;
    return initialised_;
  }
  void OnUserResize(int width, int height, int edge, bool maximized) override {
    UserResize(width, height, static_cast<Edge>(edge), maximized);
  }

 private:
  std::wstring title_ = L"Results";
  CResultControl grid_;
  int last_width_ = 0, last_height_ = 0;
  bool initialised_ = false;
  int min_width_ = 0, min_height_ = 0;
};

#endif

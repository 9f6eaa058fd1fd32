// The features a dialog offers: their names, the result type code (also the control type
// that enables the feature in a context) and the type they are read as.
#ifndef ZEDGE_DIALOGS_FEATURE_TABLE_H
#define ZEDGE_DIALOGS_FEATURE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

struct FeatureTableRow {
  int64_t width = -1;  // -1 automatic, 0 hidden
  int64_t code = 0;
  std::wstring unit;
  std::wstring name;
  bool shown = true;
  bool second = true;
  bool default_shown = true;
  int64_t data_type = 0;  // 0x5000000000 double, 0x8000000000 64-bit integer
};

struct FeatureTable {
  FeatureTable();
  std::vector<FeatureTableRow> rows;
  bool apply = false, reserved = false, explicit_list = false, paged = false, refill = false, widths_applied = false;
  int64_t leading_columns = 1;
  std::wstring leading_widths;
  // The code of the row with that name, 0 when none.
  int64_t FindFeatureCode(const std::wstring& name) const;
  // The row's position in the table, or the row count when the name is not there.
  size_t PositionOf(const std::wstring& name) const;
};

// What a fill of a results grid reads from a result before it touches the grid: the table's
// rows with the fill's shown flags and widths, and one row of cell texts per listed edge
// (none when the result has no edge). Reading it needs no window, so any thread may.
struct ResultsGridRows {
  int64_t result = 0;
  std::vector<FeatureTableRow> table_rows;
  bool no_edges = false;
  std::vector<std::vector<std::wstring>> cells;
};

#endif

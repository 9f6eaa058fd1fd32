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

#endif

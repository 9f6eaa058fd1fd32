// The 50 features of the dialogs, in the order they are listed.
#include "dialogs/feature_table.h"

namespace {

// Turns one constant array into the rows of a FeatureTable and finds rows again by display name.
// The constructor copies name, code and result type in array order and leaves the other row fields
// at their defaults. Both lookups walk the rows from the front and compare names exactly, so a
// name changed in the array must also change wherever it serves as a key.
struct FeatureRowSpec {
  const wchar_t* name;
  int64_t code;
  bool integer;
};

constexpr FeatureRowSpec kRows[] = {
    {L"Average Strength", 57, false},
    {L"Box x Max", 8, false},
    {L"Box x Min", 6, false},
    {L"Box y Max", 9, false},
    {L"Box y Min", 7, false},
    {L"Center of Gravity x", 34, false},
    {L"Center of Gravity y", 35, false},
    {L"Circle Fit Center x", 41, false},
    {L"Circle Fit Center y", 42, false},
    {L"Circle fit coverage", 48, false},
    {L"Circle Fit Error", 47, false},
    {L"Circle Fit Radius", 43, false},
    {L"Closure", 77, true},
    {L"Convex Perimeter", 20, false},
    {L"Ellipse Fit Angle", 89, false},
    {L"Ellipse Fit Center x", 85, false},
    {L"Ellipse Fit Center y", 86, false},
    {L"Ellipse Fit Coverage", 96, false},
    {L"Ellipse Fit Error", 74, false},
    {L"Ellipse Fit Major Axis", 88, false},
    {L"Ellipse Fit Minor Axis", 87, false},
    {L"Fast Length", 52, false},
    {L"Feret Elongation", 27, false},
    {L"Feret Mean Diameter", 18, false},
    {L"Feret Max Angle", 17, false},
    {L"Feret Min Angle", 15, false},
    {L"Feret Max Diameter", 16, false},
    {L"Feret Min Diameter", 14, false},
    {L"Feret x", 72, false},
    {L"Feret y", 5, false},
    {L"First Point x", 75, false},
    {L"First Point y", 132, false},
    {L"General Feret", 1024, false},
    {L"Label Value", 1, true},
    {L"Length", 8192, false},
    {L"Line Fit Param a", 82, false},
    {L"Line Fit Param b", 83, false},
    {L"Line Fit Param c", 31, false},
    {L"Line Fit Error", 32, false},
    {L"Moment Elongation", 50, false},
    {L"Moment Elongation Angle", 999, false},
    {L"Position x", 13312, false},
    {L"Position y", 17408, false},
    {L"Size", 3072, true},
    {L"Strength", 55, false},
    {L"Tortuosity", 76, false},
    {L"X Max at y Max", 22, false},
    {L"X Min at y Min", 21, false},
    {L"Y Max at x Min", 24, false},
    {L"Y Min at x Max", 23, false},
};

}  // namespace

FeatureTable::FeatureTable() {
  for (const FeatureRowSpec& spec : kRows) {
    FeatureTableRow row;
    row.code = spec.code;
    row.name = spec.name;
    // Closure, Label Value and Size carry the integer flag and get the 64-bit integer type; the
    // other rows are read as double.
    row.data_type = spec.integer ? 0x8000000000LL : 0x5000000000LL;
    rows.push_back(row);
  }
}

// Case and spacing count: "Size" gives 3072, but "size" gives 0, which no entry of the array uses
// as a code.
int64_t FeatureTable::FindFeatureCode(const std::wstring& name) const {
  for (const FeatureTableRow& row : rows) {
    if (row.name == name) return row.code;
  }
  return 0;
}

size_t FeatureTable::PositionOf(const std::wstring& name) const {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return i;
  }
  // One past the last index, so 50 for the table as constructed; compare with rows.size() before
  // using the result as an index.
  return rows.size();
}

// The two-dimensional array of doubles of the fits: elements row after row in a
// double array, with a table of row pointers, reshaped with its contents in place.
#ifndef ZEDGE_FRAMEWORK_MATRIX_H
#define ZEDGE_FRAMEWORK_MATRIX_H

#include <cstdint>

#include "framework/growable_array.h"

class Matrix : public FrameworkAllocated {
 public:
  Matrix() = default;
  Matrix(int64_t rows, int64_t columns) { ResizeMatrix(rows, columns, false, false); }
  Matrix(const Matrix& other);
  Matrix& operator=(const Matrix& other);
  ~Matrix();

  // Reshapes to rows × columns. With keep (and rows above 0) every element whose row
  // and column lie within both shapes stays at its row and column; the others are
  // not initialised. release_at_zero frees the storage of an empty shape.
  void ResizeMatrix(int64_t rows, int64_t columns, bool keep, bool release_at_zero);

  int64_t Rows() const { return rows_; }
  int64_t Columns() const { return columns_; }
  double* Row(int64_t row) { return row_table_[row]; }
  const double* Row(int64_t row) const { return row_table_[row]; }
  double& At(int64_t row, int64_t column) { return row_table_[row][column]; }
  double At(int64_t row, int64_t column) const { return row_table_[row][column]; }
  double* const* RowPointers() const { return row_table_; }
  const GrowableArray<double>& Elements() const { return elements_; }
  GrowableArray<double>& Elements() { return elements_; }

 private:
  void MoveMatrixContents(int64_t rows, int64_t columns);
  void RebuildRowTable();

  GrowableArray<double> elements_;
  int64_t rows_ = 0;
  int64_t columns_ = 0;
  double** row_table_ = nullptr;
  int64_t row_table_capacity_ = 0;
};

#endif

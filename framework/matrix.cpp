// Reshaping the two-dimensional array with its contents in place.
#include "framework/matrix.h"

#include <cstring>

Matrix::Matrix(const Matrix& other) { *this = other; }

Matrix& Matrix::operator=(const Matrix& other) {
  if (this == &other) return *this;
  elements_ = other.elements_;
  rows_ = other.rows_;
  columns_ = other.columns_;
  RebuildRowTable();
  return *this;
}

Matrix::~Matrix() { OperatorDelete(row_table_); }

void Matrix::ResizeMatrix(int64_t rows, int64_t columns, bool keep, bool release_at_zero) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  // An overflowing total saturates; its allocation then fails into the fatal stop.
  const int64_t total = SaturatingMultiply(rows, columns);
  if (keep && rows != 0) {
    // Grow before moving rows apart, shrink after moving them together.
    if (total > elements_.Count()) {
      elements_.SetArraySize(total, true, release_at_zero);
      MoveMatrixContents(rows, columns);
    } else {
      MoveMatrixContents(rows, columns);
      elements_.SetArraySize(total, true, release_at_zero);
    }
  } else {
    elements_.SetArraySize(total, false, release_at_zero);
  }
  rows_ = rows;
  columns_ = columns;
  RebuildRowTable();
}

void Matrix::MoveMatrixContents(int64_t rows, int64_t columns) {
  if (columns == columns_) return;
  const int64_t kept_rows = rows < rows_ ? rows : rows_;
  const int64_t kept_columns = columns < columns_ ? columns : columns_;
  const size_t row_bytes = static_cast<size_t>(kept_columns) * sizeof(double);
  double* data = elements_.Data();
  // Row 0 never moves. Wider rows spread out from the last row down, so no row is
  // overwritten before it moved; narrower rows close up from row 1 on.
  if (columns > columns_) {
    for (int64_t i = kept_rows - 1; i >= 1; --i) std::memmove(data + i * columns, data + i * columns_, row_bytes);
  } else {
    for (int64_t i = 1; i < kept_rows; ++i) std::memmove(data + i * columns, data + i * columns_, row_bytes);
  }
}

void Matrix::RebuildRowTable() {
  if (rows_ < 1) {
    OperatorDelete(row_table_);
    row_table_ = nullptr;
    row_table_capacity_ = 0;
    return;
  }
  if (rows_ > row_table_capacity_) {
    double** table = AllocateArrayStorage<double*>(rows_);
    OperatorDelete(row_table_);
    row_table_ = table;
    row_table_capacity_ = rows_;
  }
  double* data = elements_.Data();
  for (int64_t i = 0; i < rows_; ++i) row_table_[i] = data == nullptr ? nullptr : data + i * columns_;
}

// Elementary operations of the fits' matrices.
#include "features/fit_matrix.h"

// Fills, copies and combines row-major matrices, writing into results that the callers have mostly
// shaped beforehand. Elementwise operations walk the storage by a single index and read each
// element before writing it, so they can work in place. Products run through Accumulate, which
// clears its result first; an operand used as the result would be lost, so the product is built in
// a temporary and handed over by AssignMatrix.
MatrixObject::MatrixObject(int64_t rows, int64_t columns, double fill) {
  matrix_.ResizeMatrix(rows, columns, false, true);
  for (int64_t k = 0; k < Count(); ++k) (*this)[k] = fill;
}

MatrixObject MatrixObject::Identity(int64_t n) {
  MatrixObject m(n, n, 0.0);
  for (int64_t i = 0; i < n; ++i) m(i, i) = 1.0;
  return m;
}

void ResizeSquareMatrix(MatrixObject& m, int64_t n, bool keep) {
  m.Storage().ResizeMatrix(n, n, keep, true);
  if (!keep) {
    for (int64_t k = 0; k < m.Count(); ++k) m[k] = 0.0;
  }
}

void AssignMatrix(MatrixObject& destination, const MatrixObject& source) {
  if (&destination == &source) return;
  // With equal shapes the elements are written into the existing storage; only a different shape
  // replaces the storage object.
  if (destination.Rows() == source.Rows() && destination.Columns() == source.Columns()) {
    for (int64_t k = 0; k < source.Count(); ++k) destination[k] = source[k];
    return;
  }
  destination.Storage() = source.Storage();
}

void AddMatrices(const MatrixObject& a, const MatrixObject& b, MatrixObject& c) {
  // The loop length comes from C, so A and B must have at least as many elements.
  for (int64_t k = 0; k < c.Count(); ++k) c[k] = a[k] + b[k];
}

void ScaleMatrix(const MatrixObject& a, double s, MatrixObject& c) {
  for (int64_t k = 0; k < a.Count(); ++k) c[k] = s * a[k];
}

namespace {

// Row i of C accumulates A(i, k) times row k of B, for k over the columns of A; with
// upper_only only the elements on and above the diagonal.
void Accumulate(const MatrixObject& a, const MatrixObject& b, MatrixObject& c, bool upper_only) {
  for (int64_t k = 0; k < c.Count(); ++k) c[k] = 0.0;
  for (int64_t i = 0; i < c.Rows(); ++i) {
    for (int64_t k = 0; k < a.Columns(); ++k) {
      const double f = a(i, k);
      // With upper_only the elements below the diagonal keep the 0 set above until the caller
      // mirrors them.
      for (int64_t j = upper_only ? i : 0; j < c.Columns(); ++j) c(i, j) += f * b(k, j);
    }
  }
}

}  // namespace

void MultiplyMatrices(const MatrixObject& a, const MatrixObject& b, MatrixObject& c) {
  if (&c == &a || &c == &b) {
    MatrixObject product(c.Rows(), c.Columns());
    Accumulate(a, b, product, false);
    AssignMatrix(c, product);
    return;
  }
  Accumulate(a, b, c, false);
}

void MultiplySymmetric(const MatrixObject& a, const MatrixObject& b, MatrixObject& c) {
  if (&c == &a || &c == &b) {
    MatrixObject product(c.Columns(), c.Columns());
    // Recurses once at most, as the new product can be neither operand.
    MultiplySymmetric(a, b, product);
    AssignMatrix(c, product);
    return;
  }
  Accumulate(a, b, c, true);
  for (int64_t i = 0; i < c.Rows(); ++i) {
    for (int64_t j = i + 1; j < c.Columns() && j < c.Rows(); ++j) c(j, i) = c(i, j);
  }
}

void DiagonalTimesMatrix(const MatrixObject& d, const MatrixObject& a, MatrixObject& c) {
  for (int64_t i = 0; i < c.Rows(); ++i) {
    const double f = d(i, i);
    for (int64_t j = 0; j < c.Columns(); ++j) c(i, j) = f * a(i, j);
  }
}

void MatrixTimesDiagonal(const MatrixObject& a, const MatrixObject& d, MatrixObject& c) {
  for (int64_t j = 0; j < c.Columns(); ++j) {
    const double f = d(j, j);
    for (int64_t i = 0; i < c.Rows(); ++i) c(i, j) = f * a(i, j);
  }
}

void TransposeMatrix(const MatrixObject& a, MatrixObject& b) {
  if (&a == &b) {
    const MatrixObject copy(a);
    TransposeMatrix(copy, b);
    return;
  }
  for (int64_t i = 0; i < a.Rows(); ++i) {
    for (int64_t j = 0; j < a.Columns(); ++j) {
      // Row j, column i of B in storage order. The bound keeps a B with too few elements from
      // being written past its end.
      const int64_t k = i + j * b.Columns();
      if (k < b.Count()) b[k] = a(i, j);
    }
  }
}

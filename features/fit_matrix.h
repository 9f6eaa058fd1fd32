// The small dense matrices of doubles of the fits and their linear algebra: one matrix
// unit (row-major elements with a row table) and its elementary operations.
//
// Matrices are short-lived: a fit or a solver builds them, combines them and drops them
// before it returns. No routine checks shapes; each states the shapes its caller must
// supply. Where a result may be the same object as an operand, the routine works through
// a temporary so the operand is read whole before it is overwritten.
#ifndef ZEDGE_FEATURES_FIT_MATRIX_H
#define ZEDGE_FEATURES_FIT_MATRIX_H

#include <cstdint>

#include "framework/matrix.h"

class MatrixObject {
 public:
  MatrixObject() = default;
  // rows x columns, every element the fill value.
  MatrixObject(int64_t rows, int64_t columns, double fill = 0.0);
  static MatrixObject Zero(int64_t n) { return MatrixObject(n, n, 0.0); }
  static MatrixObject Identity(int64_t n);
  MatrixObject(const MatrixObject& other) = default;
  MatrixObject& operator=(const MatrixObject& other) = default;
  virtual ~MatrixObject() = default;

  int64_t Rows() const { return matrix_.Rows(); }
  int64_t Columns() const { return matrix_.Columns(); }
  int64_t Count() const { return matrix_.Rows() * matrix_.Columns(); }
  double& operator()(int64_t row, int64_t column) { return matrix_.At(row, column); }
  double operator()(int64_t row, int64_t column) const { return matrix_.At(row, column); }
  // Element k in storage order (row after row).
  double& operator[](int64_t k) { return matrix_.Elements().Data()[k]; }
  double operator[](int64_t k) const { return matrix_.Elements().Data()[k]; }
  Matrix& Storage() { return matrix_; }
  const Matrix& Storage() const { return matrix_; }

 private:
  Matrix matrix_;
};

// n x n; with keep the old elements stay at their row and column, else all are 0.
void ResizeSquareMatrix(MatrixObject& m, int64_t n, bool keep);
// Same shape: elements copied; else shape and elements taken from the source.
void AssignMatrix(MatrixObject& destination, const MatrixObject& source);
// C = A + B element by element over C's elements; C may be A or B.
void AddMatrices(const MatrixObject& a, const MatrixObject& b, MatrixObject& c);
// C = s A over A's elements; C may be A.
void ScaleMatrix(const MatrixObject& a, double s, MatrixObject& c);
// C = A B; C must be rows(A) x columns(B) and may be A or B.
void MultiplyMatrices(const MatrixObject& a, const MatrixObject& b, MatrixObject& c);
// C = A B for a product known to be symmetric (A^T A, A A^T): the upper triangle is
// computed and mirrored, so the result is exactly symmetric. C may be A or B.
void MultiplySymmetric(const MatrixObject& a, const MatrixObject& b, MatrixObject& c);
// Row i of C = D(i, i) times row i of A; C may be A.
void DiagonalTimesMatrix(const MatrixObject& d, const MatrixObject& a, MatrixObject& c);
// Column j of C = D(j, j) times column j of A; C may be A.
void MatrixTimesDiagonal(const MatrixObject& a, const MatrixObject& d, MatrixObject& c);
// B = A^T; B must be columns(A) x rows(A); B may be A only when A is square.
void TransposeMatrix(const MatrixObject& a, MatrixObject& b);

#endif

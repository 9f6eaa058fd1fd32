#include "features/linear_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "features/fit_matrix.h"

namespace {

MatrixObject Make(int64_t rows, int64_t columns, std::initializer_list<double> values) {
  MatrixObject m(rows, columns);
  int64_t k = 0;
  for (double v : values) m[k++] = v;
  return m;
}

MatrixObject Diagonal(std::initializer_list<double> values) {
  const auto n = static_cast<int64_t>(values.size());
  MatrixObject m = MatrixObject::Zero(n);
  int64_t i = 0;
  for (double v : values) m(i, i) = v, ++i;
  return m;
}

// Plain double model of A B, for the products.
std::vector<double> Product(const MatrixObject& a, const MatrixObject& b) {
  std::vector<double> c(static_cast<size_t>(a.Rows() * b.Columns()), 0.0);
  for (int64_t i = 0; i < a.Rows(); ++i)
    for (int64_t j = 0; j < b.Columns(); ++j)
      for (int64_t k = 0; k < a.Columns(); ++k) c[static_cast<size_t>(i * b.Columns() + j)] += a(i, k) * b(k, j);
  return c;
}

void ExpectNear(const MatrixObject& m, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(m.Count(), static_cast<int64_t>(expected.size()));
  for (int64_t k = 0; k < m.Count(); ++k) EXPECT_NEAR(m[k], expected[static_cast<size_t>(k)], tolerance) << k;
}

MatrixObject Random(int64_t rows, int64_t columns, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  MatrixObject m(rows, columns);
  for (int64_t k = 0; k < m.Count(); ++k) m[k] = value(generator);
  return m;
}

TEST(FitMatrix, ShapesAssignmentAndProductsWithAliasing) {
  MatrixObject empty;
  EXPECT_EQ(empty.Rows(), 0);
  EXPECT_EQ(empty.Storage().RowPointers(), nullptr);

  // Assigning another shape takes shape and rows; the same shape copies elements.
  MatrixObject wide = Make(2, 3, {1, 2, 3, 4, 5, 6});
  MatrixObject tall = Make(3, 2, {0, 0, 0, 0, 0, 0});
  AssignMatrix(tall, wide);
  EXPECT_EQ(tall.Rows(), 2);
  EXPECT_EQ(tall.Columns(), 3);
  EXPECT_EQ(tall(1, 2), 6.0);
  wide(1, 2) = 9.0;
  EXPECT_EQ(tall(1, 2), 6.0);  // no shared storage

  const MatrixObject a = Random(3, 3, 1);
  const MatrixObject b = Random(3, 3, 2);
  const std::vector<double> ab = Product(a, b);
  MatrixObject separate(3, 3);
  MultiplyMatrices(a, b, separate);
  ExpectNear(separate, ab, 0.0);
  MatrixObject aliased = a;
  MultiplyMatrices(aliased, b, aliased);
  ExpectNear(aliased, ab, 0.0);

  // A^T A through the symmetric product is exactly symmetric and equals the model.
  const MatrixObject d = Random(7, 3, 3);
  MatrixObject dt(3, 7), normal(3, 3);
  TransposeMatrix(d, dt);
  MultiplySymmetric(dt, d, normal);
  ExpectNear(normal, Product(dt, d), 1e-14);
  for (int64_t i = 0; i < 3; ++i)
    for (int64_t j = 0; j < 3; ++j) EXPECT_EQ(normal(i, j), normal(j, i));

  MatrixObject square = Make(2, 2, {1, 2, 3, 4});
  TransposeMatrix(square, square);
  ExpectNear(square, {1, 3, 2, 4}, 0.0);

  MatrixObject scaled(2, 2);
  DiagonalTimesMatrix(Diagonal({2, 3}), square, scaled);
  ExpectNear(scaled, {2, 6, 6, 12}, 0.0);
  MatrixTimesDiagonal(square, Diagonal({2, 3}), scaled);
  ExpectNear(scaled, {2, 9, 4, 12}, 0.0);
  AddMatrices(scaled, square, scaled);
  ExpectNear(scaled, {3, 12, 6, 16}, 0.0);

  ResizeSquareMatrix(scaled, 3, false);
  ExpectNear(scaled, std::vector<double>(9, 0.0), 0.0);
}

TEST(SingularValues, DiagonalRandomAndConditionNumbers) {
  // Diagonal: the magnitudes in their own positions, signs moved into V.
  MatrixObject u = Diagonal({3, -2, 1});
  MatrixObject w = MatrixObject::Zero(3), v = MatrixObject::Identity(3);
  ASSERT_EQ(DecomposeSVD(u, w, v), kLinearAlgebraDone);
  EXPECT_EQ(w(0, 0), 3.0);
  EXPECT_EQ(w(1, 1), 2.0);
  EXPECT_EQ(w(2, 2), 1.0);

  // A random tall matrix is rebuilt from U diag(w) V^T, with orthonormal V.
  const MatrixObject a = Random(6, 3, 7);
  u = a;
  ASSERT_EQ(DecomposeSVD(u, w, v), kLinearAlgebraDone);
  for (int64_t i = 0; i < 6; ++i) {
    for (int64_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int64_t k = 0; k < 3; ++k) sum += u(i, k) * w(k, k) * v(j, k);
      EXPECT_NEAR(sum, a(i, j), 1e-13);
    }
  }
  for (int64_t i = 0; i < 3; ++i) {
    EXPECT_GE(w(i, i), 0.0);
    for (int64_t j = 0; j < 3; ++j) {
      double dot = 0.0;
      for (int64_t k = 0; k < 3; ++k) dot += v(k, i) * v(k, j);
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
    }
  }

  double condition = -1.0;
  EXPECT_EQ(ConditionNumber(MatrixObject::Identity(3), condition), kLinearAlgebraDone);
  EXPECT_EQ(condition, 1.0);
  EXPECT_EQ(ConditionNumber(Diagonal({4, 0.5, 2}), condition), kLinearAlgebraDone);
  EXPECT_NEAR(condition, 8.0, 1e-15);
  condition = -1.0;
  EXPECT_EQ(ConditionNumber(Diagonal({1, 1e-31, 1}), condition), kMatrixSingular);
  EXPECT_EQ(condition, -1.0);  // not written
  // Singular up to rounding: only a vanishing singular value reports 6, the rest shows
  // in the condition number.
  EXPECT_EQ(ConditionNumber(Make(2, 2, {1, 2, 2, 4}), condition), kLinearAlgebraDone);
  EXPECT_GT(condition, 1e15);
  // Ill-conditioned but regular: the Hilbert matrix of order 3 (condition 524.0568...).
  const MatrixObject hilbert = Make(3, 3, {1, 1.0 / 2, 1.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 3, 1.0 / 4, 1.0 / 5});
  EXPECT_EQ(ConditionNumber(hilbert, condition), kLinearAlgebraDone);
  EXPECT_NEAR(condition, 524.0567775860644, 1e-9);
}

TEST(Inverses, KnownInversesSingularAndPseudoInverse) {
  // Gauss-Jordan: a permutation is its own inverse; a zero column has none.
  const MatrixObject swap = Make(2, 2, {0, 1, 1, 0});
  MatrixObject c(2, 2, 7.0);
  ASSERT_TRUE(InvertGaussJordan(swap, c));
  ExpectNear(c, {0, 1, 1, 0}, 0.0);
  MatrixObject untouched(2, 2, 7.0);
  EXPECT_FALSE(InvertGaussJordan(Make(2, 2, {1, 0, 2, 0}), untouched));
  ExpectNear(untouched, {7, 7, 7, 7}, 0.0);

  // Random matrices of every size path (closed forms up to 3, LU from 4) against A A^-1 = I.
  for (int64_t n : {1, 2, 3, 4, 6}) {
    const MatrixObject a = Random(n, n, static_cast<unsigned>(10 + n));
    MatrixObject inverse(n, n), gauss(n, n);
    EXPECT_EQ(InvertMatrix(a, inverse, false), kLinearAlgebraDone) << n;
    ASSERT_TRUE(InvertGaussJordan(a, gauss));
    std::vector<double> identity(static_cast<size_t>(n * n), 0.0);
    for (int64_t i = 0; i < n; ++i) identity[static_cast<size_t>(i * n + i)] = 1.0;
    std::vector<double> product = Product(a, inverse);
    for (size_t k = 0; k < product.size(); ++k) EXPECT_NEAR(product[k], identity[k], 1e-12) << n << " " << k;
    for (int64_t k = 0; k < n * n; ++k) EXPECT_NEAR(gauss[k], inverse[k], 1e-12) << n;
    // In place gives the same.
    MatrixObject in_place = a;
    EXPECT_EQ(InvertMatrix(in_place, in_place, false), kLinearAlgebraDone);
    for (int64_t k = 0; k < n * n; ++k) EXPECT_NEAR(in_place[k], inverse[k], 1e-13) << n;
  }

  // Singular: status 6, and the pseudo-inverse when allowed.
  MatrixObject result(2, 2, 5.0);
  EXPECT_EQ(InvertMatrix(Make(2, 2, {1, 0, 0, 0}), result, false), kMatrixSingular);
  EXPECT_EQ(InvertMatrix(Make(2, 2, {1, 0, 0, 0}), result, true), kMatrixSingular);
  ExpectNear(result, {1, 0, 0, 0}, 1e-15);
  // The pseudo-inverse of a rank-one matrix u v^T is v u^T / (|u|^2 |v|^2).
  EXPECT_EQ(InvertMatrix(Make(2, 2, {1, 2, 2, 4}), result, true), kMatrixSingular);
  ExpectNear(result, {1.0 / 25, 2.0 / 25, 2.0 / 25, 4.0 / 25}, 1e-15);
  // Regular with a determinant below 2^-52: reported singular, but all singular values
  // are large enough for the pseudo-inverse to be the inverse.
  MatrixObject small(3, 3);
  EXPECT_EQ(InvertMatrix(Diagonal({1e-6, 1e-6, 1e-5}), small, true), kMatrixSingular);
  ExpectNear(small, {1e6, 0, 0, 0, 1e6, 0, 0, 0, 1e5}, 1e-6);

  // Tall, square and wide normal-equation pseudo-inverses satisfy A A+ A = A.
  for (auto shape : {std::pair<int64_t, int64_t>{5, 3}, {3, 3}, {2, 4}}) {
    const MatrixObject a = Random(shape.first, shape.second, 40);
    MatrixObject plus(shape.second, shape.first);
    EXPECT_EQ(PseudoInvertNormal(a, plus), kLinearAlgebraDone);
    MatrixObject ap(shape.first, shape.first);
    MultiplyMatrices(a, plus, ap);
    const std::vector<double> apa = Product(ap, a);
    for (int64_t k = 0; k < a.Count(); ++k) EXPECT_NEAR(apa[static_cast<size_t>(k)], a[k], 1e-12);
  }
}

TEST(LuDecomposition, PivotingDeterminantsAndSolver) {
  MatrixObject lu(2, 2);
  std::vector<int64_t> permutation;
  int64_t sign = 0;
  EXPECT_EQ(DecomposeLU(Make(2, 2, {0, 1, 1, 0}), lu, permutation, sign), kLinearAlgebraDone);
  EXPECT_EQ(permutation, (std::vector<int64_t>{1, 1}));
  EXPECT_EQ(sign, -1);
  MatrixObject kept(2, 2, 3.0);
  EXPECT_EQ(DecomposeLU(Make(2, 2, {1, 2, 0, 0}), kept, permutation, sign), kMatrixSingular);
  ExpectNear(kept, {3, 3, 3, 3}, 0.0);  // a zero row leaves LU alone
  MatrixObject singular(2, 2);
  EXPECT_EQ(DecomposeLU(Make(2, 2, {1, 2, 2, 4}), singular, permutation, sign), kMatrixSingular);

  double determinant = 0.0;
  ComputeDeterminant(Diagonal({1, 2, 3, 4}), determinant);
  EXPECT_EQ(determinant, 24.0);
  ComputeDeterminant(MatrixObject(), determinant);
  EXPECT_EQ(determinant, 1.0);  // empty product
  ComputeDeterminant(Make(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 2}), determinant);
  EXPECT_EQ(determinant, 6.0);  // 2(6-2) - 0 + 1(1-3)
  ComputeDeterminant(Make(4, 4, {0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0}), determinant);
  EXPECT_EQ(determinant, 6.0);  // two interchanges
  MatrixObject lu2(2, 2);
  ComputeDeterminant(Make(2, 2, {1, 2, 2, 4}), determinant, &lu2, &permutation, &sign);
  EXPECT_EQ(determinant, 0.0);

  // Solve a regular system through the workspace and directly.
  const MatrixObject a = Random(4, 4, 5);
  const MatrixObject x_true = Make(4, 1, {1, -2, 0.5, 3});
  const std::vector<double> rhs = Product(a, x_true);
  MatrixObject b(4, 1);
  for (int64_t k = 0; k < 4; ++k) b[k] = rhs[static_cast<size_t>(k)];
  FitWorkspace workspace;
  ASSERT_EQ(PrepareSolver(workspace, a), kLinearAlgebraDone);
  EXPECT_EQ(workspace.kind, kWorkspaceLU);
  MatrixObject x(4, 1);
  SolveWithWorkspace(workspace, b, x);
  ExpectNear(x, {1, -2, 0.5, 3}, 1e-13);
  SolveLU(workspace.lu, workspace.permutation, b, b);  // in place
  ExpectNear(b, {1, -2, 0.5, 3}, 1e-13);

  FitWorkspace singular_workspace;
  EXPECT_EQ(PrepareSolver(singular_workspace, Make(2, 2, {1, 2, 2, 4})), kMatrixSingular);
  EXPECT_EQ(singular_workspace.kind, 0);
  MatrixObject left(2, 1, 9.0);
  SolveWithWorkspace(singular_workspace, Make(2, 1, {1, 1}), left);
  ExpectNear(left, {9, 9}, 0.0);
  // A non-square system is prepared by the pseudo-inverse (least squares).
  FitWorkspace tall;
  EXPECT_EQ(PrepareSolver(tall, Make(3, 2, {1, 0, 0, 1, 1, 1})), kLinearAlgebraDone);
  EXPECT_EQ(tall.kind, kWorkspacePseudoInverse);
  MatrixObject ls(2, 1);
  SolveWithWorkspace(tall, Make(3, 1, {1, 1, 3}), ls);
  ExpectNear(ls, {4.0 / 3, 4.0 / 3}, 1e-15);
}

TEST(Eigenvalues3x3, ThreeRootsOneRootAndScale) {
  std::vector<double> values;
  EigenvaluesOf3x3(Diagonal({1, 2, 3}), values);
  ASSERT_EQ(values.size(), 3u);
  // Largest, smallest, middle; the eight-digit third bounds the accuracy.
  EXPECT_NEAR(values[0], 3.0, 1e-7);
  EXPECT_NEAR(values[1], 1.0, 1e-7);
  EXPECT_NEAR(values[2], 2.0, 1e-7);
  EigenvaluesOf3x3(Make(3, 3, {0, -1, 0, 1, 0, 0, 0, 0, 1}), values);
  EXPECT_NEAR(values[0], 1.0, 1e-7);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 0.0);
  // A symmetric matrix with known eigenvalues 1, 4 and 7 at a large scale.
  EigenvaluesOf3x3(Make(3, 3, {4e6, 3e6, 0, 3e6, 4e6, 0, 0, 0, 4e6}), values);
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NEAR(sorted[0] / 1e6, 1.0, 1e-6);
  EXPECT_NEAR(sorted[1] / 1e6, 4.0, 1e-6);
  EXPECT_NEAR(sorted[2] / 1e6, 7.0, 1e-6);
}

}  // namespace

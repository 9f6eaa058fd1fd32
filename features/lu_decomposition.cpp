// LU decomposition, back-substitution, determinant, inverses and the prepared solver.
#include <cmath>
#include <vector>

#include "features/linear_algebra.h"

namespace {

// Serves both as the limit below which a 1 x 1 matrix counts as singular and as the replacement
// for a zero pivot.
constexpr double kTinyPivot = 1e-20;
constexpr double kSingularDeterminant = 2.220446049250313e-16;  // 2^-52
constexpr double kSmallestSingularValue = 1e-15;

}  // namespace

int ComputePivotScales(const MatrixObject& a, std::vector<double>& scales) {
  scales.resize(static_cast<size_t>(a.Rows()));
  for (int64_t i = 0; i < a.Rows(); ++i) {
    double largest = 0.0;
    for (int64_t j = 0; j < a.Columns(); ++j) largest = std::fmax(largest, std::fabs(a(i, j)));
    if (!(largest != 0.0) || std::isnan(largest)) return kMatrixSingular;
    scales[static_cast<size_t>(i)] = 1.0 / largest;
  }
  return kLinearAlgebraDone;
}

int DecomposeLU(const MatrixObject& a, MatrixObject& lu, std::vector<int64_t>& permutation, int64_t& sign) {
  const int64_t n = a.Rows();
  permutation.resize(static_cast<size_t>(n));
  // This path writes LU without shaping it, so LU must already hold an element.
  if (n == 1 && a.Columns() == 1) {
    lu(0, 0) = a(0, 0);
    permutation[0] = 0;
    sign = 1;
    return std::fabs(a(0, 0)) < kTinyPivot ? kMatrixSingular : kLinearAlgebraDone;
  }
  sign = 1;
  std::vector<double> scales;
  // Tested before LU is assigned, so a zero row leaves LU as it was; permutation and sign have
  // already been set.
  if (ComputePivotScales(a, scales) == kMatrixSingular) return kMatrixSingular;
  AssignMatrix(lu, a);
  int status = kLinearAlgebraDone;
  for (int64_t j = 0; j < a.Columns() && status == kLinearAlgebraDone; ++j) {
    // Rows above the diagonal give column j of U; the loop over i >= j below gives the pivot
    // candidates and the still undivided column of L.
    for (int64_t i = 0; i < j; ++i) {
      double sum = lu(i, j);
      for (int64_t k = 0; k < i; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
    }
    double largest = 0.0;
    int64_t pivot = j;
    for (int64_t i = j; i < n; ++i) {
      double sum = lu(i, j);
      for (int64_t k = 0; k < j; ++k) sum -= lu(i, k) * lu(k, j);
      lu(i, j) = sum;
      // Scaling by the row's largest element makes the choice independent of how a row is scaled:
      // 10 in a row with maximum 1000 has merit 0.01 and loses to 1 in a row with maximum 1.
      const double merit = std::fabs(sum) * scales[static_cast<size_t>(i)];
      if (merit >= largest) {  // among equal merits the last row wins
        largest = merit;
        pivot = i;
      }
    }
    if (pivot != j) {
      // Whole rows are exchanged, including the finished multipliers of L. For rows (2, 1) and (4,
      // 4) both merits are 1, so the second row becomes the pivot: sign is -1, the multiplier 0.5
      // and the last pivot 1 - 0.5 * 4 = -1.
      for (int64_t k = 0; k < a.Columns(); ++k) std::swap(lu(pivot, k), lu(j, k));
      sign = -sign;
      // Row j's own scale is not needed again, so a one-way copy is enough.
      scales[static_cast<size_t>(pivot)] = scales[static_cast<size_t>(j)];
    }
    permutation[static_cast<size_t>(j)] = pivot;
    if (lu(j, j) == 0.0) {
      lu(j, j) = kTinyPivot;
      status = kMatrixSingular;
    }
    if (j != a.Columns() - 1) {
      // L has an implied unit diagonal, so its multipliers can share the matrix with U. The last
      // column has no rows below it to divide.
      const double inverse = 1.0 / lu(j, j);
      for (int64_t i = j + 1; i < n; ++i) lu(i, j) *= inverse;
    }
  }
  return status;
}

// Interleaves the row exchanges with forward substitution, then substitutes backwards. With the
// factors of rows (2, 1) and (4, 4) and right-hand side (3, 8), the forward pass gives (8, -1) and
// the backward pass (1, 1).
void SolveLU(const MatrixObject& lu, const std::vector<int64_t>& permutation, const MatrixObject& b, MatrixObject& x) {
  AssignMatrix(x, b);
  const int64_t n = lu.Rows();
  for (int64_t c = 0; c < x.Columns(); ++c) {
    int64_t first = -1;  // first row with a nonzero partial sum
    for (int64_t i = 0; i < n; ++i) {
      const int64_t p = permutation[static_cast<size_t>(i)];
      double sum = x(p, c);
      x(p, c) = x(i, c);
      // Until a nonzero value appears, the products with earlier x are all 0 and are skipped; this
      // saves work on the columns of an identity matrix.
      if (first >= 0) {
        for (int64_t k = first; k < i; ++k) sum -= lu(i, k) * x(k, c);
      } else if (sum != 0.0) {
        first = i;
      }
      x(i, c) = sum;
    }
    for (int64_t i = n - 1; i >= 0; --i) {
      double sum = x(i, c);
      for (int64_t k = i + 1; k < lu.Columns(); ++k) sum -= lu(i, k) * x(k, c);
      x(i, c) = sum / lu(i, i);
    }
  }
}

void ComputeDeterminant(const MatrixObject& a, double& determinant, MatrixObject* lu, std::vector<int64_t>* permutation,
                        int64_t* sign) {
  const int64_t n = a.Rows();
  int64_t own_sign = 0;
  int64_t& s = sign != nullptr ? *sign : own_sign;
  if (n >= 1 && n <= 3) {
    if (n == 1) {
      determinant = a(0, 0);
    } else if (n == 2) {
      determinant = a(1, 1) * a(0, 0) - a(0, 1) * a(1, 0);
    } else {
      determinant = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                    a(0, 1) * (a(2, 2) * a(1, 0) - a(1, 2) * a(2, 0)) +
                    a(0, 2) * (a(2, 1) * a(1, 0) - a(1, 1) * a(2, 0));
    }
    // For these sizes the factors and the sign are written only when both LU and permutation are
    // given.
    if (lu != nullptr && permutation != nullptr) {
      const int status = DecomposeLU(a, *lu, *permutation, s);
      // Keeps the determinant consistent with the factors: a closed form may leave a small
      // rounding residue where the elimination met a zero pivot.
      if (n > 1 && status == kMatrixSingular) determinant = 0.0;
    }
    return;
  }
  MatrixObject own_lu(a.Rows(), a.Columns());
  std::vector<int64_t> own_permutation;
  MatrixObject& factors = lu != nullptr ? *lu : own_lu;
  std::vector<int64_t>& rows = permutation != nullptr ? *permutation : own_permutation;
  if (DecomposeLU(a, factors, rows, s) == kMatrixSingular) {
    determinant = 0.0;
    return;
  }
  // L's diagonal is 1, so the determinant is the product of U's diagonal, with its sign turned
  // once per row exchange. In the example of rows (2, 1) and (4, 4) this is -1 * 4 * -1 = 4.
  determinant = static_cast<double>(s);
  for (int64_t i = 0; i < n; ++i) determinant *= factors(i, i);
}

int InvertMatrix(const MatrixObject& a, MatrixObject& result, bool pseudo_inverse_allowed, double* determinant,
                 MatrixObject* lu, std::vector<int64_t>* permutation, MatrixObject* w, MatrixObject* v) {
  const int64_t n = a.Columns();
  double own_determinant = 0.0;
  double& det = determinant != nullptr ? *determinant : own_determinant;
  MatrixObject own_lu;
  std::vector<int64_t> own_permutation;
  int64_t sign = 0;
  if (n < 4) {
    ComputeDeterminant(a, det);
  } else {
    if (lu == nullptr) {
      own_lu = MatrixObject(a.Rows(), a.Columns());
      lu = &own_lu;
    }
    if (permutation == nullptr) permutation = &own_permutation;
    ComputeDeterminant(a, det, lu, permutation, &sign);
  }
  // The limit is absolute, so the scale of A matters: a 3 x 3 diagonal matrix of 1e-6 has
  // determinant 1e-18 and takes the singular path.
  if (std::fabs(det) > kSingularDeterminant) {
    if (w != nullptr) {
      // Empty W and V tell the caller that no singular value decomposition was made.
      w->Storage().ResizeMatrix(0, 0, false, true);
      if (v != nullptr) v->Storage().ResizeMatrix(0, 0, false, true);
    }
    if (n == 1) {
      if (lu != nullptr) (*lu)(0, 0) = a(0, 0);
      result(0, 0) = 1.0 / a(0, 0);
    } else if (n == 2 || n == 3) {
      if (lu != nullptr && permutation != nullptr) DecomposeLU(a, *lu, *permutation, sign);
      const MatrixObject m(a);  // the cofactors read the operand whole
      if (n == 2) {
        result(0, 0) = m(1, 1) / det;
        result(0, 1) = -m(0, 1) / det;
        result(1, 0) = -m(1, 0) / det;
        result(1, 1) = m(0, 0) / det;
      } else {
        for (int64_t i = 0; i < 3; ++i) {
          for (int64_t j = 0; j < 3; ++j) {
            // Cofactor of element (j, i): the adjugate is the transposed cofactor matrix.
            const int64_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // The cyclic indices carry the cofactor's sign, so none is applied: for i = 0, j = 1
            // this is m(2, 1) m(0, 2) - m(2, 2) m(0, 1).
            result(i, j) = (m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0)) / det;
          }
        }
      }
    } else {
      MatrixObject identity = MatrixObject::Identity(n);
      AssignMatrix(result, identity);
      SolveLU(*lu, *permutation, result, result);
    }
    return kLinearAlgebraDone;
  }
  if (!pseudo_inverse_allowed) return kMatrixSingular;
  MatrixObject own_u, own_w, own_v;
  // On this path a given LU receives U of the singular value decomposition instead of LU factors;
  // clearing the permutation at the end marks this.
  MatrixObject& u = lu != nullptr ? *lu : own_u;
  AssignMatrix(u, a);
  if (w == nullptr) {
    own_w = MatrixObject::Zero(n);
    w = &own_w;
  }
  if (v == nullptr) {
    own_v = MatrixObject::Identity(n);
    v = &own_v;
  }
  if (DecomposeSVD(u, *w, *v) == kSvdNoConvergence) return kSvdNoConvergence;
  // W is overwritten with the reciprocals, which is what a caller who supplied it gets back.
  // Values 4 and 0 become 0.25 and 0, so a direction without extent adds nothing to the result.
  for (int64_t i = 0; i < n; ++i) {
    const double value = (*w)(i, i);
    (*w)(i, i) = value > kSmallestSingularValue ? 1.0 / value : 0.0;
  }
  const int64_t rows = a.Rows();
  MatrixObject ut(rows, rows), scaled(rows, rows);
  TransposeMatrix(u, ut);
  DiagonalTimesMatrix(*w, ut, scaled);
  MultiplyMatrices(*v, scaled, result);
  if (permutation != nullptr) permutation->clear();
  // The status stays singular although the result now holds the pseudo-inverse.
  return kMatrixSingular;
}

int PseudoInvertNormal(const MatrixObject& a, MatrixObject& result) {
  const int64_t m = a.Rows();
  const int64_t n = a.Columns();
  if (n == m) return InvertMatrix(a, result, false);
  MatrixObject at(n, m);
  TransposeMatrix(a, at);
  if (n < m) {
    MatrixObject normal(n, n), inverse(n, n);
    MultiplySymmetric(at, a, normal);
    // If the normal matrix is singular, inverse keeps its initial zeros and the product is a zero
    // matrix, so the status must be checked.
    const int status = InvertMatrix(normal, inverse, false);
    MultiplyMatrices(inverse, at, result);
    return status;
  }
  MatrixObject normal(m, m), inverse(m, m);
  MultiplySymmetric(a, at, normal);
  const int status = InvertMatrix(normal, inverse, false);
  MultiplyMatrices(at, inverse, result);
  return status;
}

int PrepareSolver(FitWorkspace& workspace, const MatrixObject& a) {
  const int64_t m = a.Rows();
  const int64_t n = a.Columns();
  if (m != n) {
    // Set before the inversion, so this kind stays in place even when a singular status is
    // returned.
    workspace.kind = kWorkspacePseudoInverse;
    workspace.pseudo_inverse = MatrixObject(n, m);
    return PseudoInvertNormal(a, workspace.pseudo_inverse);
  }
  workspace.lu = MatrixObject(n, n);
  workspace.permutation.assign(static_cast<size_t>(n), 0);
  // Passing both LU and permutation makes the factors available for matrices up to 3 x 3 as well.
  ComputeDeterminant(a, workspace.determinant, &workspace.lu, &workspace.permutation, &workspace.sign);
  if (workspace.determinant == 0.0) return kMatrixSingular;
  workspace.kind = kWorkspaceLU;
  return kLinearAlgebraDone;
}

// The LU path gives x the shape of h; the pseudo-inverse path needs x already shaped as columns of
// the coefficient matrix by columns of h.
void SolveWithWorkspace(const FitWorkspace& workspace, const MatrixObject& h, MatrixObject& x) {
  if (workspace.kind == kWorkspaceLU) {
    SolveLU(workspace.lu, workspace.permutation, h, x);
  } else if (workspace.kind == kWorkspacePseudoInverse) {
    MultiplyMatrices(workspace.pseudo_inverse, h, x);
  }
}

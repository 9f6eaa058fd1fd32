// Decompositions, inverses and solvers on the fits' matrices.
//
// Statuses: 0 done, 2 the singular value decomposition did not converge, 6 singular.
// Nothing here throws or prints; shapes are the caller's to supply.
#ifndef ZEDGE_FEATURES_LINEAR_ALGEBRA_H
#define ZEDGE_FEATURES_LINEAR_ALGEBRA_H

#include <cstdint>
#include <vector>

#include "features/fit_matrix.h"

inline constexpr int kLinearAlgebraDone = 0;
inline constexpr int kSvdNoConvergence = 2;
inline constexpr int kMatrixSingular = 6;

// A = U diag(w) V^T (Golub-Kahan-Reinsch: Householder bidiagonalisation, then implicit
// shift QR sweeps). A (m x n) becomes U, the singular values go to W's diagonal (W n x n)
// in their own positions (not sorted, never negative), V (n x n) receives the right
// singular vectors. Status 2 when one value has not split off after 30 passes.
int DecomposeSVD(MatrixObject& a, MatrixObject& w, MatrixObject& v);

// Largest over smallest singular value of A (n x n); status 6, condition not written,
// unless the smallest exceeds 1e-30. Work matrices may be given (all three or none).
int ConditionNumber(const MatrixObject& a, double& condition, MatrixObject* u = nullptr, MatrixObject* w = nullptr,
                    MatrixObject* v = nullptr);

// Gauss-Jordan elimination with partial pivoting; false (C untouched) when a column has
// no pivot of magnitude 1e-19 or more.
bool InvertGaussJordan(const MatrixObject& a, MatrixObject& c);

// The three roots of the characteristic cubic of a 3 x 3 matrix, in closed form: three
// real roots when there are three, else the real root followed by 0.0 and 0.0. The
// matrix is scaled first; the division by three uses the eight-digit 0.33333333, so the
// roots hold to about 1e-7 relative.
void EigenvaluesOf3x3(const MatrixObject& m, std::vector<double>& values);

// Per row 1 / its largest magnitude; 6 when a row is all zeros.
int ComputePivotScales(const MatrixObject& a, std::vector<double>& scales);
// Crout's LU with implicit partial pivoting; LU may be A. permutation[j] is the row
// interchanged with row j; sign the parity. 6 on a zero row (LU not written) or a zero
// pivot (replaced by 1e-20, and the decomposition stops).
int DecomposeLU(const MatrixObject& a, MatrixObject& lu, std::vector<int64_t>& permutation, int64_t& sign);
// X = A^-1 B from the LU factors, column by column; X may be B.
void SolveLU(const MatrixObject& lu, const std::vector<int64_t>& permutation, const MatrixObject& b, MatrixObject& x);
// Closed forms up to 3 x 3, else by LU (0.0 when singular). LU, permutation and sign
// are filled when given.
void ComputeDeterminant(const MatrixObject& a, double& determinant, MatrixObject* lu = nullptr,
                        std::vector<int64_t>* permutation = nullptr, int64_t* sign = nullptr);
// Inverse of A (n x n) into result (may be A): status 0. Status 6 when |det| <= 2^-52;
// then, with the pseudo-inverse allowed, result = V diag(1/w) U^T (singular values up to
// 1e-15 count as zero), or status 2 when the decomposition did not converge.
int InvertMatrix(const MatrixObject& a, MatrixObject& result, bool pseudo_inverse_allowed,
                 double* determinant = nullptr, MatrixObject* lu = nullptr, std::vector<int64_t>* permutation = nullptr,
                 MatrixObject* w = nullptr, MatrixObject* v = nullptr);
// (A^T A)^-1 A^T for a tall A, A^T (A A^T)^-1 for a wide one, the inverse for a square
// one; result n x m. The status of the inner inversion.
int PseudoInvertNormal(const MatrixObject& a, MatrixObject& result);

// A solver prepared once for a coefficient matrix, then applied to a right-hand side.
struct FitWorkspace {
  int32_t kind = 0;  // 0 nothing prepared, 3 by LU decomposition, 4 by pseudo-inverse
  MatrixObject lu;
  std::vector<int64_t> permutation;
  int64_t sign = 0;
  double determinant = 0.0;
  MatrixObject pseudo_inverse;
};
inline constexpr int32_t kWorkspaceLU = 3;
inline constexpr int32_t kWorkspacePseudoInverse = 4;

// Square A by LU (6 when its determinant is 0, kind unchanged), any other shape by the
// pseudo-inverse.
int PrepareSolver(FitWorkspace& workspace, const MatrixObject& a);
// x from the prepared solver; x left as it was when nothing was prepared.
void SolveWithWorkspace(const FitWorkspace& workspace, const MatrixObject& h, MatrixObject& x);

#endif

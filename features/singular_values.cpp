// Singular value decomposition, condition number, Gauss-Jordan inverse and the
// eigenvalues of a 3 x 3 matrix.
#include <algorithm>
#include <cmath>
#include <vector>

#include "features/linear_algebra.h"

namespace {

// Provides dense matrix routines built on MatrixObject. DecomposeSVD reduces a matrix to two
// diagonals, accumulates the transformations into U and V, and then rotates the upper diagonal
// away. ConditionNumber prepares the matrices for it and divides the largest diagonal value by the
// smallest. InvertGaussJordan and EigenvaluesOf3x3 stand alone: one eliminates on a widened copy,
// the other solves the characteristic cubic in closed form.
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr int kMaxPasses = 30;

// Hypotenuses are taken directly, without rescaling.
double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }
double WithSignOf(double magnitude, double sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

}  // namespace

// Overwrites a with U and fills v completely, whatever it held. Throughout, a rotation applied to
// the two diagonals is applied to the columns of a or v as well, so that the product U W V^T stays
// the original matrix.
int DecomposeSVD(MatrixObject& a, MatrixObject& w_matrix, MatrixObject& v) {
  const int64_t m = a.Rows();
  const int64_t n = a.Columns();
  std::vector<double> w(static_cast<size_t>(n), 0.0);
  std::vector<double> e(static_cast<size_t>(n), 0.0);  // super-diagonal
  double g = 0.0, scale = 0.0, anorm = 0.0;
  int64_t l = 0;
  // Householder reduction to bidiagonal form.
  for (int64_t i = 0; i < n; ++i) {
    l = i + 1;
    // Takes over scale and g from the row step of the previous column, so e[0] is 0. The search
    // for a split further down relies on that.
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i < m) {
      for (int64_t k = i; k < m; ++k) scale += std::fabs(a(k, i));
      if (scale != 0.0) {
        // Scaling keeps the sum of squares from overflowing or vanishing; it is undone after the
        // reflection.
        const double inverse = 1.0 / scale;
        for (int64_t k = i; k < m; ++k) {
          a(k, i) *= inverse;
          s += a(k, i) * a(k, i);
        }
        const double f = a(i, i);
        // The sign is opposite to f, so that f - g adds magnitudes instead of cancelling. A column
        // (3, 4) has scale 7 and g = -5/7, so w becomes -5; negative values are turned positive at
        // the end of the iteration.
        g = -WithSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        a(i, i) = f - g;
        for (int64_t j = l; j < n; ++j) {
          double sum = 0.0;
          for (int64_t k = i; k < m; ++k) sum += a(k, i) * a(k, j);
          const double factor = sum / h;
          for (int64_t k = i; k < m; ++k) a(k, j) += factor * a(k, i);
        }
        for (int64_t k = i; k < m; ++k) a(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i < m && i != n - 1) {
      for (int64_t k = l; k < n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        const double inverse = 1.0 / scale;
        for (int64_t k = l; k < n; ++k) {
          a(i, k) *= inverse;
          s += a(i, k) * a(i, k);
        }
        const double f = a(i, l);
        g = -WithSignOf(std::sqrt(s), f);
        const double h = f * g - s;
        a(i, l) = f - g;
        // Uses the tail of e as scratch space. Later columns overwrite these entries with the real
        // super-diagonal.
        for (int64_t k = l; k < n; ++k) e[k] = a(i, k) / h;
        for (int64_t j = l; j < m; ++j) {
          double sum = 0.0;
          for (int64_t k = l; k < n; ++k) sum += a(j, k) * a(i, k);
          for (int64_t k = l; k < n; ++k) a(j, k) += sum * e[k];
        }
        for (int64_t k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    // The largest sum of neighbouring entries sets the size against which later values count as
    // negligible.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
  // Right-hand transformations into V.
  for (int64_t i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      // Here l is i + 1 and g is e[i + 1], both left by the previous turn of this descending loop.
      // A zero g means that no row reflection took place, so only the identity part is written.
      if (g != 0.0) {
        // Divided in two steps, because the product a(i, l) * g could underflow.
        for (int64_t j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int64_t j = l; j < n; ++j) {
          double sum = 0.0;
          for (int64_t k = l; k < n; ++k) sum += a(i, k) * v(k, j);
          for (int64_t k = l; k < n; ++k) v(k, j) += sum * v(k, i);
        }
      }
      for (int64_t j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
    }
    v(i, i) = 1.0;
    g = e[i];
    l = i;
  }
  // Left-hand transformations: A becomes U.
  for (int64_t i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int64_t j = l; j < n; ++j) a(i, j) = 0.0;
    // A zero w[i] cannot be divided by; the column is cleared and becomes a unit column through
    // the addition below.
    if (g != 0.0) {
      g = 1.0 / g;
      for (int64_t j = l; j < n; ++j) {
        double sum = 0.0;
        for (int64_t k = l; k < m; ++k) sum += a(k, i) * a(k, j);
        const double f = (sum / a(i, i)) * g;
        for (int64_t k = i; k < m; ++k) a(k, j) += f * a(k, i);
      }
      for (int64_t j = i; j < m; ++j) a(j, i) *= g;
    } else {
      for (int64_t j = i; j < m; ++j) a(j, i) = 0.0;
    }
    a(i, i) += 1.0;
  }
  // Diagonalisation of the bidiagonal form, value by value from the last.
  const double negligible = kEpsilon * anorm;
  int status = kLinearAlgebraDone;
  for (int64_t k = n - 1; k >= 0 && status == kLinearAlgebraDone; --k) {
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
      bool cancel = true;
      int64_t nm = 0;
      // Looks upwards for the start of the block that still couples to w[k]. A negligible e[l]
      // ends the block cleanly; a negligible w[l - 1] ends it too, but e[l] must first be rotated
      // away.
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        if (std::fabs(e[l]) <= negligible) {  // e[0] is always 0
          cancel = false;
          break;
        }
        if (nm >= 0 && std::fabs(w[nm]) <= negligible) break;
      }
      if (cancel) {
        // With c = 0 and s = 1 the first turn moves all of e[l] into f and sets the entry to 0.
        // Each rotation then passes the remainder on to the next column until it is negligible.
        double c = 0.0, s = 1.0;
        for (int64_t i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) <= negligible) break;
          g = w[i];
          double h = Hypot(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int64_t j = 0; j < m; ++j) {
            const double y = a(j, nm);
            const double z = a(j, i);
            a(j, nm) = y * c + z * s;
            a(j, i) = z * c - y * s;
          }
        }
      }
      double z = w[k];
      if (l == k) {
        // Singular values are kept non-negative; negating the matching column of V leaves the
        // product unchanged.
        if (z < 0.0) {
          w[k] = -z;
          for (int64_t j = 0; j < n; ++j) v(j, k) = -v(j, k);
        }
        break;
      }
      // Tested after the convergence check, so a value may still settle on the last pass. On
      // failure the outer loop stops too, and the diagonal is written as it stands.
      if (pass == kMaxPasses) {
        status = kSvdNoConvergence;
        break;
      }
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = e[nm];
      double h = e[k];
      // Derives the shift from the lower end of the block, which speeds up convergence. Neither y
      // nor x can be zero here, since the search would have stopped at a negligible w.
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + WithSignOf(g, f))) - h)) / x;
      double c = 1.0, s = 1.0;
      for (int64_t j = l; j <= nm; ++j) {
        const int64_t i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Hypot(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int64_t jj = 0; jj < n; ++jj) {
          const double vx = v(jj, j);
          const double vz = v(jj, i);
          v(jj, j) = vx * c + vz * s;
          v(jj, i) = vz * c - vx * s;
        }
        z = Hypot(f, h);
        w[j] = z;
        // With z = 0 the previous c and s are kept: they still form a valid rotation, and the
        // division is avoided.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int64_t jj = 0; jj < m; ++jj) {
          const double ay = a(jj, j);
          const double az = a(jj, i);
          a(jj, j) = ay * c + az * s;
          a(jj, i) = az * c - ay * s;
        }
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  // Writes the diagonal alone, so w_matrix must arrive with zeros elsewhere. The values are not
  // sorted.
  for (int64_t i = 0; i < n; ++i) w_matrix(i, i) = w[i];
  return status;
}

// The caller's matrices are used only when all three are given; with any of them null, local ones
// take their place and nothing but the condition number comes back.
int ConditionNumber(const MatrixObject& a, double& condition, MatrixObject* u, MatrixObject* w, MatrixObject* v) {
  MatrixObject own_u, own_w, own_v;
  if (u != nullptr && w != nullptr && v != nullptr) {
    AssignMatrix(*u, a);
  } else {
    const int64_t n = a.Columns();
    own_u = a;
    own_w = MatrixObject::Zero(n);
    own_v = MatrixObject::Identity(n);
    u = &own_u;
    w = &own_w;
    v = &own_v;
  }
  DecomposeSVD(*u, *w, *v);
  double smallest = 0.0, largest = 0.0;
  // Steps along the diagonal by linear index: for three rows the stride is 4, giving entries 0, 4
  // and 8. Both extremes are searched for because the values come unsorted.
  const int64_t stride = w->Rows() + 1;
  for (int64_t k = 0; k < w->Rows(); ++k) {
    const double value = (*w)[k * stride];
    if (k == 0 || value < smallest) smallest = value;
    if (k == 0 || value > largest) largest = value;
  }
  // An absolute limit, independent of the matrix scale. The condition is left unwritten in this
  // case.
  if (!(smallest > 1e-30)) return kMatrixSingular;  // also a value that is not a number
  condition = largest / smallest;
  return kLinearAlgebraDone;
}

// Works on a copy widened by the identity; once the left half has become the identity, the right
// half is the inverse. The result is written only after success, so c keeps its content on
// failure.
bool InvertGaussJordan(const MatrixObject& a, MatrixObject& c) {
  const int64_t n = a.Rows();
  MatrixObject work(n, 2 * n, 0.0);
  for (int64_t i = 0; i < n; ++i) {
    for (int64_t j = 0; j < n; ++j) work(i, j) = a(i, j);
    work(i, n + i) = 1.0;
  }
  for (int64_t col = 0; col < n; ++col) {
    int64_t pivot = col;
    double largest = std::fabs(work(col, col));
    for (int64_t r = col + 1; r < n; ++r) {
      if (std::fabs(work(r, col)) > largest) {
        largest = std::fabs(work(r, col));
        pivot = r;
      }
    }
    // Taking the largest pivot limits rounding errors and handles a zero on the diagonal, as in
    // the rows (0, 1) and (1, 0), which are swapped. The negated test also refuses a pivot that is
    // not a number.
    if (!(largest >= 1e-19)) return false;
    if (pivot != col) {
      // Columns left of col are already zero in both rows, so the swap can start at col.
      for (int64_t j = col; j < 2 * n; ++j) std::swap(work(col, j), work(pivot, j));
    }
    const double inverse = 1.0 / work(col, col);
    for (int64_t j = 2 * n - 1; j >= col; --j) work(col, j) *= inverse;
    for (int64_t r = 0; r < n; ++r) {
      if (r == col) continue;
      const double factor = work(r, col);
      for (int64_t j = 2 * n - 1; j >= col; --j) work(r, j) -= factor * work(col, j);
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    for (int64_t j = 0; j < n; ++j) c(i, j) = work(i, n + j);
  }
  return true;
}

void EigenvaluesOf3x3(const MatrixObject& m, std::vector<double>& values) {
  constexpr double kThird = 0.33333333;  // eight digits: the roots hold to about 1e-7
  double k = 0.0;
  for (int64_t i = 0; i < 9; ++i) {
    k = std::max(k, std::fabs(m[i]));
    k *= 0.01;
  }
  MatrixObject b(3, 3);
  const double inverse = 1.0 / k;
  for (int64_t i = 0; i < 9; ++i) b[i] = m[i] * inverse;
  values.assign(3, 0.0);
  // Coefficients of x^3 + a2 x^2 + a1 x + a0: the negated trace, the sum of the principal 2 x 2
  // minors and the negated determinant. A scaled diagonal of 1, 2, 3 gives -6, 11 and -6.
  const double a2 = -(b(0, 0) + b(1, 1) + b(2, 2));
  const double a1 = (b(0, 0) * b(1, 1) - b(0, 1) * b(1, 0)) + (b(0, 0) * b(2, 2) - b(0, 2) * b(2, 0)) +
                    (b(1, 1) * b(2, 2) - b(1, 2) * b(2, 1));
  const double det = b(0, 0) * (b(1, 1) * b(2, 2) - b(1, 2) * b(2, 1)) -
                     b(0, 1) * (b(1, 0) * b(2, 2) - b(1, 2) * b(2, 0)) +
                     b(0, 2) * (b(1, 0) * b(2, 1) - b(1, 1) * b(2, 0));
  const double a0 = -det;
  const double q9 = 3.0 * a1 - a2 * a2;
  const double r = a2 * a1 / 6.0 - a0 / 2.0 - a2 * a2 * a2 / 27.0;
  const double q3 = q9 * q9 * q9 * 0.0013717421124828531;  // (9Q)^3 / 729
  const double d = r * r + q3;
  auto sign = [](double x) { return x >= 0.0 ? 1.0 : -1.0; };
  // The power of a negative base with a fractional exponent is not a number, so the magnitude is
  // used and the sign multiplied back by the caller.
  auto cube_root = [](double x) { return std::pow(std::fabs(x), 0.3333333333333333); };
  if (d > 0.0) {
    // One real root; the other two are complex, and their entries keep the 0 from the assignment
    // above.
    const double s = std::sqrt(d);
    const double root = sign(r - s) * cube_root(r - s) + sign(r + s) * cube_root(r + s) - a2 * kThird;
    values[0] = root * k;
  } else if (d < 0.0) {
    const double q = q9 * -0.1111111111111111;  // -Q
    // A negative d means r * r < -q3, so the root is real and the quotient lies within the range
    // of acos. For the diagonal 1, 2, 3, r is 0 and theta a quarter turn, and the roots come out
    // in the order 3, 1, 2, not sorted.
    const double theta = std::acos(r / std::sqrt(-q3));
    const double offsets[3] = {0.0, 2.0943950814492442, 4.1887901628984885};
    for (int i = 0; i < 3; ++i)
      values[static_cast<size_t>(i)] = (2.0 * std::sqrt(q) * std::cos(theta * kThird + offsets[i]) - a2 * kThird) * k;
  } else {  // also a discriminant that is not a number
    values[0] = (2.0 * sign(r) * cube_root(r) - a2 * kThird) * k;
  }
}

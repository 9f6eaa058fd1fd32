/*
 * Checks that a matrix keeps its elements row by row in one block, with a table of row pointers
 * into it, and that both still agree after resizing, emptying and copying.
 */
#include "framework/matrix.h"

#include <gtest/gtest.h>

namespace {

// Element (i, j) carries 10 i + j, so a kept element shows where it came from.
Matrix Numbered(int64_t rows, int64_t columns) {
  Matrix m(rows, columns);
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < columns; ++j) m.At(i, j) = 10.0 * i + j;
  }
  return m;
}

void ExpectRowPointersFollowTheShape(const Matrix& m) {
  for (int64_t i = 0; i < m.Rows(); ++i) EXPECT_EQ(m.RowPointers()[i], m.Elements().Data() + i * m.Columns());
}

TEST(Matrix, ResizeWithKeepHoldsElementsAtTheirRowAndColumn) {
  struct Case {
    int64_t rows, columns, new_rows, new_columns;
  };
  // The column count sets the row stride: from 2x3 to 3x2, element (1, 0) moves from offset 3 to
  // offset 2, so keeping the block as it is would misplace it.
  const Case cases[] = {
      {2, 3, 3, 2}, {2, 2, 2, 3}, {3, 2, 3, 5}, {4, 5, 2, 3}, {3, 4, 5, 4}, {3, 3, 1, 1}, {1, 3, 4, 2}, {4, 1, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " -> " << c.new_rows << "x" << c.new_columns);
    Matrix m = Numbered(c.rows, c.columns);
    m.ResizeMatrix(c.new_rows, c.new_columns, true, false);
    ASSERT_EQ(m.Rows(), c.new_rows);
    ASSERT_EQ(m.Columns(), c.new_columns);
    EXPECT_EQ(m.Elements().Count(), c.new_rows * c.new_columns);
    ExpectRowPointersFollowTheShape(m);
    // Only the overlap of both shapes is compared; the values of added elements are not tested.
    for (int64_t i = 0; i < std::min(c.rows, c.new_rows); ++i) {
      for (int64_t j = 0; j < std::min(c.columns, c.new_columns); ++j) EXPECT_EQ(m.At(i, j), 10.0 * i + j);
    }
  }
}

TEST(Matrix, ResizeWithoutKeepAndToNothing) {
  Matrix m = Numbered(3, 3);
  m.ResizeMatrix(2, 4, false, false);
  EXPECT_EQ(m.Rows(), 2);
  EXPECT_EQ(m.Columns(), 4);
  ExpectRowPointersFollowTheShape(m);
  m.ResizeMatrix(0, 4, true, true);
  EXPECT_EQ(m.Rows(), 0);
  EXPECT_EQ(m.RowPointers(), nullptr);
  EXPECT_EQ(m.Elements().Data(), nullptr);
  m.ResizeMatrix(2, 2, false, false);
  m.At(1, 1) = 3.0;
  Matrix copy = m;
  EXPECT_EQ(copy.At(1, 1), 3.0);
  // Row pointers copied as they are would still lead into m.
  EXPECT_NE(copy.Row(1), m.Row(1));
  ExpectRowPointersFollowTheShape(copy);
}

}  // namespace

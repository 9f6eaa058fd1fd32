#include <gtest/gtest.h>

TEST(Build, ContractedMultiplyAddsAreOff) {
  // With contraction a*b+c would be fused and keep the exact product; here the
  // product is rounded first, so the tiny remainder is lost as the build promises.
  volatile double a = 1.0 + 0x1p-30, b = 1.0 - 0x1p-30, c = -1.0;
  double r = a * b + c;
  EXPECT_EQ(r, 0.0);
}

// The global allocation operators of the module, in a program of their own (they
// replace the operators of the whole program).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "framework/child_process.h"

namespace {

const char kFatalHeapScreen[] = "ZAV Fatal Memory Error.\nNot enough heap memory to continue.\nProceed Ok? [o]:";

TEST(GlobalAllocation, OrdinaryAllocationsWork) {
  std::vector<int64_t> values(1000, 7);
  auto* one = new int64_t(5);
  auto* many = new double[64]();
  EXPECT_EQ(values[999] + *one, 12);
  EXPECT_EQ(many[63], 0.0);
  delete one;
  delete[] many;
}

TEST(GlobalAllocation, ExhaustionEndsInTheFatalStopEvenForTheNonThrowingForm) {
  struct Case {
    const char* name;
    void (*allocate)();
  };
  const Case cases[] = {
      {"new[]",
       [] {
         volatile size_t n = std::numeric_limits<size_t>::max() / 2 + 1;  // beyond any heap
         char* p = new char[n];
         std::printf("returned %p", static_cast<void*>(p));
       }},
      {"nothrow new[]",
       [] {
         volatile size_t n = std::numeric_limits<size_t>::max() / 2 + 1;  // beyond any heap
         char* p = new (std::nothrow) char[n];
         std::printf("returned %p", static_cast<void*>(p));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome outcome = RunInChild({"", true, true}, c.allocate);
    EXPECT_EQ(outcome.exit_code, 1) << outcome.err;
    EXPECT_EQ(outcome.out, kFatalHeapScreen);
  }
}

}  // namespace

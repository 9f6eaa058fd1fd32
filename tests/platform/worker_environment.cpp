// The default worker count comes from ZAV_WORKERS, read once per process. Each run of this
// program is one process with one value of ZAV_WORKERS; ZAV_TEST_EXPECTED_WORKERS says what
// it must give: a count, or "processor" for the processor's thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "zav_platform.h"

namespace {

int64_t ExpectedWorkers() {
  const char* expected = std::getenv("ZAV_TEST_EXPECTED_WORKERS");
  if (expected != nullptr && std::string(expected) != "processor") return std::stoll(expected);
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int64_t>(n);
}

TEST(WorkerEnvironment, DefaultCountIsReadOnceFromTheEnvironment) {
  const int64_t expected = ExpectedWorkers();
  EXPECT_EQ(ZavGetWorkerCount(), expected);
  // Changed after the first read: the process keeps its count.
  setenv("ZAV_WORKERS", "5", 1);
  EXPECT_EQ(ZavGetWorkerCount(), expected);
  // An application's choice wins over it, and the default comes back.
  ZavSetWorkerCount(2);
  EXPECT_EQ(ZavGetWorkerCount(), 2);
  ZavSetWorkerCount(ZAV_DEFAULT_WORKERS);
  EXPECT_EQ(ZavGetWorkerCount(), expected);
}

}  // namespace

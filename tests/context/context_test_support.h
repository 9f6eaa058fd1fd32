// Shared by the context tests: a fresh platform per test, a check that every buffer a
// test made is freed again, and the buffer inquiry.
#ifndef ZEDGE_TESTS_CONTEXT_CONTEXT_TEST_SUPPORT_H
#define ZEDGE_TESTS_CONTEXT_CONTEXT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

inline int64_t InquireBuffer(uint64_t buffer, int64_t item) {
  int64_t answer = 0;
  ZavBufferInquire(static_cast<ZavId>(buffer), item, &answer);
  return answer;
}

template <typename Base = ::testing::Test>
class PlatformFixture : public Base {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    live_ = zav_test::LiveBufferCount();
  }
  void TearDown() override { EXPECT_EQ(live_, zav_test::LiveBufferCount()) << "buffers left behind"; }

 private:
  int64_t live_ = 0;
};

#endif

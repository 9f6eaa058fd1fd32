// Shared by the API tests: a fresh platform per test on the record path with checking, and
// short ways to read what the module sent to the core library.
#ifndef ZEDGE_TESTS_API_API_TEST_SUPPORT_H
#define ZEDGE_TESTS_API_API_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/dialog_hooks.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "zavedge.h"

inline constexpr int64_t kSystem = ZAV_DEFAULT_SYSTEM;

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    dialog_hooks_testing::SetInteractiveDialogSetting(-1);
  }
  void TearDown() override {
    for (int64_t id : owned_) ZedgeFree(id);
    for (ZavId image : images_) ZavBufferFree(image);
    dialog_hooks_testing::SetInteractiveDialogSetting(-1);
    zav_test::ResetPlatform();
  }

  // Objects made on the direct path so their making leaves no record or report behind.
  int64_t NewContext(int64_t kind = Z_CONTOUR) {
    zav_test::SetDirectPath(true);
    const int64_t id = ZedgeAlloc(kSystem, kind, Z_DEFAULT, nullptr);
    zav_test::SetDirectPath(false);
    owned_.push_back(id);
    return id;
  }
  int64_t NewResult() {
    zav_test::SetDirectPath(true);
    const int64_t id = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
    zav_test::SetDirectPath(false);
    owned_.push_back(id);
    return id;
  }
  // An image buffer freed when the test ends.
  ZavId NewImage(int64_t width, int64_t height, int64_t type = ZAV_8U, int64_t bands = 1) {
    const ZavId image = ZavBufferAllocColor(kSystem, bands, width, height, type, ZAV_ATTR_PROC, nullptr);
    images_.push_back(image);
    return image;
  }

  static std::vector<std::wstring> ErrorDetails() {
    std::vector<std::wstring> details;
    for (const auto& e : zav_test::Errors()) details.push_back(e.detail);
    return details;
  }
  static zav_test::CapturedRecord LastRecord() {
    const auto records = zav_test::Records();
    return records.empty() ? zav_test::CapturedRecord{} : records.back();
  }

  std::vector<int64_t> owned_;
  std::vector<ZavId> images_;
};

// The single error report a call made, as (code, category, detail).
inline ::testing::AssertionResult ReportedOnce(int64_t code, const std::wstring& category, const std::wstring& detail) {
  const auto errors = zav_test::Errors();
  if (errors.size() != 1) return ::testing::AssertionFailure() << errors.size() << " reports";
  const auto& e = errors.front();
  if (e.code != code || e.category != category || e.detail != detail)
    return ::testing::AssertionFailure() << "reported " << e.code << " with another text";
  return ::testing::AssertionSuccess();
}

#endif

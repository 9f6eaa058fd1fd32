// Mask, select, put and get-neighbors: the mask reaching the context or the result's copy
// with its notice, and the twins' checks in their order.
#include "api_test_support.h"
#include "context/edge_context.h"
#include "result/edge_result.h"

namespace {

class ResultOperations : public ApiTest {};

TEST_F(ResultOperations, MaskReachesTheContextAndTheResultCopy) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId mask = NewImage(8, 8, ZAV_8U);
  zav_test::ResetPlatform();
  ZedgeMask(context, mask, Z_DEFAULT);
  ZedgeMask(result, mask, 0x28000004);
  EXPECT_TRUE(zav_test::Errors().empty());
  const auto* edge_context = static_cast<EdgeContext*>(ZavObjectAddress(nullptr, context));
  const auto* edge_result = static_cast<EdgeResult*>(ZavObjectAddress(nullptr, result));
  EXPECT_NE(edge_context->engine->mask_buffer, 0u);
  EXPECT_NE(edge_result->mask_copy.buffer, 0u);
  EXPECT_EQ(edge_result->mask_copy.width, 8);
  const auto notices = zav_test::Notices();
  ASSERT_EQ(notices.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(notices[i].id, i == 0 ? context : result);
    EXPECT_EQ(notices[i].related, mask);
    EXPECT_EQ(notices[i].kind, 2052);
    EXPECT_EQ(notices[i].words[0], 0x1000);
    EXPECT_EQ(notices[i].words[1], i == 0 ? 0x8000000 : 0x20000000);
    EXPECT_EQ(notices[i].words[2], 0x8000);
  }
  // Removing the result's mask frees its copy.
  ZedgeMask(result, 0, Z_DEFAULT);
  EXPECT_EQ(edge_result->mask_copy.buffer, 0u);
  EXPECT_EQ(edge_result->mask_copy.flag, 1);
  ZedgeMask(context, 0, Z_DEFAULT);
}

TEST_F(ResultOperations, MaskTwinChecksAndTheSettingBracket) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const ZavId wide_mask = NewImage(8, 8, ZAV_16U);
  zav_test::ResetPlatform();
  ZedgeMask(result, wide_mask, Z_DEFAULT);
  ZedgeMask(result, 0, 5);
  ZedgeMask(context, 0, 0x28000004);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid buffer types.", L"Invalid control flag.", L"Invalid control flag."}));
  // On a context the same 16-bit image passes to the context's mask.
  zav_test::ResetPlatform();
  ZedgeMask(context, wide_mask, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgeMask(context, 0, Z_DEFAULT);
  double setting = 0.0;
  ZavLibrarySettingInquire(0x10000000, ZAV_SETTING_DRAW_MASK, 0x10000000, 0x10000000, &setting);
  EXPECT_EQ(setting, -9997.0) << "the twin gives the setting back";
}

TEST_F(ResultOperations, SelectTwinReportsTheFirstFailure) {
  const int64_t result = NewResult();
  struct Case {
    int64_t operation, criterion, condition;
    const wchar_t* detail;
  };
  const Case cases[] = {
      {9, 304, 5, L"Invalid select operation. Bad operation type."},
      {1, 304, 4, L"Invalid select operation. Bad condition type."},
      // The crop criterion wins over a relational condition, whose code is no crop condition.
      {1, 304, 300, L"Invalid select operation. Bad condition type."},
      {1, 304, 7, nullptr},
      {257, 7, 300, L"Invalid select operation. Bad feature type."},
      {258, 0x400000, 366, nullptr},
      {4, 0, 64, L"Invalid select operation. Bad operation type."},
      {2, 0, 128, nullptr},
      {1, 5, 9, L"Invalid select operation. Bad condition type."},
      {3, 5, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation * 1000 + c.condition);
    zav_test::ResetPlatform();
    ZedgeSelect(result, c.operation, c.criterion, c.condition, 1.0, 2.0);
    if (c.detail == nullptr) {
      EXPECT_TRUE(zav_test::Errors().empty());
    } else {
      EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", c.detail));
    }
  }
}

TEST_F(ResultOperations, PutTwinChecks) {
  const int64_t result = NewResult();
  double x[2] = {1, 2};
  ZedgePut(result, 0, nullptr, nullptr, nullptr, nullptr, nullptr, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgePut(result, 2, nullptr, x, x, nullptr, nullptr, 3);
  ZedgePut(result, -1, nullptr, x, x, nullptr, nullptr, Z_DEFAULT);
  ZedgePut(result, 2, nullptr, x, nullptr, nullptr, nullptr, Z_DEFAULT);
  EXPECT_EQ(ErrorDetails(),
            (std::vector<std::wstring>{L"Invalid control flag.", L"Number of edgels must not be negative.",
                                       L"Invalid source X or Y coordinate(s) pointer."}));
}

TEST_F(ResultOperations, NeighborTwinChecksAndSizing) {
  const int64_t result = NewResult();
  double source[4] = {1, 2, 3, 4};
  double out_x[8] = {};
  double out_y[8] = {};
  int64_t out_index[8] = {};
  int64_t out_label[8] = {};
  zav_test::SetMarshalling(true);
  ZedgeGetNeighbors(result, 2, source, source, nullptr, out_x, out_y, out_index, out_label, 0x20000);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(zav_test::GuardViolations(), 0);
  ZedgeGetNeighbors(result, 2, source, source, nullptr, out_x, out_y, out_index, out_label, 3);
  ZedgeGetNeighbors(result, 2, nullptr, source, nullptr, out_x, out_y, out_index, out_label, Z_DEFAULT);
  ZedgeGetNeighbors(result, 2, source, source, nullptr, nullptr, nullptr, nullptr, nullptr, Z_DEFAULT);
  zav_test::SetChecking(false);
  ZedgeGetNeighbors(result, -1, source, source, nullptr, out_x, out_y, out_index, out_label, Z_DEFAULT);
  EXPECT_EQ(ErrorDetails(), (std::vector<std::wstring>{
                                L"Invalid control flag.", L"Invalid source X or Y coordinate(s) pointer.",
                                L"Queued results are deprecated. Result pointer cannot be NULL.", L"Invalid size."}));
}

}  // namespace

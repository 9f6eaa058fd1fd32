// The export dispatcher: the codes it takes, the native stream behind it, and what the DXF
// branch does with the edgel view and a missing approximation.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/exchange_stream_test_support.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "result/output_units.h"
#include "draw/result_export.h"
#include "result/result_state.h"
#include "context/result_stream.h"
#include "tests/result/result_fixtures.h"

namespace {

// Each test starts from a contour result with one run of edgels and no approximation. The edge
// lists are rebuilt after the run is added, since they are derived from the edge set. The platform
// is reset on both sides, so settings made by one test do not reach the next.
class ResultExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    result_.edge_type = kEdgeTypeContour;
    AddRun(*result_.edge_set, 4, 0.0, 0.0);
    RebuildEdgeLists(result_);
    double enable = -9997.0;
    AccessResultValue(result_, 98, 0x10000000, &enable, nullptr, kResultSet, false);
  }
  void TearDown() override { zav_test::ResetPlatform(); }
  EdgeResult result_{ZAV_DEFAULT_SYSTEM};
};

TEST_F(ResultExportTest, CodesOutsideTheTablesAnswerSevenAndTouchNothing) {
  const auto path = stream_test::TempPath("codes.zef");
  struct Case {
    int64_t destination_type, content, operation;
  };
  // Each row has one code that is not taken, next to codes that other tests use with success: the
  // operation 257, the destination type 0, and the contents 210 and 0x10201.
  const Case cases[] = {{25, 0x28000004, 257}, {0, 0x28000004, 256}, {25, 210, 256}, {15120, 0x10201, 5061}};
  for (const Case& c : cases) {
    EXPECT_EQ(ExportResult(result_, path.wstring().c_str(), c.destination_type, c.content, c.operation, 10.5), 7);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(ResultExportTest, NativeStreamIsWrittenOrMeasuredWithoutAFile) {
  const auto path = stream_test::TempPath("native.zef");
  // Operation 5061 only measures and 256 writes. For the native stream both answer the byte count,
  // so a caller can size a block from the first call and check the second against it.
  const int64_t measured = ExportResult(result_, path.wstring().c_str(), 25, 0x28000004, 5061, 10.5);
  EXPECT_GT(measured, 0);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a measure creates no file, whatever the destination";
  for (int64_t file_type : {25, 0x10000000}) {
    EXPECT_EQ(ExportResult(result_, path.wstring().c_str(), file_type, 0x28000004, 256, 10.5), measured);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), measured);
    std::filesystem::remove(path);
  }
  // The block has exactly the measured size. With destination type 15120 the pointer is taken as
  // memory instead of a file name.
  std::vector<unsigned char> block(static_cast<size_t>(measured));
  EXPECT_EQ(ExportResult(result_, block.data(), 15120, 0x28000004, 256, 10.5), measured);
}

TEST_F(ResultExportTest, DxfWithoutApproximationAnswersNothingWritten) {
  const auto path = stream_test::TempPath("edges.dxf");
  // Uncalibrated, the export works in the world view: a write leaves it selected, a
  // measure puts the caller's view back unless it stopped for a missing approximation.
  for (int64_t content : {0x10200, 0x102D1}) {
    SCOPED_TRACE(content);
    // The pixel view is selected anew before each call, because the call before it leaves the
    // world view behind. Without this the second view check would pass even if the export never
    // switched.
    SelectEdgelView(*result_.edge_set, kEdgelViewPixel);
    EXPECT_EQ(ExportResult(result_, path.wstring().c_str(), 25, content, 5061, 10.5), 0);
    EXPECT_EQ(result_.edge_set->view, static_cast<uint32_t>(kEdgelViewWorld));
    SelectEdgelView(*result_.edge_set, kEdgelViewPixel);
    EXPECT_EQ(ExportResult(result_, path.wstring().c_str(), 25, content, 256, 10.5), 0);
    EXPECT_EQ(result_.edge_set->view, static_cast<uint32_t>(kEdgelViewWorld));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Called directly, the DXF writer answers 7 for the missing approximation, where ExportResult
  // answered 0 for the same contents.
  EXPECT_EQ(WriteResultDxf(result_, path.wstring().c_str(), 25, 0x10200), 7);
  EXPECT_EQ(WriteResultDxf(result_, path.wstring().c_str(), 25, 0x102D1), 7);
  // Marks the approximation as present, so that the next answer depends on the destination type
  // and no longer on the missing approximation.
  SetApproximationState(result_, kItemAll);
  EXPECT_EQ(WriteResultDxf(result_, path.wstring().c_str(), 0, 0x10200), 0) << "no destination: nothing to write";
  result_.edge_type = 7;
  EXPECT_EQ(WriteResultDxf(result_, path.wstring().c_str(), 25, 209), 0) << "an edge type without layer names";
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ResultExportTest, DxfEdgesAreMeasuredAndWrittenAlike) {
  const auto path = stream_test::TempPath("edges.dxf");
  // A result that never had an edge type takes the contour layer in both passes.
  for (uint32_t edge_type : {kEdgeTypeContour, kEdgeTypeCrest, kEdgeTypeNone}) {
    SCOPED_TRACE(edge_type);
    result_.edge_type = edge_type;
    // Neither of these contents needs an approximation: the fixture has none, and both are still
    // exported.
    for (int64_t content : {209, 0x10000000}) {
      SelectEdgelView(*result_.edge_set, kEdgelViewPixel);
      // A measure needs no destination, so a null pointer is accepted here.
      const int64_t measured = ExportResult(result_, nullptr, 15120, content, 5061, 10.5);
      EXPECT_GT(measured, 0);
      EXPECT_EQ(result_.edge_set->view, static_cast<uint32_t>(kEdgelViewPixel)) << "a measure restores the view";
      // A DXF write answers 1 for success and not a byte count as the native stream does, so the
      // length has to be compared through the file size.
      EXPECT_EQ(ExportResult(result_, path.wstring().c_str(), 25, content, 256, 10.5), 1);
      EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), measured);
      std::filesystem::remove(path);
      // One guard byte past the measured size stays untouched.
      std::vector<char> block(static_cast<size_t>(measured) + 1, '#');
      // This write starts in the world view left by the file write, while the measure started in
      // the pixel view. The size must be the same from either view, or a block sized by the
      // measure would be too small.
      EXPECT_EQ(ExportResult(result_, block.data(), 15120, content, 256, 10.5), 1);
      EXPECT_EQ(block.back(), '#');
      // The guard byte is dropped first, so that the last six characters are the end of the
      // document itself.
      const std::string text(block.data(), block.size() - 1);
      // Group code 8 carries the layer name. Only the crest type gives Z_CREST; a result without
      // an edge type falls under Z_CONTOUR.
      EXPECT_NE(text.find(edge_type == kEdgeTypeCrest ? "\n8\nZ_CREST\n" : "\n8\nZ_CONTOUR\n"), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 6), "0\nEOF\n");
    }
  }
}

TEST_F(ResultExportTest, PixelUnitsOnlyForACalibratedResultThatAsksForThem) {
  // Without a calibration nothing resolves to calibrated pixels.
  for (int64_t units : {kUnitsPixel, kUnitsWorld, kUnitsAutomatic}) {
    // Even an explicit request for pixels asks for no conversion here, because the units alone do
    // not decide it.
    result_.output_units = units;
    EXPECT_FALSE(OutputUnitsNeedConversion(result_));
  }
}

}  // namespace

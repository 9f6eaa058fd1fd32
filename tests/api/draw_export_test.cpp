// The draw export: the graphic context it draws with (never the caller's changed), the
// stand-in graphic list, the refusals with their texts on both call paths, and the
// statuses its checking twin reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "api_test_support.h"
#include "framework/registry_files.h"
#include "draw/draw_entry.h"
#include "result/edge_result.h"
#include "result/result_fixtures.h"

namespace {

// Draws a result that holds one hand-made edge into an 8 by 4 image and checks the pixels, the
// draws and graphic calls noted by the test platform, and the reported errors. The fixture builds
// the result and the image, and frees the graphic contexts it hands out. The line thickness
// setting is cached outside the fixture, so it is put back to unread before and after each test.
// Tests with several cases reset the platform between them, so that a report belongs to one call,
// and choose the call path again after a reset.
constexpr const wchar_t* kOperationErrorText = L"Operation error.";
constexpr const wchar_t* kInvalidParameterText = L"Invalid parameter.";
constexpr const wchar_t* kGraphicListText = L"This draw operation is not valid with a graphic list destination.";
constexpr const wchar_t* kWorldUnitsText =
    L"This draw operation is not supported with world input units. See Z_INPUT_UNITS of the graphic context.";
// The limit itself is allowed: the cases below draw with 3.0 and are refused with 4.0.
constexpr const wchar_t* kThickText =
    L"A line thickness greater than 3, in the graphic context, is not supported for this draw operation.";
constexpr const wchar_t* kTransformText = L"Cannot select a scale and an offset both on module and on graphic context.";

class DrawExportTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // -1 drops a value that an earlier test forced or left cached, so that the next check reads
    // the setting again.
    draw_entry_testing::SetLineThicknessCheck(-1);
    result_ = NewResult();
    EdgeResult& r = *static_cast<EdgeResult*>(ZavObjectAddress(nullptr, result_));
    // Three points side by side at y 1 and x 2 to 4, so a plain draw gives "..###..." in row 1.
    // The edge is put straight into the set without a calculation, which is why the lists are
    // rebuilt next.
    AddEdge(*r.edge_set, {{2.0, 1.0}, {3.0, 1.0}, {4.0, 1.0}});
    RebuildEdgeLists(r);
    image_ = NewImage(8, 4);
    zav_test::SetBufferAnswer(image_, ZAV_BUFFER_FORMAT, 0x40000);  // drawn into directly
  }
  void TearDown() override {
    for (ZavId gc : contexts_) ZavGraphicsFree(gc);
    draw_entry_testing::SetLineThicknessCheck(-1);
    ApiTest::TearDown();
  }
  EdgeResult& Result() { return *static_cast<EdgeResult*>(ZavObjectAddress(nullptr, result_)); }
  // The fixture keeps the identifier and TearDown() frees it, so a test must not free a context it
  // got here.
  ZavId Gc() {
    contexts_.push_back(ZavGraphicsAlloc(kSystem));
    return contexts_.back();
  }
  // Shows a row of the image as text, with '#' for each pixel that is not zero, so the comparison
  // does not depend on the drawing colour. The width of 8 is that of image_.
  std::string Row(int64_t y) {
    std::vector<uint8_t> row(8);
    ZavBufferGet2d(image_, 0, y, 8, 1, row.data());
    std::string text;
    for (uint8_t v : row) text += v != 0 ? '#' : '.';
    return text;
  }

  int64_t result_ = 0;
  ZavId image_ = 0;
  std::vector<ZavId> contexts_;
};

TEST_F(DrawExportTest, TheDefaultContextIsCopiedForTheDrawAndStaysAsItWas) {
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(Row(1), "..###...");
  // Controls 2767 and 12 are the ones that mark a context as prepared for drawing. Zero in both
  // shows that the draw set them on its copy and not on the shared default context.
  EXPECT_EQ(ZavGraphicsInquire(ZAV_DEFAULT_GRAPHICS, 2767, nullptr), 0.0);
  EXPECT_EQ(ZavGraphicsInquire(ZAV_DEFAULT_GRAPHICS, 12, nullptr), 0.0);
}

TEST_F(DrawExportTest, AContextAlreadyPreparedIsUsedAsItIs) {
  const ZavId gc = Gc();
  // With both controls already at these values the context counts as prepared, so the draw takes
  // it without a copy and the noted identifier is the caller's own.
  ZavGraphicsControl(gc, 2767, 0x8000000);
  ZavGraphicsControl(gc, 12, 0x1000059);
  ZavGraphicsControl(gc, ZAV_GC_LINE_THICKNESS, 2.0);  // the primitives show which context drew
  ZedgeDraw(gc, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  const auto draws = zav_test::Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].graphics, gc);
  // Not prepared: the draw goes through a copy.
  const ZavId plain = Gc();
  ZavGraphicsControl(plain, ZAV_GC_LINE_THICKNESS, 2.0);
  ZedgeDraw(plain, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  ASSERT_EQ(zav_test::Draws().size(), 2u);
  // The list of draws keeps growing, so the second draw is entry 1. Its context must be another
  // one than the caller's, whose control 2767 still reads 0 below.
  EXPECT_NE(zav_test::Draws()[1].graphics, plain);
  EXPECT_EQ(ZavGraphicsInquire(plain, 2767, nullptr), 0.0);
}

TEST_F(DrawExportTest, TheResultTransformGoesToTheCopyOrIsRefusedBesideAContextTransform) {
  // The offset is subtracted from the positions: with -2 the pixels at x 2 to 4 move to x 4 to 6.
  ZedgeControlDouble(result_, 319, -2.0);  // draw offset x
  const ZavId gc = Gc();
  ZedgeDraw(gc, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(Row(1), "....###.");  // every shape of the draw is shifted by the copy's offset
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_OFFSET_X, nullptr), 0.0);

  ZavClearLastError();
  // The result still has its offset, so a scale on the context puts a transform on both sides,
  // which is refused even though one is an offset and the other a scale.
  const ZavId scaled = Gc();
  ZavGraphicsControl(scaled, ZAV_GC_SCALE_X, 2.0);
  // Earlier draws stay in the list, so the refusal is checked by the count not growing.
  const size_t before = zav_test::Draws().size();
  ZedgeDraw(scaled, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31003, kOperationErrorText, kTransformText));
  EXPECT_EQ(zav_test::Draws().size(), before);
}

// Without its copy the draw stops instead of falling back on the caller's context: control 2767
// stays 0 and row 1 stays empty.
TEST_F(DrawExportTest, ACopyThatCannotBeMadeFailsTheDrawAndLeavesTheCallersContext) {
  zav_test::FailGraphicsCopies(0);
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31001, L"Not enough memory.", L"Cannot allocate a copy of the graphic context."));
  EXPECT_EQ(ZavGraphicsInquire(ZAV_DEFAULT_GRAPHICS, 2767, nullptr), 0.0);
  EXPECT_EQ(Row(1), "........");
}

// On the direct path nothing checks the identifier before the draw: a graphic context
// freed before the call is reported as no graphic context, not as memory run out.
TEST_F(DrawExportTest, AFreedGraphicContextIsReportedAsSuch) {
  // Allocated without Gc() because the test frees it itself; TearDown() would otherwise free it a
  // second time.
  const ZavId gc = ZavGraphicsAlloc(kSystem);
  ZavGraphicsFree(gc);
  zav_test::SetDirectPath(true);
  ZedgeDraw(gc, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  zav_test::SetDirectPath(false);
  EXPECT_TRUE(ReportedOnce(31002, L"Invalid parameter.", L"Invalid graphic context."));
  EXPECT_EQ(Row(1), "........");
}

// One draw: the setting to force (1 on, 0 off, -1 read from the store), the line thickness of the
// context, the operation, and whether the thickness text is expected.
struct ThicknessCase {
  int64_t setting;
  double thickness;
  int64_t operation;
  bool refused;
};

TEST_F(DrawExportTest, TheLineThicknessCheckFollowsTheSettingAndSkipsImageOperations) {
  // Operation 0x20 is refused for its thickness although this result has no boxes to draw, so the
  // thickness check comes before the one that reports an invalid operation.
  const ThicknessCase cases[] = {
      {1, 3.0, 0x4, false},  {1, 4.0, 0x4, true},   {1, 4.0, 0x20, true},
      {0, 10.0, 0x4, false}, {-1, 10.0, 0x4, true},  // -1: read the setting, whose default is 1
      {1, 10.0, 0x2, false},
  };
  for (const ThicknessCase& c : cases) {
    zav_test::ResetPlatform();
    draw_entry_testing::SetLineThicknessCheck(c.setting);
    const ZavId gc = Gc();
    ZavGraphicsControl(gc, ZAV_GC_LINE_THICKNESS, c.thickness);
    ZedgeDraw(gc, result_, image_, c.operation, Z_DEFAULT, Z_DEFAULT);
    // Looks for the thickness text and not just for an error, so a case that is not refused fails
    // only on this text. The reset above makes the first error the one of this case.
    const bool thick = !zav_test::Errors().empty() && zav_test::Errors().front().detail == kThickText;
    EXPECT_EQ(thick, c.refused) << c.setting << " " << c.thickness << " " << c.operation;
    if (c.refused) {
      EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, kThickText));
    }
  }
}

// The setting comes from the machine-wide settings store, read once and then cached.
TEST_F(DrawExportTest, TheLineThicknessCheckIsReadFromTheSettingsStore) {
  RegistryFiles files;
  const std::string general =
      "[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Korvane Imaging Library\\Runtime\\Controls\\General]\n";
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check);
    // Writes dword:00000000 in the first round and dword:00000001 in the second.
    RegistryFiles::Write(files.MachineFile(),
                         general + "\"CheckLineThicknessInHlvlDraw\"=dword:0000000" + (check ? "1" : "0") + "\n");
    zav_test::ResetPlatform();
    // Without this the second round would still use the value cached in the first and never see
    // the rewritten file.
    draw_entry_testing::SetLineThicknessCheck(-1);
    const ZavId gc = Gc();
    ZavGraphicsControl(gc, ZAV_GC_LINE_THICKNESS, 10.0);
    ZedgeDraw(gc, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
    if (check) {
      EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, kThickText));
    } else {
      EXPECT_TRUE(zav_test::Errors().empty());
    }
  }
  // The file and the cached value both go, so that later tests find the default again.
  std::filesystem::remove(files.MachineFile());
  draw_entry_testing::SetLineThicknessCheck(-1);
}

// The graphics are first drawn into a temporary list, which gets two controls, is copied into the
// caller's list and is then freed. The calls are checked in that order.
TEST_F(DrawExportTest, AGraphicListGetsTheGraphicsOfItsStandInList) {
  const ZavId list = ZavGraphicListAlloc(kSystem);
  ZedgeDraw(Z_DEFAULT, result_, list, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(ZavGraphicListCount(list), 1);
  const auto calls = zav_test::GraphicCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].operation, "inquire");
  EXPECT_EQ(calls[0].values, (std::vector<double>{0x8000000, Z_DEFAULT, 1662}));
  EXPECT_EQ(calls[1].operation, "control");
  // The temporary list is known only from the noted calls, so its identifier is taken from the
  // first control and compared with the source of the copy.
  const ZavId temporary = calls[1].list;
  EXPECT_NE(temporary, list);
  EXPECT_EQ(calls[1].values, (std::vector<double>{0x8000000, Z_DEFAULT, 1659, 0x40809406}));
  EXPECT_EQ(calls[2].values, (std::vector<double>{0x8000000, Z_DEFAULT, 1660, Z_DEFAULT}));
  EXPECT_EQ(calls[3].operation, "copy");
  EXPECT_EQ(calls[3].list, temporary);
  EXPECT_EQ(calls[3].other, list);
  EXPECT_EQ(calls[3].values, (std::vector<double>{0x10000, 0x4000000, 0x40000000, 0, 0, Z_DEFAULT}));
  // An identifier that no longer names an object has type 0.
  EXPECT_EQ(ZavObjectInquire(temporary, ZAV_INQ_OBJECT_TYPE, nullptr), 0);  // freed
  ZavGraphicListFree(list);
}

// Three refusals on each path: an image draw into a list, a context draw into a list, and an image
// draw with world input units. Edge draws with the same list and the same context pass afterwards,
// so it is the operation that is refused and not the destination or the units alone.
TEST_F(DrawExportTest, ImageDrawsAndContextDrawsRefuseGraphicListsAndWorldUnitsOnBothPaths) {
  const ZavId list = ZavGraphicListAlloc(kSystem);
  const int64_t context = NewContext();
  const ZavId world = Gc();
  ZavGraphicsControl(world, ZAV_GC_INPUT_UNITS, 8192);
  for (bool direct : {false, true}) {
    zav_test::SetDirectPath(direct);
    zav_test::ResetPlatform();
    // The path is chosen again after each reset, so that the refusal is checked on the path of
    // this round whatever the reset does to the switch.
    zav_test::SetDirectPath(direct);
    ZedgeDraw(Z_DEFAULT, result_, list, 0x2, Z_DEFAULT, Z_DEFAULT);
    EXPECT_TRUE(ReportedOnce(31003, kOperationErrorText, kGraphicListText));
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    ZedgeDraw(Z_DEFAULT, context, list, 0x200000, Z_DEFAULT, Z_DEFAULT);
    EXPECT_TRUE(ReportedOnce(31003, kOperationErrorText, kGraphicListText));
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(direct);
    ZedgeDraw(world, result_, image_, 0x600000, Z_DEFAULT, Z_DEFAULT);
    EXPECT_TRUE(ReportedOnce(31003, kOperationErrorText, kWorldUnitsText));
  }
  zav_test::SetDirectPath(false);
  zav_test::ResetPlatform();
  ZedgeDraw(Z_DEFAULT, result_, list, 0x4, Z_DEFAULT, Z_DEFAULT);  // edges into a list are fine
  EXPECT_TRUE(zav_test::Errors().empty());
  ZedgeDraw(world, result_, image_, 0x4, Z_DEFAULT, Z_DEFAULT);  // and edges in world input units
  EXPECT_TRUE(zav_test::Errors().empty());
  ZavGraphicListFree(list);
}

TEST_F(DrawExportTest, AContextDrawsItsMaskOnlyForTheMaskOperation) {
  const int64_t context = NewContext();
  // A ground that is not zero tells an untouched image, "########", from one that was drawn over
  // with zeros, "........".
  ZavBufferClear(image_, 9.0);
  ZedgeDraw(Z_DEFAULT, context, image_, 0x200000, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(Row(0), "########");  // no mask: untouched
  ZedgeDraw(Z_DEFAULT, context, image_, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, L"Invalid drawing type for a context."));

  const ZavId mask = NewImage(8, 4);
  const uint8_t one[2] = {1, 1};
  // Two pixels at x 3 and 4 of row 2, which gives "...##..." once the mask is drawn.
  ZavBufferPut2d(mask, 3, 2, 2, 1, one);
  zav_test::SetDirectPath(true);
  ZedgeMask(context, mask, Z_DEFAULT);
  zav_test::SetDirectPath(false);
  zav_test::ResetPlatform();
  ZedgeDraw(Z_DEFAULT, context, image_, 0x200000, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  // The mask draw also writes the pixels outside the mask: row 0 held 9 and is now zero.
  EXPECT_EQ(Row(0), "........");
  EXPECT_EQ(Row(2), "...##...");
  // Filled again, so that the pattern in row 2 must come from the next draw and not from the one
  // before.
  ZavBufferClear(image_, 9.0);
  ZedgeDraw(Z_DEFAULT, context, image_, Z_DEFAULT, Z_DEFAULT, Z_DEFAULT);  // the default operation too
  EXPECT_TRUE(zav_test::Errors().empty());
  EXPECT_EQ(Row(2), "...##...");
}

// Each call has one wrong argument: a control flag of 0, an operation whose data was never
// computed, and an index of 3 with a single edge.
TEST_F(DrawExportTest, TheTwinReportsTheControlFlagAndTheStatuses) {
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x4, Z_DEFAULT, 0);
  EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, L"Invalid control flag."));
  zav_test::ResetPlatform();
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x20, Z_DEFAULT, Z_DEFAULT);  // boxes never computed
  EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, L"Invalid operation."));
  zav_test::ResetPlatform();
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x4, 3, Z_DEFAULT);  // one edge is included
  EXPECT_TRUE(ReportedOnce(31002, kInvalidParameterText, L"Invalid index value."));
  zav_test::ResetPlatform();
  zav_test::SetDirectPath(true);  // the statuses are the twin's to report
  // The same index that was reported above gives no report here.
  ZedgeDraw(Z_DEFAULT, result_, image_, 0x4, 3, Z_DEFAULT);
  EXPECT_TRUE(zav_test::Errors().empty());
  zav_test::SetDirectPath(false);
}

}  // namespace

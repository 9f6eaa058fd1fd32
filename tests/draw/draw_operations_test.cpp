// The result dispatcher (index decoding, order, stop at the first failure, the buffer
// bracket), the approximation drawing, the feature gates and primitives, labels and
// indices.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "draw/draw_dispatch.h"
#include "draw_test_support.h"
#include "result/edge_selection.h"

namespace {

// The stored value that marks a fit as absent for an edge.
constexpr double kNoFit = std::numeric_limits<double>::max();

// Three edges labelled 1 to 3, edge k from (10k, k) to (10k + 1, k); edge 2 excluded.
class DispatchTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (int k = 1; k <= 3; ++k) Edge({{10.0 * k, 1.0 * k}, {10.0 * k + 1.0, 1.0 * k}});
    // The 1 is a position counted from 0, so it excludes the edge labelled 2. The lists have to be
    // rebuilt afterwards, because the draws find the included and excluded edges through them.
    SetEdgeIncluded(set(), 1, false);
    RebuildEdgeLists(result());
    list_ = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  }
  void TearDown() override {
    ZavGraphicListFree(list_);
    DrawTest::TearDown();
  }
  // Destination 0 stands for the fixture's graphic list. Each call makes a new handle around the
  // graphics context, so nothing set on the handle carries over to the next draw.
  int Draw(int64_t operation, int64_t index, ZavId destination = 0, ZavId graphics = ZAV_DEFAULT_GRAPHICS) {
    DrawGcHandle handle(graphics);
    const DrawTarget target = MakeDrawTarget(destination != 0 ? destination : list_);
    return DrawResultOperations(result(), handle, target, operation, index);
  }
  // The first x of every primitive drawn, with its kind.
  static std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    for (const auto& d : zav_test::Draws()) {
      // Line, dot and mark draws carry their coordinates in x, while rectangles and texts carry
      // them in values, so the latter serve when x is empty. The number is cut to an integer, and
      // -1 means that neither holds anything.
      const double x = !d.x.empty() ? d.x[0] : (d.values.empty() ? -1.0 : d.values[0]);
      out.push_back(d.primitive + " " + std::to_string(static_cast<int64_t>(x)) + (d.text.empty() ? "" : " ") +
                    std::string(d.text.begin(), d.text.end()));
    }
    return out;
  }
  // A feature computed for the labels given (values by label, 1 to 3).
  void Feature(int feature, int32_t state, std::vector<double> values, std::vector<uint32_t> flags = {0, 2, 2, 2}) {
    result().feature_states[static_cast<size_t>(feature)] = state;
    values.insert(values.begin(), 0.0);
    result().feature_values[static_cast<size_t>(feature)] = values;
    result().computed_flags[static_cast<size_t>(feature)] = flags;
  }

  ZavId list_ = 0;
};

// A row's expected draws are compared in order, so it checks the sequence of the edges as well as
// the selection. An empty list means that the refused index drew nothing at all.
struct IndexCase {
  int64_t index;
  int status;
  std::vector<std::string> drawn;
};

TEST_F(DispatchTest, TheIndexNamesASubsetOrOneEdgeByLabelOrByPosition) {
  const IndexCase cases[] = {
      {Z_DEFAULT, 0, {"lines 10", "lines 30"}},
      {0x400000, 0, {"lines 10", "lines 30"}},
      {0x40000000, 0, {"lines 10", "lines 20", "lines 30"}},
      {0x200000, 0, {"lines 10", "lines 20", "lines 30"}},
      {0x800000, 0, {"lines 20"}},
      {0x1000000 + 0x800000, 0, {"lines 20"}},  // the subset, not the edge labelled 0x800000
      {0x1000000 + 2, 0, {"lines 20"}},         // by label, excluded or not
      {0x1000000 + 0, 3, {}},
      {0x1000000 + 4, 3, {}},
      {1, 0, {"lines 30"}},  // the second included edge
      {0x2000000 + 1, 0, {"lines 30"}},
      {2, 3, {}},
      {-1, 3, {}},
  };
  // Plain 1 counts included edges from 0, so it reaches the edge labelled 3. Plain 2 is past the
  // end of that list and gives 3, although an edge labelled 2 exists.
  for (const IndexCase& c : cases) {
    zav_test::ResetPlatform();
    EXPECT_EQ(Draw(0x4, c.index), c.status) << std::hex << c.index;
    EXPECT_EQ(Drawn(), c.drawn) << std::hex << c.index;
  }
  // An edge deleted after the lists were built has no live edge behind its label.
  result().label_map[3] = -1;
  EXPECT_EQ(Draw(0x4, 0x1000000 + 3), 3);
}

TEST_F(DispatchTest, OperationsRunInTheirOrderAndStopAtTheFirstFailure) {
  Feature(13, 3, {1.0, 2.0, 3.0});  // boxes: only x max differs
  Feature(14, 3, {11.0, 21.0, 31.0});
  Feature(15, 3, {1.0, 2.0, 3.0});
  Feature(16, 3, {10.0, 20.0, 30.0});
  Feature(17, 3, {1.0, 2.0, 3.0});
  result().feature_states[0] = 3;  // labels
  // 0x21 joins 0x20 (boxes) with 0x1 (labels). The boxes come first although their bit is the
  // higher one, so the order is the dispatcher's own and not that of the bits.
  EXPECT_EQ(Draw(0x21, Z_DEFAULT), 0);
  EXPECT_EQ(Drawn(),
            (std::vector<std::string>{"rectangle 10", "rectangle 30", "text 11 1", "text 31 3"}));  // edgel 1 of 2

  zav_test::ResetPlatform();
  result().feature_states[13] = 0;
  EXPECT_EQ(Draw(0x21, Z_DEFAULT), 7);  // no box: no label either
  EXPECT_TRUE(Drawn().empty());
  zav_test::ResetPlatform();
  result().feature_states[13] = 3;
  // Here the image operation 0x2 comes before the boxes of 0x20. Its failure ends the call even
  // though the box feature is available again.
  EXPECT_EQ(Draw(0x22, Z_DEFAULT), 7);  // no source copy: no box either
  EXPECT_TRUE(Drawn().empty());
  zav_test::ResetPlatform();
  EXPECT_EQ(Draw(0, Z_DEFAULT), 0);
  EXPECT_TRUE(Drawn().empty());
  // The default operation draws the two included edges, whereas an operation of 0 is accepted and
  // draws nothing.
  EXPECT_EQ(Draw(Z_DEFAULT, Z_DEFAULT), 0);  // edges as lines
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(DispatchTest, ABufferKeepsItsOverlaySettingAndHearsOfTheChange) {
  const ZavId enabled = DirectBuffer(40, 5);
  EXPECT_EQ(Draw(0x4, Z_DEFAULT, enabled), 0);
  EXPECT_EQ(ZavBufferInquire(enabled, ZAV_BUFFER_OVERLAY_SETTING, nullptr), -9997);
  std::vector<std::pair<int64_t, double>> controls;
  for (const auto& c : zav_test::BufferControls()) controls.push_back({c.item, c.value});
  // The overlay is switched off first and the change notice comes last. The notice has to follow
  // the drawing, since it tells of pixels that have already been written.
  EXPECT_EQ(controls.front(), (std::pair<int64_t, double>{5082, -9999.0}));
  EXPECT_EQ(controls.back(), (std::pair<int64_t, double>{4096, 4.0}));
  // A row of the picture is 40 characters and a line break, so offset 41 is the start of row 1.
  // That is where edge 1 has its edgels, at columns 10 and 11.
  EXPECT_EQ(Picture(enabled).substr(41, 41), "..........##............................\n");
  SavePicture(enabled, "dispatch_included_edges", 6);

  zav_test::ResetPlatform();
  const ZavId disabled = DirectBuffer(40, 5);
  ZavBufferControl(disabled, ZAV_BUFFER_OVERLAY_SETTING, -9999.0);
  EXPECT_EQ(Draw(0x4, 7, disabled), 3);  // a bad index still ends the bracket
  EXPECT_EQ(ZavBufferInquire(disabled, ZAV_BUFFER_OVERLAY_SETTING, nullptr), -9999);
  // A setting that was off before the draw must not be switched on at the end. The check is on the
  // log, because the final value alone would not show a brief change.
  for (const auto& c : zav_test::BufferControls()) EXPECT_NE(c.value, -9997.0);
  EXPECT_EQ(zav_test::BufferControls().back().item, 4096);
}

// Approximations: each edge gets segments between consecutive edgel pairs.
class ApproximationTest : public DispatchTest {
 protected:
  // An edge of n edgels gets n - 1 segments, and an edge of one edgel gets none. The segments
  // refer to the edge's own edgels by address and copy no coordinates, so they are usable only as
  // long as the edge is. The flags are indexed by label and grow as needed.
  void Approximate(EdgeRecord& edge) {
    edge.approximation = std::make_unique<ChainApproximation>();
    for (int64_t i = 1; i < edge.pixel_edgels.Count(); ++i) {
      ApproximationSegment s;
      s.points = &edge.pixel_edgels;
      s.vertex_start = i - 1;
      s.vertex_end = i;
      edge.approximation->segments.push_back(s);
    }
    if (result().approximation_flags.size() <= static_cast<size_t>(edge.label)) {
      result().approximation_flags.resize(static_cast<size_t>(edge.label) + 1, 0);
    }
    result().approximation_flags[static_cast<size_t>(edge.label)] = 2;
  }
  // Covers the fixture's three edges by position, the excluded one included. The flags are thus
  // set for all of them, whatever state is passed.
  void ApproximateAll(uint32_t state) {
    for (int64_t i = 0; i < 3; ++i) Approximate(GetLiveEdge(set().pool, i));
    result().approximation_state = state;
  }
};

TEST_F(ApproximationTest, TheGateFollowsTheApproximationStateAndFlags) {
  ApproximateAll(2);
  EXPECT_EQ(Draw(0x800, 0x400000), 0);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"lines 10", "lines 30"}));
  // State 2 is not enough for all edges, even with every flag set. The excluded subset passes on
  // its flags alone, and therefore fails as soon as the flag of edge 2 is cleared.
  EXPECT_EQ(Draw(0x800, 0x200000), 7);
  EXPECT_EQ(Draw(0x800, 0x800000), 0);  // every excluded edge has its approximation
  result().approximation_flags[2] = 0;
  EXPECT_EQ(Draw(0x800, 0x800000), 7);
  EXPECT_EQ(Draw(0x800, 0x1000000 + 2), 3);
  EXPECT_EQ(Draw(0x400, 0x1000000 + 3), 0);
  EXPECT_EQ(set().view, static_cast<uint32_t>(kEdgelViewWorld));  // left on world edgels
}

TEST_F(ApproximationTest, SegmentsGoThroughLineDrawsAndVerticesIntoTheBufferOneByOne) {
  ClearEdgeSet(set());
  EdgeRecord& chain = Edge({{1.0, 1.0}, {3.0, 1.0}, {5.0, 2.0}, {7.0, 2.0}, {8.6, 3.4}});  // open, 4 segments
  Approximate(chain);
  result().approximation_state = 3;
  const ZavId buffer = DirectBuffer(10, 5);
  // With the default thickness the vertices are written straight into the pixels, so the draw log
  // stays empty and only the picture can show them. The last vertex, (8.6, 3.4), lands on pixel
  // (9, 3).
  EXPECT_EQ(Draw(0x400, Z_DEFAULT, buffer), 0);
  EXPECT_TRUE(zav_test::Draws().empty());
  EXPECT_EQ(Picture(buffer),
            "..........\n"
            ".#.#......\n"
            ".....#.#..\n"
            ".........#\n"
            "..........\n");
  SavePicture(buffer, "approximation_vertices", 8);

  zav_test::ResetPlatform();
  EXPECT_EQ(Draw(0x800, Z_DEFAULT, buffer), 0);  // segments: line draws even with thickness 1
  const auto lines = zav_test::Draws();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].primitive, "lines");
  EXPECT_EQ(lines[0].x, (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(lines[0].x2, (std::vector<double>{3, 5, 7, 8.6}));
  EXPECT_EQ(lines[0].values, std::vector<double>{Z_DEFAULT});

  zav_test::ResetPlatform();
  const ZavId thick = Graphics();
  ZavGraphicsControl(thick, ZAV_GC_LINE_THICKNESS, 2.0);
  EXPECT_EQ(Draw(0x400, Z_DEFAULT, buffer, thick), 0);
  const auto dots = zav_test::Draws();
  // With thickness 2 the vertices go out as two dot draws, the segments' starts and then their
  // ends. Inner vertices such as 3 and 5 are in both, so each is drawn twice.
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].primitive, "dots");
  EXPECT_EQ(dots[0].x, (std::vector<double>{1, 3, 5, 7}));
  EXPECT_EQ(dots[1].x, (std::vector<double>{3, 5, 7, 8.6}));
}

TEST_F(ApproximationTest, VerticesRoundHalfUpAndFollowBothCalibrations) {
  ClearEdgeSet(set());
  EdgeRecord& e = Edge({{3.4, 7.6}, {10.5, 7.6}});
  Approximate(e);
  result().approximation_state = 3;
  const ZavId buffer = DirectBuffer(14, 10);
  EXPECT_EQ(Draw(0x400, Z_DEFAULT, buffer), 0);
  const std::vector<double> v = BandValues(buffer);
  // 7.6 rounds to row 8, 3.4 to column 3 and 10.5 up to column 11. The count that follows makes
  // sure that these two are the only pixels set.
  EXPECT_EQ(v[8 * 14 + 3], 255.0);
  EXPECT_EQ(v[8 * 14 + 11], 255.0);
  EXPECT_EQ(std::count(v.begin(), v.end(), 255.0), 2);

  // Pixel (9, 3) of the result is world (18, 6); the destination's pixel of that is (6, 2).
  ClearEdgeSet(set());
  // Two equal edgels give one segment whose ends share a pixel, so a single position is enough to
  // check the mapping.
  Approximate(Edge({{9.0, 3.0}, {9.0, 3.0}}));
  const double twice[6] = {2, 0, 0, 0, 2, 0};
  const double thrice[6] = {3, 0, 0, 0, 3, 0};
  const ZavId result_cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, twice);
  const ZavId buffer_cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, thrice);
  struct Case {
    bool result_calibrated, destination_calibrated;
    int64_t x, y;
  };
  // With both calibrations, 9 * 2 / 3 = 6 and 3 * 2 / 3 = 2. With only one of them the pixel
  // position is used unchanged, (9, 3), and the calibration that is present has no effect.
  for (const Case& c : {Case{true, true, 6, 2}, Case{true, false, 9, 3}, Case{false, true, 9, 3}}) {
    const ZavId target = DirectBuffer(14, 10);
    ZavCalibrationAssociate(c.result_calibrated ? result_cal : 0, kResultId);
    ZavCalibrationAssociate(c.destination_calibrated ? buffer_cal : 0, target);
    EXPECT_EQ(Draw(0x400, Z_DEFAULT, target), 0);
    EXPECT_EQ(BandValues(target)[static_cast<size_t>(c.y * 14 + c.x)], 255.0)
        << c.result_calibrated << c.destination_calibrated;
  }
  ZavCalibrationFree(result_cal);
  ZavCalibrationFree(buffer_cal);
}

// The counterpart of the included draw: the approximations of edges 1 and 3 exist as well, but the
// subset must leave them out.
TEST_F(ApproximationTest, TheExcludedSubsetDrawsOnlyExcludedEdges) {
  ApproximateAll(3);
  EXPECT_EQ(Draw(0x800, 0x800000), 0);
  EXPECT_EQ(Drawn(), std::vector<std::string>{"lines 20"});
}

// The state and flags are those of feature 13. The state speaks for whole subsets, while the flags
// are looked up by label for single edges.
struct GateCase {
  const char* what;
  int32_t state;
  std::vector<uint32_t> flags;  // by label 0 to 3
  int64_t index;
  int status;
  std::vector<std::string> drawn;
};

// Subsets are checked and drawn one after the other, included edges first. A request for all edges
// at state 2 therefore draws boxes 10 and 30 before it fails with 7 on the excluded part. At state
// 3 it goes on to edge 2, which comes last in spite of its label.
TEST_F(DispatchTest, TheFeatureGateDrawsWhatTheStateAndFlagsAllow) {
  const GateCase cases[] = {
      {"included, state 2", 2, {0, 2, 0, 2}, 0x400000, 0, {"rectangle 10", "rectangle 30"}},
      {"all, state 2", 2, {0, 2, 0, 2}, 0x200000, 7, {"rectangle 10", "rectangle 30"}},
      {"excluded, state 2", 2, {0, 2, 2, 2}, 0x800000, 7, {}},
      {"excluded, state 1, not computed", 1, {0, 2, 0, 2}, 0x800000, 7, {}},
      {"excluded, state 1, computed", 1, {0, 0, 2, 0}, 0x800000, 0, {"rectangle 20"}},
      {"all, state 3", 3, {0, 2, 2, 2}, 0x200000, 0, {"rectangle 10", "rectangle 30", "rectangle 20"}},
      {"one edge, flag 0", 3, {0, 2, 0, 2}, 0x1000000 + 2, 3, {}},
      {"one edge, state 0", 0, {0, 2, 2, 2}, 0x1000000 + 1, 3, {}},
      {"one edge", 1, {0, 2, 2, 2}, 0x1000000 + 2, 0, {"rectangle 20"}},
  };
  for (const GateCase& c : cases) {
    zav_test::ResetPlatform();
    // Features 14 to 17 stay at state 0 in every row and the boxes are drawn nonetheless, so
    // feature 13 alone acts as the gate. The values set for 16 in this loop are replaced on the
    // next line.
    for (int f : {14, 16}) Feature(f, 0, {11.0, 21.0, 31.0});
    Feature(16, 0, {10.0, 20.0, 30.0});
    Feature(15, 0, {1.0, 2.0, 3.0});
    Feature(17, 0, {1.0, 2.0, 3.0});
    Feature(13, c.state, {0.0, 0.0, 0.0}, c.flags);
    EXPECT_EQ(Draw(0x20, c.index), c.status) << c.what;
    EXPECT_EQ(Drawn(), c.drawn) << c.what;
  }
  // This is the box left by the last row, for the excluded edge 2 named by its label. Each row
  // resets the log, so nothing from earlier rows is in it.
  const auto box = zav_test::Draws().front();
  EXPECT_EQ(box.values, (std::vector<double>{20.0, 2.0, 21.0, 2.0}));  // (x min, y min) to (x max, y max)
  EXPECT_EQ(box.object, kResultId);
  EXPECT_EQ(box.units, 4096);
}

TEST_F(DispatchTest, CentreOfGravityMarksCarryTheirCoordinatesAsText) {
  Feature(4, 3, {12.0, 0.0, 0.0});
  Feature(5, 3, {12.0, 0.0, 0.0});
  Feature(6, 3, {30.5, 0.0, 0.0});
  EXPECT_EQ(Draw(0x80 | 0x8000, 0x1000000 + 1), 0);
  const auto draws = zav_test::Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, "marks");
  // The 2.5 is half of the mark size plus one, (4 + 1) / 2.
  EXPECT_EQ(draws[0].values, (std::vector<double>{0.0, 2.5, 0x2000, Z_DEFAULT, 0x200000}));
  EXPECT_EQ(draws[1].text, L"(12.00,30.50)");
  // The text has 13 characters of 8 by 16. Half of them, cut to 6, shift it left by 48, and it is
  // raised by its height and the mark's half size so that it stands clear above the mark.
  EXPECT_EQ(draws[1].values, (std::vector<double>{-36.0, 12.0}));  // trunc(12 - 6 * 8), trunc(30.5 - 16 - 2.5)

  zav_test::ResetPlatform();
  EXPECT_EQ(Draw(0x80, 0x1000000 + 1), 0);  // without bit 0x8000 no text
  EXPECT_EQ(zav_test::Draws().size(), 1u);
}

TEST_F(DispatchTest, AHugeMarkSizeDropsTheRelationEdgelButNotTheCentreOfGravity) {
  result().settings[4] = 4.0e10;
  Feature(44, 3, {1.0, 0.0, 0.0});
  Feature(4, 3, {1.0, 1.0, 1.0});
  Feature(5, 3, {1.0, 1.0, 1.0});
  Feature(6, 3, {1.0, 1.0, 1.0});
  // Both operations succeed, but only the centre of gravity leaves a draw. Its half size is still
  // worked out in floating point, so the huge setting passes through unchanged.
  EXPECT_EQ(Draw(0x10000 | 0x80, 0x1000000 + 1), 0);
  const auto draws = zav_test::Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].values[1], (4.0e10 + 1.0) / 2.0);

  // A stored edgel index beyond the edge names no edgel: nothing is drawn for it.
  zav_test::ResetPlatform();
  result().settings[4] = 4.0;
  // Each edge has edgels 0 and 1, so index 2 is out of range for label 1. Label 2 has a valid
  // index but is excluded, which leaves label 3 with edgel 0 at (30, 3). The circle's radius of 2
  // is half the mark size.
  Feature(44, 3, {2.0, 1.0, 0.0});
  EXPECT_EQ(Draw(0x10000, 0x400000), 0);
  const auto relation = zav_test::Draws();
  ASSERT_EQ(relation.size(), 2u);  // edge 3 only: its mark and its circle
  EXPECT_EQ(relation[0].x, std::vector<double>{30.0});
  EXPECT_EQ(relation[1].values, (std::vector<double>{30.0, 3.0, 2.0, 2.0, 0.0, 360.0, 0.0, 0.0}));
}

TEST_F(DispatchTest, FittedShapesFollowTheirValuesAndSkipAbsentFits) {
  struct LineCase {
    double a, b, c, p, q;
    std::vector<double> segment;  // x1, y1, x2, y2; empty: nothing drawn
  };
  // Coefficients 0, 1, -5 describe y = 5, and the ends 2 and 9 are taken along x. With 1, 0, -3
  // the line is x = 3, so the ends 0 and 4 are taken along y. When the first two are both 0 there
  // is no line, and the edge is skipped with status 0.
  const LineCase lines[] = {
      {0, 1, -5, 2, 9, {2, 5, 9, 5}},
      {1, 0, -3, 0, 4, {3, 0, 3, 4}},
      {0, 0, -3, 0, 4, {}},
  };
  for (const LineCase& c : lines) {
    zav_test::ResetPlatform();
    Feature(49, 3, {c.a, 0, 0});
    Feature(50, 3, {c.b, 0, 0});
    Feature(51, 3, {c.c, 0, 0});
    Feature(52, 3, {c.p, 0, 0});
    Feature(53, 3, {c.q, 0, 0});
    EXPECT_EQ(Draw(0x200, 0x1000000 + 1), 0);
    const auto draws = zav_test::Draws();
    if (c.segment.empty()) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ((std::vector<double>{draws[0].x[0], draws[0].y[0], draws[0].x2[0], draws[0].y2[0]}), c.segment);
    EXPECT_EQ(draws[0].values, std::vector<double>{0x100});
  }
  zav_test::ResetPlatform();
  for (int f : {56, 57}) Feature(f, 3, {5.0, 5.0, 5.0});
  Feature(58, 3, {kNoFit, 2.0, 3.0});
  EXPECT_EQ(Draw(0x20000, 0x1000000 + 1), 0);  // absent fit: nothing, no failure
  EXPECT_TRUE(zav_test::Draws().empty());
  // Of the included edges, label 1 has no fit and label 3 has radius 3, so one circle appears. An
  // absent fit skips its own edge and does not stop the subset.
  EXPECT_EQ(Draw(0x20000, 0x400000), 0);
  ASSERT_EQ(zav_test::Draws().size(), 1u);
  EXPECT_EQ(zav_test::Draws()[0].values, (std::vector<double>{5, 5, 3, 3, 0, 360, 0, 0}));
  EXPECT_EQ(set().view, static_cast<uint32_t>(kEdgelViewWorld));
}

// The middle edgel is the count divided by 2 without remainder, which gives 2 for both 5 and 4
// edgels and 0 for a single one.
TEST_F(DispatchTest, LabelsAndIndicesStandAtTheMiddleEdgelShiftedByHalfACell) {
  ClearEdgeSet(set());
  Edge({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});  // 5 edgels: edgel 2
  Edge({{0, 5}, {1, 5}, {2, 5}, {3, 5}});          // 4 edgels: edgel 2
  Edge({{7, 7}});                                  // 1 edgel: edgel 0
  result().feature_states[0] = 2;
  EXPECT_EQ(Draw(0x1, 0x400000), 7);  // labels need the label feature for all edges
  EXPECT_TRUE(zav_test::Draws().empty());

  const ZavId gc = Graphics();
  ZavGraphicsControl(gc, ZAV_GC_SCALE_X, 2.0);
  ZavGraphicsControl(gc, ZAV_GC_SCALE_Y, 2.0);
  DrawGcHandle handle(gc);
  // Both operations pass while feature 0 is still at state 2, which has just made 0x1 fail. The
  // texts come in two groups of three, one counting from 0 and the next from 1.
  EXPECT_EQ(DrawResultOperations(result(), handle, MakeDrawTarget(list_), 0x4000 | 0x100, Z_DEFAULT), 0);
  const auto texts = zav_test::Draws();
  ASSERT_EQ(texts.size(), 6u);
  const std::vector<std::wstring> expected{L"0", L"1", L"2", L"1", L"2", L"3"};
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].text, expected[i]);
    // The half cell is divided by the scale because the offset is given in unscaled units: at
    // scale 2, a shift of 4 moves the text by 4 / 2 = 2.
    EXPECT_EQ(texts[i].gcTransform[0], 2.0);  // (8 / 2) / 2.0
    EXPECT_EQ(texts[i].gcTransform[1], 4.0);  // (16 / 2) / 2.0
  }
  EXPECT_EQ(texts[0].values, (std::vector<double>{2, 0}));
  EXPECT_EQ(texts[1].values, (std::vector<double>{2, 5}));
  EXPECT_EQ(texts[2].values, (std::vector<double>{7, 7}));
  EXPECT_EQ(ZavGraphicsInquire(handle.Id(), ZAV_GC_OFFSET_X, nullptr), 0.0);  // restored
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_OFFSET_X, nullptr), 0.0);           // never the caller's

  SetEdgeIncluded(set(), 1, false);
  RebuildEdgeLists(result());
  // An index is a position among the included edges, so an excluded edge has none. A subset that
  // contains one fails with 7, and the edge named by itself gives 3.
  EXPECT_EQ(Draw(0x100, 0x200000), 7);       // all edges while one is excluded
  EXPECT_EQ(Draw(0x100, 0x800000), 7);       // excluded edges
  EXPECT_EQ(Draw(0x100, 0x1000000 + 2), 3);  // one excluded edge
  result().feature_states[0] = 3;
  zav_test::ResetPlatform();
  // Labels do not depend on inclusion. Once feature 0 is at state 3, the excluded edge gets its
  // own label, 2.
  EXPECT_EQ(Draw(0x1, 0x800000), 0);
  ASSERT_EQ(zav_test::Draws().size(), 1u);
  EXPECT_EQ(zav_test::Draws()[0].text, L"2");
}

}  // namespace

namespace {

TEST_F(ApproximationTest, VerticesLookTheSameInEveryLayoutAndPackedOnesGoThroughTheTemporary) {
  ClearEdgeSet(set());
  // Rounding moves 4.2 to column 4 and 3.6 to row 4, so the four vertices become the corners of
  // the expected picture. The side without a segment loses nothing, since its two ends belong to
  // other segments.
  Approximate(Edge({{1.0, 1.0}, {4.2, 1.0}, {4.2, 3.6}, {1.0, 3.6}}));  // three segments of a U
  result().approximation_state = 3;
  const std::string expected =
      ".......\n"
      ".#..#..\n"
      ".......\n"
      ".......\n"
      ".#..#..\n"
      ".......\n";
  // The direct flag tells whether the vertices can be written into the buffer itself or have to
  // pass through a temporary one.
  struct Layout {
    const char* what;
    int64_t type, bands, format;
    bool direct;
  };
  const Layout layouts[] = {
      {"8-bit", ZAV_8U, 1, 0x40000, true},
      {"16-bit", ZAV_16U, 1, 0x40000, true},
      {"float", ZAV_32F, 1, 0x40000, true},
      {"three bands", ZAV_8U, 3, 0x40000, true},
      {"packed colour word", ZAV_32U, 1, 0x1100, false},
  };
  const ZavId gc = Graphics(0x563412);
  for (const Layout& l : layouts) {
    const ZavId buffer = Buffer(7, 6, l.type, l.bands);
    zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_FORMAT, l.format);
    // Read after the destination is allocated, so that only buffers made by the draw itself are
    // counted.
    const int64_t made = zav_test::BufferAllocationCount();
    EXPECT_EQ(Draw(0x400, Z_DEFAULT, buffer, gc), 0);
    for (int64_t band = 0; band < l.bands; ++band) {
      EXPECT_EQ(Picture(buffer, band), expected) << l.what;
    }
    // One band: nothing is allocated for the direct variant, the temporary and its colour
    // buffer for the other (several bands allocate their band views either way).
    if (l.bands == 1) {
      EXPECT_EQ(zav_test::BufferAllocationCount() > made, !l.direct) << l.what;
    }
  }
}

}  // namespace

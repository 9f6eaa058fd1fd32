// Edges and edgel marks: the digital line, the pixels written on the buffer road for every
// layout and both variants, and what the graphic primitives receive on the other road.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/draw_edges.h"
#include "draw/variant_selector.h"
#include "draw_test_support.h"

namespace {

// One line to walk: the two ends, which the result leaves out, and the positions expected in
// walking order from start to end.
struct StepCase {
  PixelPosition start, end;
  std::vector<PixelPosition> between;
};

// The longer axis advances by one at each step and the shorter one follows the truncated
// proportion. From (0,0) to (1,5), x after four steps is 4*1/5, which truncates to 0, so (0,4)
// still lies in column 0. Walking (4,1) to (0,0) keeps y at 1 until the end, so the reverse walk
// gives different pixels from the forward one. Neighbouring or equal ends have nothing between
// them.
TEST(StepLine, GivesThePositionsStrictlyBetweenWithTheMinorStepLate) {
  const StepCase cases[] = {
      {{0, 0}, {3, 3}, {{1, 1}, {2, 2}}},
      {{0, 0}, {1, 5}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},
      {{0, 0}, {4, 1}, {{1, 0}, {2, 0}, {3, 0}}},
      {{4, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 1}}},
      {{5, 5}, {6, 6}, {}},
      {{5, 5}, {5, 5}, {}},
      {{0, 0}, {-2, -4}, {{0, -1}, {-1, -2}, {-1, -3}}},
  };
  // One vector serves all the cases, so content left over from an earlier call would show up as
  // extra positions in the next comparison.
  std::vector<PixelPosition> out{{99, 99}};  // earlier content is dropped
  for (const StepCase& c : cases) {
    StepLine(c.start, c.end, out);
    EXPECT_EQ(out, c.between) << c.start.x << "," << c.start.y << " to " << c.end.x << "," << c.end.y;
  }
  // Ends at the far corners of the 64-bit range neither overflow nor run for ever.
  StepLine({INT64_MIN, 0}, {INT64_MAX, 0}, out);
  // The distance between these ends is 2^64 - 1, more than a signed 64-bit value holds. The
  // expected answer is an empty list, not a partial line.
  EXPECT_TRUE(out.empty());
}

// Reads the result back as text, one character per pixel. A row is 10 characters and a newline, so
// row r starts at offset 11 * r, which is what the substr calls in these tests rely on.
class BufferRoadTest : public DrawTest {
 protected:
  // Draws every edge of the result with the transform into a fresh 10 x 10 buffer.
  std::string Draw(const DrawTransform& t, uint8_t style, int64_t mark_size, const std::string& picture = "") {
    // A new buffer for each call keeps drawings of one test from adding up, so two pictures can be
    // compared independently.
    const ZavId buffer = DirectBuffer(10, 10);
    DrawGcHandle handle(Graphics());
    // Edge index -1 selects the whole set. A test that wants a different shape must therefore
    // clear the set first, or the earlier edges are drawn again.
    DrawResultEdges(set(), handle, MakeDrawTarget(buffer), -1, t, style, mark_size, -1, kResultId);
    if (!picture.empty()) SavePicture(buffer, picture);
    return Picture(buffer);
  }
};

// An edgel coordinate v lands on pixel trunc(v + 0.5) at identity. (8.2, 5.7) becomes trunc(8.7),
// trunc(6.2), which is (8, 6), and (9.1, 6.3) becomes (9, 6). The gap between columns 1 and 5 in
// row 1 shows that no line is drawn between edgels here.
TEST_F(BufferRoadTest, IdentityWritesOnePixelPerEdgelWithoutJoining) {
  Edge({{1.0, 1.0}, {5.0, 1.0}, {10.2 - 2.0, 5.7}, {11.1 - 2.0, 6.3}});
  EXPECT_EQ(Draw({}, kEdgeStyleLines, 4, "edges_identity"),
            "..........\n"
            ".#...#....\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "........##\n"
            "..........\n"
            "..........\n"
            "..........\n");
}

// With a scale, v lands on trunc((v - offset + 0.5) * scale). Column 1 goes to 1.5 * 2 = 3, column
// 2 to 2.5 * 2 = 5, and row 1 to 3. Neighbouring edgels are now two pixels apart, so column 4 has
// to come from the joining line.
TEST_F(BufferRoadTest, ATransformJoinsConsecutiveEdgels) {
  Edge({{1.0, 1.0}, {2.0, 1.0}});
  EXPECT_EQ(Draw({0.0, 0.0, 2.0, 2.0}, kEdgeStyleLines, 4),
            "..........\n"
            "..........\n"
            "..........\n"
            "...###....\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
}

// The image scale of the set switches joining on but does not move the edgels: they stay in
// columns 1 and 5 of row 1, and columns 2 to 4 are filled in.
TEST_F(BufferRoadTest, AnImageScaleOtherThanOneJoinsAtIdentity) {
  set().inverse_scale_x = 2.0;  // edges extracted at half the image size
  Edge({{1.0, 1.0}, {5.0, 1.0}});
  EXPECT_EQ(Draw({}, kEdgeStyleLines, 4).substr(11, 11), ".#####....\n");
}

TEST_F(BufferRoadTest, AClosedContourIsClosedAndAnOpenOneIsNot) {
  // The last edgel (1, 2) is a direct neighbour of the first (1, 1), which makes the contour count
  // as closed. At scale 2 they land on rows 5 and 3 of column 3, so the pixel in row 4 appears
  // only if the closing line is drawn.
  Edge({{1.0, 1.0}, {3.0, 1.0}, {3.0, 3.0}, {1.0, 3.0}, {1.0, 2.0}});
  const std::string closed = Draw({0.0, 0.0, 2.0, 2.0}, kEdgeStyleLines, 4, "edges_closed_scale2");
  EXPECT_EQ(closed,
            "..........\n"
            "..........\n"
            "..........\n"
            "...#####..\n"
            "...#...#..\n"
            "...#...#..\n"
            "...#...#..\n"
            "...#####..\n"
            "..........\n"
            "..........\n");
  ClearEdgeSet(set());
  // Without (1, 2) the contour ends at (1, 3), two pixels away from its start, so it counts as
  // open and the left side, rows 4 to 6 of column 3, stays empty.
  Edge({{1.0, 1.0}, {3.0, 1.0}, {3.0, 3.0}, {1.0, 3.0}});
  EXPECT_EQ(Draw({0.0, 0.0, 2.0, 2.0}, kEdgeStyleLines, 4),
            "..........\n"
            "..........\n"
            "..........\n"
            "...#####..\n"
            ".......#..\n"
            ".......#..\n"
            ".......#..\n"
            "...#####..\n"
            "..........\n"
            "..........\n");
}

// The joining path draws from pairs of edgels, so a lone edgel leaves nothing under a transform,
// while identity writes its pixel directly.
TEST_F(BufferRoadTest, OneEdgelIsDrawnAtIdentityOnlyAndPixelsOutsideAreSkippedOneByOne) {
  Edge({{4.0, 4.0}});
  std::string blank;
  for (int row = 0; row < 10; ++row) blank += "..........\n";
  EXPECT_EQ(Draw({0.0, 0.0, 2.0, 2.0}, kEdgeStyleLines, 4), blank);
  EXPECT_EQ(Draw({}, kEdgeStyleLines, 4).substr(44, 11), "....#.....\n");
  ClearEdgeSet(set());
  // trunc(-0.2) is column 0; trunc(-1.1) is column -1, outside.
  Edge({{-0.7, 2.0}, {-1.6, 3.0}, {9.4, 3.0}, {9.6, 4.0}});
  // Column 9.4 gives trunc(9.9) = 9, the last one inside, and 9.6 gives trunc(10.1) = 10, outside.
  // The edgel at column -1 comes between two visible ones, so a skip must not end the walk along
  // the edge.
  const std::string p = Draw({}, kEdgeStyleLines, 4);
  EXPECT_EQ(p.substr(22, 11), "#.........\n");
  EXPECT_EQ(p.substr(33, 11), ".........#\n");
  EXPECT_EQ(p.substr(44, 11), "..........\n");
}

struct MarkCase {
  // Full extent of the plus. The arm on either side of the centre is this value divided by two
  // with truncation towards zero.
  int64_t mark_size;
  std::string picture;  // rows 0 to 6 of the 10 x 10 buffer
};

// Sizes 4 and 5 both give arms of 2 pixels, columns 2 to 6 around column 4. Sizes 1, 0 and -1 all
// halve to 0 and leave the centre pixel alone, whereas -2 halves to -1, an empty range that draws
// nothing at all.
TEST_F(BufferRoadTest, MarksArePlusesOfHalfTheMarkSize) {
  const MarkCase cases[] = {
      {4, "..........\n..........\n....#.....\n....#.....\n..#####...\n....#.....\n....#.....\n"},
      {5, "..........\n..........\n....#.....\n....#.....\n..#####...\n....#.....\n....#.....\n"},
      {1, "..........\n..........\n..........\n..........\n....#.....\n..........\n..........\n"},
      {0, "..........\n..........\n..........\n..........\n....#.....\n..........\n..........\n"},
      {-1, "..........\n..........\n..........\n..........\n....#.....\n..........\n..........\n"},
      {-2, "..........\n..........\n..........\n..........\n..........\n..........\n..........\n"},
  };
  Edge({{4.0, 4.0}});
  for (const MarkCase& c : cases) {
    // Adding 2 keeps the number in the picture name from going negative: size -2 is saved as
    // marks_0. The first 77 characters are the seven rows held in the case.
    EXPECT_EQ(Draw({}, kEdgeStyleMarks, c.mark_size, "marks_" + std::to_string(c.mark_size + 2)).substr(0, 77),
              c.picture)
        << "mark size " << c.mark_size;
  }
}

// With arms of 2 the vertical stroke covers rows -3 to 1, of which rows 0 and 1 are visible. The
// horizontal stroke lies in row -1 and disappears entirely. Clipping must therefore work per
// stroke and not reject a mark because its centre is outside.
TEST_F(BufferRoadTest, AMarkCentredAboveTheBufferDrawsOnlyTheColumnWhereItEnters) {
  Edge({{3.0, -2.0}});  // pixel (3, -1)
  EXPECT_EQ(Draw({}, kEdgeStyleMarks, 4).substr(0, 33), "...#......\n...#......\n..........\n");
  // A huge mark is walked only inside the buffer.
  EXPECT_EQ(Draw({}, kEdgeStyleMarks, INT64_MAX).substr(0, 22), "...#......\n...#......\n");
}

// One edgel at (1, 1) drawn into buffers of each layout with the direct variant.
class LayoutTest : public DrawTest {
 protected:
  // The base set-up has to run first, because Edge adds to the set that the fixture provides.
  void SetUp() override {
    DrawTest::SetUp();
    Edge({{1.0, 1.0}});
  }
  void DrawInto(ZavId buffer, ZavId graphics) {
    DrawGcHandle handle(graphics);
    DrawResultEdges(set(), handle, MakeDrawTarget(buffer), -1, {}, kEdgeStyleLines, 4, -1, kResultId);
  }
};

// Integer buffers keep the low bits of the colour instead of saturating: 300 - 256 = 44, 70000 -
// 65536 = 4464, 2^32 + 1 leaves 1, 2^63 leaves 0, and -1 sets all bits of the width. A float
// buffer keeps the colour rounded to single precision, so the expected value is 0.1f widened and
// not 0.1.
TEST_F(LayoutTest, EachPixelTypeStoresTheColourAsItsWidthHoldsIt) {
  struct Case {
    int64_t type;
    double colour;
    double expected;
  };
  const Case cases[] = {
      {ZAV_8U, 300.0, 44.0},
      {ZAV_8U, -1.0, 255.0},
      {ZAV_16U, 70000.0, 4464.0},
      {ZAV_16U, -1.0, 65535.0},
      {ZAV_32U, 4294967297.0, 1.0},
      {ZAV_32U, 9223372036854775808.0, 0.0},
      {ZAV_32F, 0.1, static_cast<double>(0.1f)},
  };
  for (const Case& c : cases) {
    const ZavId buffer = DirectBuffer(3, 3, c.type);
    DrawInto(buffer, Graphics(c.colour));
    const std::vector<double> v = BandValues(buffer);
    // In a 3 x 3 buffer read row by row, index 4 is 1 * 3 + 1, the pixel (1, 1) of the edgel.
    // Index 0 checks that a neighbour is left untouched.
    EXPECT_EQ(v[4], c.expected) << "type " << c.type << " colour " << c.colour;
    EXPECT_EQ(v[0], 0.0);
  }
}

TEST_F(LayoutTest, ThreeBandsGetTheirComponentsAndPackedFormatsTheirBytes) {
  const ZavId gc = Graphics();
  // Three different component values make a swapped band or byte visible in each of the layouts
  // below.
  ZavGraphicsControl(gc, ZAV_GC_COLOR_R, 0x12);
  ZavGraphicsControl(gc, ZAV_GC_COLOR_G, 0x34);
  ZavGraphicsControl(gc, ZAV_GC_COLOR_B, 0x56 + 256);  // cut to its low 8 bits
  const ZavId planar = DirectBuffer(3, 3, ZAV_8U, 3);
  DrawInto(planar, gc);
  EXPECT_EQ(BandValues(planar, 0)[4], 0x12);
  EXPECT_EQ(BandValues(planar, 1)[4], 0x34);
  EXPECT_EQ(BandValues(planar, 2)[4], 0x56);
  SavePicture(planar, "edge_three_bands", 16);

  const ZavId packed = DirectBuffer(3, 3, ZAV_32U);
  // The inquiry answer is overridden to announce a packed colour word, since the drawing code
  // picks its way of writing from the format. Red then ends up in the highest of the three bytes:
  // 0x12, 0x34, 0x56 give 0x123456.
  zav_test::SetBufferAnswer(packed, ZAV_BUFFER_FORMAT, 0x1100);
  DrawInto(packed, gc);
  EXPECT_EQ(BandValues(packed)[4], 0x123456);

  // Three interleaved bytes per pixel: blue, green, red.
  std::vector<unsigned char> memory(3 * 16, 0);
  // The buffer is laid over memory the test owns, with a pitch of 16 bytes for rows that use 9, so
  // the raw bytes can be checked, including the 7 padding bytes at the end of each row.
  const ZavId bytes =
      ZavBufferCreate(ZAV_DEFAULT_SYSTEM, 3, 3, ZAV_8U, ZAV_ATTR_PROC, ZAV_ON_HOST_MEMORY, 16, memory.data(), nullptr);
  buffers_.push_back(bytes);
  zav_test::SetBufferAnswer(bytes, ZAV_BUFFER_FORMAT, 0x1000);
  DrawInto(bytes, gc);
  // Row 1 starts at byte 16 and column 1 lies 3 bytes further on, so the pixel occupies bytes 19
  // to 21.
  EXPECT_EQ(memory[16 + 3], 0x56);
  EXPECT_EQ(memory[16 + 4], 0x34);
  EXPECT_EQ(memory[16 + 5], 0x12);
  // All three components are non-zero, so exactly three bytes may differ from zero. A write into a
  // neighbour or into the padding would lower the count.
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), static_cast<long>(memory.size()) - 3);
}

// The colour 1000 does not fit into 8 bits, so finding it in the buffer proves that the temporary
// serves to mark which pixels to change and does not carry the colour. The background of 7 would
// reveal a copy back that touches more than the drawn pixel.
TEST_F(LayoutTest, TheTemporaryVariantChangesOnlyTheDrawnPixelsInTheCallersColour) {
  const ZavId deep = Buffer(3, 3, ZAV_16U);
  zav_test::SetBufferAnswer(deep, ZAV_BUFFER_FORMAT, ZAV_16U);  // planar flag absent: the 8-bit temporary
  ZavBufferClear(deep, 7.0);
  // Counted after the test's own buffer exists, so that any difference after the drawing comes
  // from the drawing itself.
  const int64_t live_before = zav_test::LiveBufferCount();
  DrawInto(deep, Graphics(1000.0));
  const std::vector<double> v = BandValues(deep);
  EXPECT_EQ(v[4], 1000.0);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 4) {
      EXPECT_EQ(v[i], 7.0) << i;
    }
  }
  EXPECT_EQ(zav_test::LiveBufferCount(), live_before);  // the temporary and colour buffer are gone

  const ZavId bits = Buffer(3, 3, ZAV_1BIT);
  // The planar flag is set on purpose: it is the flag that allows the direct variant for other
  // types, which leaves the 1-bit depth as the reason for refusing it.
  zav_test::SetBufferAnswer(bits, ZAV_BUFFER_FORMAT, 0x40000);  // 1-bit rules the direct variant out
  DrawInto(bits, Graphics(1.0));
  EXPECT_EQ(Picture(bits), "...\n.#.\n...\n");
}

// A made-up buffer layout, described by the answers it gives to inquiries, and the variant each
// table must pick for it: 100 is the direct one, 101 the one with a temporary.
struct VariantCase {
  const char* what;
  int64_t bands;
  int64_t type;
  int64_t extended;
  bool host;             // a host address
  bool band_addresses;   // all three band addresses
  uint32_t edge_kind;    // chosen by the edge table
  uint32_t vertex_kind;  // chosen by the approximation table
};

// The two tables differ in one row: a packed colour word is drawn directly by the edge table but
// goes through the temporary in the approximation table. Three band addresses can stand in for a
// missing host address, and three-byte pixels with the additional 0x20000 flag are not taken
// directly.
TEST_F(DrawTest, VariantTablesChooseDirectOnlyForLayoutsTheKernelsAddress) {
  const VariantCase cases[] = {
      {"planar 8-bit", 1, ZAV_8U, 0x40000, true, false, 100, 100},
      {"1-bit", 1, ZAV_1BIT, 0x40000, true, false, 101, 101},
      {"no host address", 1, ZAV_8U, 0x40000, false, false, 101, 101},
      {"three bands by band addresses", 3, ZAV_8U, 0x40000, false, true, 100, 100},
      {"packed colour word", 1, ZAV_32U, 0x1100, true, false, 100, 101},
      {"three bytes, other planar flag", 1, ZAV_8U, 0x1000 | 0x20000, true, false, 101, 101},
      {"no planar flag", 1, ZAV_16U, 16, true, false, 101, 101},
  };
  for (const VariantCase& c : cases) {
    const ZavId buffer = Buffer(4, 4, c.type, c.bands);
    zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_FORMAT, c.extended);
    if (!c.host) zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_HOST_ADDRESS, 0);
    // These are the inquiries for the three band addresses. Without band addresses the first still
    // answers with a non-zero value, so a selector that looked at that one alone would wrongly
    // take the direct variant. The test selects without drawing, so 0x1000 merely has to be
    // non-zero.
    for (int64_t item : {0x10008, 0x10010, 0x10020}) {
      zav_test::SetBufferAnswer(buffer, item, c.band_addresses ? 0x1000 : (item == 0x10008 ? 0x1000 : 0));
    }
    ProcessingVariantSelector edges(2);
    edges.FillEdgeTable();
    ASSERT_TRUE(edges.SelectVariantForBuffer(buffer, ZAV_DEFAULT_GRAPHICS));
    EXPECT_EQ(edges.ChosenKind(), c.edge_kind) << c.what;
    // A fresh selector per table keeps the choice made by the first from influencing the second.
    ProcessingVariantSelector vertices(2);
    vertices.FillApproximationTable();
    ASSERT_TRUE(vertices.SelectVariantForBuffer(buffer, ZAV_DEFAULT_GRAPHICS));
    EXPECT_EQ(vertices.ChosenKind(), c.vertex_kind) << c.what;
  }
}

// Ownership depends on the variant: a temporary belongs to the selector and must go on release,
// while in the direct variant the working buffer and context are the caller's own handles and must
// survive it.
TEST_F(DrawTest, ReleasingTheVariantTwiceFreesOnceAndKeepsTheCallersObjects) {
  const ZavId buffer = Buffer(4, 4, ZAV_16U);
  zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_FORMAT, ZAV_16U);  // planar flag absent: the temporary
  const ZavId gc = Graphics();
  const int64_t live = zav_test::LiveBufferCount();
  {
    ProcessingVariantSelector selector(2);
    selector.FillEdgeTable();
    selector.SelectVariantForBuffer(buffer, gc);
    EXPECT_EQ(selector.ChosenKind(), kVariantTemporary);
    // Selecting the temporary variant creates exactly one more live buffer, and the first release
    // takes it away. The second release, and the end of the selector's scope after it, must find
    // nothing left to free.
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
    selector.ReleaseVariantBuffers();
    selector.ReleaseVariantBuffers();
    EXPECT_EQ(zav_test::LiveBufferCount(), live);
  }
  ProcessingVariantSelector direct(2);
  direct.FillEdgeTable();
  // Changing the format answer to planar turns the same 16-bit buffer from the temporary variant
  // to the direct one.
  zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_FORMAT, 0x40000);
  direct.SelectVariantForBuffer(buffer, gc);
  EXPECT_EQ(direct.WorkingBuffer(), buffer);
  EXPECT_EQ(direct.WorkingGraphics(), gc);
  direct.ReleaseVariantBuffers();
  EXPECT_EQ(ZavGraphicsInquire(gc, ZAV_GC_COLOR, nullptr), 255.0);  // still the caller's, not freed
  EXPECT_EQ(ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr), 4);
}

// The graphic-context road: what the primitives receive.
class GcRoadTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The last edgel (1, 2) neighbours the first (1, 1), so this edge, index 0, gets a closing
    // point where closing applies. Edge 1 has its ends two columns apart and never does.
    Edge({{1.0, 1.0}, {4.0, 1.0}, {4.0, 4.0}, {1.0, 4.0}, {1.0, 2.0}});  // closed
    Edge({{6.0, 6.0}, {8.0, 7.0}});                                      // open
  }
  // Returns what the platform captured, not what reached a buffer. The capture covers earlier
  // draws too, so a test that draws twice resets the platform in between and allocates its
  // destination anew.
  std::vector<zav_test::CapturedDraw> Draw(ZavId destination, ZavId graphics, int64_t edge_index, uint8_t style) {
    DrawGcHandle handle(graphics);
    DrawResultEdges(set(), handle, MakeDrawTarget(destination), edge_index, {}, style, 5, -1, kResultId);
    return zav_test::Draws();
  }
};

// With index -1 the closed edge arrives with six points, its first edgel repeated at the end.
// Asking for the same edge by its index gives the five stored edgels without the closing point.
TEST_F(GcRoadTest, ASubsetOfLinesClosesClosedEdgesAndOneEdgeIsNeverClosed) {
  const ZavId list = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const auto draws = Draw(list, ZAV_DEFAULT_GRAPHICS, -1, kEdgeStyleLines);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, "lines");
  EXPECT_EQ(draws[0].x, (std::vector<double>{1, 4, 4, 1, 1, 1}));
  EXPECT_EQ(draws[0].y, (std::vector<double>{1, 1, 4, 4, 2, 1}));
  EXPECT_EQ(draws[0].values, std::vector<double>{0x20});
  EXPECT_EQ(draws[0].object, kResultId);
  EXPECT_EQ(draws[0].units, 4096);
  EXPECT_EQ(draws[0].mode, 1);
  EXPECT_EQ(draws[1].x, (std::vector<double>{6, 8}));
  zav_test::ResetPlatform();
  const ZavId list2 = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const auto one = Draw(list2, ZAV_DEFAULT_GRAPHICS, 0, kEdgeStyleLines);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].x.size(), 5u);
  EXPECT_EQ(ZavGraphicListCount(list2), 1);
}

// Marks receive half the mark size as a real number, 5 / 2 = 2.5, whereas the buffer road
// truncates it to 2. When one edge is asked for by index, the same style arrives as plain dots
// instead.
TEST_F(GcRoadTest, MarksForASubsetAndDotsForOneEdge) {
  const ZavId list = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const auto marks = Draw(list, ZAV_DEFAULT_GRAPHICS, -1, kEdgeStyleMarks);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].primitive, "marks");
  EXPECT_EQ(marks[0].x.size(), 5u);  // marks never get the closing point
  EXPECT_EQ(marks[0].values, (std::vector<double>{0.0, 2.5, 0x2000, Z_DEFAULT, 0x200000}));
  zav_test::ResetPlatform();
  const ZavId list2 = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const auto dots = Draw(list2, ZAV_DEFAULT_GRAPHICS, 1, kEdgeStyleMarks);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].primitive, "dots");
  EXPECT_EQ(dots[0].x, (std::vector<double>{6, 8}));
  EXPECT_EQ(dots[0].values, std::vector<double>{Z_DEFAULT});
}

TEST_F(GcRoadTest, ThickLinesAndContextTransformsLeaveTheBufferRoad) {
  const ZavId buffer = DirectBuffer(12, 12);
  const ZavId thick = Graphics();
  // A thickness other than one pixel cannot be produced by the single-pixel writes of the buffer
  // road, so the draw goes to the primitives even though the buffer could be written directly.
  ZavGraphicsControl(thick, ZAV_GC_LINE_THICKNESS, 2.0);
  auto draws = Draw(buffer, thick, -1, kEdgeStyleLines);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, "pixel dots");  // pixel-exact: the edgels as stored
  EXPECT_EQ(draws[0].x.size(), 5u);

  // A context that shifts is not pixel-exact: its polylines carry the shift, as boxes and
  // texts of the same draw do.
  zav_test::ResetPlatform();
  const ZavId shifted_buffer = DirectBuffer(12, 12);
  const ZavId shifted = Graphics();
  // The context offset is subtracted from the coordinates, so -2 moves the drawing two pixels to
  // the right.
  ZavGraphicsControl(shifted, ZAV_GC_OFFSET_X, -2.0);
  draws = Draw(shifted_buffer, shifted, -1, kEdgeStyleLines);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, "lines");
  // Five stored edgels and the closing point: this draw takes the joined path, unlike the thick
  // one above.
  EXPECT_EQ(draws[0].x.size(), 6u);
  const std::string p = Picture(shifted_buffer);
  // The buffer is 12 pixels wide, so a row takes 13 characters here and row 1 starts at offset 13.
  EXPECT_EQ(p.substr(13, 13), "...####.....\n");  // row 1 from x = 1 + 2 to 4 + 2
  SavePicture(shifted_buffer, "edges_gc_offset");
}

// World coordinates are twice the pixel ones, so edge 1 with x of 6 and 8 must arrive as 12 and
// 16. Units and mode change along with them, from 4096 and 1 without a calibration to 8192 and 3.
TEST_F(GcRoadTest, CalibratedResultsDrawWorldEdgelsInWorldUnits) {
  const double matrix[6] = {2, 0, 0, 0, 2, 0};
  const ZavId cal = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
  // The calibration is attached to the result id, the same id that is passed to the draw, and not
  // to the destination.
  ZavCalibrationAssociate(cal, kResultId);
  // Both edges need world edgels, because the draw below covers the whole set.
  for (int64_t i = 0; i < 2; ++i) {
    EdgeRecord& e = GetLiveEdge(set().pool, i);
    EdgelArray& world = e.MakeWorldEdgels();
    for (const EdgePoint& p : e.pixel_edgels) world.Append({p.x * 2.0, p.y * 2.0});
  }
  const ZavId list = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  const auto draws = Draw(list, ZAV_DEFAULT_GRAPHICS, -1, kEdgeStyleLines);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].x, (std::vector<double>{12, 16}));
  EXPECT_EQ(draws[1].units, 8192);
  EXPECT_EQ(draws[1].mode, 3);

  // The buffer road converts the world edgels back through the calibration.
  const ZavId buffer = DirectBuffer(10, 10);
  DrawGcHandle handle(ZAV_DEFAULT_GRAPHICS);
  // Mark size 0 reduces each mark to its centre. World (12, 12) and (16, 14) must come back as
  // pixels (6, 6) and (8, 7), and unconverted they would fall outside the 10 x 10 buffer.
  DrawResultEdges(set(), handle, MakeDrawTarget(buffer), 1, {}, kEdgeStyleMarks, 0, -1, kResultId);
  EXPECT_EQ(Picture(buffer).substr(66, 22), "......#...\n........#.\n");
  EXPECT_EQ(BandValues(buffer)[7 * 10 + 8], 255.0);
  ZavCalibrationFree(cal);
}

}  // namespace

namespace {

// One drawing of a shape, as it must look in every buffer layout and band.
struct ShapeCase {
  const char* what;
  std::vector<EdgePoint> edgels;
  DrawTransform transform;
  uint8_t style;
  int64_t mark_size;
  std::string picture;  // 10 x 10
};

// Buffers of each layout, drawn with one colour; the picture is read from every band.
struct LayoutCase {
  const char* what;
  int64_t type;
  int64_t bands;
  int64_t format;  // buffer inquiry 6702: 0x40000 planar, 0x1100 packed colour word, else the type
};

// Runs each shape through each layout against one expected picture, so a variant that rounds,
// joins or clips differently from the others fails here. The offset square also shows that an
// offset alone, at scale 1, is enough to join edgels: corner (2, 2) moves to (1, 1) and the sides
// are filled.
TEST_F(DrawTest, ASquareADiagonalAndACircleLookTheSameInEveryLayout) {
  const ShapeCase shapes[] = {
      {"diagonal, identity",
       {{1, 1}, {2, 2}, {3, 3}, {5, 5}},
       {},
       kEdgeStyleLines,
       0,
       "..........\n.#........\n..#.......\n...#......\n..........\n.....#....\n..........\n..........\n.........."
       "\n..........\n"},
      {"diagonal, scale 2",
       {{1, 1}, {2, 2}, {3, 3}},
       {0.0, 0.0, 2.0, 2.0},
       kEdgeStyleLines,
       0,
       "..........\n..........\n..........\n...#......\n....#.....\n.....#....\n......#...\n.......#..\n.........."
       "\n..........\n"},
      {"diagonal marks",
       {{2, 2}, {5, 5}},
       {},
       kEdgeStyleMarks,
       2,
       "..........\n..#.......\n.###......\n..#.......\n.....#....\n....###...\n.....#....\n..........\n.........."
       "\n..........\n"},
      {"circle, identity",
       {{8, 5}, {7.1, 7.1}, {5, 8}, {2.9, 7.1}, {2, 5}, {2.9, 2.9}, {5, 2}, {7.1, 2.9}},
       {},
       kEdgeStyleLines,
       0,
       "..........\n..........\n.....#....\n...#...#..\n..........\n..#.....#.\n..........\n...#...#..\n.....#...."
       "\n..........\n"},
      {"square, offset",
       {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 3}},
       {1.0, 1.0, 1.0, 1.0},
       kEdgeStyleLines,
       0,
       "..........\n.#####....\n.#...#....\n.#...#....\n.#...#....\n.#####....\n..........\n..........\n.........."
       "\n..........\n"},
  };
  const LayoutCase layouts[] = {
      {"8-bit", ZAV_8U, 1, 0x40000},       {"16-bit", ZAV_16U, 1, 0x40000},
      {"float", ZAV_32F, 1, 0x40000},      {"packed colour", ZAV_32U, 1, 0x1100},
      {"three bands", ZAV_8U, 3, 0x40000}, {"16-bit through the temporary", ZAV_16U, 1, ZAV_16U},
  };
  // Each component is non-zero, so the drawing is visible in each of the three bands. The low 8
  // and 16 bits, 0x40 and 0xFF40, are non-zero too, so it also survives the cut to the narrower
  // types.
  const ZavId gc = Graphics(0xC0FF40);  // red 0x40, green 0xFF, blue 0xC0
  for (const ShapeCase& shape : shapes) {
    // The set is filled once per shape and then drawn into all the layouts, which relies on
    // drawing leaving the edges unchanged.
    ClearEdgeSet(set());
    EdgeRecord& e = NewEdge(set());
    e.pixel_edgels.Assign(shape.edgels.data(), static_cast<int64_t>(shape.edgels.size()));
    for (const LayoutCase& layout : layouts) {
      const ZavId buffer = Buffer(10, 10, layout.type, layout.bands);
      zav_test::SetBufferAnswer(buffer, ZAV_BUFFER_FORMAT, layout.format);
      DrawGcHandle handle(gc);
      DrawResultEdges(set(), handle, MakeDrawTarget(buffer), -1, shape.transform, shape.style, shape.mark_size, -1,
                      kResultId);
      for (int64_t band = 0; band < layout.bands; ++band) {
        EXPECT_EQ(Picture(buffer, band), shape.picture) << shape.what << " in " << layout.what << " band " << band;
      }
      if (layout.bands == 3) SavePicture(buffer, std::string("shape_") + shape.what, 8);
    }
  }
}

}  // namespace

// Which road a drawing into an application's buffer takes and where its pixels land: plain
// buffers of every pixel layout are written directly with the colour rules of their width;
// the 8-bit temporary, where a layout still needs it, covers only the box of what is drawn;
// and shapes drawn with a result transform sit on the warped source image at every scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/draw_approximations.h"
#include "draw/draw_dispatch.h"
#include "draw/draw_edges.h"
#include "draw_test_support.h"
#include "result/chain_approximation.h"

namespace {

// The vertices of a chain approximation through the given edgels, one segment between each
// pair of neighbours.
void Approximate(EdgeRecord& edge) {
  edge.approximation = std::make_unique<ChainApproximation>();
  for (int64_t i = 0; i + 1 < edge.pixel_edgels.Count(); ++i) {
    ApproximationSegment s;
    s.points = &edge.pixel_edgels;
    s.vertex_start = i;
    s.vertex_end = i + 1;
    edge.approximation->segments.push_back(s);
  }
}

class RoadTest : public DrawTest {
 protected:
  void DrawEdges(ZavId buffer, ZavId gc, uint8_t style, int64_t mark_size = 0, const DrawTransform& t = {}) {
    DrawGcHandle handle(gc);
    DrawResultEdges(set(), handle, MakeDrawTarget(buffer), -1, t, style, mark_size, -1, kResultId);
  }
  void DrawVertices(ZavId buffer, ZavId gc, const DrawTransform& t = {}) {
    DrawGcHandle handle(gc);
    DrawResultApproximations(set(), handle, MakeDrawTarget(buffer), kApproximationVertices, -1, -1, t, -1, kResultId);
  }
};

// Values written by the direct road: the colour truncated to an integer and cut to the low
// bits of the pixel width (worked by hand: 300 - 256 = 44, 70000 - 65536 = 4464,
// 5e9 - 2^32 = 705032704, 70000 mod 256 = 0x70), floats rounded to single precision.
struct ColourCase {
  const char* what;
  int64_t type;
  int64_t bands;
  double colour[3];  // one band: colour[0] is the colour; three bands: red, green, blue
  double expected[3];
};

TEST_F(RoadTest, PlainBuffersOfEveryLayoutAreWrittenDirectlyWithTheColourOfTheirWidth) {
  const ColourCase cases[] = {
      {"8-bit 300", ZAV_8U, 1, {300.0}, {44.0}},
      {"8-bit -1", ZAV_8U, 1, {-1.0}, {255.0}},
      {"signed 8-bit 300", ZAV_8S, 1, {300.0}, {44.0}},
      {"16-bit 70000", ZAV_16U, 1, {70000.0}, {4464.0}},
      {"16-bit -1", ZAV_16U, 1, {-1.0}, {65535.0}},
      {"32-bit 5e9", ZAV_32U, 1, {5e9}, {705032704.0}},
      {"signed 32-bit 5e9", ZAV_32S, 1, {5e9}, {705032704.0}},
      {"float 0.1", ZAV_32F, 1, {0.1}, {static_cast<double>(0.1f)}},
      {"three 8-bit bands", ZAV_8U, 3, {300.0, -1.0, 70000.0}, {44.0, 255.0, 112.0}},
      {"three 16-bit bands", ZAV_16U, 3, {70000.0, -1.0, 5.0}, {4464.0, 65535.0, 5.0}},
  };
  Edge({{1.0, 1.0}});
  Approximate(Edge({{3.0, 2.0}, {1.0, 3.0}}));
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ZavId buffer = Buffer(5, 5, c.type, c.bands);  // as an application allocates it
    const ZavId gc = Graphics(c.colour[0]);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_R, c.colour[0]);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_G, c.colour[1]);
    ZavGraphicsControl(gc, ZAV_GC_COLOR_B, c.colour[2]);
    zav_test::TakeLargestBufferAllocation();
    DrawEdges(buffer, gc, kEdgeStyleLines);
    DrawVertices(buffer, gc);
    EXPECT_EQ(zav_test::TakeLargestBufferAllocation(), 0);  // no temporary, no colour buffer
    for (int64_t b = 0; b < c.bands; ++b) {
      const std::vector<double> v = BandValues(buffer, b);
      for (size_t at : {size_t{6}, size_t{13}, size_t{16}}) EXPECT_EQ(v[at], c.expected[b]) << "band " << b;
      EXPECT_EQ(std::count(v.begin(), v.end(), 0.0), 22);
    }
    if (c.bands == 3 && c.type == ZAV_8U) SavePicture(buffer, "direct_road_colour_components", 32);
  }
}

// A drawing through the temporary (a 1-bit buffer, or a layout without the planar flag)
// against the same drawing written directly: the same pixels, and no buffer larger than the
// box of the drawn pixels.
struct BoxCase {
  const char* what;
  std::vector<EdgePoint> edgels;
  DrawTransform transform;
  uint8_t style;  // kEdgeStyleLines, kEdgeStyleMarks, or 2 for approximation vertices
  int64_t mark_size;
};

TEST_F(RoadTest, TheTemporaryCoversOnlyTheBoxOfThePixelsDrawn) {
  const BoxCase cases[] = {
      {"lines in the middle", {{20, 10}, {24, 13}, {21, 15}}, {0.0, 0.0, 1.0, 1.0}, kEdgeStyleLines, 0},
      {"lines scaled across the right border", {{14, 4}, {22, 6}}, {0.0, 0.0, 2.0, 2.0}, kEdgeStyleLines, 0},
      {"marks at the corner", {{0, 0}, {1, 2}}, {}, kEdgeStyleMarks, 6},
      {"marks above the buffer", {{30, -2}}, {}, kEdgeStyleMarks, 4},
      {"vertices with an offset", {{12, 4}, {17, 9}, {5, 14}}, {2.0, 1.0, 1.0, 1.0}, 2, 0},
  };
  const ZavId gc = Graphics(200.0);
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEdgeSet(set());
    EdgeRecord& e = NewEdge(set());
    e.pixel_edgels.Assign(c.edgels.data(), static_cast<int64_t>(c.edgels.size()));
    Approximate(e);
    RebuildEdgeLists(result());
    const auto draw = [&](ZavId buffer) {
      if (c.style == 2) {
        DrawVertices(buffer, gc, c.transform);
      } else {
        DrawEdges(buffer, gc, c.style, c.mark_size, c.transform);
      }
    };
    const ZavId direct = Buffer(40, 20);
    draw(direct);
    const std::string expected = Picture(direct);
    // The box of the drawn pixels, read off the direct picture.
    int64_t left = 40, right = -1, top = 20, bottom = -1;
    for (int64_t y = 0; y < 20; ++y) {
      for (int64_t x = 0; x < 40; ++x) {
        if (expected[static_cast<size_t>(y * 41 + x)] != '#') continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left);
    const int64_t box = (right - left + 1) * (bottom - top + 1);
    ASSERT_LT(box, 40 * 20 / 4);

    const ZavId bits = Buffer(40, 20, ZAV_1BIT);
    const ZavId deep = Buffer(40, 20, ZAV_16U);
    zav_test::SetBufferAnswer(deep, ZAV_BUFFER_FORMAT, ZAV_16U);  // no planar flag
    ZavBufferClear(deep, 7.0);
    for (ZavId buffer : {bits, deep}) {
      const int64_t live = zav_test::LiveBufferCount();
      zav_test::TakeLargestBufferAllocation();
      draw(buffer);
      EXPECT_EQ(zav_test::TakeLargestBufferAllocation(), box);
      EXPECT_EQ(zav_test::LiveBufferCount(), live);
    }
    EXPECT_EQ(Picture(bits), expected);
    const std::vector<double> v = BandValues(deep);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], expected[i + i / 40] == '#' ? 200.0 : 7.0) << i;
    SavePicture(deep, std::string("through_the_temporary_") + c.what, 8);
  }
  // Nothing inside the buffer: no temporary at all, nothing changed.
  ClearEdgeSet(set());
  Edge({{-5.0, 3.0}, {-9.0, 8.0}});
  const ZavId bits = Buffer(40, 20, ZAV_1BIT);
  zav_test::TakeLargestBufferAllocation();
  DrawEdges(bits, gc, kEdgeStyleMarks, 2);
  EXPECT_EQ(zav_test::TakeLargestBufferAllocation(), 0);
  const std::string untouched = Picture(bits);
  EXPECT_EQ(std::count(untouched.begin(), untouched.end(), '#'), 0);
}

// A vertical edge at x = 24.6 (inside source pixel 25, which covers [24.5, 25.5)) over a
// source whose column 25 alone is grey. Drawn with a result transform the edge must land
// in output column floor((24.6 + 0.5 - offset x) * scale x), among the columns where the warped
// source shows pixel 25, on the module's own buffer road (the transform given to the kernels)
// and through the core's primitives (the transform handed to the graphic context, as the
// draw export does) alike.
struct ConventionCase {
  double offset_x, offset_y, scale;
};

TEST_F(RoadTest, EdgesDrawnWithATransformSitOnTheWarpedSourceAtEveryScale) {
  const ZavId source = Buffer(40, 8);
  std::vector<uint8_t> pixels(40 * 8);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 40 < 25 ? 0 : (i % 40 == 25 ? 128 : 255);
  ZavBufferPut2d(source, 0, 0, 40, 8, pixels.data());
  result().source_copy.buffer = source;
  Edge({{24.6, 1.0}, {24.6, 2.0}, {24.6, 3.0}, {24.6, 4.0}, {24.6, 5.0}, {24.6, 6.0}});

  const ConventionCase cases[] = {{0.0, 0.0, 1.0}, {0.0, 0.0, 2.0}, {0.0, 0.0, 4.0}, {0.0, 0.0, 8.0},
                                  {3.5, 1.0, 4.0}, {8.0, 2.0, 2.0}};
  for (const ConventionCase& c : cases) {
    for (bool through_context : {false, true}) {
      SCOPED_TRACE("scale " + std::to_string(c.scale) + " offset " + std::to_string(c.offset_x) +
                   (through_context ? " through the context" : " on the buffer road"));
      result().settings[0] = c.offset_x;
      result().settings[1] = c.offset_y;
      result().settings[2] = c.scale;
      result().settings[3] = c.scale;
      const auto w = static_cast<int64_t>(40 * c.scale);
      const auto h = static_cast<int64_t>(8 * c.scale);
      const ZavId warped = Buffer(w, h, ZAV_8U, 3);
      const ZavId edges = Buffer(w, h);
      const ZavId gc = Graphics(255.0);
      ZavGraphicsControl(gc, ZAV_GC_COLOR_R, 255.0);
      const auto draw = [&](ZavId buffer, int64_t operation) {
        DrawGcHandle handle(gc);
        const double transform[4] = {c.offset_x, c.offset_y, c.scale, c.scale};
        if (through_context) ASSERT_EQ(ReconcileDrawTransform(transform, handle), TransformHandOver::kDone);
        ASSERT_EQ(DrawResultOperations(result(), handle, MakeDrawTarget(buffer), operation, Z_DEFAULT), 0);
      };
      draw(warped, 0x2);
      const size_t primitives_before = zav_test::Draws().size();
      draw(edges, 0x4);
      // (At the identity the context gets no transform: both draws take the buffer road.)
      EXPECT_EQ(zav_test::Draws().size() > primitives_before, through_context && c.scale != 1.0);
      const auto column = static_cast<int64_t>(std::floor((24.6 + 0.5 - c.offset_x) * c.scale));
      const std::vector<double> drawn = BandValues(edges);
      const std::vector<double> shown = BandValues(warped, 1);
      // The rows the six edgels span: from edgel 1 to edgel 6 under the transform.
      const auto first_row = static_cast<int64_t>(std::floor((1.0 + 0.5 - c.offset_y) * c.scale));
      const auto last_row = static_cast<int64_t>(std::floor((6.0 + 0.5 - c.offset_y) * c.scale));
      for (int64_t y = std::max<int64_t>(first_row, 0); y <= last_row && y < h; ++y) {
        std::vector<int64_t> columns;
        for (int64_t x = 0; x < w; ++x) {
          if (drawn[static_cast<size_t>(y * w + x)] != 0.0) columns.push_back(x);
        }
        EXPECT_EQ(columns, std::vector<int64_t>{column}) << "row " << y;
        EXPECT_EQ(shown[static_cast<size_t>(y * w + column)], 128.0) << "row " << y;
      }
      if (through_context && c.offset_x == 0.0 && c.scale >= 4.0) {
        // The edge in red over the warped source, to look at.
        draw(warped, 0x4);
        SavePicture(warped, "edge_on_warped_source_scale_" + std::to_string(static_cast<int>(c.scale)), 2);
      }
    }
  }
  result().source_copy.buffer = 0;
}

// A grey source drawn into a colour buffer fills every band, copied or warped.
TEST_F(RoadTest, AGreySourceFillsEveryBandOfAColourBuffer) {
  const ZavId source = Buffer(6, 4);
  std::vector<uint8_t> pixels(24);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 * i);
  ZavBufferPut2d(source, 0, 0, 6, 4, pixels.data());
  result().source_copy.buffer = source;
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    result().settings[2] = scale;
    result().settings[3] = scale;
    const auto w = static_cast<int64_t>(6 * scale);
    const ZavId colour = Buffer(w, static_cast<int64_t>(4 * scale), ZAV_8U, 3);
    DrawGcHandle handle(ZAV_DEFAULT_GRAPHICS);
    ASSERT_EQ(DrawResultOperations(result(), handle, MakeDrawTarget(colour), 0x2, Z_DEFAULT), 0);
    const std::vector<double> band0 = BandValues(colour, 0);
    const auto at = static_cast<int64_t>(scale) * (w + 1);
    EXPECT_EQ(band0[static_cast<size_t>(at)], 70.0);  // source pixel (1, 1)
    EXPECT_EQ(BandValues(colour, 1), band0);
    EXPECT_EQ(BandValues(colour, 2), band0);
    if (scale == 2.0) SavePicture(colour, "grey_source_in_colour_buffer", 16);
  }
  result().source_copy.buffer = 0;
}

}  // namespace

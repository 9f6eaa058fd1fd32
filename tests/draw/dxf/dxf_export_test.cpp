// DXF export of results: which edges and segments become which entities with which
// handles, the forms and destinations, and the bound of a memory block.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "draw/dxf/dxf_export.h"
#include "draw/dxf/dxf_expected_text.h"
#include "draw/dxf/dxf_test_support.h"
#include "result/edge_set.h"

namespace {

using dxf_test::Groups;
using namespace dxf_expected;

// The coordinates come as texts with 16 decimals, because the result is compared character by
// character and not by value. Group 42 is the bulge, and zero makes the side after the vertex
// straight.
std::string Vertex(const char* x, const char* y) {
  return std::string("10 ") + x + ", 20 " + y + ", 42 0.0000000000000000";
}

// Replaces the edge's approximation by segments whose ends are indices into the edge's points. On
// the square, {0, 1} and {1, 3} run from (0, 0) to (1, 0) and from there to (0, 1), leaving out
// edgel 2 at (1, 1).
void Approximate(EdgeRecord& edge, std::initializer_list<std::pair<int64_t, int64_t>> segments) {
  edge.approximation = std::make_unique<ChainApproximation>();
  for (const auto& [start, end] : segments) {
    ApproximationSegment s;
    s.points = edge.current_view;
    s.vertex_start = start;
    s.vertex_end = end;
    edge.approximation->segments.push_back(s);
  }
}

// Three edges: a closed square of 4 edgels (label 1), an excluded run (label 2) and an open
// hook of 3 edgels whose ends lie in neighbouring pixels (label 3).
class DxfExportTest : public ::testing::Test {
 protected:
  // The edges take positions 0, 1 and 2 and labels 1, 2 and 3. The excluded one keeps its position
  // and label, so the tests can tell a number taken from the label from a running count of
  // exported edges.
  void SetUp() override {
    Add({{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}});
    Add({{5.0, 5.0}, {6.0, 5.0}}).included = 0;
    Add({{0.0, 5.0}, {1.0, 5.0}, {0.5, 5.5}});
    Approximate(GetLiveEdge(set_.pool, 0), {{0, 1}, {1, 3}});
    Approximate(GetLiveEdge(set_.pool, 2), {{0, 2}});
  }
  EdgeRecord& Add(std::vector<EdgePoint> points) {
    EdgeRecord& r = NewEdge(set_);
    r.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
    return r;
  }
  // The text of a memory export into a block of exactly the measured size.
  template <class Measure, class Write>
  std::string Exported(Measure measure, Write write) {
    int64_t size = -1;
    measure(size);
    // One byte more than measured, filled with a mark. The write is told the measured size, so a
    // measure that is too small makes it fail, and a write past its limit spoils the last mark.
    std::vector<char> block(static_cast<size_t>(size) + 1, '#');
    EXPECT_EQ(write(block.data(), size), 1);
    EXPECT_EQ(block.back(), '#');
    return std::string(block.data(), static_cast<size_t>(size));
  }
  EdgeSet set_;
};

const std::string kEntitiesStart = "0\nSECTION\n2\nENTITIES\n";
// The entities-only form ends with an additional empty line. In the full form the section closes
// with a plain ENDSEC, since OBJECTS follows.
const std::string kEntitiesEnd = "0\nENDSEC\n\n";
// The fixture's included edges: the closed square E2 and the open hook E4.
const std::string kEdgePolylines = Groups(
    {("0 LWPOLYLINE, 5 E2, 100 AcDbEntity, 8 Z_CONTOUR, 62 2, 100 AcDbPolyline, 90 4, 70 1, " +
      Vertex("0.0000000000000000", "0.0000000000000000") + ", " + Vertex("1.0000000000000000", "0.0000000000000000") +
      ", " + Vertex("1.0000000000000000", "1.0000000000000000") + ", " +
      Vertex("0.0000000000000000", "1.0000000000000000"))
         .c_str(),
     ("0 LWPOLYLINE, 5 E4, 100 AcDbEntity, 8 Z_CONTOUR, 62 2, 100 AcDbPolyline, 90 3, 70 0, " +
      Vertex("0.0000000000000000", "5.0000000000000000") + ", " + Vertex("1.0000000000000000", "5.0000000000000000") +
      ", " + Vertex("0.5000000000000000", "5.5000000000000000"))
         .c_str()});

// An edge selection of -1 exports the included edges, with handles made of the prefix and label +
// 1: label 1 gives E2 and label 3 gives E4. The excluded label 2 leaves E3 unused.
TEST_F(DxfExportTest, EdgesBecomePolylinesNumberedLabelPlusOne) {
  const std::string text = Exported([&](int64_t& size) { MeasureDxfEdges(set_, size, L"Z_CONTOUR", 2, L"E", 1, -1); },
                                    [&](void* block, int64_t size) {
                                      return WriteDxfEdgesToMemory(set_, block, size, L"Z_CONTOUR", 2, L"E", 1, -1);
                                    });
  EXPECT_EQ(text, kEntitiesStart + kEdgePolylines + kEntitiesEnd);
}

// The handles count as hexadecimal: E4 is 228 and the layer's 100 is 256. So the layer record and
// not an edge decides the seed, which is one above it, 101.
TEST_F(DxfExportTest, FullFormOfATinyResultIsTheFixedFrameAroundItsEdges) {
  std::string date_text;
  // Measure and write run together inside WrittenToday, because the header holds the day.
  // date_text is filled by this call and has to be used after it.
  const std::string text = WrittenToday(
      [&] {
        return Exported([&](int64_t& size) { MeasureDxfEdges(set_, size, L"Z_CONTOUR", 2, L"E", 0, -1); },
                        [&](void* block, int64_t size) {
                          return WriteDxfEdgesToMemory(set_, block, size, L"Z_CONTOUR", 2, L"E", 0, -1);
                        });
      },
      date_text);
  // The layer record's handle 100, read as hexadecimal, is the largest handle written.
  EXPECT_EQ(text, ExpectedHeader("Z_CONTOUR", date_text, "101") + kClasses + kTablesUpToLayers +
                      LayerRecord("100", "Z_CONTOUR", "2") + kTablesAfterLayers + kBlocks + kEntitiesStart +
                      kEdgePolylines + "0\nENDSEC\n" + kObjects + "0\nEOF\n");
}

// Here the number is the label itself, EA1 and EA3. Two segments make one LWPOLYLINE that lists
// both ends of each segment, hence 90 4 for the square, and a lone segment makes a LINE.
TEST_F(DxfExportTest, ApproximationsBecomeLinesOrPolylinesNumberedByLabel) {
  const std::string text = Exported(
      [&](int64_t& size) { MeasureDxfApproximation(set_, size, L"Z_CHAIN_APPROXIMATION", 3, L"EA", 1, -1, -1); },
      [&](void* block, int64_t size) {
        return WriteDxfApproximationToMemory(set_, block, size, L"Z_CHAIN_APPROXIMATION", 3, L"EA", 1, -1, -1);
      });
  // Two segments meeting at edgel 1: that point stands twice.
  EXPECT_EQ(text,
            kEntitiesStart +
                Groups({("0 LWPOLYLINE, 5 EA1, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbPolyline, 90 4, "
                         "70 1, " +
                         Vertex("0.0000000000000000", "0.0000000000000000") + ", " +
                         Vertex("1.0000000000000000", "0.0000000000000000") + ", " +
                         Vertex("1.0000000000000000", "0.0000000000000000") + ", " +
                         Vertex("0.0000000000000000", "1.0000000000000000"))
                            .c_str(),
                        "0 LINE, 5 EA3, 100 AcDbEntity, 8 Z_CHAIN_APPROXIMATION, 62 3, 100 AcDbLine, "
                        "10 0.0000000000000000, 20 5.0000000000000000, 30 0.0, 11 0.5000000000000000, "
                        "21 5.5000000000000000, 31 0.0"}) +
                kEntitiesEnd);
}

TEST_F(DxfExportTest, OneEdgeOrOneSegmentBySelection) {
  struct Case {
    const char* name;
    // Position of the edge in the set and index of the segment in its approximation; -1 leaves
    // that choice open.
    int64_t edge, segment;
    std::vector<std::string> handles;  // in text order
  };
  // Segment 1 exists on the square, whose segments are 0 and 1, but not on the hook, so A1 stands
  // alone. A selection that hits nothing is no failure: the write still returns 1 and the text
  // holds no handle.
  const Case cases[] = {
      {"every edge, second segment: only the square has one", -1, 1, {"A1"}},
      {"every edge, first segment: a line each", -1, 0, {"A1", "A3"}},
      {"the square by position", 0, -1, {"A1"}},
      {"an excluded edge by position", 1, -1, {}},
      {"a position past the live edges", 3, -1, {}},
      {"a segment past every approximation", -1, 2, {}},
  };
  for (const Case& c : cases) {
    int64_t size = 0;
    MeasureDxfApproximation(set_, size, L"L", 1, L"A", 1, c.edge, c.segment);
    std::string text(static_cast<size_t>(size), '\0');
    ASSERT_EQ(WriteDxfApproximationToMemory(set_, text.data(), size, L"L", 1, L"A", 1, c.edge, c.segment), 1);
    std::vector<std::string> handles;
    // A handle is the line after a line that is just 5. No value here can be mistaken for that
    // code, since the colour is 1 and the coordinates carry 16 decimals.
    for (size_t at = text.find("\n5\n"); at != std::string::npos; at = text.find("\n5\n", at + 1))
      handles.push_back(text.substr(at + 3, text.find('\n', at + 3) - at - 3));
    EXPECT_EQ(handles, c.handles) << c.name;
  }
  // An edge exported by position carries its label itself.
  int64_t size = 0;
  // Position 2 is the edge with label 3. Exported alone it is E3, where the export of the whole
  // set calls the same edge E4.
  MeasureDxfEdges(set_, size, L"L", 1, L"E", 1, 2);
  std::string text(static_cast<size_t>(size), '\0');
  ASSERT_EQ(WriteDxfEdgesToMemory(set_, text.data(), size, L"L", 1, L"E", 1, 2), 1);
  EXPECT_NE(text.find("\n5\nE3\n"), std::string::npos);
}

TEST_F(DxfExportTest, TwoLayersPutEdgesBeforeTheirApproximation) {
  const std::string text = Exported(
      [&](int64_t& size) {
        MeasureDxfEdgesAndApproximation(set_, size, L"Z_CREST", 1, L"C", L"Z_CHAIN_APPROXIMATION", 2, L"AC", 0, -1);
      },
      [&](void* block, int64_t size) {
        return WriteDxfEdgesAndApproximationToMemory(set_, block, size, L"Z_CREST", 1, L"C", L"Z_CHAIN_APPROXIMATION",
                                                     2, L"AC", 0, -1);
      });
  EXPECT_NE(text.find("9\n$CLAYER\n8\nZ_CREST\n"), std::string::npos);
  const size_t layers = text.find("2\nLAYER\n");
  EXPECT_LT(
      text.find("5\n100\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n2\nZ_CREST\n70\n0\n62\n1\n", layers),
      text.find(
          "5\n101\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n2\nZ_CHAIN_APPROXIMATION\n70\n0\n62\n2\n",
          layers));
  std::vector<std::string> handles;
  const size_t entities = text.find("2\nENTITIES\n");
  // Starting at ENTITIES leaves out the handles of tables and blocks. The bound is the ENDSEC of
  // this section; without it the handles of the OBJECTS records would be collected too.
  for (size_t at = text.find("\n5\n", entities); at < text.find("0\nENDSEC\n", entities);
       at = text.find("\n5\n", at + 1))
    handles.push_back(text.substr(at + 3, text.find('\n', at + 3) - at - 3));
  // Both numberings meet in one document: C2 and C4 are label + 1, AC1 and AC3 the label.
  EXPECT_EQ(handles, (std::vector<std::string>{"C2", "C4", "AC1", "AC3"}));
  // AC3 read as hexadecimal is 2755, far above the second layer's 101, which is 257, so here an
  // entity decides the seed.
  EXPECT_NE(text.find("9\n$HANDSEED\n5\nAC4\n"), std::string::npos) << "above every handle written";
  EXPECT_EQ(text.substr(text.size() - 6), "0\nEOF\n");
}

TEST_F(DxfExportTest, EmptyResultAndEntitiesOnlyForm) {
  EdgeSet empty;
  int64_t size = -1;
  MeasureDxfEdges(empty, size, L"Z_CONTOUR", 2, L"E", 1, -1);
  // 21 characters open the section and 10 close it, the last being the empty line. A set without
  // edges still gives a complete section.
  EXPECT_EQ(size, 31);
  std::string text(31, '\0');
  EXPECT_EQ(WriteDxfEdgesToMemory(empty, text.data(), 31, L"Z_CONTOUR", 2, L"E", 1, -1), 1);
  EXPECT_EQ(text, kEntitiesStart + kEntitiesEnd);
  // Full form: the layer record, an empty ENTITIES section.
  MeasureDxfEdges(empty, size, L"Z_CONTOUR", 2, L"E", 0, -1);
  text.assign(static_cast<size_t>(size), '\0');
  EXPECT_EQ(WriteDxfEdgesToMemory(empty, text.data(), size, L"Z_CONTOUR", 2, L"E", 0, -1), 1);
  EXPECT_NE(text.find("2\nZ_CONTOUR\n70\n0\n62\n2\n6\nCONTINUOUS\n0\nENDTAB\n"), std::string::npos);
  EXPECT_NE(text.find(kEntitiesStart + "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n"), std::string::npos);
}

TEST_F(DxfExportTest, MemoryTooSmallFailsWithinTheBlock) {
  int64_t size = 0;
  MeasureDxfEdges(set_, size, L"Z_CONTOUR", 2, L"E", 0, -1);
  // One byte short, 200 bytes short, and a limit of zero, where the check covers the full block.
  // The marks from the limit onward must stand; the bytes before it are not looked at, so a failed
  // write may have used them.
  for (int64_t short_by : {int64_t{1}, int64_t{200}, size}) {
    std::vector<char> block(static_cast<size_t>(size), '#');
    EXPECT_EQ(WriteDxfEdgesToMemory(set_, block.data(), size - short_by, L"Z_CONTOUR", 2, L"E", 0, -1), 0);
    for (int64_t i = size - short_by; i < size; ++i) ASSERT_EQ(block[static_cast<size_t>(i)], '#') << short_by;
  }
  EXPECT_EQ(WriteDxfEdgesToMemory(set_, nullptr, size, L"Z_CONTOUR", 2, L"E", 0, -1), 0);
}

// An included edge with a coordinate that is not a number makes no DXF at all: the old
// file stays and no temporary is left beside it, a block gets no byte, a measure no size.
// Only what is exported counts: the excluded edge may hold anything.
TEST_F(DxfExportTest, NonFiniteCoordinateRefusesTheWholeDocument) {
  // A directory of its own, so that the count of its entries further down sees nothing but the
  // drawing and a possible temporary.
  const auto dir = std::filesystem::temp_directory_path() / "zedge_dxf_non_finite_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "edges.dxf";
  const std::wstring name = path.wstring();
  GetLiveEdge(set_.pool, 1).pixel_edgels[0].x = std::nan("");
  int64_t size = -1;
  MeasureDxfEdges(set_, size, L"Z_CONTOUR", 2, L"E", 0, -1);
  EXPECT_GT(size, 0) << "an excluded edge is not exported";
  struct Content {
    const char* what;
    // The lambdas below capture nothing, so they convert to plain function pointers, and one loop
    // can try file, block and measure for each kind of content.
    int32_t (*file)(EdgeSet&, const wchar_t*);
    int32_t (*memory)(EdgeSet&, void*, int64_t);
    void (*measure)(EdgeSet&, int64_t&);
  };
  const Content contents[] = {
      {"edges", [](EdgeSet& s, const wchar_t* n) { return ExportDxfFile(s, n, L"E", 2, L"E", 0, -1); },
       [](EdgeSet& s, void* b, int64_t n) { return WriteDxfEdgesToMemory(s, b, n, L"E", 2, L"E", 0, -1); },
       [](EdgeSet& s, int64_t& n) { MeasureDxfEdges(s, n, L"E", 2, L"E", 0, -1); }},
      {"approximation",
       [](EdgeSet& s, const wchar_t* n) { return ExportDxfFileApproximation(s, n, L"A", 3, L"EA", 1, -1, -1); },
       [](EdgeSet& s, void* b, int64_t n) {
         return WriteDxfApproximationToMemory(s, b, n, L"A", 3, L"EA", 1, -1, -1);
       },
       [](EdgeSet& s, int64_t& n) { MeasureDxfApproximation(s, n, L"A", 3, L"EA", 1, -1, -1); }},
      {"both",
       [](EdgeSet& s, const wchar_t* n) {
         return ExportDxfFileEdgesAndApproximation(s, n, L"E", 1, L"E", L"A", 2, L"AE", 0, -1);
       },
       [](EdgeSet& s, void* b, int64_t n) {
         return WriteDxfEdgesAndApproximationToMemory(s, b, n, L"E", 1, L"E", L"A", 2, L"AE", 0, -1);
       },
       [](EdgeSet& s, int64_t& n) { MeasureDxfEdgesAndApproximation(s, n, L"E", 1, L"E", L"A", 2, L"AE", 0, -1); }},
  };
  // The first edgel of the hook is the first vertex of its approximation.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    for (const bool y : {false, true}) {
      EdgePoint& p = GetLiveEdge(set_.pool, 2).pixel_edgels[0];
      // Puts the point back first, so that a single coordinate is bad in each round. Without it
      // the x spoilt in one round would still be bad while y is tried.
      p = {0.0, 5.0};
      (y ? p.y : p.x) = bad;
      for (const Content& c : contents) {
        SCOPED_TRACE(std::string(c.what) + (y ? " y " : " x ") + std::to_string(bad));
        // The temporary stream is destroyed at the end of this statement, so the old text is in
        // the file before the export runs.
        std::ofstream(path) << "old drawing";
        EXPECT_EQ(c.file(set_, name.c_str()), 0);
        std::ifstream kept(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old drawing");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "a temporary left behind";
        // 77 is a mark: a refused measure has to leave the variable untouched, not set it to zero.
        size = 77;
        c.measure(set_, size);
        EXPECT_EQ(size, 77);
        // 65536 bytes are far more than these small documents take, so the 0 comes from the
        // coordinate and not from a lack of room.
        std::vector<char> block(1 << 16, '#');
        EXPECT_EQ(c.memory(set_, block.data(), static_cast<int64_t>(block.size())), 0);
        EXPECT_EQ(std::string(block.data(), block.size()).find("nan"), std::string::npos);
        EXPECT_EQ(std::string(block.data(), block.size()).find("inf"), std::string::npos);
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(DxfExportTest, FilesAndOtherForms) {
  const auto dir = std::filesystem::temp_directory_path() / "zedge_dxf_export_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "edges.dxf";
  // Removes what a broken-off run may have left, or the check that no file appears could fail for
  // the wrong reason.
  std::filesystem::remove(path);
  // Another form writes nothing anywhere.
  EXPECT_EQ(ExportDxfFile(set_, path.wstring().c_str(), L"Z_CONTOUR", 2, L"E", 2, -1), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  int64_t size = 77;
  MeasureDxfEdges(set_, size, L"Z_CONTOUR", 2, L"E", 2, -1);
  EXPECT_EQ(size, 77);
  char block[64] = {};
  EXPECT_EQ(WriteDxfEdgesToMemory(set_, block, sizeof block, L"Z_CONTOUR", 2, L"E", -1, -1), 0);
  // A file is replaced whole by a text of the measured size.
  std::ofstream(path) << std::string(100000, 'x');
  // The old file of 100000 bytes is longer than these drawings, so a rest left behind the new text
  // would show in file_size. The size on disk must equal the measured one in both forms.
  for (int32_t form : {0, 1}) {
    MeasureDxfEdgesAndApproximation(set_, size, L"E", 1, L"E", L"A", 2, L"AE", form, -1);
    EXPECT_EQ(ExportDxfFileEdgesAndApproximation(set_, path.wstring().c_str(), L"E", 1, L"E", L"A", 2, L"AE", form, -1),
              1);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), size);
    MeasureDxfApproximation(set_, size, L"A", 3, L"EA", form, -1, 0);
    EXPECT_EQ(ExportDxfFileApproximation(set_, path.wstring().c_str(), L"A", 3, L"EA", form, -1, 0), 1);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), size);
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(ExportDxfFile(set_, path.wstring().c_str(), L"Z_CONTOUR", 2, L"E", 0, -1), 0) << "no such directory";
  EXPECT_EQ(ExportDxfFile(set_, nullptr, L"Z_CONTOUR", 2, L"E", 0, -1), 0);
  // /dev/full is a Linux device that can be opened but fails writes for lack of space. Where it
  // does not exist, the check is skipped.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(ExportDxfFile(set_, L"/dev/full", L"Z_CONTOUR", 2, L"E", 0, -1), 0) << "a full disk is a failed write";
  }
}

}  // namespace

// Drawing a calculated result through the exports: a disk's edges drawn into an image buffer are
// exactly the pixels of their edgels, the vertices those of the approximation, on every
// call path; the picture is written to look at.
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "end_to_end_support.h"
#include "image_files.h"

namespace e2e {
namespace {

using PixelSet = std::set<std::pair<int64_t, int64_t>>;

// Calculates one disk contour with a line approximation, draws its edgels and then its vertices
// into separate 8-bit buffers, and compares the non-zero pixels with the rounded coordinates read
// back from the result. Both sides are sets, so neither the drawing order nor several edgels on
// one pixel matter. Whatever is not zero counts as drawn, so the target buffers have to hold zeros
// before ZedgeDraw.
class DrawResultTest : public EndToEndTest {
 protected:
  PixelSet DrawnPixels(ZavId buffer, int64_t width, int64_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
    ZavBufferGet2d(buffer, 0, 0, width, height, pixels.data());
    PixelSet drawn;
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        if (pixels[static_cast<size_t>(y * width + x)] != 0) drawn.insert({x, y});
      }
    }
    return drawn;
  }
  static PixelSet PixelsOf(const std::vector<double>& x, const std::vector<double>& y) {
    PixelSet set;
    for (size_t i = 0; i < x.size(); ++i) {
      // Adding 0.5 and truncating gives the nearest pixel for coordinates that are not negative:
      // 29.4 becomes 29 and 29.5 becomes 30. Truncation goes toward zero, so the scene has to stay
      // inside the image.
      set.insert({static_cast<int64_t>(x[i] + 0.5), static_cast<int64_t>(y[i] + 0.5)});
    }
    return set;
  }
};

TEST_P(DrawResultTest, ADisksEdgesAndVerticesLandOnTheirOwnPixels) {
  scenes::Canvas canvas(60, 50, 30.0);
  scenes::Disk{29.4, 24.7, 15.2}.PaintOn(canvas, 210.0);
  const ZavId image = NewImage(canvas.ToImage());
  const int64_t result = NewResult();
  const int64_t context = NewContext(Z_CONTOUR);
  ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
  ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
  const std::vector<Edge> edges = ReadEdges(result, false);
  // The comparisons below read edges[0] alone, so a second edge would be drawn but not expected.
  ASSERT_EQ(edges.size(), 1u);

  const ZavId drawn_edges = NewBuffer(60, 50, ZAV_8U);
  ZedgeDraw(Z_DEFAULT, result, drawn_edges, 0x4, Z_DEFAULT, Z_DEFAULT);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(DrawnPixels(drawn_edges, 60, 50), PixelsOf(edges[0].x, edges[0].y));

  int64_t count = 0;
  ZedgeGetResult(result, 0, Z_RESULT_NUMBER_OF_VERTICES + kInt64, &count, nullptr);
  ASSERT_GT(count, 3);
  std::vector<double> vx(static_cast<size_t>(count)), vy(vx.size());
  ZedgeGetResult(result, 0, Z_VERTEX_XY + kDouble, vx.data(), vy.data());
  const ZavId drawn_vertices = NewBuffer(60, 50, ZAV_8U);
  // The edge is chosen by the label read back with it, added to 0x1000000, not by its position in
  // the result.
  ZedgeDraw(Z_DEFAULT, result, drawn_vertices, 0x400, 0x1000000 + edges[0].label, Z_DEFAULT);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_EQ(DrawnPixels(drawn_vertices, 60, 50), PixelsOf(vx, vy));

  // A label that names no edge draws nothing; with checking on it is reported.
  const ZavId untouched = NewBuffer(60, 50, ZAV_8U);
  ZedgeDraw(Z_DEFAULT, result, untouched, 0x4, 0x1000000 + 99, Z_DEFAULT);
  EXPECT_TRUE(DrawnPixels(untouched, 60, 50).empty());
  EXPECT_EQ(ReportedErrors(), OnRecordPath() ? "ZedgeDraw: Invalid index value.\n" : "");

  // Grey source, edges and vertices, to look at.
  std::vector<uint8_t> grey(60 * 50), e(60 * 50), v(60 * 50), rgb(60 * 50 * 3);
  ZavBufferGet2d(image, 0, 0, 60, 50, grey.data());
  ZavBufferGet2d(drawn_edges, 0, 0, 60, 50, e.data());
  ZavBufferGet2d(drawn_vertices, 0, 0, 60, 50, v.data());
  for (size_t i = 0; i < grey.size(); ++i) {
    // An edgel pixel comes out red, a vertex pixel green, and a pixel that is both (255, 255, 0),
    // yellow; the rest keep their grey value in all three channels.
    rgb[i * 3 + 0] = e[i] != 0 ? 255 : (v[i] != 0 ? 0 : grey[i]);
    rgb[i * 3 + 1] = v[i] != 0 ? 255 : (e[i] != 0 ? 0 : grey[i]);
    rgb[i * 3 + 2] = (e[i] | v[i]) != 0 ? 0 : grey[i];
  }
  std::filesystem::create_directories(ZEDGE_TEST_PICTURES);
  std::string message;
  // The call path's number is in the name, so the instantiations do not overwrite each other's
  // picture.
  EXPECT_TRUE(image_files::WriteColourPng(
      std::string(ZEDGE_TEST_PICTURES) + "/disk_drawn_" + std::to_string(static_cast<int>(GetParam())) + ".png", 60, 50,
      rgb, &message))
      << message;
}

INSTANTIATE_TEST_SUITE_P(Paths, DrawResultTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

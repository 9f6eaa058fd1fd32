// The work buffers' padding changes only their row pitch: with padding on and off every
// image width gives the same edges, in integer and float mode, for contours and crests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// A bright disk on a ramp and a thin dark bar across the image: contours on the disk's
// rim, crests along the bar (and the rim).
scenes::GreyImage Scene(int64_t width, int64_t height) {
  scenes::Canvas canvas(width, height, 0.0);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      canvas.at(x, y) = 60.0 + 40.0 * static_cast<double>(x) / std::max<double>(1.0, static_cast<double>(width - 1));
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  scenes::Disk{0.4 * w + 0.3, 0.5 * h + 0.2, 0.3 * std::min(w, h)}.PaintOn(canvas, 200.0);
  scenes::Rectangle{0.8 * w - 0.2, 0.0, 0.8 * w + 1.3, h}.PaintOn(canvas, 10.0);
  return canvas.ToImage();
}

class WorkBufferPaddingTest : public EndToEndTest {
 protected:
  std::vector<Edge> Calculate(ZavId image, int64_t kind, bool float_mode, bool padding) {
    const int64_t context = NewContext(kind);
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_FLOAT_MODE, float_mode ? Z_ENABLE : Z_DISABLE);
    ZedgeControlDouble(context, Z_WORK_BUFFER_PADDING, padding ? Z_ENABLE : Z_DISABLE);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    std::vector<Edge> edges = ReadEdges(result, false);
    ZedgeFree(result);
    ZedgeFree(context);
    module_objects_.resize(module_objects_.size() - 2);
    return edges;
  }
};

TEST_P(WorkBufferPaddingTest, PaddingOnAndOffGiveTheSameEdgesAtEveryWidth) {
  constexpr int64_t kHeight = 24;
  const struct {
    const char* name;
    int64_t kind;
    bool float_mode;
  } modes[] = {{"contour", Z_CONTOUR, false},
               {"contour float", Z_CONTOUR, true},
               {"crest", Z_CREST, false},
               {"crest float", Z_CREST, true}};
  for (int64_t width = 1; width <= 130; ++width) {
    const ZavId image = NewImage(Scene(width, kHeight));
    for (const auto& mode : modes) {
      SCOPED_TRACE(::testing::Message() << mode.name << ", width " << width);
      const std::vector<Edge> padded = Calculate(image, mode.kind, mode.float_mode, true);
      const std::vector<Edge> unpadded = Calculate(image, mode.kind, mode.float_mode, false);
      ASSERT_EQ(padded.size(), unpadded.size());
      for (size_t e = 0; e < padded.size(); ++e) {
        EXPECT_EQ(padded[e].x, unpadded[e].x) << "edge " << e;
        EXPECT_EQ(padded[e].y, unpadded[e].y) << "edge " << e;
      }
      // Not an empty comparison: an image wide enough for the disk and the bar has edges.
      if (width >= 16) {
        EXPECT_GT(TotalEdgels(unpadded), 0u);
      }
    }
    EXPECT_EQ(ReportedErrors(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(CallPaths, WorkBufferPaddingTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e

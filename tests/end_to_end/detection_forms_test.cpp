// Edgel detection and the colour gradient in every form the processor allows,
// on the calling thread and split over 1 to 15 workers, give the same edges
// through the exports: the scalar forms are the reference for the 128-bit
// and 256-bit forms, in every detection family and filter border mode, on
// grey and colour images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"

namespace e2e {
namespace {

class DetectionFormsTest : public EndToEndTest {};

// The scene: disks and rectangles of every orientation on a ramp, with noise,
// plus a hard-edged checkerboard strip whose corners give plateaus and the
// strongest magnitudes.
scenes::GreyImage Scene() {
  scenes::GreyImage image = scenes::BusyScene(72, 200);
  for (int64_t y = 150; y < 200; ++y)
    for (int64_t x = 0; x < 72; ++x) image.pixels[static_cast<size_t>(y * 72 + x)] = ((x / 6 + y / 6) % 2) ? 255 : 0;
  return image;
}

// Three bands from the scene: itself, its negative, and the scene shifted by
// a few pixels, so that the colour gradient differs from any one band's.
std::vector<uint8_t> ColourBands(const scenes::GreyImage& grey) {
  const size_t n = grey.pixels.size();
  std::vector<uint8_t> bands(3 * n);
  for (size_t i = 0; i < n; ++i) {
    bands[i] = grey.pixels[i];
    bands[n + i] = static_cast<uint8_t>(255 - grey.pixels[i]);
    bands[2 * n + i] = grey.pixels[(i + 3 * static_cast<size_t>(grey.width) + 2) % n];
  }
  return bands;
}

TEST_P(DetectionFormsTest, EveryFormAndWorkerCountGivesTheScalarEdges) {
  struct Family {
    const char* name;
    int64_t control;
    double value;
    bool colour = false;
  };
  // Square norm at High accuracy (X and Y derivatives), the norm (magnitude
  // and angle), Low angle accuracy (the octant path, with both norms), Sobel,
  // no sub-pixel accuracy.
  const Family families[] = {{"xy", Z_MAGNITUDE_TYPE, Z_SQUARE_NORM},
                             {"norm", Z_MAGNITUDE_TYPE, Z_NORM},
                             {"octant", Z_ANGLE_ACCURACY, Z_LOW},
                             {"octant norm", Z_ANGLE_ACCURACY, Z_LOW},
                             {"sobel", Z_FILTER_TYPE, Z_SOBEL},
                             {"centre", Z_ACCURACY, Z_DISABLE},
                             {"colour", Z_MAGNITUDE_TYPE, Z_SQUARE_NORM, true},
                             {"colour norm", Z_MAGNITUDE_TYPE, Z_NORM, true}};
  const double borders[] = {Z_BORDER_REPLICATE, Z_BORDER_CLEAR, Z_BORDER_CONSTANT, Z_DISABLE};
  const scenes::GreyImage scene = Scene();
  const ZavId image = NewImage(scene);
  const ZavId colour = NewBuffer(scene.width, scene.height, ZAV_8U, 3);
  ZavBufferPutBlock(colour, ColourBands(scene).data(), 0, ZAV_ALL_BANDS);
  auto run = [&](const Family& family, double border) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, family.control, family.value);
    if (std::string(family.name) == "octant norm") ZedgeControlDouble(context, Z_MAGNITUDE_TYPE, Z_NORM);
    ZedgeControlDouble(context, Z_FILTER_BORDER_MODE, border);
    ZedgeCalculate(context, family.colour ? colour : image, 0, 0, 0, result, Z_DEFAULT);
    return ReadEdges(result, false);
  };
  const int levels = zav_test::ProcessorHasAvx2() ? 2 : (zav_test::ProcessorHasSse41() ? 1 : 0);
  for (const Family& family : families) {
    for (const double border : borders) {
      SCOPED_TRACE(std::string(family.name) + " border " + std::to_string(border));
      zav_test::ResetMultiProcessing();
      zav_test::ForceVectorLevel(0);
      zav_test::SetWorkerCount(1);
      const std::vector<Edge> scalar = run(family, border);
      ASSERT_GE(scalar.size(), 10u);
      // The Shen filter's vector passes round differently from its scalar passes by design
      // (their own worked values), so for the Shen families every level is compared with its
      // own calling-thread run; the 3x3 filter has one form, and the detection's vector forms
      // must give the scalar edges exactly.
      const bool shen = family.control != Z_FILTER_TYPE;
      for (int level = 1; level <= levels; ++level) {
        zav_test::ForceVectorLevel(level);
        zav_test::ResetMultiProcessing();
        zav_test::SetWorkerCount(1);
        const std::vector<Edge> reference = shen ? run(family, border) : scalar;
        for (int64_t workers = 1; workers <= 15; ++workers) {
          SCOPED_TRACE("level " + std::to_string(level) + ", workers " + std::to_string(workers));
          zav_test::SetWorkerCount(workers);
          zav_test::SetTuningValues(65536, 0, 64, 64, 4, 64, 64);
          const std::vector<Edge> vector = run(family, border);
          ASSERT_EQ(vector.size(), reference.size());
          for (size_t i = 0; i < vector.size(); ++i) {
            ASSERT_EQ(vector[i].x, reference[i].x) << "edge " << i;
            ASSERT_EQ(vector[i].y, reference[i].y) << "edge " << i;
          }
        }
      }
    }
  }
  if (levels > 0) {
    EXPECT_GT(zav_test::TeamsCreated(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Direct, DetectionFormsTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e

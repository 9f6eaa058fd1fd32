// The names the public headers give to the values a caller passes: each is the value the
// exports act on, and the request flags reach the exports as the flags they test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/api_test_support.h"

namespace {

struct NamedValue {
  const char* name;
  long long value;
  long long expected;
};

#define NAMED(name, expected) NamedValue{#name, static_cast<long long>(name), static_cast<long long>(expected)}

// Values as the exports decode them (operation bits, selectors, codes), written out here.
TEST(PublicNames, NameTheValuesTheExportsDecode) {
  const std::vector<NamedValue> table = {
      // Draw operations, in the order the dispatcher runs them.
      NAMED(Z_DRAW_SOURCE_IMAGE, 0x2), NAMED(Z_DRAW_EDGES, 0x4), NAMED(Z_DRAW_EDGELS, 0x2000),
      NAMED(Z_DRAW_SEGMENTS, 0x800), NAMED(Z_DRAW_VERTICES, 0x400), NAMED(Z_DRAW_CLOSEST_EDGEL, 0x10000),
      NAMED(Z_DRAW_BOX, 0x20), NAMED(Z_DRAW_CENTER_OF_GRAVITY, 0x80), NAMED(Z_DRAW_POSITION, 0x40),
      NAMED(Z_DRAW_LABEL, 0x1), NAMED(Z_DRAW_INDEX, 0x100), NAMED(Z_DRAW_INDEX_FROM_1, 0x4000),
      NAMED(Z_DRAW_MIN_FERET, 0x1000), NAMED(Z_DRAW_MAX_FERET, 0x8), NAMED(Z_DRAW_MAX_FERET_BOX, 0x10),
      NAMED(Z_DRAW_GENERAL_FERET, 0x100000), NAMED(Z_DRAW_LINE_FIT, 0x200), NAMED(Z_DRAW_CIRCLE_FIT, 0x20000),
      NAMED(Z_DRAW_ELLIPSE_FIT, 0x40000), NAMED(Z_DRAW_VALUES, 0x8000),
      // Image selectors: the mask, then the seven saved-image slots 0 to 6.
      NAMED(Z_DRAW_MASK, 2097152), NAMED(Z_DRAW_IMAGE_DERIVATIVE_X, 6291456), NAMED(Z_DRAW_IMAGE_DERIVATIVE_Y, 10485760),
      NAMED(Z_DRAW_IMAGE_DERIVATIVE_XX, 18874368), NAMED(Z_DRAW_IMAGE_DERIVATIVE_YY, 23068672),
      NAMED(Z_DRAW_IMAGE_DERIVATIVE_XY, 31457280), NAMED(Z_DRAW_IMAGE_MAGNITUDE, 14680064),
      NAMED(Z_DRAW_IMAGE_ANGLE, 27262976),
      // Index forms.
      NAMED(Z_ALL, 1073741824), NAMED(Z_ALL_EDGES, 2097152), NAMED(Z_INCLUDED_EDGES, 4194304),
      NAMED(Z_EXCLUDED_EDGES, 8388608), NAMED(Z_LABEL(5), 16777221), NAMED(Z_POSITION_FLAG, 33554432),
      // Result controls under their new names and their old spellings.
      NAMED(Z_DRAW_MARK_SIZE, 115), NAMED(Z_DRAW_OFFSET_X, 319), NAMED(Z_DRAW_OFFSET_Y, 320),
      NAMED(Z_DRAW_SCALE_X, 3203), NAMED(Z_DRAW_SCALE_Y, 3204), NAMED(Z_RESULT_SETTING_115, 115),
      NAMED(Z_RESULT_SETTING_319, 319), NAMED(Z_RESULT_SETTING_320, 320), NAMED(Z_RESULT_SETTING_3203, 3203),
      NAMED(Z_RESULT_SETTING_3204, 3204),
      // Features and values without a dialog label, and their old spellings.
      NAMED(Z_RESERVED_FEATURE, 2), NAMED(Z_FEATURE_2, 2), NAMED(Z_LINE_FIT_VALIDITY, 49), NAMED(Z_FEATURE_49, 49),
      NAMED(Z_LINE_FIT_START, 66), NAMED(Z_FEATURE_66, 66), NAMED(Z_LINE_FIT_END, 84), NAMED(Z_FEATURE_84, 84),
      NAMED(Z_LINE_INACTIVE, 129), NAMED(Z_LINE_129, 129), NAMED(Z_MEDIUM_LOW, 11), NAMED(Z_THRESHOLD_MODE_11, 11),
      NAMED(Z_SAME_CHAIN, 67), NAMED(Z_GAP_POLARITY_67, 67), NAMED(Z_SAME_OR_REVERSE, 5),
      // Request flags.
      NAMED(Z_AVAILABLE, 1LL << 46), NAMED(Z_SUPPORTED, 1LL << 47), NAMED(Z_NB_ELEMENTS, 7LL << 40),
      // Calculation flags.
      NAMED(Z_IMAGES_AS_THEY_ARE, 1073741824), NAMED(Z_POST_PROCESS_ONLY, 2176), NAMED(Z_TAKE_CALIBRATION, 19),
      // Select conditions, positions, relations and the crop.
      NAMED(Z_IN_RANGE, 1), NAMED(Z_OUT_RANGE, 2), NAMED(Z_EQUAL, 3), NAMED(Z_NOT_EQUAL, 4), NAMED(Z_GREATER, 5),
      NAMED(Z_LESS, 6), NAMED(Z_GREATER_OR_EQUAL, 7), NAMED(Z_LESS_OR_EQUAL, 8), NAMED(Z_CLOSEST, 64),
      NAMED(Z_NEAR, 128), NAMED(Z_SPECIFIC_EDGE, 1), NAMED(Z_INSIDE_BOX, 300), NAMED(Z_INSIDE_CHAIN, 301),
      NAMED(Z_OUTSIDE_BOX, 302), NAMED(Z_OUTSIDE_CHAIN, 303), NAMED(Z_INSIDE_OR_EQUAL_BOX, 300 + 64),
      NAMED(Z_INSIDE_OR_EQUAL_CHAIN, 301 + 64), NAMED(Z_OUTSIDE_OR_EQUAL_BOX, 302 + 64),
      NAMED(Z_OUTSIDE_OR_EQUAL_CHAIN, 303 + 64), NAMED(Z_CROP, 304),
      // Neighbour search flags.
      NAMED(Z_GET_EDGELS, 1), NAMED(Z_GET_SUBEDGELS, 2), NAMED(Z_ANGLE_TURN_UNITS, 4), NAMED(Z_ANGLE_DEGREES, 8),
      NAMED(Z_XY_PAIRS, 131072),
      // Save contents, stream operations and stream types.
      NAMED(Z_DXF_EDGES, 209), NAMED(Z_DXF_APPROXIMATION, 66048), NAMED(Z_DXF_EDGES_AND_APPROXIMATION, 66257),
      NAMED(Z_RESULT_STREAM, 671088644), NAMED(Z_SAVE, 256), NAMED(Z_LOAD, 1), NAMED(Z_RESTORE, 16),
      NAMED(Z_SIZE_IN_BYTES, 2), NAMED(Z_FILE, 25), NAMED(Z_MEMORY, 15120),
  };
  for (const NamedValue& v : table) EXPECT_EQ(v.value, v.expected) << v.name;
}

#undef NAMED

// A 48 x 48 image holding a bright disk of radius 12 centred at (24, 24).
class PublicNamesOnResults : public ApiTest {
 protected:
  int64_t CalculatedDisk(bool approximate) {
    std::vector<uint8_t> pixels(48 * 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) pixels[y * 48 + x] = (x - 24) * (x - 24) + (y - 24) * (y - 24) <= 144 ? 210 : 30;
    const ZavId image = NewImage(48, 48);
    ZavBufferPut2d(image, 0, 0, 48, 48, pixels.data());
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_BOX, Z_ENABLE);
    if (approximate) ZedgeControlDouble(context, Z_CHAIN_APPROXIMATION, Z_LINE);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return result;
  }
};

TEST_F(PublicNamesOnResults, RequestFlagsAskWhatTheySay) {
  const int64_t context = NewContext();
  double supported = -1.0;
  // A contour context has a filter type but no foreground value (crest only).
  EXPECT_EQ(ZedgeInquire(context, Z_FILTER_TYPE + Z_SUPPORTED, &supported), 1);
  EXPECT_EQ(supported, 1.0);
  EXPECT_EQ(ZedgeInquire(context, Z_FOREGROUND_VALUE + Z_SUPPORTED, &supported), 0);
  EXPECT_EQ(supported, 0.0);

  const int64_t result = CalculatedDisk(false);
  double available = -1.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_BOX_X_MIN + Z_AVAILABLE, &available, nullptr);
  EXPECT_EQ(available, 1.0);
  ZedgeGetResult(result, Z_DEFAULT, Z_CIRCLE_FIT_RADIUS + Z_AVAILABLE, &available, nullptr);
  EXPECT_EQ(available, 0.0);

  int64_t edgels = 0, elements = 0;
  ZedgeGetResult(result, 0, Z_RESULT_NUMBER_OF_EDGELS + Z_TYPE_INT64, &edgels, nullptr);
  ZedgeGetResult(result, 0, Z_EDGEL_X + Z_NB_ELEMENTS + Z_TYPE_INT64, &elements, nullptr);
  EXPECT_GT(edgels, 50);
  EXPECT_EQ(elements, edgels);
  EXPECT_TRUE(zav_test::Errors().empty());
}

TEST_F(PublicNamesOnResults, DrawControlsAreTheResultsTransformAndMarkSize) {
  const int64_t result = NewResult();
  ZedgeControlDouble(result, Z_DRAW_OFFSET_X, 10.0);
  ZedgeControlDouble(result, Z_DRAW_SCALE_Y, 2.0);
  double value = 0.0;
  ZedgeInquire(result, Z_DRAW_OFFSET_X, &value);
  EXPECT_EQ(value, 10.0);
  ZedgeInquire(result, Z_DRAW_SCALE_Y, &value);
  EXPECT_EQ(value, 2.0);
  ZedgeInquire(result, Z_DRAW_MARK_SIZE + Z_DEFAULT, &value);
  EXPECT_EQ(value, 4.0);
  // The draw takes the result's transform: with one of the graphics context's own it refuses.
  const ZavId gc = ZavGraphicsAlloc(kSystem);
  ZavGraphicsControl(gc, ZAV_GC_SCALE_X, 2.0);
  const ZavId image = NewImage(16, 16);
  ZedgeDraw(gc, result, image, Z_DRAW_EDGES, Z_DEFAULT, Z_DEFAULT);
  EXPECT_TRUE(ReportedOnce(31003, L"Operation error.",
                           L"Cannot select a scale and an offset both on module and on graphic context."));
  ZavGraphicsFree(gc);
}

TEST_F(PublicNamesOnResults, NeighbourSettingsTakeTheNamedValues) {
  const int64_t result = NewResult();
  for (int64_t control : {Z_NEIGHBOR_MODE, Z_NEIGHBOR_DIRECTION}) {
    for (int64_t value : {Z_SAME, Z_REVERSE, Z_SAME_OR_REVERSE}) {
      ZedgeControlDouble(result, control, static_cast<double>(value));
      double read = 0.0;
      ZedgeInquire(result, control, &read);
      EXPECT_EQ(read, static_cast<double>(value)) << control;
    }
  }
  ZedgeControlDouble(result, Z_NEIGHBOR_MODE, Z_ANY);
  EXPECT_TRUE(zav_test::Errors().empty());
}

// The DXF content flags choose what the drawing holds: the measured sizes order themselves
// edges < edges and approximation, approximation < edges and approximation.
TEST_F(PublicNamesOnResults, DxfContentFlagsChooseEdgesApproximationOrBoth) {
  const int64_t result = CalculatedDisk(true);
  auto size_of = [&](int64_t content) {
    int64_t id = result, size = -1;
    ZedgeStreamA(nullptr, kSystem, Z_SIZE_IN_BYTES, Z_MEMORY, Z_DEFAULT, content, &id, &size);
    return size;
  };
  const int64_t edges = size_of(Z_DXF_EDGES);
  const int64_t approximation = size_of(Z_DXF_APPROXIMATION);
  const int64_t both = size_of(Z_DXF_EDGES_AND_APPROXIMATION);
  EXPECT_EQ(size_of(Z_DEFAULT), edges);
  EXPECT_GT(edges, 0);
  EXPECT_GT(approximation, 0);
  EXPECT_GT(both, edges);
  EXPECT_GT(both, approximation);
  EXPECT_NE(edges, approximation);
  EXPECT_TRUE(zav_test::Errors().empty());
}

}  // namespace

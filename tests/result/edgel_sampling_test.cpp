/*
 * Checks how pixel values are read from an image at edgel positions and stored in an attribute
 * slot of each edge. A position is mapped back through the set's inverse scales, rounded to the
 * nearest pixel by adding one half and truncating, and answered with 0 when it falls outside the
 * image. SampleEdgelValuesOfEdge handles one edge by live position, SampleEdgelValues the whole
 * set. The images are small and numbered, so a wrong row, column or pixel type shows up as a
 * different value.
 */
#include "result/edgel_sampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zav_platform.h"
#include "tests/result/result_fixtures.h"

namespace {

// A 6 x 4 image whose pixel (column c, row r) holds 10 r + c, in the given type.
template <typename T>
ZavId NumberedImage(int64_t type) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 6, 4, type, ZAV_ATTR_PROC, nullptr);
  // T has to match the pixel type of the buffer, because the pixels are handed over as plain
  // memory in row order.
  std::vector<T> pixels;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) pixels.push_back(static_cast<T>(10 * r + c));
  ZavBufferPut2d(image, 0, 0, 6, 4, pixels.data());
  return image;
}

std::vector<double> SampledSlot(EdgeSet& set, uint64_t image, std::initializer_list<EdgePoint> points, uint32_t put,
                                double scale = 1.0) {
  // The scales are set before the edge is made, since a new edge takes their reciprocals as its
  // own.
  set.inverse_scale_x = scale;
  set.inverse_scale_y = scale;
  EdgeRecord& edge = AddEdge(set, points);
  edge.put = put;
  // The edge just added is the last live one, so its position is the count minus one; that lets
  // several calls share one set.
  SampleEdgelValuesOfEdge(set, kAttributeSlotMagnitude, image, GetLiveEdgeCount(set) - 1);
  return edge.attributes->slots[kAttributeSlotMagnitude];
}

TEST(EdgelSampling, NearestPixelAndTheBoundsOfEveryEdge) {
  // The pixel value names its place, so 33 can come only from column 3, row 3. The positions
  // further down include 1e300, which no 64-bit integer can hold, so the bounds have to hold for
  // values that cannot be converted.
  const ZavId image = NumberedImage<uint8_t>(ZAV_8U);
  const auto id = static_cast<uint64_t>(image);
  EdgeSet set;
  // Extracted at scale 1: (3.49, 2.5) reads column 3, row 3 = 33.
  EXPECT_EQ(SampledSlot(set, id, {{3.49, 2.5}, {0.0, 0.0}}, kEdgeExtracted), (std::vector<double>{33.0, 0.0}));
  // Put: (-1.2, 0) truncates -0.7 to column 0; (-1.6, 0) lies outside; (5.5, 0) maps to
  // column 6 = width, outside; (5.4, 0) reads column 5.
  EXPECT_EQ(SampledSlot(set, id, {{-1.2, 0.0}, {-1.6, 0.0}, {5.5, 0.0}, {5.4, 1.0}}, kEdgePutByUser),
            (std::vector<double>{0.0, 0.0, 0.0, 15.0}));
  // An extracted edge outside the image (a restored result) is bounded as well.
  EXPECT_EQ(SampledSlot(set, id, {{6.0, 1.0}, {1.0, 4.0}, {-3.0, 0.0}, {1e300, 1.0}}, kEdgeExtracted),
            (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
  ZavBufferFree(image);
}

TEST(EdgelSampling, ScaledEdgesMapBackToTheImage) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 16, 8, ZAV_16U, ZAV_ATTR_PROC, nullptr);
  // Every other pixel is 0, so a mapping that is off by one column or row gives 0 instead of 4321.
  std::vector<uint16_t> pixels(16 * 8, 0);
  pixels[5 * 16 + 11] = 4321;  // column trunc((20.5 - 0.5) / 2 + 1) = 11, row trunc((8.5 - 0.5) / 2 + 1) = 5
  ZavBufferPut2d(image, 0, 0, 16, 8, pixels.data());
  EdgeSet set;
  EXPECT_EQ(SampledSlot(set, static_cast<uint64_t>(image), {{20.5, 8.5}}, kEdgeExtracted, 2.0),
            (std::vector<double>{4321.0}));
  ZavBufferFree(image);
}

// A 2 x 1 image of the type holding the two pixels.
ZavId TwoPixels(int64_t type, const void* pixels) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 2, 1, type, ZAV_ATTR_PROC, nullptr);
  ZavBufferPut2d(image, 0, 0, 2, 1, pixels);
  return image;
}

TEST(EdgelSampling, EveryPixelTypeAndTheWholeSet) {
  // The second pixel of each type is chosen to expose a wrong reading: -5 read as unsigned gives
  // 251, 251 read as signed gives -5, -30000 read as unsigned gives 35536, and 0.25 would be lost
  // in an integer.
  const int8_t s8_pixels[2] = {0, -5};
  const uint8_t u8_pixels[2] = {0, 251};
  const int16_t s16_pixels[2] = {0, -30000};
  const float f32_pixels[2] = {0.0f, 0.25f};
  const ZavId s8 = TwoPixels(ZAV_8S, s8_pixels);
  const ZavId u8 = TwoPixels(ZAV_8U, u8_pixels);
  const ZavId s16 = TwoPixels(ZAV_16S, s16_pixels);
  const ZavId f32 = TwoPixels(ZAV_32F, f32_pixels);
  // No pixels are put into this one, because it serves below as the type that is not sampled.
  const ZavId s32 = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 2, 1, 32 | ZAV_SIGNED, ZAV_ATTR_PROC, nullptr);
  const struct {
    ZavId image;
    double expected;
  } cases[] = {{s8, -5.0}, {u8, 251.0}, {s16, -30000.0}, {f32, 0.25}};
  for (const auto& c : cases) {
    EdgeSet set;
    AddEdge(set, {{1.0, 0.0}});
    // The second point reads column trunc(1.2 + 0.5) = 1 and row trunc(0.3 + 0.5) = 0, the pixel
    // with the expected value.
    AddEdge(set, {{0.0, 0.0}, {1.2, 0.3}});
    AddEdge(set, {});
    SampleEdgelValues(set, kAttributeSlotAngle, static_cast<uint64_t>(c.image));
    // The slot's content tag is the slot's own number once it has been sampled.
    EXPECT_EQ(set.attribute_slot_contents[kAttributeSlotAngle], kAttributeSlotAngle);
    EXPECT_EQ(GetLiveEdge(set.pool, 0).attributes->slots[2], (std::vector<double>{c.expected}));
    EXPECT_EQ(GetLiveEdge(set.pool, 1).attributes->slots[2], (std::vector<double>{0.0, c.expected}));
    EXPECT_TRUE(GetLiveEdge(set.pool, 2).attributes->slots[2].empty()) << "no edgel, no value";
  }
  // Another pixel type tags the slot and samples nothing.
  EdgeSet set;
  AddEdge(set, {{1.0, 0.0}});
  SampleEdgelValues(set, kAttributeSlotAngle, static_cast<uint64_t>(s32));
  EXPECT_EQ(set.attribute_slot_contents[kAttributeSlotAngle], kAttributeSlotAngle);
  // No attribute holder is made in this case, unlike the edge without edgels above, which gets a
  // holder with an empty slot. Code that reads the slot must therefore check for the holder and
  // not rely on the tag.
  EXPECT_FALSE(GetLiveEdge(set.pool, 0).attributes);
  for (ZavId image : {s8, u8, s16, f32, s32}) ZavBufferFree(image);
}

}  // namespace

// Source and derivative preparation: every accepted source type converted with its
// value offset and scale (worked out by hand), the resize floor, and the clean-up of
// every way out.
#include "context/image_preparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/testing/zav_test_control.h"
#include "tests/context/pipeline_test_support.h"

namespace {

// One row of the conversion table: the source image to build, the border settings the engine
// holds, and what the conversion must give. The rows feed ConversionTest, so a new source type or
// range needs only a new row, with a name that stays unique after its punctuation is replaced.
struct ConversionCase {
  const char* name;
  int64_t type;
  int64_t bands;
  // The bands follow one another, so with 2 bands {0, 1023, 0, 200} is a first band of 0 and 1023
  // and a second band of 0 and 200.
  std::vector<double> pixels;  // w = pixels / bands, h = 1
  int64_t border_mode;
  // A constant border counts as part of the value range. With 8-bit data up to 255 a border of 510
  // halves the scale, and with signed data from 0 a border of -20 raises the offset to 20.
  double border_value;
  bool conversion;
  // True when the conversion must answer the source identifier itself, not a new buffer. This also
  // tells the test whether there is a second image to free.
  bool same_image;
  std::vector<double> expected;  // the converted pixels
  // Added to a source value before scaling. Signed bands spanning -50 to 100 get offset 50 and
  // scale 255 / 150 = 1.7, so 0 becomes 85 and 100 becomes 255.
  double offset;
  // The scale can differ from 1 although the pixels stay as they are: the 8-bit row with border
  // 510 returns its source untouched and still records 0.5. Shifts appear as powers of two, so
  // -1000..1000 spans 2000 and needs 3 bits, giving 2000 / 8 = 250.
  double scale;
};

constexpr int64_t kConstant = 0x1000060;
constexpr int64_t kReplicate = 0x1000061;

// Each expectation worked out by hand from (v + o) x s and the conversion's rounding.
const ConversionCase kCases[] = {
    {"8-bit as it is", 8, 1, {0, 100, 255}, kReplicate, 0, true, true, {0, 100, 255}, 0, 1},
    {"8-bit, constant border 510", 8, 1, {0, 100, 255}, kConstant, 510, true, true, {0, 100, 255}, 0, 0.5},
    {"1-bit to 0 and 255", 1, 1, {0, 1, 1, 0}, kReplicate, 0, true, false, {0, 255, 255, 0}, 0, 255},
    {"float up to 1020 scaled by 0.25",
     0x48000020,
     1,
     {0, 510, 1020, -4},
     kReplicate,
     0,
     true,
     false,
     {0, 127.5, 255, -1},
     0,
     0.25},
    {"float taken as it is", 0x48000020, 1, {0, 510, 1020}, kReplicate, 0, false, true, {0, 510, 1020}, 0, 1},
    {"float within 255", 0x48000020, 1, {-200, 3.5, 255}, kReplicate, 0, true, true, {-200, 3.5, 255}, 0, 1},
    {"float raised to the border value", 0x48000020, 1, {0, 10}, kConstant, -1000, true, false, {0, 2.55}, 0, 0.255},
    {"8-bit signed plus 128", 0x8000008, 1, {-128, 0, 127}, kReplicate, 0, true, false, {0, 128, 255}, 128, 1},
    {"16-bit maximum 4095 shifted by 4", 16, 1, {0, 16, 4095}, kReplicate, 0, true, false, {0, 1, 255}, 0, 1.0 / 16},
    {"16-bit maximum 255 copied", 16, 1, {0, 7, 255}, kReplicate, 0, true, false, {0, 7, 255}, 0, 1},
    {"16-bit all zero copied", 16, 1, {0, 0}, kReplicate, 0, true, false, {0, 0}, 0, 1},
    {"32-bit maximum 65535 shifted by 8", 32, 1, {256, 65535}, kReplicate, 0, true, false, {1, 255}, 0, 1.0 / 256},
    {"16-bit unsigned bands shifted by the largest maximum",
     16,
     2,
     {0, 1023, 0, 200},
     kReplicate,
     0,
     true,
     false,
     {0, 255, 0, 50},
     0,
     0.25},
    {"signed uniform -100..100 offset by 100",
     0x8000010,
     1,
     {-100, 0, 100},
     kReplicate,
     0,
     true,
     false,
     {0, 100, 200},
     100,
     1},
    {"signed uniform -1000..1000 offset and shifted by 3",
     0x8000010,
     1,
     {-1000, 0, 1000},
     kReplicate,
     0,
     true,
     false,
     {0, 125, 250},
     1000,
     0.125},
    {"signed uniform 0..1000 shifted by 2",
     0x8000010,
     1,
     {0, 500, 1000},
     kReplicate,
     0,
     true,
     false,
     {0, 125, 250},
     0,
     0.25},
    {"signed uniform 10..300 lowered and shifted by 1",
     0x8000010,
     1,
     {10, 300, 110},
     kReplicate,
     0,
     true,
     false,
     {0, 145, 50},
     -10,
     0.5},
    {"signed uniform 5..200 copied", 0x8000010, 1, {5, 200}, kReplicate, 0, true, false, {5, 200}, 0, 1},
    {"signed bands of different ranges stretched",
     0x8000010,
     2,
     {0, 100, -50, 50},
     kReplicate,
     0,
     true,
     false,
     {85, 255, 0, 170},
     50,
     1.7},
    {"32-bit signed uniform, border below the minimum",
     0x8000020,
     1,
     {0, 100},
     kConstant,
     -20,
     true,
     false,
     {20, 120},
     20,
     1},
};

class ConversionTest : public PlatformFixture<::testing::TestWithParam<ConversionCase>> {};

// Builds the row's image, converts it once, and checks the identity, type, pixels and the offset
// and scale left on the engine.
TEST_P(ConversionTest, ConvertsWithTheOffsetAndScaleOfItsType) {
  const ConversionCase& c = GetParam();
  auto context = MakeSobelContext();
  // The border settings must be in place before the conversion, which reads them when it works out
  // the range.
  context->engine->border_mode = c.border_mode;
  context->engine->border_value = c.border_value;
  const int64_t w = static_cast<int64_t>(c.pixels.size()) / c.bands;
  const uint64_t source = MakeImage(w, 1, c.type, c.pixels, c.bands);
  const uint64_t converted = ConvertSourceImage(*context, source, c.conversion);
  ASSERT_NE(0u, converted);
  EXPECT_EQ(c.same_image, converted == source);
  if (!c.same_image) {
    // A new image is 8-bit unsigned for every integer source type in the table, while a float
    // source stays float and is only rescaled.
    const int64_t expected_type = c.type == 0x48000020 ? 0x48000020 : 8;
    EXPECT_EQ(expected_type, InquireBuffer(converted, ZAV_BUFFER_TYPE));
  }
  const std::vector<double> pixels = ReadPixels(converted);
  ASSERT_EQ(c.expected.size(), pixels.size());
  // The tolerance is for fractional float results such as 10 x 0.255 = 2.55, which single
  // precision cannot hold exactly.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(c.expected[i], pixels[i], 1e-5) << i;
  EXPECT_DOUBLE_EQ(c.offset, context->engine->value_offset);
  EXPECT_DOUBLE_EQ(c.scale, context->engine->value_scale);
  // When the source itself came back, both names refer to one buffer, and freeing each would free
  // it twice.
  if (converted != source) FreeImage(converted);
  FreeImage(source);
}

INSTANTIATE_TEST_SUITE_P(SourceTypes, ConversionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "8-bit as it is" becomes 8_bit_as_it_is. The cast to unsigned char
                           // matters because isalnum is undefined for negative char values.
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

class ImagePreparationTest : public PlatformFixture<::testing::Test> {};

TEST_F(ImagePreparationTest, AFailedConversionBufferRecordsStatusTwoAndAnswersNothing) {
  auto context = MakeSobelContext();
  const uint64_t source = MakeImage(2, 1, 1, {0, 1});
  // The first number is how many allocations still succeed and the second how many then fail. It
  // is armed after the source exists, otherwise the source itself would be the allocation that
  // fails.
  zav_test::FailBufferAllocations(0, 1);
  EXPECT_EQ(0u, ConvertSourceImage(*context, source, true));
  EXPECT_EQ(2, context->status);
  FreeImage(source);
}

// Half of 4 would be 2, which is raised to the floor of 3 on both axes. The axes scale
// independently: 2.0 by 1.0 gives 8 x 4. At scale one on both axes the source itself comes back,
// so only the other two results are freed separately.
TEST_F(ImagePreparationTest, ResizeKeepsAtLeastThreePixelsAndUsesTheImageAtScaleOne) {
  auto context = MakeSobelContext();
  const uint64_t source = MakeStepImage(4, 4, 2);
  EXPECT_EQ(source, ResizeSourceImage(*context, source, 1.0, 1.0));
  const uint64_t small = ResizeSourceImage(*context, source, 0.5, 0.5);
  EXPECT_EQ(3, InquireBuffer(small, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(3, InquireBuffer(small, ZAV_BUFFER_SIZE_Y));
  const uint64_t large = ResizeSourceImage(*context, source, 2.0, 1.0);
  EXPECT_EQ(8, InquireBuffer(large, ZAV_BUFFER_SIZE_X));
  EXPECT_EQ(4, InquireBuffer(large, ZAV_BUFFER_SIZE_Y));
  FreeImage(small);
  FreeImage(large);
  FreeImage(source);
}

// Any positive scale is accepted; one so large that no image size holds the resized image
// gets no work image (instead of an undefined size conversion) and the calculation fails.
TEST_F(ImagePreparationTest, ScaleBeyondEveryImageSizeGivesNoWorkImage) {
  auto context = MakeSobelContext();
  const uint64_t source = MakeStepImage(4, 4, 2);
  // Taken after the source is made, so an equal count later means that neither the direct calls
  // nor the whole calculation left a buffer behind.
  const int64_t before = zav_test::LiveBufferCount();
  EXPECT_EQ(0u, ResizeSourceImage(*context, source, 1e300, 1.0));
  EXPECT_EQ(0u, ResizeSourceImage(*context, source, 1.0, std::numeric_limits<double>::infinity()));
  EXPECT_EQ(before, zav_test::LiveBufferCount());
  context->scale_x = context->scale_y = 1e300;
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  // The calculation answers 8 while the context records status 2, the same pair as for a failed
  // buffer allocation.
  EXPECT_EQ(8, CalculateFromSource(*context, source, result, true));
  EXPECT_EQ(2, context->status);
  EXPECT_EQ(before, zav_test::LiveBufferCount());
  FreeImage(source);
}

// The largest magnitude sets the factor: 2048 needs 1024 / 2048 = 0.5, which takes 512 to 256. A
// magnitude of exactly 1024 is still in range and returns the same image, as does any image when
// conversion is off. A missing derivative, 0, stays 0.
TEST_F(ImagePreparationTest, DerivativesBeyond1024AreScaledIntoRangeEachOnItsOwn) {
  auto context = MakeSobelContext();
  const uint64_t large = MakeImage(2, 1, 0x48000020, {-2048, 512});
  const uint64_t inside = MakeImage(2, 1, 0x8000010, {-1000, 1024});
  const uint64_t scaled = ConvertDerivativeImage(*context, large, true);
  ASSERT_NE(large, scaled);
  EXPECT_EQ((std::vector<double>{-1024, 256}), ReadPixels(scaled));
  EXPECT_EQ(inside, ConvertDerivativeImage(*context, inside, true));
  EXPECT_EQ(large, ConvertDerivativeImage(*context, large, false));
  EXPECT_EQ(0u, ConvertDerivativeImage(*context, 0, true));
  FreeImage(scaled);
  FreeImage(large);
  FreeImage(inside);
}

TEST_F(ImagePreparationTest, AFailedWorkImageRestoresTheContextMaskAndLeavesNoBuffer) {
  auto context = MakeSobelContext();
  context->scale_x = context->scale_y = 0.5;
  // Keeping the magnitude makes the run allocate one more image after the resized source and mask,
  // which is the allocation chosen to fail below.
  ContourEngine(*context).images[kContourMagnitude].keep = true;
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = kDisableValue;
  const uint64_t source = MakeStepImage(32, 32, 16);
  const uint64_t mask_image = MakeImage(32, 32, 8, std::vector<double>(32 * 32, 1.0));
  uint64_t mask = mask_image;
  ASSERT_EQ(0, AccessContextMask(*context, &mask, 128));
  // The engine's own mask identifier is remembered here, since at half scale the run works with a
  // resized mask and must put this one back even when it fails.
  const uint64_t context_mask = context->engine->mask_buffer;
  ASSERT_NE(0u, context_mask);
  // The baseline includes the source and the mask, so it has to be read after both are set up and
  // before the failure is armed.
  const int64_t live = zav_test::LiveBufferCount();
  // The resized source and the resized mask succeed; the kept magnitude image fails.
  zav_test::FailBufferAllocations(2, 1);
  EXPECT_EQ(8, CalculateFromSource(*context, source, result, true));
  EXPECT_EQ(2, context->status);
  EXPECT_EQ(context_mask, context->engine->mask_buffer);
  EXPECT_EQ(live, zav_test::LiveBufferCount());
  FreeImage(source);
  FreeImage(mask_image);
}

TEST_F(ImagePreparationTest, HalfScaleFindsTheStepOnTheSourceGrid) {
  auto context = MakeSobelContext();
  context->scale_x = context->scale_y = 0.5;
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = kDisableValue;
  const uint64_t source = MakeStepImage(64, 64, 32);
  ASSERT_EQ(0, CalculateFromSource(*context, source, result, true));
  // Must stop the test when no edge was found, because edge 0 is read below.
  ASSERT_GT(LiveEdges(result), 0);
  // The result keeps the factor from the work grid back to the source grid, 1 / 0.5 = 2.
  EXPECT_EQ(2.0, result.edge_set->inverse_scale_x);
  // The step lies between columns 31 and 32, hence 31.5. One work pixel covers two source pixels,
  // so the tolerance is a single work pixel.
  for (const EdgePoint& p : GetLiveEdge(result.edge_set->pool, 0).pixel_edgels) EXPECT_NEAR(31.5, p.x, 2.0);
  FreeImage(source);
}

TEST_F(ImagePreparationTest, DerivativeStageRunsInFullWithTheGivenImagesAndRestoresTheFilterIndex) {
  auto context = MakeSobelContext();
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = kDisableValue;
  std::vector<double> dx(32 * 32, 0.0);
  // Only column 16 carries an X derivative, in every row, and the Y derivative is zero throughout.
  // That makes one vertical ridge of magnitude 800, below the 1024 limit, so its values need no
  // rescaling.
  for (int64_t y = 0; y < 32; ++y) dx[static_cast<size_t>(y * 32 + 16)] = 800.0;
  const uint64_t x = MakeImage(32, 32, 0x8000010, dx);
  const uint64_t y = MakeImage(32, 32, 0x8000010, std::vector<double>(32 * 32, 0.0));
  context->engine->run_scope = 1;  // as a previous run with an unset user threshold left it
  context->engine->image_stage = 0;
  ASSERT_EQ(0, CalculateFromDerivatives(*context, x, y, 0, result, true));
  // Index 4 is the Sobel filter the context was made with; the derivative run must not leave
  // another index behind.
  EXPECT_EQ(4, context->engine->filter_index);
  EXPECT_GT(LiveEdges(result), 0);
  FreeImage(x);
  FreeImage(y);
}

// Kind 5 is neither contour nor crest. The refusal comes back both as the return value and as the
// context status, unlike a failed buffer, which returns 8 and records 2.
TEST_F(ImagePreparationTest, ContextOfNeitherKindRecordsStatusThree) {
  EdgeContext context(ZAV_DEFAULT_SYSTEM, 5);
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = kDisableValue;
  EXPECT_EQ(3, CalculateFromDerivatives(context, 0, 0, 0, result, true));
  EXPECT_EQ(3, context.status);
}

}  // namespace

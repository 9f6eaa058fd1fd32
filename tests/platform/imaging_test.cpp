// Image-processing stand-in: each operation against values worked out by hand or by a plain
// double-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/imaging/zav_imaging.h"
#include "platform/testing/zav_test_control.h"

namespace {

// Fixture that owns the buffers of a test: Make records every buffer it creates, and TearDown
// frees them all and then expects no live buffer. A test that allocates a buffer directly must
// free it itself, or that count fails.
class Imaging : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override {
    // The recorded buffers must go first, so that anything still counted below was left by the
    // test or by an operation.
    for (ZavId id : buffers_) ZavBufferFree(id);
    EXPECT_EQ(zav_test::LiveBufferCount(), 0);
  }

  // T must have the width of the buffer type, because the pixels are passed as raw memory. They
  // are given as whole band planes, w * h * bands values in all; an empty vector skips the
  // writing, which is how destinations are made.
  template <typename T>
  ZavId Make(int64_t w, int64_t h, int64_t type, const std::vector<T>& pixels, int64_t bands = 1) {
    const ZavId id = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, w, h, type, ZAV_ATTR_PROC, nullptr);
    if (!pixels.empty()) ZavBufferPutBlock(id, pixels.data(), 0, ZAV_ALL_BANDS);
    buffers_.push_back(id);
    return id;
  }

  // Reads all bands in one block, plane after plane, the same layout Make takes. T must again
  // match the buffer's sample width, since the array is sized in elements of T.
  template <typename T>
  static std::vector<T> Pixels(ZavId id) {
    const int64_t n = ZavBufferInquire(id, ZAV_BUFFER_SIZE_X, nullptr) *
                      ZavBufferInquire(id, ZAV_BUFFER_SIZE_Y, nullptr) *
                      ZavBufferInquire(id, ZAV_BUFFER_BANDS, nullptr);
    std::vector<T> out(static_cast<size_t>(n));
    ZavBufferGetBlock(id, out.data(), 0, ZAV_ALL_BANDS);
    return out;
  }

  // Arithmetic operands are doubles that may be a constant or an image, so an image's id has to be
  // passed as a double.
  static double Id(ZavId id) { return static_cast<double>(id); }

  // Ids in order of creation, each freed once in TearDown; a test must not free them itself.
  std::vector<ZavId> buffers_;
};

TEST_F(Imaging, StatisticsGiveMinimumAndMaximumOverAllBands) {
  // The minimum -3 lies in the first band and the maximum 100 in the second, so looking at one
  // band alone would give a wrong answer.
  const ZavId image = Make<int16_t>(2, 2, ZAV_16S, {5, -3, 7, 2, 100, 0, 1, 1}, 2);
  const ZavId ints = ZavImAllocStatistics(ZAV_DEFAULT_SYSTEM, 2, ZAV_STAT_INTEGER, nullptr);
  const ZavId floats = ZavImAllocStatistics(ZAV_DEFAULT_SYSTEM, 2, ZAV_STAT_FLOAT, nullptr);
  // The result width decides what the values are read into: int32_t for the integer kind, double
  // for the float kind.
  EXPECT_EQ(ZavBufferInquire(ints, ZAV_BUFFER_BIT_DEPTH, nullptr), 32);
  EXPECT_EQ(ZavBufferInquire(floats, ZAV_BUFFER_BIT_DEPTH, nullptr), 64);
  ZavImStatistics(image, ints, ZAV_STAT_MIN_MAX);
  int32_t iv[2] = {};
  // The pair comes back with the minimum first and the maximum second.
  ZavImGetStatistics(ints, 0, iv);
  EXPECT_EQ(iv[0], -3);
  EXPECT_EQ(iv[1], 100);
  const ZavId f = Make<float>(3, 1, ZAV_32F, {0.5f, -1.25f, 3.0f});
  ZavImStatistics(f, floats, ZAV_STAT_MIN_MAX);
  double dv[2] = {};
  ZavImGetStatistics(floats, 0, dv);
  EXPECT_EQ(dv[0], -1.25);
  EXPECT_EQ(dv[1], 3.0);
  // Asked for alone, the maximum lands in the first place, where the minimum stood before.
  ZavImStatistics(image, ints, ZAV_STAT_MAX);
  ZavImGetStatistics(ints, 0, iv);
  EXPECT_EQ(iv[0], 100);
  ZavImFreeStatistics(ints);
  ZavImFreeStatistics(floats);
  // A freed result is no longer an object, so its type reads as 0.
  EXPECT_EQ(ZavObjectInquire(ints, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
}

// Results are rounded and limited to the destination's range instead of wrapping.
TEST_F(Imaging, ArithmeticStoresWithTheConvertingRule) {
  struct Case {
    int64_t operation;
    double second;  // constant, or NaN for the second image
    std::vector<int16_t> expected;
  };
  const std::vector<int16_t> a = {10, -20, 30000, 7};
  const std::vector<int16_t> b = {3, 5, 10000, -7};
  // NaN marks a case that takes the second image. It never equals itself, so it has to be
  // recognised with isnan and not by comparison.
  const double image = NAN;
  // 30000 + 10000 and 30000 * 1.5 both pass 32767 and stop there. The mask case returns the whole
  // source because the second image has no zero pixel.
  const Case cases[] = {
      {ZAV_ARITH_ADD, image, {13, -15, 32767, 0}},           {ZAV_ARITH_SUB, image, {7, -25, 20000, 14}},
      {ZAV_ARITH_ADD_CONST, 128.0, {138, 108, 30128, 135}},  {ZAV_ARITH_SUB_CONST, 20.0, {-10, -40, 29980, -13}},
      {ZAV_ARITH_MULT_CONST, 1.5, {15, -30, 32767, 11}},  // 10.5 rounds away from zero
      {ZAV_ARITH_DIV_CONST, 8.0, {1, -3, 3750, 1}},       // -2.5 -> -3, 0.875 -> 1
      {ZAV_ARITH_AND, image, {2, 4, 30000 & 10000, 7 & -7}}, {ZAV_ARITH_OR, image, {11, -19, 30000 | 10000, 7 | -7}},
      {ZAV_ARITH_NOT, 0.0, {~10, ~-20, ~30000, ~7}},         {ZAV_ARITH_MASK, image, {10, -20, 30000, 7}},
  };
  const ZavId src = Make(2, 2, ZAV_16S, a);
  const ZavId second = Make(2, 2, ZAV_16S, b);
  for (const Case& c : cases) {
    // A new destination for every operation, so the result of an earlier one cannot satisfy the
    // check.
    const ZavId dst = Make<int16_t>(2, 2, ZAV_16S, {});
    ZavImArith(Id(src), std::isnan(c.second) ? Id(second) : c.second, dst, c.operation);
    EXPECT_EQ(Pixels<int16_t>(dst), c.expected) << "operation " << c.operation;
  }
}

TEST_F(Imaging, ArithmeticIntoAnotherTypeAndMasking) {
  // Signed 8-bit source + 128 into unsigned 8-bit.
  const ZavId s8 = Make<int8_t>(4, 1, ZAV_8S, {-128, -1, 0, 127});
  // The sum must be formed in more than signed 8 bits: 127 + 128 is 255, which only the
  // destination type can hold.
  const ZavId u8 = Make<uint8_t>(4, 1, ZAV_8U, {});
  ZavImArith(Id(s8), 128.0, u8, ZAV_ARITH_ADD_CONST);
  EXPECT_EQ(Pixels<uint8_t>(u8), (std::vector<uint8_t>{0, 127, 128, 255}));
  // An edgel map AND a drawn mask (0 / 255) keeps the map inside the mask only.
  const ZavId map = Make<uint8_t>(4, 1, ZAV_8U, {65, 1, 129, 0});
  const ZavId mask = Make<uint8_t>(4, 1, ZAV_8U, {255, 0, 255, 255});
  // The map is both operand and destination. 255 has all eight bits set, so 65 & 255 stays 65,
  // while 1 & 0 clears the pixel outside the mask.
  ZavImArith(Id(map), Id(mask), map, ZAV_ARITH_AND);
  EXPECT_EQ(Pixels<uint8_t>(map), (std::vector<uint8_t>{65, 0, 129, 0}));
  // A float map masked by a 1-bit copy.
  const ZavId fmap = Make<float>(3, 1, ZAV_32F, {65.5f, 2.0f, 129.0f});
  const ZavId bits = Make<uint8_t>(3, 1, ZAV_1BIT, {});
  // Copying into one bit keeps only whether a value is non-zero: 200 and 1 both become set, so
  // both of their float pixels survive the masking below.
  ZavBufferCopy(Make<uint8_t>(3, 1, ZAV_8U, {0, 200, 1}), bits);
  ZavImArith(Id(fmap), Id(bits), fmap, ZAV_ARITH_MASK);
  EXPECT_EQ(Pixels<float>(fmap), (std::vector<float>{0.0f, 2.0f, 129.0f}));
  // The complement of an 8-bit unsigned image.
  ZavImArith(Id(mask), 0.0, mask, ZAV_ARITH_NOT);
  EXPECT_EQ(Pixels<uint8_t>(mask), (std::vector<uint8_t>{0, 255, 0, 0}));
  // Unknown operation or operand: reported, destination untouched.
  ZavImArith(Id(mask), 0.0, mask, 77);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
  // 0.5 cannot be an image id, so the first operand is refused although the operation itself is
  // valid.
  ZavImArith(0.5, 0.0, mask, ZAV_ARITH_ADD_CONST);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
  // Still the complement from before, so neither refused call wrote anything.
  EXPECT_EQ(Pixels<uint8_t>(mask), (std::vector<uint8_t>{0, 255, 0, 0}));
}

TEST_F(Imaging, ShiftMovesBitsAndSaturates) {
  const ZavId src = Make<uint8_t>(3, 1, ZAV_8U, {255, 1, 0});
  const ZavId dst = Make<int16_t>(3, 1, ZAV_16S, {});
  // A positive count shifts left: 255 * 128 = 32640 just fits into signed 16 bits.
  ZavImShift(src, dst, 7);
  EXPECT_EQ(Pixels<int16_t>(dst), (std::vector<int16_t>{32640, 128, 0}));
  const ZavId neg = Make<int16_t>(3, 1, ZAV_16S, {-5, 5, -32768});
  // A negative count shifts right and rounds down, so -5 becomes -3 and not -2. The sign is kept,
  // as -32768 giving -16384 shows.
  ZavImShift(neg, neg, -1);
  EXPECT_EQ(Pixels<int16_t>(neg), (std::vector<int16_t>{-3, 2, -16384}));
  // 255 << 4 is 4080 and stops at 255; keeping only the low eight bits would have given 240.
  ZavImShift(src, src, 4);
  EXPECT_EQ(Pixels<uint8_t>(src), (std::vector<uint8_t>{255, 16, 0}));
}

TEST_F(Imaging, ResizeByInterpolation) {
  // Enlarging 2 -> 4 bilinearly with centres aligned: source coordinates -0.25, 0.25, 0.75,
  // 1.25, the edge replicated.
  const ZavId src = Make<float>(2, 1, ZAV_32F, {0.0f, 8.0f});
  const ZavId big = Make<float>(4, 1, ZAV_32F, {});
  // A factor of -1 takes the scale from the two buffer sizes, here 4 / 2. Coordinate 0.25 gives
  // 0.25 * 8 = 2 and 0.75 gives 6; the outer two fall past the pixel centres and take the edge
  // values.
  ZavImResize(src, big, -1.0, -1.0, ZAV_RESIZE_BILINEAR);
  EXPECT_EQ(Pixels<float>(big), (std::vector<float>{0.0f, 2.0f, 6.0f, 8.0f}));
  // Shrinking 4 x 2 -> 2 x 1 by averaging 2 x 2 blocks.
  const ZavId wide = Make<uint8_t>(4, 2, ZAV_8U, {1, 3, 10, 20, 5, 7, 30, 41});
  const ZavId small = Make<uint8_t>(2, 1, ZAV_8U, {});
  // The blocks take two columns from both rows: (1 + 3 + 5 + 7) / 4 = 4 and (10 + 20 + 30 + 41) /
  // 4 = 25.25.
  ZavImResize(wide, small, -1.0, -1.0, ZAV_RESIZE_AVERAGE);
  EXPECT_EQ(Pixels<uint8_t>(small), (std::vector<uint8_t>{4, 25}));  // 4.0 and 25.25
  // Nearest pixel for any other interpolation: source centres (0.5, 0.5) and (2.5, 0.5)
  // round up to pixels (1, 1) and (3, 1).
  ZavImResize(wide, small, -1.0, -1.0, 0);
  EXPECT_EQ(Pixels<uint8_t>(small), (std::vector<uint8_t>{7, 41}));
  // An explicit factor writes only the destination pixels the scaled source covers.
  const ZavId line = Make<float>(4, 1, ZAV_32F, {-1.0f, -1.0f, -1.0f, -1.0f});
  // Two pixels scaled by 1.5 cover three. Their centres map back to 0.33, 1 and 1.67, so they take
  // pixels 0, 1 and 1; the fourth keeps its -1.
  ZavImResize(src, line, 1.5, 1.0, 0);
  EXPECT_EQ(Pixels<float>(line), (std::vector<float>{0.0f, 8.0f, 8.0f, -1.0f}));
  // A width scaled by 1e300 fits no integer, so the factor is reported as a bad argument.
  ZavImResize(src, line, 1e300, 1.0, 0);
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
}

TEST_F(Imaging, MaskDrawingKeepsThePixelsThatDifferFromTheValue) {
  // Two bands, one after the other. The last pixel is 0 in the first band and 9 in the second, so
  // it is set only because any band that differs is enough.
  const ZavId src = Make<int16_t>(4, 1, ZAV_16S, {0, 3, -1, 0, 0, 0, 0, 9}, 2);
  const ZavId mask = Make<uint8_t>(4, 1, ZAV_8U, {});
  ZavImDrawMask(src, mask, ZAV_MASK_NON_ZERO, 0.0);
  EXPECT_EQ(Pixels<uint8_t>(mask), (std::vector<uint8_t>{0, 255, 255, 255}));
}

TEST_F(Imaging, ClipReplacesValuesOutsideTheBounds) {
  const ZavId img = Make<int16_t>(4, 1, ZAV_16S, {-2000, -1023, 1024, 5});
  // The first pair holds the limits and the second the values written below and above them. -1023
  // lies on the lower limit and counts as inside.
  ZavImClip(img, img, ZAV_CLIP_OUT_RANGE, -1023.0, 1023.0, -1023.0, 1023.0);
  EXPECT_EQ(Pixels<int16_t>(img), (std::vector<int16_t>{-1023, -1023, 1023, 5}));
  const ZavId f = Make<float>(2, 1, ZAV_32F, {-5.0f, 5.0f});
  // One-sided conditions work with the first limit and the first written value; the zeros fill the
  // places of the second ones.
  ZavImClip(f, f, ZAV_CLIP_GREATER, 1.0, 0.0, 9.0, 0.0);
  EXPECT_EQ(Pixels<float>(f), (std::vector<float>{-5.0f, 9.0f}));
  ZavImClip(f, f, ZAV_CLIP_LESS, -4.0, 0.0, 2.0, 0.0);
  EXPECT_EQ(Pixels<float>(f), (std::vector<float>{2.0f, 9.0f}));
  const ZavId u = Make<uint8_t>(4, 1, ZAV_8U, {7, 254, 7, 0});
  ZavImClip(u, u, ZAV_CLIP_EQUAL, 7.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(Pixels<uint8_t>(u), (std::vector<uint8_t>{0, 254, 0, 0}));
}

// Binarisation by every condition, into 8-bit and one-bit destinations.
TEST_F(Imaging, BinarizationWritesTheLargestValueWhereTheConditionHolds) {
  const ZavId src = Make<int16_t>(5, 1, ZAV_16S, {-3, 0, 2, 5, 9});
  const ZavId out = Make<uint8_t>(5, 1, ZAV_8U, {});
  // Allocated directly and so not recorded by the fixture; it is freed further down, before the
  // live buffer count.
  const ZavId bit = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 5, 1, ZAV_1BIT, ZAV_ATTR_PROC, nullptr);
  struct Case {
    int64_t condition;
    // Only the two range conditions use both. The others compare with low, and high is left at 0.
    double low, high;
    std::vector<uint8_t> expected;
  };
  // Both ends belong to the range: 0 and 5 are set for the inside condition and clear for the
  // outside one.
  const std::vector<Case> cases = {{ZAV_COND_IN_RANGE, 0, 5, {0, 255, 255, 255, 0}},
                                   {ZAV_COND_OUT_RANGE, 0, 5, {255, 0, 0, 0, 255}},
                                   {ZAV_COND_EQUAL, 2, 0, {0, 0, 255, 0, 0}},
                                   {ZAV_COND_NOT_EQUAL, 2, 0, {255, 255, 0, 255, 255}},
                                   {ZAV_COND_GREATER, 0, 0, {0, 0, 255, 255, 255}},
                                   {ZAV_COND_LESS, 0, 0, {255, 0, 0, 0, 0}},
                                   {ZAV_COND_GREATER_OR_EQUAL, 2, 0, {0, 0, 255, 255, 255}},
                                   {ZAV_COND_LESS_OR_EQUAL, 2, 0, {255, 255, 255, 0, 0}}};
  for (const Case& c : cases) {
    ZavImBinarize(src, out, c.condition, c.low, c.high);
    EXPECT_EQ(Pixels<uint8_t>(out), c.expected) << c.condition;
  }
  // The largest value of a one-bit image is 1, where the 8-bit destination holds 255.
  ZavImBinarize(src, bit, ZAV_COND_GREATER, 0, 0);
  uint8_t bits[5] = {};
  // Each pixel of the one-bit image comes back in a byte of its own, hence an array of five.
  ZavBufferGet2d(bit, 0, 0, 5, 1, bits);
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 5), (std::vector<uint8_t>{0, 0, 1, 1, 1}));
  ZavBufferFree(bit);
  // No condition has the number 9. The check only wants some error to be reported, not a
  // particular code.
  ZavImBinarize(src, out, 9, 0, 0);
  EXPECT_NE(ZavGetLastError(nullptr), 0);
}

// A 3 x 3 element of ones with a constant 0 border: dilation grows a pixel to a square,
// erosion takes the square back to its centre and eats an edge-touching square from outside.
TEST_F(Imaging, MorphologyGrowsAndShrinksByTheElement) {
  const int w = 6, h = 5;
  std::vector<uint8_t> one(static_cast<size_t>(w * h), 0);
  // The single pixel sits at (2, 2), far enough from every edge for the first dilation to fit
  // whole.
  one[2 * w + 2] = 200;
  const ZavId src = Make<uint8_t>(w, h, ZAV_8U, one);
  const ZavId grown = Make<uint8_t>(w, h, ZAV_8U, {});
  const ZavId shrunk = Make<uint8_t>(w, h, ZAV_8U, {});
  const ZavId element = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 3, ZAV_32S, 0x8000000, nullptr);
  // The ones only say which neighbours take part and are not added to the pixels: the dilated
  // square stays at 200, not 201.
  ZavBufferClear(element, 1.0);
  // The border settings belong to the element and not to the call, so they must be in place before
  // the first operation and hold for all of them.
  ZavBufferControl(element, ZAV_KERNEL_BORDER_MODE, ZAV_BORDER_CONSTANT);
  ZavBufferControl(element, ZAV_KERNEL_BORDER_VALUE, 0.0);
  ZavImMorphology(src, grown, element, ZAV_MORPH_DILATE, 1, ZAV_MORPH_GREYSCALE);
  // One step reaches one pixel in every direction, so (2, 2) grows to rows and columns 1 to 3.
  std::vector<uint8_t> square(static_cast<size_t>(w * h), 0);
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) square[static_cast<size_t>(y * w + x)] = 200;
  EXPECT_EQ(Pixels<uint8_t>(grown), square);
  ZavImMorphology(grown, shrunk, element, ZAV_MORPH_ERODE, 1, ZAV_MORPH_GREYSCALE);
  EXPECT_EQ(Pixels<uint8_t>(shrunk), one);
  // Two iterations of dilation: a 5 x 5 square clipped to the image.
  ZavImMorphology(src, grown, element, ZAV_MORPH_DILATE, 2, ZAV_MORPH_GREYSCALE);
  // Two steps reach rows and columns 0 to 4. That fills all five rows and leaves only column 5 of
  // the six empty.
  std::vector<uint8_t> big(static_cast<size_t>(w * h), 0);
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x) big[static_cast<size_t>(y * w + x)] = 200;
  EXPECT_EQ(Pixels<uint8_t>(grown), big);
  // Touching the edge, the 0 border erodes the square's outer rows and columns.
  ZavImMorphology(grown, shrunk, element, ZAV_MORPH_ERODE, 1, ZAV_MORPH_GREYSCALE);
  // Rows 0 and 4 and column 0 vanish because of the border, column 4 because of the empty column 5
  // inside the image. What is left is rows and columns 1 to 3.
  std::vector<uint8_t> inner(static_cast<size_t>(w * h), 0);
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 3; ++x) inner[static_cast<size_t>(y * w + x)] = 200;
  EXPECT_EQ(Pixels<uint8_t>(shrunk), inner);
  // Allocated directly, so the fixture does not free it.
  ZavBufferFree(element);
}

// AND with a constant and the count of non-zero pixels.
TEST_F(Imaging, AndWithAConstantAndTheNonZeroCount) {
  const ZavId img = Make<uint8_t>(4, 1, ZAV_8U, {0xFF, 0x0F, 0xF0, 0});
  // Bit by bit: 0x0F & 0x3C is 0x0C and 0xF0 & 0x3C is 0x30. The constant travels as a double like
  // any other operand, and the image is its own destination.
  ZavImArith(static_cast<double>(img), 0x3C, img, ZAV_ARITH_AND_CONST);
  EXPECT_EQ(Pixels<uint8_t>(img), (std::vector<uint8_t>{0x3C, 0x0C, 0x30, 0}));
  const ZavId stats = ZavImAllocStatistics(ZAV_DEFAULT_SYSTEM, 1, ZAV_STAT_INTEGER, nullptr);
  ZavImStatistics(img, stats, ZAV_STAT_NON_ZERO);
  // This statistic gives a single 32-bit number, so one integer is enough room.
  int32_t count = 0;
  ZavImGetStatistics(stats, 0, &count);
  EXPECT_EQ(count, 3);
  ZavImFreeStatistics(stats);
}

// Plain model of the convolution with the kernel read as laid out and the edge replicated.
std::vector<double> ConvolveModel(const std::vector<double>& s, int w, int h, const std::vector<double>& k, int kw,
                                  int kh, int cx, int cy, double norm) {
  std::vector<double> out(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0.0;
      for (int j = 0; j < kh; ++j) {
        for (int i = 0; i < kw; ++i) {
          // Cell (cx, cy) of the kernel lies over the output pixel. Positions outside are pulled
          // back to the nearest edge: for x = 0, i = 0 and cx = 1 the column -1 becomes 0.
          const int sx = std::min(std::max(x + i - cx, 0), w - 1);
          const int sy = std::min(std::max(y + j - cy, 0), h - 1);
          // The kernel is not mirrored: its left column multiplies the pixels on the left.
          sum += k[static_cast<size_t>(j * kw + i)] * s[static_cast<size_t>(sy * w + sx)];
        }
      }
      // Divided once after the whole sum, so no rounding builds up from cell to cell.
      out[static_cast<size_t>(y * w + x)] = sum / norm;
    }
  }
  return out;
}

TEST_F(Imaging, ConvolutionHonoursCentreNormalisationAndBorder) {
  const int w = 5;
  const int h = 4;
  std::vector<uint8_t> pixels(w * h);
  std::vector<double> model(w * h);
  // 251 is prime, so the 20 values are all different and a shifted or swapped read would change
  // the result.
  for (int i = 0; i < w * h; ++i) {
    pixels[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37) % 251);
    model[static_cast<size_t>(i)] = pixels[static_cast<size_t>(i)];
  }
  const ZavId src = Make(w, h, ZAV_8U, pixels);
  // A Sobel-like X kernel: -1 0 1 / -2 0 2 / -1 0 1, normalised by 8.
  const std::vector<int16_t> k = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
  const ZavId kernel = Make(3, 3, ZAV_16S, k);
  // The divisor is stored with the kernel, so it applies to every later convolution until it is
  // set again.
  ZavBufferControl(kernel, ZAV_KERNEL_NORMALIZATION, 8.0);
  const ZavId dst = Make<float>(w, h, ZAV_32F, {});
  ZavImConvolve(src, dst, kernel);
  const auto expected = ConvolveModel(model, w, h, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 3, 3, 1, 1, 8.0);
  const auto got = Pixels<float>(dst);
  // Exact comparison works here because the sums are small integers and a division by 8 loses
  // nothing in a float.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<float>(expected[i])) << i;

  // A centre of Z_DEFAULT is the kernel's middle, as an unset one.
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_X, static_cast<double>(Z_DEFAULT));
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_Y, static_cast<double>(Z_DEFAULT));
  ZavImConvolve(src, dst, kernel);
  const auto centred = Pixels<float>(dst);
  for (size_t i = 0; i < centred.size(); ++i) EXPECT_EQ(centred[i], static_cast<float>(expected[i])) << i;

  // Off-centre origin and a constant border: the top-left output sees the border value.
  ZavBufferControl(kernel, ZAV_KERNEL_NORMALIZATION, 1.0);
  // (2, 2) is the last cell of the kernel, so all the others reach up and to the left of the
  // output pixel.
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_X, 2.0);
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_Y, 2.0);
  ZavBufferControl(kernel, ZAV_KERNEL_BORDER_MODE, static_cast<double>(ZAV_BORDER_CONSTANT));
  ZavBufferControl(kernel, ZAV_KERNEL_BORDER_VALUE, 10.0);
  ZavImConvolve(src, dst, kernel);
  // Output (0, 0) = sum k(i, j) s(i - 2, j - 2): only k(2, 2) = 1 hits pixel (0, 0); the rest
  // of the kernel sees 10.
  const double borderSum = (-1 + 1 - 2 + 2 - 1) * 10.0;
  // The whole kernel sums to 0, so the cells without the corner sum to -1 and give -10. The first
  // pixel is 0, which makes the expected output -10.
  EXPECT_EQ(Pixels<float>(dst)[0], static_cast<float>(borderSum + pixels[0]));
}

TEST_F(Imaging, ConvolutionInPlaceReadsTheOriginalSource) {
  const ZavId img = Make<int16_t>(3, 1, ZAV_16S, {1, 2, 4});
  const ZavId kernel = Make<int16_t>(2, 1, ZAV_16S, {1, 1});
  // With the centre on the first cell, each output adds a pixel and its right neighbour. No border
  // is set, so the edge is repeated: 1 + 2 = 3, 2 + 4 = 6, 4 + 4 = 8.
  ZavBufferControl(kernel, ZAV_KERNEL_CENTER_X, 0.0);
  ZavImConvolve(img, img, kernel);
  EXPECT_EQ(Pixels<int16_t>(img), (std::vector<int16_t>{3, 6, 8}));
}

TEST_F(Imaging, MagnitudeAndAngleOfOneBandDerivatives) {
  struct Case {
    int16_t x, y;
  };
  // No gradient at all, the four axis directions, slanted vectors, and a pair large enough to
  // reach the upper limit of both magnitudes.
  const Case cases[] = {{0, 0}, {80, 0},      {0, -80},      {-80, 0}, {0, 80},
                        {3, 4}, {1023, 1023}, {-1023, 1023}, {-7, -2}, {32767, 32767}};
  const int n = static_cast<int>(std::size(cases));
  std::vector<int16_t> xs;
  std::vector<int16_t> ys;
  for (const Case& c : cases) {
    xs.push_back(c.x);
    ys.push_back(c.y);
  }
  const ZavId dx = Make(n, 1, ZAV_16S, xs);
  const ZavId dy = Make(n, 1, ZAV_16S, ys);
  const ZavId norm = Make<uint16_t>(n, 1, ZAV_16U, {});
  const ZavId square = Make<uint16_t>(n, 1, ZAV_16U, {});
  const ZavId angle = Make<uint8_t>(n, 1, ZAV_8U, {});
  const ZavId fangle = Make<float>(n, 1, ZAV_32F, {});
  ZavImMagnitudeAngle(dx, dy, norm, angle, 5, ZAV_GRADIENT_NORM);
  ZavImMagnitudeAngle(dx, dy, square, fangle, 5, ZAV_GRADIENT_SQUARE_NORM);
  const auto gotNorm = Pixels<uint16_t>(norm);
  const auto gotSquare = Pixels<uint16_t>(square);
  const auto gotAngle = Pixels<uint8_t>(angle);
  const auto gotFloatAngle = Pixels<float>(fangle);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) {
    const double x = cases[i].x;
    const double y = cases[i].y;
    // The length is scaled by 16 and rounded. The limit is 32767 although the destination is
    // unsigned and could hold 65535.
    const double normModel = std::min(std::round(16.0 * std::sqrt(x * x + y * y)), 32767.0);
    // The squared length is divided by 64 and cut, not rounded. (1023, 1023) gives 2093058 / 64 =
    // 32704, just below the limit.
    const double squareModel = std::min(std::floor((x * x + y * y) / 64.0), 32767.0);
    // Direction of (x, -y): 0 along +x, 64 toward the row above, full turn.
    double a = std::atan2(-y, x) * 128.0 / pi;
    // Brings the lower half of the circle into 0 to 256. For (-80, 0) the negated y is a negative
    // zero, so atan2 gives -pi, or -128, and this step turns it into 128.
    if (a < 0) a += 256.0;
    EXPECT_EQ(gotNorm[static_cast<size_t>(i)], normModel) << i;
    EXPECT_EQ(gotSquare[static_cast<size_t>(i)], squareModel) << i;
    // An angle that rounds up to 256 is a full turn and has to wrap to 0 in eight bits.
    EXPECT_EQ(gotAngle[static_cast<size_t>(i)], static_cast<int>(std::round(a)) % 256) << i;
    // The float image writes direction 0 as 256, for the +x axis and also for a vector of length
    // zero.
    const double floatModel = (x == 0 && y == 0) || (y == 0 && x > 0) ? 256.0 : a;
    EXPECT_NEAR(gotFloatAngle[static_cast<size_t>(i)], floatModel, 1e-4) << i;
  }
  // Worked by hand: (3, 4) has norm 80, square norm 25 / 64 -> 0; (0, -80) points up: 64.
  EXPECT_EQ(gotNorm[5], 80);
  EXPECT_EQ(gotAngle[2], 64);
  // (0, 80) points to the row below, three quarters of a turn: 192.
  EXPECT_EQ(gotAngle[4], 192);
  EXPECT_EQ(gotFloatAngle[1], 256.0f);
}

TEST_F(Imaging, MagnitudeOnlyOrAngleOnlyWritesOnlyThatImage) {
  const ZavId dx = Make<float>(1, 1, ZAV_32F, {8.0f});
  const ZavId dy = Make<float>(1, 1, ZAV_32F, {-8.0f});
  // -1 can be neither a magnitude nor an angle, so finding it afterwards proves that the image was
  // not written.
  const ZavId mag = Make<float>(1, 1, ZAV_32F, {-1.0f});
  const ZavId ang = Make<float>(1, 1, ZAV_32F, {-1.0f});
  // An id of 0 in place of an output image means that this result is not wanted.
  ZavImMagnitudeAngle(dx, dy, mag, 0, 5, ZAV_GRADIENT_SQUARE_NORM);
  EXPECT_EQ(Pixels<float>(mag)[0], 2.0f);  // (64 + 64) * 0.015625
  EXPECT_EQ(Pixels<float>(ang)[0], -1.0f);
  ZavImMagnitudeAngle(dx, dy, 0, ang, 5, ZAV_GRADIENT_NORM);
  EXPECT_NEAR(Pixels<float>(ang)[0], 32.0f, 1e-5);  // 45 degrees toward the row above
  ZavImMagnitudeAngle(dx, dy, mag, 0, 5, ZAV_GRADIENT_NORM);
  // A float destination keeps the scaled length unrounded, unlike the 16-bit image in the test
  // above.
  EXPECT_EQ(Pixels<float>(mag)[0], static_cast<float>(16.0 * std::sqrt(128.0)));
}

}  // namespace

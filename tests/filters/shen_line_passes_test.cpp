/*
 * Checks the recursive Shen line passes, in fixed point and in float, against hand-worked rows and
 * against a reference model that defines each pass on a single line of samples. The model is
 * applied to rows or columns of a random image, the pass runs on the same pixels through raw
 * pointers and pitches, and the two results must agree exactly. Several tests chain passes through
 * one output buffer, a derivative first and then smoothing in place, so the order of the calls
 * decides what each later comparison sees.
 */
#include "filters/shen_line_passes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/shen_model.h"

namespace {

using test::ModelImage;
using test::Samples;

// Every pass in these tests receives this one default-built set, so the expected numbers are those
// of the default kernels.
const FilterKernelSet kKernels;

// Runs the pass on one row, with the row length serving as both pitches. The coefficient a is the
// pole in units of 1/128, which is why the shift is 7: a = 64 stands for 0.5.
std::vector<std::int16_t> RowDerivative(const std::vector<std::uint8_t>& row, int a) {
  std::vector<std::int16_t> out(row.size());
  ShenRowDerivative(kKernels, row.data(), out.data(), static_cast<std::int64_t>(row.size()), 1,
                    static_cast<std::int64_t>(row.size()), static_cast<std::int64_t>(row.size()), a, 7);
  return out;
}

TEST(ShenRowDerivative, WorkedExamples) {
  // The step of 255 gives 255 x 64 = 16320 on both sides of the edge, and one sample further out
  // 16320 x 64 / 128 = 8160.
  EXPECT_EQ(RowDerivative({0, 0, 255, 255}, 64), (std::vector<std::int16_t>{8160, 16320, 16320, 8160}));
  // The floor in each step makes the response slightly asymmetric.
  EXPECT_EQ(RowDerivative({0, 0, 0, 0, 100, 100, 100, 100}, 100),
            (std::vector<std::int16_t>{4767, 6103, 7812, 10000, 10000, 7813, 6104, 4769}));
}

TEST(ShenRowSmoothing, WorkedExampleWithTheAveragingStep) {
  std::vector<std::int16_t> row{800, 1600, 3200, 6400, 6400, 3200, 1600, 800};
  // The expected row follows from a forward recursion and then a backward one that starts from the
  // last forward value. Forward, with pole 0.5, the row becomes 800, 1200, 2200, 4300, 5350, 4275,
  // 2937, 1868. The last sample is then only normalised, (1868 x 65536 + 2^19) >> 20 = 117,
  // whereas the first has been smoothed twice and ends at 95. That is why a symmetric input gives
  // an asymmetric output.
  ShenRowSmoothing(kKernels, row.data(), row.data(), 8, 1, 8, 8, 64, 7, 65536, 20);
  EXPECT_EQ(row, (std::vector<std::int16_t>{95, 139, 204, 270, 272, 209, 150, 117}));
}

TEST(FloorLog2, HighestSetBit) {
  // Zero has no set bit and must give -1. The last case below needs a 64-bit argument, since a
  // narrower one would lose the upper bits and could not reach 63.
  EXPECT_EQ(FloorLog2(0), -1);
  EXPECT_EQ(FloorLog2(1), 0);
  EXPECT_EQ(FloorLog2(32768), 15);
  EXPECT_EQ(FloorLog2(65535), 15);
  EXPECT_EQ(FloorLog2(33521), 15);
  EXPECT_EQ(FloorLog2(UINT64_MAX), 63);
}

// Checks two ways of writing 1 / (32 b) as multiplier / 2^shift. In the cases listed, the wide
// form keeps a shift of 20 and lets the multiplier grow past 16 bits, while the narrow form picks
// the shift that leaves the multiplier between 2^14 and 2^15, so it fits a signed 16-bit value.
TEST(ShenNormalisation, WideAndNarrowFactors) {
  struct Case {
    float b;
    int a;
    std::int64_t wideM;
    int wideK;
    std::int64_t narrowM;
    int narrowK;
  };
  // For b = 0.6, a is 0.6 x 128 = 76.8 cut to 76. The wide multiplier is 2^20 / 19.2 = 54613.3,
  // cut to 54613, and the narrow one is 2^19 / 19.2 = 27306.7, cut to 27306.
  const Case cases[] = {
      {0.5f, 64, 65536, 20, 16384, 18},
      {0.6f, 76, 54613, 20, 27306, 19},
      {static_cast<float>(0.1353352832366127), 17, 242124, 20, 30265, 17},
      {0.9f, 115, 36408, 20, 18204, 19},
  };
  for (const Case& c : cases) {
    const ShenNormalisationFactors wide = ShenNormalisation(c.b, static_cast<std::uint8_t>(c.a));
    EXPECT_EQ(wide.multiplier, c.wideM) << c.b;
    EXPECT_EQ(wide.shift, c.wideK) << c.b;
    const ShenNormalisationFactors narrow = ShenNarrowNormalisation(c.b);
    EXPECT_EQ(narrow.multiplier, c.narrowM) << c.b;
    EXPECT_EQ(narrow.shift, c.narrowK) << c.b;
    // Both bring z to about z / (32 bmax).
    EXPECT_NEAR(static_cast<double>(wide.multiplier) / (1 << wide.shift), 1.0 / (32.0 * c.b), 1e-5);
    // The tolerance is looser than for the wide form because a smaller shift makes one unit of the
    // multiplier worth more, up to 2^-17 in these cases.
    EXPECT_NEAR(static_cast<double>(narrow.multiplier) / (1 << narrow.shift), 1.0 / (32.0 * c.b), 1e-4);
  }
  // A zero coefficient (no valid pole) still gives defined factors.
  const ShenNormalisationFactors degenerate = ShenNormalisation(0.5f, 0);
  EXPECT_GE(degenerate.shift, 5);
}

// Random 8-bit images in buffers wider than the image, to exercise the pitches.
struct TestImage8 {
  std::int64_t width, height, pitch;
  std::vector<std::uint8_t> pixels;
  TestImage8(std::int64_t w, std::int64_t h, unsigned seed) : width(w), height(h), pitch(w + 3) {
    // Padding is filled with a fixed 0xEE, so a pass that steps by the width instead of the pitch
    // reads these bytes and departs from the model.
    pixels.assign(static_cast<std::size_t>(pitch * h), 0xEE);
    // The C++ standard fixes the output sequence of mt19937 for a given seed, so masking its raw
    // output gives the same image on every platform. A standard distribution would not guarantee
    // that.
    std::mt19937 random(seed);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        pixels[static_cast<std::size_t>(y * pitch + x)] = static_cast<std::uint8_t>(random() & 0xFF);
      }
    }
  }
  // Copies the image area without the padding, so the model works on width x height samples and
  // knows nothing of pitches.
  ModelImage Model() const {
    ModelImage m(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        m.at(x, y) = pixels[static_cast<std::size_t>(y * pitch + x)];
      }
    }
    return m;
  }
};

// Compares exactly, for float output too, so a pass and its model must round alike at every step.
// The pitch counts elements of T, not bytes. ASSERT_EQ leaves only this helper at the first
// mismatch; the calling test carries on with its next pass.
template <typename T>
void ExpectMatchesModel(const std::vector<T>& out, std::int64_t pitch, const ModelImage& model, const char* what) {
  for (std::int64_t y = 0; y < model.height; ++y) {
    for (std::int64_t x = 0; x < model.width; ++x) {
      ASSERT_EQ(static_cast<double>(out[static_cast<std::size_t>(y * pitch + x)]), model.at(x, y))
          << what << " at (" << x << ", " << y << ") of " << model.width << " x " << model.height;
    }
  }
}

struct Size {
  std::int64_t width, height;
};
// 150 columns: the column passes work in blocks of 64 columns, the last one partial.
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 5}, {33, 17}, {150, 9}};
// Poles in units of 1/128, from about 0.13 to 0.99. A value of 128 would be a pole of 1, where the
// recursion no longer decays.
const int kCoefficients[] = {17, 23, 32, 64, 76, 100, 115, 127};

TEST(ShenFixedPointPasses, MatchTheirDefinitionOnRowsAndColumns) {
  unsigned seed = 1;
  for (const Size size : kSizes) {
    for (const int a : kCoefficients) {
      const TestImage8 source(size.width, size.height, seed++);
      const ModelImage model = source.Model();
      // The output pitch differs from the source pitch of width + 3, so exchanging the two
      // arguments would show up.
      const std::int64_t outPitch = size.width + 5;
      std::vector<std::int16_t> out(static_cast<std::size_t>(outPitch * size.height));

      // One line definition serves both directions; ApplyToRows and ApplyToColumns choose which
      // lines it is given.
      const auto derivative = [a](const Samples& line) { return test::ModelDerivative(line, a); };
      ShenRowDerivative(kKernels, source.pixels.data(), out.data(), size.width, size.height, source.pitch, outPitch, a,
                        7);
      ExpectMatchesModel(out, outPitch, test::ApplyToRows(model, derivative), "row derivative");
      ShenColumnDerivative(kKernels, source.pixels.data(), out.data(), size.width, size.height, source.pitch, outPitch,
                           a, 7);
      const ModelImage columnDerivative = test::ApplyToColumns(model, derivative);
      ExpectMatchesModel(out, outPitch, columnDerivative, "column derivative");

      // Smooth the column derivative along the rows with the wide factors,
      // in place, as the Y derivative does.
      const ShenNormalisationFactors f =
          ShenNormalisation(static_cast<float>(a) / 128.0f, static_cast<std::uint8_t>(a));
      const auto smoothing = [a, f](const Samples& line) {
        return test::ModelSmoothing(line, a, static_cast<double>(f.multiplier), f.shift);
      };
      // Here out still holds the column derivative just checked, and this call overwrites it. The
      // expected image is therefore built from columnDerivative, the model's own result, and not
      // from the buffer.
      ShenRowSmoothing(kKernels, out.data(), out.data(), size.width, size.height, outPitch, outPitch, a, 7,
                       f.multiplier, f.shift);
      ExpectMatchesModel(out, outPitch, test::ApplyToRows(columnDerivative, smoothing), "row smoothing");

      // Column smoothing from a separate buffer with the identity factors.
      std::vector<std::int16_t> smoothed(out.size());
      // The in-place smoothing above destroyed the column derivative, so it is computed again as
      // the input of the column smoothing. Multiplier 1 with shift 0 then leaves the bare
      // recursion visible, without any normalisation.
      ShenColumnDerivative(kKernels, source.pixels.data(), out.data(), size.width, size.height, source.pitch, outPitch,
                           a, 7);
      ShenColumnSmoothing(kKernels, out.data(), smoothed.data(), size.width, size.height, outPitch, outPitch, a, 7, 1,
                          0);
      const auto plain = [a](const Samples& line) { return test::ModelSmoothing(line, a, 1.0, 0); };
      ExpectMatchesModel(smoothed, outPitch, test::ApplyToColumns(columnDerivative, plain), "column smoothing");
    }
  }
}

TEST(ShenFixedPointPasses, MixedDerivativeOfSixteenBitSamples) {
  for (const int a : kCoefficients) {
    const std::int64_t width = 6, height = 11, pitch = 8;
    std::vector<std::int16_t> source(static_cast<std::size_t>(pitch * height));
    ModelImage model(width, height);
    std::mt19937 random(static_cast<unsigned>(a));
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        // The remainder is cast to int before 8000 is subtracted, because the generator's result
        // is unsigned and would wrap below zero. Samples lie in -8000 to 8000, so both signs pass
        // through the floor of the shifts.
        const auto v = static_cast<std::int16_t>(static_cast<int>(random() % 16001) - 8000);
        source[static_cast<std::size_t>(y * pitch + x)] = v;
        model.at(x, y) = v;
      }
    }
    std::vector<std::int16_t> out(source.size());
    // The same multiplier and shift are used for every coefficient and handed to the model as
    // well, so this checks the arithmetic of the pass and not the choice of factors.
    ShenColumnDerivative16(kKernels, source.data(), out.data(), width, height, pitch, pitch, a, 7, 36408, 21);
    const auto mixed = [a](const Samples& line) { return test::ModelDerivative(line, a, true, 36408.0, 21); };
    ExpectMatchesModel(out, pitch, test::ApplyToColumns(model, mixed), "mixed derivative");
  }
}

TEST(ShenFixedPointPasses, ConstantAndSingleSampleLines) {
  std::vector<std::uint8_t> constant(12, 201);
  for (const int a : kCoefficients) {
    for (std::int16_t v : RowDerivative(constant, a)) {
      EXPECT_EQ(v, 0);
    }
    std::vector<std::int16_t> column(12);
    // With width 1 and both pitches 1, the twelve contiguous samples are read as a single column.
    ShenColumnDerivative(kKernels, constant.data(), column.data(), 1, 12, 1, 1, a, 7);
    for (std::int16_t v : column) {
      EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(RowDerivative({77}, a), (std::vector<std::int16_t>{0}));

    // With identity factors a constant line must come back unchanged at every coefficient. A
    // negative value is used because flooring an inexact step would pull it down by one.
    std::vector<std::int16_t> flat(10, -1234);
    ShenRowSmoothing(kKernels, flat.data(), flat.data(), 10, 1, 10, 10, a, 7, 1, 0);
    EXPECT_EQ(flat, std::vector<std::int16_t>(10, -1234));

    // One sample: only the normalisation acts, (1000 x 65536 + 2^19) >> 20 = 63.
    std::int16_t single = 1000;
    ShenColumnSmoothing(kKernels, &single, &single, 1, 1, 1, 1, a, 7, 65536, 20);
    EXPECT_EQ(single, 63);
  }
}

TEST(ShenFixedPointPasses, InPlaceSmoothingEqualsSeparateBuffers) {
  const TestImage8 source(13, 9, 99);
  std::vector<std::int16_t> derivative(static_cast<std::size_t>(13 * 9));
  ShenRowDerivative(kKernels, source.pixels.data(), derivative.data(), 13, 9, source.pitch, 13, 76, 7);
  // Each round starts from a fresh copy of derivative, which must itself stay intact for the
  // second round. The buffers are packed at pitch 13, so comparing whole vectors covers image
  // samples only.
  for (const bool rows : {true, false}) {
    std::vector<std::int16_t> inPlace = derivative;
    std::vector<std::int16_t> separate(derivative.size());
    // Choosing the function this way requires the row and column passes to have identical
    // signatures.
    const auto pass = rows ? ShenRowSmoothing : ShenColumnSmoothing;
    pass(kKernels, inPlace.data(), inPlace.data(), 13, 9, 13, 13, 76, 7, 54613, 20);
    pass(kKernels, derivative.data(), separate.data(), 13, 9, 13, 13, 76, 7, 54613, 20);
    EXPECT_EQ(inPlace, separate);
  }
}

TEST(ShenFloatPasses, MatchTheirDefinitionOnRowsAndColumns) {
  unsigned seed = 500;
  const float poles[] = {static_cast<float>(0.1353352832366127), 0.18f, 0.5f, 0.7f, 0.9f};
  for (const Size size : kSizes) {
    for (const float b : poles) {
      const TestImage8 source(size.width, size.height, seed++);
      const ModelImage model = source.Model();
      const std::int64_t outPitch = size.width + 2;
      std::vector<float> out(static_cast<std::size_t>(outPitch * size.height));
      std::vector<float> floatSource(static_cast<std::size_t>(source.pitch * size.height));
      // The padding is copied along with the pixels, so both sources share one pitch. Values from
      // 0 to 255 are exact in float, which lets the 8-bit and float variants be held to the same
      // model image.
      for (std::size_t i = 0; i < floatSource.size(); ++i) {
        floatSource[i] = source.pixels[i];
      }
      // For b = 0.5 the scale is 8. It is rounded to float once and shared by the pass and the
      // model, so both multiply by the same value.
      const float scale = static_cast<float>(4.0 / b);
      const auto derivative = [b](const Samples& line) { return test::ModelFloatDerivative(line, b); };
      const auto smoothing = [b, scale](const Samples& line) { return test::ModelFloatSmoothing(line, b, scale); };
      const ModelImage rowDerivative = test::ApplyToRows(model, derivative);
      const ModelImage columnDerivative = test::ApplyToColumns(model, derivative);

      ShenFloatRowDerivativeFrom8Bit(kKernels, source.pixels.data(), out.data(), size.width, size.height, source.pitch,
                                     outPitch, b);
      ExpectMatchesModel(out, outPitch, rowDerivative, "float row derivative of 8-bit");
      ShenFloatRowDerivative(kKernels, floatSource.data(), out.data(), size.width, size.height, source.pitch, outPitch,
                             b);
      ExpectMatchesModel(out, outPitch, rowDerivative, "float row derivative");
      // Smooths in place the row derivative left by the call above, across the direction of the
      // derivative. The next derivative call then refills the whole image area of out.
      ShenFloatColumnSmoothing(kKernels, out.data(), out.data(), size.width, size.height, outPitch, outPitch, b, scale);
      ExpectMatchesModel(out, outPitch, test::ApplyToColumns(rowDerivative, smoothing), "float column smoothing");

      ShenFloatColumnDerivativeFrom8Bit(kKernels, source.pixels.data(), out.data(), size.width, size.height,
                                        source.pitch, outPitch, b);
      ExpectMatchesModel(out, outPitch, columnDerivative, "float column derivative of 8-bit");
      ShenFloatColumnDerivative(kKernels, floatSource.data(), out.data(), size.width, size.height, source.pitch,
                                outPitch, b);
      ExpectMatchesModel(out, outPitch, columnDerivative, "float column derivative");
      ShenFloatRowSmoothing(kKernels, out.data(), out.data(), size.width, size.height, outPitch, outPitch, b, scale);
      ExpectMatchesModel(out, outPitch, test::ApplyToRows(columnDerivative, smoothing), "float row smoothing");

      // These last two passes smooth the source pixels directly, with no derivative before them,
      // and the scale of 1 leaves the smoothed values unscaled.
      ShenFloatRowSmoothingFrom8Bit(kKernels, source.pixels.data(), out.data(), size.width, size.height, source.pitch,
                                    outPitch, b, 1.0f);
      const auto unscaled = [b](const Samples& line) { return test::ModelFloatSmoothing(line, b, 1.0f); };
      ExpectMatchesModel(out, outPitch, test::ApplyToRows(model, unscaled), "float row smoothing of 8-bit");
      ShenFloatColumnSmoothingFrom8Bit(kKernels, source.pixels.data(), out.data(), size.width, size.height,
                                       source.pitch, outPitch, b, 1.0f);
      ExpectMatchesModel(out, outPitch, test::ApplyToColumns(model, unscaled), "float column smoothing of 8-bit");
    }
  }
}

}  // namespace

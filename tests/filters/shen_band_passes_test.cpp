#include "filters/shen_band_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/shen_line_passes.h"
#include "filters/shen_model.h"
#include "platform/testing/zav_test_control.h"

namespace {

const FilterKernelSet kKernels;

// A band inside a larger buffer: `offset` elements before its first sample
// (to make it unaligned), a pitch of width + padding, and guard values all
// around that no pass may change.
template <typename T>
struct Band {
  std::int64_t width, height, pitch, offset;
  std::vector<T> storage;
  static constexpr T kGuard = static_cast<T>(0x5A);

  Band(std::int64_t w, std::int64_t h, std::int64_t padding, std::int64_t off)
      : width(w),
        height(h),
        pitch(w + padding),
        offset(off),
        storage(static_cast<std::size_t>((h + 2) * (w + padding) + off + 64), kGuard) {}
  // 32-byte aligned start, then `offset` elements.
  T* first() {
    auto address = reinterpret_cast<std::uintptr_t>(storage.data() + pitch);
    address = (address + 31) & ~std::uintptr_t{31};
    return reinterpret_cast<T*>(address) + offset;
  }
  T& at(std::int64_t x, std::int64_t y) { return first()[y * pitch + x]; }
  std::vector<T> Pixels() {
    std::vector<T> out;
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        out.push_back(at(x, y));
      }
    }
    return out;
  }
  // A copy must go pixel by pixel: the aligned start moves with the storage.
  void CopyPixels(Band& from) {
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        at(x, y) = from.at(x, y);
      }
    }
  }
  Band(const Band&) = delete;
  Band(Band&&) = default;  // the storage moves whole, alignment and all
  // Everything outside the band still holds the guard.
  bool GuardsIntact() {
    std::vector<T> copy = storage;
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        copy[static_cast<std::size_t>(&at(x, y) - storage.data())] = kGuard;
      }
    }
    for (T v : copy) {
      if (v != kGuard) {
        return false;
      }
    }
    return true;
  }
};

template <typename T>
void Fill(Band<T>& band, std::uint32_t seed, int low, int high) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(low, high);
  for (std::int64_t y = 0; y < band.height; ++y) {
    for (std::int64_t x = 0; x < band.width; ++x) {
      band.at(x, y) = static_cast<T>(value(random));
    }
  }
}

ShenPassBlock BlockOf(Band<std::uint8_t>* source, Band<std::int16_t>& destination, std::int64_t a,
                      std::uint8_t shortcut) {
  ShenPassBlock block;
  block.source = source != nullptr ? source->first() : nullptr;
  block.sourcePitch = source != nullptr ? source->pitch : 0;
  block.destination = destination.first();
  block.destinationPitch = destination.pitch;
  block.width = static_cast<std::uint64_t>(destination.width);
  block.height = static_cast<std::uint64_t>(destination.height);
  block.a = a;
  block.shortcut = shortcut;
  return block;
}

// The vector column forms, each run only where the processor has it.
struct ColumnForm {
  const char* name;
  int lanes;
  bool (*available)();
  ShenPassEntry derivative;
  void (*smoothing)(std::int16_t*, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                    std::uint8_t, std::uint8_t);
};

const ColumnForm kForms[] = {
    {"128-bit", 8, zav_test::ProcessorHasSse41, ShenColumnDerivativeSse2, ShenColumnSmoothingSse2},
    {"256-bit", 16, zav_test::ProcessorHasAvx2, ShenColumnDerivativeAvx2, ShenColumnSmoothingAvx2},
};

std::vector<std::int16_t> ColumnOf(Band<std::int16_t>& band, std::int64_t x) {
  std::vector<std::int16_t> out;
  for (std::int64_t y = 0; y < band.height; ++y) {
    out.push_back(band.at(x, y));
  }
  return out;
}

// Every column of a width-40 band holds the same column: each must come out
// the same, whichever block computed it.
template <typename T>
Band<T> RepeatedColumn(const std::vector<int>& column, std::int64_t width = 40) {
  Band<T> band(width, static_cast<std::int64_t>(column.size()), 8, 0);
  for (std::int64_t y = 0; y < band.height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      band.at(x, y) = static_cast<T>(column[static_cast<std::size_t>(y)]);
    }
  }
  return band;
}

void ExpectEveryColumn(Band<std::int16_t>& band, const std::vector<std::int16_t>& expected, const std::string& what) {
  for (std::int64_t x = 0; x < band.width; ++x) {
    EXPECT_EQ(ColumnOf(band, x), expected) << what << " column " << x;
  }
  EXPECT_TRUE(band.GuardsIntact()) << what;
}

TEST(ShenColumnPasses, WorkedColumns) {
  for (const ColumnForm& form : kForms) {
    if (!form.available()) {
      continue;
    }
    for (const std::uint8_t shortcut : {0, 1}) {
      // The negated derivative, with and without the shifts of a = 64.
      Band<std::uint8_t> step = RepeatedColumn<std::uint8_t>({0, 0, 255, 255});
      Band<std::int16_t> out(40, 4, 8, 0);
      form.derivative(kKernels, BlockOf(&step, out, 64, shortcut));
      ExpectEveryColumn(out, {-8160, -16320, -16320, -8160}, form.name);
    }
    // a = 64 with the flag: the mean rounded down keeps 7 and (7 + 8) >> 4 is 0;
    // without the flag the general form with M = 16384, k = 18 as the scalar pass.
    Band<std::int16_t> shortcut = RepeatedColumn<std::int16_t>({7, 8, 8, 8});
    form.smoothing(shortcut.first(), 40, 4, shortcut.pitch, 64, 7, 16384, 18, 1);
    ExpectEveryColumn(shortcut, {0, 0, 0, 0}, form.name);
    Band<std::int16_t> general = RepeatedColumn<std::int16_t>({7, 8, 8, 8});
    form.smoothing(general.first(), 40, 4, general.pitch, 64, 7, 16384, 18, 0);
    ExpectEveryColumn(general, {1, 1, 1, 1}, form.name);
    // The shortcut ignores M = 1, k = 0 too.
    Band<std::int16_t> plain = RepeatedColumn<std::int16_t>({160, 160, 160});
    form.smoothing(plain.first(), 40, 3, plain.pitch, 64, 7, 1, 0, 1);
    ExpectEveryColumn(plain, {10, 10, 10}, form.name);
    // One row: the two recursions start on the same value.
    Band<std::uint8_t> row = RepeatedColumn<std::uint8_t>({200}, 33);
    Band<std::int16_t> flat(33, 1, 8, 0);
    form.derivative(kKernels, BlockOf(&row, flat, 90, 1));
    ExpectEveryColumn(flat, {0}, form.name);
  }
}

TEST(ShenColumnPasses, HalvedSixteenBitDerivativeOfAConstantColumnDrifts) {
  if (!zav_test::ProcessorHasSse41()) {
    GTEST_SKIP();
  }
  // Halved samples of 100 drift to 96 from each end through the separate
  // floors; the scalar pass gives 0 everywhere.
  Band<std::int16_t> source = RepeatedColumn<std::int16_t>({200, 200, 200, 200, 200, 200, 200, 200});
  Band<std::int16_t> out(40, 8, 8, 0);
  ShenPassBlock block;
  block.source = source.first();
  block.sourcePitch = source.pitch;
  block.destination = out.first();
  block.destinationPitch = out.pitch;
  block.width = 40;
  block.height = 8;
  block.a = 100;
  block.multiplier = 20000;
  block.shift = 18;
  ShenColumnDerivative16Sse2(kKernels, block);
  ExpectEveryColumn(out, {-1, -1, -1, -1, 0, 0, 0, 0}, "16-bit derivative");
  Band<std::int16_t> scalar(40, 8, 8, 0);
  ShenColumnDerivative16(kKernels, source.first(), scalar.first(), 40, 8, source.pitch, scalar.pitch, 100, 7, 20000,
                         18);
  ExpectEveryColumn(scalar, {0, 0, 0, 0, 0, 0, 0, 0}, "scalar 16-bit derivative");
}

TEST(ShenRowBandPasses, ShortcutRoundsTheHalfwayOutputTheOtherWay) {
  // A row of 8s: z = 8 everywhere. The shortcut writes -((8 + 8) >> 4) = -1,
  // the general form with M = -65536, k = 20 writes floor(0 / 2^20) = 0.
  for (const auto& [shortcut, expected] : {std::pair<std::uint8_t, std::int16_t>{1, -1}, {0, 0}}) {
    std::vector<std::int16_t> row(9, 8);
    ShenRowSmoothingBand(row.data(), 9, 1, 9, 64, 7, -65536, 20, shortcut);
    EXPECT_EQ(row, std::vector<std::int16_t>(9, expected)) << int{shortcut};
  }
}

TEST(ShenColumnPasses, HalvedSixteenBitDerivativeMatchesItsModel) {
  if (!zav_test::ProcessorHasSse41()) {
    GTEST_SKIP();
  }
  struct Case {
    std::int64_t width, height, offset;
    int a;
    std::int64_t m;
    int k;
  };
  const Case cases[] = {
      {16, 9, 0, 17, 30000, 16}, {40, 13, 1, 64, 24576, 20}, {53, 7, 3, 100, 20000, 18}, {96, 5, 0, 115, 32767, 21}};
  for (const Case& c : cases) {
    Band<std::int16_t> source(c.width, c.height, 5, c.offset);
    Fill(source, 17u + static_cast<std::uint32_t>(c.width), -16000, 16000);
    Band<std::int16_t> out(c.width, c.height, 3, c.offset);
    ShenPassBlock block;
    block.source = source.first();
    block.sourcePitch = source.pitch;
    block.destination = out.first();
    block.destinationPitch = out.pitch;
    block.width = static_cast<std::uint64_t>(c.width);
    block.height = static_cast<std::uint64_t>(c.height);
    block.a = c.a;
    block.multiplier = c.m;
    block.shift = static_cast<std::uint8_t>(c.k);
    ShenColumnDerivative16Sse2(kKernels, block);
    for (std::int64_t x = 0; x < c.width; ++x) {
      std::vector<double> column;
      for (std::int64_t y = 0; y < c.height; ++y) {
        column.push_back(source.at(x, y));
      }
      const test::Samples model = test::ModelHalvedDerivative(column, c.a, static_cast<double>(c.m), c.k);
      ASSERT_EQ(ColumnOf(out, x), std::vector<std::int16_t>(model.begin(), model.end()))
          << "width " << c.width << " a " << c.a << " column " << x;
    }
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// Sizes that take every blocking: narrow and wide blocks, overlapping and
// masked tails; offsets and paddings that make starts and pitches unaligned.
struct Layout {
  std::int64_t width, height, padding, offset;
};
const Layout kLayouts[] = {{16, 5, 0, 0},   {17, 9, 3, 1},  {31, 4, 1, 0},  {32, 7, 0, 0},
                           {40, 6, 8, 0},   {48, 3, 16, 0}, {56, 11, 5, 3}, {64, 2, 0, 0},
                           {100, 9, 12, 0}, {100, 9, 1, 1}, {130, 1, 6, 2}, {220, 6, 2, 1},
                           {300, 5, 20, 0}};

TEST(ShenColumnPasses, EqualTheScalarPassesWhereTheyAgree) {
  for (const ColumnForm& form : kForms) {
    if (!form.available()) {
      continue;
    }
    for (const Layout& l : kLayouts) {
      if (l.width < 2 * form.lanes) {
        continue;
      }
      const std::string where = std::string(form.name) + " width " + std::to_string(l.width) + " offset " +
                                std::to_string(l.offset) + " padding " + std::to_string(l.padding);
      Band<std::uint8_t> source(l.width, l.height, l.padding + 1, l.offset);
      Fill(source, static_cast<std::uint32_t>(l.width * 7 + l.height), 0, 255);
      for (const int a : {17, 64, 76, 115}) {
        // The derivative is exactly the scalar one negated, with or without the flag.
        for (const std::uint8_t shortcut : {0, 1}) {
          Band<std::int16_t> vector(l.width, l.height, l.padding, l.offset);
          Band<std::int16_t> scalar(l.width, l.height, l.padding, l.offset);
          form.derivative(kKernels, BlockOf(&source, vector, a, shortcut));
          ShenColumnDerivative(kKernels, source.first(), scalar.first(), l.width, l.height, source.pitch, scalar.pitch,
                               a, 7);
          std::vector<std::int16_t> negated = scalar.Pixels();
          for (std::int16_t& v : negated) {
            v = static_cast<std::int16_t>(-v);
          }
          EXPECT_EQ(vector.Pixels(), negated) << where << " a " << a;
          EXPECT_TRUE(vector.GuardsIntact()) << where;
        }
        // The smoothing equals the scalar pass for the narrow factors and for
        // no normalisation; the flag changes nothing but a = 64.
        const ShenNormalisationFactors narrow = ShenNarrowNormalisation(static_cast<float>(a) / 128.0f);
        for (const auto& [m, k] :
             {std::pair<std::int64_t, int>{narrow.multiplier, narrow.shift}, {27306, 19}, {-32767, 17}, {1, 0}}) {
          for (const std::uint8_t shortcut : {0, 1}) {
            if (a == 64 && shortcut == 1) {
              continue;
            }
            Band<std::int16_t> vector(l.width, l.height, l.padding, l.offset);
            Fill(vector, static_cast<std::uint32_t>(a + k), -16320, 16320);
            Band<std::int16_t> scalar(l.width, l.height, l.padding, l.offset);
            scalar.CopyPixels(vector);
            form.smoothing(vector.first(), static_cast<std::uint64_t>(l.width), static_cast<std::uint64_t>(l.height),
                           vector.pitch, a, 7, m, static_cast<std::uint8_t>(k), shortcut);
            ShenColumnSmoothing(kKernels, scalar.first(), scalar.first(), l.width, l.height, scalar.pitch, scalar.pitch,
                                a, 7, m, k);
            EXPECT_EQ(vector.Pixels(), scalar.Pixels()) << where << " a " << a << " M " << m << " k " << k;
            EXPECT_TRUE(vector.GuardsIntact()) << where;
          }
        }
      }
    }
  }
}

TEST(ShenColumnPasses, WideAndNarrowFormsGiveIdenticalImages) {
  if (!zav_test::ProcessorHasAvx2()) {
    GTEST_SKIP();
  }
  for (std::int64_t width = 32; width <= 300; ++width) {
    const std::int64_t height = 1 + width % 7;
    const std::int64_t offset = width % 3;
    Band<std::uint8_t> source(width, height, width % 5, offset);
    Fill(source, static_cast<std::uint32_t>(width), 0, 255);
    for (const int a : {64, 90}) {
      for (const std::uint8_t shortcut : {0, 1}) {
        Band<std::int16_t> narrow(width, height, width % 4, offset);
        Band<std::int16_t> wide(width, height, width % 4, offset);
        ShenColumnDerivativeSse2(kKernels, BlockOf(&source, narrow, a, shortcut));
        ShenColumnDerivativeAvx2(kKernels, BlockOf(&source, wide, a, shortcut));
        ASSERT_EQ(narrow.Pixels(), wide.Pixels()) << "derivative width " << width << " a " << a;
        const ShenNormalisationFactors f = ShenNarrowNormalisation(static_cast<float>(a) / 128.0f);
        ShenColumnSmoothingSse2(narrow.first(), static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                narrow.pitch, a, 7, f.multiplier, static_cast<std::uint8_t>(f.shift), shortcut);
        ShenColumnSmoothingAvx2(wide.first(), static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                wide.pitch, a, 7, f.multiplier, static_cast<std::uint8_t>(f.shift), shortcut);
        ASSERT_EQ(narrow.Pixels(), wide.Pixels()) << "smoothing width " << width << " a " << a;
        ASSERT_TRUE(wide.GuardsIntact()) << width;
      }
    }
  }
}

TEST(ShenRowBandPasses, EqualTheScalarPassesOutsideTheShortcut) {
  for (const Layout& l : kLayouts) {
    Band<std::uint8_t> source(l.width, l.height, l.padding + 2, l.offset);
    Fill(source, static_cast<std::uint32_t>(l.width + 3), 0, 255);
    for (const int a : {17, 64, 99}) {
      Band<std::int16_t> band(l.width, l.height, l.padding, l.offset);
      Band<std::int16_t> scalar(l.width, l.height, l.padding, l.offset);
      ShenRowDerivativeBand(kKernels, BlockOf(&source, band, a, 1));
      ShenRowDerivative(kKernels, source.first(), scalar.first(), l.width, l.height, source.pitch, scalar.pitch, a, 7);
      EXPECT_EQ(band.Pixels(), scalar.Pixels()) << "derivative width " << l.width << " a " << a;
      const ShenNormalisationFactors wide =
          ShenNormalisation(static_cast<float>(a) / 128.0f, static_cast<std::uint8_t>(a));
      ShenPassBlock block = BlockOf(nullptr, band, a, a == 64 ? 0 : 1);
      block.multiplier = -wide.multiplier;
      block.shift = static_cast<std::uint8_t>(wide.shift);
      RunShenRowSmoothingBand(kKernels, block);
      ShenRowSmoothing(kKernels, scalar.first(), scalar.first(), l.width, l.height, scalar.pitch, scalar.pitch, a, 7,
                       -wide.multiplier, wide.shift);
      EXPECT_EQ(band.Pixels(), scalar.Pixels()) << "smoothing width " << l.width << " a " << a;
      EXPECT_TRUE(band.GuardsIntact());
    }
  }
}

// Row smoothing parameters, run on the full 16-bit range so that every bound of
// the vector steps shows: the a = 64 shortcut with and without its flag, wide
// factors of both signs and of every split of M, no normalisation, and the
// parameters the vector forms must hand on (a above 128, k outside 17 to 46).
struct Smoothing {
  std::int64_t a;
  std::int64_t m;
  int k;
  std::uint8_t shortcut;
};
const Smoothing kRowSmoothings[] = {{64, -98304, 20, 1},  {64, -98304, 20, 0},     {17, -246723, 20, 1},
                                    {115, -36408, 20, 1}, {128, 77777, 17, 0},     {0, 5, 18, 0},
                                    {76, 1, 0, 0},        {90, 2147483647, 46, 0}, {90, -2147483647 - 1, 31, 0},
                                    {33, 0x18000, 17, 0}, {100, 3, 16, 0},         {100, 3, 47, 0},
                                    {200, 9, 20, 0},      {64, 7, 99, 1}};

TEST(ShenRowBandPasses, VectorFormsEqualTheScalarBandPasses) {
  if (!zav_test::ProcessorHasSse41()) {
    GTEST_SKIP();
  }
  // Heights with whole groups of eight rows and a rest, widths with partial tiles.
  const auto& smoothings = kRowSmoothings;
  for (const Layout& l : kLayouts) {
    for (const std::int64_t height : {l.height, l.height + 8, std::int64_t{16}}) {
      const std::string where = "width " + std::to_string(l.width) + " height " + std::to_string(height);
      Band<std::uint8_t> source(l.width, height, l.padding + 2, l.offset);
      Fill(source, static_cast<std::uint32_t>(l.width * 3 + height), 0, 255);
      for (const int a : {0, 17, 64, 127, 128}) {
        Band<std::int16_t> vector(l.width, height, l.padding, l.offset);
        Band<std::int16_t> scalar(l.width, height, l.padding, l.offset);
        ShenRowDerivativeBandSse2(kKernels, BlockOf(&source, vector, a, 1));
        ShenRowDerivativeBand(kKernels, BlockOf(&source, scalar, a, 1));
        EXPECT_EQ(vector.Pixels(), scalar.Pixels()) << "derivative " << where << " a " << a;
        EXPECT_TRUE(vector.GuardsIntact()) << where;
      }
      for (const Smoothing& c : smoothings) {
        Band<std::int16_t> vector(l.width, height, l.padding, l.offset);
        Fill(vector, static_cast<std::uint32_t>(c.a + c.k + height), -32768, 32767);
        Band<std::int16_t> scalar(l.width, height, l.padding, l.offset);
        scalar.CopyPixels(vector);
        ShenPassBlock block = BlockOf(nullptr, vector, c.a, c.shortcut);
        block.multiplier = c.m;
        block.shift = static_cast<std::uint8_t>(c.k);
        RunShenRowSmoothingBandSse2(kKernels, block);
        block.destination = scalar.first();
        RunShenRowSmoothingBand(kKernels, block);
        EXPECT_EQ(vector.Pixels(), scalar.Pixels())
            << "smoothing " << where << " a " << c.a << " M " << c.m << " k " << c.k << " flag " << int{c.shortcut};
        EXPECT_TRUE(vector.GuardsIntact()) << where;
      }
    }
  }
}

// The vector row forms, each run only where the processor has it.
struct RowForm {
  const char* name;
  bool (*available)();
  ShenPassEntry derivative;
  ShenPassEntry smoothing;
};

const RowForm kRowForms[] = {
    {"128-bit", zav_test::ProcessorHasSse41, ShenRowDerivativeBandSse2, RunShenRowSmoothingBandSse2},
    {"256-bit", zav_test::ProcessorHasAvx2, ShenRowDerivativeBandAvx2, RunShenRowSmoothingBandAvx2},
};

// Every width of 1 to 40 (each partial tile, one and several tiles) against
// heights around the groups of eight and sixteen rows, every height of 1 to 40
// against a few widths, and large bands, some on pitches of whole 4 KiB pages;
// unaligned starts and pitches.
std::vector<Layout> RowLayouts() {
  std::vector<Layout> layouts;
  for (std::int64_t w = 1; w <= 40; ++w) {
    for (const std::int64_t h : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40}) {
      layouts.push_back({w, h, w % 3, h % 4});
    }
  }
  for (std::int64_t h = 1; h <= 40; ++h) {
    for (const std::int64_t w : {1, 8, 9, 40}) {
      layouts.push_back({w, h, (h + 1) % 5, w % 2});
    }
  }
  // Widths around the 256-bit form's blocks of 64 columns: a whole block and a
  // partial one, whole blocks only, a partial one after several.
  for (const std::int64_t w : {63, 64, 65, 127, 128, 129, 200}) {
    layouts.push_back({w, 16 + w % 3, w % 4, w % 2});
  }
  layouts.push_back({257, 48, 3, 1});
  layouts.push_back({1031, 35, 0, 0});
  layouts.push_back({2048, 20, 0, 0});  // a destination pitch of 4 KiB
  layouts.push_back({4094, 17, 1, 0});  // a source pitch of 4 KiB
  return layouts;
}

// Every row pass of a form over one band against the scalar band passes: the
// derivative of an 8-bit source and the smoothing in place.
void ExpectRowFormGivesTheScalarImages(const RowForm& form, std::int64_t width, std::int64_t height,
                                       std::int64_t sourcePadding, std::int64_t destinationPadding,
                                       std::int64_t offset) {
  const std::string where =
      std::string(form.name) + " width " + std::to_string(width) + " height " + std::to_string(height);
  Band<std::uint8_t> source(width, height, sourcePadding, offset);
  Fill(source, static_cast<std::uint32_t>(width * 41 + height), 0, 255);
  for (const int a : {0, 17, 64, 127, 128}) {
    Band<std::int16_t> vector(width, height, destinationPadding, offset);
    Band<std::int16_t> scalar(width, height, destinationPadding, offset);
    form.derivative(kKernels, BlockOf(&source, vector, a, 1));
    ShenRowDerivativeBand(kKernels, BlockOf(&source, scalar, a, 1));
    ASSERT_EQ(vector.Pixels(), scalar.Pixels()) << "derivative " << where << " a " << a;
    ASSERT_TRUE(vector.GuardsIntact()) << "derivative " << where;
  }
  for (const Smoothing& c : kRowSmoothings) {
    Band<std::int16_t> vector(width, height, destinationPadding, offset);
    Fill(vector, static_cast<std::uint32_t>(c.a + c.k + width * 41 + height), -32768, 32767);
    Band<std::int16_t> scalar(width, height, destinationPadding, offset);
    scalar.CopyPixels(vector);
    ShenPassBlock block = BlockOf(nullptr, vector, c.a, c.shortcut);
    block.multiplier = c.m;
    block.shift = static_cast<std::uint8_t>(c.k);
    form.smoothing(kKernels, block);
    block.destination = scalar.first();
    RunShenRowSmoothingBand(kKernels, block);
    ASSERT_EQ(vector.Pixels(), scalar.Pixels())
        << "smoothing " << where << " a " << c.a << " M " << c.m << " k " << c.k << " flag " << int{c.shortcut};
    ASSERT_TRUE(vector.GuardsIntact()) << "smoothing " << where;
  }
}

TEST(ShenRowBandPasses, EveryVectorFormGivesTheScalarImagesAtEverySize) {
  const std::vector<Layout> layouts = RowLayouts();
  for (const RowForm& form : kRowForms) {
    if (!form.available()) {
      continue;
    }
    for (const Layout& l : layouts) {
      ExpectRowFormGivesTheScalarImages(form, l.width, l.height, l.padding + 1, l.padding, l.offset);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Rows on pitches of whole 4 KiB pages (the source's, the destination's or
// both), whose sixteen rows of a group share cache sets: several groups of
// sixteen rows and a rest, an unaligned start, a narrow band on wide pitches,
// and the same band again once the thread's room has grown.
TEST(ShenRowBandPasses, VectorFormsOnPagePitchesGiveTheScalarImages) {
  struct PagePitch {
    std::int64_t width, height, sourcePadding, destinationPadding, offset;
  };
  const PagePitch cases[] = {
      {4096, 35, 0, 0, 0},     // 4 KiB source rows, 8 KiB destination rows
      {2040, 33, 2056, 8, 1},  // 4 KiB both
      {4094, 32, 2, 3, 0},     // the source's only
      {2047, 48, 5, 1, 0},     // the destination's only
      {9, 17, 4087, 2039, 0},  // one partial tile
      {4096, 16, 0, 0, 0},     // once more, in the room already there
  };
  for (const RowForm& form : kRowForms) {
    if (!form.available()) {
      continue;
    }
    for (const PagePitch& c : cases) {
      ExpectRowFormGivesTheScalarImages(form, c.width, c.height, c.sourcePadding, c.destinationPadding, c.offset);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Rows too long for the thread's room of column vectors go through the
// 128-bit pass as they are: the same images on pitches of whole pages, and on
// both sides of the room's bound (65,536 samples a row, one vector a column for
// both passes; 43,690 and 43,691 were the derivative's bound while it kept a
// copy of its samples beside the causal values).
TEST(ShenRowBandPasses, RowsTooLongToCopyGiveTheScalarImages) {
  struct Long {
    std::int64_t width, height, sourcePitch, destinationPitch;
  };
  const Long cases[] = {
      {70000, 17, 73728, 71680},  // 18 and 35 pages a row
      {43690, 16, 43690, 43690},  // the derivative's former room almost exactly
      {43691, 16, 43693, 43691},  // one column past it
      {65536, 16, 65536, 65536},  // the room exactly
      {65537, 16, 65537, 65540},  // past the room
  };
  for (const Long& c : cases) {
    Band<std::uint8_t> source(c.width, c.height, c.sourcePitch - c.width, 0);
    Fill(source, static_cast<std::uint32_t>(c.width), 0, 255);
    for (const RowForm& form : kRowForms) {
      if (!form.available()) {
        continue;
      }
      const std::string where = std::string(form.name) + " width " + std::to_string(c.width);
      Band<std::int16_t> vector(c.width, c.height, c.destinationPitch - c.width, 0);
      Band<std::int16_t> scalar(c.width, c.height, c.destinationPitch - c.width, 0);
      form.derivative(kKernels, BlockOf(&source, vector, 17, 1));
      ShenRowDerivativeBand(kKernels, BlockOf(&source, scalar, 17, 1));
      ASSERT_EQ(vector.Pixels(), scalar.Pixels()) << where << " derivative";
      ShenPassBlock block = BlockOf(nullptr, vector, 17, 1);
      block.multiplier = -246723;
      block.shift = 20;
      form.smoothing(kKernels, block);
      block.destination = scalar.first();
      RunShenRowSmoothingBand(kKernels, block);
      ASSERT_EQ(vector.Pixels(), scalar.Pixels()) << where << " smoothing";
      ASSERT_TRUE(vector.GuardsIntact()) << where;
    }
  }
}

}  // namespace

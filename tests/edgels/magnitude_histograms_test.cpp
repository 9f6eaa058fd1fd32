/*
 * Checks the histogram builders on small images whose answers can be worked out by hand: how many
 * pixels are sampled, which bin a value falls in, and what goes to the tail instead. A test fills
 * an image, hands a borrowed plane of it to a builder along with a bin vector, then compares the
 * returned count, the bins and the tail exactly. Several tests start the bins or the tail at
 * non-zero values, so a builder that adds to old contents instead of replacing them fails. Many
 * use a 3 by 3 image with one sampled pixel, which ties one input value to one bin.
 */
#include "edgels/magnitude_histograms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// An image owning exactly width*height pixels (pitch = width), so that any
// read outside it shows under the address sanitizer.
template <class T>
struct TestImage {
  std::vector<T> pixels;
  std::int64_t width, height;
  TestImage(std::int64_t w, std::int64_t h, T fill = T{})
      : pixels(static_cast<std::size_t>(w * h), fill), width(w), height(h) {}
  // The plane only points into pixels, so the image must outlive every use of it.
  ImagePlane<const T> Plane() const { return {pixels.data(), width, width, height}; }
  T& At(std::int64_t x, std::int64_t y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Bins hold whole counts, which doubles add exactly at these sizes, so callers can compare the sum
// with EXPECT_EQ.
double Total(const std::vector<double>& bins) {
  double t = 0.0;
  for (double b : bins) t += b;
  return t;
}

TEST(MagnitudeHistogram, SampleCountsFollowTheBorderAndDensityRules) {
  struct Case {
    std::int64_t w, h;
    std::uint64_t minimumBorder, samples;
  };
  const Case cases[] = {
      {100, 100, 1, 712},   // 11 per block, only the bottom strip of entry (4, 0)
      {63, 100, 1, 469},    // right strip for the three entries with cx = 1
      {68, 68, 1, 3600},    // area below 3844: full pass
      {14, 1000, 1, 9600},  // interior 10 wide: full pass whatever its area
      {640, 480, 1, 4536}, {600, 600, 2, 2704}, {1024, 1024, 1, 7921}, {3, 3, 1, 1},  // interior 1 by 1 at (2, 2)
      {70, 70, 5, 3600},  // the minimum border widens the size border
  };
  for (const Case& c : cases) {
    TestImage<std::uint16_t> image(c.w, c.h, 7);
    // The 5.0 in every bin must be gone after the call, or the total below exceeds the sample
    // count.
    std::vector<double> bins(kMagnitudeHistogramBins, 5.0);
    const std::uint64_t n = BuildMagnitudeHistogram(image.Plane(), bins, 1.0, c.minimumBorder, false);
    EXPECT_EQ(n, c.samples) << c.w << "x" << c.h;
    // Every pixel is 7 and the scale is 1.0, so all samples belong in bin 7.
    EXPECT_EQ(bins[7], static_cast<double>(c.samples));
    EXPECT_EQ(Total(bins), static_cast<double>(c.samples));
  }
}

TEST(MagnitudeHistogram, BorderReachingTheImageSizeGivesNoSamples) {
  // Minimum borders of the image size or more would put the interior outside
  // the image: nothing is read and the histogram stays empty.
  for (std::uint64_t border : {3u, 4u, 1000u}) {
    TestImage<std::uint16_t> image(3, 3, 9);
    std::vector<double> bins(kMagnitudeHistogramBins, 5.0);
    EXPECT_EQ(BuildMagnitudeHistogram(image.Plane(), bins, 1.0, border, false), 0u) << border;
    EXPECT_EQ(Total(bins), 0.0);
    TestImage<float> fimage(3, 3, 9.0f);
    // Even with nothing sampled, the old tail sum has to be reset to zero.
    HistogramTail tail{1.0, 1.0};
    std::vector<double> short_bins(kTailHistogramBins, 5.0);
    EXPECT_EQ(BuildGradientHistogram(fimage.Plane(), fimage.Plane(), short_bins, 1.0, 9999.0, tail, border), 0u);
    EXPECT_EQ(tail.sum, 0.0);
    EXPECT_EQ(Total(short_bins), 0.0);
  }
  // A border just below the size still samples the one pixel it leaves.
  TestImage<std::uint16_t> image(5, 5, 9);
  std::vector<double> bins(kMagnitudeHistogramBins);
  EXPECT_EQ(BuildMagnitudeHistogram(image.Plane(), bins, 1.0, 4, false), 1u);
}

// A 3 by 3 image with minimum border 1 takes exactly its pixel (2, 2).
template <class T>
TestImage<T> OneSample(T value) {
  // The other eight pixels stay zero, so a sample taken from one of them would show up in bin 0.
  TestImage<T> image(3, 3, T{});
  image.At(2, 2) = value;
  return image;
}

// Returns the lowest non-empty bin, or bins.size() when all are empty. The cap tests rely on the
// latter: a sample that went to the tail leaves no bin filled and reads as 101, the size of the
// tail histogram.
std::size_t OnlyBin(const std::vector<double>& bins) {
  for (std::size_t i = 0; i < bins.size(); ++i)
    if (bins[i] != 0.0) return i;
  return bins.size();
}

TEST(MagnitudeHistogram, ValueToBin) {
  std::vector<double> bins(kMagnitudeHistogramBins);
  // The temporary image lives until the end of the full expression, so its plane stays valid
  // during the call. 65535 / 64 = 1023.98, which truncates to 1023.
  BuildMagnitudeHistogram(OneSample<std::uint16_t>(65535).Plane(), bins, 1.0 / 64, 1, false);
  EXPECT_EQ(OnlyBin(bins), 1023u);
  BuildMagnitudeHistogram(OneSample<std::uint16_t>(65535).Plane(), bins, 4.0, 1, true);
  EXPECT_EQ(OnlyBin(bins), 1023u);  // 4 * 255.998
  // With the root flag set, the scale applies to the square root: 4 * sqrt(100) = 40.
  BuildMagnitudeHistogram(OneSample<std::uint16_t>(100).Plane(), bins, 4.0, 1, true);
  EXPECT_EQ(OnlyBin(bins), 40u);
  BuildMagnitudeHistogram(OneSample<float>(1.0e6f).Plane(), bins, 1.0 / 64, 1, false);
  EXPECT_EQ(OnlyBin(bins), 1047u);  // past the last bin: counted in the last
  BuildCrestHistogram(OneSample<std::int16_t>(-100).Plane(), bins, 1.0 / 64, 1);
  EXPECT_EQ(OnlyBin(bins), 1u);  // abs(-1.5625)
  // -130 / 64 = -2.03; the sign is dropped before truncation, giving 2.
  BuildCrestHistogram(OneSample<float>(-130.0f).Plane(), bins, 1.0 / 64, 1);
  EXPECT_EQ(OnlyBin(bins), 2u);
}

TEST(MagnitudeHistogram, NotANumberSamplesAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<double> bins(kMagnitudeHistogramBins);
  EXPECT_EQ(BuildMagnitudeHistogram(OneSample<float>(nan).Plane(), bins, 1.0, 1, false), 0u);
  EXPECT_EQ(Total(bins), 0.0);
  EXPECT_EQ(BuildCrestHistogram(OneSample<float>(nan).Plane(), bins, 1.0, 1), 0u);
  EXPECT_EQ(Total(bins), 0.0);
  HistogramTail tail;
  std::vector<double> short_bins(kTailHistogramBins);
  // Named images rather than temporaries, because dx is read again by the capped builder below.
  auto dx = OneSample<float>(nan);
  auto dy = OneSample<float>(0.0f);
  EXPECT_EQ(BuildGradientHistogram(dx.Plane(), dy.Plane(), short_bins, 1.0, 9999.0, tail, 1), 0u);
  EXPECT_EQ(BuildCappedMagnitudeHistogram(dx.Plane(), short_bins, 1.0 / 32, 100.0, tail, 1), 0u);
  EXPECT_EQ(Total(short_bins), 0.0);
  EXPECT_EQ(tail.sum, 0.0);
}

TEST(GradientHistogram, CapSplitsBinsFromTheTail) {
  struct Case {
    std::int16_t dx, dy;
    std::size_t bin;
    double tail;
  };
  for (const Case& c : {Case{99, 0, 99, 0.0}, Case{100, 0, 101, 10000.0}, Case{60, 80, 101, 10000.0},
                        Case{70, 70, 98, 0.0}, Case{-32768, -32768, 101, 2147483648.0}}) {
    auto dx = OneSample<std::int16_t>(c.dx);
    auto dy = OneSample<std::int16_t>(c.dy);
    std::vector<double> bins(kTailHistogramBins, 3.0);
    HistogramTail tail{5.0, 5.0};
    EXPECT_EQ(BuildGradientHistogram(dx.Plane(), dy.Plane(), bins, 1.0, 9999.0, tail, 1), 1u);
    EXPECT_EQ(OnlyBin(bins), c.bin) << c.dx;
    EXPECT_EQ(tail.sum, c.tail) << c.dx;
    EXPECT_EQ(tail.maximum, c.tail) << c.dx;
  }
}

// 3231 / 32 = 100.97 still counts in bin 100 despite the cap of 100; 3232 / 32 = 101 is the first
// to reach the tail, which receives 101 * 101 = 10201.
TEST(CappedMagnitudeHistogram, CapSplitsBinsFromTheTail) {
  struct Case {
    std::uint16_t m;
    std::size_t bin;
    double tail;
  };
  for (const Case& c : {Case{3231, 100, 0.0}, Case{3232, 101, 10201.0}, Case{31, 0, 0.0}, Case{64, 2, 0.0}}) {
    std::vector<double> bins(kTailHistogramBins);
    HistogramTail tail;
    EXPECT_EQ(BuildCappedMagnitudeHistogram(OneSample<std::uint16_t>(c.m).Plane(), bins, 1.0 / 32, 100.0, tail, 1), 1u);
    EXPECT_EQ(OnlyBin(bins), c.bin) << c.m;
    EXPECT_EQ(tail.sum, c.tail) << c.m;
  }
}

TEST(CappedMagnitudeHistogram, TailSumsAndKeepsTheLargest) {
  // A 7 by 3 image with minimum border 1 samples the columns 2..4 of row 2.
  TestImage<float> m(7, 3, 0.0f);
  m.At(2, 2) = 3232.0f;  // q = 101, tail 10201
  m.At(3, 2) = 6400.0f;  // q = 200, tail 40000
  m.At(4, 2) = 64.0f;    // bin 2
  std::vector<double> bins(kTailHistogramBins);
  HistogramTail tail;
  // The returned count includes the two tail samples, although only the third pixel lands in a
  // bin.
  EXPECT_EQ(BuildCappedMagnitudeHistogram(m.Plane(), bins, 1.0 / 32, 100.0, tail, 1), 3u);
  EXPECT_EQ(tail.sum, 50201.0);
  EXPECT_EQ(tail.maximum, 40000.0);
  EXPECT_EQ(bins[2], 1.0);
  EXPECT_EQ(Total(bins), 1.0);
}

TEST(MagnitudeHistogram, SecondCallCountsOnlyTheSecondImage) {
  std::vector<double> bins(kMagnitudeHistogramBins);
  // 640 / 64 = 10 puts all 3600 samples in bin 10, which the second call must empty before
  // counting its single 128 in bin 2.
  TestImage<std::uint16_t> first(68, 68, 640);
  TestImage<std::uint16_t> second(3, 3, 128);
  BuildMagnitudeHistogram(first.Plane(), bins, 1.0 / 64, 1, false);
  EXPECT_EQ(bins[10], 3600.0);
  BuildMagnitudeHistogram(second.Plane(), bins, 1.0 / 64, 1, false);
  EXPECT_EQ(bins[10], 0.0);
  EXPECT_EQ(bins[2], 1.0);
  EXPECT_EQ(Total(bins), 1.0);
}

}  // namespace

// Magnitude histograms counted in row bands on a worker team: on random and
// scene-like images of many sizes, every builder gives the bins, sample count
// and tail of the image taken whole on the calling thread, bit for bit, at 1,
// 2, 4 and 9 workers with split sizes that cut small images into many bands;
// and tail values whose sum the order of addition would change still give the
// whole image's sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "edgels/magnitude_histograms.h"
#include "platform/testing/zav_test_control.h"

namespace {

class MagnitudeHistogramBands : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetMultiProcessing(); }
  void TearDown() override { zav_test::ResetMultiProcessing(); }
};

template <class T>
struct Plane {
  std::vector<T> pixels;
  std::int64_t width, height;
  Plane(std::int64_t w, std::int64_t h) : pixels(static_cast<std::size_t>(w * h)), width(w), height(h) {}
  ImagePlane<const T> View() const { return {pixels.data(), width, width, height}; }
  T& At(std::int64_t x, std::int64_t y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// One histogram's whole answer.
struct Answer {
  std::vector<double> bins;
  std::uint64_t samples = 0;
  HistogramTail tail;
};

void ExpectSameBits(const Answer& reference, const Answer& answer, const std::string& what) {
  EXPECT_EQ(answer.samples, reference.samples) << what;
  ASSERT_EQ(answer.bins.size(), reference.bins.size()) << what;
  EXPECT_EQ(std::memcmp(answer.bins.data(), reference.bins.data(), answer.bins.size() * sizeof(double)), 0) << what;
  EXPECT_EQ(std::memcmp(&answer.tail.sum, &reference.tail.sum, sizeof(double)), 0)
      << what << ": " << answer.tail.sum << " vs " << reference.tail.sum;
  EXPECT_EQ(std::memcmp(&answer.tail.maximum, &reference.tail.maximum, sizeof(double)), 0) << what;
}

// Scene-like values: a ramp, discs with soft rims and noise, so that most
// samples are weak and a few strong, as on a photograph's gradient.
double SceneValue(std::mt19937& random, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  const double cx = 0.4 * static_cast<double>(w), cy = 0.6 * static_cast<double>(h);
  const double r = std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy);
  const double rim = std::exp(-std::pow(r - 0.25 * static_cast<double>(std::min(w, h)), 2.0) / 8.0);
  return 3000.0 * rim + 0.5 * static_cast<double>(x) + static_cast<double>(random() % 40);
}

// The three image kinds the builders read, filled alike.
struct Images {
  Plane<std::uint16_t> magnitude;
  Plane<std::int16_t> dX, dY;
  Plane<float> fMagnitude, fX, fY;
  Images(std::mt19937& random, std::int64_t w, std::int64_t h, bool scene)
      : magnitude(w, h), dX(w, h), dY(w, h), fMagnitude(w, h), fX(w, h), fY(w, h) {
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        const double v = scene ? SceneValue(random, x, y, w, h) : static_cast<double>(any(random) + 32768);
        magnitude.At(x, y) = static_cast<std::uint16_t>(std::min(v, 65535.0));
        dX.At(x, y) = static_cast<std::int16_t>(scene ? std::min(v, 32767.0) * 0.7 : any(random));
        dY.At(x, y) = static_cast<std::int16_t>(scene ? -std::min(v, 32767.0) * 0.3 : any(random));
        fMagnitude.At(x, y) = static_cast<float>(v * 1.37);
        fX.At(x, y) = static_cast<float>(dX.At(x, y)) * 1.1f;
        fY.At(x, y) = static_cast<float>(dY.At(x, y)) * 0.9f;
        if (random() % 97 == 0) fMagnitude.At(x, y) = std::numeric_limits<float>::quiet_NaN();
      }
    }
  }
};

// Every builder on the images, with the scales and caps the threshold step uses.
std::vector<Answer> AllBuilders(const Images& im, std::uint64_t border) {
  std::vector<Answer> answers;
  auto binned = [&](auto build) {
    Answer a;
    a.bins.assign(kMagnitudeHistogramBins, -1.0);
    a.samples = build(a.bins);
    answers.push_back(a);
  };
  auto tailed = [&](auto build) {
    Answer a;
    a.bins.assign(kTailHistogramBins, -1.0);
    a.samples = build(a.bins, a.tail);
    answers.push_back(a);
  };
  for (const bool root : {false, true}) {
    binned([&](std::span<double> b) { return BuildMagnitudeHistogram(im.magnitude.View(), b, 4.0, border, root); });
    binned([&](std::span<double> b) { return BuildMagnitudeHistogram(im.fMagnitude.View(), b, 0.25, border, root); });
  }
  binned([&](std::span<double> b) {
    const ImagePlane<const std::int16_t> s = im.dX.View();
    return BuildCrestHistogram(s, b, 0.015625, border);
  });
  binned([&](std::span<double> b) { return BuildCrestHistogram(im.fX.View(), b, 0.015625, border); });
  tailed([&](std::span<double> b, HistogramTail& t) {
    return BuildGradientHistogram(im.dX.View(), im.dY.View(), b, 1.0, 9999.0, t, border);
  });
  tailed([&](std::span<double> b, HistogramTail& t) {
    return BuildGradientHistogram(im.fX.View(), im.fY.View(), b, 1.0, 9999.0, t, border);
  });
  tailed([&](std::span<double> b, HistogramTail& t) {
    return BuildCappedMagnitudeHistogram(im.magnitude.View(), b, 0.03125, 100.0, t, border);
  });
  tailed([&](std::span<double> b, HistogramTail& t) {
    return BuildCappedMagnitudeHistogram(im.fMagnitude.View(), b, 0.03125, 100.0, t, border);
  });
  return answers;
}

TEST_F(MagnitudeHistogramBands, BandedHistogramsEqualTheWholeImagesOnManySizes) {
  std::mt19937 random(40);
  struct Size {
    std::int64_t w, h;
  };
  // Full passes, every sample density, strips of every width, and images just
  // above and below the split sizes.
  const Size sizes[] = {{12, 300}, {40, 40},  {70, 90},   {100, 100}, {131, 257},
                        {257, 64}, {300, 260}, {520, 530}, {700, 500}, {1100, 1033}};
  const std::int64_t splits[] = {3, 7, 16, 64};
  const std::int64_t workers[] = {2, 4, 9};
  std::int64_t scene = 0;
  for (const Size& s : sizes) {
    for (const bool sceneLike : {false, true}) {
      const Images im(random, s.w, s.h, sceneLike);
      const std::uint64_t border = 1 + static_cast<std::uint64_t>(scene++ % 3) * 4;
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      zav_test::SetTuningValues(65536, 0, 64, 64, 3, 64, 64);
      const std::vector<Answer> reference = AllBuilders(im, border);
      for (const std::int64_t w : workers) {
        for (const std::int64_t split : splits) {
          zav_test::SetWorkerCount(w);
          zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
          const std::vector<Answer> banded = AllBuilders(im, border);
          for (std::size_t b = 0; b < banded.size(); ++b)
            ExpectSameBits(reference[b], banded[b],
                           std::to_string(s.w) + "x" + std::to_string(s.h) + (sceneLike ? " scene" : " random") +
                               " builder " + std::to_string(b) + " workers " + std::to_string(w) + " split " +
                               std::to_string(split));
        }
      }
    }
  }
  EXPECT_GT(zav_test::TeamsCreated(), 0);
}

TEST_F(MagnitudeHistogramBands, TailSumsThatDependOnTheOrderKeepTheWholeImagesOrder) {
  // Tail sums past 2^53 round differently when added in another order: the
  // band order must not show.
  struct Case {
    const char* what;
    float huge;    // a few samples of this derivative
    float others;  // every other sample
  };
  const Case cases[] = {
      {"sum past 2^53", 3.0e9f, 1.0e8f},
      {"infinite squares", 3.0e38f, 1.0e8f},
  };
  for (const Case& c : cases) {
    const std::int64_t w = 400, h = 400;
    Plane<float> x(w, h), y(w, h);
    std::mt19937 random(7);
    for (std::int64_t r = 0; r < h; ++r) {
      for (std::int64_t col = 0; col < w; ++col) {
        const bool big = random() % 53 == 0 && c.huge > 0.0f;
        x.At(col, r) = (big ? c.huge : c.others) * (1.0f + static_cast<float>(random() % 1000) * 1e-4f);
        y.At(col, r) = static_cast<float>(random() % 100);
      }
    }
    auto build = [&]() {
      Answer a;
      a.bins.assign(kTailHistogramBins, 0.0);
      a.samples = BuildGradientHistogram(x.View(), y.View(), a.bins, 0.3, 9999.0, a.tail, 1);
      return a;
    };
    auto buildCapped = [&]() {
      Answer a;
      a.bins.assign(kTailHistogramBins, 0.0);
      // The capped tail adds q*q, which passes 2^53 sooner.
      a.samples = BuildCappedMagnitudeHistogram(x.View(), a.bins, 0.7, 100.5, a.tail, 1);
      return a;
    };
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const Answer reference = build();
    const Answer referenceCapped = buildCapped();
    zav_test::SetWorkerCount(9);
    zav_test::SetTuningValues(65536, 0, 64, 64, 3, 64, 64);
    ExpectSameBits(reference, build(), c.what);
    ExpectSameBits(referenceCapped, buildCapped(), std::string(c.what) + " capped");
  }
}

}  // namespace

namespace {

Answer WholeGradient(const Images& im, std::uint64_t border, std::size_t bins = kTailHistogramBins) {
  Answer a;
  a.bins.assign(bins, -1.0);
  a.samples = BuildGradientHistogram(im.dX.View(), im.dY.View(), a.bins, 1.0, 9999.0, a.tail, border);
  return a;
}

}  // namespace

// The gradient histogram added band by band, as a filter adds the rows it has finished: at
// every band count, with the bands in any order and each band's rows in two pieces taken
// the wrong way round, it equals the whole image's on the calling thread; with a bin count
// other than its own the whole image is taken again.
TEST_F(MagnitudeHistogramBands, GradientBandsAddedInAnyOrderEqualTheWholeImage) {
  std::mt19937 random(41);
  struct Size {
    std::int64_t w, h;
  };
  const Size sizes[] = {{12, 300}, {70, 90}, {131, 257}, {520, 530}, {1100, 1033}};
  zav_test::SetWorkerCount(1);
  for (const Size& s : sizes) {
    for (const bool sceneLike : {false, true}) {
      const Images im(random, s.w, s.h, sceneLike);
      for (const std::uint64_t border : {std::uint64_t{1}, std::uint64_t{9}}) {
        const Answer reference = WholeGradient(im, border);
        for (const std::int64_t bands : {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{7},
                                         std::int64_t{16}, s.h}) {
          GradientHistogramBands histogram(im.dX.View(), im.dY.View(), kTailHistogramBins, 1.0, 9999.0, border,
                                           bands);
          std::vector<std::int64_t> order(static_cast<std::size_t>(bands));
          for (std::int64_t b = 0; b < bands; ++b) order[static_cast<std::size_t>(b)] = b;
          std::shuffle(order.begin(), order.end(), random);
          for (const std::int64_t b : order) {
            const std::int64_t first = b * (s.h / bands);
            const std::int64_t end = b == bands - 1 ? s.h : first + s.h / bands;
            const std::int64_t middle = first + (end - first) / 2;
            histogram.AddRows(b, middle, end);
            histogram.AddRows(b, first, middle);
          }
          Answer a;
          a.bins.assign(kTailHistogramBins, -1.0);
          a.samples = histogram.Finish(a.bins, a.tail);
          const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + (sceneLike ? " scene" : "") +
                                   " border " + std::to_string(border) + " bands " + std::to_string(bands);
          ExpectSameBits(reference, a, what);
          // Asked for fewer bins than it counted: the whole image with those bins.
          Answer fewer;
          fewer.bins.assign(40, -1.0);
          fewer.samples = histogram.Finish(fewer.bins, fewer.tail);
          ExpectSameBits(WholeGradient(im, border, 40), fewer, what + " 40 bins");
        }
      }
    }
  }
}

// A histogram made ahead is taken by the threshold step's builder only inside its scope,
// only once, and only for the very planes and parameters it was made with; otherwise the
// builder counts the buffers itself, and either way answers the same.
TEST_F(MagnitudeHistogramBands, HistogramsMadeAheadAreTakenOnlyForTheirOwnPlanesAndParameters) {
  std::mt19937 random(42);
  const Images im(random, 200, 150, true);
  const Images other(random, 200, 150, false);
  std::vector<double> bins(kTailHistogramBins);
  HistogramTail tail;
  std::uint64_t samples = 0;
  EXPECT_EQ(OpenGradientHistogramRequest(), nullptr);
  EXPECT_FALSE(TakePreparedGradientHistogram(im.dX.View(), im.dY.View(), 1.0, 9999.0, 1, bins, tail, samples));
  {
    const GradientHistogramScope unwanted(false, kTailHistogramBins, 1.0, 9999.0);
    EXPECT_EQ(OpenGradientHistogramRequest(), nullptr);
  }
  const Answer reference = WholeGradient(im, 5);
  // Fills the open request as a filter does: a histogram of `made` planes with the
  // request's parameters and minimum border 5.
  const auto fill = [&](const Images& made) {
    GradientHistogramRequest* request = OpenGradientHistogramRequest();
    EXPECT_NE(request, nullptr);
    if (request == nullptr) return;
    request->minimumBorder = 5;
    GradientHistogramBands bands(made.dX.View(), made.dY.View(), request->bins.size(), request->scale, request->cap,
                                 request->minimumBorder, 3);
    for (std::int64_t b = 0; b < 3; ++b) bands.AddRows(b, b * 50, b * 50 + 50);
    request->samples = bands.Finish(request->bins, request->tail);
    request->dX = made.dX.View();
    request->dY = made.dY.View();
    request->made = true;
    EXPECT_EQ(OpenGradientHistogramRequest(), nullptr);  // filled
  };
  struct Case {
    const char* what;
    const Images* planes;  // the planes the builder is asked for
    double scale, cap;
    std::uint64_t border;
    bool taken;
  };
  ImagePlane<const std::int16_t> narrower = im.dX.View();
  narrower.width -= 1;
  const Case cases[] = {
      {"its own planes and parameters", &im, 1.0, 9999.0, 5, true},
      {"other planes", &other, 1.0, 9999.0, 5, false},
      {"another scale", &im, 0.5, 9999.0, 5, false},
      {"another cap", &im, 1.0, 999.0, 5, false},
      {"another border", &im, 1.0, 9999.0, 6, false},
  };
  for (const Case& c : cases) {
    const GradientHistogramScope scope(true, kTailHistogramBins, 1.0, 9999.0);
    fill(im);
    std::fill(bins.begin(), bins.end(), -1.0);
    const bool taken =
        TakePreparedGradientHistogram(c.planes->dX.View(), c.planes->dY.View(), c.scale, c.cap, c.border, bins, tail,
                                      samples);
    EXPECT_EQ(taken, c.taken) << c.what;
    if (taken) {
      ExpectSameBits(reference, Answer{bins, samples, tail}, c.what);
      // Taken once only.
      EXPECT_FALSE(TakePreparedGradientHistogram(im.dX.View(), im.dY.View(), 1.0, 9999.0, 5, bins, tail, samples));
    } else {
      EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](double v) { return v == -1.0; })) << c.what;
    }
  }
  {
    const GradientHistogramScope scope(true, kTailHistogramBins, 1.0, 9999.0);
    fill(im);
    EXPECT_FALSE(TakePreparedGradientHistogram(narrower, im.dY.View(), 1.0, 9999.0, 5, bins, tail, samples));
    // An inner scope has a request of its own, and the outer one is back after it.
    const GradientHistogramScope outer(true, kTailHistogramBins, 1.0, 9999.0);
    GradientHistogramRequest* outerRequest = OpenGradientHistogramRequest();
    {
      const GradientHistogramScope inner(true, kTailHistogramBins, 1.0, 9999.0);
      EXPECT_NE(OpenGradientHistogramRequest(), outerRequest);
    }
    EXPECT_EQ(OpenGradientHistogramRequest(), outerRequest);
  }
  EXPECT_EQ(OpenGradientHistogramRequest(), nullptr);
}

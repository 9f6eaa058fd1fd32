// Objects shared between threads: one calculation at a time per context (the others are
// refused and touch nothing), controls and inquiries serialised with a calculation, and a
// free that waits for the calls in progress on its object.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "api_test_support.h"

namespace {

constexpr int kThreads = 6;

// A bright disk on a dark ground: a few closed edges and a calculation of a millisecond.
ZavId NewDiskImage(int64_t size) {
  const ZavId image = ZavBufferAlloc2d(kSystem, size, size, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  std::vector<uint8_t> pixels(static_cast<size_t>(size * size));
  const double c = (size - 1) / 2.0, r = size / 3.0;
  for (int64_t y = 0; y < size; ++y)
    for (int64_t x = 0; x < size; ++x)
      pixels[static_cast<size_t>(y * size + x)] = std::hypot(x - c, y - c) < r ? 200 : 40;
  ZavBufferPut2d(image, 0, 0, size, size, pixels.data());
  return image;
}

int64_t EdgeCount(int64_t result) {
  int64_t edges = -1;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, nullptr);
  return edges;
}

class ConcurrentCalls : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    image_ = NewDiskImage(64);
    images_.push_back(image_);
  }
  // Runs `body(thread index)` on each of `threads` threads, all started together.
  template <class Body>
  static void RunTogether(int threads, const Body& body) {
    std::atomic<bool> go{false};
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t)
      team.emplace_back([&, t] {
        while (!go.load()) std::this_thread::yield();
        body(t);
      });
    go.store(true);
    for (auto& thread : team) thread.join();
  }
  ZavId image_ = 0;
};

TEST_F(ConcurrentCalls, OneContextCalculatesForOneCallerAtATimeOnEveryPath) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct path" : "record path");
    zav_test::SetDirectPath(direct);
    const int64_t context = NewContext();
    std::vector<int64_t> results;
    for (int t = 0; t < kThreads; ++t) results.push_back(NewResult());
    zav_test::SetDirectPath(direct);
    // A lone calculation gives the reference count.
    ZedgeCalculate(context, image_, 0, 0, 0, results[0], Z_DEFAULT);
    const int64_t expected = EdgeCount(results[0]);
    ASSERT_GT(expected, 0);

    std::atomic<int> refused{0}, done{0}, wrong{0};
    RunTogether(kThreads, [&](int t) {
      for (int round = 0; round < 15; ++round) {
        ZedgeCalculate(context, image_, 0, 0, 0, results[t], Z_DEFAULT);
        const int64_t edges = EdgeCount(results[t]);
        // A refused call leaves the previous result: complete, or never calculated.
        if (edges == expected) {
          done.fetch_add(1);
        } else if (edges != 0) {
          wrong.fetch_add(1);
        }
      }
    });
    EXPECT_EQ(0, wrong.load());  // a refused call leaves the previous, complete result
    EXPECT_GT(done.load(), 0);
    for (const auto& e : zav_test::Errors()) {
      if (e.detail == L"ZedgeCalculate() is currently in progress.") {
        refused.fetch_add(1);
        EXPECT_EQ(31003, e.code);
      }
    }
    if (direct) {
      EXPECT_EQ(0, refused.load()) << "the direct path reports nothing";
    }
    zav_test::ResetPlatform();
  }
  zav_test::SetDirectPath(false);
}

TEST_F(ConcurrentCalls, ControlsAndInquiriesDuringACalculationNeverTear) {
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  constexpr double kSmooth[2] = {40.0, 70.0};
  std::thread calculating([&] {
    while (!stop.load()) {
      ZedgeCalculate(context, image_, 0, 0, 0, result, Z_DEFAULT);
      std::this_thread::yield();
    }
  });
  RunTogether(4, [&](int t) {
    for (int round = 0; round < 40; ++round) {
      if (t % 2 == 0) {
        ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, kSmooth[round % 2]);
      } else {
        double value = 0.0;
        ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
        if (value != kSmooth[0] && value != kSmooth[1] && value != 268435456.0) {
          torn.fetch_add(1);
          ADD_FAILURE() << "smoothness read as " << value;
        }
        int64_t edges = 0;
        ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, nullptr);
        if (edges < 0) torn.fetch_add(1);
      }
    }
  });
  stop.store(true);
  calculating.join();
  EXPECT_EQ(0, torn.load());
}

// A free while other threads calculate with, read from and set the object: it waits for
// the calls in progress; calls that start after it find no object and change nothing.
TEST_F(ConcurrentCalls, FreeWaitsForTheCallsInProgressOnItsObject) {
  struct Case {
    const char* what;
    bool free_context;
    bool direct;
  };
  for (const Case& c : {Case{"free the context, record path", true, false},
                        Case{"free the result, record path", false, false},
                        Case{"free the context, direct path", true, true},
                        Case{"free the result, direct path", false, true}}) {
    SCOPED_TRACE(c.what);
    zav_test::ResetPlatform();
    zav_test::SetDirectPath(true);
    const int64_t context = ZedgeAlloc(kSystem, Z_CONTOUR, Z_DEFAULT, nullptr);
    const int64_t result = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
    zav_test::SetDirectPath(c.direct);
    std::atomic<int> started{0};
    std::atomic<bool> freed{false};
    std::thread freeing([&] {
      while (started.load() < 3) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ZedgeFree(c.free_context ? context : result);
      freed.store(true);
    });
    RunTogether(3, [&](int t) {
      started.fetch_add(1);
      for (int round = 0; round < 40 && !(freed.load() && round > 20); ++round) {
        switch (t) {
          case 0: ZedgeCalculate(context, image_, 0, 0, 0, result, Z_DEFAULT); break;
          case 1: {
            int64_t edges = 0;
            ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, nullptr);
            double value = 0.0;
            ZedgeInquire(context, Z_FILTER_SMOOTHNESS, &value);
            break;
          }
          default:
            ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, 40.0 + round % 2);
            ZedgeControlDouble(result, Z_SAVE_MAGNITUDE, round % 2 ? Z_ENABLE : Z_DISABLE);
            break;
        }
      }
    });
    freeing.join();
    zav_test::SetDirectPath(true);
    ZedgeFree(c.free_context ? result : context);
    zav_test::SetDirectPath(false);
  }
}

}  // namespace

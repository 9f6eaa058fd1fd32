// Objects shared between threads: one calculation at a time per context (the others are
// refused and touch nothing), controls and inquiries serialised with a calculation, and a
// free that waits for the calls in progress on its object.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

// Fails the test run instead of letting it hang: when the guarded block has not ended
// within the limit, the threads are stuck for good, so the process stops with a message.
class Watchdog {
 public:
  Watchdog(const char* what, std::chrono::seconds limit)
      : thread_([this, what, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_cv_.wait_for(lock, limit, [this] { return ended_; })) {
            std::fprintf(stderr, "%s did not end within %lld s: the calls are deadlocked or starved\n", what,
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread thread_;
};

constexpr int64_t kStreamLoad = 1;
constexpr int64_t kStreamSave = 256;
constexpr int64_t kStreamSize = 2;
constexpr int64_t kStreamMemory = 15120;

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

// Two threads calculate with a context into one result on the record path while a third
// loads a saved context over it again and again: each calculation runs on the context its
// checks saw, nobody waits for anybody for good, and the context calculates as before
// afterwards.
TEST_F(ConcurrentCalls, LoadOverAContextWhileTwoThreadsCalculateWithIt) {
  for (const bool checking : {true, false}) {
    SCOPED_TRACE(checking ? "checks on" : "checks off");
    zav_test::SetChecking(checking);
    int64_t context = NewContext();
    const int64_t result = NewResult();
    ZedgeCalculate(context, image_, 0, 0, 0, result, Z_DEFAULT);
    const int64_t expected = EdgeCount(result);
    ASSERT_GT(expected, 0);
    int64_t size = 0;
    ZedgeStreamA(nullptr, kSystem, kStreamSize, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &context, &size);
    ASSERT_GT(size, 0);
    std::vector<char> saved(static_cast<size_t>(size));
    ZedgeStreamA(saved.data(), kSystem, kStreamSave, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &context, nullptr);

    std::atomic<int> wrong{0};
    {
      Watchdog watchdog("calculations during loads", std::chrono::seconds(120));
      RunTogether(3, [&](int t) {
        for (int round = 0; round < 300; ++round) {
          if (t == 2) {
            int64_t id = context;
            ZedgeStreamA(saved.data(), kSystem, kStreamLoad, kStreamMemory, Z_DEFAULT, Z_DEFAULT, &id, nullptr);
          } else {
            ZedgeCalculate(context, image_, 0, 0, 0, result, Z_DEFAULT);
            if (EdgeCount(result) != expected) wrong.fetch_add(1);
          }
        }
      });
    }
    EXPECT_EQ(0, wrong.load());
    for (const auto& e : zav_test::Errors()) {
      EXPECT_EQ(e.detail, L"ZedgeCalculate() is currently in progress.") << "unexpected report " << e.code;
    }
    const int64_t fresh = NewResult();
    ZedgeCalculate(context, image_, 0, 0, 0, fresh, Z_DEFAULT);
    EXPECT_EQ(expected, EdgeCount(fresh));
    zav_test::ResetPlatform();
  }
  zav_test::SetChecking(true);
}

// Four threads each retry until three of their calculations on one shared context have
// run: the refused callers spin on every path, and the calculating thread still gets its
// objects, so every thread finishes.
TEST_F(ConcurrentCalls, RefusedCallersRetryingNeverStarveTheCalculation) {
  struct Case {
    const char* what;
    bool direct;
    bool checking;
  };
  for (const Case& c : {Case{"record path, checks on", false, true}, Case{"record path, checks off", false, false},
                        Case{"direct path", true, true}}) {
    SCOPED_TRACE(c.what);
    const int64_t context = NewContext();
    zav_test::SetDirectPath(c.direct);
    zav_test::SetChecking(c.checking);
    {
      Watchdog watchdog("retried calculations", std::chrono::seconds(120));
      RunTogether(4, [&](int) {
        for (int done = 0; done < 3;) {
          // A new result each time, so that edges in it tell a calculation from a refusal.
          const int64_t result = ZedgeAllocResult(kSystem, Z_DEFAULT, nullptr);
          ZedgeCalculate(context, image_, 0, 0, 0, result, Z_DEFAULT);
          if (EdgeCount(result) > 0) ++done;
          ZedgeFree(result);
        }
      });
    }
    zav_test::SetDirectPath(false);
    zav_test::SetChecking(true);
    zav_test::ResetPlatform();
  }
}

}  // namespace

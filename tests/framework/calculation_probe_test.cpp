// The deadline test of the loops inside a stage: what passes it (the stop request, the
// deadline on the core's timer), how often a loop asks, and which thread sees which probe.
#include "framework/calculation_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/testing/zav_test_control.h"

namespace {

using calculation_probe::Probe;
using calculation_probe::ScopedProbe;
using calculation_probe::ShouldEnd;

class CalculationProbe : public ::testing::Test {
 protected:
  void TearDown() override { zav_test::SetTimerReading(std::nan("")); }
};

TEST_F(CalculationProbe, PassesOnAStopRequestOrOnceTheTimerReachesTheDeadline) {
  zav_test::SetTimerReading(10.0);
  std::atomic<bool> stop{false};
  const struct {
    bool stopped, has_deadline;
    double deadline;
    bool passed;
  } cases[] = {
      {false, false, 0.0, false},  {true, false, 0.0, true},  {false, true, 10.5, false},
      {false, true, 10.0, true},   {false, true, 9.0, true},  {true, true, 10.5, true},
  };
  for (const auto& c : cases) {
    stop = c.stopped;
    Probe probe;
    probe.stop = &stop;
    probe.has_deadline = c.has_deadline;
    probe.deadline = c.deadline;
    EXPECT_EQ(probe.Passed(), c.passed) << c.stopped << " " << c.has_deadline << " " << c.deadline;
  }
  // No stop request at all: only the deadline counts.
  Probe without_stop;
  EXPECT_FALSE(without_stop.Passed());
}

TEST_F(CalculationProbe, ALoopAsksAtItsFirstItemAndEverySixtyFourthAfter) {
  std::atomic<bool> stop{true};
  Probe probe;
  probe.stop = &stop;
  EXPECT_FALSE(ShouldEnd(0)) << "no probe outside a calculation";
  {
    const ScopedProbe probing(&probe);
    for (const int64_t item : {0, 64, 128, 6400}) EXPECT_TRUE(ShouldEnd(item)) << item;
    for (const int64_t item : {1, 63, 65, 127}) EXPECT_FALSE(ShouldEnd(item)) << item;
    stop = false;
    EXPECT_FALSE(ShouldEnd(64));
    stop = true;
    // A nested scope without a probe hides it; leaving it brings it back.
    {
      const ScopedProbe none(nullptr);
      EXPECT_FALSE(ShouldEnd(0));
    }
    EXPECT_TRUE(ShouldEnd(0));
    // Another thread has no probe until it installs its caller's.
    bool other_sees = true, installed_sees = false;
    const Probe* caller = calculation_probe::CurrentProbe();
    std::thread([&] {
      other_sees = ShouldEnd(0);
      const ScopedProbe probing_there(caller);
      installed_sees = ShouldEnd(0);
    }).join();
    EXPECT_FALSE(other_sees);
    EXPECT_TRUE(installed_sees);
  }
  EXPECT_EQ(calculation_probe::CurrentProbe(), nullptr);
  EXPECT_FALSE(ShouldEnd(0));
}

}  // namespace

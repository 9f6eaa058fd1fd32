// The calculation worker: its message order, the images it calculates on, the blank
// calculation, post-calculation on a changed image and the stop request.
#include "dialogs/calculation_worker.h"

#include <cmath>

#include "dialog_test_support.h"
#include "dialogs/control_layout.h"
#include "platform/testing/zav_test_control.h"

namespace {

// Stands for the dialog's top view: records what the worker sends.
class RecordingSink : public winui::Wnd {
 public:
  winui::LRESULT WindowProc(winui::UINT message, winui::WPARAM wparam, winui::LPARAM lparam) override {
    if (message >= winui::WM_APP) messages.push_back(static_cast<int>(message - winui::WM_APP));
    if (message == kWorkerCalculatingMessage) {
      const auto* info = reinterpret_cast<const CalculationImageInfo*>(wparam);
      calculation_width = ZavBufferInquire(info->calculation_image, ZAV_BUFFER_SIZE_X, nullptr);
      calculation_height = ZavBufferInquire(info->calculation_image, ZAV_BUFFER_SIZE_Y, nullptr);
      if (stop_when_calculating) GetInteractiveState()->stop_requested = true;
    }
    return winui::Wnd::WindowProc(message, wparam, lparam);
  }
  std::vector<int> messages;
  int64_t calculation_width = 0, calculation_height = 0;
  bool stop_when_calculating = false;
};

class CalculationWorker : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(CheckInteractiveThread(0));
    state_ = GetInteractiveState();
    state_->system = ZAV_DEFAULT_SYSTEM;
    sink_.CreateWindowAt(nullptr, 1, winui::Rect{}, true);
    document_.auto_delete = false;
  }
  void TearDown() override {
    ReleaseInteractiveState();
    DialogTest::TearDown();
  }
  void Attach(int64_t context) {
    DialogTarget target{context, 0, ZAV_DEFAULT_SYSTEM, 0};
    AttachDocumentToContext(document_, target);
  }
  // Runs one calculation to its end, handling the worker's messages on this thread.
  void Run() {
    ASSERT_TRUE(StartCalculationThread(*state_, document_, &sink_));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!state_->worker_done.load() && std::chrono::steady_clock::now() < end) winui::PumpSentMessages();
    JoinCalculationThread(*state_);
    ASSERT_TRUE(state_->worker_done.load());
    EXPECT_FALSE(state_->busy.load());
  }
  int64_t Edges() const {
    int64_t edges = -1;
    ZedgeGetResult(document_.result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, nullptr);
    return edges;
  }
  int64_t TimedOut() const {
    int64_t timed_out = -1;
    ZedgeGetResult(document_.result, Z_DEFAULT, 10 + Z_TYPE_INT64, &timed_out, nullptr);
    return timed_out;
  }
  InteractiveDialogState* state_ = nullptr;
  RecordingSink sink_;
  CDoc document_;
};

const std::vector<int> kMessageOrder = {500, 502, 504, 505, 503, 501};

TEST_F(CalculationWorker, CalculatesTheShownImageInItsMessageOrder) {
  Attach(NewContext());
  ShowImage(NewScene(64, 48));
  Run();
  EXPECT_EQ(sink_.messages, kMessageOrder);
  EXPECT_EQ(sink_.calculation_width, 64);
  EXPECT_GT(Edges(), 0);
  EXPECT_GT(document_.calculation_time, 0.0);
  EXPECT_EQ(document_.last_image_serial, 0);
  EXPECT_EQ(document_.last_display, state_->display);
  EXPECT_FALSE(state_->stop_requested.load());
}

TEST_F(CalculationWorker, ImagesBelowThreeByThreeGiveABlankCalculation) {
  Attach(NewContext());
  ShowImage(NewScene(2, 2));
  Run();
  EXPECT_EQ(sink_.messages, kMessageOrder);
  EXPECT_EQ(Edges(), 0);
  EXPECT_EQ(document_.calculation_time, 0.0);
}

TEST_F(CalculationWorker, AKeptRegionIsCalculatedAsAChildOfTheSource) {
  struct Case {
    int64_t left, top, right, bottom;
    int64_t width, height;
    bool edges;
  };
  // Inclusive bounds; one pixel wide counts as no region, two wide is too small to calculate.
  const Case cases[] = {{8, 6, 47, 35, 40, 30, true}, {10, 5, 10, 40, 64, 48, true}, {10, 5, 11, 40, 2, 36, false}};
  Attach(NewContext());
  ShowImage(NewScene(64, 48));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right - c.left);
    shown_.has_region = true;
    shown_.region_left = c.left;
    shown_.region_top = c.top;
    shown_.region_right = c.right;
    shown_.region_bottom = c.bottom;
    Run();
    EXPECT_EQ(sink_.calculation_width, c.width);
    EXPECT_EQ(sink_.calculation_height, c.height);
    EXPECT_EQ(Edges() > 0, c.edges);
  }
}

TEST_F(CalculationWorker, PostCalculationOnAnotherImageStopsButSendsEverything) {
  Attach(NewContext());
  ShowImage(NewScene(64, 48));
  document_.post_calculate_mode = true;  // no full calculation ran: serial -1
  Run();
  EXPECT_EQ(sink_.messages, kMessageOrder);
  EXPECT_TRUE(state_->stop_requested.load());
  EXPECT_EQ(Edges(), 0);
}

TEST_F(CalculationWorker, PostCalculationReusesTheLastImage) {
  const int64_t context = NewContext();
  for (const int64_t save : {11, 12, 13}) ZedgeControlDouble(context, save, -9997.0);
  Attach(context);
  ShowImage(NewScene(64, 48));
  Run();
  const int64_t full = Edges();
  ASSERT_GT(full, 0);
  // Every edgel kept: a fixed very low threshold.
  ZedgeControlDouble(context, 33, 21);
  ZedgeControlDouble(context, 3002, 1);
  ZedgeControlDouble(context, 3001, 1);
  document_.post_calculate_mode = true;
  Run();
  EXPECT_FALSE(state_->stop_requested.load());
  EXPECT_GE(Edges(), full);
}

TEST_F(CalculationWorker, StopEndsTheRunningCalculation) {
  Attach(NewContext());
  ShowImage(NewScene(64, 48));
  sink_.stop_when_calculating = true;
  Run();
  EXPECT_EQ(sink_.messages, kMessageOrder);
  EXPECT_EQ(Edges(), 0) << "the calculation ended at its first deadline test";
  // The result is the one a time-out leaves, and the document knows the user stopped it.
  EXPECT_EQ(TimedOut(), 1);
  EXPECT_EQ(document_.calculation_end, CDoc::CalculationEnd::kStopped);
  // The next start clears the request.
  sink_.stop_when_calculating = false;
  Run();
  EXPECT_GT(Edges(), 0);
  EXPECT_EQ(TimedOut(), 0);
  EXPECT_EQ(document_.calculation_end, CDoc::CalculationEnd::kWhole);
}

// The context's own time-out ends a calculation the same way; the document tells it from a
// stop.
TEST_F(CalculationWorker, ATimeOutIsToldFromAStop) {
  const int64_t context = NewContext();
  Attach(context);
  ShowImage(NewScene(64, 48));
  zav_test::SetTimerReading(3.0);
  ZedgeControlDouble(context, Z_TIMEOUT, 0.0);  // the deadline is the start itself
  Run();
  zav_test::SetTimerReading(std::nan(""));
  EXPECT_EQ(Edges(), 0);
  EXPECT_EQ(TimedOut(), 1);
  EXPECT_EQ(document_.calculation_end, CDoc::CalculationEnd::kTimedOut);
}

TEST_F(CalculationWorker, CrestContextOnAColourImageGivesAnEmptyResult) {
  Attach(NewContext(Z_CREST));
  ShowImage(NewScene(64, 48, 3));
  Run();
  EXPECT_EQ(Edges(), 0);
  EXPECT_GT(document_.calculation_time, 0.0) << "the time covers both runs";
}

TEST_F(CalculationWorker, StartRefusesWithoutImageAndWhileBusy) {
  Attach(NewContext());
  EXPECT_FALSE(StartCalculationThread(*state_, document_, &sink_));
  ShowImage(NewScene(16, 16));
  state_->busy = true;
  EXPECT_FALSE(StartCalculationThread(*state_, document_, &sink_));
  EXPECT_TRUE(sink_.messages.empty());
  state_->busy = false;
}

}  // namespace

// The calculation worker: its message order, the images it calculates on, the blank
// calculation, post-calculation on a changed image and the stop request.
#include "dialogs/calculation_worker.h"

#include <cmath>
#include <optional>
#include <utility>

#include "dialog_test_support.h"
#include "dialogs/control_layout.h"
#include "dialogs/result_control.h"
#include "dialogs/results_dialog.h"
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
    if (message == kWorkerCalculatedMessage) {
      const std::optional<ResultsGridRows>& read = GetInteractiveState()->task.pane_rows;
      rows_read_before_calculated = read ? static_cast<int64_t>(read->cells.size()) : -1;
    }
    return winui::Wnd::WindowProc(message, wparam, lparam);
  }
  std::vector<int> messages;
  int64_t calculation_width = 0, calculation_height = 0;
  bool stop_when_calculating = false;
  int64_t rows_read_before_calculated = -1;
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

// With a results pane, the worker reads the pane's rows (one per edge) before it reports the
// calculation, so the dialog's thread only adds them; without one it reads nothing.
TEST_F(CalculationWorker, TheWorkerReadsTheResultsPaneRows) {
  Attach(NewContext());
  ShowImage(NewScene(64, 48));
  Run();
  EXPECT_EQ(sink_.rows_read_before_calculated, -1);
  winui::Wnd parent;
  parent.CreateWindowAt(nullptr, 0, winui::Rect{0, 0, 600, 400}, true);
  CResultControl pane(true);
  pane.CreateGrid(&parent, winui::Rect{0, 0, 500, 300}, 7);
  SetupResultsGridColumns(document_.feature_table, pane, document_.result, true);
  state_->results_pane = &pane;
  Run();
  state_->results_pane = nullptr;
  ASSERT_GT(Edges(), 0);
  EXPECT_EQ(sink_.rows_read_before_calculated, Edges());
  // What was read fills a grid as a fill on the dialog's thread does.
  ASSERT_TRUE(state_->task.pane_rows.has_value());
  document_.feature_table.refill = true;
  AddResultsGridRows(document_.feature_table, pane, std::move(*state_->task.pane_rows), 0, {});
  CResultControl filled(true);
  filled.CreateGrid(&parent, winui::Rect{0, 0, 500, 300}, 8);
  FeatureTable table;
  SetupResultsGridColumns(table, filled, document_.result, true);
  table.refill = true;
  FillResultsGrid(table, filled, document_.result, 0, nullptr, {}, {});
  EXPECT_EQ(pane.RowsText(true), filled.RowsText(true));
  EXPECT_EQ(pane.List()->GetItemCount(), Edges());
  pane.DestroyWindow();
  filled.DestroyWindow();
  parent.DestroyWindow();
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

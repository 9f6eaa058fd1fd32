// The mask editor's brush: one step of a left-button drag (paint the square, copy it to the
// display's overlay, redraw it in the picture) on masks from 512 x 512 to 4096 x 4096. A step
// touches only the brush's square, so its time does not grow with the mask.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "dialogs/mask_editor.h"
#include "platform/testing/winui_test_driver.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace {

void BrushStep(benchmark::State& state) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const int64_t size = state.range(0);
  if (!CheckInteractiveThread(0x4000940B)) {
    state.SkipWithError("another dialog is open");
    return;
  }
  const int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  CDoc document;
  document.context = context;
  document.system = ZAV_DEFAULT_SYSTEM;
  document.auto_delete = false;
  winui_test::PushScript([&](winui_test::Driver& driver) {
    driver.Type(CEdgeMaskTab::kWidthEdit, std::to_wstring(size));
    driver.Type(CEdgeMaskTab::kHeightEdit, std::to_wstring(size));
    driver.Click(CEdgeMaskTab::kSetSize);
    driver.Mouse(CMaskDrawWnd::kId, winui::WM_LBUTTONDOWN, 20, 20, winui::MK_LBUTTON);
    int step = 0;
    for (auto _ : state) {
      driver.Mouse(CMaskDrawWnd::kId, winui::WM_MOUSEMOVE, 20 + step % 200, 20 + (step / 200) % 150, winui::MK_LBUTTON);
      ++step;
    }
    driver.Mouse(CMaskDrawWnd::kId, winui::WM_LBUTTONUP, 20, 20);
    driver.Click(winui::IDCANCEL);
  });
  CEdgeMask dialog(&document);
  dialog.DoModal();
  winui_test::Uninstall();
  ReleaseInteractiveState();
  ZedgeFree(context);
}
BENCHMARK(BrushStep)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Shared by the dialog tests: a fresh platform, the dialog setting on, no display, and a
// contour or crest context freed at the end.
#ifndef ZEDGE_TESTS_DIALOGS_DIALOG_TEST_SUPPORT_H
#define ZEDGE_TESTS_DIALOGS_DIALOG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "api/dialog_hooks.h"
#include "dialogs/dialog_state.h"
#include "platform/testing/winui_test_driver.h"
#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"
#include "zavedge.h"

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never a real window: the driver runs every dialog.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    zav_test::ResetPlatform();
    winui_test::Uninstall();
    dialog_hooks_testing::SetInteractiveDialogSetting(1);
  }
  void TearDown() override {
    winui_test::Uninstall();
    for (int64_t id : owned_) ZedgeFree(id);
    for (int64_t image : images_) ZavBufferFree(image);
    dialog_hooks_testing::SetInteractiveDialogSetting(-1);
    zav_test::ResetPlatform();
  }
  int64_t NewContext(int64_t kind = Z_CONTOUR) {
    const int64_t id = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, kind, Z_DEFAULT, nullptr);
    owned_.push_back(id);
    return id;
  }
  int64_t NewResult() {
    const int64_t id = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
    owned_.push_back(id);
    return id;
  }
  // A dark image with a bright rectangle: a few closed edges.
  int64_t NewScene(int64_t width, int64_t height, int64_t bands = 1) {
    const int64_t image = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, width, height, ZAV_8U, ZAV_ATTR_PROC, nullptr);
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * bands), 20);
    for (int64_t b = 0; b < bands; ++b)
      for (int64_t y = height / 4; y < 3 * height / 4; ++y)
        for (int64_t x = width / 4; x < 3 * width / 4; ++x)
          pixels[static_cast<size_t>((b * height + y) * width + x)] = 200;
    ZavBufferPutBlock(image, pixels.data(), 0, ZAV_ALL_BANDS);
    images_.push_back(image);
    return image;
  }
  static double Setting(int64_t context, int64_t type) {
    double value = 0.0;
    ZedgeInquire(context, type, &value);
    return value;
  }
  // The shown image as the image tab would set it.
  void ShowImage(int64_t image, const wchar_t* name = L"scene.png") {
    shown_.displayed = image;
    shown_.source = image;
    shown_.name = name;
    InteractiveDialogState* state = GetInteractiveState();
    state->image = &shown_;
    state->display = &display_;
  }
  std::vector<int64_t> owned_;
  std::vector<int64_t> images_;
  InteractiveImage shown_;
  InteractiveDisplay display_;
};

#endif

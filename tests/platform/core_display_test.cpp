// Displays of the core stand-in: the overlay keyed on the transparent colour, the palette,
// the zoom limits and the picture the window shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

class CoreDisplay : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

TEST_F(CoreDisplay, OverlayFollowsTheSelectedBufferAndShowsThePaletteOverTheImage) {
  const ZavId display = ZavDisplayAlloc(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, "Z_DEFAULT", 0x1000000, nullptr);
  ASSERT_NE(display, 0);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_OVERLAY_BUFFER, nullptr), 0);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_ZOOM_MAX_X, nullptr), 16);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_ZOOM_MIN_Y, nullptr), -16);
  ZavDisplayControl(display, ZAV_DISP_TRANSPARENT_COLOR, 7.0);
  int64_t key = 0;
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_TRANSPARENT_COLOR, &key), 7);
  EXPECT_EQ(key, 7);

  // A 4 x 2 colour image: red in band 0, green 1, blue 2.
  const ZavId image = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 4, 2, ZAV_8U, 0x34, nullptr);
  const std::vector<uint8_t> planes = {10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20,
                                       20, 20, 20, 20, 30, 30, 30, 30, 30, 30, 30, 30};
  ZavBufferPutBlock(image, planes.data(), 0, ZAV_ALL_BANDS);
  ZavDisplaySelectWindow(display, image, 1234);
  const ZavId overlay = ZavDisplayInquire(display, ZAV_DISP_OVERLAY_BUFFER, nullptr);
  ASSERT_NE(overlay, 0);
  EXPECT_EQ(ZavBufferInquire(overlay, ZAV_BUFFER_BANDS, nullptr), 1);
  EXPECT_EQ(ZavBufferInquire(overlay, ZAV_BUFFER_SIZE_X, nullptr), 4);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_WINDOW, nullptr), 1234);
  // Cleared to the transparent colour: the image shows through.
  std::vector<uint32_t> picture(8, 0xDEAD);
  ASSERT_EQ(ZavDisplayRender(display, picture.data(), 4, 2, 0, 0, 4, 2), 1);
  EXPECT_EQ(picture, std::vector<uint32_t>(8, 0x0A141E));

  // A palette with index 254 cyan; overlay pixels not 7 show their palette colour.
  const ZavId palette = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 256, 1, ZAV_8U, 0x40000, nullptr);
  ZavBufferClear(palette, 0.0);
  const uint8_t cyan[3] = {0, 255, 255};
  for (int64_t b = 0; b < 3; ++b) {
    const ZavId band = ZavBufferChildColor2d(palette, b, 254, 0, 1, 1, nullptr);
    ZavBufferClear(band, cyan[b]);
    ZavBufferFree(band);
  }
  ZavDisplayControl(display, ZAV_DISP_PALETTE, static_cast<double>(palette));
  ZavBufferFree(palette);
  const uint8_t painted[8] = {254, 7, 7, 7, 7, 7, 7, 3};
  ZavBufferPut2d(overlay, 0, 0, 4, 2, painted);
  // Only the rectangle asked for is written; a picture of 8 x 4 doubles each pixel.
  std::vector<uint32_t> big(32, 1);
  ZavDisplayRender(display, big.data(), 8, 4, 0, 0, 2, 2);
  EXPECT_EQ(big[0], 0x00FFFFu);
  EXPECT_EQ(big[9], 0x00FFFFu);
  EXPECT_EQ(big[2], 1u);
  ZavDisplayRender(display, big.data(), 8, 4, 0, 0, 8, 4);
  EXPECT_EQ(big[2], 0x0A141Eu);
  EXPECT_EQ(big[31], 0u);  // index 3 of the palette: black

  // Zoom factors: integers within the limits.
  ZavDisplayZoom(display, -4, 2);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_ZOOM_X, nullptr), -4);
  ZavDisplayZoom(display, 32, 1);
  EXPECT_NE(ZavGetLastError(nullptr), 0);
  EXPECT_EQ(ZavDisplayInquire(display, ZAV_DISP_ZOOM_X, nullptr), -4);

  // Another size: a new overlay, the old one freed.
  const ZavId larger = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 6, 2, ZAV_8U, 0x34, nullptr);
  ZavDisplaySelectWindow(display, larger, 1234);
  const ZavId second = ZavDisplayInquire(display, ZAV_DISP_OVERLAY_BUFFER, nullptr);
  EXPECT_NE(second, overlay);
  EXPECT_EQ(ZavBufferInquire(overlay, ZAV_BUFFER_SIZE_X, nullptr), 0);
  EXPECT_EQ(ZavBufferInquire(second, ZAV_BUFFER_SIZE_X, nullptr), 6);
  ZavDisplayFree(display);
  EXPECT_EQ(ZavBufferInquire(second, ZAV_BUFFER_SIZE_X, nullptr), 0);
  EXPECT_EQ(ZavObjectInquire(display, ZAV_INQ_OBJECT_TYPE, nullptr), 0);
  ZavBufferFree(larger);
  ZavBufferFree(image);
}

}  // namespace

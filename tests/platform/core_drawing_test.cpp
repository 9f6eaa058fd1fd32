// The core stand-in's line primitive: the pixels it sets in a buffer are those of the
// whole digital line that fall inside, however far the line reaches outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/zav_test_control.h"
#include "zav_platform.h"

namespace {

constexpr int64_t kWidth = 24;
constexpr int64_t kHeight = 16;

// The line walked step by step over its whole length, each step's pixel kept when inside.
std::vector<uint8_t> WalkedLine(double x1, double y1, double x2, double y2) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight), 0);
  const auto pixel = [](double v) { return static_cast<int64_t>(std::floor(v + 0.5)); };
  const int64_t ax = pixel(x1), ay = pixel(y1), bx = pixel(x2), by = pixel(y2);
  const int64_t steps = std::max(std::llabs(bx - ax), std::llabs(by - ay));
  for (int64_t i = 0; i <= steps; ++i) {
    const double t = steps == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(steps);
    const int64_t x = ax + std::llround(t * static_cast<double>(bx - ax));
    const int64_t y = ay + std::llround(t * static_cast<double>(by - ay));
    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) pixels[static_cast<size_t>(y * kWidth + x)] = 255;
  }
  return pixels;
}

TEST(CoreDrawing, ALineSetsThePixelsOfItsWholeWalkThatLieInside) {
  zav_test::ResetPlatform();
  const ZavId buffer = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kWidth, kHeight, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId gc = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  ZavGraphicsControl(gc, ZAV_GC_COLOR, 255);
  struct Case {
    double x1, y1, x2, y2;
  };
  const Case cases[] = {
      {2, 3, 20, 9},            {-400000, 5, 400000, 11},  {7, -450000, 9, 450000}, {-5000, -5000, 5000, 5000},
      {5000, 4000, -6000, -3}, {-30, 40, 40, -30},        {-800, 2, -10, 14},      {3, 3, 3, 3},
      {23.4, 15.4, 23.4, 15.4}, {12, 8, 999999, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    ZavBufferClear(buffer, 0);
    ZavDrawLine(gc, buffer, c.x1, c.y1, c.x2, c.y2);
    std::vector<uint8_t> drawn(static_cast<size_t>(kWidth * kHeight));
    ZavBufferGet2d(buffer, 0, 0, kWidth, kHeight, drawn.data());
    EXPECT_EQ(drawn, WalkedLine(c.x1, c.y1, c.x2, c.y2));
  }
  ZavGraphicsFree(gc);
  ZavBufferFree(buffer);
}

}  // namespace

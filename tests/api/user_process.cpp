// A process like a user's: it calls the flat interface many times and never touches the test
// control until the very end, when it only reads the captures. Built as a binary of its own,
// so that no other test has reset the platform (which turns capturing on) in this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "zavedge.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif
#else
constexpr bool kPlainAllocator = true;
#endif

// Resident bytes of this process.
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
}

struct Session {
  ZavId image = 0;
  ZavId canvas = 0;
  ZavId graphics = 0;
  int64_t context = 0;
  int64_t result = 0;
};

// One round of what a vision application does: a calculation (records, controls, notices),
// a failing call (an error report), drawings of the result into an image (primitives) and
// into an overlay list made afresh (graphic-list calls), and a buffer control.
void Round(const Session& s) {
  ZedgeCalculate(s.context, s.image, 0, 0, 0, s.result, Z_DEFAULT);
  ZedgeCalculate(0, s.image, 0, 0, 0, s.result, Z_DEFAULT);
  ZedgeDraw(s.graphics, s.result, s.canvas, Z_DRAW_EDGES, Z_DEFAULT, Z_DEFAULT);
  const ZavId overlay = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  ZedgeDraw(Z_DEFAULT, s.result, overlay, Z_DRAW_EDGES, Z_DEFAULT, Z_DEFAULT);
  ZavGraphicListFree(overlay);
  ZavBufferControl(s.canvas, 1, 0.0);
}

void Rounds(const Session& s, int count) {
  for (int i = 0; i < count; ++i) Round(s);
}

struct CaptureList {
  const char* name;
  size_t (*size)();
};
const CaptureList kCaptureLists[] = {
    {"errors", [] { return zav_test::Errors().size(); }},
    {"notices", [] { return zav_test::Notices().size(); }},
    {"controls", [] { return zav_test::Controls().size(); }},
    {"records", [] { return zav_test::Records().size(); }},
    {"buffer controls", [] { return zav_test::BufferControls().size(); }},
    {"calibration calls", [] { return zav_test::CalibrationCalls().size(); }},
    {"draws", [] { return zav_test::Draws().size(); }},
    {"graphic-list calls", [] { return zav_test::GraphicCalls().size(); }},
};

double Edges(const Session& s) {
  double edges = -1.0;
  ZedgeGetResult(s.result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES, &edges, nullptr);
  return edges;
}

TEST(UserProcess, CallsLeaveNoCapturesAndResidentMemoryFlatUntilAReset) {
  Session s;
  s.image = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 1, 32, 32, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  s.canvas = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 1, 32, 32, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  s.graphics = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
  std::vector<uint8_t> pixels(32 * 32, 20);
  for (int y = 8; y < 24; ++y)
    for (int x = 10; x < 22; ++x) pixels[static_cast<size_t>(y * 32 + x)] = 200;
  ZavBufferPut2d(s.image, 0, 0, 32, 32, pixels.data());
  s.context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  s.result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  ASSERT_NE(s.context, 0);
  ASSERT_NE(s.result, 0);

  Rounds(s, 2000);  // let the allocator and the module's caches settle
  const double edgesFirst = Edges(s);
  const int64_t before = ResidentBytes();
  Rounds(s, 2000);
  const int64_t afterShort = ResidentBytes();
  Rounds(s, 20000);
  const int64_t afterLong = ResidentBytes();

  // The calls still do their work: edges found, the failing call still reports.
  EXPECT_GT(edgesFirst, 0.0);
  EXPECT_EQ(Edges(s), edgesFirst);
  ZedgeCalculate(0, s.image, 0, 0, 0, s.result, Z_DEFAULT);
  EXPECT_NE(ZavErrorInquire(Z_DEFAULT, ZAV_ERROR_CURRENT, nullptr), 0);

  // Read only now, after every call.
  for (const CaptureList& list : kCaptureLists) EXPECT_EQ(list.size(), 0u) << list.name;

  // Kept copies cost several kilobytes a round: 20,000 rounds would add over 100 MB, some ten
  // times what 2,000 add. The sanitizers' allocators hold freed memory back, so there only the captures
  // are checked.
  if (kPlainAllocator) {
    ASSERT_GT(before, 0);
    const int64_t shortGrowth = afterShort - before;
    const int64_t longGrowth = afterLong - afterShort;
    EXPECT_LT(longGrowth, shortGrowth + 8 * 1024 * 1024)
        << "2,000 rounds: " << shortGrowth << " bytes, 20,000 rounds: " << longGrowth << " bytes";
  }

  // A test's reset turns capturing on: one round now fills every list.
  zav_test::ResetPlatform();
  Round(s);
  for (const CaptureList& list : kCaptureLists) EXPECT_GT(list.size(), 0u) << list.name;

  ZedgeFree(s.result);
  ZedgeFree(s.context);
  ZavGraphicsFree(s.graphics);
  ZavBufferFree(s.canvas);
  ZavBufferFree(s.image);
}

}  // namespace

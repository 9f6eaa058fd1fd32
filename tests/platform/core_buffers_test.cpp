// Image buffers of the core stand-in: storage, views, inquiries, converting copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

class CoreBuffers : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }

  static int64_t Inq(ZavId id, int64_t item) { return ZavBufferInquire(id, item, nullptr); }
  // The result is a byte pointer, so offsets added to it must be in bytes: a pitch in pixels is
  // multiplied by the pixel size first.
  static unsigned char* Host(ZavId id) { return reinterpret_cast<unsigned char*>(Inq(id, ZAV_BUFFER_HOST_ADDRESS)); }
};

TEST_F(CoreBuffers, AllocationAnswersShapeTypeAndAlignedPitch) {
  struct Case {
    int64_t bands, w, h, type, bitDepth, pixelBytes;
  };
  const Case cases[] = {{1, 17, 5, ZAV_8U, 8, 1},   {3, 33, 4, ZAV_16S, 16, 2}, {1, 1, 1, ZAV_32F, 32, 4},
                        {2, 16, 3, ZAV_32U, 32, 4}, {1, 9, 9, ZAV_1BIT, 1, 1},  {1, 40, 2, ZAV_8S, 8, 1}};
  for (const Case& c : cases) {
    const ZavId id = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, c.bands, c.w, c.h, c.type, ZAV_ATTR_PROC, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_BANDS), c.bands);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_SIZE_X), c.w);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_SIZE_Y), c.h);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_TYPE), c.type);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_BIT_DEPTH), c.bitDepth);
    // The type value is its flags plus the bit depth, so taking the depth away leaves the flags.
    EXPECT_EQ(Inq(id, ZAV_BUFFER_TYPE_FLAGS), c.type - c.bitDepth);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_ATTRIBUTE64), ZAV_ATTR_PROC);
    const int64_t pitch = Inq(id, ZAV_BUFFER_PITCH);
    // Rows carry the answered margin of 8 pixels on each side and 16-byte alignment.
    EXPECT_GE(pitch, c.w + 16);
    // Alignment is counted in bytes and the margin in pixels: 17 pixels of 8 bits need at least
    // 33, which the alignment lifts to 48 or more.
    EXPECT_EQ(pitch * c.pixelBytes % 16, 0);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_PITCH_BYTE), pitch * c.pixelBytes);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_HOST_ADDRESS) % 64, 0);
    EXPECT_EQ(Inq(id, ZAV_BUFFER_PARENT), id);
    EXPECT_EQ(ZavObjectInquire(id, ZAV_INQ_OBJECT_TYPE, nullptr), ZAV_TYPE_IMAGE);
    // Every pixel of every band starts at 0 and is writable.
    for (int64_t b = 0; b < c.bands; ++b) {
      for (int64_t y = 0; y < c.h; ++y) {
        unsigned char* row = Host(id) + b * Inq(id, ZAV_BUFFER_BAND_PITCH_BYTE) + y * pitch * c.pixelBytes;
        // Checked before the fill below: rows and bands visited earlier already hold 0x5A, so an
        // overlap with this row would show up as a non-zero byte.
        for (int64_t i = 0; i < c.w * c.pixelBytes; ++i) EXPECT_EQ(row[i], 0);
        std::memset(row, 0x5A, static_cast<size_t>(c.w * c.pixelBytes));
      }
    }
    ZavBufferFree(id);
  }
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

TEST_F(CoreBuffers, BadAllocationsAnswerZeroWithAReport) {
  struct Case {
    ZavId system;
    int64_t bands, w, h, type;
  };
  // One fault per row, in order: unknown system, no bands, zero width, negative height, unknown
  // type, and a width of 2097152, which is refused as too large.
  const Case cases[] = {{12345, 1, 4, 4, ZAV_8U},
                        {ZAV_DEFAULT_SYSTEM, 0, 4, 4, ZAV_8U},
                        {ZAV_DEFAULT_SYSTEM, 1, 0, 4, ZAV_8U},
                        {ZAV_DEFAULT_SYSTEM, 1, 4, -1, ZAV_8U},
                        {ZAV_DEFAULT_SYSTEM, 1, 4, 4, 12},
                        {ZAV_DEFAULT_SYSTEM, 1, 1 << 21, 4, ZAV_8U}};
  for (const Case& c : cases) {
    // 77 is a marker: finding it unchanged shows that a refused allocation does not write through
    // the pointer.
    ZavId out = 77;
    EXPECT_EQ(ZavBufferAllocColor(c.system, c.bands, c.w, c.h, c.type, 0, &out), 0);
    EXPECT_EQ(out, 77);
    EXPECT_NE(ZavGetLastError(nullptr), 0);
  }
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

TEST_F(CoreBuffers, InjectedAllocationFailureSkipsThenFails) {
  // Lets one allocation pass, then fails one; the third succeeds because the failure is used up.
  // The allocation count below leaves out the failed attempt.
  zav_test::FailBufferAllocations(1, 1);
  const ZavId first = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  const ZavId second = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  const ZavId third = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  EXPECT_NE(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_NE(third, 0);
  EXPECT_EQ(zav_test::BufferAllocationCount(), 2);
  ZavBufferFree(first);
  ZavBufferFree(third);
}

TEST_F(CoreBuffers, ChildAndBandViewsSharePixelsWithTheParent) {
  const ZavId parent = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 100, 20, ZAV_16U, ZAV_ATTR_PROC, nullptr);
  const ZavId child = ZavBufferChild2d(parent, 4, 2, 50, 10, nullptr);
  const ZavId band = ZavBufferChildColor(parent, ZAV_BAND_2, nullptr);
  const ZavId bandRegion = ZavBufferChildColor2d(parent, 1, 4, 2, 10, 5, nullptr);
  ASSERT_NE(child, 0);
  ASSERT_NE(band, 0);
  ASSERT_NE(bandRegion, 0);
  const int64_t pitch = Inq(parent, ZAV_BUFFER_PITCH);
  const int64_t plane = Inq(parent, ZAV_BUFFER_BAND_PITCH_BYTE);
  EXPECT_EQ(Inq(child, ZAV_BUFFER_PITCH), pitch);
  EXPECT_EQ(Inq(child, ZAV_BUFFER_BANDS), 3);
  EXPECT_EQ(Inq(band, ZAV_BUFFER_BANDS), 1);
  // Row 2, column 4, at 2 bytes per pixel. The child keeps the parent's pitch, so stepping down a
  // row by its own width of 50 would land in the wrong place.
  EXPECT_EQ(Host(child), Host(parent) + (2 * pitch + 4) * 2);
  // Bands are whole planes one after another, so band 2 starts two band pitches in.
  EXPECT_EQ(Host(band), Host(parent) + 2 * plane);
  EXPECT_EQ(Host(bandRegion), Host(parent) + plane + (2 * pitch + 4) * 2);
  EXPECT_EQ(Inq(child, ZAV_BUFFER_PARENT), parent);
  EXPECT_EQ(ZavImageInquire(bandRegion, ZAV_IMAGE_ROOT, nullptr), parent);

  // A write through a view shows in the parent and the other way round.
  const uint16_t v = 4321;
  // Child (1, 1) is parent (4 + 1, 2 + 1) = (5, 3), where the value is read back.
  ZavBufferPut2d(child, 1, 1, 1, 1, &v);
  uint16_t read = 0;
  ZavBufferGet2d(parent, 5, 3, 1, 1, &read);
  EXPECT_EQ(read, 4321);
  ZavBufferClear(band, 7.0);
  uint16_t block[100 * 20];
  ZavBufferGetBlock(parent, block, ZAV_BLOCK_PACKED, 2);
  for (uint16_t p : block) EXPECT_EQ(p, 7);

  // Views keep the pixels alive: freeing the parent first leaves a usable view.
  ZavBufferFree(parent);
  ZavBufferGet2d(child, 1, 1, 1, 1, &read);
  EXPECT_EQ(read, 4321);
  ZavBufferFree(child);
  ZavBufferFree(band);
  ZavBufferFree(bandRegion);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

TEST_F(CoreBuffers, ViewsOutsideTheParentAreRefused) {
  const ZavId parent = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 2, 10, 10, ZAV_8U, 0, nullptr);
  // 5 + 6 = 11 runs one pixel past the width of 10; the view is refused, not clipped.
  EXPECT_EQ(ZavBufferChild2d(parent, 5, 0, 6, 1, nullptr), 0);
  EXPECT_EQ(ZavBufferChild2d(parent, -1, 0, 2, 2, nullptr), 0);
  EXPECT_EQ(ZavBufferChild2d(parent, 0, 0, 0, 2, nullptr), 0);
  EXPECT_EQ(ZavBufferChildColor(parent, 2, nullptr), 0);
  EXPECT_EQ(ZavBufferChildColor(parent, ZAV_BAND_2, nullptr), 0);
  EXPECT_EQ(ZavBufferChild2d(987654, 0, 0, 1, 1, nullptr), 0);
  ZavBufferFree(parent);
}

TEST_F(CoreBuffers, DescriptorInquiryGivesSizePitchAndHost) {
  const ZavId id = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 21, 7, ZAV_16S, 0, nullptr);
  const ZavId child = ZavBufferChild2d(id, 3, 1, 5, 4, nullptr);
  int64_t stored = 0;
  // The answer is the descriptor's address carried in an integer, delivered both as the return
  // value and through the pointer.
  const auto* d = reinterpret_cast<const ZavBufferDescriptor*>(ZavBufferInquire(child, ZAV_BUFFER_DESCRIPTOR, &stored));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(stored, reinterpret_cast<int64_t>(d));
  EXPECT_EQ(d->sizeX, 5);
  EXPECT_EQ(d->sizeY, 4);
  // A view spans the parent's rows, so its descriptor has its own size and start but the parent's
  // pitch.
  EXPECT_EQ(d->pitch, Inq(id, ZAV_BUFFER_PITCH));
  EXPECT_EQ(d->host, reinterpret_cast<void*>(Inq(child, ZAV_BUFFER_HOST_ADDRESS)));
  EXPECT_EQ(ZavObjectInquire(child, ZAV_INQ_TRACKED_VALUE, nullptr), reinterpret_cast<int64_t>(d));
  EXPECT_EQ(ZavBufferInquire(55555, ZAV_BUFFER_DESCRIPTOR, nullptr), 0);
  ZavBufferFree(child);
  ZavBufferFree(id);
}

TEST_F(CoreBuffers, BufferOnCallerMemoryUsesItsPitchAndStaysTheCallers) {
  // Rows are 12 pixels apart but 10 wide, so the two spare pixels per row can reveal a write
  // beyond the width.
  std::vector<uint16_t> memory(12 * 5, 0);
  memory[2 * 12 + 3] = 99;
  ZavId out = 0;
  // The pitch is passed in bytes here, 12 x 2 = 24, and is answered back as 12 pixels.
  const ZavId id = ZavBufferCreate(ZAV_DEFAULT_SYSTEM, 10, 5, ZAV_16U, ZAV_ATTR_PROC, ZAV_ON_HOST_MEMORY, 12 * 2,
                                   memory.data(), &out);
  ASSERT_NE(id, 0);
  EXPECT_EQ(out, id);
  EXPECT_EQ(Inq(id, ZAV_BUFFER_PITCH), 12);
  EXPECT_EQ(Inq(id, ZAV_BUFFER_PITCH_BYTE), 24);
  EXPECT_EQ(Host(id), reinterpret_cast<unsigned char*>(memory.data()));
  uint16_t v = 0;
  ZavBufferGet2d(id, 3, 2, 1, 1, &v);
  EXPECT_EQ(v, 99);
  ZavBufferClear(id, 5.0);
  EXPECT_EQ(memory[4 * 12 + 9], 5);
  EXPECT_EQ(memory[4 * 12 + 10], 0);  // beyond the width: untouched
  ZavBufferFree(id);
  EXPECT_EQ(memory[0], 5);  // the memory is not freed
  // Ten 16-bit pixels need 20 bytes per row, so a pitch of 19 is refused. The next call has a
  // sufficient pitch but lacks the host-memory flag.
  EXPECT_EQ(ZavBufferCreate(ZAV_DEFAULT_SYSTEM, 10, 5, ZAV_16U, 0, ZAV_ON_HOST_MEMORY, 19, memory.data(), nullptr), 0);
  EXPECT_EQ(ZavBufferCreate(ZAV_DEFAULT_SYSTEM, 10, 5, ZAV_16U, 0, 0, 24, memory.data(), nullptr), 0);
}

// The conversion rule of the converting copy, against values worked out by hand.
TEST_F(CoreBuffers, ConvertingCopyRoundsHalfAwayAndSaturates) {
  struct Case {
    int64_t from, to;
    double in, out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values outside the target range stop at its ends: 255.5 would round to 256 but is held at 255.
  // NaN becomes 0, a 1-bit target turns 7 into 1, and 16777217 (2^24 + 1) has no exact float and
  // lands on 16777216.
  const Case cases[] = {
      {ZAV_32F, ZAV_16S, 2.5, 3.0},
      {ZAV_32F, ZAV_16S, -2.5, -3.0},
      {ZAV_32F, ZAV_16S, 1.49, 1.0},
      {ZAV_32F, ZAV_16S, 40000.0, 32767.0},
      {ZAV_32F, ZAV_16S, -40000.0, -32768.0},
      {ZAV_32F, ZAV_8U, -0.5, 0.0},
      {ZAV_32F, ZAV_8U, 255.5, 255.0},
      {ZAV_32F, ZAV_16U, nan, 0.0},
      {ZAV_16S, ZAV_8U, -5.0, 0.0},
      {ZAV_16S, ZAV_8U, 300.0, 255.0},
      {ZAV_16U, ZAV_16S, 65535.0, 32767.0},
      {ZAV_8S, ZAV_16U, -128.0, 0.0},
      {ZAV_16U, ZAV_1BIT, 7.0, 1.0},
      {ZAV_1BIT, ZAV_8U, 1.0, 1.0},
      {ZAV_32S, ZAV_32F, 16777217.0, 16777216.0},
      {ZAV_16S, ZAV_32F, -32768.0, -32768.0},
      {ZAV_32U, ZAV_32S, 4294967295.0, 2147483647.0},
  };
  // Beyond the float range a float pixel becomes infinite; just below it rounds to the largest.
  const ZavId f = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 2, 1, ZAV_32F, 0, nullptr);
  ZavBufferClear(f, 1e300);
  float big[2];
  ZavBufferGetBlock(f, big, 0, 0);
  EXPECT_EQ(big[0], std::numeric_limits<float>::infinity());
  // Held as a double this is slightly above the largest float, but by less than half a step, so it
  // rounds to the maximum and not to infinity.
  ZavBufferClear(f, 3.4028235e38);
  ZavBufferGetBlock(f, big, 0, 0);
  EXPECT_EQ(big[1], std::numeric_limits<float>::max());
  ZavBufferFree(f);
  for (const Case& c : cases) {
    const ZavId src = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 2, c.from, 0, nullptr);
    // The source is 3 x 2 and the destination 2 x 3, so they share 2 x 2 pixels; a copy that used
    // one shape for both would misplace values or touch the third row.
    const ZavId dst = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 2, 3, c.to, 0, nullptr);
    ZavBufferClear(src, c.in);
    ZavBufferCopy(src, dst);
    double got[6] = {};
    // The float probe gives one way to read back the different destination types. In its 2-wide
    // block, index 3 is pixel (1, 1), and 4 and 5 are the third row.
    const ZavId probe = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 2, 3, ZAV_32F, 0, nullptr);
    ZavBufferCopy(dst, probe);
    float values[6];
    ZavBufferGetBlock(probe, values, 0, 0);
    for (int i = 0; i < 6; ++i) got[i] = values[i];
    // Common area 2 x 2: the third row of the destination stays 0.
    EXPECT_EQ(got[0], static_cast<double>(static_cast<float>(c.out))) << c.from << " -> " << c.to << " of " << c.in;
    EXPECT_EQ(got[3], static_cast<double>(static_cast<float>(c.out)));
    EXPECT_EQ(got[4], 0.0);
    EXPECT_EQ(got[5], 0.0);
    ZavBufferFree(src);
    ZavBufferFree(dst);
    ZavBufferFree(probe);
  }
}

TEST_F(CoreBuffers, CopyAtPlacesAndClipsTheSource) {
  const ZavId src = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 3, ZAV_8U, 0, nullptr);
  const ZavId dst = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  const uint8_t s[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ZavBufferPutBlock(src, s, 0, 0);
  // Source (x, y) lands on (x + 2, y - 1). Row 0 falls above the destination and column 2 falls on
  // column 4, beyond it, so 4, 5, 7 and 8 remain.
  ZavBufferCopyAt(src, dst, 2, -1);
  uint8_t d[16];
  ZavBufferGetBlock(dst, d, 0, 0);
  const uint8_t expected[16] = {0, 0, 4, 5, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(d, expected, 16));
  ZavBufferFree(src);
  ZavBufferFree(dst);
}

TEST_F(CoreBuffers, BlockCopyPacksOneBitPixelsAndAllBands) {
  const ZavId bits = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 2, 5, 2, ZAV_1BIT, 0, nullptr);
  // Ten pixels per band: (10 + 7) / 8 = 2 bytes each, first pixel in the lowest bit.
  const uint8_t in[4] = {0x81, 0x02, 0xFF, 0x03};
  ZavBufferPutBlock(bits, in, ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  uint8_t row[5];
  // Unlike the packed block, this gives one byte per pixel, and from this two-band buffer the five
  // bytes are those of band 0.
  ZavBufferGet2d(bits, 0, 0, 5, 1, row);
  const uint8_t expectedRow[5] = {1, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(row, expectedRow, 5));
  ZavBufferGet2d(bits, 0, 1, 5, 1, row);
  const uint8_t expectedRow2[5] = {0, 0, 1, 0, 1};  // pixels 7 and 9
  EXPECT_EQ(0, std::memcmp(row, expectedRow2, 5));
  uint8_t out[4] = {};
  ZavBufferGetBlock(bits, out, ZAV_BLOCK_PACKED, ZAV_ALL_BANDS);
  EXPECT_EQ(out[0], 0x81);
  EXPECT_EQ(out[1], 0x02);
  EXPECT_EQ(out[2], 0xFF);
  EXPECT_EQ(out[3], 0x03);
  ZavBufferFree(bits);
}

TEST_F(CoreBuffers, PutOutsideTheBufferIsRefusedAndLeavesPixels) {
  const ZavId id = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, 0, nullptr);
  const uint8_t v[4] = {9, 9, 9, 9};
  // Only (3, 3) of this 2 x 2 block lies inside. The put is refused as a whole, unlike
  // ZavBufferCopyAt, which clips.
  ZavBufferPut2d(id, 3, 3, 2, 2, v);
  ZavErrorInfo info;
  EXPECT_EQ(ZavGetLastError(&info), 31002);
  EXPECT_STREQ(info.operation, L"ZavBufferPut2d");
  uint8_t all[16];
  ZavBufferGetBlock(id, all, 0, 0);
  for (uint8_t p : all) EXPECT_EQ(p, 0);
  ZavBufferFree(id);
  ZavBufferFree(id);  // a second free is reported, not fatal
  EXPECT_EQ(ZavGetLastError(nullptr), 31002);
}

TEST_F(CoreBuffers, ControlsAreStoredAndCaptured) {
  const ZavId kernel = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 3, 3, ZAV_16S, ZAV_ATTR_KERNEL, nullptr);
  ZavBufferControl(kernel, ZAV_KERNEL_NORMALIZATION, 8.0);
  ZavBufferControl(kernel, ZAV_BUFFER_MODIFIED, 4.0);
  EXPECT_EQ(ZavBufferControlInquire(kernel, ZAV_KERNEL_NORMALIZATION), 8.0);
  // The log keeps the control calls in order, so index 1 is the second one; reading a control back
  // adds no entry.
  const auto log = zav_test::BufferControls();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].buffer, kernel);
  EXPECT_EQ(log[1].item, ZAV_BUFFER_MODIFIED);
  EXPECT_EQ(log[1].value, 4.0);
  EXPECT_EQ(Inq(kernel, ZAV_BUFFER_IN_PLACE), 1);
  // From here on the chosen values replace the buffer's own answers; the same inquiry gave 1 just
  // before.
  zav_test::SetBufferAnswer(kernel, ZAV_BUFFER_IN_PLACE, 0);
  zav_test::SetBufferAnswer(kernel, ZAV_BUFFER_FORMAT, 0x1100);
  EXPECT_EQ(Inq(kernel, ZAV_BUFFER_IN_PLACE), 0);
  EXPECT_EQ(Inq(kernel, ZAV_BUFFER_FORMAT), 0x1100);
  ZavBufferFree(kernel);
}

}  // namespace

// Shared by the drawing tests: a fresh platform, hand-built results, image buffers read back
// as character pictures ('#' where the drawing wrote, '.' where the buffer kept 0) and
// written as PNG files to look at.
#ifndef ZEDGE_TESTS_DRAW_DRAW_TEST_SUPPORT_H
#define ZEDGE_TESTS_DRAW_DRAW_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draw/draw_entry.h"
#include "image_files.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"
#include "result/result_fixtures.h"

inline constexpr int64_t kResultId = 0x5A000001;  // the hand-built result's identifier

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    draw_entry_testing::SetLineThicknessCheck(-1);
    result_ = std::make_unique<EdgeResult>(ZAV_DEFAULT_SYSTEM);
    result_->own_id = kResultId;
  }
  void TearDown() override {
    result_.reset();
    for (ZavId id : buffers_) ZavBufferFree(id);
    for (ZavId id : contexts_) ZavGraphicsFree(id);
    draw_entry_testing::SetLineThicknessCheck(-1);
    zav_test::ResetPlatform();
  }

  EdgeResult& result() { return *result_; }
  EdgeSet& set() { return *result_->edge_set; }
  // An edge of the result from these pixel edgels; the lists are rebuilt.
  EdgeRecord& Edge(std::initializer_list<EdgePoint> points) {
    EdgeRecord& e = AddEdge(set(), points);
    RebuildEdgeLists(result());
    return e;
  }

  ZavId Buffer(int64_t width, int64_t height, int64_t type = ZAV_8U, int64_t bands = 1) {
    const ZavId id = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, width, height, type, ZAV_ATTR_PROC, nullptr);
    buffers_.push_back(id);
    return id;
  }
  // A buffer the edge and vertex tables draw into directly (planar layout, extended
  // attribute 0x40000).
  ZavId DirectBuffer(int64_t width, int64_t height, int64_t type = ZAV_8U, int64_t bands = 1) {
    const ZavId id = Buffer(width, height, type, bands);
    zav_test::SetBufferAnswer(id, ZAV_BUFFER_FORMAT, 0x40000);
    return id;
  }
  ZavId Graphics(double colour = 255.0) {
    const ZavId id = ZavGraphicsAlloc(ZAV_DEFAULT_SYSTEM);
    ZavGraphicsControl(id, ZAV_GC_COLOR, colour);
    contexts_.push_back(id);
    return id;
  }

  std::unique_ptr<EdgeResult> result_;
  std::vector<ZavId> buffers_;
  std::vector<ZavId> contexts_;
};

template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Every pixel of one band as a double.
inline std::vector<double> BandValues(ZavId buffer, int64_t band = 0) {
  const int64_t w = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr);
  const int64_t h = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr);
  const int64_t type = ZavBufferInquire(buffer, ZAV_BUFFER_TYPE, nullptr);
  const ZavId view =
      ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr) == 1 ? buffer : ZavBufferChildColor(buffer, band, nullptr);
  const int64_t bytes = (type & 0xFF) == 1 ? 1 : (type & 0xFF) / 8;
  std::vector<unsigned char> raw(static_cast<size_t>(w * h * bytes));
  ZavBufferGet2d(view, 0, 0, w, h, raw.data());
  if (view != buffer) ZavBufferFree(view);
  std::vector<double> values(static_cast<size_t>(w * h));
  for (size_t i = 0; i < values.size(); ++i) {
    const unsigned char* p = raw.data() + i * static_cast<size_t>(bytes);
    switch (type) {
      case ZAV_8S: values[i] = static_cast<int8_t>(p[0]); break;
      case ZAV_16U: values[i] = Load<uint16_t>(p); break;
      case ZAV_16S: values[i] = Load<int16_t>(p); break;
      case ZAV_32U: values[i] = Load<uint32_t>(p); break;
      case ZAV_32S: values[i] = Load<int32_t>(p); break;
      case ZAV_32F: values[i] = Load<float>(p); break;
      default: values[i] = p[0]; break;
    }
  }
  return values;
}

// The band as rows of '#' (not 0) and '.' (0), each row ended by '\n'.
inline std::string Picture(ZavId buffer, int64_t band = 0) {
  const int64_t w = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr);
  const std::vector<double> values = BandValues(buffer, band);
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    text += values[i] != 0.0 ? '#' : '.';
    if (static_cast<int64_t>(i % static_cast<size_t>(w)) == w - 1) text += '\n';
  }
  return text;
}

// Writes the buffer (one band grey, three bands colour, scaled up by `zoom`) under the
// build folder and answers the file's path.
inline std::string SavePicture(ZavId buffer, const std::string& name, int64_t zoom = 8) {
  const int64_t w = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_X, nullptr);
  const int64_t h = ZavBufferInquire(buffer, ZAV_BUFFER_SIZE_Y, nullptr);
  const int64_t bands = ZavBufferInquire(buffer, ZAV_BUFFER_BANDS, nullptr);
  std::vector<std::vector<double>> planes;
  for (int64_t b = 0; b < bands && b < 3; ++b) planes.push_back(BandValues(buffer, b));
  std::vector<uint8_t> rgb(static_cast<size_t>(w * zoom * h * zoom * 3));
  for (int64_t y = 0; y < h * zoom; ++y) {
    for (int64_t x = 0; x < w * zoom; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double v =
            planes[planes.size() == 3 ? static_cast<size_t>(c) : 0][static_cast<size_t>((y / zoom) * w + x / zoom)];
        rgb[static_cast<size_t>(((y * w * zoom) + x) * 3 + c)] =
            static_cast<uint8_t>(v < 0.0 ? 0 : (v > 255.0 ? 255 : v));
      }
    }
  }
  std::filesystem::create_directories(ZEDGE_TEST_PICTURES);
  std::string file = name;
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  const std::string path = std::string(ZEDGE_TEST_PICTURES) + "/" + file + ".png";
  std::string message;
  EXPECT_TRUE(image_files::WriteColourPng(path, w * zoom, h * zoom, rgb, &message)) << message;
  return path;
}

#endif

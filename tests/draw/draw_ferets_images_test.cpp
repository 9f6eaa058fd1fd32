// Feret callipers and boxes, and the images a result keeps drawn into image buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw/draw_dispatch.h"
#include "draw/draw_operations.h"
#include "draw_test_support.h"

namespace {

// One edge of three edgels, so contact edgels 0 and 1 lie at (0, 0) and (10, 4). The expected
// figures in these tests follow from those two levels, 0 and 4, and from the stored length of 10.
// The graphic list is allocated after the base set-up and freed before the base tear-down.
class FeretTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Edge({{0.0, 0.0}, {10.0, 4.0}, {5.0, 1.0}});
    list_ = ZavGraphicListAlloc(ZAV_DEFAULT_SYSTEM);
  }
  void TearDown() override {
    ZavGraphicListFree(list_);
    DrawTest::TearDown();
  }
  // Values and flags are indexed by edge label, and labels start at 1. Entry 0 is therefore a
  // filler, and the fixture's single edge reads the second entry.
  void Feature(int feature, int32_t state, double value) {
    result().feature_states[static_cast<size_t>(feature)] = state;
    result().feature_values[static_cast<size_t>(feature)] = {0.0, value};
    result().computed_flags[static_cast<size_t>(feature)] = {0, 2};
  }
  // The maximum diameter at angle 0 between edgels first and second, of length 10.
  void MaxFeret(double first, double second) {
    Feature(32, 3, 0.0);
    Feature(34, 3, 10.0);
    Feature(42, 3, first);
    Feature(43, 3, second);
  }
  int Draw(int64_t operation, int64_t index = Z_DEFAULT) {
    DrawGcHandle handle(ZAV_DEFAULT_GRAPHICS);
    return DrawResultOperations(result(), handle, MakeDrawTarget(list_), operation, index);
  }
  // Segment i of a line draw as x1, y1, x2, y2.
  static std::vector<double> Segment(const zav_test::CapturedDraw& d, size_t i) {
    return {d.x[i], d.y[i], d.x2[i], d.y2[i]};
  }

  ZavId list_ = 0;
};

TEST_F(FeretTest, CallipersReachATenthBeyondBothContactLevelsAndCarryTheLength) {
  MaxFeret(0, 1);
  EXPECT_EQ(Draw(0x8 | 0x8000), 0);
  auto d = zav_test::Draws();
  ASSERT_EQ(d.size(), 3u);
  ASSERT_EQ(d[0].x.size(), 3u);
  // A tenth of the length 10 is 1, so both jaws span from 0 - 1 to 4 + 1. The line joining them
  // runs at the mean of the two contact levels, (0 + 4) / 2 = 2.
  EXPECT_EQ(Segment(d[0], 0), (std::vector<double>{0, -1, 0, 5}));
  EXPECT_EQ(Segment(d[0], 1), (std::vector<double>{10, 5, 10, -1}));
  EXPECT_EQ(Segment(d[0], 2), (std::vector<double>{0, 2, 10, 2}));
  EXPECT_EQ(d[0].values, std::vector<double>{Z_DEFAULT});
  EXPECT_EQ(Segment(d[1], 0), (std::vector<double>{10, 2, 56, 2}));  // leader: 10 + 5 * 8 + 6
  EXPECT_EQ(d[1].mode, 3);
  EXPECT_EQ(d[2].text, L"10.00");
  // The text starts 3 to the right of the leader's start and 16 above its level: 10 + 3 = 13 and 2
  // - 16 = -14.
  EXPECT_EQ(d[2].values, (std::vector<double>{13, -14}));

  zav_test::ResetPlatform();
  MaxFeret(1, 0);  // contact edgels exchanged: the leader goes to the left
  EXPECT_EQ(Draw(0x8 | 0x8000), 0);
  d = zav_test::Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(Segment(d[0], 0), (std::vector<double>{10, 5, 10, -1}));
  EXPECT_EQ(Segment(d[0], 1), (std::vector<double>{0, -1, 0, 5}));
  EXPECT_EQ(Segment(d[0], 2), (std::vector<double>{10, 2, 0, 2}));
  // The leader keeps its length of 46 but now starts at x = 0 and runs left. The text starts 3
  // inside its far end, -46 + 3 = -43, so it still reads left to right above the line.
  EXPECT_EQ(Segment(d[1], 0), (std::vector<double>{0, 2, -46, 2}));
  EXPECT_EQ(d[2].values, (std::vector<double>{-43, -14}));
}

TEST_F(FeretTest, TheMaximumFeretBoxHasItsCornersHalfTheLengthAcross) {
  MaxFeret(0, 1);
  EXPECT_EQ(Draw(0x10), 0);
  const auto d = zav_test::Draws();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].x.size(), 4u);
  // The box is centred on the mean contact level 2 and reaches half the length each way: 2 - 5 =
  // -3 and 2 + 5 = 7. It is thus a square of side 10, although the contacts are only 4 apart in y.
  EXPECT_EQ(Segment(d[0], 0), (std::vector<double>{0, -3, 0, 7}));
  EXPECT_EQ(Segment(d[0], 1), (std::vector<double>{10, -3, 10, 7}));
  EXPECT_EQ(Segment(d[0], 2), (std::vector<double>{10, -3, 0, -3}));
  EXPECT_EQ(Segment(d[0], 3), (std::vector<double>{0, 7, 10, 7}));
  EXPECT_EQ(d[0].mode, 1);
}

TEST_F(FeretTest, EachDiameterNeedsItsOwnLengthAndAngle) {
  MaxFeret(0, 1);
  EXPECT_EQ(Draw(0x8), 0);
  EXPECT_EQ(Draw(0x1000), 7);  // no minimum diameter
  // The same missing feature gives status 3 instead of 7 when the index names one edge by its
  // label.
  EXPECT_EQ(Draw(0x1000, 0x1000000 + 1), 3);
  Feature(43, 3, 7.0);  // a contact beyond the edge's edgels: nothing drawn
  zav_test::ResetPlatform();
  // An unusable contact is passed over without a failure. The status is still 0, so only the empty
  // draw log shows that the edge was skipped.
  EXPECT_EQ(Draw(0x8), 0);
  EXPECT_TRUE(zav_test::Draws().empty());
}

TEST_F(FeretTest, AGeneralAngleAbove999IsRelativeToTheMomentAngle) {
  Feature(37, 3, 10.0);
  Feature(38, 3, 0.0);
  Feature(39, 3, 1.0);
  Feature(11, 3, 10.0);  // moment angle
  const auto general = [&](double angle) {
    zav_test::ResetPlatform();
    result().feret_general_angle = angle;
    EXPECT_EQ(Draw(0x100000), 0);
    return zav_test::Draws().at(0);
  };
  // 1044 - 999 = 45, and the moment angle 10 brings it to 55, so both calls must give the same
  // callipers.
  const auto relative = general(1044.0);
  const auto plain = general(55.0);
  EXPECT_EQ(relative.x, plain.x);
  EXPECT_EQ(relative.y2, plain.y2);
  // Outside 999 to 1359 the angle is used as it is: the first jaw starts at
  // P1 - k * D * w, with w = (sin a, -cos a) for a = -angle in radians.
  for (double angle : {30.0, 1400.0}) {
    const double a = angle * (-0.01745329251994);
    const double s = std::sin(a), c = std::cos(a);
    // The sign of dt tells on which side of the first contact the second one lies, and k turns the
    // jaw's start away from it. At angle 0, dt is 4 and k is -0.1, which puts the start at y = -1,
    // as in the first calliper test.
    const double dt = (4.0 * c - 10.0 * s) - 0.0;
    const double k = dt > 0.0 ? -0.1 : 0.1;
    const auto d = general(angle);
    // EXPECT_EQ compares doubles bit for bit in effect, so the shortened degree constant and the
    // order of the products matter. A more precise constant could change the last digits.
    EXPECT_EQ(d.x[0], 0.0 - k * 10.0 * s) << angle;
    EXPECT_EQ(d.y[0], 0.0 - k * 10.0 * -c) << angle;
  }
}

class ImageDrawTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Edge({{0.0, 0.0}});
  }
  // A one-row image of the type with these values.
  ZavId Row(int64_t type, std::initializer_list<double> values) {
    // Each value is written by clearing a 1 x 1 child that shares the parent's pixels. The child
    // is freed at once, while the row itself stays alive for the caller.
    const ZavId id = Buffer(static_cast<int64_t>(values.size()), 1, type);
    int64_t x = 0;
    for (double v : values) {
      const ZavId pixel = ZavBufferChild2d(id, x++, 0, 1, 1, nullptr);
      ZavBufferClear(pixel, v);
      ZavBufferFree(pixel);
    }
    return id;
  }
  int Draw(int64_t operation, ZavId destination) {
    DrawGcHandle handle(ZAV_DEFAULT_GRAPHICS);
    return DrawResultOperations(result(), handle, MakeDrawTarget(destination), operation, Z_DEFAULT);
  }
  // An image counts as complete only with its state at 2. A buffer id stored without that state is
  // refused with 7.
  void Slot(int slot, ZavId image) {
    result().image_slot_states[static_cast<size_t>(slot)] = 2;
    result().image_slot_buffers[static_cast<size_t>(slot)] = static_cast<uint64_t>(image);
  }
  void TearDown() override {
    // The buffers belong to the test, not to the result.
    result().source_copy = {};
    result().image_slot_buffers = {};
    result().image_slot_states = {};
    DrawTest::TearDown();
  }
};

TEST_F(ImageDrawTest, MissingImagesAndOtherDestinationsAreRefused) {
  const ZavId d = Buffer(4, 1);
  EXPECT_EQ(Draw(0x2, d), 7);
  EXPECT_EQ(Draw(0xe00000, d), 7);
  result().image_slot_buffers[kSlotMagnitude] = static_cast<uint64_t>(Row(ZAV_8U, {1}));
  EXPECT_EQ(Draw(0xe00000, d), 7);  // kept but not complete
  result().source_copy.buffer = static_cast<uint64_t>(Row(ZAV_8U, {1, 2, 3, 4}));
  DrawGcHandle handle(ZAV_DEFAULT_GRAPHICS);
  // The source copy is present by now, so the refusal can only come from this hand-built target,
  // whose last field is 0x40000.
  const DrawTarget other{0, d, 0x40000};
  EXPECT_EQ(DrawResultOperations(result(), handle, other, 0x2, Z_DEFAULT), 7);
  EXPECT_EQ(BandValues(d), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(ImageDrawTest, TheTransformResamplesThroughTheWarpCoefficients) {
  result().source_copy.buffer = static_cast<uint64_t>(Row(ZAV_8U, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  const ZavId plain = Buffer(4, 1);
  EXPECT_EQ(Draw(0x2, plain), 0);
  EXPECT_EQ(BandValues(plain), (std::vector<double>{0, 1, 2, 3}));
  result().settings[0] = 10.0;  // offset x 10: source column x + 10
  const ZavId shifted = Buffer(4, 1);
  EXPECT_EQ(Draw(0x2, shifted), 0);
  EXPECT_EQ(BandValues(shifted), (std::vector<double>{10, 11, 12, 13}));
  result().settings[0] = 0.0;
  result().settings[2] = 2.0;  // scale 2: source column 0.5 x - 0.25, nearest
  // Columns 0 to 5 map to -0.25, 0.25, 0.75, 1.25, 1.75 and 2.25, which round to 0, 0, 1, 1, 2 and
  // 2.
  const ZavId doubled = Buffer(6, 1);
  EXPECT_EQ(Draw(0x2, doubled), 0);
  EXPECT_EQ(BandValues(doubled), (std::vector<double>{0, 0, 1, 1, 2, 2}));
}

struct ConversionCase {
  const char* what;
  int64_t image_type;
  int slot;  // -1: the source copy (its own bit depth)
  double value;
  int64_t destination_type;
  double expected;
};

TEST_F(ImageDrawTest, ImagesAreScaledToTheDestinationsDepthAndSign) {
  // The shift comes from the bits an image is known to use, not from the width of its type. For
  // example, 2040 in 11 bits becomes 2040 / 8 = 255, then 255 - 128 = 127 once centred. Likewise
  // 200 becomes 200 - 128 = 72.
  const ConversionCase cases[] = {
      {"float destination: as is", ZAV_16S, kSlotDerivativeX, 800, ZAV_32F, 800},
      {"same type: as is", ZAV_16S, kSlotDerivativeX, 800, ZAV_16S, 800},
      {"11 bits into 8: right by 3", ZAV_16S, kSlotDerivativeX, -800, ZAV_8S, -100},
      {"float magnitude of 15 bits: / 128", ZAV_32F, kSlotMagnitude, 12800, ZAV_8S, 100},
      {"narrower unsigned, wider signed: copied as is", ZAV_8U, -1, 200, ZAV_16U, 200},
      {"16 unsigned of 11 bits into 8 signed: scaled, then centred", ZAV_16U, kSlotDerivativeX, 2040, ZAV_8S, 127},
      {"8 unsigned into 16 signed: centred, and the scaling kept", ZAV_8U, -1, 200, ZAV_16S, 72 * 256},
      {"equal depths of other signs: centred", ZAV_8U, -1, 200, ZAV_8S, 72},
  };
  for (const ConversionCase& c : cases) {
    const ZavId image = Row(c.image_type, {c.value});
    if (c.slot < 0) {
      result().source_copy.buffer = static_cast<uint64_t>(image);
    } else {
      Slot(c.slot, image);
    }
    const ZavId d = Buffer(1, 1, c.destination_type);
    // Counted after the image and the destination exist, so that a difference can only come from a
    // buffer made during the draw and not freed.
    const int64_t live = zav_test::LiveBufferCount();
    EXPECT_EQ(Draw(c.slot < 0 ? 0x2 : (c.slot == kSlotMagnitude ? 0xe00000 : 0x600000), d), 0) << c.what;
    EXPECT_EQ(BandValues(d)[0], c.expected) << c.what;
    EXPECT_EQ(zav_test::LiveBufferCount(), live) << c.what;  // no temporary left
  }
}

}  // namespace

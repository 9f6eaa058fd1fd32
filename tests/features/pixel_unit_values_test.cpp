#include "features/pixel_unit_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/edge_shapes.h"
#include "features/edge_statistics.h"
#include "features/feature_engine.h"
#include "features/feature_slots.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_selection.h"
#include "zav_platform.h"

namespace {

constexpr double kLargest = 1.7976931348623157e308;

// Two results of the same pixel edges: one calibrated by the given affine model (its
// stored values in world units), one not (its stored values in pixels, the reference).
class PixelUnitValuesTest : public ::testing::Test {
 protected:
  PixelUnitValuesTest() : world_(0), pixel_(0) {
    InitResultMembers(world_);
    InitResultMembers(pixel_);
    anchor_ = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  }
  ~PixelUnitValuesTest() override {
    ZavCalibrationAssociate(0, anchor_);
    if (calibration_ != 0) ZavCalibrationFree(calibration_);
    ZavBufferFree(anchor_);
  }

  void Calibrate(const double matrix[6]) {
    calibration_ = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
    ZavCalibrationAssociate(calibration_, anchor_);
    world_.own_id = static_cast<int64_t>(anchor_);
  }

  void Add(const std::vector<EdgePoint>& pixels) {
    for (EdgeResult* r : {&world_, &pixel_}) {
      EdgeRecord& e = NewEdge(*r->edge_set);
      e.pixel_edgels.Assign(pixels.data(), static_cast<int64_t>(pixels.size()));
      if (r == &world_) {
        EdgelArray& w = e.MakeWorldEdgels();
        w.Resize(static_cast<int64_t>(pixels.size()), false);
        for (size_t i = 0; i < pixels.size(); ++i)
          ZavCalTransformPoint(anchor_, ZAV_CAL_POINT_PIXEL_TO_WORLD, pixels[i].x, pixels[i].y, &w[int64_t(i)].x,
                               &w[int64_t(i)].y);
      }
      RebuildEdgeLists(*r);
    }
  }

  void ComputeBoth() {
    for (EdgeResult* r : {&world_, &pixel_}) {
      RequestFeature(*r, kSlotAllFeatures);
      ComputeFeatures(*r);
      ConsolidateFeatureStates(*r);
      SelectEdgelView(*r->edge_set, kEdgelViewPixel);
    }
  }

  double Evaluated(int slot, int64_t label) {
    double v = -12345.0;
    EXPECT_TRUE(EvaluateEdgeFeature(world_, slot, label, &v)) << slot;
    return v;
  }
  double Reference(int slot, int64_t label) { return pixel_.feature_values[size_t(slot)][size_t(label)]; }

  EdgeResult world_;
  EdgeResult pixel_;
  ZavId anchor_ = 0;
  ZavId calibration_ = 0;
};

TEST_F(PixelUnitValuesTest, EveryConvertedFeatureMatchesThePixelComputation) {
  // world = 0.25 pixel + (3, -7): a pure scale with an offset.
  const double matrix[6] = {0.25, 0, 3, 0, 0.25, -7};
  Calibrate(matrix);
  Add(Rotated(RectangleOutline(10, 12, 24, 9), 22, 16, 20.0));
  // An ellipse (not a circle: its moment angle, line fit and ellipse angle are defined).
  std::vector<EdgePoint> ellipse;
  for (int k = 0; k < 50; ++k) {
    const double t = 2 * kPi * k / 50;
    ellipse.push_back({40 + 11 * std::cos(t) * std::cos(0.4) - 6 * std::sin(t) * std::sin(0.4),
                       35 + 11 * std::cos(t) * std::sin(0.4) + 6 * std::sin(t) * std::cos(0.4)});
  }
  Add(ellipse);
  std::vector<EdgePoint> line;
  for (int i = 0; i < 12; ++i) line.push_back({5.0 + 2.0 * i, 50.0 - 0.5 * i + (i % 2) * 0.1});
  Add(line);
  std::vector<EdgePoint> vertical;
  for (int i = 0; i < 8; ++i) vertical.push_back({30.0, 10.0 + i});
  Add(vertical);
  Add(RectangleOutline(5, 60, 30, 4));  // flat: its minimum feret is vertical
  ComputeBoth();

  // The world values really are in world units (a quarter of the pixels).
  EXPECT_NEAR(world_.feature_values[kSlotEllipseFitMajorAxis][2], 11.0 / 4, 1e-8);
  for (int slot = 0; slot < 68; ++slot) {
    // Group slots hold no values; 27, 28 and 44 are not features of the engine.
    if (!IsFeatureUnitDependent(slot) || slot == 4 || slot == 7 || slot == 13 || slot == 22 || slot == 27 ||
        slot == 28 || slot == 44 || slot == 48)
      continue;
    for (int64_t label = 1; label <= 5; ++label) {
      const double expected = Reference(slot, label);
      const double actual = Evaluated(slot, label);
      if (expected == kLargest) {
        EXPECT_EQ(actual, kLargest) << slot << " label " << label;
        continue;
      }
      // The line fit is not normalised in pixels: compare the lines themselves below.
      if (slot >= int(kSlotLineFitFirst) && slot <= int(kSlotLineFitC)) continue;
      // An axis direction: 0 and 180 are the same axis.
      if (slot == kSlotMomentAngle || slot == kSlotEllipseFitAngle) {
        EXPECT_NEAR(std::remainder(actual - expected, 180.0), 0.0, 1e-9) << slot << " label " << label;
        continue;
      }
      EXPECT_NEAR(actual, expected, 1e-9 * std::fmax(1.0, std::fabs(expected))) << slot << " label " << label;
    }
  }
  EXPECT_NEAR(std::fabs(Evaluated(kSlotFeretMinAngle, 5)), 90.0, 1e-9);
  // The lines: the same line once both are normalised to a unit normal with b >= 0.
  for (int64_t label = 1; label <= 5; ++label) {
    double a = Evaluated(kSlotLineFitFirst, label), b = Evaluated(kSlotLineFitB, label),
           c = Evaluated(kSlotLineFitC, label);
    const double norm = (b < 0 || (b == 0 && a < 0) ? -1.0 : 1.0) * std::hypot(a, b);
    a /= norm, b /= norm, c /= norm;
    EXPECT_NEAR(a, Reference(kSlotLineFitFirst, label), 1e-9) << label;
    EXPECT_NEAR(b, Reference(kSlotLineFitB, label), 1e-9) << label;
    EXPECT_NEAR(c, Reference(kSlotLineFitC, label), 1e-9 * std::fmax(1.0, std::fabs(c))) << label;
  }
  // The vertical line: x = 30 as 1 x + 0 y - 30 = 0, its ends along y.
  EXPECT_EQ(Evaluated(kSlotLineFitFirst, 4), 1.0);
  EXPECT_EQ(Evaluated(kSlotLineFitB, 4), 0.0);
  EXPECT_NEAR(Evaluated(kSlotLineFitC, 4), -30.0, 1e-12);
  EXPECT_NEAR(Evaluated(kSlotLineFitStart, 4), 10.0, 1e-12);
  EXPECT_NEAR(Evaluated(kSlotLineFitEnd, 4), 17.0, 1e-12);

  // Fit errors follow their units: the circle's squared error scales by 16, the line's by 4.
  EXPECT_NEAR(world_.feature_values[kSlotLineFitError][3] * 4, Evaluated(kSlotLineFitError, 3), 1e-12);
  EXPECT_NEAR(world_.feature_values[kSlotCircleFitError][2] * 16, Evaluated(kSlotCircleFitError, 2), 1e-12);
  EXPECT_GT(Evaluated(kSlotCircleFitError, 2), 0.1);

  // Not unit-dependent: not converted.
  double untouched = -1.0;
  for (int slot : {0, 1, 10, 12, 18, 19, 20, 21, 35, 38, 43, 55, 60, 67}) {
    EXPECT_FALSE(IsFeatureUnitDependent(slot)) << slot;
    EXPECT_FALSE(EvaluateEdgeFeature(world_, slot, 1, &untouched)) << slot;
  }
  EXPECT_EQ(untouched, -1.0);
  EXPECT_TRUE(IsFeatureUnitDependent(54));
  EXPECT_TRUE(IsFeatureUnitDependent(59));
  EXPECT_TRUE(IsFeatureUnitDependent(68));
  EXPECT_FALSE(EvaluateEdgeFeature(world_, kSlotLength, 99, &untouched));  // no such edge
  // The view the caller set is left as it was.
  EXPECT_EQ(GetLiveEdge(GetEdgePool(*world_.edge_set), 0).current_view,
            &GetLiveEdge(GetEdgePool(*world_.edge_set), 0).pixel_edgels);
}

TEST_F(PixelUnitValuesTest, PointsGoThroughTheCalibrationAndPartnersAreMeasuredWhenMissing) {
  // A turning, shearing calibration: the centre of gravity still maps to the pixel one.
  const double matrix[6] = {0.3, -0.2, 10, 0.1, 0.4, -5};
  Calibrate(matrix);
  Add(SampledCircle(20, 30, 6, 24));
  Add(RectangleOutline(3, 4, 10, 6));
  RequestFeature(world_, kSlotCenterX);  // without its y partner
  RequestFeature(pixel_, kSlotCenterX);
  RequestFeature(pixel_, kSlotCenterY);
  for (EdgeResult* r : {&world_, &pixel_}) {
    ComputeFeatures(*r);
    SelectEdgelView(*r->edge_set, kEdgelViewPixel);
  }
  EXPECT_EQ(world_.feature_states[kSlotCenterY], 0);
  for (int64_t label : {1, 2}) EXPECT_NEAR(Evaluated(kSlotCenterX, label), Reference(kSlotCenterX, label), 1e-12);

  // A failed circle fit passes its largest double through.
  EdgeRecord& e = NewEdge(*world_.edge_set);
  const EdgePoint collinear[] = {{0, 0}, {1, 1}, {2, 2}};
  e.pixel_edgels.Assign(collinear, 3);
  e.MakeWorldEdgels().Assign(collinear, 3);
  RebuildEdgeLists(world_);
  RequestFeature(world_, kSlotCircleFitFirst);
  ComputeFeatures(world_);
  SelectEdgelView(*world_.edge_set, kEdgelViewPixel);
  EXPECT_EQ(Evaluated(kSlotCircleFitFirst, 3), kLargest);
  EXPECT_EQ(Evaluated(kSlotCircleFitRadius, 3), kLargest);
}

TEST_F(PixelUnitValuesTest, SelectionValuesAndTheirStatistics) {
  const double matrix[6] = {2, 0, 0, 0, 2, 0};
  Calibrate(matrix);
  Add(RectangleOutline(0, 0, 4, 4));  // length 15
  Add(RectangleOutline(0, 0, 2, 2));  // length 7
  ComputeBoth();
  std::vector<double> values;
  ASSERT_TRUE(GetSelectionFeatureValues(world_, kSlotLength, values, 0));
  EXPECT_EQ(values, (std::vector<double>{0, 15, 7}));
  ASSERT_TRUE(GetSelectionFeatureValues(world_, kSlotLength, values, 5));
  EXPECT_EQ(values[0], 11.0);
  SetEdgeIncluded(*world_.edge_set, 0, false);
  SetEdgeIncluded(*world_.edge_set, 1, false);
  RebuildEdgeLists(world_);
  ASSERT_TRUE(GetSelectionFeatureValues(world_, kSlotLength, values, 1));
  EXPECT_EQ(values[0], kLargest);  // the minimum of no values
  ASSERT_TRUE(GetSelectionFeatureValues(world_, kSlotLength, values, 5));
  EXPECT_TRUE(std::isnan(values[0]));
}

TEST(EdgeStatistics, CodesEmptyListsAndOverflow) {
  const std::vector<double> values = {3, -1, 2, -6};
  const struct {
    int code;
    double expected;
  } cases[] = {{1, -6}, {2, 3}, {3, 1}, {4, 6}, {5, -0.5}, {6, std::sqrt(49.0 / 3)}, {7, 12}, {8, -2}, {0, 0}, {9, 0}};
  for (const auto& k : cases) EXPECT_DOUBLE_EQ(ComputeStatisticOfValues(k.code, values), k.expected) << k.code;
  const std::vector<int64_t> labels = {4, 1, 7};
  EXPECT_EQ(ComputeStatisticOfIntegers(1, labels), 1.0);
  EXPECT_EQ(ComputeStatisticOfIntegers(8, labels), 12.0);
  EXPECT_EQ(ComputeStatisticOfIntegers(6, labels), 3.0);
  EXPECT_EQ(ComputeStatisticOfValues(6, {1, 2, 3}), 1.0);

  const std::vector<double> none;
  EXPECT_EQ(ComputeStatisticOfValues(1, none), kLargest);
  EXPECT_EQ(ComputeStatisticOfValues(2, none), -kLargest);
  EXPECT_EQ(ComputeStatisticOfValues(3, none), kLargest);
  EXPECT_EQ(ComputeStatisticOfValues(4, none), 0.0);
  EXPECT_TRUE(std::isnan(ComputeStatisticOfValues(5, none)));
  for (int code : {6, 7, 8}) EXPECT_EQ(ComputeStatisticOfValues(code, none), 0.0) << code;
  EXPECT_EQ(ComputeStatisticOfValues(6, {5.0}), 0.0);

  // Sums that would overflow answer the largest double, in either direction and for the
  // squares of the deviation (whose values alone are far from overflowing).
  EXPECT_EQ(ComputeStatisticOfValues(5, {1e308, 1e308}), kLargest);
  EXPECT_EQ(ComputeStatisticOfValues(5, {-1e308, -1e308}), kLargest);
  EXPECT_EQ(ComputeStatisticOfValues(6, {1e160, 2e160}), kLargest);
  EXPECT_NEAR(ComputeStatisticOfValues(6, {1e150, 3e150}), std::sqrt(2.0) * 1e150, 1e136);
}

}  // namespace

/*
 * Checks how edges are created from coordinate arrays and how an existing edge is cut in two or
 * cropped. Creation maps points into the set's stored frame, gives the next label and adds world
 * edgels when a calibrated object is named. A cut must divide pixel edgels, world edgels and
 * attribute values at the same index, and leave labels, views and counts consistent. SplitEdge
 * moves one part into a new live edge, while CropEdge drops it. The later tests cover edges that
 * borrow a shared point buffer and edges that carry an approximation.
 */
#include "context/edge_editing.h"

#include <gtest/gtest.h>

#include <vector>

#include "zav_platform.h"
#include "chains/split_and_merge.h"
#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

std::vector<double> Xs(const EdgelArray& edgels) {
  std::vector<double> xs;
  for (const EdgePoint& p : edgels) xs.push_back(p.x);
  return xs;
}

// Both ends are included, so Range(3, 9) has seven values. Steps of 1.0 from whole numbers stay
// exact, which lets the tests compare with plain equality.
std::vector<double> Range(double first, double last) {
  std::vector<double> v;
  for (double x = first; x <= last; x += 1.0) v.push_back(x);
  return v;
}

TEST(CreateEdgeWithEdgels, LabelsGrowAndPointsMapIntoTheStoredFrame) {
  EdgeSet set;
  const double xs[2] = {10.0, 3.0};
  const double ys[2] = {4.0, 1.0};
  const double angles[2] = {90.0, 45.0};
  EdgeRecord& first = CreateEdgeWithEdgels(set, 2, xs, ys, angles, nullptr, 0);
  EXPECT_EQ(first.label, 1);
  EXPECT_EQ(&GetLiveEdge(set.pool, 0), &first);
  EXPECT_EQ(first.pixel_edgels[0].x, 10.0);
  EXPECT_EQ(first.attributes->slots[kAttributeSlotAngle], (std::vector<double>{90.0, 45.0}));
  // The magnitude array was passed as null, so its slot stays empty, although the holder exists
  // because of the angles.
  EXPECT_TRUE(first.attributes->slots[kAttributeSlotMagnitude].empty());
  EXPECT_EQ(set.attribute_slot_contents[1], 1) << "tags set without value arrays";
  EXPECT_EQ(set.attribute_slot_contents[2], 2);
  EXPECT_FALSE(first.HasWorldEdgels());
  // A deleted edge's label is not given again.
  DeleteEdge(set, 0);
  // Edgel scale 2: (10, 4) is stored as (10.5 * 2 - 0.5, 4.5 * 2 - 0.5) = (20.5, 8.5).
  set.inverse_scale_x = 2.0;
  set.inverse_scale_y = 2.0;
  // The count of 1 means only the first entry of each array is read, here the point (10, 4).
  EdgeRecord& second = CreateEdgeWithEdgels(set, 1, xs, ys, nullptr, nullptr, 0);
  EXPECT_EQ(second.label, 2);
  EXPECT_EQ(second.pixel_edgels[0].x, 20.5);
  EXPECT_EQ(second.pixel_edgels[0].y, 8.5);
  EXPECT_EQ(second.scale_x, 0.5);
  EXPECT_EQ(second.scale_y, 0.5);
  // Two edges were created and one deleted, so the count follows deletion as well as creation,
  // unlike the label, which only grows.
  EXPECT_EQ(set.included_count, 1);
}

// An axis at scale 1 keeps the caller's coordinates bit for bit; another axis maps them.
TEST(CreateEdgeWithEdgels, AxisAtScaleOneStoresThePointsAsGiven) {
  struct Case {
    double given, at_scale_2;  // (given + 0.5) * 2 - 0.5, worked by hand
  };
  // The values are picked to expose a needless mapping at scale 1: in doubles 0.1 + 0.5 - 0.5
  // gives 0.09999999999999998, and 5e-324 would vanish to 0.
  const Case cases[] = {{0.1, 0.7}, {0.7, 1.9}, {-0.3, -0.1}, {123.25, 247.0}, {5e-324, 0.5}};
  EdgeSet set;
  set.inverse_scale_y = 2.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const EdgeRecord& edge = CreateEdgeWithEdgels(set, 1, &c.given, &c.given, nullptr, nullptr, 0);
    // The untouched axis must match exactly, while the mapped axis is allowed a few units in the
    // last place for rounding in its arithmetic.
    EXPECT_EQ(edge.pixel_edgels[0].x, c.given);
    EXPECT_DOUBLE_EQ(edge.pixel_edgels[0].y, c.at_scale_2);
  }
}

TEST(CreateEdgeWithEdgels, CalibratedEdgeGetsWorldEdgelsAndFollowsTheWorldView) {
  const double m[6] = {2.0, 0.0, 1.0, 0.0, 3.0, -1.0};  // world = (2x + 1, 3y - 1)
  const ZavId calibration = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, m);
  const ZavId object = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ASSERT_EQ(ZavCalibrationAssociate(calibration, object), 1);
  EdgeSet set;
  // The set already holds an edge and shows its world view before the calibrated edge is made, so
  // the new edge has to pick up the set's current view instead of a default.
  AddRun(set, 2, 0.0, 0.0);
  SelectEdgelView(set, kEdgelViewWorld);
  const double xs[1] = {1.0};
  const double ys[1] = {2.0};
  EdgeRecord& edge = CreateEdgeWithEdgels(set, 1, xs, ys, nullptr, nullptr, static_cast<uint64_t>(object));
  ASSERT_TRUE(edge.HasWorldEdgels());
  EXPECT_EQ(edge.current_view, edge.world_edgels);
  // The point (1, 2) becomes (2 * 1 + 1, 3 * 2 - 1) = (3, 5), and the pixel edgels keep the
  // original.
  EXPECT_EQ((*edge.world_edgels)[0].x, 3.0);
  EXPECT_EQ((*edge.world_edgels)[0].y, 5.0);
  EXPECT_EQ(edge.pixel_edgels[0].x, 1.0);
  ZavBufferFree(object);
  ZavCalibrationFree(calibration);
}

// Ten edgels at x = 0 to 9, magnitudes in slot 1 equal to x + 100, slot 2 empty.
struct Cut : ::testing::Test {
  void SetUp() override {
    EdgeRecord& edge = AddRun(set, 10, 0.0, 5.0);
    edge.EnsureAttributes().slots[kAttributeSlotMagnitude] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    edge.put = kEdgePutByUser;
  }
  EdgeSet set;
};

TEST_F(Cut, SplitMovesTheLeavingPartIntoTheNextLabel) {
  struct Case {
    int64_t k;
    bool keep_head;
    double kept_first, kept_last, moved_first, moved_last;
  };
  // Condition 5 with v = 3 cuts at 4 keeping the head; condition 8 with v = 3 cuts at 4
  // keeping the tail.
  const Case cases[] = {{4, true, 0, 3, 4, 9}, {4, false, 4, 9, 0, 3}, {1, true, 0, 0, 1, 9}, {9, false, 9, 9, 0, 8}};
  // The index k is the first edgel of the tail. With k = 4 the head is 0 to 3 and the tail 4 to 9,
  // and keep_head decides which one stays in the source. The cases with k = 1 and k = 9 leave a
  // single edgel on one side.
  for (const Case& c : cases) {
    // The trace joins both inputs into one number: 41 means k = 4 keeping the head, 40 means k = 4
    // keeping the tail.
    SCOPED_TRACE(c.k * 10 + c.keep_head);
    EdgeSet local;
    EdgeRecord& source = AddRun(local, 10, 0.0, 5.0);
    source.EnsureAttributes().slots[kAttributeSlotMagnitude] = Range(100, 109);
    source.put = kEdgePutByUser;
    EdgeRecord* part = nullptr;
    ASSERT_TRUE(SplitEdge(local, 0, c.k, c.keep_head, &part));
    ASSERT_NE(part, &source);
    // The part that leaves takes the new label whichever half it is; the source keeps label 1.
    EXPECT_EQ(part->label, 2);
    EXPECT_EQ(&GetLiveEdge(local.pool, 1), part) << "the new edge is the last live edge";
    EXPECT_EQ(Xs(source.pixel_edgels), Range(c.kept_first, c.kept_last));
    EXPECT_EQ(Xs(part->pixel_edgels), Range(c.moved_first, c.moved_last));
    EXPECT_EQ(source.attributes->slots[1], Range(100 + c.kept_first, 100 + c.kept_last));
    EXPECT_EQ(part->attributes->slots[1], Range(100 + c.moved_first, 100 + c.moved_last));
    EXPECT_TRUE(part->attributes->slots[2].empty());
    EXPECT_EQ(part->put, static_cast<uint32_t>(kEdgePutByUser));
    EXPECT_FALSE(part->HasWorldEdgels());
    EXPECT_EQ(local.included_count, 2);
  }
}

TEST_F(Cut, OutOfRangeIndicesChangeNothing) {
  // Ten edgels can be cut only at 1 to 9. An index of 0 or 10 would leave one part empty, and -1
  // and 11 lie outside the edge.
  for (int64_t k : {int64_t{0}, int64_t{10}, int64_t{-1}, int64_t{11}}) {
    EdgeRecord* part = nullptr;
    EXPECT_FALSE(SplitEdge(set, 0, k, true, &part));
    // A refused split still sets the output pointer, to the uncut edge, so a caller must use the
    // return value to learn whether a new edge exists.
    EXPECT_EQ(part, &GetLiveEdge(set.pool, 0));
    EXPECT_FALSE(CropEdge(set, 0, k, false));
  }
  EXPECT_EQ(GetLiveEdgeCount(set), 1);
  EXPECT_EQ(GetLiveEdge(set.pool, 0).EdgelCount(), 10);
  EXPECT_EQ(set.next_label, 2);
}

TEST_F(Cut, CropKeepsOnePartInPlace) {
  ASSERT_TRUE(CropEdge(set, 0, 3, false));
  const EdgeRecord& edge = GetLiveEdge(set.pool, 0);
  EXPECT_EQ(Xs(edge.pixel_edgels), Range(3, 9));
  EXPECT_EQ(edge.attributes->slots[1], Range(103, 109));
  // The index counts within the already cropped edge: edgels 3 to 9 remain, and keeping the first
  // two leaves 3 and 4.
  ASSERT_TRUE(CropEdge(set, 0, 2, true));
  EXPECT_EQ(Xs(edge.pixel_edgels), Range(3, 4));
  EXPECT_EQ(edge.label, 1);
  EXPECT_EQ(GetLiveEdgeCount(set), 1);
}

TEST_F(Cut, WorldEdgelsDivideAndTheNewEdgeFollowsTheView) {
  EdgeRecord& source = GetLiveEdge(set.pool, 0);
  BuildWorldEdgels(source, 0);
  // Starting the world values at 1000 makes them differ from the pixel values, so a mix-up of the
  // two arrays would show.
  for (int64_t i = 0; i < 10; ++i) (*source.world_edgels)[i] = {1000.0 + static_cast<double>(i), 0.0};
  SelectEdgelView(set, kEdgelViewWorld);
  EdgeRecord* part = nullptr;
  ASSERT_TRUE(SplitEdge(set, 0, 6, true, &part));
  ASSERT_TRUE(part->HasWorldEdgels());
  EXPECT_EQ(part->current_view, part->world_edgels);
  EXPECT_EQ(Xs(*part->world_edgels), Range(1006, 1009));
  EXPECT_EQ(Xs(*source.world_edgels), Range(1000, 1005));
  EXPECT_EQ(Xs(part->pixel_edgels), Range(6, 9));
}

TEST(CutBorrowed, TheSharedChainBufferIsNeverCutThroughOneEdge) {
  EdgeSet set;
  // Two chains lie end to end in one buffer, four points then three. The edges hold pointers into
  // it, so the vector must not grow while they borrow.
  set.point_buffer = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {10, 1}, {11, 1}, {12, 1}};
  EdgeRecord& a = NewEdgeAdoptingSlice(set, set.point_buffer.data(), 4);
  EdgeRecord& b = NewEdgeAdoptingSlice(set, set.point_buffer.data() + 4, 3);
  EdgeRecord* part = nullptr;
  ASSERT_TRUE(SplitEdge(set, 0, 2, false, &part));
  ASSERT_TRUE(CropEdge(set, 1, 1, true));
  // Each cut edge ends up owning its points. Shifting edgels 2 and 3 to the front inside the
  // shared buffer would have overwritten entry 0, which is checked below.
  EXPECT_FALSE(a.pixel_edgels.Borrowed());
  EXPECT_FALSE(b.pixel_edgels.Borrowed());
  EXPECT_EQ(Xs(a.pixel_edgels), (std::vector<double>{2, 3}));
  EXPECT_EQ(Xs(b.pixel_edgels), (std::vector<double>{10}));
  ASSERT_EQ(set.point_buffer.size(), 7u);
  EXPECT_EQ(set.point_buffer[0].x, 0.0);
  EXPECT_EQ(set.point_buffer[4].x, 10.0);
  EXPECT_EQ(set.point_buffer[6].x, 12.0);
}

// A cut approximated edge is approximated anew, both pieces: every vertex names an edgel
// of its own piece, and each open piece ends at its last edgel.
TEST(CutApproximated, BothPiecesAreApproximatedAnew) {
  EdgeSet set;
  EdgeRecord& edge = AddRun(set, 6, 0.0, 0.0);
  edge.approximation = std::make_unique<ChainApproximation>();
  ApproximationSegment whole;
  whole.points = &edge.pixel_edgels;
  // The single segment runs to vertex 5, the last of six edgels. After the cut at 3 each piece has
  // only indices 0 to 2, so the old vertex would point past the end of both.
  whole.vertex_end = 5;
  edge.approximation->segments.push_back(whole);
  EdgeRecord* part = nullptr;
  ASSERT_TRUE(SplitEdge(set, 0, 3, true, &part));
  ASSERT_NE(part, nullptr);
  for (EdgeRecord* piece : {&edge, part}) {
    ASSERT_NE(piece->approximation, nullptr);
    const auto& segments = piece->approximation->segments;
    ASSERT_FALSE(segments.empty());
    for (const ApproximationSegment& s : segments) {
      EXPECT_LT(s.vertex_end, piece->EdgelCount());
      // This compares addresses: a segment in the new piece that still referred to the source's
      // edgels would fail even with equal coordinates.
      EXPECT_EQ(s.points, piece->current_view);
    }
    EXPECT_EQ(segments.back().vertex_end, piece->EdgelCount() - 1);
  }
}

}  // namespace

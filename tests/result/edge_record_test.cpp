/*
 * Checks how an edgel array moves from borrowed to owned points, how erasing and resizing treat
 * their arguments, and how an edge record switches between sharing its pixel edgels and holding
 * world edgels of its own. The array tests read results back through Xs, so they compare x
 * coordinates and leave y unchecked.
 */
#include "result/edge_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<double> Xs(const EdgelArray& a) {
  std::vector<double> xs;
  for (const EdgePoint& p : a) xs.push_back(p.x);
  return xs;
}

TEST(EdgelArray, BorrowedPointsAreCopiedBeforeAnyChange) {
  std::vector<EdgePoint> caller{{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  EdgelArray a;
  a.Adopt(caller.data(), 4);
  // The range is half open: 1 to 3 removes the points with x 2 and 3 and leaves 1 and 4.
  a.Erase(1, 3);
  EXPECT_FALSE(a.Borrowed());
  EXPECT_EQ(Xs(a), (std::vector<double>{1, 4}));
  EXPECT_EQ(caller[1].x, 2.0);  // the caller's points are untouched
  EdgelArray b;
  b.Adopt(caller.data(), 2);
  b.Append({9, 9});
  EXPECT_EQ(Xs(b), (std::vector<double>{1, 2, 9}));
  EXPECT_EQ(caller[2].x, 3.0);
  EdgelArray c;
  c.Adopt(caller.data(), 3);
  c.Resize(2, false);  // without keep the contents start from zero
  EXPECT_EQ(Xs(c), (std::vector<double>{0, 0}));
  c.Clear();
  EXPECT_TRUE(c.Empty());
  EXPECT_EQ(c.Data(), nullptr);
}

TEST(EdgelArray, EraseClampsItsRange) {
  EdgelArray a;
  const EdgePoint points[] = {{1, 0}, {2, 0}, {3, 0}};
  a.Assign(points, 3);
  a.Erase(2, 10);
  EXPECT_EQ(Xs(a), (std::vector<double>{1, 2}));
  // A start below zero is clamped to 0, so just element 0 goes.
  a.Erase(-5, 1);
  EXPECT_EQ(Xs(a), (std::vector<double>{2}));
  a.Erase(1, 0);
  EXPECT_EQ(a.Count(), 1);
}

TEST(EdgeRecord, WorldEdgelsOfItsOwnAndBack) {
  EdgeRecord r;
  EXPECT_FALSE(r.HasWorldEdgels());
  EXPECT_EQ(r.world_edgels, &r.pixel_edgels);
  EdgelArray& w = r.MakeWorldEdgels();
  EXPECT_TRUE(r.HasWorldEdgels());
  EXPECT_EQ(&w, r.world_edgels);
  EXPECT_EQ(r.current_view, &r.pixel_edgels);
  // The view is aimed at the world array first, so that dropping the array has to move it back
  // instead of leaving it dangling.
  r.current_view = r.world_edgels;
  r.DropWorldEdgels();
  EXPECT_EQ(r.current_view, &r.pixel_edgels);
  EXPECT_EQ(r.world_edgels, &r.pixel_edgels);
  EXPECT_EQ(r.EnsureAttributes().slots[1].size(), 0u);
  EXPECT_EQ(&r.EnsureAttributes(), r.attributes.get());
}

}  // namespace

/*
 * Exercises a doubly linked list that also answers access by position through an index made on
 * demand. Walks from either end stop at nullptr, although the list is closed by a sentinel, and a
 * removed node must not stay behind as the cursor.
 */
#include "framework/linked_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Record24 {
  int64_t a, b, c;
};

TEST(LinkedList, IndexIsBuiltOnFirstPositionalAccessAndDroppedByChanges) {
  LinkedList<Record24> list;
  list.AddTail({1, 0, 0});
  list.AddTail({2, 0, 0});
  list.AddHead({0, 0, 0});
  EXPECT_FALSE(list.HasIndex());
  EXPECT_EQ(list.GetListItemAt(0).a, 0);
  EXPECT_TRUE(list.HasIndex());
  Record24* second = &list.GetListItemAt(1);
  EXPECT_EQ(second->a, 1);
  // The same address twice shows that access by position yields the stored item, not a copy.
  EXPECT_EQ(&list.GetListItemAt(1), second);
  EXPECT_EQ(list.GetListItemAt(2).a, 2);

  list.Remove(list.First());
  EXPECT_FALSE(list.HasIndex());
  // This access builds the index again, so the check after ClearList shows that clearing drops it
  // too.
  EXPECT_EQ(list.GetListItemAt(0).a, 1);
  EXPECT_EQ(list.Count(), 2);

  list.ClearList();
  EXPECT_FALSE(list.HasIndex());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Cursor(), nullptr);
  list.AddTail({7, 0, 0});  // the sentinel stays usable after a clear
  EXPECT_EQ(list.GetListItemAt(0).a, 7);
}

TEST(LinkedList, WalksBothWaysThroughTheSentinel) {
  LinkedList<std::string> list;
  auto* a = list.AddTail("a");
  list.AddTail("c");
  list.InsertAfter(a, "b");
  std::string forward, backward;
  for (auto* n = list.First(); n != nullptr; n = list.Next(n)) forward += n->item;
  for (auto* n = list.Last(); n != nullptr; n = list.Previous(n)) backward += n->item;
  EXPECT_EQ(forward, "abc");
  EXPECT_EQ(backward, "cba");
  list.SetCursor(a);
  EXPECT_EQ(list.Cursor(), a);
  list.Remove(a);
  EXPECT_EQ(list.Cursor(), nullptr);
}

struct Segment {
  static inline int destroyed = 0;
  virtual ~Segment() { ++destroyed; }
};

TEST(LinkedList, OwnedObjectsAreDestroyedOnce) {
  LinkedList<Segment*> list;
  for (int i = 0; i < 3; ++i) list.AddTail(new Segment);
  // The counter is static, so it is zeroed after building and just before the deletes being
  // counted.
  Segment::destroyed = 0;
  DestroyOwnedObjectList(list);
  EXPECT_EQ(Segment::destroyed, 3);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace

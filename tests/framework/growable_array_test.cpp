/*
 * Checks how the growable array sizes, keeps, copies and releases its storage. Resize sets an
 * exact capacity, while SetArraySize and GrowArrayBy go through the step and factor given to
 * SetGrowth. Data pointers taken before and after a call show whether storage was replaced, and
 * the counters in Tracked show how objects are built, moved and destroyed. Running out of memory
 * ends the process, so that case runs in a child.
 */
#include "framework/growable_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/child_process.h"

namespace {

// An element that counts its lives, to see objects built and destroyed exactly once.
struct Tracked {
  // Both counters are shared by all Tracked objects. Constructors raise alive and the destructor
  // lowers it, so it must return to 0 once an array is gone.
  static inline int alive = 0;
  static inline int copies = 0;
  std::string text;
  Tracked() { ++alive; }
  Tracked(const Tracked& other) : text(other.text) {
    ++alive;
    ++copies;
  }
  // Assignment counts as a copy but not as a new life, since the target already exists.
  Tracked& operator=(const Tracked& other) {
    text = other.text;
    ++copies;
    return *this;
  }
  ~Tracked() { --alive; }
  // Swapping the texts touches neither counter. Tracked has no move operations, so a general
  // std::swap would copy and raise copies; the check for zero copies after Resize depends on this
  // overload.
  friend void swap(Tracked& a, Tracked& b) noexcept { a.text.swap(b.text); }
};

// Each value is 100 plus its index, so a lost or shifted element shows up in the comparison.
GrowableArray<int64_t> Numbered(int64_t n) {
  GrowableArray<int64_t> array(n);
  for (int64_t i = 0; i < n; ++i) array[i] = 100 + i;
  return array;
}

TEST(GrowableArray, ResizeIsExactAndKeepsWhatItIsAskedTo) {
  GrowableArray<int64_t> same = Numbered(5);
  const int64_t* storage = same.Data();
  same.Resize(5, false);  // the current capacity: no reallocation, contents stay
  EXPECT_EQ(same.Data(), storage);
  EXPECT_EQ(same[4], 104);

  GrowableArray<int64_t> smaller = Numbered(5);
  // Shrinking also reduces the capacity, unlike SetArraySize, which leaves spare room in place.
  smaller.Resize(3, true);
  EXPECT_EQ(smaller.Count(), 3);
  EXPECT_EQ(smaller.Capacity(), 3);
  EXPECT_EQ(smaller[0], 100);
  EXPECT_EQ(smaller[2], 102);

  GrowableArray<int64_t> larger = Numbered(3);
  larger.Resize(7, true);
  EXPECT_EQ(larger.Count(), 7);
  EXPECT_EQ(larger.Capacity(), 7);
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(larger[i], 100 + i);

  // Size 0 frees the storage even though keeping the contents is requested.
  larger.Resize(0, true);
  EXPECT_EQ(larger.Data(), nullptr);
  EXPECT_EQ(larger.Count(), 0);
  EXPECT_EQ(larger.Capacity(), 0);
}

TEST(GrowableArray, StepRuleWithStepFourAndFactorTwo) {
  GrowableArray<double> array;
  array.SetGrowth(4, 2);
  struct Step {
    int64_t size;
    int64_t capacity;
    int64_t step;
  };
  // The array is carried from row to row, so the order matters. Size 5 does not fit in the first
  // step of 4, so the step doubles to 8 and the capacity becomes 8; size 9 takes both to 16. Sizes
  // 16 and 3 fit and change only the count. Then 17 leads to 32 and 33 to 64.
  const Step steps[] = {{5, 8, 8}, {9, 16, 16}, {16, 16, 16}, {3, 16, 16}, {17, 32, 32}, {33, 64, 64}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.size);
    array.SetArraySize(s.size, true, false);
    EXPECT_EQ(array.Count(), s.size);
    EXPECT_EQ(array.Capacity(), s.capacity);
    EXPECT_EQ(array.Step(), s.step);
  }
  // Growth within the step does not multiply it: with step 8, 6 elements fit in 8.
  GrowableArray<double> small;
  small.SetGrowth(8, 2);
  small.SetArraySize(6, false, false);
  EXPECT_EQ(small.Capacity(), 8);
  EXPECT_EQ(small.Step(), 8);

  array.ClearArray();
  EXPECT_EQ(array.Capacity(), 0);
  EXPECT_EQ(array.Step(), 4);  // the initial step comes back
}

TEST(GrowableArray, GrowArrayByWithStepsOneReallocatesEveryTimeAndKeeps) {
  GrowableArray<int32_t> array;
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t* before = array.Data();
    // With the default growth there is no spare room, so every added element needs a new block and
    // the earlier values must be carried over.
    array.GrowArrayBy(1);
    EXPECT_NE(array.Data(), before);
    EXPECT_EQ(array.Capacity(), i + 1);
    array[i] = i * 3;
  }
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(array[i], i * 3);

  GrowableArray<int32_t> stepped;
  // A factor of 1 leaves the step at 4: the first element reserves four places, and the three
  // added next fill them exactly.
  stepped.SetGrowth(4, 1);
  stepped.GrowArrayBy(1);
  const int32_t* storage = stepped.Data();
  stepped.GrowArrayBy(3);  // within the capacity of 4
  EXPECT_EQ(stepped.Data(), storage);
  EXPECT_EQ(stepped.Count(), 4);
}

TEST(GrowableArray, SetArraySizeToZeroReleasesOnlyWhenAsked) {
  GrowableArray<int64_t> kept = Numbered(4);
  // The last argument decides whether size 0 frees the storage; with false only the count drops.
  kept.SetArraySize(0, true, false);
  EXPECT_EQ(kept.Count(), 0);
  EXPECT_EQ(kept.Capacity(), 4);
  EXPECT_NE(kept.Data(), nullptr);
  kept.SetArraySize(2, true, false);
  EXPECT_EQ(kept[1], 101);  // the storage stayed, and with it the contents

  GrowableArray<int64_t> released = Numbered(4);
  released.SetArraySize(0, true, true);
  EXPECT_EQ(released.Capacity(), 0);
  EXPECT_EQ(released.Data(), nullptr);
}

TEST(GrowableArray, CopyAssignmentTakesStepsAndElements) {
  GrowableArray<int64_t> source = Numbered(5);
  source.SetGrowth(4, 2);
  // Six elements exceed the capacity of 5, so the step doubles from 4 to 8 and the source gets
  // room for 8.
  source.SetArraySize(6, true, false);
  source[5] = 105;
  GrowableArray<int64_t> copy;
  copy = source;
  EXPECT_EQ(copy.Count(), 6);
  // The copy started with default growth, so a capacity of 8 rather than 6 shows that it took over
  // the source's growth settings before sizing itself.
  EXPECT_EQ(copy.Capacity(), 8);  // the step rule with the source's step 4... now 8
  EXPECT_EQ(copy.InitialStep(), 4);
  EXPECT_EQ(copy.Factor(), 2);
  for (int64_t i = 0; i < 6; ++i) EXPECT_EQ(copy[i], 100 + i);

  const int64_t* storage = copy.Data();
  copy = *&copy;  // self-assignment changes nothing
  EXPECT_EQ(copy.Data(), storage);
  EXPECT_EQ(copy.Count(), 6);

  // Assigning an empty array also gives up the storage the target held.
  copy = GrowableArray<int64_t>();
  EXPECT_EQ(copy.Capacity(), 0);
}

TEST(GrowableArray, ObjectElementsLiveOnceAndArraysOfArraysMoveByExchange) {
  {
    GrowableArray<Tracked> strings;
    strings.SetArraySize(3, false, false);
    EXPECT_EQ(Tracked::alive, 3);
    strings[0].text = "zero";
    strings[2].text = "two";
    // The count is cleared so that it covers only the Resize below.
    Tracked::copies = 0;
    // Five objects are built in the new block, the three old texts are swapped into it and the old
    // objects are destroyed, which leaves 5 alive and no copies.
    strings.Resize(5, true);
    EXPECT_EQ(Tracked::alive, 5);
    EXPECT_EQ(Tracked::copies, 0);
    EXPECT_EQ(strings[0].text, "zero");
    EXPECT_EQ(strings[2].text, "two");
    EXPECT_EQ(strings[4].text, "");  // constructed empty
    strings.Resize(1, true);
    EXPECT_EQ(Tracked::alive, 1);
  }
  EXPECT_EQ(Tracked::alive, 0);

  GrowableArray<GrowableArray<double>> rows;
  rows.SetArraySize(2, false, false);
  rows[1].SetArraySize(3, false, false);
  rows[1][2] = 2.5;
  // If the outer Resize copied the rows, this inner block would be replaced; the same address
  // afterwards shows that the rows were exchanged.
  const double* inner = rows[1].Data();
  rows.Resize(4, true);
  EXPECT_EQ(rows[1].Data(), inner);  // exchanged, not copied
  EXPECT_EQ(rows[1][2], 2.5);
  EXPECT_EQ(rows[3].Count(), 0);
  EXPECT_EQ(rows[3].Step(), 1);
}

TEST(GrowableArray, ZeroedElementsAndBorrowedStorage) {
  struct GapEntry {
    int64_t a;
    double b;
  };
  // GapEntry has no initializers of its own, so the element policy in the second argument is what
  // guarantees zeros.
  GrowableArray<GapEntry, ZeroedGrowableArrayElements<GapEntry>> entries;
  entries.SetArraySize(3, false, false);
  for (const GapEntry& e : entries) {
    EXPECT_EQ(e.a, 0);
    EXPECT_EQ(e.b, 0.0);
  }

  struct PolylineVertex {
    double x = 0.0;
    double y = 0.0;
    uint8_t flag = 1;
    int64_t last = 0;
  };
  // Here the default policy is used, and added elements must run their member initializers: flag
  // has to be 1, which plain zeroing would not give.
  GrowableArray<PolylineVertex> vertices;
  vertices.SetArraySize(1, false, false);
  vertices[0].x = 5.0;
  vertices.Resize(3, true);
  EXPECT_EQ(vertices[0].x, 5.0);
  EXPECT_EQ(vertices[2].flag, 1);
  EXPECT_EQ(vertices[2].y, 0.0);

  double shared[4] = {1, 2, 3, 4};
  {
    GrowableArray<double> borrowed;
    borrowed.Borrow(shared, 4);
    EXPECT_TRUE(borrowed.IsBorrowed());
    EXPECT_EQ(borrowed[3], 4.0);
    // A fifth element does not fit in the four borrowed ones, so the values are copied into a
    // block the array owns.
    borrowed.GrowArrayBy(1);  // takes its own storage, leaves the shared one alone
    EXPECT_FALSE(borrowed.IsBorrowed());
    EXPECT_NE(borrowed.Data(), shared);
    EXPECT_EQ(borrowed[3], 4.0);
  }
  {
    GrowableArray<double> borrowed;
    borrowed.Borrow(shared, 4);
  }  // destroying it only forgets the storage (the sanitizer build sees no bad free)
  EXPECT_EQ(shared[0], 1.0);
}

TEST(GrowableArray, HeapOwnedArrayIsReleasedWithItsStorage) {
  auto* masks = new GrowableArray<uint64_t>(16);
  (*masks)[15] = ~uint64_t{0};
  delete masks;  // the leak checker of the sanitizer build sees both blocks freed
}

TEST(GrowableArray, ResizeBeyondTheHeapEndsInTheFatalStop) {
  const ChildOutcome outcome = RunInChild({"", true, true}, [] {
    GrowableArray<double> array;
    // 2^61 doubles need 2^64 bytes, one more than a 64-bit count can hold.
    array.SetArraySize(int64_t{1} << 61, false, false);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "ZAV Fatal Memory Error.\nNot enough heap memory to continue.\nProceed Ok? [o]:");
}

}  // namespace

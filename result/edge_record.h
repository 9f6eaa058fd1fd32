// One extracted, put, split or restored edge: its label, its edgels in pixel and world
// coordinates, its selection flags, its chain approximation and its per-edgel values.
#ifndef ZEDGE_RESULT_EDGE_RECORD_H
#define ZEDGE_RESULT_EDGE_RECORD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "result/chain_approximation.h"

// A chain point or an edgel, in pixels of the extraction scale or in world units.
struct EdgePoint {
  double x = 0.0;
  double y = 0.0;
};

// Storage for points that are always written before they are read: a vector that grows
// with it takes its new size without writing the new points (a fresh large block is then
// not even faulted in until it is written). Copies and moves are made as usual.
template <class T>
struct UnfilledAllocator {
  using value_type = T;
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  // New points keep whatever bytes the storage holds.
  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>,
                  "only plain values may be left unwritten");
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const UnfilledAllocator<U>&) const noexcept {
    return true;
  }
};

// The chain points of an edge set: chaining writes every point it hands out.
using PointBuffer = std::vector<EdgePoint, UnfilledAllocator<EdgePoint>>;

// The edgels of one edge. Normally the array owns its points. A borrowed array refers
// to points it does not own (a slice of the edge set's chain-point buffer that chaining
// filled) and never frees them; any resize first copies them into owned storage, and
// the array then loses its borrowed mark.
class EdgelArray {
 public:
  EdgelArray() = default;
  EdgelArray(const EdgelArray&) = delete;
  EdgelArray& operator=(const EdgelArray&) = delete;

  int64_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool Borrowed() const { return borrowed_ != 0; }
  EdgePoint* Data() { return data_; }
  const EdgePoint* Data() const { return data_; }
  EdgePoint& operator[](int64_t i) { return data_[i]; }
  const EdgePoint& operator[](int64_t i) const { return data_[i]; }
  EdgePoint* begin() { return data_; }
  EdgePoint* end() { return data_ + count_; }
  const EdgePoint* begin() const { return data_; }
  const EdgePoint* end() const { return data_ + count_; }

  // Sets the count to n; with keep, the first min(n, count) points survive, new points are
  // (0, 0). A borrowed array is copied into owned storage first.
  void Resize(int64_t n, bool keep = true);
  // Replaces the contents by a copy of n points (owned storage).
  void Assign(const EdgePoint* points, int64_t n);
  void Append(EdgePoint point);
  // Removes the points [first, last) in place, keeping the order of the others.
  void Erase(int64_t first, int64_t last);
  // Takes the caller's n points without copying; the array is then borrowed.
  void Adopt(EdgePoint* points, int64_t n);
  // Drops the contents (owned storage freed, borrowed storage forgotten).
  void Clear();

 private:
  void MakeOwned();

  std::vector<EdgePoint> owned_;
  EdgePoint* data_ = nullptr;
  int64_t count_ = 0;
  int32_t borrowed_ = 0;
};

// The per-edgel value arrays of an edge, one double per edgel when present:
// slot 1 gradient magnitudes, slot 2 gradient angles; the calculation, put and restore
// leave slot 0 empty.
struct EdgeAttributes {
  std::array<std::vector<double>, 3> slots;
};

// Attribute slots of an edge set and what they may hold.
enum EdgelAttributeSlot : int {
  kAttributeSlotSpare = 0,
  kAttributeSlotMagnitude = 1,
  kAttributeSlotAngle = 2,
};
enum EdgelAttributeContent : int32_t {
  kAttributeNothing = 0,
  kAttributeMagnitudes = 1,
  kAttributeAngles = 2,
};

// Put flag of a record.
enum EdgePutKind : uint32_t {
  kEdgeExtracted = 0,
  kEdgePutByUser = 1,
  kEdgeJoinedWithPut = 2,  // gap filling joined an extracted and a user-put edge
};

// Records live in the blocks of an edge pool and never move while they are in use;
// other structures keep their addresses. They are neither copied nor moved.
struct EdgeRecord {
  EdgeRecord() = default;
  EdgeRecord(const EdgeRecord&) = delete;
  EdgeRecord& operator=(const EdgeRecord&) = delete;
  ~EdgeRecord() = default;

  // Number of edgels in the current view.
  int64_t EdgelCount() const { return current_view->Count(); }
  // True once the record holds world edgels of its own.
  bool HasWorldEdgels() const { return world_edgels != &pixel_edgels; }
  // Gives the record an owned world-edgel array (empty at first, to be filled by the
  // caller) and returns it. The current view is left alone: the caller points it at the
  // world edgels when the set shows world coordinates.
  EdgelArray& MakeWorldEdgels();
  // Drops the world edgels of its own; world then means the pixel edgels again.
  void DropWorldEdgels();
  // The record's attribute holder, created empty when it has none.
  EdgeAttributes& EnsureAttributes();

  // What the walks over every record after a calculation read comes first, side by side.
  int64_t label = 1;
  uint8_t included = 1;
  uint8_t saved = 1;  // saved selection; scratch of relational selection
  uint8_t deleted = 0;
  uint32_t put = kEdgeExtracted;
  EdgelArray* current_view = &pixel_edgels;  // what features, drawing and selection read
  EdgelArray* world_edgels = &pixel_edgels;  // own world array, or the pixel edgels
  std::unique_ptr<EdgeAttributes> attributes;
  EdgelArray pixel_edgels;
  std::unique_ptr<ChainApproximation> approximation;
  double scale_x = 1.0;  // the result's extraction scale at creation
  double scale_y = 1.0;

 private:
  std::unique_ptr<EdgelArray> own_world_edgels_;
};

#endif

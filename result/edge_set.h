// The edges of one result (or of one extraction engine while it chains into it): the
// shared chain-point buffer that chaining fills, the pool of edge records, the next
// label, the included count and the per-edgel attribute bookkeeping.
//
// Edges are addressed by label (stable, from 1, never reused while the set lives), by
// live position (index among the records not deleted, in pool order) and, through the
// result, by position in its included list.
#ifndef ZEDGE_RESULT_EDGE_SET_H
#define ZEDGE_RESULT_EDGE_SET_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "result/edge_pool.h"
#include "result/edge_record.h"

// The banded chaining's work lists (defined by chaining).
struct ChainingScratch;

// Which coordinates the records currently expose.
enum EdgelView : uint32_t {
  kEdgelViewPixel = 0,
  kEdgelViewWorld = 1,
};

// Words that stand at zero between uses, in storage from calloc: a block that size
// comes as pages the system maps on their first write, so only the pages of words ever
// written take memory, not the whole block.
class ZeroedWords {
 public:
  size_t size() const { return size_; }
  uint64_t* data() { return words_.get(); }
  const uint64_t* data() const { return words_.get(); }
  uint64_t* begin() { return words_.get(); }
  uint64_t* end() { return words_.get() + size_; }
  const uint64_t* begin() const { return words_.get(); }
  const uint64_t* end() const { return words_.get() + size_; }
  uint64_t& operator[](size_t i) { return words_[i]; }
  uint64_t operator[](size_t i) const { return words_[i]; }
  // n words, all zero (std::bad_alloc when there is no room): the words kept when
  // there are n of them already, which their user leaves at zero.
  void Zeroed(size_t n);

 private:
  struct Free {
    void operator()(uint64_t* words) const;
  };
  std::unique_ptr<uint64_t[], Free> words_;
  size_t size_ = 0;
};

// Bytes a run lends the banded chaining for its flood marks while it chains: one for each
// map element p at bytes[p], for the columns below `width` of `rows` rows `pitch` elements
// apart (what lies between the rows is not the room's). They hold anything when lent,
// unless `zeroed`: then every one of them is 0.
struct FloodMarkRoom {
  uint8_t* bytes = nullptr;
  int64_t pitch = 0;
  int64_t width = 0;
  int64_t rows = 0;
  bool zeroed = false;
};

class EdgeSet;

// The flood marks of one banded walk, 0 or the flood (1 .. 15) that claimed a map
// element: a byte per element in the room the run lent when it fits the map, else 4 bits
// per element in the set's zeroed words. The lent room is zeroed row by row before the
// floods and left as it is after them; the words stand at zero before and are set back
// to zero after.
class FloodMarks {
 public:
  // The marks of a map of that pitch, width and height for the set's walk.
  void Take(EdgeSet& set, int64_t pitch, int64_t width, int64_t height);
  bool InLentRoom() const { return bytes_ != nullptr; }
  // Whether every mark is 0 already, so that no row needs opening: the set's words, or
  // lent room that came zeroed.
  bool Zeroed() const { return bytes_ == nullptr || zeroed_; }
  uint32_t Of(int64_t p) const {
    if (bytes_ != nullptr) return bytes_[p];
    return static_cast<uint32_t>((words_[p >> 4] >> (4 * (p & 15))) & 15U);
  }
  // Claims element p for flood `mark` unless a flood holds it: 0 when this call claimed
  // it, else the mark of the flood that holds it (`mark` itself included). Threads may
  // claim at once.
  uint32_t Claim(int64_t p, uint32_t mark) {
    if (bytes_ != nullptr) {
      // A plain load first: most elements a flood reaches it holds already (each is seen
      // from every marked neighbour), and a held byte never changes while floods run.
      std::atomic_ref<uint8_t> byte(bytes_[p]);
      uint8_t old = byte.load(std::memory_order_relaxed);
      if (old != 0) return old;
      if (byte.compare_exchange_strong(old, static_cast<uint8_t>(mark), std::memory_order_relaxed)) return 0;
      return old;
    }
    std::atomic_ref<uint64_t> word(words_[p >> 4]);
    const int shift = static_cast<int>(4 * (p & 15));
    uint64_t old = word.load(std::memory_order_relaxed);
    for (;;) {
      const auto holder = static_cast<uint32_t>((old >> shift) & 15U);
      if (holder != 0) return holder;
      if (word.compare_exchange_weak(old, old | (uint64_t{mark} << shift), std::memory_order_relaxed)) return 0;
    }
  }
  // Element p, held by flood `held`, to flood `mark` (one thread, once the floods are done).
  void Move(int64_t p, uint32_t held, uint32_t mark) {
    if (bytes_ != nullptr) {
      bytes_[p] = static_cast<uint8_t>(mark);
      return;
    }
    words_[p >> 4] ^= uint64_t{held ^ mark} << (4 * (p & 15));
  }
  // Where element p's mark lies (to fetch it ahead).
  const void* At(int64_t p) const {
    return bytes_ != nullptr ? static_cast<const void*>(bytes_ + p) : static_cast<const void*>(words_ + (p >> 4));
  }
  // Before the floods: the marks of rows first .. end - 1 to zero in the lent room (the
  // words stand at zero already).
  void Open(int64_t first_row, int64_t end_row);
  // After them: back to zero the words from the one that holds element `first` to the
  // one before that holding element `end` (to the last word when `end` is the map's
  // end), so that callers at once with ranges that meet write other words; the lent
  // room is left as it is.
  void Close(int64_t first, int64_t end);

 private:
  uint8_t* bytes_ = nullptr;
  uint64_t* words_ = nullptr;
  size_t word_count_ = 0;
  bool zeroed_ = false;
  int64_t pitch_ = 0;
  int64_t width_ = 0;
  int64_t height_ = 0;
};

class EdgeSet {
 public:
  EdgeSet();
  ~EdgeSet();
  EdgeSet(const EdgeSet&) = delete;
  EdgeSet& operator=(const EdgeSet&) = delete;

  // Chaining writes every chain here: one after another, or on worker threads in
  // stretches of their own with unused room between them.
  PointBuffer point_buffer;
  ZeroedWords chaining_marks;
  FloodMarkRoom lent_flood_marks;  // none but while a run lends it
  std::shared_ptr<ChainingScratch> chaining_scratch;
  int64_t next_label = 1;
  int64_t included_count = 0;
  EdgePool pool;
  double approximation_tolerance = 0.5;                     // pixels
  double approximation_setting = 50.0;                      // the setting the tolerance comes from
  std::array<int32_t, 3> attribute_slot_contents{0, 0, 0};  // EdgelAttributeContent
  std::array<int64_t, 3> attribute_slot_sources{-1, -1, -1};
  uint32_t view = kEdgelViewPixel;
  // Feret settings used by the feature engine: general angle, number of ferets, search
  // start and end angle (the search angles made non-negative by the caller).
  double feret_general_angle = 0.0;
  double feret_count = 8.0;
  double feret_start_angle = 0.0;
  double feret_end_angle = 360.0;
  // Reciprocal of the result's extraction scale; a new record takes 1 / these as its scale.
  double inverse_scale_x = 1.0;
  double inverse_scale_y = 1.0;
  // Pixel size of the calibration (1.0 without one).
  double pixel_size_x = 1.0;
  double pixel_size_y = 1.0;
};

// Lends the set the room for the flood marks of the walks while it lives.
class LentFloodMarks {
 public:
  LentFloodMarks(EdgeSet& set, const FloodMarkRoom& room) : set_(set) { set_.lent_flood_marks = room; }
  ~LentFloodMarks() { set_.lent_flood_marks = FloodMarkRoom{}; }
  LentFloodMarks(const LentFloodMarks&) = delete;
  LentFloodMarks& operator=(const LentFloodMarks&) = delete;

 private:
  EdgeSet& set_;
};

// A coordinate mapped into the frame of edgels stored at `scale` times the image's
// resolution, pixel centres at whole coordinates: (c + 0.5) x scale - 0.5. At scale 1 the
// coordinate itself: computed, the half added and taken away again can move it by an ulp.
inline double ToEdgelScale(double c, double scale) { return scale == 1.0 ? c : (c + 0.5) * scale - 0.5; }

// Appends a record, gives it the next label (which then grows by one), sets its scale to
// the reciprocals of the set's inverse scales and counts it as included. Returns the
// record, which is also under the pool's iterator.
EdgeRecord& NewEdge(EdgeSet& set);
// New edge whose current edgels are the closed chain's points after index start to the
// chain's end, followed by its first n points (so the ring begins after start).
EdgeRecord& NewEdgeFromRingSlice(EdgeSet& set, const EdgePoint* chain, int64_t chain_count, int64_t start, int64_t n);
// New edge whose pixel edgels take the caller's n points without copying (borrowed: the
// record never frees them). Chaining passes slices of the set's point buffer.
EdgeRecord& NewEdgeAdoptingSlice(EdgeSet& set, EdgePoint* points, int64_t n);
// Records appended at once to a set without records, for their caller to fill, each on
// any one thread: record i (0 <= i < Count(), in append order) as the i-th NewEdge call
// would have made it.
class NewEdgeTable {
 public:
  int64_t Count() const { return count_; }
  // Record i with its label and scale, and the caller's n points as its pixel edgels
  // without copying, as NewEdgeAdoptingSlice gives them.
  EdgeRecord& AdoptSlice(int64_t i, EdgePoint* points, int64_t n) const;
  // With NewEdges' `tail_to_filler`: makes the records past the count in a kept last
  // block fresh (for the appends after the filling), on whichever thread calls it, once.
  void MakeTailFresh() const;

 private:
  friend bool NewEdges(EdgeSet& set, int64_t n, NewEdgeTable& table, bool tail_to_filler);
  std::vector<EdgeRecord*> blocks_;  // the records of each pool block
  int64_t count_ = 0;
  int64_t kept_blocks_ = 0;  // the first blocks, kept by a clear: their records are made fresh first
  bool stale_tail_ = false;  // the last block is a kept one whose records past the count are MakeTailFresh's
  int64_t first_label_ = 1;
  double scale_x_ = 1.0;
  double scale_y_ = 1.0;
};
// n records appended as n calls of NewEdge append them (labels, included count, view and
// the pool's iterator on the last one), but for what the table's AdoptSlice gives each.
// False, with nothing appended, when the set holds records (or blocks for them). With
// `tail_to_filler` the records past the count are fresh only once the filler has called
// the table's MakeTailFresh (so that a filling on the team takes them off this thread).
bool NewEdges(EdgeSet& set, int64_t n, NewEdgeTable& table, bool tail_to_filler = false);
// Appended records minus deleted ones.
int64_t GetLiveEdgeCount(const EdgeSet& set);
EdgePool& GetEdgePool(EdgeSet& set);
PointBuffer& GetPointBuffer(EdgeSet& set);
// Live position of the first live record with that label, -1 when none.
int64_t FindEdgePositionByLabel(EdgeSet& set, int64_t label);
// Stores the included flag of the record at a live position, keeping the included count.
void SetEdgeIncluded(EdgeSet& set, int64_t position, bool included);
// Slot content 0, source -1; every live record gets an (empty) attribute holder.
void PrepareEdgelAttributeSlot(EdgeSet& set, int slot);
// All three slots to content 0 and source -1; with create_holders every live record
// without a holder gets an empty one.
void ResetEdgelAttributeSlots(EdgeSet& set, bool create_holders);
// Empties the set: every record and block dropped, next label 1, included count 0.
void ClearEdgeSet(EdgeSet& set);
// Empties the set as ClearEdgeSet does, its blocks kept for the records that follow (see
// ClearEdgePoolKeepingBlocks): for a set emptied and filled again run after run.
void ClearEdgeSetKeepingBlocks(EdgeSet& set);

#endif

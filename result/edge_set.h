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

 private:
  friend bool NewEdges(EdgeSet& set, int64_t n, NewEdgeTable& table);
  std::vector<EdgeRecord*> blocks_;  // the records of each pool block
  int64_t count_ = 0;
  int64_t first_label_ = 1;
  double scale_x_ = 1.0;
  double scale_y_ = 1.0;
};
// n records appended as n calls of NewEdge append them (labels, included count, view and
// the pool's iterator on the last one), but for what the table's AdoptSlice gives each.
// False, with nothing appended, when the set holds records (or blocks for them).
bool NewEdges(EdgeSet& set, int64_t n, NewEdgeTable& table);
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

#endif

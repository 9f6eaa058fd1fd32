// Edge set: edge creation with labels, the included flag and the attribute slots.
#include "result/edge_set.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

EdgeSet::EdgeSet() { ResetEdgelAttributeSlots(*this, false); }

EdgeSet::~EdgeSet() { ClearEdgePool(pool); }

// The record's included flag is not written here, so the count stays right only because an
// appended record starts out included. Both inverse scales must be nonzero.
EdgeRecord& NewEdge(EdgeSet& set) {
  // The first edge of an empty set starts the views afresh: no record is left whose view
  // the flag must describe, and a later switch to world coordinates must not be skipped.
  if (set.pool.LiveCount() == 0) set.view = kEdgelViewPixel;
  EdgeRecord& record = AppendEdgeRecord(set.pool);
  record.label = set.next_label;
  ++set.next_label;
  record.scale_x = 1.0 / set.inverse_scale_x;
  record.scale_y = 1.0 / set.inverse_scale_y;
  ++set.included_count;
  return record;
}

// With a chain of 10 points, start 6 and n 3, the edge takes points 7, 8, 9 and then 0, 1, 2. The
// clamps keep both runs inside the chain; with start on the last point the first run is empty.
EdgeRecord& NewEdgeFromRingSlice(EdgeSet& set, const EdgePoint* chain, int64_t chain_count, int64_t start, int64_t n) {
  EdgeRecord& record = NewEdge(set);
  const int64_t first = std::clamp<int64_t>(start + 1, 0, chain_count);
  const int64_t head = std::clamp<int64_t>(n, 0, chain_count);
  EdgelArray& edgels = *record.current_view;
  edgels.Resize((chain_count - first) + head, false);
  int64_t k = 0;
  for (int64_t i = first; i < chain_count; ++i) {
    edgels[k++] = chain[i];
  }
  for (int64_t i = 0; i < head; ++i) {
    edgels[k++] = chain[i];
  }
  return record;
}

EdgeRecord& NewEdgeAdoptingSlice(EdgeSet& set, EdgePoint* points, int64_t n) {
  EdgeRecord& record = NewEdge(set);
  record.pixel_edgels.Adopt(points, n);
  return record;
}

bool NewEdges(EdgeSet& set, int64_t n, NewEdgeTable& table, bool tail_to_filler) {
  EdgePool& pool = set.pool;
  if (pool.RecordCount() != 0 || pool.BlockCount() != 0) return false;
  table.blocks_.clear();
  table.count_ = 0;
  table.kept_blocks_ = 0;
  table.stale_tail_ = false;
  // Nothing to append still succeeds: the table stays empty, and labels, count and view are left
  // alone.
  if (n <= 0) {
    FreeKeptEdgeBlocks(pool);
    return true;
  }
  InvalidateLiveEdgeCache(pool.Iterator());
  table.kept_blocks_ = ResizeEmptyEdgePoolForFilling(pool, n, tail_to_filler);
  // The rounded-up quotient is the number of blocks n records need. If 3 are needed and 3 were
  // kept, the last block holds old records past the count; if only 2 were kept, the last one is
  // new and needs no such work.
  table.stale_tail_ = tail_to_filler && table.kept_blocks_ == (n + kEdgeBlockSize - 1) / kEdgeBlockSize;
  for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next)
    table.blocks_.push_back(block->records.get());
  table.count_ = n;
  table.first_label_ = set.next_label;
  table.scale_x_ = 1.0 / set.inverse_scale_x;
  table.scale_y_ = 1.0 / set.inverse_scale_y;
  set.view = kEdgelViewPixel;  // the first edge of an empty set
  // The whole label range is taken at once, so filling threads share no counter: from next label
  // 1, n = 5 hands out 1 to 5 and leaves 6.
  set.next_label += n;
  set.included_count += n;
  const EdgeBlock* last = pool.Sentinel()->previous;
  SeekEdgeIterator(pool, last->records.get() + (last->count - 1));
  return true;
}

// Writes nothing but record i, so threads may fill different records at once. The index is not
// checked, and the reset must precede the other writes, which it would undo.
EdgeRecord& NewEdgeTable::AdoptSlice(int64_t i, EdgePoint* points, int64_t n) const {
  EdgeRecord& record = blocks_[static_cast<size_t>(i >> kEdgeBlockShift)][i & kEdgeBlockMask];
  // A kept block's record is made fresh here, on the thread that fills it.
  if ((i >> kEdgeBlockShift) < kept_blocks_) ResetEdgeRecord(record);
  record.label = first_label_ + i;
  record.scale_x = scale_x_;
  record.scale_y = scale_y_;
  record.pixel_edgels.Adopt(points, n);
  return record;
}

void NewEdgeTable::MakeTailFresh() const {
  if (!stale_tail_ || count_ <= 0) return;
  EdgeRecord* last = blocks_.back();
  // Taking the last record's place and adding one matters for a full last block: the loop then
  // starts at kEdgeBlockSize and does nothing, where count_ & kEdgeBlockMask would give 0 and wipe
  // the filled records.
  for (int64_t k = ((count_ - 1) & kEdgeBlockMask) + 1; k < kEdgeBlockSize; ++k) ResetEdgeRecord(last[k]);
}

int64_t GetLiveEdgeCount(const EdgeSet& set) { return set.pool.LiveCount(); }

EdgePool& GetEdgePool(EdgeSet& set) { return set.pool; }

PointBuffer& GetPointBuffer(EdgeSet& set) { return set.point_buffer; }

int64_t FindEdgePositionByLabel(EdgeSet& set, int64_t label) {
  EdgeIterator it;
  InitEdgeIterator(it, set.pool);
  int64_t position = 0;
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it), ++position) {
    if (it.Current().label == label) {
      return position;
    }
  }
  return -1;
}

// The count moves only when the flag changes, so repeating a call does not shift it.
void SetEdgeIncluded(EdgeSet& set, int64_t position, bool included) {
  EdgeRecord& record = GetLiveEdge(set.pool, position);
  if (included && record.included == 0) {
    ++set.included_count;
  } else if (!included && record.included != 0) {
    --set.included_count;
  }
  record.included = included ? 1 : 0;
}

namespace {

void GiveEveryLiveEdgeAHolder(EdgeSet& set) {
  EdgeIterator it;
  InitEdgeIterator(it, set.pool);
  for (bool more = FirstLiveEdge(it); more; more = NextLiveEdge(it)) {
    it.Current().EnsureAttributes();
  }
}

}  // namespace

void PrepareEdgelAttributeSlot(EdgeSet& set, int slot) {
  if (slot < 0 || slot >= 3) {
    return;
  }
  set.attribute_slot_contents[static_cast<size_t>(slot)] = kAttributeNothing;
  set.attribute_slot_sources[static_cast<size_t>(slot)] = -1;
  GiveEveryLiveEdgeAHolder(set);
}

void ResetEdgelAttributeSlots(EdgeSet& set, bool create_holders) {
  set.attribute_slot_contents.fill(kAttributeNothing);
  set.attribute_slot_sources.fill(-1);
  if (create_holders) {
    GiveEveryLiveEdgeAHolder(set);
  }
}

// The words come from calloc, so they must go back through free, not delete.
void ZeroedWords::Free::operator()(uint64_t* words) const { std::free(words); }

void ZeroedWords::Zeroed(size_t n) {
  if (n == size_) return;
  words_.reset();
  // Size and pointer are emptied before the allocation, so a throw leaves a valid empty object.
  size_ = 0;
  if (n == 0) return;
  words_.reset(static_cast<uint64_t*>(std::calloc(n, sizeof(uint64_t))));
  if (words_ == nullptr) throw std::bad_alloc();
  size_ = n;
}

void FloodMarks::Take(EdgeSet& set, int64_t pitch, int64_t width, int64_t height) {
  const FloodMarkRoom& room = set.lent_flood_marks;
  pitch_ = pitch;
  width_ = width;
  height_ = height;
  // The pitch must match exactly because element p is used directly as the byte index; width and
  // rows may be larger than the map's.
  if (room.bytes != nullptr && room.pitch == pitch && room.width >= width && room.rows >= height) {
    bytes_ = room.bytes;
    words_ = nullptr;
    word_count_ = 0;
    zeroed_ = room.zeroed;
    return;
  }
  bytes_ = nullptr;
  zeroed_ = false;
  // Sixteen 4-bit marks fit a word, rounded up: pitch 100 and height 3 give 300 elements and 19
  // words.
  set.chaining_marks.Zeroed(static_cast<size_t>((pitch * height + 15) / 16));
  words_ = set.chaining_marks.data();
  word_count_ = set.chaining_marks.size();
}

void FloodMarks::Open(int64_t first_row, int64_t end_row) {
  if (bytes_ == nullptr || width_ <= 0) return;
  for (int64_t y = first_row; y < end_row; ++y) std::memset(bytes_ + y * pitch_, 0, static_cast<size_t>(width_));
}

void FloodMarks::Close(int64_t first, int64_t end) {
  if (words_ == nullptr) return;
  // With 300 elements, a range ending at 100 stops before word 6, which the range starting at 100
  // clears. At the map's end, 300 >> 4 is 18 and would miss the last, partly used word, hence the
  // full count.
  const size_t last = end >= pitch_ * height_ ? word_count_ : std::min(static_cast<size_t>(end >> 4), word_count_);
  for (auto i = static_cast<size_t>(first >> 4); i < last; ++i)
    if (words_[i] != 0) words_[i] = 0;
}

namespace {

// Labels restart at 1, so a label remembered from before a clear may name a different edge
// afterwards. Scales and attribute slot bookkeeping keep their values.
void StartEdgeSetAfresh(EdgeSet& set) {
  set.next_label = 1;
  set.included_count = 0;
  set.view = kEdgelViewPixel;
}

}  // namespace

void ClearEdgeSet(EdgeSet& set) {
  ClearEdgePool(set.pool);
  StartEdgeSetAfresh(set);
}

void ClearEdgeSetKeepingBlocks(EdgeSet& set) {
  ClearEdgePoolKeepingBlocks(set.pool);
  StartEdgeSetAfresh(set);
}

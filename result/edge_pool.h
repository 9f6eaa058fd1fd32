// The edge records of an edge set in linked blocks of 64 records, and the walk over
// the live (not deleted) records.
//
// A record never moves once handed out: blocks are linked, not reallocated, and a
// block's 64 records are constructed once when the block is created (and made fresh
// again when a block a clear kept is taken for new records). Deleting marks a
// record and counts it; records stay in place until the whole pool is cleared. Live
// index i is the i-th record that is not deleted, in append order; the live count is
// the record count minus the deleted count.
#ifndef ZEDGE_RESULT_EDGE_POOL_H
#define ZEDGE_RESULT_EDGE_POOL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "result/edge_record.h"

inline constexpr int64_t kEdgeBlockShift = 6;
inline constexpr int64_t kEdgeBlockSize = int64_t{1} << kEdgeBlockShift;  // 64
inline constexpr int64_t kEdgeBlockMask = kEdgeBlockSize - 1;             // 63

// One node of the block list. The sentinel is a block without records whose links
// point at itself in an empty list.
struct EdgeBlock {
  EdgeBlock* next = nullptr;
  EdgeBlock* previous = nullptr;
  std::unique_ptr<EdgeRecord[]> records;  // kEdgeBlockSize records once the block is used
  int64_t capacity = 0;                   // 0 or kEdgeBlockSize
  int64_t count = 0;                      // records in use
};

class EdgePool;

// A walk over the live records of a pool. The pool owns one; code may construct
// further iterators of its own for walks by position. The sentinel position stands at
// once before the first and after the last record.
struct EdgeIterator {
  EdgePool* pool = nullptr;
  EdgeBlock* sentinel = nullptr;
  EdgeBlock* block = nullptr;      // current block; the sentinel at the sentinel position
  int64_t index = -1;              // index of the current record within the block
  std::vector<EdgeRecord*> cache;  // live-record addresses; empty means not built

  // The record under the iterator; only valid when the iterator is not at the end.
  EdgeRecord& Current() const { return block->records[index]; }
};

class EdgePool {
 public:
  EdgePool();
  ~EdgePool();
  EdgePool(const EdgePool&) = delete;
  EdgePool& operator=(const EdgePool&) = delete;

  int64_t RecordCount() const { return record_count_; }
  int64_t DeletedCount() const { return deleted_count_; }
  int64_t LiveCount() const { return record_count_ - deleted_count_; }
  int64_t BlockCount() const { return block_count_; }
  // Blocks kept by ClearEdgePoolKeepingBlocks and not yet taken again.
  int64_t KeptBlockCount() const { return kept_count_; }
  int64_t BlockShift() const { return block_shift_; }
  int64_t BlockMask() const { return block_mask_; }
  EdgeIterator& Iterator() { return iterator_; }
  EdgeBlock* Sentinel() { return &sentinel_; }
  EdgeBlock* FirstBlock() { return sentinel_.next; }

 private:
  friend EdgeRecord& AppendEdgeRecord(EdgePool& pool);
  friend void DeleteEdgeAtIterator(EdgePool& pool);
  friend bool DeleteLiveEdge(EdgePool& pool, int64_t i);
  friend int64_t DeleteLiveEdges(EdgePool& pool, const std::vector<int64_t>& list);
  friend void ClearEdgePool(EdgePool& pool);
  friend void ResizeEdgePool(EdgePool& pool, int64_t n);
  friend void FreeEdgeBlocks(EdgePool& pool);
  friend void ClearEdgePoolKeepingBlocks(EdgePool& pool);
  friend int64_t ResizeEmptyEdgePoolForFilling(EdgePool& pool, int64_t n, bool tail_to_caller);
  friend EdgeBlock* AppendEdgeBlock(EdgePool& pool, bool fresh_records);
  friend void FreeKeptEdgeBlocks(EdgePool& pool);

  EdgeBlock sentinel_;
  // Blocks a clear kept for the appends after it, linked by `next`; their records still
  // hold what they held.
  EdgeBlock* kept_ = nullptr;
  int64_t kept_count_ = 0;
  int64_t block_count_ = 0;
  int64_t record_count_ = 0;
  int64_t block_shift_ = kEdgeBlockShift;
  int64_t block_mask_ = kEdgeBlockMask;
  EdgeIterator iterator_;
  int64_t deleted_count_ = 0;
};

// ---- Iterator operations ----
void InitEdgeIterator(EdgeIterator& iterator, EdgePool& pool);
bool IsEdgeIteratorAtEnd(const EdgeIterator& iterator);
// Moves to the first live record; false (at the sentinel position) when there is none.
bool FirstLiveEdge(EdgeIterator& iterator);
// Moves to the next live record; false (at the sentinel position) at the end. From the
// sentinel position it moves to the first live record.
bool NextLiveEdge(EdgeIterator& iterator);
// Lists the addresses of the live records, in order, in the iterator's cache.
void BuildLiveEdgeCache(EdgeIterator& iterator);
// Live record i (0 <= i < live count), through the iterator's cache, which is rebuilt
// first when a change emptied it. Not bounds-checked. Worker threads may call it
// concurrently only while the cache is built. Inline: the walks over every record
// call it once a record.
inline EdgeRecord& GetLiveEdge(EdgeIterator& iterator, int64_t i) {
  if (iterator.cache.empty()) BuildLiveEdgeCache(iterator);
  return *iterator.cache[static_cast<size_t>(i)];
}
// The same through the pool's own iterator.
inline EdgeRecord& GetLiveEdge(EdgePool& pool, int64_t i) { return GetLiveEdge(pool.Iterator(), i); }
void InvalidateLiveEdgeCache(EdgeIterator& iterator);

// ---- Pool operations (on the pool and its own iterator) ----
// A fresh record at the end of the pool; the pool's iterator is left on it. The caller
// gives it its label and scale (see NewEdge of the edge set).
EdgeRecord& AppendEdgeRecord(EdgePool& pool);
// Marks the record under the pool's iterator deleted and steps the iterator back, so
// that NextLiveEdge continues with the record that followed. Deleting the last live
// record empties the pool.
void DeleteEdgeAtIterator(EdgePool& pool);
// Marks live record i deleted; true when it was included. The pool is never emptied.
bool DeleteLiveEdge(EdgePool& pool, int64_t i);
// Marks the live records at the listed indices (distinct, numbering before the call)
// deleted; returns how many of them were included.
int64_t DeleteLiveEdges(EdgePool& pool, const std::vector<int64_t>& list);
// Places the pool's iterator on the record at that address; an address in no block
// leaves the iterator at the end.
void SeekEdgeIterator(EdgePool& pool, const EdgeRecord* record);
// Drops every record and block (kept blocks too).
void ClearEdgePool(EdgePool& pool);
// Empties the pool as ClearEdgePool does, but keeps its blocks for the appends that follow
// (those of an earlier clear that no append took are freed): a pool emptied and filled
// again with as many records takes no memory afresh and hands none back. A kept block's
// records are made fresh when an append takes the block, or by the caller of
// ResizeEmptyEdgePoolForFilling.
void ClearEdgePoolKeepingBlocks(EdgePool& pool);
// Sets the record count of a pool without records or blocks to n (n >= 1) as
// ResizeEdgePool does, the kept blocks first and the rest newly made; the kept blocks no
// record needs are freed. Returns how many of the first blocks were kept ones: their
// records below n are the caller's to make fresh (ResetEdgeRecord) before use; every
// other record is fresh, but with `tail_to_caller` those of a kept last block past n,
// which are then the caller's to make fresh as well.
int64_t ResizeEmptyEdgePoolForFilling(EdgePool& pool, int64_t n, bool tail_to_caller = false);
// A record as a newly constructed one, what it owned freed.
void ResetEdgeRecord(EdgeRecord& record);
// Sets the record count to n, adding blocks as needed; n = 0 clears.
void ResizeEdgePool(EdgePool& pool, int64_t n);
void ConstructEdgeBlock(EdgeBlock& block, EdgeBlock* previous, EdgeBlock* next);
// One more block at the end of the pool, a kept one when there is one, its count 0; with
// fresh_records the records of a kept block are made fresh, else they hold what they held.
EdgeBlock* AppendEdgeBlock(EdgePool& pool, bool fresh_records);
// Frees every block of the pool, the kept ones too.
void FreeEdgeBlocks(EdgePool& pool);
void FreeKeptEdgeBlocks(EdgePool& pool);

#endif

// Edge pool: linked blocks of 64 stable records, deletion by flag, and the iterator with
// its lazily rebuilt cache of live-record addresses.
#include "result/edge_pool.h"

#include <algorithm>
#include <new>

namespace {

bool AtSentinel(const EdgeIterator& it) { return it.block == it.sentinel; }

// Steps 1 and 2 of stepping forward: the next position in pool order, through the
// sentinel position (which also stands before the first record).
void StepForwardOnce(EdgeIterator& it) {
  if (!AtSentinel(it) && it.index < it.block->count - 1) {
    ++it.index;
  } else {
    it.block = it.block->next;
    it.index = 0;
  }
}

void SkipDeletedForward(EdgeIterator& it) {
  while (!AtSentinel(it) && it.Current().deleted != 0) {
    StepForwardOnce(it);
  }
}

void StepForward(EdgeIterator& it) {
  StepForwardOnce(it);
  SkipDeletedForward(it);
}

// Steps 1 and 2 of stepping back; the sentinel position is a fixed point.
void StepBackOnce(EdgeIterator& it) {
  if (it.index >= 1) {
    --it.index;
  } else if (!AtSentinel(it)) {
    it.block = it.block->previous;
    it.index = AtSentinel(it) ? 0 : it.block->count - 1;
  }
}

void StepBack(EdgeIterator& it) {
  StepBackOnce(it);
  while (!AtSentinel(it) && it.Current().deleted != 0) {
    StepBackOnce(it);
  }
}

void ParkAtSentinel(EdgeIterator& it) {
  it.block = it.sentinel;
  it.index = 0;
}

void GiveFullCapacity(EdgeBlock& block) {
  if (block.capacity < kEdgeBlockSize) {
    // A block's records are constructed once, here, and never moved afterwards.
    block.records = std::make_unique<EdgeRecord[]>(kEdgeBlockSize);
    block.capacity = kEdgeBlockSize;
  }
}

}  // namespace

EdgePool::EdgePool() {
  sentinel_.next = &sentinel_;
  sentinel_.previous = &sentinel_;
  InitEdgeIterator(iterator_, *this);
}

EdgePool::~EdgePool() { ClearEdgePool(*this); }

void InitEdgeIterator(EdgeIterator& iterator, EdgePool& pool) {
  iterator.pool = &pool;
  iterator.sentinel = pool.Sentinel();
  iterator.block = iterator.sentinel;
  iterator.index = -1;
  iterator.cache.clear();
}

bool IsEdgeIteratorAtEnd(const EdgeIterator& iterator) { return AtSentinel(iterator); }

bool FirstLiveEdge(EdgeIterator& iterator) {
  iterator.block = iterator.sentinel->next;
  iterator.index = 0;
  if (iterator.pool->RecordCount() == 0) {
    return !AtSentinel(iterator);
  }
  SkipDeletedForward(iterator);
  return !AtSentinel(iterator);
}

bool NextLiveEdge(EdgeIterator& iterator) {
  if (iterator.pool->RecordCount() == 0) {
    return FirstLiveEdge(iterator);
  }
  StepForward(iterator);
  return !AtSentinel(iterator);
}

void BuildLiveEdgeCache(EdgeIterator& iterator) {
  EdgePool& pool = *iterator.pool;
  std::vector<EdgeRecord*>& cache = iterator.cache;
  // With no record deleted every record in use is live: their addresses are listed
  // without reading the records themselves.
  if (pool.DeletedCount() == 0) {
    size_t n = 0;
    for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next)
      n += static_cast<size_t>(block->count);
    cache.resize(n);
    EdgeRecord** out = cache.data();
    for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next) {
      EdgeRecord* records = block->records.get();
      for (int64_t k = 0; k < block->count; ++k) *out++ = records + k;
    }
    return;
  }
  cache.reserve(static_cast<size_t>(pool.RecordCount()));
  for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next) {
    EdgeRecord* records = block->records.get();
    for (int64_t k = 0; k < block->count; ++k)
      if (records[k].deleted == 0) cache.push_back(&records[k]);
  }
}

void InvalidateLiveEdgeCache(EdgeIterator& iterator) { iterator.cache.clear(); }

EdgeRecord& AppendEdgeRecord(EdgePool& pool) {
  EdgeIterator& it = pool.iterator_;
  // Place the iterator on the last live record, so that one step forward over the
  // deleted tail lands on the new record.
  if (pool.record_count_ == 0) {
    it.block = pool.sentinel_.next;
    it.index = 0;
  } else {
    it.block = pool.sentinel_.previous;
    it.index = AtSentinel(it) ? 0 : it.block->count - 1;
    if (!AtSentinel(it) && it.Current().deleted != 0) {
      StepBack(it);
    }
  }
  InvalidateLiveEdgeCache(it);
  // One more record in constant time: every block but the last is full (the record count
  // says so), so the record goes into the last block, or into a new one when that is
  // full. A pool in any other shape is resized the general way.
  EdgeBlock* last = pool.sentinel_.previous;
  const int64_t blocks = pool.block_count_;
  const bool tidy = blocks == 0 || (last->capacity == kEdgeBlockSize &&
                                    pool.record_count_ == (blocks - 1) * kEdgeBlockSize + last->count);
  if (tidy && blocks > 0 && last->count < kEdgeBlockSize) {
    ++last->count;
    ++pool.record_count_;
  } else if (tidy) {
    AppendEdgeBlock(pool, true)->count = 1;
    ++pool.record_count_;
  } else {
    ResizeEdgePool(pool, pool.record_count_ + 1);
  }
  StepForward(it);
  return it.Current();
}

void DeleteEdgeAtIterator(EdgePool& pool) {
  EdgeIterator& it = pool.iterator_;
  InvalidateLiveEdgeCache(it);
  it.Current().deleted = 1;
  StepBack(it);
  ++pool.deleted_count_;
  if (pool.deleted_count_ == pool.record_count_) {
    ClearEdgePool(pool);
  }
}

bool DeleteLiveEdge(EdgePool& pool, int64_t i) {
  EdgeRecord& record = GetLiveEdge(pool.iterator_, i);
  record.deleted = 1;
  InvalidateLiveEdgeCache(pool.iterator_);
  ++pool.deleted_count_;
  FirstLiveEdge(pool.iterator_);
  return record.included != 0;
}

int64_t DeleteLiveEdges(EdgePool& pool, const std::vector<int64_t>& list) {
  int64_t included = 0;
  int64_t newly_deleted = 0;
  if (!list.empty()) {
    GetLiveEdge(pool.iterator_, list.front());  // every entry resolves through one cache
  }
  for (int64_t entry : list) {
    EdgeRecord& record = *pool.iterator_.cache[static_cast<size_t>(entry)];
    // A repeated index must not be counted twice, or the live count would drift.
    if (record.deleted != 0) {
      continue;
    }
    record.deleted = 1;
    ++newly_deleted;
    if (record.included != 0) {
      ++included;
    }
  }
  InvalidateLiveEdgeCache(pool.iterator_);
  pool.deleted_count_ += newly_deleted;
  FirstLiveEdge(pool.iterator_);
  return included;
}

void SeekEdgeIterator(EdgePool& pool, const EdgeRecord* record) {
  EdgeIterator& it = pool.Iterator();
  for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next) {
    const EdgeRecord* first = block->records.get();
    if (first != nullptr && record >= first && record < first + block->count) {
      it.block = block;
      it.index = record - first;
      return;
    }
  }
  it.block = it.sentinel;
}

void ClearEdgePool(EdgePool& pool) {
  InvalidateLiveEdgeCache(pool.iterator_);
  ResizeEdgePool(pool, 0);
  pool.deleted_count_ = 0;
}

void ResizeEdgePool(EdgePool& pool, int64_t n) {
  const int64_t s = kEdgeBlockSize;
  const int64_t b = pool.block_count_;
  if (n > b * s) {
    for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel(); block = block->next) {
      GiveFullCapacity(*block);
      block->count = s;
    }
    int64_t to_place = n - b * s;
    const int64_t missing = (n + s - 1) / s - b;
    for (int64_t k = 0; k < missing; ++k) {
      EdgeBlock* block = AppendEdgeBlock(pool, true);
      block->count = std::min(s, to_place);
      to_place -= block->count;
    }
  } else if (n == 0) {
    FreeEdgeBlocks(pool);
  } else {
    const int64_t used_blocks = (n + s - 1) / s;
    int64_t k = 0;
    for (EdgeBlock* block = pool.FirstBlock(); block != pool.Sentinel() && k < used_blocks; block = block->next, ++k) {
      GiveFullCapacity(*block);
      block->count = (k + 1 < used_blocks) ? s : n - s * (used_blocks - 1);
    }
  }
  pool.record_count_ = n;
}

void ClearEdgePoolKeepingBlocks(EdgePool& pool) {
  FreeKeptEdgeBlocks(pool);
  InvalidateLiveEdgeCache(pool.iterator_);
  if (pool.block_count_ > 0) {
    // The whole list becomes the kept list at once.
    pool.sentinel_.previous->next = nullptr;
    pool.kept_ = pool.sentinel_.next;
    pool.kept_count_ = pool.block_count_;
    pool.sentinel_.next = &pool.sentinel_;
    pool.sentinel_.previous = &pool.sentinel_;
    pool.block_count_ = 0;
  }
  pool.record_count_ = 0;
  pool.deleted_count_ = 0;
  ParkAtSentinel(pool.iterator_);
}

int64_t ResizeEmptyEdgePoolForFilling(EdgePool& pool, int64_t n, bool tail_to_caller) {
  const int64_t blocks = (n + kEdgeBlockSize - 1) / kEdgeBlockSize;
  const int64_t kept = std::min(blocks, pool.kept_count_);
  int64_t to_place = n;
  for (int64_t k = 0; k < blocks; ++k) {
    EdgeBlock* block = AppendEdgeBlock(pool, false);
    block->count = std::min(kEdgeBlockSize, to_place);
    to_place -= block->count;
  }
  // Records past the count stay unused until an append hands them out as fresh ones.
  EdgeBlock* last = pool.sentinel_.previous;
  if (kept == blocks && !tail_to_caller)
    for (int64_t k = last->count; k < kEdgeBlockSize; ++k) ResetEdgeRecord(last->records[k]);
  FreeKeptEdgeBlocks(pool);
  pool.record_count_ = n;
  return kept;
}

void ResetEdgeRecord(EdgeRecord& record) {
  record.~EdgeRecord();
  ::new (static_cast<void*>(&record)) EdgeRecord();
}

EdgeBlock* AppendEdgeBlock(EdgePool& pool, bool fresh_records) {
  EdgeBlock* block = pool.kept_;
  if (block != nullptr) {
    pool.kept_ = block->next;
    --pool.kept_count_;
    if (fresh_records && block->capacity == kEdgeBlockSize)
      for (int64_t k = 0; k < kEdgeBlockSize; ++k) ResetEdgeRecord(block->records[k]);
    GiveFullCapacity(*block);
    block->count = 0;
    block->previous = pool.sentinel_.previous;
    block->next = &pool.sentinel_;
    pool.sentinel_.previous->next = block;
    pool.sentinel_.previous = block;
  } else {
    block = new EdgeBlock;
    ConstructEdgeBlock(*block, pool.sentinel_.previous, &pool.sentinel_);
    GiveFullCapacity(*block);
  }
  ++pool.block_count_;
  return block;
}

void FreeKeptEdgeBlocks(EdgePool& pool) {
  while (pool.kept_ != nullptr) {
    EdgeBlock* next = pool.kept_->next;
    delete pool.kept_;
    pool.kept_ = next;
  }
  pool.kept_count_ = 0;
}

void ConstructEdgeBlock(EdgeBlock& block, EdgeBlock* previous, EdgeBlock* next) {
  block.records.reset();
  block.capacity = 0;
  block.count = 0;
  block.previous = previous;
  block.next = next;
  if (previous != nullptr) {
    previous->next = &block;
  }
  if (next != nullptr) {
    next->previous = &block;
  }
}

void FreeEdgeBlocks(EdgePool& pool) {
  EdgeBlock* block = pool.sentinel_.next;
  while (block != &pool.sentinel_) {
    EdgeBlock* next = block->next;
    delete block;  // every record's destructor runs with the block's array
    block = next;
  }
  pool.sentinel_.next = &pool.sentinel_;
  pool.sentinel_.previous = &pool.sentinel_;
  pool.block_count_ = 0;
  FreeKeptEdgeBlocks(pool);
  // No iterator may keep a freed block: the pool's own one goes to the sentinel.
  ParkAtSentinel(pool.iterator_);
}

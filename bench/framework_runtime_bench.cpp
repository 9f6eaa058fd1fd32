// Framework runtime speed: the raw block copy against memcpy, single appends to a
// growable array with the default steps and with the steps its callers set, and the
// queued lock's uncontended acquire and release.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/growable_array.h"
#include "framework/heap_memory.h"
#include "framework/queued_lock.h"

namespace {

// Copies range(0) bytes into a destination range(1) bytes past an 8-byte boundary.
void BM_CopyMemoryBlock(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<unsigned char> source(static_cast<size_t>(n) + 8, 1), destination(static_cast<size_t>(n) + 16);
  unsigned char* to = destination.data() + state.range(1);
  for (auto _ : state) {
    CopyMemoryBlock(to, source.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyMemoryBlock)->ArgsProduct({{16, 4096, 1 << 20, 16 << 20}, {0, 3}});

void BM_Memcpy(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<unsigned char> source(static_cast<size_t>(n) + 8, 1), destination(static_cast<size_t>(n) + 16);
  unsigned char* to = destination.data() + state.range(1);
  for (auto _ : state) {
    std::memcpy(to, source.data(), static_cast<size_t>(n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_Memcpy)->ArgsProduct({{16, 4096, 1 << 20, 16 << 20}, {0, 3}});

// range(0) single appends with step range(1) and factor range(2) (1, 1: every append
// reallocates).
void BM_GrowableArrayAppends(benchmark::State& state) {
  const int64_t appends = state.range(0);
  for (auto _ : state) {
    GrowableArray<double> array;
    array.SetGrowth(state.range(1), state.range(2));
    for (int64_t i = 0; i < appends; ++i) {
      array.GrowArrayBy(1);
      array[i] = static_cast<double>(i);
    }
    benchmark::DoNotOptimize(array.Data());
  }
  state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(BM_GrowableArrayAppends)
    ->Args({10000, 1, 1})
    ->Args({10000, 1, 2})
    ->Args({10000, 1024, 2})
    ->Args({1000000, 1024, 2});

void BM_QueuedLockUncontended(benchmark::State& state) {
  static QueuedLock lock;
  for (auto _ : state) {
    QueuedLockNode node;
    AcquireQueuedLock(&node, &lock);
    benchmark::DoNotOptimize(&node);
    ReleaseQueuedLock(&node);
  }
}
BENCHMARK(BM_QueuedLockUncontended);

}  // namespace

BENCHMARK_MAIN();

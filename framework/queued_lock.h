// The lock under which process-wide once-only structures are built: a queue of
// waiters in which each thread waits on its own event, created only when it really
// has to wait. The lock word points at the newest waiter's node (0 when free).
#ifndef ZEDGE_FRAMEWORK_QUEUED_LOCK_H
#define ZEDGE_FRAMEWORK_QUEUED_LOCK_H

#include <atomic>
#include <cstdint>

struct QueuedLockNode;

// Constant-initialised and trivially destructible: usable as a global from any
// thread, also while the process ends.
struct QueuedLock {
  std::atomic<QueuedLockNode*> word{nullptr};
};

// A waiter's record, on the acquiring thread's stack from the acquire until the
// release returns. Slots hold 0, the address of an event of the owning thread while
// it waits, or kQueuedLockDone once the awaited step happened.
struct QueuedLockNode {
  std::atomic<QueuedLockNode*> successor{nullptr};  // set by the successor
  std::atomic<QueuedLock*> lock{nullptr};
  std::atomic<uintptr_t> wake{0};  // the hand-over of the lock to this node
  std::atomic<uintptr_t> link{0};  // the successor has linked behind this node
};

inline constexpr uintptr_t kQueuedLockDone = ~uintptr_t{0};

void AcquireQueuedLock(QueuedLockNode* node, QueuedLock* lock);
void ReleaseQueuedLock(QueuedLockNode* node);

class QueuedLockGuard {
 public:
  explicit QueuedLockGuard(QueuedLock& lock) { AcquireQueuedLock(&node_, &lock); }
  ~QueuedLockGuard() { ReleaseQueuedLock(&node_); }
  QueuedLockGuard(const QueuedLockGuard&) = delete;
  QueuedLockGuard& operator=(const QueuedLockGuard&) = delete;

 private:
  QueuedLockNode node_;
};

// Once-only creation: the structure is built under the lock by the first caller that
// finds the global empty, and published for every later one.
template <class T, class Build>
T* CreateOnceUnderLock(std::atomic<T*>& global, QueuedLock& lock, Build build) {
  T* existing = global.load();
  if (existing != nullptr) return existing;
  QueuedLockGuard guard(lock);
  existing = global.load();
  if (existing == nullptr) {
    existing = build();
    global.store(existing);
  }
  return existing;
}

// Test controls.
namespace queued_lock_testing {
// Events created by waiting threads since the start of the process.
int64_t EventsCreated();
// Called by an acquiring thread after it swapped itself into a held lock and before
// it links behind its predecessor (null: nothing).
extern void (*after_queueing)(QueuedLockNode* node);
}  // namespace queued_lock_testing

#endif

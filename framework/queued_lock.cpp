// The queued lock's hand-over protocol.
#include "framework/queued_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace queued_lock_testing {
void (*after_queueing)(QueuedLockNode* node) = nullptr;
}

namespace {

std::atomic<int64_t> events_created{0};

// A one-shot event of the waiting thread, on its stack. The setter's last touch of the
// event is the wake-up call, which only names the address: the waiter may return and
// release its stack as soon as it sees the word set.
class WaitEvent {
 public:
  WaitEvent() { events_created.fetch_add(1); }
  uintptr_t Handle() { return reinterpret_cast<uintptr_t>(this); }
  void Wait() {
    while (signalled_.load() == 0) {
      syscall(SYS_futex, &signalled_, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
  }
  static void Set(uintptr_t handle) {
    std::atomic<uint32_t>* word = &reinterpret_cast<WaitEvent*>(handle)->signalled_;
    word->store(1);
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

 private:
  std::atomic<uint32_t> signalled_{0};
};

// Marks slot done, or sets the event its owner stored there to wait for it.
void CompleteSlot(std::atomic<uintptr_t>& slot) {
  uintptr_t expected = 0;
  if (!slot.compare_exchange_strong(expected, kQueuedLockDone)) WaitEvent::Set(expected);
}

// Waits until the other side completes slot; the event exists only if needed.
void AwaitSlot(std::atomic<uintptr_t>& slot) {
  if (slot.load() != 0) return;
  WaitEvent event;
  uintptr_t expected = 0;
  if (slot.compare_exchange_strong(expected, event.Handle())) event.Wait();
  // Otherwise the other side completed the slot meanwhile: no wait.
}

}  // namespace

void AcquireQueuedLock(QueuedLockNode* node, QueuedLock* lock) {
  node->lock.store(lock);
  node->successor.store(nullptr);
  node->wake.store(0);
  node->link.store(0);
  QueuedLockNode* predecessor = lock->word.exchange(node);
  if (predecessor == nullptr) return;
  if (queued_lock_testing::after_queueing != nullptr) queued_lock_testing::after_queueing(node);
  predecessor->successor.store(node);
  CompleteSlot(predecessor->link);
  AwaitSlot(node->wake);
}

void ReleaseQueuedLock(QueuedLockNode* node) {
  QueuedLockNode* expected = node;
  if (node->lock.load()->word.compare_exchange_strong(expected, nullptr)) return;
  // A successor swapped itself into the word; it may not have linked yet.
  AwaitSlot(node->link);
  CompleteSlot(node->successor.load()->wake);
}

int64_t queued_lock_testing::EventsCreated() { return events_created.load(); }

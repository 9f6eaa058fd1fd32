#include "framework/queued_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(QueuedLock, UncontendedAcquireCreatesNoEvent) {
  QueuedLock lock;
  const int64_t events = queued_lock_testing::EventsCreated();
  QueuedLockNode node;
  AcquireQueuedLock(&node, &lock);
  EXPECT_EQ(lock.word.load(), &node);
  ReleaseQueuedLock(&node);
  EXPECT_EQ(lock.word.load(), nullptr);
  {
    QueuedLockGuard guard(lock);
    EXPECT_NE(lock.word.load(), nullptr);
  }
  EXPECT_EQ(lock.word.load(), nullptr);
  EXPECT_EQ(queued_lock_testing::EventsCreated(), events);
}

TEST(QueuedLock, ManyThreadsCountExactlyUnderContention) {
  QueuedLock lock;
  int64_t counter = 0;  // deliberately not atomic: only the lock protects it
  constexpr int kThreads = 8;
  constexpr int kRounds = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        QueuedLockNode node;
        AcquireQueuedLock(&node, &lock);
        const int64_t seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // widen the window for a lost update
        counter = seen + 1;
        ReleaseQueuedLock(&node);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
  EXPECT_EQ(lock.word.load(), nullptr);
}

// The release that finds a successor which has swapped itself into the word but not
// linked yet waits on its link slot, and hands over once the successor links.
std::atomic<int> pause_state{0};  // 1: the second thread is paused before linking; 2: let it go

void PauseBeforeLinking(QueuedLockNode*) {
  pause_state.store(1);
  while (pause_state.load() != 2) std::this_thread::yield();
}

TEST(QueuedLock, ReleaseWaitsForTheSuccessorToLinkThenHandsOver) {
  QueuedLock lock;
  QueuedLockNode first;
  AcquireQueuedLock(&first, &lock);

  pause_state.store(0);
  queued_lock_testing::after_queueing = PauseBeforeLinking;
  std::atomic<bool> second_holds{false};
  QueuedLockNode second;
  std::thread waiter([&] {
    AcquireQueuedLock(&second, &lock);
    second_holds.store(true);
  });
  while (pause_state.load() != 1) std::this_thread::yield();
  queued_lock_testing::after_queueing = nullptr;
  EXPECT_EQ(lock.word.load(), &second);

  std::atomic<bool> released{false};
  std::thread releaser([&] {
    ReleaseQueuedLock(&first);
    released.store(true);
  });
  // The releaser parks an event of its own in the link slot and waits there.
  while (first.link.load() == 0) std::this_thread::yield();
  EXPECT_NE(first.link.load(), kQueuedLockDone);
  EXPECT_FALSE(released.load());
  EXPECT_FALSE(second_holds.load());

  pause_state.store(2);
  releaser.join();
  waiter.join();
  EXPECT_TRUE(released.load());
  EXPECT_TRUE(second_holds.load());
  EXPECT_EQ(first.successor.load(), &second);
  ReleaseQueuedLock(&second);
  EXPECT_EQ(lock.word.load(), nullptr);
}

TEST(QueuedLock, WaitersAreServedInArrivalOrder) {
  QueuedLock lock;
  QueuedLockNode holder;
  AcquireQueuedLock(&holder, &lock);
  constexpr int kWaiters = 4;
  QueuedLockNode nodes[kWaiters];
  std::vector<int> order;  // written under the lock only
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      AcquireQueuedLock(&nodes[i], &lock);
      order.push_back(i);
      ReleaseQueuedLock(&nodes[i]);
    });
    // The next waiter starts only once this one has queued.
    while (lock.word.load() != &nodes[i]) std::this_thread::yield();
  }
  ReleaseQueuedLock(&holder);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(lock.word.load(), nullptr);
}

TEST(QueuedLock, OnceOnlyStructureIsBuiltOnce) {
  QueuedLock lock;
  std::atomic<int*> global{nullptr};
  std::atomic<int> builds{0};
  static int structure = 42;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      int* p = CreateOnceUnderLock(global, lock, [&] {
        builds.fetch_add(1);
        std::this_thread::yield();
        return &structure;
      });
      if (p != &structure) wrong.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

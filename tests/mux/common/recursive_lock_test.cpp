// The recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mux/common/recursive_lock.h"

namespace {

TEST(RecursiveLock, ItsHolderMayEnterAgain) {
  mp4mux::RecursiveLock lock;
  lock.Enter();
  {
    mp4mux::LockGuard nested(lock);
  }
  lock.Enter();
  // Another thread waits until the holder has left as often as it entered.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    mp4mux::LockGuard guard(lock);
    entered = true;
  });
  // The nested guard has undone its own entry, so two Enter calls are outstanding: this Leave
  // takes the count from 2 to 1 and the other thread must still be blocked after the sleep.
  lock.Leave();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(RecursiveLock, KeepsATwoThreadCounterExact) {
  mp4mux::RecursiveLock lock;
  // A plain long, so the lock alone orders the increments; a lost update would leave the total
  // below 400000.
  long counter = 0;
  constexpr int kIncrements = 200000;
  auto work = [&] {
    for (int i = 0; i < kIncrements; ++i) {
      mp4mux::LockGuard guard(lock);
      mp4mux::LockGuard nested(lock);
      ++counter;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 2L * kIncrements);
}

}  // namespace

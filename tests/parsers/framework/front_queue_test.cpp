// The vector-backed queue against std::deque under random pushes and takes, including takes
// of more than it holds and pushes into full storage with taken items at its front.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "parsers/framework/front_queue.h"

namespace {

TEST(FrontQueue, BehavesAsADequeUnderRandomUse) {
  std::mt19937 random(3);
  FrontQueue<int> queue;
  std::deque<int> reference;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned action = random() % 10;
    if (action < 6) {
      queue.push_back(next);
      reference.push_back(next);
      ++next;
    } else if (action < 9) {
      const size_t n = random() % 4;
      queue.pop_front(n);
      reference.erase(reference.begin(), reference.begin() + static_cast<long>(std::min(n, reference.size())));
    } else if (step % 97 == 0) {
      queue.clear();
      reference.clear();
    }
    ASSERT_EQ(queue.size(), reference.size()) << step;
    ASSERT_EQ(queue.empty(), reference.empty());
    if (reference.empty()) continue;
    ASSERT_EQ(queue.front(), reference.front());
    ASSERT_EQ(queue.back(), reference.back());
    ASSERT_EQ(queue[reference.size() / 2], reference[reference.size() / 2]);
    ASSERT_TRUE(std::equal(queue.begin(), queue.end(), reference.begin(), reference.end()));
  }
}

}  // namespace

#include "parsers/framework/huge_page_block.h"
#include "parsers/framework/sample_block_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/alloc_fail.h"

namespace {

// Counts the allocations made while it lives (none fail: the armed call is never reached).
class AllocationCounter {
 public:
  AllocationCounter() { testsupport::FailNthAllocation(UINT64_MAX); }
  ~AllocationCounter() { testsupport::DisarmAllocationFailure(); }
  uint64_t Count() const {
    const uint64_t count = testsupport::DisarmAllocationFailure();
    testsupport::FailNthAllocation(UINT64_MAX);
    return count;
  }
};

TEST(SampleBlockPool, FreedBlocksServeLaterSamplesOfTheirSize) {
  SampleBlockPool pool;
  SampleBlock first = pool.Acquire(100000);
  ASSERT_TRUE(first);
  uint8_t* const address = first.get();
  std::memset(address, 0xAB, 100000);  // the whole size is usable
  first.reset();
  EXPECT_EQ(pool.KeptBlocks(), 1u);
  EXPECT_GE(pool.KeptBytes(), 100000u);
  EXPECT_LE(pool.KeptBytes(), 125000u) << "at most a quarter above the size";

  // A slightly smaller sample takes the kept block.
  SampleBlock again = pool.Acquire(90000);
  EXPECT_EQ(again.get(), address);
  EXPECT_EQ(pool.KeptBytes(), 0u);
  again.reset();
  // A much smaller or a larger sample never takes it but gets a new block, and the kept
  // block of a size not asked for goes back to the heap to make room for it.
  SampleBlock small = pool.Acquire(30000);
  ASSERT_TRUE(small);
  EXPECT_EQ(pool.KeptBlocks(), 0u);
  small.reset();
  EXPECT_EQ(pool.KeptBlocks(), 1u);
  SampleBlock large = pool.Acquire(200000);
  ASSERT_TRUE(large);
  EXPECT_EQ(pool.KeptBlocks(), 0u) << "a larger sample takes no smaller kept block";
}

TEST(SampleBlockPool, SteadyStateAllocatesNothing) {
  SampleBlockPool pool;
  // Groups of pictures of varying sizes, each written (and freed) before the next is cut.
  const uint32_t sizes[] = {600000, 90000, 120000, 80000, 150000, 64, 700, 310000, 95000};
  std::vector<SampleBlock> live;
  live.reserve(16);
  // Later groups are up to 8 % smaller than the first.
  auto group = [&](uint32_t round) {
    for (uint32_t size : sizes) {
      live.push_back(pool.Acquire(size - size / 50 * (round % 5)));
      ASSERT_TRUE(live.back());
    }
    live.clear();
  };
  group(0);
  AllocationCounter counter;
  for (uint32_t round = 1; round < 20; ++round) group(round);
  EXPECT_EQ(counter.Count(), 0u);
}

TEST(SampleBlockPool, KeepsNoMoreThanItsBound) {
  SampleBlockPool pool(300000);
  std::vector<SampleBlock> live;
  for (int i = 0; i < 4; ++i) live.push_back(pool.Acquire(100000));
  live.clear();
  EXPECT_EQ(pool.KeptBlocks(), 2u) << "two blocks of 114688 bytes fit 300000, a third does not";
  EXPECT_LE(pool.KeptBytes(), 300000u);

  // Blocks above the bound or the largest pooled size go back to the heap.
  pool.Acquire(400000).reset();
  EXPECT_EQ(pool.KeptBlocks(), 2u);
  SampleBlockPool roomy(uint64_t{1} << 40);
  roomy.Acquire(SampleBlockPool::kLargestPooledSize + 1).reset();
  EXPECT_EQ(roomy.KeptBlocks(), 0u);

  pool.Clear();
  EXPECT_EQ(pool.KeptBlocks(), 0u);
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

// A stream whose samples shrink (a scene goes still) leaves blocks no request fits: a full
// pool frees those for the sizes now in use, and frees them anyway once long unasked for.
TEST(SampleBlockPool, SizesNoLongerAskedForGiveWay) {
  SampleBlockPool pool(3u << 20);
  std::vector<SampleBlock> live;
  for (int i = 0; i < 3; ++i) live.push_back(pool.Acquire(1u << 20));
  live.clear();
  ASSERT_EQ(pool.KeptBlocks(), 3u);
  pool.Acquire(300000).reset();
  EXPECT_EQ(pool.KeptBlocks(), 3u) << "one large block made way for the small one";
  {
    AllocationCounter counter;
    for (int i = 0; i < 100; ++i) pool.Acquire(300000).reset();
    EXPECT_EQ(counter.Count(), 0u);
  }
  for (uint32_t i = 0; i < 600; ++i) pool.Acquire(300000).reset();
  EXPECT_EQ(pool.KeptBlocks(), 1u) << "the large blocks went back to the heap";
}

TEST(SampleBlockPool, FailedAllocationGivesNullAndKeptBlocksStillServe) {
  SampleBlockPool pool;
  pool.Acquire(5000).reset();
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_FALSE(pool.Acquire(70000)) << "nothing kept of that size: a new block fails";
    EXPECT_TRUE(testsupport::AllocationFailureHit());
  }
  {
    testsupport::ScopedAllocationFailure fail(1);
    EXPECT_TRUE(pool.Acquire(5000)) << "the kept block needs no allocation";
    EXPECT_FALSE(testsupport::AllocationFailureHit());
  }
  testsupport::ScopedAllocationFailure fail(1);
  EXPECT_FALSE(AllocateSampleBlock(nullptr, 5000)) << "without a pool the heap's failure shows too";
}

// Blocks of a megabyte and more lie on whole 2 MiB pages (for huge pages), are usable to
// their last byte (the sanitizer build checks the bounds), are reused like the others and
// fail like the others.
TEST(SampleBlockPool, LargeBlocksStartOnHugePages) {
  SampleBlockPool pool;
  // 900,000 bytes take a block of 896 KiB, 1,000,000 one of 1 MiB.
  for (const uint32_t size : {900000u, 1000000u, 1700000u, 2u << 20, 5000000u}) {
    SCOPED_TRACE(size);
    SampleBlock block = pool.Acquire(size);
    ASSERT_TRUE(block);
    const bool large = size > 900000u;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (2u << 20) == 0, large);
    std::memset(block.get(), 0x5A, size);
    uint8_t* const address = block.get();
    block.reset();
    SampleBlock again = pool.Acquire(size);
    EXPECT_EQ(again.get(), address) << "the freed block serves the next sample of its size";
  }
  pool.Clear();
  testsupport::ScopedAllocationFailure fail(1);
  EXPECT_FALSE(pool.Acquire(1700000));
  EXPECT_TRUE(testsupport::AllocationFailureHit());
}

// A block's partial last huge page is taken only while the unused rests of all such pages
// stay within 2 MiB: 1.5 MiB blocks keep half a page each, so four are rounded up and the
// fifth is not; freeing one makes room again.
TEST(SampleBlockPool, PartialHugePagesStayWithinBudget) {
  SampleBlockPool pool;
  std::vector<SampleBlock> blocks;
  for (int k = 0; k < 5; ++k) {
    blocks.push_back(pool.Acquire(1500000));
    ASSERT_TRUE(blocks.back());
    std::memset(blocks.back().get(), k, 1500000);
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(HugePageBlockRoundedUp(blocks[k].get()), k < 4) << k;
  blocks[0].reset();
  pool.Clear();  // the returned block was kept; freeing it gives its rest back to the budget
  SampleBlock next = pool.Acquire(1500000);
  ASSERT_TRUE(next);
  EXPECT_TRUE(HugePageBlockRoundedUp(next.get()));
}

TEST(SampleBlockPool, BlocksWithoutAPoolComeFromTheHeap) {
  SampleBlock block = AllocateSampleBlock(nullptr, 10);
  ASSERT_TRUE(block);
  std::memset(block.get(), 1, 10);
  SampleBlockPool pool;
  SampleBlock pooled = AllocateSampleBlock(&pool, 10);
  pooled.reset();
  block.reset();
  EXPECT_EQ(pool.KeptBlocks(), 1u) << "only the pool's own block returns to it";
}

}  // namespace

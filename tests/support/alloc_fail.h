// Test-only allocation failure injection. The test programs replace the global allocation
// operators, so the library's `new (std::nothrow)` and container allocations can be made to
// fail on the k-th call after arming. Nothing of this is part of the shared library.
#pragma once

#include <cstdint>

namespace testsupport {

// Fails the k-th allocation (1-based) counted from now; 0 disarms.
void FailNthAllocation(uint64_t k);
// Disarms and returns how many allocations were made since the last arming.
uint64_t DisarmAllocationFailure();
// True once the armed allocation has failed.
bool AllocationFailureHit();

// Arms on construction, disarms on destruction.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(uint64_t k) { FailNthAllocation(k); }
  ~ScopedAllocationFailure() { DisarmAllocationFailure(); }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

}  // namespace testsupport

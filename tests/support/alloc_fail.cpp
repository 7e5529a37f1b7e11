/*
 * Replaces the global allocation operators with malloc and free plus a per-thread counter that can
 * make one chosen allocation fail. Arming resets the counter, each operator new then passes
 * through ShouldFail, and disarming leaves the count and the hit flag readable.
 */
#include "support/alloc_fail.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Armed state is per thread so tests on other threads are not disturbed.
thread_local uint64_t g_fail_at = 0;
thread_local uint64_t g_count = 0;
thread_local bool g_hit = false;

bool ShouldFail() {
  if (g_fail_at == 0) return false;
  ++g_count;
  // Equality makes just one call fail: armed with 3, calls 1 and 2 go through, call 3 fails and
  // call 4 goes through again.
  if (g_count == g_fail_at) {
    g_hit = true;
    return true;
  }
  return false;
}

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which the callers would take for a failure.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace testsupport {
void FailNthAllocation(uint64_t k) {
  g_fail_at = k;
  g_count = 0;
  g_hit = false;
}
uint64_t DisarmAllocationFailure() {
  g_fail_at = 0;
  return g_count;
}
bool AllocationFailureHit() { return g_hit; }
}  // namespace testsupport

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

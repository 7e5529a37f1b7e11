/*
 * Turns the host's lookup by name into a filled table of functions, so that code using the table
 * can call an entry without testing it for null. Each name is looked up once, and a default takes
 * the place of one the host does not answer.
 */
#include "mux/common/host_callbacks.h"

#include <cstdlib>

namespace mp4mux {
namespace {

void IgnorePrintf(const char*, ...) {}
void IgnoreProgress(int32_t, const char*, ...) {}
int32_t NeverYield() { return 0; }
uint32_t DefaultDataCounter(bufstream_tt*, uint32_t) { return kDefaultReadSize; }

template <typename Fn>
Fn Fetch(mp4mux_get_rc_fn get_rc, const char* name, Fn fallback) {
  // With a null get_rc every lookup gives null, so the table is then built from the defaults
  // alone.
  void* fn = get_rc ? get_rc(name) : nullptr;
  return fn ? reinterpret_cast<Fn>(fn) : fallback;
}

}  // namespace

HostCallbacks LoadHostCallbacks(mp4mux_get_rc_fn get_rc) {
  HostCallbacks host{};
  // An allocator and a releaser must belong together, so the host's pair is used only whole.
  host.malloc_fn = Fetch<mp4mux_malloc_fn>(get_rc, "malloc", nullptr);
  host.free_fn = Fetch<mp4mux_free_fn>(get_rc, "free", nullptr);
  if (!host.malloc_fn || !host.free_fn) {
    host.malloc_fn = std::malloc;
    host.free_fn = std::free;
  }
  host.err_printf = Fetch<mp4mux_printf_fn>(get_rc, "err_printf", IgnorePrintf);
  host.prg_printf = Fetch<mp4mux_prg_printf_fn>(get_rc, "prg_printf", IgnoreProgress);
  host.wrn_printf = Fetch<mp4mux_printf_fn>(get_rc, "wrn_printf", IgnorePrintf);
  host.inf_printf = Fetch<mp4mux_printf_fn>(get_rc, "inf_printf", IgnorePrintf);
  host.yield = Fetch<mp4mux_yield_fn>(get_rc, "yield", NeverYield);
  host.data_ctr = Fetch<mp4mux_data_ctr_fn>(get_rc, "data_ctr", nullptr);
  // Taken before the default goes in: afterwards data_ctr is set either way and no longer tells
  // who supplied it.
  host.data_ctr_given = host.data_ctr != nullptr;
  if (!host.data_ctr) host.data_ctr = DefaultDataCounter;
  return host;
}

}  // namespace mp4mux

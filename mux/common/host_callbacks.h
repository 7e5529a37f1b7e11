// The host functions a muxer calls, fetched by name through the host's resource callback.
#pragma once

#include <cstdint>

#include "mp4mux.h"

namespace mp4mux {

// Every member is callable: names the host does not give get a default (print functions
// that do nothing, a yield that returns 0, a data counter that asks for 65536 bytes, and
// the runtime's malloc and free unless the host gives both of its own).
struct HostCallbacks {
  mp4mux_malloc_fn malloc_fn;
  mp4mux_free_fn free_fn;
  mp4mux_printf_fn err_printf;
  mp4mux_prg_printf_fn prg_printf;
  mp4mux_printf_fn wrn_printf;
  mp4mux_printf_fn inf_printf;
  mp4mux_yield_fn yield;
  mp4mux_data_ctr_fn data_ctr;
  bool data_ctr_given;  // the host paces the reading of its inputs
};

// Bytes data_ctr asks for when the host gives no function of its own.
constexpr uint32_t kDefaultReadSize = 65536;

// get_rc may be null.
HostCallbacks LoadHostCallbacks(mp4mux_get_rc_fn get_rc);

}  // namespace mp4mux

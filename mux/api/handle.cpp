// Creation and release of a muxer handle.
#include <cstring>
#include <new>

#include "mux/api/mux_handle.h"
#include "mux/common/utf8.h"
#include "mux/engine/engine.h"
#include "mux/settings/validation.h"

namespace mp4mux {
namespace {

// Longest output_path, in UTF-16 units with the terminator.
constexpr uint64_t kMaxOutputPathUnits = 32768;

// Hands the UTF-16 form of output_path to the muxer object; 0 or -1, after reporting the
// failure code (0 too long, 1 not UTF-8 or no memory, 2 not convertible).
int32_t SetOutputPath(MuxHandle* h, const char* path) {
  int32_t code = -1;
  const uint64_t units = IsValidUtf8(path) ? Utf16Length(path) : 0;
  if (units == 0) {
    code = 1;
  } else if (units > kMaxOutputPathUnits) {
    code = 0;
  } else {
    auto* wide = static_cast<uint16_t*>(h->host.malloc_fn(units * sizeof(uint16_t)));
    const int32_t bytes = static_cast<int32_t>(std::strlen(path) + 1);
    if (!wide) {
      code = 1;
    } else if (Utf8ToUtf16(path, wide, units, bytes) <= 0) {
      h->host.free_fn(wide);
      code = 2;
    } else {
      h->muxer->SetOutputPath(wide);
      return 0;
    }
  }
  h->host.err_printf("M445:set output_path failed, code %d", code);
  return -1;
}

void ReleaseHandle(MuxHandle* h) {
  const mp4mux_free_fn release = h->host.free_fn;
  delete h->muxer;
  h->~MuxHandle();
  release(h);
}

// Creates, configures and initialises the muxer object; false after reporting a failure.
bool AttachMuxer(MuxHandle* h, mp4mux_get_rc_fn get_rc, MuxEngineFactory engine_factory) {
  h->muxer = CreateMuxer(engine_factory);
  if (!h->muxer) {
    h->host.err_printf("M402:Unable to create an mp4 muxer object");
    return false;
  }
  int32_t code = h->muxer->SetSettings(&h->settings);
  if (code != 0) {
    h->host.err_printf("M403:set_settings failed, code %d", code);
    return false;
  }
  code = h->muxer->SetCallbacks(get_rc);
  if (code != 0) {
    h->host.err_printf("M444:set callback fails failed, code %d", code);
    return false;
  }
  code = h->muxer->Init();
  if (code != 0) {
    h->host.err_printf("M404:init failed, code %d", code);
    return false;
  }
  return true;
}

}  // namespace

MuxHandle* NewHandle(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s, MuxEngineFactory engine_factory) {
  if (!s) return nullptr;
  const HostCallbacks host = LoadHostCallbacks(get_rc);
  if (ValidateSettings(*s, host.err_printf) != 0) return nullptr;
  void* memory = host.malloc_fn(sizeof(MuxHandle));
  if (!memory) return nullptr;
  MuxHandle* h = new (memory) MuxHandle();
  h->host = host;
  CopyToInternalSettings(*s, h->settings);
  if (!AttachMuxer(h, get_rc, engine_factory) ||
      (s->atom_ordering != 0 && s->output_path && SetOutputPath(h, s->output_path) != 0)) {
    ReleaseHandle(h);
    return nullptr;
  }
  ClearRunFlags(h);
  return h;
}

void ClearRunFlags(MuxHandle* h) {
  h->muxer->SetDataCounterFlag(h->host.data_ctr_given);
  h->muxer->Flags().Clear();
}

}  // namespace mp4mux

extern "C" {

MuxHandle* mp4MuxNew(mp4mux_get_rc_fn get_rc, const mp4_m_settings* s) {
  return mp4mux::NewHandle(get_rc, s, {mp4mux::CreateEngine, nullptr});
}

void mp4MuxFree(MuxHandle* h) {
  if (!h) return;
  // Inputs and library streams left open are closed as on an aborted run.
  if (h->input_count != 0 || h->own_file_writer || h->own_box_output) mp4MuxDone(h, 1);
  mp4mux::ReleaseHandle(h);
}

}  // extern "C"

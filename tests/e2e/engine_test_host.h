// A host for end-to-end engine tests: muxes fixture files and host streams through the exported
// functions with the library's engine (or one the test wraps), with a chosen preset, atom
// ordering and data_ctr sizes, and reads back the box layout of the file it wrote
// (engine_box_walk.h).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"
#include "mp4mux.h"
#include "mux/api/mux_handle.h"
#include "mux/engine/engine.h"

namespace enginetest {

// The H.264 fixtures every end-to-end engine test runs over.
inline const char* const kH264Fixtures[] = {
    "h264_nobframes.264", "h264_bframes.264",    "h264_slices.264",        "h264_open_gop.264",
    "h264_mbaff.264",     "h264_aud_hrd.264",    "h264_intra_refresh.264", "h264_422_10.264",
    "h264_444_sar.264",   "h264_aud_fp.264",     "h264_mbaff_hrd.264",
};

struct MuxOptions {
  int32_t preset = 0;
  bool moov_first = false;
  bool fragmented = false;
  // Sizes data_ctr asks for, used in turn; empty: no data_ctr.
  std::vector<uint32_t> data_ctr;
  // The n-th yield (from 1) asks to abort; 0 never.
  int abort_at_yield = 0;
  // The n-th yield (from 1) kills the process with SIGKILL; 0 never.
  int kill_at_yield = 0;
  // Host streams added with mp4MuxAddFileBS after the named inputs.
  std::vector<bufstream_tt*> host_inputs;
  std::string temp_dir;  // directory of the reorder file; empty: TMPDIR
  double input_video_timescale = 0;  // the settings' InputVideoTimescale
  int32_t timecode_start = 0;        // the settings' timecode start, in seconds
  bool warnings_as_errors = false;   // wrn_printf lines go to the errors too
  // mp4MuxDone is called with abort 0 even after a failed run.
  bool done_without_abort = false;
  // Makes the handle's engines; the library's engine by default.
  mp4mux::MuxEngineFactory engine_factory{mp4mux::CreateEngine, nullptr};
  // Called at every yield, before its answer.
  std::function<void()> on_yield;
};

struct MuxResult {
  int32_t run = -1;   // mp4Mux
  int32_t done = -1;  // mp4MuxDone
  int yields = 0;
  std::vector<std::string> errors;
};

// Per-thread state of the host functions.
struct HostState {
  const MuxOptions* options = nullptr;
  size_t next_size = 0;
  int yields = 0;
  std::vector<std::string>* errors = nullptr;
};

inline HostState& State() {
  thread_local HostState state;
  return state;
}

inline void ErrPrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (State().errors) State().errors->push_back(text);
}

inline int32_t Yield() {
  HostState& s = State();
  ++s.yields;
  if (s.options->on_yield) s.options->on_yield();
  if (s.yields == s.options->kill_at_yield) raise(SIGKILL);
  return s.options->abort_at_yield != 0 && s.yields >= s.options->abort_at_yield ? 1 : 0;
}

inline uint32_t DataCounter(bufstream_tt*, uint32_t) {
  HostState& s = State();
  const std::vector<uint32_t>& sizes = s.options->data_ctr;
  const uint32_t n = sizes[s.next_size % sizes.size()];
  ++s.next_size;
  return n;
}

inline void* Resource(const char* name) {
  const std::string n = name;
  if (n == "err_printf") return reinterpret_cast<void*>(ErrPrintf);
  if (n == "wrn_printf" && State().options->warnings_as_errors) return reinterpret_cast<void*>(ErrPrintf);
  if (n == "yield") return reinterpret_cast<void*>(Yield);
  if (n == "data_ctr" && !State().options->data_ctr.empty()) return reinterpret_cast<void*>(DataCounter);
  return nullptr;
}

// A handle with the library's engine and the settings of `options`; errors of its creation
// go to `errors`.
inline MuxHandle* NewEngineHandle(const MuxOptions& options, std::vector<std::string>* errors) {
  HostState& state = State();
  state = HostState();
  state.options = &options;
  state.errors = errors;
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, options.preset);
  settings.atom_ordering = options.moov_first ? 1 : 0;
  settings.fragmented = options.fragmented ? 1 : 0;
  if (!options.temp_dir.empty()) settings.output_path = options.temp_dir.c_str();
  settings.InputVideoTimescale = options.input_video_timescale;
  settings.timecode_start = options.timecode_start;
  MuxHandle* h = mp4mux::NewHandle(Resource, &settings, options.engine_factory);
  state = HostState();
  return h;
}

// One run of `inputs` into `output` on h, a new handle or one that mp4MuxDone reset; options
// are those h was created with.
inline MuxResult MuxOnHandle(MuxHandle* h, const std::vector<std::string>& inputs, const std::string& output,
                             const MuxOptions& options) {
  MuxResult result;
  HostState& state = State();
  state = HostState();
  state.options = &options;
  state.errors = &result.errors;
  bool ok = true;
  for (const std::string& input : inputs) ok = ok && mp4MuxAddFile(h, nullptr, input.c_str()) == 0;
  for (bufstream_tt* input : options.host_inputs) ok = ok && mp4MuxAddFileBS(h, nullptr, input) == 0;
  ok = ok && mp4MuxInitFile(h, 0, output.c_str()) == 0;
  if (ok) result.run = mp4Mux(h);
  result.done = mp4MuxDone(h, result.run == 0 || options.done_without_abort ? 0 : 1);
  result.yields = state.yields;
  state = HostState();
  return result;
}

// Muxes `inputs` into `output` with the library's engine.
inline MuxResult MuxFiles(const std::vector<std::string>& inputs, const std::string& output,
                          const MuxOptions& options = MuxOptions()) {
  MuxResult result;
  MuxHandle* h = NewEngineHandle(options, &result.errors);
  if (!h) return result;
  result = MuxOnHandle(h, inputs, output, options);
  mp4MuxFree(h);
  return result;
}

// Muxes committed fixtures by name, expecting success; the file without its times.
inline std::string MuxFixtures(const std::vector<std::string>& fixtures, const std::string& output,
                               const MuxOptions& options) {
  std::vector<std::string> paths;
  for (const std::string& f : fixtures) paths.push_back(oracle::FixturePath(f));
  const MuxResult result = MuxFiles(paths, output, options);
  EXPECT_EQ(result.run, 0) << (result.errors.empty() ? "" : result.errors.front());
  EXPECT_EQ(result.done, 0);
  return WithoutTimes(oracle::ReadFile(output));
}

}  // namespace enginetest

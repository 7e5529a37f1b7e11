// Test helper: one input pushed by a host under its own stream record, through the exported
// functions, into a file.
#pragma once

#include <string>
#include <vector>

#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace hoste2e {

// Pushes the pieces under the record, piece i with times[i] when times are given (else with
// none), and finishes the file; true when every step succeeded.
inline bool PushUnderRecord(const mp4_stream_info& record, const std::vector<std::string>& pieces,
                            const std::vector<mp4_time_record>& times, const std::string& out) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  MuxHandle* h = mp4MuxNew(nullptr, &settings);
  if (!h) return false;
  testsupport::MemoryBufstream pushed;
  pushed.stream()->owner = &pushed;
  bool ok = mp4MuxAddStream(h, nullptr, pushed.stream()) == 0 && mp4MuxInitFile(h, 0, out.c_str()) == 0;
  bufstream_tt* bs = pushed.stream();
  mp4_stream_info copy = record;
  ok = ok && bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &copy, sizeof copy) == 0;
  for (size_t i = 0; ok && i < pieces.size(); ++i) {
    const bool timed = i < times.size();
    mp4_data_record piece{reinterpret_cast<const uint8_t*>(pieces[i].data()), static_cast<uint32_t>(pieces[i].size()),
                          timed ? &times[i] : nullptr, timed ? MP4MUX_TIME_KIND_100NS : 0u};
    ok = bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece) == 0;
  }
  ok = mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  return ok;
}

}  // namespace hoste2e

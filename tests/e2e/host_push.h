// Test helper: a host that pushes one stream, described by its own stream record, into a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace e2ehost {

// Pushes each piece, with its time record when `times` gives one per piece, under the record
// into `out` with the settings of `preset`; true when every push and the finish succeeded.
inline bool PushUnderRecord(const mp4_stream_info& record, int32_t preset, const std::vector<std::string>& pieces,
                            const std::vector<mp4_time_record>* times, const std::string& out) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, preset);
  MuxHandle* h = mp4MuxNew(nullptr, &settings);
  if (!h) return false;
  testsupport::MemoryBufstream pushed;
  pushed.stream()->owner = &pushed;
  bool ok = mp4MuxAddStream(h, nullptr, pushed.stream()) == 0 && mp4MuxInitFile(h, 0, out.c_str()) == 0;
  bufstream_tt* bs = pushed.stream();
  mp4_stream_info given = record;
  ok = ok && bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &given, sizeof given) == 0;
  for (size_t i = 0; ok && i < pieces.size(); ++i) {
    mp4_time_record time{};
    if (times) time = (*times)[i];
    mp4_data_record piece{reinterpret_cast<const uint8_t*>(pieces[i].data()), static_cast<uint32_t>(pieces[i].size()),
                          times ? &time : nullptr, times ? MP4MUX_TIME_KIND_100NS : 0u};
    ok = bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece) == 0;
  }
  ok = mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  return ok;
}

}  // namespace e2ehost

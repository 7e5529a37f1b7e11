// A scripted engine for tests of the exported layer and the muxer object. It records what
// reaches it (bytes and times per stream ID, ends of stream, consumed output) in a test-owned
// RecordingEngineScript, answers with scripted statuses and queues scripted output records.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mux/muxer/mux_engine.h"

namespace testsupport {

struct RecordedPiece {
  uint32_t length;
  int64_t start;  // MP4MUX_NO_TIME when the piece came without a time
  int64_t stop;
};

struct RecordedStream {
  std::vector<uint8_t> bytes;
  std::vector<RecordedPiece> pieces;
};

struct RecordedStreamInfo {
  mp4_stream_info record;  // name and text point into the strings below
  std::string name;
  std::string text;
};

struct ScriptedRecord {
  std::vector<uint8_t> bytes;
  uint64_t file_offset = 0;
  uint32_t aux_tag = 0;
  uint64_t reorder_size = 0;  // non-zero: a record of this many bytes of the reorder file
  bool has_time = false;
  int64_t start = 0;
  int64_t stop = 0;
};

class RecordingEngineScript {
 public:
  // ---- Script ----
  int32_t init_status = 0;
  int32_t reset_status = 0;
  // Statuses of the coming AddSample calls with data (0 once used up).
  std::deque<int32_t> add_sample_statuses;
  int32_t end_of_stream_status = 0;
  int32_t has_required_metadata = 0;
  int32_t required_metadata_status = 0;  // what taking the host's document returns
  int32_t stream_settings_status = 0;
  int32_t stream_info_status = 0;  // answer of AddStreamInfo when not 0
  // IDs handed to streams without one, in order; after them 1, 2, 3 ...
  std::deque<uint32_t> track_ids;
  // Finishing starts when every announced stream has ended.
  bool finishes = true;
  std::vector<ScriptedRecord> records_at_finish;
  // Bytes of the reorder file; reorder_file_missing makes reading it fail.
  std::vector<uint8_t> reorder_payload;
  bool reorder_file_missing = false;
  // Called after each AddSample call with data, with the stream ID and the call count.
  std::function<void(mp4mux::IMuxEngineOwner&, uint32_t stream_id, size_t call)> on_add_sample;

  // ---- Record ----
  std::map<uint32_t, RecordedStream> streams;
  std::vector<uint32_t> ended_streams;
  std::vector<uint64_t> consumed;  // InputConsumed arguments
  std::vector<RecordedStreamInfo> stream_settings;
  std::vector<mp4_stream_info> described_streams;  // AddStreamInfo records
  size_t add_sample_calls = 0;
  size_t flush_calls = 0;
  uint32_t announced_streams = 0;
  bool host_paces = false;
  bool pushed = false;
  int engines_created = 0;
  int engines_destroyed = 0;

  mp4mux::MuxEngineFactory factory() { return {Create, this}; }
  // Queues a record with the owner as an engine would.
  static void Queue(mp4mux::IMuxEngineOwner& owner, const ScriptedRecord& record);

 private:
  static mp4mux::IMuxEngine* Create(mp4mux::IMuxEngineOwner& owner, void* context);
};

}  // namespace testsupport

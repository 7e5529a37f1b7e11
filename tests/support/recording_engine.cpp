/*
 * Answers the muxer from a script that the test owns and writes back into it what the muxer did.
 * Create builds the engine on the script passed as the factory context. From then on scripted
 * statuses steer AddSample and the other calls, and accepted data ends up in the script's maps and
 * vectors. Once enough streams have ended, EndOfStream pushes the scripted records to the owner
 * through Queue. Records marked as reorder data carry only a size, and their bytes come from
 * ReadReordered.
 */
#include "support/recording_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace testsupport {
namespace {

// 27 MHz ticks to 100-ns units, truncated toward zero, exact for every value.
int64_t From27MHz(int64_t ticks) { return ticks / 27 * 10 + ticks % 27 * 10 / 27; }

// Holds references only, so owner and script must outlive the engine; the results stay readable in
// the script after the engine is destroyed.
class RecordingEngine final : public mp4mux::IMuxEngine {
 public:
  RecordingEngine(mp4mux::IMuxEngineOwner& owner, RecordingEngineScript& script) : owner_(owner), script_(script) {
    ++script_.engines_created;
  }
  ~RecordingEngine() override { ++script_.engines_destroyed; }

  int32_t Init() override { return script_.init_status; }
  int32_t Reset() override {
    // The recorded calls, the position in the reorder payload and the default ID counter carry
    // over a reset.
    finishing_ = false;
    return script_.reset_status;
  }
  void SetAnnouncedStreams(uint32_t count) override { script_.announced_streams = count; }
  uint32_t GetAnnouncedStreams() const override { return script_.announced_streams; }
  void SetInputMode(bool host_paces, bool pushed) override {
    script_.host_paces = host_paces;
    script_.pushed = pushed;
  }

  int32_t AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) override {
    // A call without data uses up no scripted status, does not run the hook and is not part of the
    // call count.
    if (!data || !data->data) {
      ++script_.flush_calls;
      return 0;
    }
    const size_t call = ++script_.add_sample_calls;
    int32_t status = 0;
    if (!script_.add_sample_statuses.empty()) {
      // With statuses {0, 5} the first sample is recorded, the second returns 5 and leaves no
      // bytes, and the third succeeds again.
      status = script_.add_sample_statuses.front();
      script_.add_sample_statuses.pop_front();
    }
    if (status == 0) {
      // The chosen ID goes back to the caller, who passes it with later samples to stay on the
      // same stream.
      if (*stream_id == 0) *stream_id = NextTrackId();
      // Allocation failures are injected in tests: they must not escape as exceptions.
      try {
        Record(*stream_id, *data);
      } catch (const std::bad_alloc&) {
        return -29;
      }
      if (kind) *kind = 1;
    }
    // Runs for refused samples too; the ID is then still 0 if the caller had none. Through the
    // owner the hook can queue output in the middle of a call.
    if (script_.on_add_sample) script_.on_add_sample(owner_, *stream_id, call);
    return status;
  }

  // Bytes are always handed in, as to an engine whose streams are not set up yet.
  uint8_t* GetWriteArea(uint32_t, uint32_t) override { return nullptr; }

  bool IsFinishing() const override { return finishing_; }

  int32_t EndOfStream(uint32_t stream_id) override {
    try {
      // Noted before the scripted status is looked at, so a refused call is visible as well.
      script_.ended_streams.push_back(stream_id);
    } catch (const std::bad_alloc&) {
      return -29;
    }
    if (script_.end_of_stream_status != 0) return script_.end_of_stream_status;
    if (script_.finishes && script_.ended_streams.size() >= script_.announced_streams && !finishing_) {
      // Set before the records go out, so an owner that asks IsFinishing during a push already
      // sees true.
      finishing_ = true;
      for (const ScriptedRecord& record : script_.records_at_finish) RecordingEngineScript::Queue(owner_, record);
    }
    return 0;
  }

  void InputConsumed(uint64_t bytes) override {
    try {
      script_.consumed.push_back(bytes);
    } catch (const std::bad_alloc&) {
    }
  }

  int32_t ReadReordered(uint8_t* dst, uint32_t max, uint32_t* got) override {
    if (script_.reorder_file_missing) return -90;
    // A payload of 10 bytes read with max 4 gives 4, 4, 2 and then 0, with status 0 at the end of
    // the data too.
    const size_t left = script_.reorder_payload.size() - reorder_position_;
    *got = static_cast<uint32_t>(std::min<size_t>(left, max));
    if (*got != 0) std::memcpy(dst, script_.reorder_payload.data() + reorder_position_, *got);
    reorder_position_ += *got;
    return 0;
  }
  // The scripted payload is held in memory, not in a file the kernel could copy from.
  int32_t CopyReordered(IFileRangeSink&, uint64_t, FileRangeCopy* outcome) override {
    if (script_.reorder_file_missing) return -90;
    *outcome = FileRangeCopy::kUnavailable;
    return 0;
  }

  int32_t StartOutput() override { return 0; }

  int32_t AddStreamInfo(const mp4_stream_info& record, uint32_t* stream_id) override {
    if (script_.stream_info_status != 0) return script_.stream_info_status;
    try {
      // Stored as it came in: a track_id of 0 stays 0 here, and the assigned ID is returned only
      // through stream_id.
      script_.described_streams.push_back(record);
    } catch (const std::bad_alloc&) {
      return -29;
    }
    *stream_id = record.track_id != 0 ? record.track_id : NextTrackId();
    return 0;
  }

  int32_t SetStreamSettings(mp4_stream_info* record) override {
    if (script_.stream_settings_status != 0) return script_.stream_settings_status;
    // Assigned before the copy is made, so the recorded settings show the final ID.
    if (record->track_id == 0) record->track_id = NextTrackId();
    try {
      RecordedStreamInfo kept{*record, record->name ? record->name : "", record->text ? record->text : ""};
      script_.stream_settings.push_back(kept);
    } catch (const std::bad_alloc&) {
      return -29;
    }
    return 0;
  }

  int32_t RemoveStream(uint32_t) override { return 0; }
  int32_t DumpSamples(FILE* file) override { return std::fputs("samples\n", file) < 0 ? -90 : 0; }
  int32_t SetRequiredMetadata(const uint8_t*, uint32_t) override { return script_.required_metadata_status; }
  int32_t AddMetadataItem(const uint8_t*, uint32_t, uint32_t* item_id) override {
    *item_id = 7;
    return 0;
  }
  int32_t HasRequiredMetadata() override { return script_.has_required_metadata; }
  int32_t SetAssetInformation(const uint8_t*, uint32_t) override { return 0; }
  mp4mux::TrackCounts GetTrackCounts() const override {
    mp4mux::TrackCounts counts;
    // Counts the streams that had a sample recorded, not the announced or described ones.
    counts.total = static_cast<uint8_t>(script_.streams.size());
    return counts;
  }

 private:
  uint32_t NextTrackId() {
    // With track_ids {5} the streams get 5, 1, 2: scripted IDs do not advance the default counter.
    if (script_.track_ids.empty()) return ++next_default_id_;
    const uint32_t id = script_.track_ids.front();
    script_.track_ids.pop_front();
    return id;
  }

  void Record(uint32_t stream_id, const mp4_data_record& data) {
    RecordedStream& stream = script_.streams[stream_id];
    // Samples of a stream are joined without a gap; the piece lengths tell where each one ended.
    stream.bytes.insert(stream.bytes.end(), data.data, data.data + data.length);
    RecordedPiece piece{data.length, MP4MUX_NO_TIME, MP4MUX_NO_TIME};
    // The kind decides which struct time points to. Any other kind leaves both times at
    // MP4MUX_NO_TIME.
    if (data.time && data.kind == MP4MUX_TIME_KIND_100NS) {
      mp4_time_record time;
      std::memcpy(&time, data.time, sizeof(time));
      piece.start = time.start;
      piece.stop = time.stop;
    } else if (data.time && data.kind == MP4MUX_TIME_KIND_SUBSAMPLES) {
      mp4_subsample_record record;
      std::memcpy(&record, data.time, sizeof(record));
      // For example, 40 ticks become 10 + 13 * 10 / 27 = 14 units.
      piece.start = From27MHz(record.start);
      piece.stop = From27MHz(record.stop);
    }
    stream.pieces.push_back(piece);
  }

  mp4mux::IMuxEngineOwner& owner_;
  RecordingEngineScript& script_;
  bool finishing_ = false;
  size_t reorder_position_ = 0;
  uint32_t next_default_id_ = 0;
};

}  // namespace

void RecordingEngineScript::Queue(mp4mux::IMuxEngineOwner& owner, const ScriptedRecord& scripted) {
  auto* record = new (std::nothrow) mp4mux::OutputRecord;
  if (!record) return;
  record->file_offset = scripted.file_offset;
  record->aux_tag = scripted.aux_tag;
  record->has_time = scripted.has_time;
  record->start = scripted.start;
  record->stop = scripted.stop;
  // A non-zero reorder_size wins: the scripted bytes are then ignored and the record has no data
  // buffer.
  if (scripted.reorder_size != 0) {
    record->size = scripted.reorder_size;
    record->from_reorder_file = true;
  } else {
    record->size = scripted.bytes.size();
    record->data.reset(new (std::nothrow) uint8_t[scripted.bytes.size()]);
    if (!record->data) {
      delete record;
      return;
    }
    std::memcpy(record->data.get(), scripted.bytes.data(), scripted.bytes.size());
  }
  // The owner takes the record over here, so it must not be used or deleted afterwards.
  owner.PushOutputSample(record);
}

mp4mux::IMuxEngine* RecordingEngineScript::Create(mp4mux::IMuxEngineOwner& owner, void* context) {
  // The cast relies on factory() having passed a RecordingEngineScript pointer as context. The
  // result is null when memory runs out.
  return new (std::nothrow) RecordingEngine(owner, *static_cast<RecordingEngineScript*>(context));
}

}  // namespace testsupport

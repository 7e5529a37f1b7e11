// The muxer object behind a handle: settings, host callbacks, reading-pace flags, the queue
// of finished output records and the bytes of streams not yet recognised. It owns the engine
// and forwards most operations to it.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "mux/common/host_callbacks.h"
#include "mux/common/recursive_lock.h"
#include "mux/muxer/mux_engine.h"
#include "mux/muxer/output_record.h"
#include "mux/settings/internal_settings.h"

namespace mp4mux {

// Output status: a record waits / none waits.
constexpr int32_t kOutputWaiting = 20;
constexpr int32_t kOutputNone = 21;
// Largest piece of the reorder file handed out at once.
constexpr uint32_t kReorderPieceSize = 1048576;
// Bytes kept at most for a stream whose type is not settled.
constexpr uint64_t kMaxKeptBytes = 524288;

struct MuxStatistics {
  double seconds = 0;            // output time carried by the queued records
  uint64_t output_position = 0;  // bytes appended to the output
  TrackCounts tracks;
};

// Per-stream flags with which the exported layer paces the reading of its inputs, indexed by
// stream ID; IDs outside the tables read as clear and are not stored.
class StreamFlagTables {
 public:
  static constexpr uint32_t kSize = 256;

  bool Held(uint32_t id) const { return id < kSize && held_[id]; }
  void SetHeld(uint32_t id, bool value) { Store(held_, id, value); }
  void ClearHeld();
  void SetNoData(uint32_t id, bool value) { Store(no_data_, id, value); }
  void MarkKnown(uint32_t id) { Store(known_, id, true); }
  // A stream took a new ID: only the new one stays known.
  void Renamed(uint32_t from, uint32_t to);
  // Every known stream with an ID (1 and above) found no data on its last step.
  bool EveryKnownStreamWithoutData() const;
  void Clear();

 private:
  static void Store(bool* table, uint32_t id, bool value) {
    if (id < kSize) table[id] = value;
  }
  bool held_[kSize] = {};
  bool no_data_[kSize] = {};
  bool known_[kSize] = {};
};

class IMP4Muxer {
 public:
  virtual ~IMP4Muxer() = default;

  virtual int32_t Init() = 0;
  // Resets the statistics and the engine; queued records and kept bytes stay.
  virtual int32_t Reset() = 0;
  // Back to the object Init left, for a new file: queued records and kept bytes go too, and
  // an engine that cannot start over is deleted, so every later operation fails.
  virtual int32_t StartOver() = 0;
  virtual int32_t SetSettings(const InternalSettings* settings) = 0;
  virtual int32_t GetSettings(InternalSettings* settings) const = 0;
  virtual uint32_t GetState() = 0;
  virtual void SetInputCount(uint32_t count) = 0;
  virtual int32_t GetInputCount(uint32_t* count) const = 0;
  // Hands a piece of one input's bytes to the engine; *stream_id may become the track ID.
  // 0 when the bytes were taken (also when they are kept until the type is settled).
  virtual int32_t AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) = 0;
  // Where the next `size` bytes of a set-up stream may be read, so that AddSample takes them
  // there without a copy (IMuxEngine::GetWriteArea); null when they are to be handed in.
  virtual uint8_t* GetWriteArea(uint32_t stream_id, uint32_t size) = 0;
  // Forgets the bytes kept for the input whose stream ID lives at stream_id, which goes away.
  virtual void DropKeptBytes(const uint32_t* stream_id) = 0;
  virtual int32_t GetOutputStatus() const = 0;
  virtual int32_t GetOutputSampleInfo(OutputSampleInfo* info) const = 0;
  // Reads the next piece of the first record, which comes from the reorder file, into
  // buffer (capacity bytes) and releases it; what is left is queued again at the end.
  virtual int32_t ReadReorderedSample(uint8_t* buffer, uint64_t capacity) = 0;
  // Hands the next piece of the first record, which comes from the reorder file, to `sink`
  // as a range of that file. With *outcome kCopied the piece is out and released as above;
  // with kUnavailable nothing happened and the piece is still to be read; kFailed is the
  // sink's failure. Negative (after its message) when the reorder file cannot be used.
  virtual int32_t CopyReorderedSample(IFileRangeSink& sink, FileRangeCopy* outcome) = 0;
  virtual int32_t GetOutputSampleData(const uint8_t** data) const = 0;
  virtual void ReleaseOutputSample() = 0;
  virtual int32_t EndOfStream(uint32_t stream_id) = 0;
  virtual int32_t GetStatistic(MuxStatistics* statistics) const = 0;
  virtual int32_t DumpToFile(const char* path) = 0;
  virtual int32_t RemoveStream(uint32_t stream_id) = 0;
  virtual int32_t AddStreamInfo(const mp4_stream_info* record, uint32_t* stream_id) = 0;
  virtual int32_t SetCallbacks(mp4mux_get_rc_fn get_rc) = 0;
  virtual int32_t StartOutput() = 0;
  virtual int32_t SetRequiredMetadata(const uint8_t* text, uint32_t size) = 0;
  // The new item's ID, or -1.
  virtual int32_t AddMetadataItem(const uint8_t* data, uint32_t size) = 0;
  virtual int32_t HasRequiredMetadata() = 0;
  virtual int32_t SetAssetInformation(const uint8_t* apid, uint32_t size) = 0;
  virtual int32_t SetStreamSettings(mp4_stream_info* record) = 0;

  // Takes the UTF-16 directory of the reorder file, allocated with the host's malloc.
  virtual void SetOutputPath(uint16_t* path) = 0;
  virtual void SetDataCounterFlag(bool host_paces) = 0;
  virtual void SetPushedInput(bool pushed) = 0;
  virtual StreamFlagTables& Flags() = 0;

  RecursiveLock& Lock() { return lock_; }

 private:
  RecursiveLock lock_;
};

// Null when memory runs out. The engine is created by Init.
IMP4Muxer* CreateMuxer(MuxEngineFactory engine_factory);

}  // namespace mp4mux

// The engine behind the muxer object: stream set-up, sample intake, writing and finishing.
// It never writes the output itself; it queues output records with its owner.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mp4mux.h"
#include "mux/common/host_callbacks.h"
#include "mux/muxer/output_record.h"
#include "mux/settings/internal_settings.h"
#include "mux/streams/file_range_sink.h"

namespace mp4mux {

// Engine status of a stream whose type is not settled yet: its bytes are to be kept and
// handed in again together with the next ones.
constexpr int32_t kStreamNotSettled = 11;

// Muxer object state.
enum MuxState : uint32_t {
  kMuxFinished = 0,
  kMuxInitialised = 1,
  kMuxInputWanted = 2,
  kMuxCreated = 3,
};

struct TrackCounts {
  uint8_t total = 0;
  uint8_t video = 0;
  uint8_t audio = 0;
  uint8_t other = 0;
};

// What an engine uses of the muxer object that owns it.
class IMuxEngineOwner {
 public:
  virtual const InternalSettings& Settings() const = 0;
  // Modes that cannot place the movie box in front turn atom ordering off.
  virtual void ForceAtomOrderingOff() = 0;
  virtual const HostCallbacks& Callbacks() const = 0;
  // UTF-16 directory of the reorder file, or null.
  virtual const uint16_t* OutputPath() const = 0;
  // Bytes appended to the output so far.
  virtual uint64_t OutputPosition() const = 0;
  // Queues the record and takes ownership of it.
  virtual void PushOutputSample(OutputRecord* record) = 0;
  virtual void SetState(MuxState state) = 0;
  // Pacing of the inputs' reading, by stream ID; IDs above the table are ignored.
  virtual void SetHoldFlag(uint32_t stream_id, bool held) = 0;
  virtual bool HoldFlag(uint32_t stream_id) const = 0;
  // The pool of the muxer's sample blocks; it outlives the engine and the output records.
  virtual SampleBlockPool& SampleBlocks() = 0;

 protected:
  ~IMuxEngineOwner() = default;
};

class IMuxEngine {
 public:
  virtual ~IMuxEngine() = default;

  virtual int32_t Init() = 0;
  virtual int32_t Reset() = 0;
  virtual void SetAnnouncedStreams(uint32_t count) = 0;
  virtual uint32_t GetAnnouncedStreams() const = 0;
  // Refreshed before every AddSample: the host paces the reading; the input is pushed.
  virtual void SetInputMode(bool host_paces, bool pushed) = 0;
  // Takes a piece of one stream's bytes (null data asks for a flush). *stream_id becomes
  // the track ID once the stream is set up; *kind (may be null) gets 1 video, 2 audio or
  // 0 for a new stream. 0: bytes taken; kStreamNotSettled: not taken, hand them in again
  // with more; negative: failure.
  virtual int32_t AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) = 0;
  // Where the next `size` bytes of a set-up stream may be read so that AddSample with them
  // there takes them without a copy; null when the stream is not set up or cannot take them.
  virtual uint8_t* GetWriteArea(uint32_t stream_id, uint32_t size) = 0;
  virtual bool IsFinishing() const = 0;
  virtual int32_t EndOfStream(uint32_t stream_id) = 0;
  // The layer wrote this many bytes of output.
  virtual void InputConsumed(uint64_t bytes) = 0;
  // Reads the next bytes of the reorder file (opened from its start when needed); *got is
  // the count read. Negative when the file cannot be used.
  virtual int32_t ReadReordered(uint8_t* dst, uint32_t max, uint32_t* got) = 0;
  // Hands the next `size` bytes of the reorder file to `sink` as a range of the file; they
  // count as read when *outcome is kCopied. Negative when the file cannot be used.
  virtual int32_t CopyReordered(IFileRangeSink& sink, uint64_t size, FileRangeCopy* outcome) = 0;
  virtual int32_t StartOutput() = 0;
  // Sets a stream up from a ready record; *stream_id gets its ID.
  virtual int32_t AddStreamInfo(const mp4_stream_info& record, uint32_t* stream_id) = 0;
  // Keeps a copy of the record (texts duplicated) and writes the assigned ID into it.
  virtual int32_t SetStreamSettings(mp4_stream_info* record) = 0;
  virtual int32_t RemoveStream(uint32_t stream_id) = 0;
  virtual int32_t DumpSamples(FILE* file) = 0;
  virtual int32_t SetRequiredMetadata(const uint8_t* text, uint32_t size) = 0;
  virtual int32_t AddMetadataItem(const uint8_t* data, uint32_t size, uint32_t* item_id) = 0;
  virtual int32_t HasRequiredMetadata() = 0;
  virtual int32_t SetAssetInformation(const uint8_t* apid, uint32_t size) = 0;
  virtual TrackCounts GetTrackCounts() const = 0;
};

// Creates an engine bound to its owner (null when memory runs out); context is handed on.
struct MuxEngineFactory {
  IMuxEngine* (*create)(IMuxEngineOwner& owner, void* context);
  void* context;
};

}  // namespace mp4mux

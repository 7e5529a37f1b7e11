// The buffers manager: owns every stream's buffer with its parser, routes pushed bytes to
// them, keeps the set of buffers holding a complete chunk or fragment, and paces the streams:
// one lead buffer closes chunks by its own rule and pushes each chunk's duration as a mark,
// which the other buffers follow.
#pragma once

#include <cstdint>
#include <map>

#include "mp4mux.h"
#include "mux/buffers/parser_factory.h"
#include "mux/buffers/stream_buffer.h"
#include "mux/buffers/time_control.h"

struct mp4_box_settings;
class IDrmEncryptionApplier;
class IDrmEncryptionProvider;
class SampleBlockPool;

// What the manager needs of the engine that owns it.
class IBuffersManagerOwner {
 public:
  virtual mp4_box_settings* GetSettingsView() = 0;
  virtual int32_t GetFramesPerChunk() const = 0;
  // Null when the settings name no provider.
  virtual IDrmEncryptionProvider* GetSettingsEncryptionProvider() const = 0;
  // The provider's applier for a track ({stream type, track ID}) in *applier; null leaves it
  // clear. A negative status (reported) when the track cannot be encrypted.
  virtual int32_t GetTrackApplier(uint32_t streamType, uint32_t trackId, IDrmEncryptionApplier** applier) = 0;
  virtual uint8_t GetHostStreamInfo() const = 0;
  // The host's wrn_printf and err_printf (always callable).
  virtual mp4mux_printf_fn WarningPrinter() const = 0;
  virtual mp4mux_printf_fn ErrorPrinter() const = 0;
  // Where the parsers take their sample blocks; null: from the heap.
  virtual SampleBlockPool* SampleBlocks() = 0;

 protected:
  ~IBuffersManagerOwner() = default;
};

// Stream type of a codec for the encryption provider; 0 gets no applier.
uint32_t EncryptionStreamType(uint32_t codec);

class CMP4BuffersManager {
 public:
  static constexpr int64_t kFragmentDue = 20000000;     // 2 s
  static constexpr int64_t kCollectedFragment = 10000000;  // 1 s
  static constexpr int64_t kDefaultVideoDuration = 400000;

  explicit CMP4BuffersManager(IBuffersManagerOwner& owner) : owner(owner) {}
  virtual ~CMP4BuffersManager();
  CMP4BuffersManager(const CMP4BuffersManager&) = delete;
  CMP4BuffersManager& operator=(const CMP4BuffersManager&) = delete;

  // Creates the stream's buffer unless it has one. -25 when no buffer or parser exists for
  // its codec or buffering mode, -29 when memory runs out.
  int32_t RegisterStream(const mp4_stream_info& record, int64_t frameDuration,
                         StreamOrigin origin = StreamOrigin::kDetected);
  // -30 for a track without a buffer; the parser's status when not 0; 10 when the buffer is
  // ready (it is then in the ready set), else 0.
  int32_t Push(uint32_t trackId, const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
               uint32_t subSampleCount = 0, const uint32_t* subSampleSizes = nullptr);
  // The track's buffer's write area (CMP4Buffer::GetWriteArea); null without a buffer.
  uint8_t* GetWriteArea(uint32_t trackId, uint32_t size) const;
  void ProcessBuffers();
  // Ends every buffer's stream; 0, or the first buffer's failure.
  int32_t FlushAll();
  void RefreshReadySet();
  CMP4Buffer* FindBuffer(uint32_t trackId, bool inReadySet) const;
  CMP4Buffer* GetBuffer(uint32_t trackId) const { return FindBuffer(trackId, false); }
  CMP4Buffer* FindBufferByHandler(uint32_t handler) const;
  CMP4Buffer* NextReady();
  CMP4Buffer* FindReadyByHandler(uint32_t handler);
  CMP4Buffer* FirstReadyByHandler(uint32_t handler);
  // Counting from 1; null past the end.
  CMP4Buffer* GetBufferByIndex(uint32_t index) const;
  // Counting from 0.
  CMP4Buffer* GetBufferAt(uint32_t index) const { return GetBufferByIndex(index + 1); }
  uint32_t GetTrackIdByIndex(uint32_t index) const;
  uint32_t GetBufferCount() const { return static_cast<uint32_t>(buffers.size()); }
  uint32_t ReadyCount() const { return static_cast<uint32_t>(readySet.size()); }
  uint64_t GetTotalBytesTaken() const;
  bool AllReadyArePcm() const;
  bool HasVideoStream() const { return videoFrameDuration >= 0; }
  bool HasAudioStream() const { return audioFrameDuration >= 0; }
  int64_t GetVideoFrameDuration() const { return videoFrameDuration; }
  int64_t GetAudioFrameDuration() const { return audioFrameDuration; }
  uint32_t GetLeadTrack() const { return leadTrack; }

  int64_t NextDueTime(uint32_t trackId);
  // How far in time a stream may run ahead of the others while its input is read: the span
  // of one chunk of the lead stream (plain output) or of one fragment.
  int64_t InterleavingWindow() const;
  // The lead's first closed chunk or fragment sets the due time of every one that follows;
  // later marks only confirm that one exists, so nothing is kept of them.
  void PushMark(int64_t duration, uint32_t trackId);
  bool HasMarks() const { return hasMark; }

  int32_t SetEnded(uint32_t trackId);
  int32_t OnOutputStarted();
  int32_t ResetAll();
  int32_t RemoveStream(uint32_t trackId);

  mp4_box_settings& Settings() const { return *owner.GetSettingsView(); }
  IBuffersManagerOwner& Owner() const { return owner; }
  int32_t FramesPerChunk() const { return owner.GetFramesPerChunk(); }
  time_control::CTimeControlManager& TimeControl() { return timeControl; }

 private:
  // The buffer with its parser, set up for its chunk rule and added; RegisterStream's status.
  int32_t CreateStreamBuffer(const mp4_stream_info& record, StreamOrigin origin);
  // The stream's applier when a provider is set; -27 for a video or sound stream whose
  // parser does not encrypt, or the provider's failure for the track.
  int32_t SetUpEncryption(CMP4Buffer& buffer, const mp4_stream_info& record);
  void AddToReadySet(CMP4Buffer& buffer);
  void SetUpVideoChunks(CMP4Buffer& buffer);
  void SetUpDurationChunks(CMP4Buffer& buffer);
  void SetUpFragments(CMP4Buffer& buffer);
  // The lead buffer has ended and emptied while `trackId`'s buffer still holds samples.
  bool LeadDrainedBefore(uint32_t trackId) const;
  int64_t AudioChunkDuration() const;
  // The buffer, then its parser, accepts the video-duration visitor of the start of output.
  void AnnounceFrameDuration(CMP4Buffer& buffer);

  IBuffersManagerOwner& owner;
  std::map<uint32_t, CMP4Buffer*> buffers;  // owned
  std::map<uint32_t, CMP4Buffer*> readySet;
  uint32_t cursor = 0;  // track ID of the ready set's next entry; 0 = the first
  int64_t videoFrameDuration = -1;
  int64_t audioFrameDuration = -1;
  // The video frame duration handed to the buffers at start of output; -1 before.
  int64_t announcedFrameDuration = -1;
  bool hasMark = false;
  int64_t firstMark = 0;
  uint32_t leadTrack = 0;
  time_control::CTimeControlManager timeControl;
};

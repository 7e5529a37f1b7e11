// The buffer of one input stream: owns the stream's parser, queues the samples the parser
// cuts in arrival order, and decides when the queue holds a complete chunk (plain output) or
// fragment (fragmented output) for the engine's writers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mp4mux.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_base.h"
#include "parsers/framework/parser_callback.h"
#include "parsers/framework/visitor.h"

class CMP4BuffersManager;
struct mp4_box_settings;

// How a buffer closes its chunks.
enum ChunkMode : uint32_t {
  kChunkByDuration = 0,
  kChunkBySampleCount = 1,
  kChunkByBytes = 2,
  kChunkByGroup = 3,      // one group of pictures per chunk or fragment
  kChunkCollected = 4,    // fragments regrouped by CCollectBuffered
};

// Samples of one group or fragment: start of the first, summed durations and sizes.
struct GroupRecord {
  int64_t start = 0;
  int64_t duration = 0;
  uint32_t size = 0;
  uint32_t count = 0;
  uint8_t extraSyncSamples = 0;  // sync samples after the first sample

  void Add(const CMP4BufferedSample& sample);
  void Remove(const CMP4BufferedSample& sample);
  void StartFrom(const CMP4BufferedSample& sample);
  bool HasSamples() const { return count > 0 && size > 0; }
};

// The oldest queued sample as a writer sees it; `data` stays the buffer's until
// ReleaseSample(false) hands it over.
struct QueuedSample {
  uint8_t* data = nullptr;  // null when the bytes were handed over before (`sent`)
  uint32_t size = 0;
  bool sent = false;
  int64_t start = 0;
  int64_t stop = 0;
  bool sync = false;
  uint32_t pictureType = 0;
};

class CMP4Buffer : public CParserCallBack, public IVisitor::IVisitDispatch {
 public:
  // Copies the stream record; its two texts are duplicated and owned by the buffer.
  // In fragmented output a group of pictures without a further sync sample closes once it
  // holds this much, so that a stream with rare sync samples never holds more than one such
  // window in memory.
  static constexpr int64_t kMaxOpenGroupDuration = 200000000;  // 20 s
  static constexpr uint32_t kMaxOpenGroupBytes = 64u << 20;

  CMP4Buffer(const mp4_stream_info& record, CMP4BuffersManager* manager);
  ~CMP4Buffer() override;
  CMP4Buffer(const CMP4Buffer&) = delete;
  CMP4Buffer& operator=(const CMP4Buffer&) = delete;

  // CParserCallBack: every setting is the engine's one settings view.
  int32_t AddSample(CMP4BufferedSample* sample) override;
  uint32_t IsPcmFrameMode() override;
  uint32_t GetIsMJ2Format() override;
  uint32_t GetKeepAUDelimiter() override;
  uint32_t GetKeepPS() override;
  uint32_t GetRemoveSEI() override;
  uint32_t GetRemoveFiller() override;
  uint8_t GetHostStreamInfo() override;
  uint32_t GetIsForiPod() override;
  uint32_t GetIsQuickTimeFormat() override;
  void SetKeepPS(uint32_t value) override;
  uint32_t GetAudioOffsetMs() override;
  mp4_box_settings* GetSettingsView() override;
  IDrmEncryptionApplier* GetEncryptionApplier() override { return applier; }
  IDrmEncryptionProvider* GetEncryptionProvider() override { return provider; }
  SampleBlockPool* GetSampleBlockPool() override;
  // The line goes out with the stream's track ID in front.
  void Warn(const char* line) override;

  void Accept(IVisitor& visitor) override { visitor.VisitBuffer(*this); }
  // Lets the parser accept the visitor (nothing without a parser).
  void AcceptInParser(IVisitor& visitor) {
    if (parser) parser->Accept(visitor);
  }
  // Flushes the parser and closes what is left as the last chunk or fragment. 0, or the
  // parser's failure (-29 when memory ran out and samples were lost).
  virtual int32_t EndOfStream();
  virtual bool IsEmpty() const { return samples.empty(); }

  // Room for the next push of `size` bytes in the parser's input (see Push); null without a
  // parser or when the input cannot take them.
  uint8_t* GetWriteArea(uint32_t size) { return parser ? parser->GetWriteArea(size) : nullptr; }
  // Hands bytes with their times (or sub-sample sizes) to the parser; its status. Bytes read
  // into the write area are taken there without a copy.
  int32_t Push(const uint8_t* data, uint32_t size, int64_t start, int64_t stop, uint32_t subSampleCount,
               const uint32_t* subSampleSizes);
  // The next chunk of plain output: its sample count and bytes, at most `limit` samples
  // (0: no limit). -28 in the group modes outside the PSP and Sony PCM modes.
  int32_t GetChunkInfo(uint32_t* count, uint32_t* bytes, uint32_t limit);
  int32_t GetQueuedInfo(uint32_t* count, uint32_t* bytes) const;
  // Describes the oldest sample without removing it (all 0 with an empty queue).
  int32_t TakeSample(uint8_t** data, uint32_t* size, int64_t* start, int64_t* stop, uint8_t* sync,
                     uint32_t* pictureType);
  // For the writers: 1 with the oldest sample in `out` (without `data` when its bytes were
  // handed over ahead: `sent`); 0 when the queue is empty or the sample had no bytes (it is
  // dropped); -29 when its bytes are missing.
  int32_t PeekWritableSample(QueuedSample* out);
  // The sub-sample sizes of the oldest queued sample; null when it has none.
  const std::vector<uint32_t>* GetFrontSubSampleSizes() const;
  // Hands over the bytes of the oldest queued sample that still has them, in queue order,
  // among the `limit` oldest, leaving the sample queued with its size and times; null when
  // none is left.
  SampleBlock HandOverNextData(uint32_t* size, size_t limit);
  // Queued samples whose bytes the buffer still holds (not handed over).
  size_t GetHeldSampleCount() const { return samples.size() - handedOverCount; }
  // Removes the oldest sample; without releaseData its bytes are handed to the caller (null
  // with releaseData, or when the sample has none).
  SampleBlock ReleaseSample(bool releaseData);
  void FinishChunk();
  // The oldest closed fragment (fragmented output); false when none is due.
  bool GetFragmentInfo(bool final, GroupRecord* out);
  void PopFragment();
  void UpdateReady();
  void Reset();
  void DropAll();
  uint32_t CountSyncSamples() const;
  int64_t GetFrontStart() const { return samples.empty() ? 0 : samples.front()->start; }
  int64_t GetFrontDuration() const { return samples.empty() ? 0 : samples.front()->duration; }
  // Frame period of the record in 100 ns, or the mean duration of the queued samples.
  int64_t GetFrameDuration();
  void UpdateMaxBitrate(uint64_t bytes, int64_t duration);
  bool MayTakeEarly();
  bool IsLeadBuffer() const;
  uint64_t GetHeldBytes() const { return bytesReceived - bytesTaken; }
  void SetEnded() { ended = true; }
  bool IsEnded() const { return ended; }
  bool IsReady() const { return ready; }

  uint32_t PeekPendingEntry() const { return parser ? parser->PeekPendingEntry() : 0; }
  bool HasNoGroupSizes() const { return parser && parser->HasNoGroupSizes(); }
  uint32_t GetStreamConstant() const;
  // The value a push hands the parser beside the bytes: for PCM codecs the low 32 bits of
  // the video frame duration (0xFFFFFFFF without video), else 0.
  uint32_t PushExtra() const;
  uint64_t GetPictureCounter() const { return parser ? parser->GetPictureCounter() : 0; }
  uint8_t GetDropFrameFlag() const { return parser ? parser->GetDropFrameFlag() : 0; }

  // Set-up by the buffers manager.
  void AttachParser(CMP4StreamParserBase* created) { parser.reset(created); }
  CMP4StreamParserBase* GetParser() const { return parser.get(); }
  void SetChunkMode(uint32_t mode) { chunkMode = mode; }
  uint32_t GetChunkMode() const { return chunkMode; }
  uint32_t GetSamplesPerChunk() const { return samplesPerChunk; }
  void SetDueDuration(int64_t value) { dueDuration = value; }
  void SetSamplesPerChunk(uint32_t value) { samplesPerChunk = value; }
  void SetBytesPerChunk(uint32_t value) { bytesPerChunk = value; }
  void SetSyncSamplesRequired(uint32_t value) { syncSamplesRequired = value; }
  void SetEncryption(IDrmEncryptionApplier* trackApplier, IDrmEncryptionProvider* trackProvider) {
    applier = trackApplier;
    provider = trackProvider;
  }

  uint32_t GetTrackId() const { return record.track_id; }
  uint32_t GetHandler() const { return record.handler; }
  uint32_t GetCodec() const { return record.codec; }
  const mp4_stream_info& GetRecord() const { return record; }
  uint64_t GetBytesTaken() const { return bytesTaken; }
  uint32_t GetMaxBitrate() const { return maxBitrate; }
  // The time of the samples taken in; a buffer that holds samples back counts them too.
  virtual int64_t GetTotalDuration() const { return totalDuration; }
  int64_t GetAccumulatedDuration() const { return accumulatedDuration; }
  uint32_t GetSamplesAdded() const { return samplesAdded; }
  size_t GetFragmentCount() const { return fragments.size(); }

 protected:
  // Fills times the sample lacks from the parser's clock (and always in the continuous mode).
  void FixSampleTimes(CMP4BufferedSample& sample);
  const mp4_box_settings& Settings() const;
  bool Fragmented() const;
  bool InCollectingProfile() const;
  // Closes the current group into the fragment records.
  void CloseFragment();
  // What EndOfStream does once the parser is flushed: the last chunk or fragment is closed.
  // `status` is the flush's; the result is EndOfStream's.
  int32_t CloseLastChunk(int32_t status);

  CMP4BuffersManager* manager;
  uint32_t chunkMode = kChunkByDuration;
  std::deque<CMP4BufferedSample*> samples;  // owned, oldest first
  GroupRecord currentGroup;
  bool ready = false;

 private:
  void OnSampleAdded(const CMP4BufferedSample& sample);
  bool IsChunkDue();
  bool IsChunkComplete() const;
  bool CutAudioFragment(bool final, GroupRecord* out);
  // Sums time values so that a result out of range stays at the limit.
  static int64_t SaturatedAdd(int64_t a, int64_t b);

  mp4_stream_info record;
  std::string name;
  std::string text;
  IDrmEncryptionApplier* applier = nullptr;
  IDrmEncryptionProvider* provider = nullptr;
  int64_t totalDuration = 0;
  int64_t dueDuration = 0;
  int64_t accumulatedDuration = 0;
  int64_t carry = 0;
  uint32_t samplesAdded = 0;
  uint32_t samplesPerChunk = 0;
  uint64_t bytesReceived = 0;
  uint32_t bytesPerChunk = 0;
  uint64_t bytesGathered = 0;
  uint64_t bytesTaken = 0;
  uint32_t syncSamplesRequired = 0;
  uint32_t chunksPending = 0;
  uint32_t samplesSinceChunk = 0;
  size_t handedOverCount = 0;  // queued samples from the front whose bytes were handed over
  uint32_t maxBitrate = 0;
  std::unique_ptr<CMP4StreamParserBase> parser;
  int64_t largestSampleDuration = 0;
  std::deque<GroupRecord> fragments;
  std::deque<GroupRecord> chunks;
  int64_t fragmentCarry = 0;
  bool ended = false;
};

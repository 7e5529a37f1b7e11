/*
 * Queues finished output records for the caller and passes input pieces to an engine made by a
 * factory. Init must come first: without an engine, most operations return kNoEngine. Input goes
 * through AddSample, which collects the pieces of a stream whose type is not settled and hands
 * them in again as one; the engine answers by pushing records back through the owner interface.
 * The caller looks at the head of the queue, takes its data or its piece of the reorder file, and
 * releases it, which tells the engine how many bytes are gone. The queue and the statistics are
 * shared by both directions, and the finished state depends on the queue being empty.
 */
#include "mux/muxer/muxer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace mp4mux {

void StreamFlagTables::ClearHeld() { std::fill(std::begin(held_), std::end(held_), false); }

// ID 0 is left out because inputs without an ID of their own share it. With streams 1 and 2 known
// and only 1 marked as without data, the result is false; with no stream known it is true.
bool StreamFlagTables::EveryKnownStreamWithoutData() const {
  for (uint32_t id = 1; id < kSize; ++id) {
    if (known_[id] && !no_data_[id]) return false;
  }
  return true;
}

// Moves the known mark only; the held and no-data flags stay under their old ID. When an input
// goes from 0 to 1 while another still uses 0, the next AddSample of that other input marks 0
// again.
void StreamFlagTables::Renamed(uint32_t from, uint32_t to) {
  Store(known_, from, false);
  MarkKnown(to);
}

void StreamFlagTables::Clear() { *this = StreamFlagTables(); }

namespace {

// Failures are negative, while kOutputNone and kStreamNotSettled are positive answers, so a test
// for less than zero does not catch those two.
constexpr int32_t kNoEngine = -25;
constexpr int32_t kDumpFileNotOpened = -28;
constexpr int32_t kNoMemory = -29;
constexpr int32_t kMissingArgument = -30;
constexpr int32_t kReorderFileUnusable = -90;
constexpr int32_t kTooManyKeptBytes = -120;

// The marker for a missing time is an ordinary integer, so it has to be filtered out before any
// arithmetic on times.
bool KnownTime(int64_t t) { return t != MP4MUX_NO_TIME; }

class CMP4Muxer final : public IMP4Muxer, public IMuxEngineOwner {
 public:
  explicit CMP4Muxer(MuxEngineFactory factory) : factory_(factory) {}
  ~CMP4Muxer() override;

  int32_t Init() override;
  int32_t Reset() override;
  int32_t StartOver() override;
  int32_t SetSettings(const InternalSettings* settings) override;
  int32_t GetSettings(InternalSettings* settings) const override;
  uint32_t GetState() override;
  void SetInputCount(uint32_t count) override;
  int32_t GetInputCount(uint32_t* count) const override;
  int32_t AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) override;
  uint8_t* GetWriteArea(uint32_t stream_id, uint32_t size) override {
    return engine_ ? engine_->GetWriteArea(stream_id, size) : nullptr;
  }
  // Entries are found by address. If one outlived its input and another input's ID came to live at
  // the same address, the old bytes would be put in front of the new input's data.
  void DropKeptBytes(const uint32_t* stream_id) override { kept_bytes_.erase(stream_id); }
  int32_t GetOutputStatus() const override { return queue_head_ ? kOutputWaiting : kOutputNone; }
  int32_t GetOutputSampleInfo(OutputSampleInfo* info) const override;
  int32_t ReadReorderedSample(uint8_t* buffer, uint64_t capacity) override;
  int32_t CopyReorderedSample(IFileRangeSink& sink, FileRangeCopy* outcome) override;
  int32_t GetOutputSampleData(const uint8_t** data) const override;
  void ReleaseOutputSample() override;
  int32_t EndOfStream(uint32_t stream_id) override;
  int32_t GetStatistic(MuxStatistics* statistics) const override;
  int32_t DumpToFile(const char* path) override;
  int32_t RemoveStream(uint32_t stream_id) override;
  int32_t AddStreamInfo(const mp4_stream_info* record, uint32_t* stream_id) override;
  int32_t SetCallbacks(mp4mux_get_rc_fn get_rc) override;
  int32_t StartOutput() override;
  int32_t SetRequiredMetadata(const uint8_t* text, uint32_t size) override;
  int32_t AddMetadataItem(const uint8_t* data, uint32_t size) override;
  int32_t HasRequiredMetadata() override;
  int32_t SetAssetInformation(const uint8_t* apid, uint32_t size) override;
  int32_t SetStreamSettings(mp4_stream_info* record) override;
  void SetOutputPath(uint16_t* path) override;
  // Stored only; the engine hears of it at the next AddSample, as with the pushed flag below.
  void SetDataCounterFlag(bool host_paces) override { host_paces_ = host_paces; }
  void SetPushedInput(bool pushed) override { pushed_input_ = pushed; }
  StreamFlagTables& Flags() override { return flags_; }

  // IMuxEngineOwner
  const InternalSettings& Settings() const override { return settings_; }
  // Changes the muxer's own copy, so GetSettings reports the option as 0 from then on, until
  // SetSettings replaces the whole copy.
  void ForceAtomOrderingOff() override { settings_.atom_ordering = 0; }
  const HostCallbacks& Callbacks() const override { return callbacks_; }
  const uint16_t* OutputPath() const override { return output_path_; }
  uint64_t OutputPosition() const override { return statistics_.output_position; }
  void PushOutputSample(OutputRecord* record) override;
  void SetState(MuxState state) override { state_ = state; }
  void SetHoldFlag(uint32_t stream_id, bool held) override { flags_.SetHeld(stream_id, held); }
  bool HoldFlag(uint32_t stream_id) const override { return flags_.Held(stream_id); }
  SampleBlockPool& SampleBlocks() override { return sample_blocks_; }

 private:
  int32_t AddWithKeptBytes(uint32_t* stream_id, std::vector<uint8_t>& kept,
                           const mp4_data_record& data, uint32_t* kind);
  int32_t KeepBytes(const uint32_t* stream_id, const mp4_data_record& data);
  int32_t CallEngine(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind);
  void ClearQueue();
  // The size of the next piece of the first record, which must come from the reorder file.
  int32_t NextReorderedPiece(uint64_t* piece) const;
  // The piece is out: the first record is released, and what is left of it queued again.
  int32_t ReleaseReorderedPiece(uint64_t piece);
  int32_t ReorderFileUnusable(const char* message) const;

  MuxEngineFactory factory_;
  // Declared before the engine and the queue, so that it outlives them: their samples and
  // records give their blocks back to it.
  SampleBlockPool sample_blocks_;
  // Owned here: made by Init, and deleted by the next Init, by a failed StartOver or by the
  // destructor.
  IMuxEngine* engine_ = nullptr;
  InternalSettings settings_;
  HostCallbacks callbacks_ = LoadHostCallbacks(nullptr);
  uint16_t* output_path_ = nullptr;
  bool host_paces_ = false;
  bool pushed_input_ = false;
  MuxState state_ = kMuxCreated;
  StreamFlagTables flags_;
  // Also the source of OutputPosition, so clearing the statistics moves the engine's idea of the
  // output position back to 0.
  MuxStatistics statistics_;
  // A singly linked list that owns its records; head and tail are both null when it is empty.
  OutputRecord* queue_head_ = nullptr;
  OutputRecord* queue_tail_ = nullptr;
  // Bytes of streams whose type is not settled yet, by input: an input's stream reference
  // identifies it, while several inputs may still share stream ID 0.
  std::map<const uint32_t*, std::vector<uint8_t>> kept_bytes_;
};

CMP4Muxer::~CMP4Muxer() {
  delete engine_;
  ClearQueue();
  SetOutputPath(nullptr);
}

// Drops the records without InputConsumed, since their bytes were never written, and without
// touching the statistics.
void CMP4Muxer::ClearQueue() {
  while (queue_head_) {
    OutputRecord* next = queue_head_->next;
    delete queue_head_;
    queue_head_ = next;
  }
  queue_tail_ = nullptr;
}

int32_t CMP4Muxer::Init() {
  // Cleared before the engine runs, so that OutputPosition is already 0 for whatever the engine
  // does in its Init.
  statistics_ = MuxStatistics();
  // A directory set earlier is freed here, so SetOutputPath has to be called after Init to have an
  // effect.
  SetOutputPath(nullptr);
  delete engine_;
  engine_ = factory_.create(*this, factory_.context);
  if (!engine_) return kNoMemory;
  const int32_t status = engine_->Init();
  if (status < 0) return status;
  state_ = kMuxInitialised;
  return 0;
}

int32_t CMP4Muxer::Reset() {
  statistics_ = MuxStatistics();
  return engine_ ? engine_->Reset() : kNoEngine;
}

int32_t CMP4Muxer::StartOver() {
  // Back to the object Init left: what was queued or kept belongs to the file given up.
  ClearQueue();
  kept_bytes_.clear();
  const int32_t status = Reset();
  if (status < 0) {
    // An engine that cannot start a new file is not used again: every later run fails.
    delete engine_;
    engine_ = nullptr;
    state_ = kMuxCreated;
    return status;
  }
  state_ = kMuxInitialised;
  return 0;
}

int32_t CMP4Muxer::SetSettings(const InternalSettings* settings) {
  if (!settings) return kMissingArgument;
  settings_ = *settings;
  return 0;
}

int32_t CMP4Muxer::GetSettings(InternalSettings* settings) const {
  if (!settings) return kMissingArgument;
  *settings = settings_;
  return 0;
}

// The finished state is worked out on request, not at the moment the engine ends;
// ReleaseOutputSample calls this so that letting go of the last record updates it.
uint32_t CMP4Muxer::GetState() {
  // Finished once the engine has written its last records and all of them are gone.
  if (engine_ && engine_->IsFinishing() && !queue_head_) state_ = kMuxFinished;
  return state_;
}

void CMP4Muxer::SetInputCount(uint32_t count) {
  if (engine_) engine_->SetAnnouncedStreams(count);
}

int32_t CMP4Muxer::GetInputCount(uint32_t* count) const {
  if (!count) return kMissingArgument;
  if (!engine_) return kNoEngine;
  *count = engine_->GetAnnouncedStreams();
  return 0;
}

int32_t CMP4Muxer::AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) {
  if (!engine_) return kNoEngine;
  if (!stream_id) return kMissingArgument;
  engine_->SetInputMode(host_paces_, pushed_input_);
  // Marked before the engine call, because CallEngine takes this mark away again if the engine
  // gives the stream a new ID.
  flags_.MarkKnown(*stream_id);
  if (data && data->data) {
    try {
      auto kept = kept_bytes_.find(stream_id);
      if (kept != kept_bytes_.end()) return AddWithKeptBytes(stream_id, kept->second, *data, kind);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  const int32_t status = CallEngine(stream_id, data, kind);
  if (status != kStreamNotSettled) return status;
  // A flush has no bytes to keep, so an unsettled stream simply reports success for it.
  return data && data->data ? KeepBytes(stream_id, *data) : 0;
}

int32_t CMP4Muxer::AddWithKeptBytes(uint32_t* stream_id, std::vector<uint8_t>& kept,
                                    const mp4_data_record& data, uint32_t* kind) {
  // The limit covers the sum: with 500000 bytes kept, a piece of 30000 makes 530000, which is
  // above 524288. The whole collection is then dropped, and the input's next piece starts without
  // kept bytes.
  if (kept.size() + data.length > kMaxKeptBytes) {
    kept_bytes_.erase(stream_id);
    return kTooManyKeptBytes;
  }
  try {
    kept.insert(kept.end(), data.data, data.data + data.length);
  } catch (const std::bad_alloc&) {
    kept_bytes_.erase(stream_id);
    return kNoMemory;
  }
  // The engine sees the bytes as one piece; time marks of the pieces are not carried over.
  mp4_data_record combined{};
  combined.data = kept.data();
  // The check above holds the size to 524288 at most, so nothing is lost in the narrower type.
  combined.length = static_cast<uint32_t>(kept.size());
  const int32_t status = CallEngine(stream_id, &combined, kind);
  // The collection stays for the next piece, and the caller sees success because its bytes have
  // been taken over.
  if (status == kStreamNotSettled) return 0;
  // Erased after success and failure alike, and only now because the combined record points into
  // this vector. The key is the address of the ID, so the entry is still found if the engine has
  // just changed the ID itself.
  kept_bytes_.erase(stream_id);
  return status;
}

// The engine may write the track ID over *stream_id; comparing with the value from before is how
// the flag tables learn of it.
int32_t CMP4Muxer::CallEngine(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) {
  const uint32_t id = *stream_id;
  const int32_t status = engine_->AddSample(stream_id, data, kind);
  if (*stream_id != id) flags_.Renamed(id, *stream_id);
  return status;
}

int32_t CMP4Muxer::KeepBytes(const uint32_t* stream_id, const mp4_data_record& data) {
  if (data.length > kMaxKeptBytes) return kTooManyKeptBytes;
  try {
    kept_bytes_[stream_id].assign(data.data, data.data + data.length);
  } catch (const std::bad_alloc&) {
    // The index operator may have added an empty entry before the copy ran out of memory; left
    // there, it would send the next piece down the kept-bytes path.
    kept_bytes_.erase(stream_id);
    return kNoMemory;
  }
  return 0;
}

// Takes ownership and appends. The next pointer is cleared first because the record becomes the
// tail, where every walk through the queue stops.
void CMP4Muxer::PushOutputSample(OutputRecord* record) {
  if (!record) return;
  record->next = nullptr;
  if (queue_tail_) {
    queue_tail_->next = record;
  } else {
    queue_head_ = record;
  }
  queue_tail_ = record;
  // Only bytes appended to the file move the output position: writes at earlier offsets,
  // tagged records and the reorder payload (written behind everything) do not.
  if (record->file_offset == 0 && record->aux_tag == 0 && !record->from_reorder_file) {
    statistics_.output_position += record->size;
  }
  if (record->has_time && KnownTime(record->start) && KnownTime(record->stop)) {
    // Times count in units of 100 ns: start 0 and stop 20000000 add 2 seconds. Converting before
    // subtracting avoids integer overflow for times far apart.
    statistics_.seconds += (static_cast<double>(record->stop) - static_cast<double>(record->start)) / 1e7;
  }
}

int32_t CMP4Muxer::GetOutputSampleInfo(OutputSampleInfo* info) const {
  if (!info) return kMissingArgument;
  if (!queue_head_) return kOutputNone;
  info->size = queue_head_->size;
  info->file_offset = queue_head_->file_offset;
  info->aux_tag = queue_head_->aux_tag;
  info->from_reorder_file = queue_head_->from_reorder_file;
  // Must give the same size as NextReorderedPiece, since the caller sizes its buffer by it. A
  // record of 2621440 bytes is announced as 1048576.
  if (info->from_reorder_file) info->size = std::min<uint64_t>(info->size, kReorderPieceSize);
  return 0;
}

int32_t CMP4Muxer::NextReorderedPiece(uint64_t* piece) const {
  if (!engine_) return kNoEngine;
  if (!queue_head_ || !queue_head_->from_reorder_file) return kOutputNone;
  *piece = std::min<uint64_t>(queue_head_->size, kReorderPieceSize);
  return 0;
}

// A record of 2621440 bytes goes out as 1048576, 1048576 and 524288. The rest goes behind
// everything already queued, so other waiting records come out before it.
int32_t CMP4Muxer::ReleaseReorderedPiece(uint64_t piece) {
  OutputRecord* record = queue_head_;
  if (record->size > piece) {
    OutputRecord* rest = new (std::nothrow) OutputRecord;
    if (!rest) return kNoMemory;
    rest->size = record->size - piece;
    rest->from_reorder_file = true;
    // Queued before the first piece is released: otherwise the queue could be empty for a moment,
    // and the release would set the finished state with bytes still to come.
    PushOutputSample(rest);
  }
  // Cut down so that the release reports only this piece to InputConsumed; the rest is reported
  // with its own record.
  record->size = piece;
  ReleaseOutputSample();
  return 0;
}

int32_t CMP4Muxer::ReorderFileUnusable(const char* message) const {
  callbacks_.err_printf(message);
  return kReorderFileUnusable;
}

int32_t CMP4Muxer::ReadReorderedSample(uint8_t* buffer, uint64_t capacity) {
  if (!buffer) return kMissingArgument;
  uint64_t piece = 0;
  const int32_t status = NextReorderedPiece(&piece);
  // Compared with 0 and not for negative values, because kOutputNone is positive and leaves the
  // piece unset.
  if (status != 0) return status;
  // Only the piece has to fit, not the record, so a buffer of kReorderPieceSize bytes is enough
  // for any call.
  if (capacity < piece) return kMissingArgument;
  uint32_t got = 0;
  if (engine_->ReadReordered(buffer, static_cast<uint32_t>(piece), &got) < 0) {
    return ReorderFileUnusable("Error open temp file for atom reodering !!\n");
  }
  if (got != piece) return ReorderFileUnusable("Error read temp file !!\n");
  return ReleaseReorderedPiece(piece);
}

int32_t CMP4Muxer::CopyReorderedSample(IFileRangeSink& sink, FileRangeCopy* outcome) {
  uint64_t piece = 0;
  const int32_t status = NextReorderedPiece(&piece);
  if (status != 0) return status;
  if (engine_->CopyReordered(sink, piece, outcome) < 0) {
    return ReorderFileUnusable("Error open temp file for atom reodering !!\n");
  }
  if (*outcome == FileRangeCopy::kSourceEnded) return ReorderFileUnusable("Error read temp file !!\n");
  // For the remaining outcomes the record stays at the head and 0 is returned, so the caller has
  // to look at *outcome to know whether the piece went out.
  return *outcome == FileRangeCopy::kCopied ? ReleaseReorderedPiece(piece) : 0;
}

// The pointer belongs to the record at the head and must not be used after ReleaseOutputSample,
// which deletes that record.
int32_t CMP4Muxer::GetOutputSampleData(const uint8_t** data) const {
  if (!data) return kMissingArgument;
  if (!queue_head_ || !queue_head_->data) return kOutputNone;
  *data = queue_head_->data.get();
  return 0;
}

void CMP4Muxer::ReleaseOutputSample() {
  OutputRecord* record = queue_head_;
  if (!record) return;
  queue_head_ = record->next;
  if (!queue_head_) queue_tail_ = nullptr;
  // The record is already unlinked here, so the queue is consistent if the engine pushes new
  // records from this call; it is deleted only afterwards because its size is still needed.
  if (engine_) engine_->InputConsumed(record->size);
  delete record;
  GetState();
}

int32_t CMP4Muxer::EndOfStream(uint32_t stream_id) {
  return engine_ ? engine_->EndOfStream(stream_id) : kNoEngine;
}

int32_t CMP4Muxer::GetStatistic(MuxStatistics* statistics) const {
  if (!statistics) return kMissingArgument;
  *statistics = statistics_;
  // Track counts are not collected in statistics_; they are asked from the engine each time.
  if (engine_) statistics->tracks = engine_->GetTrackCounts();
  return 0;
}

int32_t CMP4Muxer::DumpToFile(const char* path) {
  if (!engine_) return kNoEngine;
  FILE* file = path ? std::fopen(path, "wb") : nullptr;
  if (!file) return kDumpFileNotOpened;
  const int32_t status = engine_->DumpSamples(file);
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed dump,
  // unless the engine has already reported an error of its own.
  const bool closed = std::fclose(file) == 0;
  return status < 0 ? status : (closed ? 0 : kDumpFileNotOpened);
}

int32_t CMP4Muxer::RemoveStream(uint32_t stream_id) {
  return engine_ ? engine_->RemoveStream(stream_id) : kNoEngine;
}

int32_t CMP4Muxer::AddStreamInfo(const mp4_stream_info* record, uint32_t* stream_id) {
  if (!record || !stream_id) return kMissingArgument;
  return engine_ ? engine_->AddStreamInfo(*record, stream_id) : kNoEngine;
}

int32_t CMP4Muxer::SetCallbacks(mp4mux_get_rc_fn get_rc) {
  callbacks_ = LoadHostCallbacks(get_rc);
  return 0;
}

int32_t CMP4Muxer::StartOutput() { return engine_ ? engine_->StartOutput() : kNoEngine; }

int32_t CMP4Muxer::SetRequiredMetadata(const uint8_t* text, uint32_t size) {
  return engine_ ? engine_->SetRequiredMetadata(text, size) : kNoEngine;
}

int32_t CMP4Muxer::AddMetadataItem(const uint8_t* data, uint32_t size) {
  uint32_t item_id = 0;
  // The result also carries the item ID, so every failure is folded into -1 and the engine's own
  // code is not passed on.
  if (!engine_ || !data || engine_->AddMetadataItem(data, size, &item_id) < 0) return -1;
  return static_cast<int32_t>(item_id);
}

int32_t CMP4Muxer::HasRequiredMetadata() { return engine_ ? engine_->HasRequiredMetadata() : kNoEngine; }

int32_t CMP4Muxer::SetAssetInformation(const uint8_t* apid, uint32_t size) {
  return engine_ ? engine_->SetAssetInformation(apid, size) : kNoEngine;
}

int32_t CMP4Muxer::SetStreamSettings(mp4_stream_info* record) {
  if (!record) return kMissingArgument;
  return engine_ ? engine_->SetStreamSettings(record) : kNoEngine;
}

// Frees the path held so far with the host's free; null just drops it. The pointer already held
// must not be passed in again, as it would be freed and then kept.
void CMP4Muxer::SetOutputPath(uint16_t* path) {
  if (output_path_) callbacks_.free_fn(output_path_);
  output_path_ = path;
}

}  // namespace

IMP4Muxer* CreateMuxer(MuxEngineFactory engine_factory) {
  // Checked here because Init calls the function without looking.
  if (!engine_factory.create) return nullptr;
  return new (std::nothrow) CMP4Muxer(engine_factory);
}

}  // namespace mp4mux

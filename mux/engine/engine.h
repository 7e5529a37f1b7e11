// The muxer engine: sets streams up (by detection or from a host record), takes their bytes,
// writes interleaved chunks of plain output and finishes the file. It never writes the output
// itself; every box and chunk becomes an output record queued with its owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "boxes/core/base_stream.h"
#include "boxes/core/box_settings.h"
#include "boxes/core/tree_context.h"
#include "boxes/metadata/nrt_meta.h"
#include "boxes/movie/extended_atom.h"
#include "boxes/movie/file_type_atom.h"
#include "boxes/movie/media_data_atom.h"
#include "boxes/movie/movie_atom.h"
#include "boxes/sample_tables/samples_table.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/common/recursive_lock.h"
#include "mux/engine/pcm_stream_setup.h"
#include "mux/engine/reorder_file.h"
#include "mux/engine/status.h"
#include "mux/engine/stream_record.h"
#include "mux/engine/track_ids.h"
#include "mux/fragmented/sample_encryption.h"
#include "mux/fragmented/writer.h"
#include "mux/muxer/mux_engine.h"

namespace mp4mux {

// What finishing and the writer keep per track.
struct TrackWriteState {
  uint64_t sync_offset = 0;    // file offset of the latest sync sample; 0 until one is written
  uint64_t decode_clock = 0;   // decode time of the next sample, 100 ns
  int64_t last_duration = 0;   // duration of the latest sample, for samples without times
  std::vector<mp4box::MP4CompositionSample> composition_runs;  // one per video sample
  std::deque<uint64_t> sent_offsets;  // file offsets of queued samples whose bytes went out ahead
};

class CMP4MuxerEngine final : public IMuxEngine, public IBuffersManagerOwner, private IFragmentedWriterHost {
 public:
  explicit CMP4MuxerEngine(IMuxEngineOwner& owner) : owner_(owner), track_ids_(box_settings_) {}
  ~CMP4MuxerEngine() override = default;
  CMP4MuxerEngine(const CMP4MuxerEngine&) = delete;
  CMP4MuxerEngine& operator=(const CMP4MuxerEngine&) = delete;

  // IMuxEngine
  int32_t Init() override;
  int32_t Reset() override;
  void SetAnnouncedStreams(uint32_t count) override { announced_ = count; }
  uint32_t GetAnnouncedStreams() const override { return announced_; }
  void SetInputMode(bool host_paces, bool pushed) override {
    host_paces_ = host_paces;
    pushed_ = pushed;
  }
  int32_t AddSample(uint32_t* stream_id, const mp4_data_record* data, uint32_t* kind) override;
  uint8_t* GetWriteArea(uint32_t stream_id, uint32_t size) override;
  bool IsFinishing() const override { return finished_; }
  int32_t EndOfStream(uint32_t stream_id) override;
  void InputConsumed(uint64_t bytes) override;
  int32_t ReadReordered(uint8_t* dst, uint32_t max, uint32_t* got) override;
  int32_t CopyReordered(IFileRangeSink& sink, uint64_t size, FileRangeCopy* outcome) override;
  int32_t StartOutput() override;
  int32_t AddStreamInfo(const mp4_stream_info& record, uint32_t* stream_id) override;
  int32_t SetStreamSettings(mp4_stream_info* record) override;
  int32_t RemoveStream(uint32_t stream_id) override;
  int32_t DumpSamples(FILE* file) override;
  // DECE metadata (movie_metadata.cpp): the host's required-metadata document, its items
  // and the asset's APID, kept in the movie box until the file is finished.
  int32_t SetRequiredMetadata(const uint8_t* text, uint32_t size) override;
  int32_t AddMetadataItem(const uint8_t* data, uint32_t size, uint32_t* item_id) override;
  int32_t HasRequiredMetadata() override;
  int32_t SetAssetInformation(const uint8_t* apid, uint32_t size) override;
  TrackCounts GetTrackCounts() const override { return track_ids_.Counts(); }

  // The stream buffers, for diagnosis and tests; null before Init.
  CMP4BuffersManager* Buffers() { return manager_.get(); }

  // IBuffersManagerOwner
  mp4_box_settings* GetSettingsView() override { return &box_settings_; }
  int32_t GetFramesPerChunk() const override;
  IDrmEncryptionProvider* GetSettingsEncryptionProvider() const override { return provider_; }
  int32_t GetTrackApplier(uint32_t streamType, uint32_t trackId, IDrmEncryptionApplier** applier) override;
  uint8_t GetHostStreamInfo() const override { return host_stream_info_ ? 1 : 0; }
  mp4mux_printf_fn WarningPrinter() const override { return owner_.Callbacks().wrn_printf; }
  SampleBlockPool* SampleBlocks() override { return &owner_.SampleBlocks(); }

 private:
  static bool IsSupportedOutput(const InternalSettings& settings);

  // Start of output (start.cpp). Builds the working objects and the empty box tree of
  // a new file; the reorder file is kept (its payload may still be read).
  int32_t ResetForNextFile();
  // The head of the file: tracks, file-type box and what goes in front of the media data.
  int32_t WriteHead();
  // Encrypted output (encrypted_output.cpp): refuses a provider with an output that cannot signal
  // encryption, and names the protection system in the movie box.
  int32_t StartEncryptedOutput();
  // IFragmentedWriterHost (the box writer serves every writing part of the engine).
  // Serialises the box (or its header alone) into an output record: appended at the end of
  // the output, or written over the bytes at the box's file offset.
  int32_t WriteBox(mp4box::CMP4BaseAtom& box, BoxPlacement placement, bool header_only) override;
  CMP4BuffersManager& BuffersManager() override { return *manager_; }
  int32_t QueuePayload(SampleBlock data, uint32_t size) override;
  uint64_t OutputPosition() const override { return owner_.OutputPosition(); }
  mp4mux_printf_fn ErrorPrinter() const override { return owner_.Callbacks().err_printf; }
  bool AllStreamsSetUp() const;

  // Set-up (detection.cpp, track_setup.cpp).
  // framing: where the samples of a PCM stream lie in the data.
  int32_t SetupByDetection(StreamRecord& record, const mp4_data_record& data, uint32_t reserved_id,
                           PcmFraming* framing);
  int32_t SetupFromRecord(StreamRecord& record);
  // The steps after a stream is known: the codec against the mode, the track ID (the
  // reserved one when it has none), the buffer.
  int32_t SetupKnownStream(StreamRecord& record, uint32_t reserved_id);
  int32_t CheckCodecForMode(const mp4_stream_info& info) const;
  // Creates the stream's buffer; its track is built at start of output (BuildTracks).
  int32_t SetupTrackForStream(const StreamRecord& record);
  int32_t BuildTracks();
  int32_t BuildTrack(const StreamRecord& record);
  // Keeps the record of a stream just set up; a stream set up after the start of output gets
  // its track at once.
  int32_t KeepSetUpStream(StreamRecord record);
  void ResetStreamState(uint32_t track_id);

  // Intake (intake.cpp).
  int32_t SetUpNewStream(uint32_t* stream_id, const mp4_data_record& data, uint32_t* kind,
                         uint32_t* skip);
  // The part of `length` bytes of the stream that is media.
  uint32_t MediaBytes(uint32_t track_id, uint32_t length);
  int32_t Flush();
  bool IsReadyToWrite() const;
  // Every buffer holds a complete chunk, or has ended with nothing left: a stream that is
  // done does not hold the others back (their samples would pile up to the end).
  bool AllStreamsCanInterleave() const;
  bool StreamEnded(uint32_t track_id) const;

  // Reading pace (reading_pace.cpp): the hold flags of the inputs.
  void UpdateHoldOnPush(uint32_t track_id);
  void HoldStreamsAhead();
  void UpdateHold(CMP4Buffer& buffer) override;

  // Writing (writer.cpp): fragments in fragmented output, else interleaved chunks.
  int32_t WriteOutput(bool final);
  int32_t WriteInterleaved(bool final);
  bool HasDataToWrite(bool final) const override;
  uint32_t GetPassCount(bool final) const override;
  CMP4Buffer* GetNextBuffer(uint32_t index, bool final) override;
  bool GetNewChunkFlag(bool final) const;
  int32_t RunPass(bool final, bool* wrote);
  int32_t RunSonyPcmPass(bool final, bool* wrote);
  int32_t WriteChunk(CMP4Buffer& buffer, uint32_t count, bool new_chunk);
  int32_t PlaceSample(CMP4Buffer& buffer, TrackWriteState& track, uint64_t offset, int64_t start,
                      int64_t stop, bool sync, uint32_t picture_type, uint32_t size, bool new_chunk);
  int32_t EmitSample(SampleBlock data, uint32_t size);
  // The buffer whose queued bytes may go out before their chunk is written, with how many of
  // its oldest samples may; null when none may.
  CMP4Buffer* BufferSendingAhead(size_t* limit) const;
  int32_t SendQueuedBytes();
  int32_t WriteLastChunks();
  uint64_t NextMediaOffset() const;

  // Finishing (finish.cpp).
  int32_t Finish();
  // Track statistics, the movie timescale and the movie box after (or before) the media data.
  int32_t FinishPlainOutput();
  // Counts in `reordered_tracks` the video tracks that get a composition offset box.
  int32_t FinishTrack(CMP4Buffer& buffer, uint32_t* reordered_tracks);
  // The edit lists of the output mode (device_edits.cpp), after the tracks are finished.
  int32_t AddModeEdits();
  int32_t SettleMovieTimescale();
  int32_t PlaceMovieAfterMedia();
  int32_t PlaceMovieBeforeMedia();
  uint64_t LargestDecodeClock() const;
  // Sony PCM output (nrt_metadata.cpp): the movie's 'meta' with the NonRealTimeMeta document.
  int32_t AddNonRealTimeMeta();

  // DECE output (dece_head.cpp): 'pdin' and 'bloc' after the file-type box.
  int32_t WriteDeceHead();
  // DECE output's required-metadata document (dece_document.cpp): before the movie box is
  // first written, the media profile, the subtitle time base and the room the movie box keeps;
  // at finishing, the document completed with the tracks and the run length, written back
  // into its box and queued for the output's owner.
  int32_t PrepareDeceMovie();
  int32_t CompleteDeceDocument();
  // Handheld-player output (psp_metadata.cpp): the identification box at start of output,
  // its values, the metadata boxes and the edits at finish.
  int32_t WriteIdentificationBox();
  bool HasOneVideoAndOneAudio() const;
  int32_t SetPspMetadata();
  int32_t AddMovieMetadataBox();
  int32_t AddExtendedChild(mp4box::CMP4TrackAtom& track, uint32_t kind);
  // QuickTime output with a timecode start (timecode_track.cpp): the timecode track, at the
  // start of finishing; a video without a frame rate or a start out of range gives a warning
  // and no track.
  int32_t AddTimecodeTrack();
  // ISMA output (isma.cpp): the object descriptor and scene description tracks, before the
  // media data size is set.
  int32_t AddIsmaObjectDescriptors();
  // A track of one command sample lasting `seconds`, whose bytes are queued as media data.
  int32_t AddCommandTrack(uint32_t track_id, uint32_t handler, const uint8_t* command, uint32_t size,
                          double seconds);

  IMuxEngineOwner& owner_;
  RecursiveLock lock_;
  // The clock and random source of the NonRealTimeMeta document.
  mp4box::NrtMetaSources nrt_sources_ = mp4box::SystemNrtMetaSources();
  mp4_box_settings box_settings_{};
  mp4box::MP4TreeContext tree_context_;
  std::unique_ptr<mp4box::IMP4SampleEntryBuilder> entry_builder_;
  std::unique_ptr<CMP4BuffersManager> manager_;
  std::unique_ptr<mp4box::CMP4SamplesTable> samples_;
  std::unique_ptr<mp4box::CMP4BaseStream> box_stream_;
  std::unique_ptr<mp4box::CMP4MovieAtom> movie_;
  std::unique_ptr<mp4box::CMP4MediaDataAtom> media_data_;
  std::unique_ptr<mp4box::CMP4FileTypeAtom> file_type_;
  std::unique_ptr<mp4box::CMP4ExtendedAtom> identification_;  // PSP output: written after 'ftyp'
  std::unique_ptr<CReorderFile> reorder_file_;
  std::unique_ptr<CFragmentedWriter> fragmented_;  // fragmented output only; refers to movie_
  IDrmEncryptionProvider* provider_ = nullptr;      // the host's, named by the settings
  std::unique_ptr<CSampleEncryptionWriter> sample_encryption_;  // fragmented output with a provider

  std::map<uint32_t, TrackWriteState> tracks_;  // by track ID
  std::map<uint32_t, bool> stream_ended_;       // by track ID: the stream's end was counted
  std::map<uint32_t, StreamRecord> stream_records_;  // host-given records not set up yet, by ID
  std::map<uint32_t, StreamRecord> set_up_records_;  // records of the tracks, by track ID
  // Bytes of media still to come, by track ID, for streams whose framing gives their length
  // (a WAVE data chunk); what follows them is dropped.
  std::map<uint32_t, uint64_t> payload_left_;
  TrackIdAllocator track_ids_;
  // Numbers reserved for streams not recognised yet, by the caller's stream reference (the
  // one thing that tells such streams apart).
  std::map<const uint32_t*, uint32_t> reserved_ids_;

  uint32_t announced_ = 0;
  uint32_t ended_count_ = 0;
  uint64_t pending_input_ = 0;
  // Bytes a stream may hold unwritten before the host is asked to hold its reading.
  static constexpr uint64_t kBufferingThreshold = 16777216;
  bool host_paces_ = false;
  bool pushed_ = false;
  bool host_stream_info_ = false;
  bool output_started_ = false;
  std::atomic<bool> finished_{false};  // read by the muxer object without the engine lock
  uint32_t leading_handler_ = mp4box::FourCC("vide");

  // Media data layout, fixed at start of output (later settings changes do not move it).
  bool movie_first_ = false;         // chunks go to the reorder file, the movie box in front
  bool large_media_header_ = false;  // the 'mdat' header has a 64-bit size field
  uint64_t media_start_ = 0;         // output position where the media bytes start
  uint64_t reordered_bytes_ = 0;     // media bytes in the reorder file
  uint64_t largest_chunk_offset_ = 0;
  uint32_t last_chunk_track_ = 0;  // track of the last chunk written; 0 before the first
};

// The library's engine, for the muxer object's engine factory.
IMuxEngine* CreateEngine(IMuxEngineOwner& owner, void* context);

}  // namespace mp4mux

// A fragmented writer over real stream buffers and a recording output: boxes are serialised
// into a file image (appended, or written over earlier bytes), payload records are counted
// and their blocks remembered, and box writes can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boxes/core/box_settings.h"
#include "boxes/movie/file_type_atom.h"
#include "boxes/movie/media_header_atom.h"
#include "boxes/movie/movie_atom.h"
#include "boxes/movie/track_atom.h"
#include "mux/buffers/buffers_manager.h"
#include "mux/fragmented/writer.h"

namespace fragtest {

constexpr uint32_t kVideo = mp4box::FourCC("vide");
constexpr uint32_t kSound = mp4box::FourCC("soun");

struct TestSample {
  int64_t start;
  int64_t stop;
  uint32_t size;
  bool sync;
  uint32_t picture_type;
};

class WriterHarness : public IBuffersManagerOwner, public mp4mux::IFragmentedWriterHost {
 public:
  WriterHarness() {
    settings_.valid = 1;
    settings_.bIsGenericMP4 = 1;
    settings_.fragmented = 1;
    settings_.creationTime = 1700000000;
    context_.settings = &settings_;
    movie_.reset(new mp4box::CMP4MovieAtom(&context_));
    EXPECT_EQ(movie_->Init(), 0);
    manager_.reset(new CMP4BuffersManager(*this));
    writer_.reset(new mp4mux::CFragmentedWriter(*this, *movie_, &context_));
    EXPECT_EQ(writer_->Init(), 0);
  }

  // A stream buffer with its track; the frame duration (100 ns) is the manager's record of
  // the stream.
  CMP4Buffer& AddStream(uint32_t track_id, uint32_t handler, uint32_t timescale, int64_t frame_duration) {
    mp4_stream_info record{};
    record.track_id = track_id;
    record.handler = handler;
    record.codec = handler == kVideo ? mp4box::FourCC("h264") : mp4box::FourCC("aac ");
    record.frame_period = static_cast<double>(frame_duration) / 10000000.0;
    EXPECT_EQ(manager_->RegisterStream(record, frame_duration), 0);
    mp4box::CMP4TrackAtom* track = movie_->GetTrack(track_id, true);
    EXPECT_NE(track, nullptr);
    track->GetMediaHeader()->SetTimescale(timescale);
    return *manager_->GetBuffer(track_id);
  }

  // The file type box, then the writer's start of output.
  int32_t Start() {
    file_.reserve(4 << 20);  // so that recording rarely allocates while failures are injected
    mp4box::CMP4FileTypeAtom file_type(&context_);
    file_type.SetMajorBrand(mp4box::FourCC("isom"));
    int32_t status = WriteBox(file_type, mp4mux::BoxPlacement::kAppend, false);
    if (status >= 0) status = manager_->OnOutputStarted();
    return status < 0 ? status : writer_->StartOutput();
  }

  // Hands one sample to the buffer (bytes numbered from `fill`, with the sub-sample sizes
  // when given) and writes what is due.
  int32_t Push(uint32_t track_id, const TestSample& s, const std::vector<uint32_t>* sub_sample_sizes = nullptr) {
    CMP4BufferedSample* sample = nullptr;
    if (sub_sample_sizes) {
      auto* subs = new CMP4BufferedSampleSubs(s.start, s.stop);
      subs->subSampleSizes = *sub_sample_sizes;
      sample = subs;
    } else {
      sample = new CMP4BufferedSample(s.start, s.stop);
    }
    std::vector<uint8_t> bytes(s.size);
    for (uint32_t i = 0; i < s.size; ++i) bytes[i] = static_cast<uint8_t>(pushed_bytes_ + i);
    pushed_bytes_ += s.size;
    EXPECT_EQ(sample->SetData(bytes.data(), s.size), 0);
    uint8_t* block = nullptr;
    sample->GetData(&block);
    sample_blocks_.insert(block);
    sample->sync = s.sync ? 1 : 0;
    sample->pictureType = s.picture_type;
    CMP4Buffer* buffer = manager_->GetBuffer(track_id);
    int32_t status = buffer->AddSample(sample);
    if (status < 0) return status;
    manager_->ProcessBuffers();
    return writer_->Write(false);
  }

  // The streams end: the buffers close their last fragments, all is written and finished.
  int32_t Finish() {
    for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) manager_->SetEnded(manager_->GetTrackIdByIndex(i));
    manager_->FlushAll();
    manager_->ProcessBuffers();
    int32_t status = writer_->Write(true);
    return status < 0 ? status : writer_->Finish();
  }

  // IBuffersManagerOwner
  mp4_box_settings* GetSettingsView() override { return &settings_; }
  int32_t GetFramesPerChunk() const override { return 10; }
  IDrmEncryptionProvider* GetSettingsEncryptionProvider() const override { return nullptr; }
  int32_t GetTrackApplier(uint32_t, uint32_t, IDrmEncryptionApplier** applier) override {
    *applier = nullptr;
    return 0;
  }
  uint8_t GetHostStreamInfo() const override { return 1; }
  mp4mux_printf_fn WarningPrinter() const override { return Silent; }
  SampleBlockPool* SampleBlocks() override { return nullptr; }
  static void Silent(const char*, ...) {}

  // IFragmentedWriterHost: every buffer must be ready before the end; at the end every buffer
  // with samples takes part.
  CMP4BuffersManager& BuffersManager() override { return *manager_; }
  bool HasDataToWrite(bool final) const override {
    if (!final) return manager_->GetBufferCount() != 0 && manager_->ReadyCount() == manager_->GetBufferCount();
    for (uint32_t i = 0; i < manager_->GetBufferCount(); ++i) {
      if (!manager_->GetBufferAt(i)->IsEmpty()) return true;
    }
    return false;
  }
  uint32_t GetPassCount(bool final) const override { return final ? manager_->GetBufferCount() : manager_->ReadyCount(); }
  CMP4Buffer* GetNextBuffer(uint32_t index, bool final) override {
    return final ? manager_->GetBufferAt(index) : manager_->NextReady();
  }
  void UpdateHold(CMP4Buffer&) override {}
  int32_t WriteBox(mp4box::CMP4BaseAtom& box, mp4mux::BoxPlacement placement, bool header_only) override {
    if (++box_writes_ == fail_box_write_) return -90;
    try {
      return Record(box, placement == mp4mux::BoxPlacement::kOverwrite, header_only);
    } catch (const std::bad_alloc&) {
      return mp4box::kNoMemory;
    }
  }
  int32_t Record(mp4box::CMP4BaseAtom& box, bool overwrite, bool header_only) {
    mp4box::CMP4BaseStream stream;
    int32_t status = box.CalculateSize();
    if (status < 0) return status;
    status = stream.CreateWriteBuffer(header_only ? box.GetHeaderSize() : box.GetSize());
    if (status < 0) return status;
    stream.SetBaseOffset(static_cast<int64_t>(overwrite ? box.GetFileOffset() : file_.size()));
    status = header_only ? box.WriteHeader(stream) : box.Write(stream);
    if (status < 0) return status;
    const std::string bytes(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetWrittenLength());
    if (!overwrite) {
      file_ += bytes;
    } else if (box.GetFileOffset() + bytes.size() <= file_.size()) {
      file_.replace(box.GetFileOffset(), bytes.size(), bytes);
    } else {
      ADD_FAILURE() << "write over the end of the output";
    }
    return 0;
  }
  int32_t QueuePayload(SampleBlock data, uint32_t size) override {
    if (sample_blocks_.count(data.get()) == 0) ++copied_records_;
    if (file_.size() + size > file_.capacity()) return mp4box::kNoMemory;  // no growth under injected failures
    file_.append(reinterpret_cast<const char*>(data.get()), size);
    payload_bytes_ += size;
    return 0;
  }
  uint64_t OutputPosition() const override { return file_.size(); }
  mp4mux_printf_fn ErrorPrinter() const override { return &RecordError; }

  static void RecordError(const char*, ...) { ++errors_; }

  mp4_box_settings settings_{};
  mp4box::MP4TreeContext context_;
  std::unique_ptr<mp4box::CMP4MovieAtom> movie_;
  std::unique_ptr<CMP4BuffersManager> manager_;
  std::unique_ptr<mp4mux::CFragmentedWriter> writer_;
  std::string file_;
  std::set<const uint8_t*> sample_blocks_;  // the blocks the samples were handed in
  uint64_t pushed_bytes_ = 0;
  uint64_t payload_bytes_ = 0;
  uint64_t copied_records_ = 0;  // payload records that are not a sample's own block
  uint32_t box_writes_ = 0;
  uint32_t fail_box_write_ = 0;  // 1-based box write that fails; 0 none
  static inline int errors_ = 0;
};

}  // namespace fragtest

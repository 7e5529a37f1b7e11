// The add step of the sample table: one sample (or one block of PCM frames) into 'stts',
// 'stsz', 'stss', 'sdtp', 'stsc' and the chunk offsets.
#include <cmath>

#include "boxes/sample_tables/chunk_offset_atom.h"
#include "boxes/sample_tables/pic_type_atom.h"
#include "boxes/sample_tables/sample_size_atom.h"
#include "boxes/sample_tables/sample_table_atom.h"
#include "boxes/sample_tables/sample_to_chunk_atom.h"
#include "boxes/sample_tables/sync_sample_atoms.h"
#include "boxes/sample_tables/time_to_sample_atom.h"

namespace mp4box {

namespace {
constexpr double kTwoTo32 = 4294967296.0;
}

int32_t CMP4SampleTableAtom::AddSample(uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset,
                                       uint32_t size, double duration, uint32_t dependency, bool newChunk,
                                       uint32_t pcmFrameSize) {
  const SampleEntryRecord* entry = sampleDescription_ ? sampleDescription_->GetEntry(1) : nullptr;
  if (entry == nullptr || !timeToSample_ || !sampleSize_ || !sampleToChunk_ || !chunkOffset_) return kNoMemory;
  if (pcmFrameSize != kNotPcm) return AddPcmBlock(offset, size, newChunk, pcmFrameSize);
  return AddTimedSample(sampleNumber, offset, syncOffset, size, duration, dependency, newChunk, entry->timescale);
}

int32_t CMP4SampleTableAtom::AddChunkSample(uint64_t offset, uint64_t length, bool newChunk, uint32_t samples) {
  bool opened = false;
  int32_t status = sampleToChunk_->AddSample(offset, length, newChunk, samples, &opened);
  if (status >= 0 && opened) status = chunkOffset_->AddOffset(offset);
  return status;
}

// A PCM block counts whole frames only: a partial frame at its end is not media time, and the
// next block then starts a new chunk, since it does not continue where the frames ended.
int32_t CMP4SampleTableAtom::AddPcmBlock(uint64_t offset, uint32_t size, bool newChunk, uint32_t pcmFrameSize) {
  if (pcmFrameSize == 0) return kInvalid;
  const uint32_t frames = size / pcmFrameSize;
  if (frames == 0) return kOk;
  int32_t status = timeToSample_->AddSampleDelta(1, frames);
  if (status >= 0) {
    sampleSize_->SetUnitSizeMode();
    status = sampleSize_->AddSampleCount(frames);
  }
  if (status >= 0) status = AddChunkSample(offset, uint64_t(frames) * pcmFrameSize, newChunk, frames);
  return status;
}

int32_t CMP4SampleTableAtom::DurationToDelta(double duration, uint32_t timescale, uint32_t* delta) {
  if (timescale == 0 || !std::isfinite(duration) || duration < 0.0) return kInvalid;
  const double scaled = duration * timescale + 0.5;
  if (scaled >= kTwoTo32) return kInvalid;
  const int64_t ticks = static_cast<int64_t>(scaled);
  const double error = duration - static_cast<double>(ticks) / timescale;
  // Errors below about 1e-7 s are noise of the floating-point durations, not drift.
  if (std::trunc(std::fabs(error) * 100000000.0) > 10.0) carriedError_ += error;
  int64_t correction = static_cast<int64_t>(std::trunc(timescale * carriedError_ + 0.5));
  if (ticks + correction < 0) correction = -ticks;  // a delta never goes below 0
  carriedError_ -= static_cast<double>(correction) / timescale;
  const int64_t value = ticks + correction;
  if (value >= static_cast<int64_t>(kTwoTo32)) return kInvalid;
  *delta = static_cast<uint32_t>(value);
  return kOk;
}

int32_t CMP4SampleTableAtom::AddTimedSample(uint32_t sampleNumber, uint64_t offset, uint64_t syncOffset,
                                            uint32_t size, double duration, uint32_t dependency, bool newChunk,
                                            uint32_t timescale) {
  uint32_t delta = 0;
  int32_t status = DurationToDelta(duration, timescale, &delta);
  if (status >= 0) status = timeToSample_->AddSampleDelta(delta, 1);
  if (status >= 0) status = sampleSize_->AddSample(size);
  const mp4_box_settings& s = Settings();
  if (status >= 0 && !s.bIsMJ2Format) {
    const bool video = handlerType_ == FourCC("vide");
    const bool sync = syncOffset == offset;
    if (video || sync) status = Require(&syncSample_, FourCC("stss"));
    // A video track always carries its sync table: without one every sample would count as sync.
    if (status >= 0 && video) syncSample_->SetWrittenWhenEmpty(true);
    if (status >= 0 && sync) status = syncSample_->AddSyncSample(sampleNumber);
  }
  if (status >= 0 && (s.bIsSonyPcm || s.bIsQuickTimeFormat || s.bIsFlashFormat)) {
    status = Require(&sampleDependency_, FourCC("sdtp"));
    if (status >= 0) status = sampleDependency_->AddSample(dependency);
  }
  if (status >= 0) status = AddChunkSample(offset, size, newChunk, 1);
  return status;
}

}  // namespace mp4box

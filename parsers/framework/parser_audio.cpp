#include "parsers/framework/parser_audio.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "boxes/core/box_settings.h"
#include "drm/encryption_applier.h"
#include "parsers/framework/buffered_sample.h"

int32_t CMP4StreamParserAudio::Reset() {
  if (frames.Count() > 0) {
    frames.AssignTimesSequential();
    frames.DeliverAll();
  }
  clock.StartAt(0);
  frames.DiscardAll();
  return CMP4StreamParserBase::Reset();
}

int32_t CMP4StreamParserAudio::Parse(bool final) {
  if (!final || frames.Count() == 0) return 0;
  frames.AssignTimesSequential();
  return frames.DeliverAll();
}

int32_t CMP4StreamParserAudio::GetTimeRange(const uint8_t* at, uint32_t size, int32_t slack, int64_t& start,
                                            int64_t& stop) {
  if (!at || size == 0) return -28;
  input.CollectMarks(at, at + size, slack, [&](const TimeMark& mark) {
    RaiseToKnown(start, mark.start);
    RaiseToKnown(stop, mark.stop);
  });
  return 0;
}

bool CMP4StreamParserAudio::UsesContinuousTime() {
  const mp4_box_settings* settings = owner->GetSettingsView();
  return settings && settings->bufferingMode == kContinuousTimeMode;
}

int32_t CMP4StreamParserAudio::EncryptFrame(IDrmEncryptionApplier& applier, uint8_t* block, uint32_t size) {
  // One protected range: the whole frame, no sub-samples, encrypted where it lies.
  const int32_t status = ApplierStatus(applier.ProcessUnit(block, size, kDrmPhaseSampleBytesInPlace, nullptr));
  if (status < 0) return status;
  return FinishEncryptedUnit(applier, block, size);
}

template <typename FillSample>
int32_t CMP4StreamParserAudio::EmitSample(uint32_t size, int64_t start, int64_t stop, ClockStep frame,
                                          FillSample&& fillSample) {
  // The frame's time and duration are the clock's readings, each rounded once, so that the
  // durations add up to the exact time of the frames at any length.
  const int64_t time = clock.Now();
  const int64_t frameDuration = TimeBetween(time, clock.After(frame));
  if (size == 0 || !IsKnownTime(frameDuration) || frameDuration <= 0) return -28;
  // The sample is allocated before the applier sees the frame, so that a failed allocation
  // costs no encryption; a record whose sample cannot be queued is withdrawn.
  std::unique_ptr<CMP4BufferedSampleEx> sample(new (std::nothrow) CMP4BufferedSampleEx(start, stop));
  if (!sample) return -29;
  SampleBlock block = AllocateSampleBlock(owner->GetSampleBlockPool(), size);
  if (!block) return -29;
  uint8_t* bytes = block.get();
  sample->AttachData(std::move(block), size);
  IDrmEncryptionApplier* applier = owner->GetEncryptionApplier();
  const int32_t status = fillSample(applier, bytes);
  if (status < 0) return status;
  sample->parserTime = time;
  sample->parserDuration = frameDuration;

  if (frames.Count() >= kBatchFrames) {
    if (UsesContinuousTime()) {
      frames.AssignTimesSequential();
    } else {
      frames.AssignTimesFromMarks(start);
    }
    frames.DeliverAllButLast();
  }
  const uint64_t key = static_cast<uint64_t>(time / frameDuration);
  if (frames.Add(sample.get(), key, start, frameDuration) < 0) {
    if (applier) DropNewestRecord();
    return -29;
  }
  sample.release();
  clock.Advance(frame);
  return 0;
}

int32_t CMP4StreamParserAudio::EmitFrame(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                         ClockStep frame) {
  if (!data) return -28;
  // The frame is copied into its sample once, and an applier encrypts it there.
  return EmitSample(size, start, stop, frame, [&](IDrmEncryptionApplier* applier, uint8_t* block) {
    std::memcpy(block, data, size);
    return applier ? EncryptFrame(*applier, block, size) : int32_t{0};
  });
}

int32_t CMP4StreamParserAudio::EmitWrittenFrame(const IAudioFrameWriter& writer, uint32_t size, int64_t start,
                                                int64_t stop, ClockStep frame) {
  return EmitSample(size, start, stop, frame, [&](IDrmEncryptionApplier* applier, uint8_t* block) {
    writer.Write(block, size);
    return applier ? EncryptFrame(*applier, block, size) : int32_t{0};
  });
}

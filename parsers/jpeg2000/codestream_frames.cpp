/*
 * Times pictures one after another on a clock in 100 ns units and queues each with the owner as a
 * sample holding its own copy of the bytes. The frame duration is fixed at construction, so Reset
 * rewinds the clock but keeps the rate.
 */
#include "parsers/jpeg2000/codestream_frames.h"

#include <cstring>
#include <memory>
#include <new>

#include "parsers/framework/buffered_sample.h"

namespace {

constexpr int64_t kDefaultFrameDuration = 400000;  // 25 frames per second

int64_t DurationOf(double frameRate) {
  // The negated test also sends a NaN rate to the default.
  if (!(frameRate > 0.0)) return kDefaultFrameDuration;
  // The result is truncated to whole units: 24 frames per second give 416666.
  const double ticks = 1.0 / frameRate * 10000000.0;
  // A rate so high that a frame lasts under one unit, or so low that it overflows, is not
  // usable.
  return ticks >= 1.0 && ticks < 9.2e18 ? static_cast<int64_t>(ticks) : kDefaultFrameDuration;
}

}  // namespace

CMP4StreamParserCodestreamFrames::CMP4StreamParserCodestreamFrames(CParserCallBack* owner, double frameRate)
    : CMP4StreamParserVideo(owner), frameDuration(DurationOf(frameRate)) {}

int32_t CMP4StreamParserCodestreamFrames::Reset() {
  runningTime = 0;
  return CMP4StreamParserVideo::Reset();
}

int32_t CMP4StreamParserCodestreamFrames::EmitCodestreamFrame(const uint8_t* data, uint32_t size) {
  std::unique_ptr<CMP4BufferedSample> sample(new (std::nothrow)
                                                 CMP4BufferedSample(runningTime, runningTime + frameDuration));
  if (!sample) return -29;
  SampleBlock block = AllocateSampleBlock(owner->GetSampleBlockPool(), size);
  if (!block) return -29;
  std::memcpy(block.get(), data, size);
  sample->AttachData(std::move(block), size);
  sample->sync = 1;
  sample->pictureType = 1;
  if (owner->AddSample(sample.get()) < 0) return -29;
  // From here the unique_ptr no longer frees the sample; on each earlier return it does.
  sample.release();
  runningTime += frameDuration;
  return 0;
}

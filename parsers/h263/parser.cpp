#include "parsers/h263/parser.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "parsers/framework/buffered_sample.h"

namespace {

constexpr uint64_t kDefaultFrameDuration = 333667;
constexpr int64_t kLongestFrameDuration = 100000000;  // 10 s
// After a picture start code the next one is looked for past its three bytes.
constexpr uint32_t kStartCodeBytes = 3;

}  // namespace

CMP4StreamParserVH263::CMP4StreamParserVH263(CParserCallBack* owner, double frameRate, bool fixedRate)
    : CMP4StreamParserBase(owner) {
  if (frameRate > 0 && std::isfinite(frameRate)) {
    // Truncated; the margin gives a rate derived from a whole duration that duration back.
    const double duration = std::floor(10000000.0 / frameRate + 1e-6);
    if (duration >= 1 && duration < 1e18) {
      frameDuration = static_cast<uint64_t>(duration);
      this->fixedRate = fixedRate;
    }
  }
}

int32_t CMP4StreamParserVH263::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                        uint32_t extra) {
  if (frameDuration == 0) {
    const int64_t span = TimeBetween(start, stop);
    frameDuration = IsKnownTime(span) && span > 0 && span < kLongestFrameDuration ? static_cast<uint64_t>(span)
                                                                                   : kDefaultFrameDuration;
  }
  return CMP4StreamParserBase::PushData(data, size, start, stop, extra);
}

int32_t CMP4StreamParserVH263::Reset() {
  current.Reset();
  scanOffset = 0;
  return CMP4StreamParserBase::Reset();
}

void CMP4StreamParserVH263::ConsumeFront(uint32_t n) {
  input.ConsumeFront(n);
  scanOffset = scanOffset > n ? scanOffset - n : 0;
}

int32_t CMP4StreamParserVH263::Parse(bool final) {
  for (;;) {
    const uint8_t* base = input.GetReadPointer();
    const uint32_t size = input.GetSize();
    scanner.SetData(base + scanOffset, size - scanOffset);
    const uint8_t* p = scanner.FindNextSync();
    if (p == nullptr) {
      scanOffset += scanner.GetOffset();
      break;
    }
    const uint32_t at = static_cast<uint32_t>(p - base);
    SPL_H263::H263HdrPicture header;
    header.Parse(p, size - at);
    if (header.NeedsMoreData() && !final) {
      scanOffset = at;
      return 0;
    }
    scanOffset = at + kStartCodeBytes;
    // A start code whose header does not parse (damage, or a false start code) belongs to the
    // picture before it; before the first picture it is passed over.
    if (!header.IsValid()) continue;
    if (current.IsValid()) {
      const int32_t status = EmitPicture(at, &header);
      if (status < 0) {
        scanOffset = at;
        return status;
      }
    }
    ConsumeFront(at);
    current = header;
  }
  if (!current.IsValid()) {
    // Nothing before the first picture becomes part of a sample.
    ConsumeFront(scanOffset);
    if (final) ConsumeFront(input.GetSize());
    return 0;
  }
  if (!final) return 0;
  const int32_t status = EmitPicture(input.GetSize(), nullptr);
  if (status < 0) return status;
  ConsumeFront(input.GetSize());
  current.Reset();
  return 0;
}

int32_t CMP4StreamParserVH263::EmitPicture(uint32_t size, const SPL_H263::H263HdrPicture* next) {
  std::unique_ptr<CMP4BufferedSampleEx> sample(new (std::nothrow) CMP4BufferedSampleEx());
  SampleBlock block = sample ? AllocateSampleBlock(owner->GetSampleBlockPool(), size) : SampleBlock();
  if (!block) return -29;
  std::memcpy(block.get(), input.GetReadPointer(), size);
  sample->AttachData(std::move(block), size);
  uint32_t step = tickStep;
  if (next != nullptr) {
    // The step to the next picture; a wrap of the 8-bit counter or a repeat keeps the last one.
    const uint32_t difference = static_cast<uint32_t>(next->temporal_reference) - current.temporal_reference;
    if (difference != 0 && difference < 255) step = difference;
  }
  const uint32_t type = current.picture_type;
  const bool intra = type == SPL_H263::kPictureI || type == SPL_H263::kPictureEI;
  sample->sync = intra ? 1 : 0;
  sample->pictureType = intra ? 1 : type == SPL_H263::kPictureB ? 3 : 2;
  const uint64_t duration = fixedRate ? frameDuration : frameDuration * (step != 0 ? step : 1);
  sample->start = static_cast<int64_t>(clock);
  sample->stop = static_cast<int64_t>(clock + duration);
  sample->duration = sample->stop - sample->start;
  sample->parserTime = sample->start;
  sample->parserDuration = sample->duration;
  // A sample the owner cannot queue stays here: the picture's bytes stay for the next call.
  const int32_t status = owner->AddSample(sample.get());
  if (status == -29) return status;
  sample.release();
  tickStep = step;
  clock += duration;
  ++pictures;
  if (type == SPL_H263::kPictureB) hasBFrames = 1;
  return 0;
}

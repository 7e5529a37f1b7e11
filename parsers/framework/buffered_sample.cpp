/*
 * Holds one sample's bytes as a movable block with a size and a hand-over flag beside it, so that
 * the size can outlive the bytes.
 */
#include "parsers/framework/buffered_sample.h"

#include <cstring>
#include <new>
#include <utility>

CMP4BufferedSample::CMP4BufferedSample(int64_t start, int64_t stop)
    : start(start), stop(stop), duration(TimeBetween(start, stop)) {}

uint32_t CMP4BufferedSample::GetData(uint8_t** out) const {
  if (!data) return 0;
  *out = data.get();
  return size;
}

int32_t CMP4BufferedSample::SetData(const uint8_t* bytes, uint32_t byteCount) {
  if (!bytes && byteCount > 0) return -28;
  // The copy is complete before AttachData releases the old block, so a failed allocation changes
  // nothing.
  SampleBlock block;
  if (byteCount > 0) {
    block = AllocateSampleBlock(nullptr, byteCount);
    if (!block) return -29;
    std::memcpy(block.get(), bytes, byteCount);
  }
  return AttachData(std::move(block), byteCount);
}

int32_t CMP4BufferedSample::AttachData(SampleBlock block, uint32_t byteCount) {
  data = std::move(block);
  size = data ? byteCount : 0;
  handedOver = false;
  return 0;
}

SampleBlock CMP4BufferedSample::HandOverData() {
  if (!data) return nullptr;
  // The size is left alone: after 500 bytes are handed over, GetSize still gives 500 while GetData
  // gives 0.
  handedOver = true;
  return std::move(data);
}

SampleBlock CMP4BufferedSample::DetachData() {
  size = 0;
  handedOver = false;
  return std::move(data);
}

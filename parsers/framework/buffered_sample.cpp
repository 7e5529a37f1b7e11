#include "parsers/framework/buffered_sample.h"

#include <cstring>
#include <new>

CMP4BufferedSample::CMP4BufferedSample(int64_t start, int64_t stop)
    : start(start), stop(stop), duration(TimeBetween(start, stop)) {}

CMP4BufferedSample::~CMP4BufferedSample() { delete[] data; }

uint32_t CMP4BufferedSample::GetData(uint8_t** out) const {
  if (!data) return 0;
  *out = data;
  return size;
}

int32_t CMP4BufferedSample::SetData(const uint8_t* bytes, uint32_t byteCount) {
  if (!bytes && byteCount > 0) return -28;
  uint8_t* block = nullptr;
  if (byteCount > 0) {
    block = new (std::nothrow) uint8_t[byteCount];
    if (!block) return -29;
    std::memcpy(block, bytes, byteCount);
  }
  return AttachData(block, byteCount);
}

int32_t CMP4BufferedSample::AttachData(uint8_t* block, uint32_t byteCount) {
  delete[] data;
  data = block;
  size = block ? byteCount : 0;
  handedOver = false;
  return 0;
}

uint8_t* CMP4BufferedSample::HandOverData() {
  if (!data) return nullptr;
  uint8_t* block = data;
  data = nullptr;
  handedOver = true;
  return block;
}

uint8_t* CMP4BufferedSample::DetachData() {
  uint8_t* block = data;
  data = nullptr;
  size = 0;
  handedOver = false;
  return block;
}

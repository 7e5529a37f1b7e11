// Base of the small codec configuration boxes that keep their payload as bytes ('d263',
// 'dac3'/'dec3', 'damr'): the payload is read and written unchanged, and beside it the box
// keeps the track rate its entry needs.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4ConfigPayloadAtom : public CMP4BaseAtom {
 public:
  CMP4ConfigPayloadAtom(const MP4TreeContext* context, uint32_t type) : CMP4BaseAtom(context, type) {}

  // The rest of the box becomes the payload.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t GetRate() const { return rate_; }
  void SetRate(uint32_t rate) { rate_ = rate; }

 protected:
  friend int32_t SetConfigPayload(CMP4ConfigPayloadAtom& box, const uint8_t* data, uint32_t length);
  friend uint32_t GetConfigPayload(const CMP4ConfigPayloadAtom& box, const uint8_t** out);

  std::vector<uint8_t> payload_;
  // d263: the media timescale of the frame rate; dac3, dec3 and damr: the sample rate in Hz.
  uint32_t rate_ = 0;
};

// Reads the rest of a box's payload into `bytes`; kNoMemory when it cannot be held.
int32_t ReadRestOfPayload(BoxReader& reader, std::vector<uint8_t>* bytes);

// Replaces the payload with a copy of `length` bytes; kNoMemory for null data or when the copy
// cannot be made.
int32_t SetConfigPayload(CMP4ConfigPayloadAtom& box, const uint8_t* data, uint32_t length);
// The payload's length, with its bytes in `out`; 0 and `out` untouched without a payload.
uint32_t GetConfigPayload(const CMP4ConfigPayloadAtom& box, const uint8_t** out);

}  // namespace mp4box

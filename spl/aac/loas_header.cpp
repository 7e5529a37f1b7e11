#include "spl/aac/loas_header.h"

#include "spl/aac/aac_scanners.h"
#include "spl/aac/latm_bits.h"
#include "spl/bitstream_reader.h"

namespace SPL_AAC {

namespace {

constexpr uint32_t kMinMuxLength = 2;

}  // namespace

void LOASAudioSyncStreamHdr::Reset() {
  BaseHeaderSimple::Reset();
  audioMuxLengthBytes = 0;
  useSameStreamMux = 0;
}

bool LOASAudioSyncStreamHdr::Parse(const uint8_t* data, int32_t size) {
  Reset();
  if (data == nullptr || size < 2) return SetNeedsMoreData();
  if (!IsLoasSync(data)) return SetInvalid();
  if (size < static_cast<int32_t>(kSyncHeaderBytes)) return SetNeedsMoreData();
  audioMuxLengthBytes = static_cast<uint16_t>((data[1] & 0x1F) << 8 | data[2]);
  if (audioMuxLengthBytes < kMinMuxLength) return SetInvalid();
  if (static_cast<uint32_t>(size) < FrameSize()) return SetNeedsMoreData();

  // From here the whole frame is present: running out of bits means a damaged frame.
  SPL::BitstreamReader r(false);
  r.Init(data, FrameSize());
  r.SkipBits(kSyncHeaderBytes * 8);
  useSameStreamMux = static_cast<uint8_t>(r.GetBits(1));
  if (useSameStreamMux == 0 && !streamMuxConfig.Parse(r)) return SetInvalid();
  if (!streamMuxConfig.IsValid()) return SetInvalid();

  const uint32_t frameBits = FrameSize() * 8;
  for (uint32_t i = 0; i < SubFrameCount(); ++i) {
    AACPayloadLengthInfo& info = payloadLengthInfo[i];
    if (!info.Parse(r, streamMuxConfig)) return SetInvalid();
    payloadBitOffset[i] = frameBits - static_cast<uint32_t>(r.BitsLeft());
    if (i + 1 == SubFrameCount()) break;
    // The next subframe's length information follows this subframe's payload.
    if (!info.PayloadBytesKnown()) return SetInvalid();
    SkipBitsLong(r, info.PayloadBytes() * 8);
    if (r.IsOverrun()) return SetInvalid();
  }
  return SetValid();
}

}  // namespace SPL_AAC

#include "spl/aac/payload_length_info.h"

namespace SPL_AAC {

namespace {

// frameLengthType 1 payloads are frameLength + 20 bytes long.
constexpr uint32_t kFixedFrameLengthOffset = 20;

}  // namespace

void AACPayloadLengthInfo::Reset() {
  BaseHeaderSimple::Reset();
  payloadBytes = 0;
  payloadBytesKnown = true;
}

bool AACPayloadLengthInfo::Parse(SPL::BitstreamReader& r, const AACLATMStreamMuxConfig& config) {
  Reset();
  if (config.allStreamsSameTimeFraming != 0) {
    for (uint32_t prog = 0; prog <= config.numProgram; ++prog) {
      for (uint32_t lay = 0; lay <= config.numLayer[prog]; ++lay) {
        if (!ReadStreamLength(r, config, config.streamID[prog][lay], false)) return false;
      }
    }
  } else {
    const uint32_t numChunk = r.GetBits(4);
    for (uint32_t chunk = 0; chunk <= numChunk && !r.IsOverrun(); ++chunk) {
      const uint32_t streamIndx = r.GetBits(4);
      if (streamIndx >= config.StreamCount()) return r.IsOverrun() ? SetNeedsMoreData() : SetInvalid();
      progCIndx[chunk] = config.progSIndx[streamIndx];
      layCIndx[chunk] = config.laySIndx[streamIndx];
      if (!ReadStreamLength(r, config, config.streamID[progCIndx[chunk]][layCIndx[chunk]], true)) return false;
    }
  }
  if (r.IsOverrun()) return SetNeedsMoreData();
  if (payloadBytesKnown && payloadBytes > static_cast<uint32_t>(r.BitsLeft()) / 8) return SetInvalid();
  return SetValid();
}

bool AACPayloadLengthInfo::ReadStreamLength(SPL::BitstreamReader& r, const AACLATMStreamMuxConfig& config,
                                            uint32_t stream, bool withAuEndFlag) {
  switch (config.frameLengthType[stream]) {
    case 0: {
      // Bounded by the bytes left while it is summed, so a long run of 255s cannot wrap.
      uint32_t length = 0;
      uint32_t value = 255;
      while (value == 255 && !r.IsOverrun()) {
        value = r.GetBits(8);
        length += value;
        if (payloadBytes + length > static_cast<uint32_t>(r.BitsLeft()) / 8) {
          return r.IsOverrun() ? SetNeedsMoreData() : SetInvalid();
        }
      }
      MuxSlotLengthBytes[stream] = static_cast<uint16_t>(length);
      payloadBytes += length;
      if (withAuEndFlag) AuEndFlag[stream] = static_cast<uint8_t>(r.GetBits(1));
      break;
    }
    case 1:
      payloadBytes += config.frameLength[stream] + kFixedFrameLengthOffset;
      break;
    case 3:
    case 5:
    case 7:
      MuxSlotLengthCoded[stream] = static_cast<uint8_t>(r.GetBits(2));
      payloadBytesKnown = false;
      break;
    default:
      payloadBytesKnown = false;
      break;
  }
  return true;
}

}  // namespace SPL_AAC

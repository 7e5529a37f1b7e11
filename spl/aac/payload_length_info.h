// LATM PayloadLengthInfo of ISO/IEC 14496-3: the length of each stream's payload in one
// subframe of an AudioMuxElement.
#pragma once

#include <cstdint>

#include "spl/aac/stream_mux_config.h"
#include "spl/bitstream_reader.h"
#include "spl/header_base.h"

namespace SPL_AAC {

class AACPayloadLengthInfo : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxStreams = AACLATMStreamMuxConfig::kMaxStreams;
  static constexpr uint32_t kMaxChunks = 16;

  // The reader covers the rest of the AudioMuxElement only: payloads that do not fit in the
  // bits left after this length information make it invalid.
  virtual bool Parse(SPL::BitstreamReader& r, const AACLATMStreamMuxConfig& config);
  void Reset() override;

  // Bytes of the PayloadMux that follows, when every stream's payload length is known in
  // bytes (frameLengthType 0 or 1).
  bool PayloadBytesKnown() const { return payloadBytesKnown; }
  uint32_t PayloadBytes() const { return payloadBytes; }

  uint16_t MuxSlotLengthBytes[kMaxStreams] = {};
  uint8_t MuxSlotLengthCoded[kMaxStreams] = {};
  uint8_t AuEndFlag[kMaxStreams] = {};
  uint8_t progCIndx[kMaxChunks] = {};
  uint8_t layCIndx[kMaxChunks] = {};

 private:
  // The length fields of one stream; false for a payload longer than the bits left.
  bool ReadStreamLength(SPL::BitstreamReader& r, const AACLATMStreamMuxConfig& config, uint32_t stream,
                        bool withAuEndFlag);

  uint32_t payloadBytes = 0;
  bool payloadBytesKnown = true;
};

}  // namespace SPL_AAC

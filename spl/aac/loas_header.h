// LOAS AudioSyncStream frame: the 3-byte sync header and the AudioMuxElement it carries (the
// StreamMuxConfig and each subframe's PayloadLengthInfo). About 200 KB: create it once on the
// heap and pass every frame of a stream through it, since a frame with useSameStreamMux 1 uses
// the configuration of an earlier frame.
#pragma once

#include <cstdint>

#include "spl/aac/payload_length_info.h"
#include "spl/aac/stream_mux_config.h"
#include "spl/header_base.h"

namespace SPL_AAC {

class LOASAudioSyncStreamHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kSyncHeaderBytes = 3;
  static constexpr uint32_t kMaxSubFrames = 128;

  // Needs more data only while the frame (3 + audioMuxLengthBytes bytes) is not complete;
  // a complete frame whose fields run past its end is invalid.
  virtual bool Parse(const uint8_t* data, int32_t size);
  // Clears the state of the last frame; the stored configuration stays.
  void Reset() override;

  uint32_t FrameSize() const { return kSyncHeaderBytes + audioMuxLengthBytes; }
  uint32_t SubFrameCount() const { return streamMuxConfig.numSubFrames + 1u; }

  uint16_t audioMuxLengthBytes = 0;
  AACLATMStreamMuxConfig streamMuxConfig;
  AACPayloadLengthInfo payloadLengthInfo[kMaxSubFrames];
  // Bit position of each subframe's PayloadMux from the frame's first byte.
  uint32_t payloadBitOffset[kMaxSubFrames] = {};
  uint8_t useSameStreamMux = 0;
};

}  // namespace SPL_AAC

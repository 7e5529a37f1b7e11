#include "spl/aac/stream_mux_config.h"

#include <cstring>

#include "spl/aac/latm_bits.h"

namespace SPL_AAC {

namespace {

bool IsCelpOrHvxcCore(uint8_t type) { return type == 8 || type == 24; }

}  // namespace

void AACLATMStreamMuxConfig::Reset() {
  BaseHeaderSimple::Reset();
  audioMuxVersion = 0;
  audioMuxVersionA = 0;
  numSubFrames = 0;
  numProgram = 0;
  allStreamsSameTimeFraming = 0;
  streamCount = 0;
}

bool AACLATMStreamMuxConfig::Parse(SPL::BitstreamReader& r) {
  Reset();
  audioMuxVersion = static_cast<uint8_t>(r.GetBits(1));
  audioMuxVersionA = audioMuxVersion == 1 ? static_cast<uint8_t>(r.GetBits(1)) : 0;
  if (r.IsOverrun()) return SetNeedsMoreData();
  if (audioMuxVersionA != 0) return SetInvalid();
  if (audioMuxVersion == 1) LatmGetValue(r);  // taraBufferFullness
  allStreamsSameTimeFraming = static_cast<uint8_t>(r.GetBits(1));
  numSubFrames = static_cast<uint8_t>(r.GetBits(6));
  numProgram = static_cast<uint8_t>(r.GetBits(4));
  for (uint32_t prog = 0; prog <= numProgram && !r.IsOverrun(); ++prog) {
    numLayer[prog] = static_cast<uint8_t>(r.GetBits(3));
    for (uint32_t lay = 0; lay <= numLayer[prog] && !r.IsOverrun(); ++lay) {
      const uint32_t stream = streamCount++;
      progSIndx[stream] = static_cast<uint8_t>(prog);
      laySIndx[stream] = static_cast<uint8_t>(lay);
      streamID[prog][lay] = static_cast<uint8_t>(stream);
      const bool useSameConfig = (prog != 0 || lay != 0) && r.GetBits(1) != 0;
      if (useSameConfig) {
        config[stream] = config[stream - 1];
        configBits[stream] = configBits[stream - 1];
        std::memcpy(configBytes[stream], configBytes[stream - 1], kMaxConfigBytes);
      } else if (!ReadConfig(r, stream)) {
        return false;
      }
      if (!ReadFrameLengthType(r, stream, lay)) return false;
    }
  }
  SkipOtherData(r);
  if (r.GetBits(1) != 0) r.SkipBits(8);  // crcCheckPresent: crcCheckSum
  return r.IsOverrun() ? SetNeedsMoreData() : SetValid();
}

// Parses the stream's AudioSpecificConfig and keeps its bits: ascLen bits with audioMuxVersion
// 1, else the bits the configuration used.
bool AACLATMStreamMuxConfig::ReadConfig(SPL::BitstreamReader& r, uint32_t stream) {
  const uint32_t ascLen = audioMuxVersion == 1 ? LatmGetValue(r) : 0;
  SPL::BitstreamReader start = r;
  if (!config[stream].Parse(r)) return config[stream].NeedsMoreData() ? SetNeedsMoreData() : SetInvalid();
  const uint32_t used = static_cast<uint32_t>(start.BitsLeft() - r.BitsLeft());
  uint32_t bits = used;
  if (audioMuxVersion == 1) {
    if (ascLen < used) return SetInvalid();  // the configuration ran past its own length
    SkipBitsLong(r, ascLen - used);
    bits = ascLen;
  }
  if (r.IsOverrun()) return SetNeedsMoreData();
  if (bits > kMaxConfigBytes * 8) return SetInvalid();
  configBits[stream] = static_cast<uint16_t>(bits);
  uint8_t* out = configBytes[stream];
  std::memset(out, 0, kMaxConfigBytes);
  for (uint32_t i = 0; i < bits / 8; ++i) out[i] = static_cast<uint8_t>(start.GetBits(8));
  if (bits % 8 != 0) out[bits / 8] = static_cast<uint8_t>(start.GetBits(bits % 8) << (8 - bits % 8));
  return true;
}

bool AACLATMStreamMuxConfig::ReadFrameLengthType(SPL::BitstreamReader& r, uint32_t stream, uint32_t layer) {
  frameLengthType[stream] = static_cast<uint8_t>(r.GetBits(3));
  switch (frameLengthType[stream]) {
    case 0:
      r.SkipBits(8);  // latmBufferFullness
      if (allStreamsSameTimeFraming == 0 && layer > 0 &&
          (config[stream].audioObjectType == 6 || config[stream].audioObjectType == 20) &&
          IsCelpOrHvxcCore(config[stream - 1].audioObjectType)) {
        r.SkipBits(6);  // coreFrameOffset
      }
      break;
    case 1:
      frameLength[stream] = static_cast<uint16_t>(r.GetBits(9));
      break;
    case 2:
      return SetInvalid();
    case 3:
    case 4:
    case 5:
      r.SkipBits(6);  // CELPframeLengthTableIndex
      break;
    default:
      r.SkipBits(1);  // HVXCframeLengthTableIndex
      break;
  }
  return true;
}

void AACLATMStreamMuxConfig::SkipOtherData(SPL::BitstreamReader& r) const {
  if (r.GetBits(1) == 0) return;  // otherDataPresent
  if (audioMuxVersion == 1) {
    LatmGetValue(r);  // otherDataLenBits
    return;
  }
  uint32_t escape = 1;
  while (escape != 0 && !r.IsOverrun()) {
    escape = r.GetBits(1);
    r.SkipBits(8);
  }
}

}  // namespace SPL_AAC

// The 'dac3' and 'dec3' boxes of 'ac-3' and 'ec-3' sample entries: the AC-3 or E-AC-3 stream's
// coding parameters, built from the sync frames of one sample.
#pragma once

#include <cstdint>

#include "boxes/sample_entries/config_payload_atom.h"

namespace mp4box {

class CAC3SpecificBoxAtom : public CMP4ConfigPayloadAtom {
 public:
  explicit CAC3SpecificBoxAtom(const MP4TreeContext* context) : CMP4ConfigPayloadAtom(context, FourCC("dac3")) {}

  // Reads the sync frames at the start of `data`: an AC-3 frame gives a 'dac3' box; an E-AC-3
  // frame gives a 'dec3' box that also declares the frames following it in the same sample
  // (dependent substreams and further independent ones) and sums their data rates. kInvalid
  // when no sync frame parses at the start, kNoMemory when the payload cannot be kept.
  int32_t BuildFromSyncFrames(const uint8_t* data, uint32_t length);

  uint16_t GetChannelCount() const { return channelCount_; }

 private:
  uint16_t channelCount_ = 2;
};

}  // namespace mp4box

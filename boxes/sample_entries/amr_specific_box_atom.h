// The 'damr' box of 'samr' and 'sawb' sample entries (the AMR configuration): the AMR
// input's configuration bytes, passed through unchanged.
#pragma once

#include "boxes/sample_entries/config_payload_atom.h"

namespace mp4box {

// Bytes of an AMR configuration: vendor, decoder_version, mode_set, mode_change_period,
// frames_per_sample.
constexpr uint32_t kAmrConfigurationBytes = 9;

class CAMRSpecificBoxAtom : public CMP4ConfigPayloadAtom {
 public:
  explicit CAMRSpecificBoxAtom(const MP4TreeContext* context) : CMP4ConfigPayloadAtom(context, FourCC("damr")) {}
};

}  // namespace mp4box

// The DecoderSpecificInfo descriptor (tag 0x05) of ISO/IEC 14496-1 and the two decoder
// configurations it is read as: an MPEG-4 AudioSpecificConfig or an AVC decoder configuration
// record of ISO/IEC 14496-15. Any other body is kept as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/bitstream_writer.h"

namespace SPL_MPEG4 {

// An AudioSpecificConfig: the header fields are read by the AAC configuration reader, the
// body is kept whole and written back as it was.
class MPEG4ConfigAudioSpecific {
 public:
  // False (and not set) when the body is not an AudioSpecificConfig the reader accepts.
  bool Parse(const uint8_t* data, uint32_t size);
  bool Write(SPL::BitstreamWriter& writer) const;
  void Clear() { *this = MPEG4ConfigAudioSpecific(); }

  bool set = false;
  uint8_t audioObjectType = 0;
  uint8_t samplingFrequencyIndex = 0;
  uint32_t samplingFrequency = 0;  // Hz
  uint8_t channelConfiguration = 0;
  std::vector<uint8_t> bytes;  // the whole body
};

// An AVCDecoderConfigurationRecord; every parameter set is kept, and the bytes after the
// picture parameter sets (the profile extension of the high profiles) too, so that Write
// gives back the bytes Parse was given.
class MPEG4ConfigAVCSpecific {
 public:
  // False (and not set) for a record that is cut short or whose reserved bits are not all 1.
  bool Parse(const uint8_t* data, uint32_t size);
  // False for counts or lengths the record cannot hold, or when the writer overflows.
  bool Write(SPL::BitstreamWriter& writer) const;
  void Clear() { *this = MPEG4ConfigAVCSpecific(); }

  bool set = false;
  uint8_t configurationVersion = 0;
  uint8_t AVCProfileIndication = 0;
  uint8_t profile_compatibility = 0;
  uint8_t AVCLevelIndication = 0;
  uint8_t lengthSizeMinusOne = 0;
  std::vector<std::vector<uint8_t>> sequenceParameterSets;  // at most 31
  std::vector<std::vector<uint8_t>> pictureParameterSets;   // at most 255
  std::vector<uint8_t> extension;  // bytes after the picture parameter sets
};

class MPEG4DescriptorDecoderSpecificInfo {
 public:
  static constexpr uint8_t kTag = 0x05;

  // Reads the descriptor at data; consumed = tag, size field and body. The body is read as
  // an audio configuration for objectTypeIndication 0x40 with streamType 5, as an AVC
  // configuration for 0x21 with streamType 4, and kept raw otherwise (or when it does not
  // read as the configuration it should be).
  bool Read(const uint8_t* data, uint32_t size, uint32_t& consumed, uint8_t objectTypeIndication,
            uint8_t streamType);
  // Sets the body directly, as Read does with the body of a descriptor.
  void SetBody(const uint8_t* body, uint32_t size, uint8_t objectTypeIndication, uint8_t streamType);
  bool Write(SPL::BitstreamWriter& writer) const;
  void Clear() { *this = MPEG4DescriptorDecoderSpecificInfo(); }
  bool IsSet() const { return set; }

  MPEG4ConfigAudioSpecific audio;
  MPEG4ConfigAVCSpecific avc;
  std::vector<uint8_t> raw;
  bool set = false;
};

}  // namespace SPL_MPEG4

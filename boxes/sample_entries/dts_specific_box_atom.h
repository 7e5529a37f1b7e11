// The 'ddts' box of DTS sample entries (the DTS configuration): the fields
// are written from the members; a box read from a file keeps its payload and the fields read
// from it.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace SPL_DTS {
class DTSHDFrame;
}

namespace mp4box {

// What a parsed DTS frame gives a sample entry and its 'ddts' box.
struct DtsSpecificInfo {
  uint32_t entryType = 0;  // 'dtsc', 'dtsh', 'dtsl' or 'dtse'; "dts" and 0 for an unknown kind
  uint32_t samplingFrequency = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
  uint8_t pcmSampleDepth = 0;
  uint8_t frameDuration = 0;
  uint8_t streamConstruction = 0;
  uint8_t coreLfePresent = 0;
  uint8_t coreLayout = 0;
  uint16_t coreSize = 0;
  uint8_t stereoDownmix = 0;
  uint8_t representationType = 0;
  uint16_t channelLayout = 0;
  uint16_t channelCount = 0;
  uint32_t maxSampleRate = 0;
};

class CDTSSpecificBoxAtom : public CMP4BaseAtom {
 public:
  // DTSSamplingFrequency to ChannelLayout and the final flags byte.
  static constexpr uint32_t kFieldBytes = 20;

  explicit CDTSSpecificBoxAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("ddts")) {}

  // Keeps the payload and reads the fields up to ChannelLayout from it.
  int32_t Read(CMP4BaseStream& stream) override;
  // Writes the payload as read, or else the fields (kFieldBytes).
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Fills the fields from one whole DTS frame (core, DTS-HD, or both). -29 for no data, -120
  // for bytes that hold no parsable frame; the fields are then zero.
  int32_t BuildDTSConfig(const uint8_t* data, uint32_t length);
  // The entry values of a parsed frame; returns the entry type.
  static uint32_t BuildDtsSampleEntry(DtsSpecificInfo& info, const SPL_DTS::DTSHDFrame& frame);

  uint32_t dtsSamplingFrequency = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
  uint8_t pcmSampleDepth = 0;
  uint8_t frameDuration = 0;  // 2-bit code: 512, 1024, 2048 or 4096 samples
  uint8_t streamConstruction = 0;
  uint8_t coreLfePresent = 0;
  uint8_t coreLayout = 0;
  uint16_t coreSize = 0;
  uint8_t stereoDownmix = 0;
  uint8_t representationType = 0;
  uint16_t channelLayout = 0;
  uint32_t payloadLength = kFieldBytes;
  std::vector<uint8_t> payload;  // as read; empty for a built box
  uint32_t sampleRate = 0;
  uint16_t channelCount = 0;
  uint32_t maxSampleRate = 0;
  uint32_t entryType = 0;  // of the frame BuildDTSConfig was given; 0 without one

 private:
  // Calls visit(field, bits) for each field from DTSSamplingFrequency to ChannelLayout.
  template <class Visit>
  void VisitFields(Visit&& visit) {
    visit(dtsSamplingFrequency, 32);
    visit(maxBitrate, 32);
    visit(avgBitrate, 32);
    visit(pcmSampleDepth, 8);
    visit(frameDuration, 2);
    visit(streamConstruction, 5);
    visit(coreLfePresent, 1);
    visit(coreLayout, 6);
    visit(coreSize, 14);
    visit(stereoDownmix, 1);
    visit(representationType, 3);
    visit(channelLayout, 16);
  }
};

}  // namespace mp4box

// The sample description box 'stsd': the track's sample entry records and their fixed fields
// as written for video and sound tracks. The sample entry builder fills it; track set-up and
// the movie operations adjust the first entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "boxes/base_atom.h"

namespace mp4box {

// One sample entry as held in memory (zero-filled when created).
struct SampleEntryRecord {
  uint32_t size;  // entry size including its 8-byte header
  uint32_t type;  // entry four-character code
  uint16_t dataReferenceIndex;
  uint16_t version;
  uint16_t revisionLevel;
  uint32_t vendor;
  float rate;          // sound: sample rate in Hz; video: frames per 1000 s
  uint32_t timescale;  // media timescale derived from the rate
  uint32_t temporalQuality;
  uint32_t spatialQuality;
  uint16_t width;
  uint16_t height;
  float horizResolution;
  float vertResolution;
  uint32_t dataSize;
  uint16_t frameCount;
  uint8_t compressorName[32];  // length byte, text, zero padding
  uint16_t depth;
  int16_t colorTableId;
  uint16_t channelCount;
  uint16_t sampleSize;
  int16_t compressionId;
  uint16_t packetSize;
  uint32_t samplesPerPacket;
  uint32_t bytesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t bytesPerSample;
  uint32_t sizeOfStructOnly;
  uint64_t audioSampleRate;
  uint32_t numAudioChannels;
  uint32_t constBitsPerChannel;
  uint32_t formatSpecificFlags;
  uint32_t constBytesPerAudioPacket;
  uint32_t constLPCMFramesPerAudioPacket;
  uint8_t littleEndian;
  int32_t displayRect[4];
  uint16_t profile;
  uint16_t level;
  uint16_t aspectRatioIdc;  // non-zero: a pixel aspect ratio is signalled
  uint8_t nalLengthSizeMinusOne;
  uint8_t objectTypeIndication;
  uint8_t streamType;
  uint16_t hSpacing;
  uint16_t vSpacing;
  uint32_t bufferSizeDB;
  uint32_t maxBitrate;
  uint32_t avgBitrate;
  uint32_t timecodeFlags;
  uint32_t frameDuration;
  uint8_t numberOfFrames;
};

class CMP4SampleDescriptionAtom : public CMP4FullAtom {
 public:
  explicit CMP4SampleDescriptionAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("stsd")) {}
  // Keeps the payload as read; a description read this way is written back unchanged.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Appends a copy of `record`; kNoMemory when it cannot be kept.
  int32_t AddEntry(const SampleEntryRecord& record);
  // Entry `n`, counted from 1; null for 0 or past the last entry.
  SampleEntryRecord* GetEntry(uint32_t n) const;
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  // The kind of track the entries are written for: 'vide', 'soun', ...
  void SetMediaKind(uint32_t kind) { mediaKind_ = kind; }
  uint32_t GetMediaKind() const { return mediaKind_; }
  void SetFirstEntryRate(uint32_t rate);
  void SetFirstEntrySize(uint16_t width, uint16_t height);
  // The rate the codec configuration reports; 0 without a configuration box.
  uint32_t GetMediaRate() const { return 0; }
  void SetBitrates(uint32_t average, uint32_t maximum);

 private:
  uint64_t EntryPayloadSize() const;

  uint32_t mediaKind_ = 0;
  std::vector<std::unique_ptr<SampleEntryRecord>> entries_;
  std::vector<uint8_t> rawPayload_;  // what Read found after the full-box header
};

}  // namespace mp4box

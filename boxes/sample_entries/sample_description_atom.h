// The sample description box 'stsd': the track's sample entry records, the codec configuration
// box of the entry ('esds', 'avcC', 'jp2h' or a codec's own box), an optional protection scheme box and one further box.
// The sample entry builder fills it with one entry; track set-up and the movie operations
// adjust the first entry. A description read from a file keeps its payload, is written back
// unchanged and is parsed into entry records on request (ReadEntries).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boxes/core/base_atom.h"
#include "boxes/sample_entries/avc_config_atom.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "boxes/sample_entries/mj2_specific_box_atom.h"

namespace mp4box {

class CProtectionSchemeInfoAtom;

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
  uint64_t audioSampleRate;  // the bits of an IEEE 754 double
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

// Entry types the read path keeps.
bool IsKnownSampleEntryType(uint32_t type);
// Entry types of uncompressed samples.
bool IsPcmSampleEntryType(uint32_t type);

class CMP4SampleDescriptionAtom : public CMP4FullAtom {
 public:
  // What the sample entry builder sets as one: the kind of track the entry is written for
  // ('vide', 'soun', 'tmcd', 'sthd', 'odsm', 'sdsm'), its type, its configuration box and the
  // texts of an XML subtitle entry.
  struct Configuration {
    uint32_t mediaKind = 0;
    uint32_t entryType = 0;
    std::unique_ptr<CMP4ESDAtom> esds;
    std::unique_ptr<CH264SpecificBoxAtom> avcC;
    std::unique_ptr<CMJ2SpecificBoxAtom> jp2h;
    // The configuration box of an entry without esds, avcC and jp2h: 'd263', 'dac3', 'dec3',
    // 'damr' or 'ddts'.
    std::unique_ptr<CMP4BaseAtom> codecBox;
    uint32_t subtitleKind = 3;  // kinds 1 and 2 list "image/png" as an auxiliary MIME type
    std::string xmlNamespace;
    std::string xmlSchemaLocation;
  };

  explicit CMP4SampleDescriptionAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("stsd")) {}
  // Keeps the payload as read; a description read this way is written back unchanged.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  // Also sets the size of a built entry: everything after the entry count.
  int32_t CalculateSize() override;

  // Parses the payload kept by Read into entry records for a track of `handlerType` ('vide',
  // 'soun', 'subt', 'tmcd'); kUnhandledChild for another handler or an unknown sound version,
  // kNothingToDo for an entry longer than the payload.
  int32_t ReadEntries(uint32_t handlerType);

  // Appends a copy of `record`; kNoMemory when it cannot be kept.
  int32_t AddEntry(const SampleEntryRecord& record);
  // Makes `record` the only entry and sizes the box; the earlier entries stay on failure.
  int32_t ReplaceEntries(const SampleEntryRecord& record);
  // Entry `n`, counted from 1; null for 0 or past the last entry.
  SampleEntryRecord* GetEntry(uint32_t n) const;
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }

  // Installs a configuration and returns the one held before.
  Configuration SwapConfiguration(Configuration configuration);
  void SetMediaKind(uint32_t kind) { configuration_.mediaKind = kind; }
  uint32_t GetMediaKind() const { return configuration_.mediaKind; }
  uint32_t GetEntryType() const { return configuration_.entryType; }
  const CMP4ESDAtom* GetEsds() const { return configuration_.esds.get(); }
  CH264SpecificBoxAtom* GetAvcConfig() const { return configuration_.avcC.get(); }
  CMJ2SpecificBoxAtom* GetJp2Header() const { return configuration_.jp2h.get(); }
  const CMP4BaseAtom* GetCodecBox() const { return configuration_.codecBox.get(); }
  // Written before the configuration box; replaces an earlier one.
  void SetProtectionScheme(std::unique_ptr<CMP4BaseAtom> sinf) { protectionScheme_ = std::move(sinf); }
  // The protection scheme box of an encrypted entry, or null.
  CProtectionSchemeInfoAtom* GetProtectionScheme() const;
  // Written after the configuration box; replaces an earlier one.
  void SetTrailingBox(std::unique_ptr<CMP4BaseAtom> box) { trailingBox_ = std::move(box); }

  // Presets an MPEG-2 video esds takes before its stream headers are examined.
  void SetMpeg2Presets(uint8_t interlaced, uint32_t vbvDelay) {
    mpeg2Interlaced_ = interlaced;
    mpeg2VbvDelay_ = vbvDelay;
  }
  uint8_t GetMpeg2Interlaced() const { return mpeg2Interlaced_; }
  uint32_t GetMpeg2VbvDelay() const { return mpeg2VbvDelay_; }

  void SetFirstEntryRate(uint32_t rate);
  void SetFirstEntrySize(uint16_t width, uint16_t height);
  // The rate the configuration reports: the avcC rate, the esds rate, the jp2h rate, else
  // the first entry's.
  uint32_t GetMediaRate() const;
  // The decoder configuration bytes: the esds decoder specific info or the avcC payload.
  uint32_t GetDecoderConfig(const uint8_t** out) const;
  // The esds buffer size of an object descriptor stream.
  void SetEntryParameter(uint32_t value);
  void SetBitrates(uint32_t average, uint32_t maximum);

 private:
  uint64_t EntryFieldsSize(const SampleEntryRecord& entry) const;
  // The configuration box written for the entry, or null.
  CMP4BaseAtom* WrittenConfiguration() const;
  int32_t ReadEntry(CMP4BaseStream& stream, uint64_t end, SampleEntryRecord& entry);
  int32_t ReadEntryChildren(CMP4BaseStream& stream, uint64_t end, SampleEntryRecord& entry);
  // Makes a read esds the configuration and takes the entry fields it gives.
  void TakeEsds(std::unique_ptr<CMP4ESDAtom> esds, SampleEntryRecord& entry);
  int32_t ReadEntryList(CMP4BaseStream& stream, std::vector<std::unique_ptr<SampleEntryRecord>>* kept);

  Configuration configuration_;
  std::unique_ptr<CMP4BaseAtom> protectionScheme_;
  std::unique_ptr<CMP4BaseAtom> trailingBox_;
  uint8_t mpeg2Interlaced_ = 0;
  uint32_t mpeg2VbvDelay_ = 0;
  std::vector<std::unique_ptr<SampleEntryRecord>> entries_;
  std::vector<uint8_t> rawPayload_;  // what Read found after the full-box header
};

}  // namespace mp4box

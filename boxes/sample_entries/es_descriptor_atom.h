// The 'esds' box of MPEG-4 style sample entries ('mp4v', 'mp4a', 'mp4s'): an ES_Descriptor with
// its DecoderConfigDescriptor, DecoderSpecificInfo and SLConfigDescriptor (ISO/IEC 14496-1
// §7.2.6), written field by field, and the stream properties the sample entry needs beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

// objectTypeIndication of MPEG-2 video (Main profile) and of MPEG-1 video.
constexpr uint8_t kMpeg2VideoObjectType = 0x61;
constexpr uint8_t kMpeg1VideoObjectType = 0x6A;

// Stream properties kept beside the descriptor.
struct EsStreamProperties {
  uint8_t profile = 0;  // MPEG-2 profile, or MPEG-4 visual profile_and_level_indication
  uint8_t level = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t hSpacing = 0;
  uint16_t vSpacing = 0;
  uint8_t interlaced = 0;
  uint32_t rate = 0;          // audio: Hz; video: frames per 1000 s
  uint32_t channelCount = 0;
  uint32_t sampleSize = 0;
  uint32_t aacMarker = 0;     // 1 for AAC tracks
  uint32_t vbvDelay = 0;      // MPEG-2 vbv_delay used when no picture header is found
};

class CMP4ESDAtom : public CMP4FullAtom {
 public:
  explicit CMP4ESDAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("esds")) {}

  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // The decoder specific info; 0 and `out` untouched without bytes.
  uint32_t GetDecoderSpecificInfo(const uint8_t** out) const;
  // Replaces the decoder specific info with a copy of `length` bytes.
  int32_t SetDecoderSpecificInfo(const uint8_t* data, uint32_t length);
  // Takes sampling rate and channel count from an AudioSpecificConfig held as the decoder
  // specific info.
  int32_t FillFromAudioSpecificConfig();
  // Takes picture size, sample aspect, rate, profile, level, buffer size and bit rates from
  // MPEG-1/2 video headers held as the decoder specific info (nothing without bytes). A
  // stream without a sequence extension is MPEG-1 and gets object type 0x6A. -27 when
  // neither a sequence header nor an extension is found.
  int32_t FillFromMpeg2Video();
  // Takes profile and level, picture size, aspect, interlacing and rate from the MPEG-4
  // visual headers held as the decoder specific info; -60 when it holds neither a visual
  // object sequence start nor a video object layer.
  int32_t FillFromVol();
  // Keeps the first MPEG audio frame of the decoder specific info as the info (as many of its
  // bytes as are there) and takes channels, rate and frame length from its header.
  // kNothingToDo without bytes, -27 when no frame header is found.
  int32_t FillFromMpegAudio();

  uint32_t GetHandlerType() const { return handlerType_; }
  void SetHandlerType(uint32_t handler) { handlerType_ = handler; }
  uint8_t GetObjectTypeIndication() const { return objectTypeIndication_; }
  void SetObjectTypeIndication(uint8_t oti) { objectTypeIndication_ = oti; }
  // streamType of ISO/IEC 14496-1 Table 6: as read, or the one written for the handler.
  uint8_t GetStreamType() const;
  uint16_t GetEsId() const { return esId_; }
  uint32_t GetBufferSizeDB() const { return bufferSizeDB_; }
  void SetBufferSizeDB(uint32_t size) { bufferSizeDB_ = size; }
  uint32_t GetMaxBitrate() const { return maxBitrate_; }
  void SetMaxBitrate(uint32_t rate) { maxBitrate_ = rate; }
  uint32_t GetAvgBitrate() const { return avgBitrate_; }
  // The SLConfigDescriptor's predefined value as read (2, the one files use, is written).
  uint8_t GetSLPredefined() const { return slPredefined_; }
  void SetAvgBitrate(uint32_t rate) { avgBitrate_ = rate; }

  EsStreamProperties& Properties() { return properties_; }
  const EsStreamProperties& Properties() const { return properties_; }

 private:
  // Sony PCM files carry the short form: no decoder specific info, one-byte lengths.
  bool Compact() const { return Settings().bIsSonyPcm != 0; }
  int32_t ReadDescriptors(BoxReader& reader);

  uint32_t handlerType_ = 0;  // 'vide', 'soun', 'odsm' or 'sdsm'
  uint16_t esId_ = 0;
  uint8_t objectTypeIndication_ = 0;
  uint8_t streamType_ = 0;  // as read; 0 for a built box
  uint32_t bufferSizeDB_ = 0;
  uint32_t maxBitrate_ = 0;
  uint32_t avgBitrate_ = 0;
  uint8_t slPredefined_ = 2;
  std::vector<uint8_t> decoderSpecificInfo_;
  EsStreamProperties properties_;
};

// Fills a new esds from a stream header: `header` (may be null) becomes the decoder specific
// info; an 'aac ' sound header is an AudioSpecificConfig whose rate and channels are taken,
// an MPEG audio one (object types 0x69, 0x6B) holds the stream's first frame.
int32_t BuildESDFromHeader(CMP4ESDAtom& esds, const uint8_t* header, uint32_t length, uint32_t handlerType,
                           uint8_t objectType, uint32_t codecHint);

}  // namespace mp4box

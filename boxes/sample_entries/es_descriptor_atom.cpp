/*
 * Turns the nested descriptors of an esds box into members and back, and derives stream properties
 * from the decoder specific info. BuildESDFromHeader fills a new box: it sets handler and object
 * type, copies the stream header in, then picks the fill method that parses it. Read parses the
 * descriptors first and then may run a fill method on the info it found. CalculateSize and Write
 * have to agree on the layout, compact or full, which the settings choose. Write takes the stream
 * type and defaults from the handler type, which Read does not set.
 */
#include "boxes/sample_entries/es_descriptor_atom.h"

#include <algorithm>
#include <cstring>

#include "boxes/core/safe_vector.h"
#include "boxes/sample_entries/audio_config_reader.h"
#include "spl/mpeg_audio/mpeg_audio_header.h"
#include "spl/sync_scanners.h"

namespace mp4box {

namespace {

constexpr uint8_t kEsDescrTag = 0x03;
constexpr uint8_t kDecoderConfigDescrTag = 0x04;
constexpr uint8_t kDecSpecificInfoTag = 0x05;
constexpr uint8_t kSLConfigDescrTag = 0x06;

// 3 bytes of ES id and flags, 5 of config tag and size, 18 of config body, 3 of
// SLConfigDescriptor: 29. The 18 are 13 fixed bytes plus the tag and four size bytes of the
// decoder specific info.
constexpr uint32_t kFullEsLength = 29;      // ES_Descriptor body without the decoder specific info
constexpr uint32_t kFullConfigLength = 18;  // DecoderConfigDescriptor body without it
// One-byte sizes and no decoder specific info: 3 + 2 + 13 + 3 = 21.
constexpr uint8_t kCompactEsLength = 21;
constexpr uint8_t kCompactConfigLength = 13;
constexpr uint32_t kMaxExpandableSize = (1u << 28) - 1;  // four 7-bit groups
constexpr uint32_t kMinEsLength = 20;

// What the descriptor says for each handler (ISO/IEC 14496-1 Table 6 stream types).
struct HandlerValues {
  uint32_t handler;
  uint8_t streamType;
  uint32_t defaultBitrate;  // 0: bit rates are written as held
};
constexpr HandlerValues kHandlerValues[] = {
    {FourCC("vide"), 4, 192000},
    {FourCC("soun"), 5, 128000},
    {FourCC("odsm"), 1, 0},
    {FourCC("sdsm"), 3, 0},
};

// Null for a handler outside the table; callers then use stream type 0 and no default bit rates.
const HandlerValues* ValuesOf(uint32_t handler) {
  for (const HandlerValues& values : kHandlerValues) {
    if (values.handler == handler) return &values;
  }
  return nullptr;
}

// Descriptor sizes are written in the four-byte form of ISO/IEC 14496-1 §8.3.3.
void WriteExpandableSize(BoxWriter& writer, uint32_t size) {
  writer.U8(static_cast<uint8_t>(0x80 | ((size >> 21) & 0x7F)));
  writer.U8(static_cast<uint8_t>(0x80 | ((size >> 14) & 0x7F)));
  writer.U8(static_cast<uint8_t>(0x80 | ((size >> 7) & 0x7F)));
  writer.U8(static_cast<uint8_t>(size & 0x7F));
}

// Stops after the first byte with a clear top bit, so it takes the one-byte form as well as the
// padded one: 15 and 80 80 80 15 both give 21. Four bytes are the limit, which keeps the result
// within 28 bits.
uint32_t ReadExpandableSize(BoxReader& reader) {
  uint32_t size = 0;
  for (int i = 0; i < 4 && reader.Ok(); ++i) {
    uint8_t b = 0;
    reader.U8(b);
    size = size << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return size;
}

bool IsMpegAudioObjectType(uint8_t oti) { return oti == 0x69 || oti == 0x6B; }

bool IsAacObjectType(uint8_t oti) { return oti == 0x40 || oti == 0x66 || oti == 0x67 || oti == 0x68; }

constexpr uint8_t kMpeg4VisualObjectType = 0x20;

// MPEG-4 visual decoder specific info that holds stream headers: at least a start code, and
// not one of the markers (01 00 00 00, or 00 00 00 01) with which hosts flag other bytes.
bool HoldsVisualHeaders(const uint8_t* dsi, size_t size) {
  if (size < 4) return false;
  const uint32_t first = uint32_t{dsi[0]} << 24 | uint32_t{dsi[1]} << 16 | uint32_t{dsi[2]} << 8 | dsi[3];
  return first != 0x01000000 && first != 0x00000001;
}

}  // namespace

// A type that was read wins over the one implied by the handler; 0 means neither is known.
uint8_t CMP4ESDAtom::GetStreamType() const {
  if (streamType_ != 0) return streamType_;
  const HandlerValues* values = ValuesOf(handlerType_);
  return values != nullptr ? values->streamType : 0;
}

// The pointer refers to the member's own storage, so it must not be used after the info has been
// replaced or trimmed.
uint32_t CMP4ESDAtom::GetDecoderSpecificInfo(const uint8_t** out) const {
  if (decoderSpecificInfo_.empty()) return 0;
  if (out != nullptr) *out = decoderSpecificInfo_.data();
  return static_cast<uint32_t>(decoderSpecificInfo_.size());
}

// Null data is accepted with length 0, which clears the info. The copy is complete before the
// swap, so kNoMemory leaves the old bytes in place and `data` may even point into them.
int32_t CMP4ESDAtom::SetDecoderSpecificInfo(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length != 0) return kNullArgument;
  std::vector<uint8_t> copy;
  if (TryResize(copy, length) < 0) return kNoMemory;
  if (length != 0) std::memcpy(copy.data(), data, length);
  decoderSpecificInfo_.swap(copy);
  return kOk;
}

int32_t CMP4ESDAtom::FillFromAudioSpecificConfig() {
  AudioSpecificConfigInfo info;
  const int32_t status = ReadAudioSpecificConfig(decoderSpecificInfo_.data(),
                                                 static_cast<uint32_t>(decoderSpecificInfo_.size()), &info);
  if (status < 0) return status;
  properties_.rate = info.sampleRate;
  properties_.channelCount = info.channelCount;
  return kOk;
}

// Tries sync positions until one parses as a frame header, then trims the info to that frame. With
// 1000 bytes, a header at offset 100 and a frame of 417, bytes 100 to 516 remain; a frame of 1044
// would keep the 900 that are there.
int32_t CMP4ESDAtom::FillFromMpegAudio() {
  constexpr int32_t kNoFrameHeader = -27;
  if (decoderSpecificInfo_.empty()) return kNothingToDo;
  const uint64_t size = decoderSpecificInfo_.size();
  SPL_AES::AESParser scanner;
  scanner.SetData(decoderSpecificInfo_.data(), static_cast<uint32_t>(size < UINT32_MAX ? size : UINT32_MAX));
  SPL_AES::AESHdr header;
  const uint8_t* sync = nullptr;
  while ((sync = scanner.FindNextSync()) != nullptr) {
    if (header.Parse(sync, static_cast<int32_t>(std::min<uint64_t>(scanner.RemainingFromSync(), INT32_MAX)))) break;
  }
  if (sync == nullptr) return kNoFrameHeader;
  // The frame may be cut where the configuration ends.
  const uint64_t offset = static_cast<uint64_t>(sync - decoderSpecificInfo_.data());
  const uint64_t kept = std::min<uint64_t>(static_cast<uint64_t>(header.frameSize), size - offset);
  // The tail goes first, because removing the front would shift the bytes that offset + kept
  // counts from.
  decoderSpecificInfo_.erase(decoderSpecificInfo_.begin() + static_cast<std::ptrdiff_t>(offset + kept),
                             decoderSpecificInfo_.end());
  decoderSpecificInfo_.erase(decoderSpecificInfo_.begin(), decoderSpecificInfo_.begin() + static_cast<std::ptrdiff_t>(offset));
  properties_.channelCount = header.Channels();
  properties_.rate = static_cast<uint32_t>(header.sampleRate);
  // The full frame length from the header, even when fewer bytes were kept.
  properties_.sampleSize = static_cast<uint32_t>(header.frameSize);
  return kOk;
}

int32_t CMP4ESDAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  if (Compact()) return AddToSize(2 + kCompactEsLength);
  // The ES_Descriptor's size covers the info plus 29 bytes and has to fit in 28 bits. Write does
  // not repeat this check.
  if (decoderSpecificInfo_.size() > kMaxExpandableSize - kFullEsLength) return kInvalid;
  // One tag and four size bytes stand before the ES_Descriptor body; the compact form above needs
  // two.
  return AddToSize(5 + kFullEsLength + decoderSpecificInfo_.size());
}

// The handler type must be set before this call, since ES id, stream type and defaults hang on it.
// Default bit rates are stored in the members, so the getters return them afterwards.
int32_t CMP4ESDAtom::Write(CMP4BaseStream& stream) {
  const mp4_box_settings& settings = Settings();
  const bool compact = Compact();
  const bool neutralIds = settings.bISForSonyPSP || settings.compatibilityProfile == 9 ||
                          settings.compatibilityProfile == 10;
  const uint32_t dsiLength = static_cast<uint32_t>(decoderSpecificInfo_.size());
  const HandlerValues* values = ValuesOf(handlerType_);

  // The id is chosen anew for the handler; the one that was read is not carried over.
  uint16_t esId = 0;
  uint32_t bufferSize = bufferSizeDB_;
  if (handlerType_ == FourCC("vide")) {
    esId = settings.bISForSonyPSP || settings.bIsSonyPcm ? 0 : 32;
    // A stream whose headers give its decoder buffer keeps that size.
    if (!compact && bufferSize == 0) bufferSize = 0x14000;
  } else if (handlerType_ == FourCC("soun")) {
    esId = neutralIds ? 0 : 64;
    // Sound gets this size whatever bufferSizeDB_ holds, unlike video, where a held size is kept.
    bufferSize = 1536;
  } else if (handlerType_ == FourCC("odsm")) {
    esId = 2;
  } else if (handlerType_ == FourCC("sdsm")) {
    esId = 1;
  }
  // Only rates of 0 are replaced. The compact form leaves an average of 0 as it is and fills in
  // the maximum alone.
  if (values != nullptr && values->defaultBitrate != 0) {
    if (maxBitrate_ == 0) maxBitrate_ = values->defaultBitrate;
    if (avgBitrate_ == 0 && !compact) avgBitrate_ = values->defaultBitrate;
  }
  const uint8_t flags = neutralIds ? 0 : (compact ? 31 : 16);  // streamPriority; no dependence, URL or OCR
  const uint8_t streamType = values != nullptr ? values->streamType : 0;

  BoxWriter writer = WriteFullHeader(stream);
  writer.U8(kEsDescrTag);
  if (compact) {
    writer.U8(kCompactEsLength);
  } else {
    WriteExpandableSize(writer, dsiLength + kFullEsLength);
  }
  writer.U16(esId);
  writer.U8(flags);
  writer.U8(kDecoderConfigDescrTag);
  if (compact) {
    writer.U8(kCompactConfigLength);
  } else {
    WriteExpandableSize(writer, dsiLength + kFullConfigLength);
  }
  writer.U8(objectTypeIndication_);
  // Six bits of stream type, two flag bits, 24 bits of buffer size. Video with the default buffer
  // gives 0x10000000 | 0x01000000 | 0x014000 = 0x11014000.
  writer.U32(uint32_t(streamType) << 26 | 1u << 24 | (bufferSize & 0xFFFFFF));  // upStream 0, reserved 1
  writer.U32(maxBitrate_);
  writer.U32(avgBitrate_);
  if (!compact) {
    writer.U8(kDecSpecificInfoTag);
    WriteExpandableSize(writer, dsiLength);
    writer.Bytes(decoderSpecificInfo_.data(), dsiLength);
  }
  writer.U8(kSLConfigDescrTag);
  writer.U8(1);
  writer.U8(2);  // predefined: reserved for MP4 files
  return FinishWrite(writer);
}

// Running out of bytes is not reported here: the reader keeps that state and Read learns of it
// from Finish. Only a bad length or a failed allocation returns an error directly.
int32_t CMP4ESDAtom::ReadDescriptors(BoxReader& reader) {
  uint8_t tag = 0;
  reader.U8(tag);
  if (tag == kEsDescrTag) {
    const uint32_t length = ReadExpandableSize(reader);
    if (reader.Ok() && length < kMinEsLength) return kOverrun;
    uint8_t flags = 0;
    reader.U16(esId_);
    reader.U8(flags);
    uint16_t otherId = 0;
    // The optional fields are read just to move past them; they must be taken in this order for
    // the config descriptor to be found.
    if (flags & 0x80) reader.U16(otherId);  // dependsOn_ES_ID
    if (flags & 0x40) {                      // URL: a counted string
      uint8_t urlLength = 0;
      reader.U8(urlLength);
      reader.Skip(urlLength);
    }
    if (flags & 0x20) reader.U16(otherId);  // OCR_ES_Id
  } else {
    // Without an ES_Descriptor tag, the byte taken as tag and two more are passed over, and the
    // config descriptor is expected next.
    reader.Skip(2);
  }
  uint8_t configTag = 0;
  reader.U8(configTag);
  ReadExpandableSize(reader);
  reader.U8(objectTypeIndication_);
  uint32_t packed = 0;
  reader.U32(packed);
  streamType_ = static_cast<uint8_t>(packed >> 26);
  bufferSizeDB_ = packed & 0xFFFFFF;
  reader.U32(maxBitrate_);
  reader.U32(avgBitrate_);
  uint8_t nextTag = 0;
  reader.U8(nextTag);
  if (reader.Ok() && nextTag == kDecSpecificInfoTag) {
    const uint32_t dsiLength = ReadExpandableSize(reader);
    // Checked before the resize, so a damaged length cannot ask for more memory than the box has
    // bytes.
    if (reader.Ok() && dsiLength > reader.Left()) return kOverrun;
    if (TryResize(decoderSpecificInfo_, dsiLength) < 0) return kNoMemory;
    reader.Bytes(decoderSpecificInfo_.data(), dsiLength);
    // Takes the tag after the info. Without info, nextTag already holds that tag, so on both paths
    // the next byte is the SLConfigDescriptor's size.
    reader.U8(nextTag);
  }
  // The SLConfigDescriptor ends the ES_Descriptor; beyond its predefined value its fields are
  // fixed for files.
  const uint32_t slLength = ReadExpandableSize(reader);
  // The test also keeps slLength - 1 from wrapping round at 0.
  if (slLength > 0) {
    reader.U8(slPredefined_);
    reader.Skip(slLength - 1);
  }
  return kOk;
}

int32_t CMP4ESDAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  int32_t status = ReadDescriptors(reader);
  if (status < 0) {
    reader.Fail(status);
    return reader.Finish();
  }
  status = reader.Finish();
  if (status < 0) return status;
  // An AudioSpecificConfig takes at least 13 bits, so shorter info leaves the properties alone and
  // the box still reads. Once a fill method runs, its status becomes the result of Read.
  if (IsAacObjectType(objectTypeIndication_) && decoderSpecificInfo_.size() >= 2) {
    return FillFromAudioSpecificConfig();
  }
  if (objectTypeIndication_ == kMpeg4VisualObjectType &&
      HoldsVisualHeaders(decoderSpecificInfo_.data(), decoderSpecificInfo_.size())) {
    return FillFromVol();
  }
  return kOk;
}

int32_t BuildESDFromHeader(CMP4ESDAtom& esds, const uint8_t* header, uint32_t length, uint32_t handlerType,
                           uint8_t objectType, uint32_t codecHint) {
  // Handler and object type are set before any fill method runs, because FillFromMpeg2Video may
  // replace the object type.
  esds.SetHandlerType(handlerType);
  esds.SetObjectTypeIndication(objectType);
  if (header != nullptr) {
    const int32_t status = esds.SetDecoderSpecificInfo(header, length);
    if (status < 0) return status;
  }
  // Needs no null test for the header: without bytes the method returns kOk and changes nothing.
  if (objectType == kMpeg2VideoObjectType) return esds.FillFromMpeg2Video();
  if (objectType == kMpeg4VisualObjectType && header != nullptr && HoldsVisualHeaders(header, length)) {
    return esds.FillFromVol();
  }
  if (handlerType == FourCC("soun") && objectType == 0x40 && codecHint == FourCC("aac ")) {
    // Set before the parse, so the marker stays even when the configuration is rejected.
    esds.Properties().aacMarker = 1;
    return esds.FillFromAudioSpecificConfig();
  }
  if (handlerType == FourCC("soun") && IsMpegAudioObjectType(objectType) && header != nullptr) {
    return esds.FillFromMpegAudio();
  }
  return kOk;
}

}  // namespace mp4box

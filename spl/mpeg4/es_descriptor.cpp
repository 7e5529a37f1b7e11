// The ES descriptor with its DecoderConfigDescriptor and SLConfigDescriptor.
#include "spl/bitstream_reader.h"
#include "spl/mpeg4/descriptors.h"

namespace SPL_MPEG4 {
namespace {

constexpr uint32_t kDecoderConfigFixedBytes = 13;

// The body of the descriptor of `tag` at data; false when there is none that fits.
bool BodyOf(uint8_t tag, const uint8_t* data, uint32_t size, const uint8_t** body, uint32_t* bodyBytes,
            uint32_t* total) {
  DescriptorSpan span;
  if (!ReadDescriptorSpan(data, size, &span) || span.tag != tag) return false;
  *body = data + span.headerBytes;
  *bodyBytes = span.bodyBytes;
  *total = span.Total();
  return true;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A 16-bit field at body[*at]; false when it passes bodyBytes.
bool ReadU16(const uint8_t* body, uint32_t bodyBytes, uint32_t* at, uint16_t* value) {
  if (bodyBytes - *at < 2) return false;
  *value = U16(body + *at);
  *at += 2;
  return true;
}

// Time stamps of `bits` bits (up to 255); the low 64 bits are kept.
uint64_t GetStamp(SPL::BitstreamReader& reader, uint32_t bits) {
  uint64_t value = 0;
  while (bits > 0) {
    const uint32_t take = bits < 32 ? bits : 32;
    value = value << take | reader.GetBits(take);
    bits -= take;
  }
  return value;
}

void PutStamp(SPL::BitstreamWriter& writer, uint64_t value, uint32_t bits) {
  while (bits > 64) {
    const uint32_t pad = bits - 64 < 32 ? bits - 64 : 32;
    writer.PutBits(0, static_cast<uint8_t>(pad));
    bits -= pad;
  }
  if (bits > 0) writer.PutBits(bits == 64 ? value : value & ((uint64_t{1} << bits) - 1), static_cast<uint8_t>(bits));
}

// The fields the predefined values 1 and 2 stand for.
MPEG4DescriptorSLConfig Effective(const MPEG4DescriptorSLConfig& sl) {
  if (sl.predefined != 1 && sl.predefined != 2) return sl;
  MPEG4DescriptorSLConfig effective;
  effective.predefined = sl.predefined;
  effective.set = sl.set;
  effective.startDecodingTimeStamp = sl.startDecodingTimeStamp;
  effective.startCompositionTimeStamp = sl.startCompositionTimeStamp;
  if (sl.predefined == 1) {
    effective.timeStampResolution = 1000;
    effective.timeStampLength = 32;
  } else {
    effective.useTimeStampsFlag = 1;
  }
  return effective;
}

}  // namespace

bool MPEG4DescriptorSLConfig::Read(const uint8_t* data, uint32_t size, uint32_t& consumed) {
  Clear();
  const uint8_t* body = nullptr;
  uint32_t bodyBytes = 0, total = 0;
  if (!BodyOf(kTag, data, size, &body, &bodyBytes, &total) || bodyBytes < 1) return false;
  SPL::BitstreamReader reader(false);
  reader.Init(body, bodyBytes);
  predefined = static_cast<uint8_t>(reader.GetBits(8));
  if (predefined == 0) {
    uint8_t* flags[] = {&useAccessUnitStartFlag, &useAccessUnitEndFlag, &useRandomAccessPointFlag,
                        &hasRandomAccessUnitsOnlyFlag, &usePaddingFlag, &useTimeStampsFlag, &useIdleFlag,
                        &durationFlag};
    for (uint8_t* flag : flags) *flag = static_cast<uint8_t>(reader.GetBit());
    timeStampResolution = reader.GetBits(32);
    OCRResolution = reader.GetBits(32);
    timeStampLength = static_cast<uint8_t>(reader.GetBits(8));
    OCRLength = static_cast<uint8_t>(reader.GetBits(8));
    AU_Length = static_cast<uint8_t>(reader.GetBits(8));
    instantBitrateLength = static_cast<uint8_t>(reader.GetBits(8));
    degradationPriorityLength = static_cast<uint8_t>(reader.GetBits(4));
    AU_seqNumLength = static_cast<uint8_t>(reader.GetBits(5));
    packetSeqNumLength = static_cast<uint8_t>(reader.GetBits(5));
    reader.SkipBits(2);
  } else {
    *this = Effective(*this);
  }
  if (durationFlag) {
    timeScale = reader.GetBits(32);
    accessUnitDuration = static_cast<uint16_t>(reader.GetBits(16));
    compositionUnitDuration = static_cast<uint16_t>(reader.GetBits(16));
  }
  if (!useTimeStampsFlag) {
    startDecodingTimeStamp = GetStamp(reader, timeStampLength);
    startCompositionTimeStamp = GetStamp(reader, timeStampLength);
  }
  if (reader.IsOverrun()) {
    Clear();
    return false;
  }
  set = true;
  consumed = total;
  return true;
}

bool MPEG4DescriptorSLConfig::Write(SPL::BitstreamWriter& writer) const {
  const MPEG4DescriptorSLConfig sl = Effective(*this);
  SPL::BitstreamWriter::LengthMark mark{};
  if (!BeginDescriptor(writer, kTag, &mark)) return false;
  writer.PutByte(sl.predefined);
  if (sl.predefined == 0) {
    const uint8_t flags[] = {sl.useAccessUnitStartFlag, sl.useAccessUnitEndFlag, sl.useRandomAccessPointFlag,
                             sl.hasRandomAccessUnitsOnlyFlag, sl.usePaddingFlag, sl.useTimeStampsFlag,
                             sl.useIdleFlag, sl.durationFlag};
    for (uint8_t flag : flags) writer.PutBits(flag & 1, 1);
    writer.PutBits(sl.timeStampResolution, 32);
    writer.PutBits(sl.OCRResolution, 32);
    writer.PutBits(sl.timeStampLength, 8);
    writer.PutBits(sl.OCRLength, 8);
    writer.PutBits(sl.AU_Length, 8);
    writer.PutBits(sl.instantBitrateLength, 8);
    writer.PutBits(sl.degradationPriorityLength & 0x0F, 4);
    writer.PutBits(sl.AU_seqNumLength & 0x1F, 5);
    writer.PutBits(sl.packetSeqNumLength & 0x1F, 5);
    writer.PutBits(3, 2);  // reserved, all ones
  }
  if (sl.durationFlag) {
    writer.PutBits(sl.timeScale, 32);
    writer.PutBits(sl.accessUnitDuration, 16);
    writer.PutBits(sl.compositionUnitDuration, 16);
  }
  uint32_t stampBits = 0;
  if (!sl.useTimeStampsFlag) {
    PutStamp(writer, sl.startDecodingTimeStamp, sl.timeStampLength);
    PutStamp(writer, sl.startCompositionTimeStamp, sl.timeStampLength);
    stampBits = 2u * sl.timeStampLength;
  }
  if (stampBits % 8 != 0) writer.PutBits(0, static_cast<uint8_t>(8 - stampBits % 8));
  return EndDescriptor(writer, mark) && !writer.HasError();
}

void MPEG4DescriptorDecoderConfig::Clear() { ClearKeepingNesting(*this); }

bool MPEG4DescriptorDecoderConfig::Read(const uint8_t* data, uint32_t size, uint32_t& consumed) {
  Clear();
  const uint8_t* body = nullptr;
  uint32_t bodyBytes = 0, total = 0;
  if (!BodyOf(kTag, data, size, &body, &bodyBytes, &total) || bodyBytes < kDecoderConfigFixedBytes) return false;
  SPL::BitstreamReader reader(false);
  reader.Init(body, kDecoderConfigFixedBytes);
  objectTypeIndication = static_cast<uint8_t>(reader.GetBits(8));
  streamType = static_cast<uint8_t>(reader.GetBits(6));
  upStream = static_cast<uint8_t>(reader.GetBit());
  reader.SkipBits(1);
  bufferSizeDB = reader.GetBits(24);
  maxBitrate = reader.GetBits(32);
  avgBitrate = reader.GetBits(32);
  const uint8_t* rest = body + kDecoderConfigFixedBytes;
  const uint32_t restBytes = bodyBytes - kDecoderConfigFixedBytes;
  uint32_t infoBytes = 0;
  if (restBytes >= 2 && rest[0] == MPEG4DescriptorDecoderSpecificInfo::kTag) {
    decoderSpecificInfo.Read(rest, restBytes, infoBytes, objectTypeIndication, streamType);
  }
  set = true;
  consumed = total;
  return true;
}

bool MPEG4DescriptorDecoderConfig::Write(SPL::BitstreamWriter& writer) const {
  SPL::BitstreamWriter::LengthMark mark{};
  if (!BeginDescriptor(writer, kTag, &mark)) return false;
  writer.PutByte(objectTypeIndication);
  writer.PutBits(streamType & 0x3F, 6);
  writer.PutBits(upStream & 1, 1);
  writer.PutBits(1, 1);  // reserved
  writer.PutBits(bufferSizeDB & 0xFFFFFF, 24);
  writer.PutBits(maxBitrate, 32);
  writer.PutBits(avgBitrate, 32);
  if (decoderSpecificInfo.IsSet() && !decoderSpecificInfo.Write(writer)) return false;
  return EndDescriptor(writer, mark) && !writer.HasError();
}

void MPEG4DescriptorES::Clear() { ClearKeepingNesting(*this); }

bool MPEG4DescriptorES::Read(const uint8_t* data, uint32_t size, uint32_t& consumed) {
  Clear();
  const uint8_t* body = nullptr;
  uint32_t bodyBytes = 0, total = 0;
  if (!BodyOf(kTag, data, size, &body, &bodyBytes, &total) || bodyBytes < 3) return false;
  const uint8_t flags = body[2];
  streamDependenceFlag = flags >> 7;
  URL_Flag = (flags >> 6) & 1;
  OCRstreamFlag = (flags >> 5) & 1;
  uint32_t at = 3;
  // The optional fields in their order; a field past the body leaves the descriptor unread.
  const bool fits = (!streamDependenceFlag || ReadU16(body, bodyBytes, &at, &dependsOn_ES_ID)) &&
                    (!URL_Flag || ReadUrl(body, bodyBytes, &at, &URLstring)) &&
                    (!OCRstreamFlag || ReadU16(body, bodyBytes, &at, &OCR_ES_Id));
  if (!fits) {
    Clear();
    return false;
  }
  ES_ID = U16(body);
  streamPriority = flags & 0x1F;
  ParseDescriptors(body + at, bodyBytes - at);
  set = true;
  consumed = total;
  return true;
}

bool MPEG4DescriptorES::Write(SPL::BitstreamWriter& writer) const {
  if (URL_Flag && URLstring.size() > 255) return false;
  SPL::BitstreamWriter::LengthMark mark{};
  if (!BeginDescriptor(writer, kTag, &mark)) return false;
  writer.PutU16(ES_ID);
  writer.PutBits(streamDependenceFlag & 1, 1);
  writer.PutBits(URL_Flag & 1, 1);
  writer.PutBits(OCRstreamFlag & 1, 1);
  writer.PutBits(streamPriority & 0x1F, 5);
  if (streamDependenceFlag) writer.PutU16(dependsOn_ES_ID);
  if (URL_Flag) WriteUrl(writer, URLstring);
  if (OCRstreamFlag) writer.PutU16(OCR_ES_Id);
  if (decoderConfig.IsSet() && !decoderConfig.Write(writer)) return false;
  if (slConfig.IsSet() && !slConfig.Write(writer)) return false;
  return EndDescriptor(writer, mark) && !writer.HasError();
}

}  // namespace SPL_MPEG4

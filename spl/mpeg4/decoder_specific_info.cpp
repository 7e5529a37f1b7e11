#include "spl/mpeg4/decoder_specific_info.h"

#include "spl/aac/audio_config.h"
#include "spl/bitstream_reader.h"
#include "spl/mpeg4/descriptors.h"

namespace SPL_MPEG4 {
namespace {

constexpr uint8_t kAudioObjectType = 0x40;
constexpr uint8_t kAudioStream = 5;
constexpr uint8_t kAvcObjectType = 0x21;
constexpr uint8_t kVisualStream = 4;
constexpr uint32_t kAvcFixedBytes = 6;  // up to and with the sequence parameter set count
constexpr size_t kMaxSequenceParameterSets = 31;
constexpr size_t kMaxPictureParameterSets = 255;

// The parameter sets of one kind: a 16-bit length and that many bytes each.
bool ReadParameterSets(const uint8_t* data, uint32_t size, uint32_t* at, uint32_t count,
                       std::vector<std::vector<uint8_t>>* sets) {
  for (uint32_t i = 0; i < count; ++i) {
    if (size - *at < 2) return false;
    const uint32_t length = static_cast<uint32_t>(data[*at] << 8 | data[*at + 1]);
    *at += 2;
    if (size - *at < length) return false;
    sets->emplace_back(data + *at, data + *at + length);
    *at += length;
  }
  return true;
}

bool WriteParameterSets(SPL::BitstreamWriter& writer, const std::vector<std::vector<uint8_t>>& sets) {
  for (const std::vector<uint8_t>& set : sets) {
    if (set.size() > 0xFFFF) return false;
    writer.PutU16(static_cast<uint16_t>(set.size()));
    writer.PutBytes(set.data(), static_cast<int32_t>(set.size()));
  }
  return true;
}

}  // namespace

bool MPEG4ConfigAudioSpecific::Parse(const uint8_t* data, uint32_t size) {
  Clear();
  SPL_AAC::AACAudioSpecificConfig config;
  if (data == nullptr || size > SPL::BitstreamReader::kMaxSize || !config.Parse(data, static_cast<int32_t>(size))) {
    return false;
  }
  audioObjectType = config.audioObjectType;
  samplingFrequencyIndex = config.samplingFrequencyIndex;
  samplingFrequency = config.samplingFrequency;
  channelConfiguration = config.channelConfiguration;
  bytes.assign(data, data + size);
  set = true;
  return true;
}

bool MPEG4ConfigAudioSpecific::Write(SPL::BitstreamWriter& writer) const {
  return writer.PutBytes(bytes.data(), static_cast<int32_t>(bytes.size())) == 0;
}

bool MPEG4ConfigAVCSpecific::Parse(const uint8_t* data, uint32_t size) {
  Clear();
  if (data == nullptr || size < kAvcFixedBytes) return false;
  // Six reserved 1 bits before lengthSizeMinusOne, three before the set count.
  if ((data[4] & 0xFC) != 0xFC || (data[5] & 0xE0) != 0xE0) return false;
  configurationVersion = data[0];
  AVCProfileIndication = data[1];
  profile_compatibility = data[2];
  AVCLevelIndication = data[3];
  lengthSizeMinusOne = data[4] & 0x03;
  uint32_t at = kAvcFixedBytes;
  bool complete = ReadParameterSets(data, size, &at, data[5] & 0x1F, &sequenceParameterSets) && at < size;
  if (complete) {
    const uint32_t pictureSetCount = data[at++];
    complete = ReadParameterSets(data, size, &at, pictureSetCount, &pictureParameterSets);
  }
  if (!complete) {
    Clear();
    return false;
  }
  extension.assign(data + at, data + size);
  set = true;
  return true;
}

bool MPEG4ConfigAVCSpecific::Write(SPL::BitstreamWriter& writer) const {
  if (sequenceParameterSets.size() > kMaxSequenceParameterSets ||
      pictureParameterSets.size() > kMaxPictureParameterSets) {
    return false;
  }
  writer.PutByte(configurationVersion);
  writer.PutByte(AVCProfileIndication);
  writer.PutByte(profile_compatibility);
  writer.PutByte(AVCLevelIndication);
  writer.PutByte(static_cast<uint8_t>(0xFC | (lengthSizeMinusOne & 0x03)));
  writer.PutByte(static_cast<uint8_t>(0xE0 | sequenceParameterSets.size()));
  if (!WriteParameterSets(writer, sequenceParameterSets)) return false;
  writer.PutByte(static_cast<uint8_t>(pictureParameterSets.size()));
  if (!WriteParameterSets(writer, pictureParameterSets)) return false;
  writer.PutBytes(extension.data(), static_cast<int32_t>(extension.size()));
  return !writer.HasError();
}

void MPEG4DescriptorDecoderSpecificInfo::SetBody(const uint8_t* body, uint32_t size, uint8_t objectTypeIndication,
                                                 uint8_t streamType) {
  Clear();
  const bool audioConfig = objectTypeIndication == kAudioObjectType && streamType == kAudioStream;
  const bool avcConfig = objectTypeIndication == kAvcObjectType && streamType == kVisualStream;
  const bool parsed = (audioConfig && audio.Parse(body, size)) || (avcConfig && avc.Parse(body, size));
  if (!parsed && size > 0) raw.assign(body, body + size);
  set = true;
}

bool MPEG4DescriptorDecoderSpecificInfo::Read(const uint8_t* data, uint32_t size, uint32_t& consumed,
                                              uint8_t objectTypeIndication, uint8_t streamType) {
  Clear();
  DescriptorSpan span;
  if (!ReadDescriptorSpan(data, size, &span) || span.tag != kTag) return false;
  SetBody(data + span.headerBytes, span.bodyBytes, objectTypeIndication, streamType);
  consumed = span.Total();
  return true;
}

bool MPEG4DescriptorDecoderSpecificInfo::Write(SPL::BitstreamWriter& writer) const {
  SPL::BitstreamWriter::LengthMark mark{};
  if (!BeginDescriptor(writer, kTag, &mark)) return false;
  bool written = true;
  if (audio.set) {
    written = audio.Write(writer);
  } else if (avc.set) {
    written = avc.Write(writer);
  } else {
    written = writer.PutBytes(raw.data(), static_cast<int32_t>(raw.size())) == 0;
  }
  return written && EndDescriptor(writer, mark) && !writer.HasError();
}

}  // namespace SPL_MPEG4

#include "boxes/sample_entries/sample_description_atom.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "boxes/core/safe_vector.h"
#include "boxes/protection/protection_scheme_info_atom.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "boxes/sample_entries/wave_atom.h"

namespace mp4box {

namespace {

constexpr uint64_t kEntryHeader = 16;  // size, type, six reserved bytes, data reference index
constexpr uint64_t kVideoFields = 70;
constexpr uint64_t kSoundFields = 20;
constexpr uint64_t kSoundV1Fields = 16;
constexpr uint64_t kSoundV2Fields = 36;
constexpr uint64_t kTimecodeFields = 20;
constexpr uint64_t kChildHeader = 8;
constexpr char kAuxiliaryMimeType[] = "image/png";

// The box that marks avc1 entries for iPod players.
constexpr uint8_t kIpodUuid[16] = {0x6B, 0x68, 0x40, 0xF2, 0x5F, 0x24, 0x4F, 0xC5,
                                   0xBA, 0x39, 0xA5, 0x1B, 0xCF, 0x03, 0x23, 0xF3};
constexpr uint64_t kIpodBoxSize = 28;

constexpr uint32_t kKnownTypes[] = {
    FourCC("avc1"), FourCC("ai12"), FourCC("ai13"), FourCC("ai15"), FourCC("ai16"), FourCC("ai1p"), FourCC("ai1q"),
    FourCC("ai52"), FourCC("ai53"), FourCC("ai55"), FourCC("ai56"), FourCC("ai5p"), FourCC("ai5q"), FourCC("avcC"),
    FourCC("h264"), FourCC("s263"), FourCC("h263"), FourCC("mj2c"), FourCC("mjp2"), FourCC("mp4a"), FourCC("mp4v"),
    FourCC("samr"), FourCC("ac-3"), FourCC("ec-3"), FourCC("pasp"), FourCC("esds"), FourCC("twos"), FourCC("sowt"),
    FourCC("raw "), FourCC("fl32"), FourCC("fl64"), FourCC("in24"), FourCC("in32"), 0x6D730011, 0x6D730002,
    FourCC("ulaw"), FourCC("alaw"), FourCC("lpcm"), FourCC("stpp"), FourCC("tmcd"), FourCC("dtsc"), FourCC("dtsh"),
    FourCC("dtsl"), FourCC("dtse"), FourCC("jp2h"), FourCC(".mp3"), FourCC("jpeg"), FourCC("dvh6"), FourCC("dvh5"),
    FourCC("dvh3"), FourCC("dvhp"), FourCC("dvhq"), FourCC("dvpp"), FourCC("dvc "), FourCC("dvcp"), FourCC("dv5n"),
    FourCC("dv5p"), FourCC("mjpa"), FourCC("mjpb"), FourCC("AVdn"), FourCC("hdv1"), FourCC("hdv2"), FourCC("hdv3"),
    FourCC("hdv4"), FourCC("hdv5"), FourCC("hdv6"), FourCC("hdv7"), FourCC("hdv8"), FourCC("hdv9"), FourCC("hdva"),
    FourCC("xdv1"), FourCC("xdv2"), FourCC("xdv3"), FourCC("xdv4"), FourCC("xdv5"), FourCC("xdv6"), FourCC("xdv7"),
    FourCC("xdv8"), FourCC("xdv9"), FourCC("xdva"), FourCC("xdvb"), FourCC("xdvc"), FourCC("xdvd"), FourCC("xdve"),
    FourCC("xdvf"), FourCC("xd54"), FourCC("xd59"), FourCC("xd5a"), FourCC("xd5b"), FourCC("xd5c"), FourCC("xd5d"),
    FourCC("xd5e"), FourCC("xd5f"), FourCC("xdhd"), FourCC("encv"), FourCC("enca")};
static_assert(sizeof(kKnownTypes) / sizeof(kKnownTypes[0]) == 96, "known sample entry types");

void WriteVideoFields(BoxWriter& writer, const SampleEntryRecord& e) {
  writer.U16(e.version);
  writer.U16(e.revisionLevel);
  writer.U32(e.vendor);
  writer.U32(e.temporalQuality);
  writer.U32(e.spatialQuality);
  writer.U16(e.width);
  writer.U16(e.height);
  writer.Fixed16_16(e.horizResolution);
  writer.Fixed16_16(e.vertResolution);
  writer.U32(e.dataSize);
  writer.U16(e.frameCount);
  writer.Bytes(e.compressorName, sizeof(e.compressorName));
  writer.U16(e.depth);
  writer.U16(static_cast<uint16_t>(e.colorTableId));
}

void WriteSoundFields(BoxWriter& writer, const SampleEntryRecord& e) {
  writer.U16(e.version);
  writer.U16(e.revisionLevel);
  writer.U32(e.vendor);
  if (e.version == 2) {
    // QuickTime sound description version 2: the version 0 fields hold fixed values and the
    // real ones follow (the 64-bit rate, the channel count).
    writer.U16(3);
    writer.U16(16);
    writer.U16(static_cast<uint16_t>(-2));
    writer.U16(0);
    writer.U32(0x00010000);
    writer.U32(72);  // sizeOfStructOnly
    writer.U64(e.audioSampleRate);
    writer.U32(e.numAudioChannels);
    writer.U32(0x7F000000);
    writer.U32(e.constBitsPerChannel);
    writer.U32(e.formatSpecificFlags);
    writer.U32(e.constBytesPerAudioPacket);
    writer.U32(e.constLPCMFramesPerAudioPacket);
    return;
  }
  writer.U16(e.channelCount);
  writer.U16(e.sampleSize);
  writer.U16(static_cast<uint16_t>(e.compressionId));
  writer.U16(e.packetSize);
  // 16.16 field: a rate from 65536 Hz on does not fit and is written as 0; readers take the
  // media timescale.
  writer.Fixed16_16(e.rate >= 0.0f && e.rate < 65536.0f ? e.rate : 0.0f);
  if (e.version == 1) {
    writer.U32(e.samplesPerPacket);
    writer.U32(e.bytesPerPacket);
    writer.U32(e.bytesPerFrame);
    writer.U32(e.bytesPerSample);
  }
}

void WriteTimecodeFields(BoxWriter& writer, const SampleEntryRecord& e) {
  writer.U32(0);
  writer.U32(e.timecodeFlags);
  writer.U32(e.timescale);
  writer.U32(e.frameDuration);
  writer.U8(e.numberOfFrames);
  writer.U24(0);
}

void WriteIpodBox(BoxWriter& writer) {
  writer.U32(static_cast<uint32_t>(kIpodBoxSize));
  writer.U32(kUuidType);
  writer.Bytes(kIpodUuid, sizeof(kIpodUuid));
  writer.U32(1);
}

// XML subtitle kinds 1 and 2 carry images.
bool HasAuxiliaryMimeType(uint32_t subtitleKind) { return subtitleKind == 1 || subtitleKind == 2; }

bool IsPcmWithFrameBytes(uint32_t type) {
  return type == FourCC("lpcm") || type == FourCC("raw ") || type == FourCC("twos") || type == FourCC("sowt");
}

// A NUL-terminated text of the payload at `pos`, inside `end`; false when it has no NUL there.
bool SkipText(const std::vector<uint8_t>& payload, uint64_t end, uint64_t* pos) {
  if (*pos >= end) return false;
  const void* nul = std::memchr(payload.data() + *pos, 0, end - *pos);
  if (nul == nullptr) return false;
  *pos = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - payload.data()) + 1;
  return true;
}

}  // namespace

bool IsKnownSampleEntryType(uint32_t type) {
  for (uint32_t known : kKnownTypes) {
    if (known == type) return true;
  }
  return false;
}

bool IsPcmSampleEntryType(uint32_t type) {
  return IsPcmWithFrameBytes(type) || type == FourCC("fl32") || type == FourCC("fl64") || type == FourCC("in24") ||
         type == FourCC("in32");
}

CProtectionSchemeInfoAtom* CMP4SampleDescriptionAtom::GetProtectionScheme() const {
  return dynamic_cast<CProtectionSchemeInfoAtom*>(protectionScheme_.get());
}

int32_t CMP4SampleDescriptionAtom::AddEntry(const SampleEntryRecord& record) {
  std::unique_ptr<SampleEntryRecord> copy(new (std::nothrow) SampleEntryRecord(record));
  if (copy == nullptr) return kNoMemory;
  try {
    entries_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t CMP4SampleDescriptionAtom::ReplaceEntries(const SampleEntryRecord& record) {
  std::vector<std::unique_ptr<SampleEntryRecord>> previous;
  previous.swap(entries_);
  int32_t status = AddEntry(record);
  if (status >= 0) status = CalculateSize();
  if (status < 0) {
    entries_.swap(previous);
    return status;
  }
  rawPayload_.clear();
  return kOk;
}

SampleEntryRecord* CMP4SampleDescriptionAtom::GetEntry(uint32_t n) const {
  return n >= 1 && n <= entries_.size() ? entries_[n - 1].get() : nullptr;
}

CMP4SampleDescriptionAtom::Configuration CMP4SampleDescriptionAtom::SwapConfiguration(Configuration configuration) {
  std::swap(configuration, configuration_);
  return configuration;
}

void CMP4SampleDescriptionAtom::SetFirstEntryRate(uint32_t rate) {
  if (!entries_.empty()) entries_[0]->rate = static_cast<float>(rate);
}

void CMP4SampleDescriptionAtom::SetFirstEntrySize(uint16_t width, uint16_t height) {
  if (entries_.empty()) return;
  entries_[0]->width = width;
  entries_[0]->height = height;
}

uint32_t CMP4SampleDescriptionAtom::GetMediaRate() const {
  if (configuration_.avcC != nullptr) return configuration_.avcC->GetRate();
  if (configuration_.esds != nullptr && configuration_.esds->Properties().rate != 0) {
    return configuration_.esds->Properties().rate;
  }
  if (configuration_.jp2h != nullptr) return configuration_.jp2h->rate;
  if (entries_.empty()) return 0;
  const float rate = entries_[0]->rate;
  return rate >= 0.0f && rate < 4294967296.0f ? static_cast<uint32_t>(rate) : 0;
}

uint32_t CMP4SampleDescriptionAtom::GetDecoderConfig(const uint8_t** out) const {
  if (configuration_.esds != nullptr) return configuration_.esds->GetDecoderSpecificInfo(out);
  if (configuration_.avcC != nullptr) return configuration_.avcC->GetPayload(out);
  return 0;
}

void CMP4SampleDescriptionAtom::SetEntryParameter(uint32_t value) {
  if (configuration_.esds != nullptr) configuration_.esds->SetBufferSizeDB(value);
}

void CMP4SampleDescriptionAtom::SetBitrates(uint32_t average, uint32_t maximum) {
  if (configuration_.codecBox != nullptr && configuration_.codecBox->GetType() == FourCC("ddts")) {
    auto& ddts = static_cast<CDTSSpecificBoxAtom&>(*configuration_.codecBox);
    ddts.avgBitrate = average;
    ddts.maxBitrate = maximum;
    return;
  }
  if (configuration_.esds == nullptr || Settings().bIsSonyPcm) return;
  CMP4ESDAtom& esds = *configuration_.esds;
  esds.SetAvgBitrate(average);
  // MPEG-1/2 video declares its maximum in the sequence header; a measured peak stands in for
  // the others.
  const uint8_t objectType = esds.GetObjectTypeIndication();
  const bool declared = (objectType == kMpeg2VideoObjectType || objectType == kMpeg1VideoObjectType) &&
                        esds.GetMaxBitrate() != 0;
  if (!declared) esds.SetMaxBitrate(maximum);
}

uint64_t CMP4SampleDescriptionAtom::EntryFieldsSize(const SampleEntryRecord& entry) const {
  const uint32_t kind = configuration_.mediaKind;
  if (kind == FourCC("vide")) return kVideoFields;
  if (kind == FourCC("soun")) {
    if (entry.version == 2) return kSoundFields + kSoundV2Fields;
    return kSoundFields + (entry.version == 1 ? kSoundV1Fields : 0);
  }
  if (kind == FourCC("tmcd")) return kTimecodeFields;
  if (kind == FourCC("sthd")) {
    const Configuration& c = configuration_;
    return c.xmlNamespace.size() + 1 + c.xmlSchemaLocation.size() + 1 +
           (HasAuxiliaryMimeType(c.subtitleKind) ? sizeof(kAuxiliaryMimeType) - 1 : 0) + 1;
  }
  return 0;
}

CMP4BaseAtom* CMP4SampleDescriptionAtom::WrittenConfiguration() const {
  // Sony PCM sound entries carry no esds.
  const bool esdsWritten = !(Settings().bIsSonyPcm && configuration_.mediaKind == FourCC("soun"));
  if (configuration_.esds != nullptr && esdsWritten) return configuration_.esds.get();
  if (configuration_.jp2h != nullptr) return configuration_.jp2h.get();
  if (configuration_.avcC != nullptr) return configuration_.avcC.get();
  return configuration_.codecBox.get();
}

int32_t CMP4SampleDescriptionAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (!reader.Ok()) return reader.Finish();
  std::vector<uint8_t> payload;
  int32_t status = TryResize(payload, reader.Left());
  if (status < 0) return status;
  reader.Bytes(payload.data(), payload.size());
  rawPayload_.swap(payload);
  return reader.Finish();
}

int32_t CMP4SampleDescriptionAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  if (!rawPayload_.empty()) return AddToSize(rawPayload_.size());
  status = AddToSize(4);
  if (status < 0) return status;
  uint64_t lastEntryStart = size_;
  for (const auto& entry : entries_) {
    lastEntryStart = size_;
    status = AddToSize(kEntryHeader + EntryFieldsSize(*entry));
    if (status < 0) return status;
    entry->size = static_cast<uint32_t>(size_ - lastEntryStart);
  }
  CMP4BaseAtom* boxes[] = {protectionScheme_.get(), WrittenConfiguration(), trailingBox_.get()};
  for (CMP4BaseAtom* box : boxes) {
    if (box == nullptr) continue;
    status = box->CalculateSize();
    if (status >= 0) status = AddToSize(box->GetSize());
    if (status < 0) return status;
  }
  if (Settings().bIsForiPod && WrittenConfiguration() == configuration_.avcC.get() && configuration_.avcC != nullptr) {
    status = AddToSize(kIpodBoxSize);
    if (status < 0) return status;
  }
  // The boxes belong to the (one built) entry, so boxes attached late stay inside it.
  if (!entries_.empty()) {
    if (size_ - lastEntryStart > UINT32_MAX) return kInvalid;
    entries_.back()->size = static_cast<uint32_t>(size_ - lastEntryStart);
  }
  return kOk;
}

int32_t CMP4SampleDescriptionAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (!rawPayload_.empty()) {
    writer.Bytes(rawPayload_.data(), rawPayload_.size());
    return FinishWrite(writer);
  }
  writer.U32(static_cast<uint32_t>(entries_.size()));
  const uint32_t kind = configuration_.mediaKind;
  for (const auto& entry : entries_) {
    writer.U32(entry->size);
    writer.U32(entry->type);
    writer.Zeros(6);
    writer.U16(entry->dataReferenceIndex);
    if (kind == FourCC("vide")) WriteVideoFields(writer, *entry);
    if (kind == FourCC("soun")) WriteSoundFields(writer, *entry);
    if (kind == FourCC("tmcd")) WriteTimecodeFields(writer, *entry);
    if (kind == FourCC("sthd")) {
      const Configuration& c = configuration_;
      writer.Bytes(reinterpret_cast<const uint8_t*>(c.xmlNamespace.c_str()), c.xmlNamespace.size() + 1);
      writer.Bytes(reinterpret_cast<const uint8_t*>(c.xmlSchemaLocation.c_str()), c.xmlSchemaLocation.size() + 1);
      if (HasAuxiliaryMimeType(c.subtitleKind)) {
        writer.Bytes(reinterpret_cast<const uint8_t*>(kAuxiliaryMimeType), sizeof(kAuxiliaryMimeType) - 1);
      }
      writer.U8(0);
    }
  }
  if (protectionScheme_ != nullptr) writer.Box(*protectionScheme_);
  if (CMP4BaseAtom* configuration = WrittenConfiguration()) {
    writer.Box(*configuration);
    if (configuration == configuration_.avcC.get() && Settings().bIsForiPod) WriteIpodBox(writer);
  }
  if (trailingBox_ != nullptr) writer.Box(*trailingBox_);
  return FinishWrite(writer);
}

int32_t CMP4SampleDescriptionAtom::ReadEntry(CMP4BaseStream& stream, uint64_t end, SampleEntryRecord& e) {
  uint64_t position = stream.GetPosition();
  BoxReader reader(stream, position, end, kOk);
  const uint32_t handler = configuration_.mediaKind;
  if (handler == FourCC("vide")) {
    reader.U16(e.version);
    reader.U16(e.revisionLevel);
    reader.U32(e.vendor);
    reader.U32(e.temporalQuality);
    reader.U32(e.spatialQuality);
    reader.U16(e.width);
    reader.U16(e.height);
    reader.Fixed16_16(e.horizResolution);
    reader.Fixed16_16(e.vertResolution);
    reader.U32(e.dataSize);
    reader.U16(e.frameCount);
    reader.Bytes(e.compressorName, sizeof(e.compressorName));
    reader.U16(e.depth);
    uint16_t colorTable = 0;
    reader.U16(colorTable);
    e.colorTableId = static_cast<int16_t>(colorTable);
  } else if (handler == FourCC("soun")) {
    uint16_t compression = 0;
    reader.U16(e.version);
    reader.U16(e.revisionLevel);
    reader.U32(e.vendor);
    reader.U16(e.channelCount);
    reader.U16(e.sampleSize);
    reader.U16(compression);
    reader.U16(e.packetSize);
    reader.Fixed16_16(e.rate);
    e.compressionId = static_cast<int16_t>(compression);
    if (!reader.Ok()) return kNothingToDo;
    if (e.version == 1) {
      reader.U32(e.samplesPerPacket);
      reader.U32(e.bytesPerPacket);
      reader.U32(e.bytesPerFrame);
      reader.U32(e.bytesPerSample);
      // Uncompressed QuickTime entries: the bits per sample follow from the bytes per frame.
      const uint64_t bits = e.channelCount != 0 ? 8 * uint64_t(e.bytesPerFrame / e.channelCount) : 0;
      if (IsPcmWithFrameBytes(e.type) && bits != 0 && bits <= 0xFFFF) e.sampleSize = static_cast<uint16_t>(bits);
    } else if (e.version == 2) {
      uint32_t ignored = 0;
      reader.U32(e.sizeOfStructOnly);
      reader.U64(e.audioSampleRate);
      reader.U32(e.numAudioChannels);
      reader.U32(ignored);
      reader.U32(e.constBitsPerChannel);
      reader.U32(e.formatSpecificFlags);
      reader.U32(e.constBytesPerAudioPacket);
      reader.U32(e.constLPCMFramesPerAudioPacket);
      e.channelCount = static_cast<uint16_t>(e.numAudioChannels);
      if (e.constBitsPerChannel != 0) e.sampleSize = static_cast<uint16_t>(e.constBitsPerChannel);
      double rate = 0;
      std::memcpy(&rate, &e.audioSampleRate, sizeof(rate));
      e.rate = rate >= 0.0 && rate < 4294967296.0 ? static_cast<float>(rate) : 0.0f;
    } else if (e.version != 0) {
      return kUnhandledChild;
    }
  } else if (handler == FourCC("subt")) {
    uint64_t pos = position;
    for (int i = 0; i < 3; ++i) {
      if (!SkipText(rawPayload_, end, &pos)) return kNothingToDo;
    }
    reader.Skip(pos - position);
  } else if (handler == FourCC("tmcd")) {
    uint32_t reserved = 0;
    reader.U32(reserved);
    reader.U32(e.timecodeFlags);
    reader.U32(e.timescale);
    reader.U32(e.frameDuration);
    reader.U8(e.numberOfFrames);
    // The rest of a timecode entry (its name box) is not read; a short entry is not handled.
    return reader.Ok() ? reader.Finish() : kUnhandledChild;
  }
  // Fixed fields longer than the entry: the entry claims fewer bytes than it holds.
  return reader.Ok() ? kOk : kNothingToDo;
}

void CMP4SampleDescriptionAtom::TakeEsds(std::unique_ptr<CMP4ESDAtom> esds, SampleEntryRecord& e) {
  const EsStreamProperties& p = esds->Properties();
  e.objectTypeIndication = esds->GetObjectTypeIndication();
  e.streamType = esds->GetStreamType();
  // The visual fields stay when the esds does not know the picture size.
  const bool sized = p.width != 0 && p.height != 0 && p.width <= 0xFFFF && p.height <= 0xFFFF;
  if (e.type == FourCC("mp4v") && e.objectTypeIndication != 0x61 && sized) {
    e.width = static_cast<uint16_t>(p.width);
    e.height = static_cast<uint16_t>(p.height);
  }
  if (e.type == FourCC("mp4a")) {
    if (p.rate >= e.rate) e.rate = static_cast<float>(p.rate);
    if (p.channelCount != 0) e.channelCount = static_cast<uint16_t>(p.channelCount);
  }
  e.hSpacing = p.hSpacing;
  e.vSpacing = p.vSpacing;
  e.bufferSizeDB = esds->GetBufferSizeDB();
  e.maxBitrate = esds->GetMaxBitrate();
  e.avgBitrate = esds->GetAvgBitrate();
  configuration_.esds = std::move(esds);
}

int32_t CMP4SampleDescriptionAtom::ReadEntryChildren(CMP4BaseStream& stream, uint64_t end, SampleEntryRecord& e) {
  while (end - stream.GetPosition() >= kChildHeader) {
    const uint64_t start = stream.GetPosition();
    CMP4BaseAtom header(context_, 0);
    if (ReadChildHeader(stream, end - start, header) != kOk) break;
    const uint32_t type = header.GetType();
    int32_t status = kOk;
    if (type == FourCC("esds")) {
      std::unique_ptr<CMP4ESDAtom> esds(new (std::nothrow) CMP4ESDAtom(context_));
      if (esds == nullptr) return kNoMemory;
      esds->AdoptHeader(header);
      status = esds->Read(stream);
      if (status < 0) return status;
      TakeEsds(std::move(esds), e);
    } else if (type == FourCC("wave") && configuration_.mediaKind == FourCC("soun")) {
      // QuickTime sound entries keep their esds inside the wave extension.
      CWaveAtom wave(context_);
      wave.AdoptHeader(header);
      status = wave.Read(stream);
      if (status < 0) return status;
      if (wave.Esds() != nullptr) TakeEsds(wave.TakeEsds(), e);
    } else if (type == FourCC("avcC")) {
      std::unique_ptr<CH264SpecificBoxAtom> avcC(new (std::nothrow) CH264SpecificBoxAtom(context_));
      if (avcC == nullptr) return kNoMemory;
      avcC->AdoptHeader(header);
      status = avcC->Read(stream);
      if (status < 0) return status;
      const AvcStreamProperties& p = avcC->Properties();
      e.profile = p.profileIndication;
      e.level = p.levelIndication;
      e.nalLengthSizeMinusOne = avcC->GetLengthSizeMinusOne();
      e.hSpacing = p.sarWidth;
      e.vSpacing = p.sarHeight;
      if (avcC->GetRate() != 0) e.rate = static_cast<float>(avcC->GetRate());
      if (e.width <= p.displayRect[2] && e.height <= p.displayRect[3]) {
        e.width = static_cast<uint16_t>(p.displayRect[2]);
        e.height = static_cast<uint16_t>(p.displayRect[3]);
        for (int i = 0; i < 4; ++i) e.displayRect[i] = static_cast<int32_t>(p.displayRect[i]);
      } else {
        e.displayRect[0] = e.displayRect[1] = 0;
        e.displayRect[2] = e.width;
        e.displayRect[3] = e.height;
      }
      configuration_.avcC = std::move(avcC);
    } else if (type == FourCC("sinf")) {
      std::unique_ptr<CProtectionSchemeInfoAtom> sinf(new (std::nothrow) CProtectionSchemeInfoAtom(context_));
      if (sinf == nullptr) return kNoMemory;
      sinf->AdoptHeader(header);
      status = sinf->Read(stream);
      if (status < 0) return status;
      protectionScheme_ = std::move(sinf);
    } else if (type == FourCC("jp2h")) {
      std::unique_ptr<CMJ2SpecificBoxAtom> jp2h(new (std::nothrow) CMJ2SpecificBoxAtom(context_));
      if (jp2h == nullptr) return kNoMemory;
      jp2h->AdoptHeader(header);
      status = jp2h->Read(stream);
      if (status < 0) return status;
      configuration_.jp2h = std::move(jp2h);
    }
    status = SkipToChildEnd(stream, start, header.GetSize());
    if (status < 0) return status;
  }
  return kOk;
}

int32_t CMP4SampleDescriptionAtom::ReadEntryList(CMP4BaseStream& stream,
                                                 std::vector<std::unique_ptr<SampleEntryRecord>>* kept) {
  const uint64_t total = rawPayload_.size();
  uint64_t position = 0;
  BoxReader reader(stream, position, total, kOk);
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Ok()) return reader.Finish();
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t start = stream.GetPosition();
    std::unique_ptr<SampleEntryRecord> entry(new (std::nothrow) SampleEntryRecord());
    if (entry == nullptr) return kNoMemory;
    uint64_t headerRead = start;
    BoxReader header(stream, headerRead, total, kOk);
    header.U32(entry->size);
    header.U32(entry->type);
    header.Skip(6);
    header.U16(entry->dataReferenceIndex);
    if (!header.Ok()) return kNothingToDo;
    if (entry->size < kEntryHeader || entry->size > total - start) return kNothingToDo;
    const uint64_t end = start + entry->size;
    int32_t status = ReadEntry(stream, end, *entry);
    if (status >= 0) status = ReadEntryChildren(stream, end, *entry);
    if (status >= 0) status = stream.Skip(end - stream.GetPosition());
    if (status < 0) return status;
    const bool droppedForProfile = entry->type == FourCC("dtsl") && (Settings().compatibilityProfile == 9 ||
                                                                      Settings().compatibilityProfile == 10);
    if (IsKnownSampleEntryType(entry->type) && !droppedForProfile) {
      try {
        kept->push_back(std::move(entry));
      } catch (const std::bad_alloc&) {
        return kNoMemory;
      }
    }
  }
  return kOk;
}

int32_t CMP4SampleDescriptionAtom::ReadEntries(uint32_t handlerType) {
  if (rawPayload_.empty()) return kNoMemory;
  if (handlerType != FourCC("vide") && handlerType != FourCC("soun") && handlerType != FourCC("subt") &&
      handlerType != FourCC("tmcd")) {
    return kUnhandledChild;
  }
  CMP4BaseStream stream;
  int32_t status = stream.AttachMemory(rawPayload_.data(), rawPayload_.size());
  if (status < 0) return status;
  // The configuration boxes met are kept only when every entry reads.
  Configuration read;
  read.mediaKind = handlerType;
  Configuration previous = SwapConfiguration(std::move(read));
  std::vector<std::unique_ptr<SampleEntryRecord>> kept;
  status = ReadEntryList(stream, &kept);
  if (status < 0) {
    SwapConfiguration(std::move(previous));
    return status;
  }
  entries_.swap(kept);
  return kOk;
}

}  // namespace mp4box

#include "boxes/sample_entries/sample_entry_builder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "boxes/core/box_time.h"
#include "boxes/movie/track_setup.h"
#include "boxes/protection/protected_sample_entry.h"
#include "boxes/sample_entries/ac3_specific_box_atom.h"
#include "boxes/sample_entries/amr_specific_box_atom.h"
#include "boxes/sample_entries/avc_config_atom.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "boxes/sample_entries/h263_specific_box_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"

namespace mp4box {

namespace {

constexpr uint32_t kDefaultChannels = 2;
constexpr uint32_t kDefaultPcmBits = 16;
constexpr uint32_t kAmrRate = 8000;
constexpr uint32_t kAmrWideBandRate = 16000;
constexpr char kTtmlNamespace[] = "http://www.w3.org/ns/ttml";

// How a codec is described: media kind, entry type and, for MPEG-4 style entries, the esds
// object type (kNoEsds: no esds).
struct EntryRow {
  uint32_t codec;
  uint32_t mediaKind;
  uint32_t entryType;
  int32_t objectType;
};
constexpr int32_t kNoEsds = -1;
constexpr EntryRow kRows[] = {
    {FourCC("h264"), FourCC("vide"), FourCC("avc1"), kNoEsds},
    {FourCC("avc "), FourCC("vide"), FourCC("avc1"), kNoEsds},
    {FourCC("aac "), FourCC("soun"), FourCC("mp4a"), 0x40},
    {FourCC("ac-3"), FourCC("soun"), FourCC("ac-3"), kNoEsds},
    {FourCC("ec-3"), FourCC("soun"), FourCC("ec-3"), kNoEsds},
    {FourCC("dtsc"), FourCC("soun"), FourCC("dtsc"), kNoEsds},
    {FourCC("dtsh"), FourCC("soun"), FourCC("dtsh"), kNoEsds},
    {FourCC("dtsl"), FourCC("soun"), FourCC("dtsl"), kNoEsds},
    {FourCC("dtse"), FourCC("soun"), FourCC("dtse"), kNoEsds},
    {FourCC("h263"), FourCC("vide"), FourCC("s263"), kNoEsds},
    {FourCC("amr "), FourCC("soun"), FourCC("samr"), kNoEsds},
    {FourCC("mp3 "), FourCC("soun"), FourCC("mp4a"), 0x6B},
    {FourCC("mp4 "), FourCC("vide"), FourCC("mp4v"), 0x20},
    {FourCC("mpg2"), FourCC("vide"), FourCC("mp4v"), kMpeg2VideoObjectType},
    {FourCC("jp2c"), FourCC("vide"), FourCC("mj2c"), kNoEsds},  // raw codestreams
    {FourCC("mjpg"), FourCC("vide"), FourCC("mj2c"), kNoEsds},  // JP2 files
    {FourCC("twos"), FourCC("soun"), FourCC("twos"), kNoEsds},
    {FourCC("sowt"), FourCC("soun"), FourCC("sowt"), kNoEsds},
    {FourCC("lpcm"), FourCC("soun"), FourCC("twos"), kNoEsds},  // big-endian samples
    {FourCC("bifs"), FourCC("sdsm"), FourCC("mp4s"), 2},
    {FourCC("odsm"), FourCC("odsm"), FourCC("mp4s"), 1},
    {FourCC("sdsm"), FourCC("sdsm"), FourCC("mp4s"), 2},
    {FourCC("subt"), FourCC("sthd"), FourCC("stpp"), kNoEsds},
    {FourCC("tmcd"), FourCC("tmcd"), FourCC("tmcd"), kNoEsds},
};

const EntryRow* RowOf(uint32_t codec) {
  for (const EntryRow& row : kRows) {
    if (row.codec == codec) return &row;
  }
  return nullptr;
}

// What a codec's own configuration box gives the entry; zero where it gives nothing.
struct CodecBoxValues {
  uint32_t rate = 0;  // sound: Hz; video: the media timescale of the frame rate
  uint32_t channels = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

bool IsPcmCodec(uint32_t codec) {
  return codec == FourCC("twos") || codec == FourCC("sowt") || codec == FourCC("lpcm");
}

bool FitsU32(double value) { return std::isfinite(value) && value >= 0.0 && value < 4294967296.0; }

// The record's rate; PCM framings give their sample period in 100-ns units, the others
// seconds per frame. kInvalid for a rate no entry can hold.
int32_t RecordRate(const mp4_stream_info& record, double* rate) {
  double value = record.rate;
  if (value == 0.0 && record.frame_period != 0.0) {
    value = (IsPcmCodec(record.codec) ? 10000000.0 : 1.0) / record.frame_period;
  }
  if (!FitsU32(value)) return kInvalid;
  *rate = value;
  return kOk;
}

// Stream properties the header readers of these codecs would give, taken from the record.
int32_t TakeRecordProperties(const mp4_stream_info& record, uint32_t mediaKind, EsStreamProperties* p) {
  double rate = 0;
  const int32_t status = RecordRate(record, &rate);
  if (status < 0) return status;
  if (mediaKind == FourCC("vide")) {
    if (!FitsU32(rate * 1000.0)) return kInvalid;
    p->width = record.width;
    p->height = record.height;
    p->hSpacing = record.pixel_aspect[0] != 0 ? record.pixel_aspect[0] : 1;
    p->vSpacing = record.pixel_aspect[1] != 0 ? record.pixel_aspect[1] : 1;
    p->profile = record.profile;
    p->level = record.level;
    p->rate = static_cast<uint32_t>(rate * 1000.0);
  } else {
    p->rate = static_cast<uint32_t>(rate);
    p->channelCount = record.channels;
    p->sampleSize = record.sample_size;
  }
  return kOk;
}

// The configuration box of the row, filled from the record.
int32_t BuildEsds(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record, const EntryRow& row,
                  std::unique_ptr<CMP4ESDAtom>* out) {
  std::unique_ptr<CMP4ESDAtom> esds(new (std::nothrow) CMP4ESDAtom(stsd.Context()));
  if (esds == nullptr) return kNoMemory;
  if (record.codec == FourCC("mpg2")) {
    esds->Properties().vbvDelay = stsd.GetMpeg2VbvDelay();
    esds->Properties().interlaced = stsd.GetMpeg2Interlaced();
  }
  const auto* header = static_cast<const uint8_t*>(record.configuration);
  int32_t status = BuildESDFromHeader(*esds, header, header != nullptr ? record.configuration_size : 0, row.mediaKind,
                                      static_cast<uint8_t>(row.objectType), record.codec);
  // MPEG-1/2 video headers give the properties, and MPEG audio takes them from its frame;
  // a host record without them gives its own.
  const bool headerProperties = record.codec == FourCC("mpg2") && esds->GetDecoderSpecificInfo(nullptr) != 0;
  const bool mp3FromRecord = record.codec == FourCC("mp3 ") && header == nullptr;
  if (status >= 0 && ((record.codec == FourCC("mpg2") && !headerProperties) || mp3FromRecord)) {
    status = TakeRecordProperties(record, row.mediaKind, &esds->Properties());
  }
  if (status < 0) return status;
  *out = std::move(esds);
  return kOk;
}

int32_t BuildAvcC(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                  std::unique_ptr<CH264SpecificBoxAtom>* out) {
  std::unique_ptr<CH264SpecificBoxAtom> avcC(new (std::nothrow) CH264SpecificBoxAtom(stsd.Context()));
  if (avcC == nullptr) return kNoMemory;
  const int32_t status = BuildAvcConfig(*avcC, record.codec, static_cast<const uint8_t*>(record.configuration),
                                        record.configuration_size);
  if (status < 0) return status;
  *out = std::move(avcC);
  return kOk;
}

// The JP2 header of a Motion JPEG 2000 entry: the record's picture size with three 8-bit
// components, and the sYCC colour space.
int32_t BuildJp2Header(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                       std::unique_ptr<CMJ2SpecificBoxAtom>* out) {
  double rate = 0;
  int32_t status = RecordRate(record, &rate);
  if (status < 0) return status;
  if (!FitsU32(rate * 1000.0)) return kInvalid;
  std::unique_ptr<CMJ2SpecificBoxAtom> jp2h(new (std::nothrow) CMJ2SpecificBoxAtom(stsd.Context()));
  if (jp2h == nullptr) return kNoMemory;
  status = jp2h->CreateImageHeader();
  if (status >= 0) status = jp2h->CreateColourSpecification();
  if (status < 0) return status;
  jp2h->rate = static_cast<uint32_t>(rate * 1000.0);
  jp2h->GetImageHeader()->height = record.height;
  jp2h->GetImageHeader()->width = record.width;
  *out = std::move(jp2h);
  return kOk;
}

void SetCompressorName(SampleEntryRecord& entry, const char* name, size_t length) {
  entry.compressorName[0] = static_cast<uint8_t>(length);
  std::memcpy(entry.compressorName + 1, name, length);
}

// 'dac3' or 'dec3' from the sync frames of the configuration; the entry type follows the box.
int32_t BuildAc3Box(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                    CMP4SampleDescriptionAtom::Configuration* c, CodecBoxValues* values) {
  std::unique_ptr<CAC3SpecificBoxAtom> box(new (std::nothrow) CAC3SpecificBoxAtom(stsd.Context()));
  if (box == nullptr) return kNoMemory;
  // An entry without its configuration box plays nowhere.
  const int32_t status = box->BuildFromSyncFrames(static_cast<const uint8_t*>(record.configuration),
                                                  record.configuration != nullptr ? record.configuration_size : 0);
  if (status < 0) return status;
  c->entryType = box->GetType() == FourCC("dec3") ? FourCC("ec-3") : FourCC("ac-3");
  values->rate = box->GetRate();
  values->channels = box->GetChannelCount();
  c->codecBox = std::move(box);
  return kOk;
}

// 'd263' from the record's H.263 configuration, timed at the record's frame rate.
int32_t BuildH263Box(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                     CMP4SampleDescriptionAtom::Configuration* c, CodecBoxValues* values) {
  double rate = 0;
  int32_t status = RecordRate(record, &rate);
  if (status < 0) return status;
  std::unique_ptr<CH263SpecificBoxAtom> box(new (std::nothrow) CH263SpecificBoxAtom(stsd.Context()));
  if (box == nullptr) return kNoMemory;
  status = box->SetPayloadFromHeader(static_cast<const uint8_t*>(record.configuration), record.configuration_size);
  if (status < 0) return status;
  box->SetRate(TimescaleFromFrameRate(rate, *stsd.Context()->settings, 0, 0));
  values->rate = box->GetRate();
  values->width = box->GetWidth() != 0 ? box->GetWidth() : record.width;
  values->height = box->GetHeight() != 0 ? box->GetHeight() : record.height;
  c->codecBox = std::move(box);
  return kOk;
}

// 'damr' holding the AMR input's configuration; wide-band streams get a 'sawb' entry.
int32_t BuildAmrBox(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                    CMP4SampleDescriptionAtom::Configuration* c, CodecBoxValues* values) {
  std::unique_ptr<CAMRSpecificBoxAtom> box(new (std::nothrow) CAMRSpecificBoxAtom(stsd.Context()));
  if (box == nullptr) return kNoMemory;
  const int32_t status = SetConfigPayload(*box, static_cast<const uint8_t*>(record.configuration),
                                          record.configuration_size);
  if (status < 0) return status;
  const bool wideBand = record.variant == FourCC("sawb");
  c->entryType = wideBand ? FourCC("sawb") : FourCC("samr");
  box->SetRate(wideBand ? kAmrWideBandRate : kAmrRate);
  values->rate = box->GetRate();
  values->channels = record.channels != 0 ? record.channels : 1;
  c->codecBox = std::move(box);
  return kOk;
}

bool IsDtsCodec(uint32_t codec) {
  return codec == FourCC("dtsc") || codec == FourCC("dtsh") || codec == FourCC("dtsl") || codec == FourCC("dtse");
}

// 'ddts' from the whole frame of the configuration; without a frame that parses, from the
// record's rate and channel count (an entry without a rate plays nowhere).
int32_t BuildDtsBox(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                    CMP4SampleDescriptionAtom::Configuration* c, CodecBoxValues* values) {
  std::unique_ptr<CDTSSpecificBoxAtom> box(new (std::nothrow) CDTSSpecificBoxAtom(stsd.Context()));
  if (box == nullptr) return kNoMemory;
  const auto* frame = static_cast<const uint8_t*>(record.configuration);
  if (frame == nullptr || box->BuildDTSConfig(frame, record.configuration_size) < 0) {
    double rate = 0;
    if (RecordRate(record, &rate) < 0 || rate < 1.0) return kInvalid;
    box->dtsSamplingFrequency = box->sampleRate = box->maxSampleRate = static_cast<uint32_t>(std::lround(rate));
    box->channelCount = static_cast<uint16_t>(record.channels);
    box->streamConstruction = record.codec == FourCC("dtsc") ? 1 : 0;
    box->representationType = record.codec == FourCC("dtsc") ? 4 : 0;
  } else if (box->entryType != 0 && (box->entryType & 0xFF) != 0) {
    c->entryType = box->entryType;
  }
  values->rate = box->sampleRate;
  values->channels = box->channelCount;
  c->codecBox = std::move(box);
  return kOk;
}

// The codec's own configuration box, for the rows that have one.
int32_t BuildCodecBox(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                      CMP4SampleDescriptionAtom::Configuration* c, CodecBoxValues* values) {
  if (record.codec == FourCC("ac-3") || record.codec == FourCC("ec-3")) return BuildAc3Box(stsd, record, c, values);
  if (record.codec == FourCC("h263")) return BuildH263Box(stsd, record, c, values);
  if (record.codec == FourCC("amr ")) return BuildAmrBox(stsd, record, c, values);
  if (IsDtsCodec(record.codec)) return BuildDtsBox(stsd, record, c, values);
  return kOk;
}

int32_t FillVisualSampleEntry(const CMP4SampleDescriptionAtom& stsd, const CodecBoxValues& box,
                              SampleEntryRecord& entry) {
  const mp4_box_settings& settings = *stsd.Context()->settings;
  uint64_t width = entry.width, height = entry.height;
  if (const CH264SpecificBoxAtom* avcC = stsd.GetAvcConfig()) {
    const AvcStreamProperties& p = avcC->Properties();
    entry.profile = p.profileIndication;
    width = p.displayRect[2] - p.displayRect[0];
    height = p.displayRect[3] - p.displayRect[1];
    entry.aspectRatioIdc = p.aspectRatioIdc;
    entry.hSpacing = p.sarWidth;
    entry.vSpacing = p.sarHeight;
    static constexpr char kName[] = "AVC Coding";
    SetCompressorName(entry, kName, sizeof(kName) - 1);
    entry.rate = static_cast<float>(settings.bISForSonyPSP ? 30000 : avcC->GetRate());
  } else if (const CMP4ESDAtom* esds = stsd.GetEsds()) {
    const EsStreamProperties& p = esds->Properties();
    entry.profile = p.profile;
    width = p.width;
    height = p.height;
    entry.hSpacing = p.hSpacing;
    entry.vSpacing = p.vSpacing;
    entry.rate = static_cast<float>(p.rate);
  } else if (const CMJ2SpecificBoxAtom* jp2h = stsd.GetJp2Header()) {
    entry.profile = 0;
    if (const CMJ2ImageHeaderAtom* ihdr = jp2h->GetImageHeader()) {
      width = ihdr->width;
      height = ihdr->height;
    }
    entry.hSpacing = entry.vSpacing = 1;
    static constexpr char kName[] = "Motion JPEG2000";
    SetCompressorName(entry, kName, sizeof(kName) - 1);
    entry.rate = static_cast<float>(jp2h->rate);
  } else if (stsd.GetCodecBox() != nullptr) {
    width = box.width;
    height = box.height;
    entry.rate = static_cast<float>(box.rate);
  }
  if (width > 0xFFFF || height > 0xFFFF) return kInvalid;
  entry.width = static_cast<uint16_t>(width);
  entry.height = static_cast<uint16_t>(height);
  entry.horizResolution = entry.vertResolution = 72.0f;
  entry.frameCount = 1;
  entry.depth = 24;
  entry.colorTableId = -1;
  entry.timescale = TimescaleFromFrameRate(entry.rate, settings, 0, 0);
  return kOk;
}

// Rates from 65536 Hz on do not fit the 16.16 rate field, and readers would take the media
// timescale for the rate (10^7 in fragmented output): version 2 carries the rate as a double.
void FillSoundVersion2(SampleEntryRecord& entry, uint32_t hz, uint32_t channels, uint32_t bits) {
  constexpr uint32_t kBigEndianFlag = 0x2, kSignedIntegerFlag = 0x4, kPackedFlag = 0x8;
  entry.version = 2;
  const double rate = hz;
  std::memcpy(&entry.audioSampleRate, &rate, sizeof rate);
  entry.numAudioChannels = channels;
  entry.constBitsPerChannel = bits;
  entry.formatSpecificFlags = kSignedIntegerFlag | kPackedFlag | (entry.type == FourCC("sowt") ? 0 : kBigEndianFlag);
  entry.constBytesPerAudioPacket = channels * (bits / 8);
  entry.constLPCMFramesPerAudioPacket = 1;
}

int32_t FillAudioSampleEntry(const CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                             const CodecBoxValues& box, SampleEntryRecord& entry) {
  const mp4_box_settings& settings = *stsd.Context()->settings;
  const CMP4ESDAtom* esds = stsd.GetEsds();
  uint32_t channels = esds != nullptr ? esds->Properties().channelCount : record.channels;
  if (box.channels != 0) channels = box.channels;
  // A zero count from any source is taken as stereo: the packet fields divide by it.
  if (channels == 0) channels = kDefaultChannels;
  if (channels > 0xFFFF) return kInvalid;
  entry.channelCount = static_cast<uint16_t>(channels);
  // Sound media is timed in samples: the timescale is the sample rate in Hz.
  uint32_t hz = esds != nullptr && esds->Properties().rate != 0 ? esds->Properties().rate
                                                                : static_cast<uint32_t>(std::lround(entry.rate));
  if (box.rate != 0) hz = box.rate;
  if (hz != 0) {
    entry.rate = static_cast<float>(hz);
    entry.timescale = hz;
  }
  if (IsPcmCodec(record.codec)) {
    // QuickTime sound description version 1 of uncompressed samples: one frame per packet.
    const uint32_t bits = record.sample_size != 0 ? record.sample_size : kDefaultPcmBits;
    if (bits % 8 != 0 || bits > 32) return kNothingToDo;
    entry.version = 1;
    entry.sampleSize = static_cast<uint16_t>(bits);
    entry.samplesPerPacket = 1;
    entry.bytesPerPacket = bits / 8;
    entry.bytesPerFrame = channels * (bits / 8);
    entry.bytesPerSample = 2;
    if (hz > 0xFFFF) FillSoundVersion2(entry, hz, channels, bits);
    return kOk;
  }
  entry.sampleSize = 16;
  if (settings.bIsQuickTimeFormat && settings.timecodeStart != 0) {
    entry.version = 1;
    entry.compressionId = -2;  // compressed, variable packets
    entry.samplesPerPacket = 1024;
    entry.bytesPerPacket = (16 / channels) / 8;
    entry.bytesPerFrame = channels * entry.bytesPerPacket;
    entry.bytesPerSample = 2;
  }
  return kOk;
}

// The texts of an XML subtitle entry: a namespace is required, so a missing one is TTML's.
int32_t TakeSubtitleTexts(const mp4_stream_info& record, CMP4SampleDescriptionAtom::Configuration* c) {
  c->subtitleKind = record.variant;
  try {
    c->xmlNamespace = record.name != nullptr && *record.name != 0 ? record.name : kTtmlNamespace;
    c->xmlSchemaLocation = record.text != nullptr ? record.text : "";
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  return kOk;
}

int32_t AddSampleEntryRecord(CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record,
                             const CodecBoxValues& box) {
  const mp4_box_settings& settings = *stsd.Context()->settings;
  SampleEntryRecord entry{};
  entry.type = stsd.GetEntryType();
  entry.dataReferenceIndex = 1;
  double rate = 0;
  int32_t status = RecordRate(record, &rate);
  if (status < 0) return status;
  entry.rate = static_cast<float>(rate);
  entry.channelCount = record.channels;
  if (rate != 0.0) entry.timescale = TimescaleFromFrameRate(rate, settings, 0, 0);

  const uint32_t kind = stsd.GetMediaKind();
  if (kind == FourCC("vide")) {
    status = FillVisualSampleEntry(stsd, box, entry);
  } else if (kind == FourCC("soun")) {
    status = FillAudioSampleEntry(stsd, record, box, entry);
  } else if (kind == FourCC("tmcd")) {
    entry.timecodeFlags = record.timecode_flags;
    entry.frameDuration = record.timecode_frame_duration;
    entry.numberOfFrames = static_cast<uint8_t>(record.timecode_fps);
    if (record.timecode_fps > 0xFF || record.width > 0xFFFF || record.height > 0xFFFF) return kInvalid;
    entry.width = static_cast<uint16_t>(record.width);
    entry.height = static_cast<uint16_t>(record.height);
  }
  if (status < 0) return status;
  if (const CMP4ESDAtom* esds = stsd.GetEsds()) {
    entry.objectTypeIndication = esds->GetObjectTypeIndication();
    entry.streamType = esds->GetStreamType();
  }
  return stsd.ReplaceEntries(entry);
}

}  // namespace

int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& stsd, const mp4_stream_info& record) {
  const EntryRow* row = RowOf(record.codec);
  if (row == nullptr) return kNothingToDo;
  CMP4SampleDescriptionAtom::Configuration configuration;
  configuration.mediaKind = row->mediaKind;
  // Sony PCM players read big-endian samples only.
  const bool bigEndianOnly = stsd.Context()->settings->bIsSonyPcm != 0;
  configuration.entryType = row->entryType == FourCC("sowt") && bigEndianOnly ? FourCC("twos") : row->entryType;
  int32_t status = kOk;
  CodecBoxValues box;
  if (row->entryType == FourCC("avc1")) {
    status = BuildAvcC(stsd, record, &configuration.avcC);
  } else if (row->entryType == FourCC("mj2c")) {
    status = BuildJp2Header(stsd, record, &configuration.jp2h);
  } else if (row->objectType != kNoEsds) {
    status = BuildEsds(stsd, record, *row, &configuration.esds);
  } else if (row->mediaKind == FourCC("sthd")) {
    status = TakeSubtitleTexts(record, &configuration);
  } else {
    status = BuildCodecBox(stsd, record, &configuration, &box);
  }
  if (status < 0) return status;

  CMP4SampleDescriptionAtom::Configuration previous = stsd.SwapConfiguration(std::move(configuration));
  status = AddSampleEntryRecord(stsd, record, box);
  if (status < 0) stsd.SwapConfiguration(std::move(previous));
  return status;
}

int32_t CMP4SampleEntryBuilder::BuildSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackSetup& setup) {
  if (setup.streamRecord == nullptr) return kNullArgument;
  const int32_t status = mp4box::BuildSampleEntry(description, *static_cast<const mp4_stream_info*>(setup.streamRecord));
  // Only a track whose samples are encrypted gets the protected entry.
  const uint32_t kind = description.GetMediaKind();
  if (status < 0 || setup.protection == nullptr || (kind != FourCC("vide") && kind != FourCC("soun"))) return status;
  return ProtectSampleEntry(description, *setup.protection);
}

}  // namespace mp4box

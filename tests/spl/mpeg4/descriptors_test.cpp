// The ISO/IEC 14496-1 descriptor readers and writers: known byte strings, ffmpeg's 'esds'
// with four-byte sizes, sizes that lie, deep nesting, and round trips of every size form.
#include "spl/mpeg4/descriptors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using SPL_MPEG4::MPEG4DescriptorDecoderConfig;
using SPL_MPEG4::MPEG4DescriptorES;
using SPL_MPEG4::MPEG4DescriptorIOD;
using SPL_MPEG4::MPEG4DescriptorOD;
using SPL_MPEG4::MPEG4DescriptorSLConfig;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A descriptor in the shortest size form.
Bytes Descriptor(uint8_t tag, const Bytes& body) {
  Bytes out{tag};
  const size_t n = body.size();
  for (int shift = 21; shift > 0; shift -= 7) {
    if (n >= (size_t{1} << shift)) out.push_back(static_cast<uint8_t>(0x80 | ((n >> shift) & 0x7F)));
  }
  out.push_back(static_cast<uint8_t>(n & 0x7F));
  return Cat({out, body});
}

template <class T>
Bytes Written(const T& descriptor, bool* ok = nullptr) {
  Bytes buffer(1 << 17);
  SPL::BitstreamWriter writer;
  writer.Init(buffer.data(), static_cast<uint32_t>(buffer.size()));
  const bool written = descriptor.Write(writer);
  if (ok) *ok = written;
  EXPECT_TRUE(written);
  buffer.resize(writer.GetBytePos());
  return buffer;
}

template <class T>
bool ReadAll(T& descriptor, const Bytes& bytes, uint32_t* consumed = nullptr) {
  uint32_t used = 0;
  const bool read = descriptor.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), used);
  if (consumed) *consumed = used;
  return read;
}

// 03 19 00 01 00 04 11 40 15 ... 05 02 12 10 06 01 02: ES_ID 1, AAC LC 44.1 kHz stereo.
const Bytes kAacEs = {0x03, 0x19, 0x00, 0x01, 0x00, 0x04, 0x11, 0x40, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x02, 0x12, 0x10, 0x06, 0x01, 0x02};

const Bytes kDecoderConfigNoInfo = {0x04, 0x0D, 0x20, 0x11, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct Collector : SPL_MPEG4::MPEG4DescriptorParser {
  std::vector<MPEG4DescriptorES> es;
  std::vector<MPEG4DescriptorOD> od;
  void OnES(const MPEG4DescriptorES& e) override { es.push_back(e); }
  void OnOD(const MPEG4DescriptorOD& o) override { od.push_back(o); }
};

void ExpectAacLc44100(const MPEG4DescriptorES& es) {
  EXPECT_TRUE(es.IsSet());
  EXPECT_EQ(es.ES_ID, 1);
  const MPEG4DescriptorDecoderConfig& config = es.decoderConfig;
  ASSERT_TRUE(config.IsSet());
  EXPECT_EQ(config.objectTypeIndication, 0x40);
  EXPECT_EQ(config.streamType, 5);
  ASSERT_TRUE(config.decoderSpecificInfo.audio.set);
  EXPECT_EQ(config.decoderSpecificInfo.audio.audioObjectType, 2);
  EXPECT_EQ(config.decoderSpecificInfo.audio.samplingFrequencyIndex, 4);
  EXPECT_EQ(config.decoderSpecificInfo.audio.samplingFrequency, 44100u);
  EXPECT_EQ(config.decoderSpecificInfo.audio.channelConfiguration, 2);
  ASSERT_TRUE(es.slConfig.IsSet());
  EXPECT_EQ(es.slConfig.predefined, 2);
}

TEST(Mpeg4Descriptors, KnownByteStrings) {
  MPEG4DescriptorES es;
  uint32_t consumed = 0;
  ASSERT_TRUE(ReadAll(es, kAacEs, &consumed));
  EXPECT_EQ(consumed, kAacEs.size());
  ExpectAacLc44100(es);
  EXPECT_EQ(Written(es), kAacEs) << "reserved bit 1 after upStream: 40 15";

  MPEG4DescriptorSLConfig sl;
  sl.predefined = 2;
  sl.set = true;
  EXPECT_EQ(Written(sl), (Bytes{0x06, 0x01, 0x02}));
  sl.predefined = 1;  // 32-bit start time stamps follow
  EXPECT_EQ(Written(sl), (Bytes{0x06, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

  Collector walk;
  const Bytes unknownThenEs = Cat({{0x0A, 0x01, 0x00}, kAacEs});
  walk.ParseDescriptors(unknownThenEs.data(), static_cast<uint32_t>(unknownThenEs.size()));
  ASSERT_EQ(walk.es.size(), 1u);
  ExpectAacLc44100(walk.es[0]);

  MPEG4DescriptorOD od;
  od.ObjectDescriptorID = 1;
  od.esDescriptors.push_back(es);
  const Bytes odBytes = Written(od);
  EXPECT_EQ(odBytes, Cat({{0x01, static_cast<uint8_t>(2 + kAacEs.size()), 0x00, 0x5F}, kAacEs}));
  MPEG4DescriptorOD back;
  ASSERT_TRUE(ReadAll(back, odBytes));
  EXPECT_EQ(back.ObjectDescriptorID, 1);
  ASSERT_EQ(back.esDescriptors.size(), 1u);
  ExpectAacLc44100(back.esDescriptors[0]);
}

TEST(Mpeg4Descriptors, FfmpegEsdsWithFourByteSizes) {
  const struct {
    const char* name;
    uint32_t rate;
    uint8_t channels;
  } cases[] = {{"aac_lc.adts.esds.bin", 48000, 2},
               {"entries_aac_96k.adts.esds.bin", 96000, 2},
               {"entries_aac_71.adts.esds.bin", 48000, 7},
               {"entries_aac_22k.adts.esds.bin", 22050, 1}};
  for (const auto& c : cases) {
    const Bytes esds = ReadFixture(c.name);
    ASSERT_GT(esds.size(), 8u) << c.name;
    ASSERT_EQ(esds[5], 0x80) << c.name << ": ffmpeg writes 80 80 80 xx";
    const Bytes payload(esds.begin() + 4, esds.end());  // after version and flags
    MPEG4DescriptorES es;
    uint32_t consumed = 0;
    ASSERT_TRUE(ReadAll(es, payload, &consumed)) << c.name;
    EXPECT_EQ(consumed, payload.size()) << c.name;
    EXPECT_EQ(es.ES_ID, 1) << c.name;
    EXPECT_EQ(es.decoderConfig.objectTypeIndication, 0x40) << c.name;
    EXPECT_EQ(es.decoderConfig.streamType, 5) << c.name;
    EXPECT_NE(es.decoderConfig.avgBitrate, 0u) << c.name;
    EXPECT_EQ(es.slConfig.predefined, 2) << c.name;
    const auto& info = es.decoderConfig.decoderSpecificInfo;
    ASSERT_TRUE(info.audio.set) << c.name;
    EXPECT_EQ(info.audio.samplingFrequency, c.rate) << c.name;
    EXPECT_EQ(info.audio.channelConfiguration, c.channels) << c.name;
    // Written in the shortest form, it reads back the same and 12 bytes shorter (four size
    // fields of 4 bytes become 1 each).
    const Bytes written = Written(es);
    EXPECT_EQ(written.size() + 12, payload.size()) << c.name;
    MPEG4DescriptorES again;
    ASSERT_TRUE(ReadAll(again, written)) << c.name;
    EXPECT_EQ(Written(again), written) << c.name;
    EXPECT_EQ(again.decoderConfig.maxBitrate, es.decoderConfig.maxBitrate) << c.name;
  }
}

// A size that passes its parent's end or the bytes given: that descriptor does not read, and
// its parent reads what lies before it. Run under ASan, a read past the bytes would stop it.
TEST(Mpeg4Descriptors, SizesPastTheEndAreNotRead) {
  const struct {
    const char* what;
    size_t at;  // the size byte changed
    uint8_t size;
    bool es, decoderConfig, info, sl;
  } cases[] = {
      {"ES past the input", 1, 0x1A, false, false, false, false},
      // The walk of the ES body stops there, so the SLConfig behind it is not read either.
      {"DecoderConfig past the ES body", 6, 0x17, true, false, false, false},
      {"DecoderSpecificInfo past the DecoderConfig body", 21, 0x05, true, true, false, true},
      {"SLConfig past the ES body", 25, 0x02, true, true, true, false},
  };
  for (const auto& c : cases) {
    Bytes es = kAacEs;
    es[c.at] = c.size;
    MPEG4DescriptorES read;
    EXPECT_EQ(ReadAll(read, es), c.es) << c.what;
    EXPECT_EQ(read.IsSet(), c.es) << c.what;
    EXPECT_EQ(read.decoderConfig.IsSet(), c.decoderConfig) << c.what;
    EXPECT_EQ(read.decoderConfig.decoderSpecificInfo.IsSet(), c.info) << c.what;
    EXPECT_EQ(read.slConfig.IsSet(), c.sl) << c.what;
  }
  // A DecoderConfig shorter than its fixed fields, an SLConfig of predefined 0 cut short.
  MPEG4DescriptorDecoderConfig shortConfig;
  EXPECT_FALSE(ReadAll(shortConfig, Bytes{0x04, 0x02, 0x40, 0x15}));
  MPEG4DescriptorSLConfig shortSl;
  EXPECT_FALSE(ReadAll(shortSl, Bytes{0x06, 0x02, 0x00, 0xFF}));
  // A 3-byte SLConfig at the very end is enough.
  MPEG4DescriptorSLConfig tiny;
  EXPECT_TRUE(ReadAll(tiny, Bytes{0x06, 0x01, 0x02}));
  // Size fields cut short or longer than four bytes.
  for (const Bytes& bad : {Bytes{0x03}, Bytes{0x03, 0x80}, Bytes{0x03, 0x80, 0x80, 0x80, 0x80, 0x00}}) {
    SPL_MPEG4::DescriptorSpan span;
    EXPECT_FALSE(SPL_MPEG4::ReadDescriptorSpan(bad.data(), static_cast<uint32_t>(bad.size()), &span));
  }
  // An object descriptor whose ES descriptor lies past it, inside an update-sized buffer.
  Bytes od = Cat({{0x01, static_cast<uint8_t>(2 + kAacEs.size()), 0x00, 0x5F}, kAacEs});
  od[1] = static_cast<uint8_t>(od[1] - 1);
  MPEG4DescriptorOD o;
  EXPECT_TRUE(ReadAll(o, od));
  EXPECT_TRUE(o.esDescriptors.empty());
}

TEST(Mpeg4Descriptors, NestingIsBounded) {
  // An ES read 15 levels deep still reads its DecoderConfig (level 17 is one too many).
  MPEG4DescriptorES at16;
  at16.SetNesting(15);
  ASSERT_TRUE(ReadAll(at16, kAacEs));
  EXPECT_TRUE(at16.decoderConfig.IsSet());
  MPEG4DescriptorES at17;
  at17.SetNesting(16);
  ASSERT_TRUE(ReadAll(at17, kAacEs));
  EXPECT_FALSE(at17.decoderConfig.IsSet());
  EXPECT_FALSE(at17.slConfig.IsSet());

  // ES descriptors nested 100000 deep, each in the four-byte size form: the walk does not go
  // that deep (it would run out of stack).
  Bytes chain = kAacEs;
  const size_t levels = 100000;
  Bytes nested;
  nested.reserve(chain.size() + levels * 8);
  std::vector<size_t> sizes;
  size_t body = chain.size();
  for (size_t i = 0; i < levels; ++i) {
    sizes.push_back(body);
    body += 8;
  }
  for (size_t i = levels; i-- > 0;) {
    const size_t n = sizes[i] + 3;
    nested.insert(nested.end(), {0x03, static_cast<uint8_t>(0x80 | (n >> 21)), static_cast<uint8_t>(0x80 | ((n >> 14) & 0x7F)),
                                 static_cast<uint8_t>(0x80 | ((n >> 7) & 0x7F)), static_cast<uint8_t>(n & 0x7F), 0x00,
                                 0x01, 0x00});
  }
  nested.insert(nested.end(), chain.begin(), chain.end());
  MPEG4DescriptorES outer;
  EXPECT_TRUE(ReadAll(outer, nested));
  EXPECT_EQ(outer.ES_ID, 1);
}

TEST(Mpeg4Descriptors, UrlFieldsAreSteppedOver) {
  // ES: dependsOn_ES_ID 2, URL "abc", OCR_ES_Id 5, then the DecoderConfig and SLConfig.
  const Bytes esBody = Cat({{0x00, 0x07, 0xE0, 0x00, 0x02, 0x03, 'a', 'b', 'c', 0x00, 0x05},
                            Bytes(kAacEs.begin() + 5, kAacEs.end())});
  const Bytes esBytes = Descriptor(0x03, esBody);
  MPEG4DescriptorES es;
  ASSERT_TRUE(ReadAll(es, esBytes));
  EXPECT_EQ(es.ES_ID, 7);
  EXPECT_EQ(es.dependsOn_ES_ID, 2);
  EXPECT_EQ(es.URLstring, "abc");
  EXPECT_EQ(es.OCR_ES_Id, 5);
  EXPECT_EQ(es.decoderConfig.objectTypeIndication, 0x40);
  EXPECT_EQ(es.slConfig.predefined, 2);
  EXPECT_EQ(Written(es), esBytes) << "dependsOn_ES_ID and the URL are written back";

  // Object descriptor with URL_Flag: ID 3, URL "xy".
  const Bytes odBytes = Descriptor(0x01, {0x00, 0xFF, 0x02, 'x', 'y'});
  MPEG4DescriptorOD od;
  ASSERT_TRUE(ReadAll(od, odBytes));
  EXPECT_EQ(od.ObjectDescriptorID, 3);
  EXPECT_EQ(od.URL_Flag, 1);
  EXPECT_EQ(od.URLstring, "xy");
  EXPECT_EQ(Written(od), odBytes);
  // A URL longer than the body does not read.
  MPEG4DescriptorOD cut;
  EXPECT_FALSE(ReadAll(cut, Descriptor(0x01, {0x00, 0xFF, 0x05, 'x', 'y'})));
}

TEST(Mpeg4Descriptors, EachDescriptorStartsCleared) {
  // Two ES descriptors in an initial object descriptor: the second's DecoderConfig has no
  // DecoderSpecificInfo and must not inherit the first one's.
  const Bytes second = Descriptor(0x03, Cat({{0x00, 0x02, 0x00}, kDecoderConfigNoInfo}));
  const Bytes iodBody = Cat({{0x00, 0x4F, 0xFF, 0xFF, 0xFE, 0xFE, 0xFF}, kAacEs, second});
  const Bytes iod = Descriptor(0x1D, Cat({{0x10, 0x01}, Descriptor(0x02, iodBody)}));
  MPEG4DescriptorIOD read;
  uint32_t consumed = 0;
  ASSERT_TRUE(ReadAll(read, iod, &consumed));
  EXPECT_EQ(consumed, iod.size());
  EXPECT_EQ(read.Scope_of_IOD_label, 0x10);
  EXPECT_EQ(read.IOD_label, 0x01);
  EXPECT_EQ(read.ObjectDescriptorID, 1);
  EXPECT_EQ(read.ODProfileLevelIndication, 0xFF);
  EXPECT_EQ(read.audioProfileLevelIndication, 0xFE);
  EXPECT_EQ(read.visualProfileLevelIndication, 0xFE);
  EXPECT_EQ(read.graphicsProfileLevelIndication, 0xFF);
  ASSERT_EQ(read.esDescriptors.size(), 2u);
  ExpectAacLc44100(read.esDescriptors[0]);
  EXPECT_EQ(read.esDescriptors[1].ES_ID, 2);
  EXPECT_EQ(read.esDescriptors[1].decoderConfig.objectTypeIndication, 0x20);
  EXPECT_FALSE(read.esDescriptors[1].decoderConfig.decoderSpecificInfo.IsSet());
  EXPECT_FALSE(read.esDescriptors[1].slConfig.IsSet());

  // A reused object forgets what it held.
  MPEG4DescriptorES reused;
  ASSERT_TRUE(ReadAll(reused, kAacEs));
  ASSERT_TRUE(ReadAll(reused, second));
  EXPECT_FALSE(reused.decoderConfig.decoderSpecificInfo.IsSet());
  EXPECT_FALSE(reused.slConfig.IsSet());
  // An IOD whose inner tag is not 0x02 does not read.
  Bytes wrongInner = iod;
  wrongInner[4] = 0x03;
  EXPECT_FALSE(ReadAll(read, wrongInner));
}

TEST(Mpeg4Descriptors, DecoderSpecificInfoRoundTrips) {
  for (uint32_t length : {0u, 1u, 2u, 127u, 128u, 300u}) {
    for (uint8_t objectType : {uint8_t{0x40}, uint8_t{0x20}}) {
      MPEG4DescriptorDecoderConfig config;
      config.objectTypeIndication = objectType;
      config.streamType = objectType == 0x40 ? 5 : 4;
      config.bufferSizeDB = 0x123456;
      config.maxBitrate = 128000;
      config.avgBitrate = 96000;
      config.set = true;
      Bytes body(length);
      for (uint32_t i = 0; i < length; ++i) body[i] = static_cast<uint8_t>(i * 7 + 1);
      if (length == 2) body = {0x12, 0x10};  // a valid AudioSpecificConfig
      config.decoderSpecificInfo.SetBody(body.data(), length, config.objectTypeIndication, config.streamType);
      const Bytes written = Written(config);
      SPL_MPEG4::DescriptorSpan span;
      ASSERT_TRUE(SPL_MPEG4::ReadDescriptorSpan(written.data(), static_cast<uint32_t>(written.size()), &span));
      const size_t h = span.headerBytes;
      EXPECT_EQ(written[h], objectType);
      EXPECT_EQ(written[h + 1], objectType == 0x40 ? 0x15 : 0x11) << "stream type, upStream 0, reserved 1";
      const size_t info = h + 13;
      ASSERT_GT(written.size(), info + 1);
      EXPECT_EQ(written[info], 0x05);
      const uint8_t firstSizeByte = written[info + 1];
      EXPECT_EQ(firstSizeByte, length < 128 ? length : (0x80 | (length >> 7))) << "one size byte up to 127";

      MPEG4DescriptorDecoderConfig back;
      uint32_t consumed = 0;
      ASSERT_TRUE(ReadAll(back, written, &consumed)) << length;
      EXPECT_EQ(consumed, written.size());
      EXPECT_EQ(back.bufferSizeDB, 0x123456u);
      EXPECT_EQ(back.maxBitrate, 128000u);
      EXPECT_EQ(back.avgBitrate, 96000u);
      const auto& got = back.decoderSpecificInfo;
      ASSERT_TRUE(got.IsSet()) << length;
      const Bytes& kept = got.audio.set ? got.audio.bytes : got.raw;
      EXPECT_EQ(kept, body) << length << " " << int(objectType);
      EXPECT_EQ(got.audio.set, objectType == 0x40 && length == 2);
      EXPECT_EQ(Written(back), written);
    }
  }
}

// An AVC decoder configuration record with `sps` sequence parameter sets of `spsSize` bytes
// each, two picture parameter sets and `extension` after them.
Bytes AvcRecord(size_t sps, size_t spsSize, const Bytes& extension = {}) {
  Bytes record = {0x01, 0x64, 0x00, 0x1F, 0xFF, static_cast<uint8_t>(0xE0 | sps)};
  for (size_t i = 0; i < sps; ++i) {
    record.insert(record.end(), {static_cast<uint8_t>(spsSize >> 8), static_cast<uint8_t>(spsSize)});
    for (size_t b = 0; b < spsSize; ++b) record.push_back(static_cast<uint8_t>(0x67 + i + b));
  }
  record.insert(record.end(), {0x02, 0x00, 0x02, 0x68, 0xEE, 0x00, 0x03, 0x68, 0xCE, 0x3C});
  return Cat({record, extension});
}

TEST(Mpeg4Descriptors, AvcConfigurationsComeBackByteIdentical) {
  std::vector<Bytes> records;
  for (size_t sps : {0, 1, 2, 3, 4, 31}) records.push_back(AvcRecord(sps, 12));
  records.push_back(AvcRecord(1, 300, {0xFD, 0xF8, 0xF8, 0x00}));
  for (const char* name : {"h264_bframes.264.avcC.bin", "entries_1080_420p10.264.avcC.bin",
                           "entries_1080_422p.264.avcC.bin", "entries_1080_422i.264.avcC.bin",
                           "entries_1080_444p.264.avcC.bin", "entries_baseline.264.avcC.bin"}) {
    records.push_back(ReadFixture(name));
    ASSERT_FALSE(records.back().empty()) << name;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const Bytes& record = records[i];
    SPL_MPEG4::MPEG4ConfigAVCSpecific avc;
    ASSERT_TRUE(avc.Parse(record.data(), static_cast<uint32_t>(record.size()))) << i;
    EXPECT_EQ(avc.sequenceParameterSets.size(), record[5] & 0x1Fu) << i;
    EXPECT_EQ(Written(avc), record) << i;

    // Inside its descriptor, with the size form its length needs.
    SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo info;
    info.SetBody(record.data(), static_cast<uint32_t>(record.size()), 0x21, 4);
    ASSERT_TRUE(info.avc.set) << i;
    const Bytes written = Written(info);
    EXPECT_EQ(written, Descriptor(0x05, record)) << i;
    SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo back;
    uint32_t consumed = 0;
    ASSERT_TRUE(back.Read(written.data(), static_cast<uint32_t>(written.size()), consumed, 0x21, 4)) << i;
    EXPECT_EQ(back.avc.pictureParameterSets, avc.pictureParameterSets) << i;
  }
  // Two sequence parameter sets of their own lengths.
  const Bytes two = {0x01, 0x42, 0x00, 0x1E, 0xFF, 0xE2, 0x00, 0x02, 0x67, 0x42, 0x00, 0x03,
                     0x67, 0x42, 0x80, 0x01, 0x00, 0x01, 0x68};
  SPL_MPEG4::MPEG4ConfigAVCSpecific avc;
  ASSERT_TRUE(avc.Parse(two.data(), static_cast<uint32_t>(two.size())));
  ASSERT_EQ(avc.sequenceParameterSets.size(), 2u);
  EXPECT_EQ(avc.sequenceParameterSets[0], (Bytes{0x67, 0x42}));
  EXPECT_EQ(avc.sequenceParameterSets[1], (Bytes{0x67, 0x42, 0x80}));
  // Cut short, or reserved bits not all 1: not set.
  for (size_t cut = 0; cut < two.size(); ++cut) {
    EXPECT_FALSE(avc.Parse(two.data(), static_cast<uint32_t>(cut))) << cut;
  }
  Bytes reserved = two;
  reserved[4] = 0x03;
  EXPECT_FALSE(avc.Parse(reserved.data(), static_cast<uint32_t>(reserved.size())));
  EXPECT_FALSE(avc.set);
}

}  // namespace

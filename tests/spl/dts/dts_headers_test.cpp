/*
 * Checks the DTS header readers, scanners and detectors against frames assembled bit by bit, so
 * the expected values follow from fields the tests chose themselves. The cases climb in layers:
 * core header and CRC, substream header, whole DTS-HD frame, then sync scanning and stream
 * detection. Header and frame readers are often reused for several Parse calls, so a value left
 * over from an earlier input would show up; each Detect call gets a detector of its own. Refusal
 * is told apart from a shortage of data through NeedsMoreData for headers, and through incomplete
 * and stopped for frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "spl/dts/dts_detectors.h"
#include "spl/dts/dts_header.h"
#include "spl/dts/dts_scanners.h"
#include "spl/dts/dtshd_frame.h"
#include "spl/dts/substream_header.h"
#include "builders.h"

namespace {

using dts_test::Concat;
using dts_test::CoreFields;
using dts_test::CoreFrame;
using dts_test::Substream;
using dts_test::SubstreamFields;

// Parse and Detect take a signed 32-bit size, so the vector's size_t is narrowed here once; the
// test buffers are far below that limit.
int32_t Size(const std::vector<uint8_t>& v) { return static_cast<int32_t>(v.size()); }

// NBLKS 15 means 16 blocks of 32 samples, and 512 / 48000 s is 106666.7 units of 100 ns, rounded
// to 106667. GetChannelCount gives the five channels of AMODE 9 without the LFE, which only LFF
// reports.
TEST(DtsCoreHeader, ReadsTheFieldsOfAFullFrame) {
  const std::vector<uint8_t> frame = CoreFrame(CoreFields{});
  SPL_DTS::DTSHdr h;
  ASSERT_TRUE(h.Parse(frame.data(), Size(frame)));
  EXPECT_EQ(h.sampleRate, 48000);
  EXPECT_EQ(h.bitRate, 768000u);
  EXPECT_EQ(h.GetChannelCount(), 5u);
  EXPECT_EQ(h.LFF, 1);
  EXPECT_EQ(h.GetFrameDuration(), 106667u);
  EXPECT_EQ(h.GetFrameBytes(), 2048u);
  EXPECT_EQ(h.GetBitsPerSample(), 24u);
  EXPECT_EQ(h.VERNUM, 7);
  EXPECT_EQ(h.is14Bit, 0);

  // Rate code 29 stands for no fixed bit rate, so the reader has to compute one: 1024 bytes are
  // 8192 bits, and over 106667 units of 100 ns that is 767997.6 bit/s, rounded to 767998. The
  // already rounded duration is what keeps it from being 768000.
  CoreFields open;
  open.rate = 29;
  open.fsize = 1023;
  const std::vector<uint8_t> openRate = CoreFrame(open);
  ASSERT_TRUE(h.Parse(openRate.data(), Size(openRate)));
  EXPECT_EQ(h.bitRate, 767998u) << "derived from the frame size and duration";
}

TEST(DtsCoreHeader, RefusesFieldsOutsideTheirRanges) {
  struct Case {
    const char* what;
    void (*change)(CoreFields&);
    bool valid;
  };
  // Every case starts from the valid default frame, so a refusal can only come from the change it
  // names. Limits are tested from both sides: FSIZE 94 (95 bytes) is refused, 95 (96 bytes)
  // passes. Extension id 1 is refused only while extAudio is set, because the id has no meaning
  // without the flag.
  const Case cases[] = {
      {"normal frame with a deficit", [](CoreFields& f) { f.shortCount = 30; }, false},
      {"termination frame with a deficit", [](CoreFields& f) { f.ftype = 0, f.shortCount = 30; }, true},
      {"four blocks", [](CoreFields& f) { f.nblks = 4; }, false},
      {"five blocks", [](CoreFields& f) { f.nblks = 5; }, true},
      {"FSIZE 94", [](CoreFields& f) { f.fsize = 94; }, false},
      {"FSIZE 95", [](CoreFields& f) { f.fsize = 95; }, true},
      {"unused rate code", [](CoreFields& f) { f.sfreq = 4; }, false},
      {"reserved bit set", [](CoreFields& f) { f.reserved = 1; }, false},
      {"X96 extension", [](CoreFields& f) { f.extAudio = 1, f.extAudioId = 2; }, true},
      {"XXCh extension", [](CoreFields& f) { f.extAudio = 1, f.extAudioId = 6; }, true},
      {"unknown extension", [](CoreFields& f) { f.extAudio = 1, f.extAudioId = 1; }, false},
      {"unknown extension id without the flag", [](CoreFields& f) { f.extAudioId = 1; }, true},
      {"header CRC present", [](CoreFields& f) { f.cpf = 1; }, true},
  };
  for (const Case& c : cases) {
    CoreFields fields;
    c.change(fields);
    const std::vector<uint8_t> frame = CoreFrame(fields);
    SPL_DTS::DTSHdr h;
    EXPECT_EQ(h.Parse(frame.data(), Size(frame)), c.valid) << c.what;
    // The whole frame is in the buffer, so a refusal is final; reporting a need for more data
    // would make a caller wait for bytes that change nothing.
    EXPECT_FALSE(h.NeedsMoreData()) << c.what;
    if (c.valid) {
      // With cpf set, 16 CRC bits stand before FILTS. A reader that did not skip them would take
      // PCMR from the wrong place and miss the 5.
      EXPECT_EQ(h.PCMR, 5) << c.what << ": the fields after the CRC are in place";
    }
  }
}

// A prefix of a good header, even an empty one, must ask for more data, while a wrong sync word
// must not.
TEST(DtsCoreHeader, CutHeadersNeedMoreDataAndOtherBytesAreRefused) {
  const std::vector<uint8_t> frame = CoreFrame(CoreFields{});
  SPL_DTS::DTSHdr h;
  for (int32_t size = 0; size < 13; ++size) {
    EXPECT_FALSE(h.Parse(frame.data(), size)) << size;
    EXPECT_TRUE(h.NeedsMoreData()) << size;
  }
  // Twelve bytes hold 96 bits, two short of the end of PCMR; thirteen hold 104, so the header
  // parses although the 2048-byte frame is far from complete.
  EXPECT_TRUE(h.Parse(frame.data(), 13)) << "98 header bits";
  std::vector<uint8_t> other = frame;
  // Turns the sync word 7FFE8001 into 7FFE8002, which no amount of further data can repair.
  other[3] = 0x02;
  EXPECT_FALSE(h.Parse(other.data(), Size(other)));
  EXPECT_FALSE(h.NeedsMoreData());
}

TEST(DtsCoreHeader, The14BitPackingGivesTheSameFields) {
  CoreFields fields;
  // 1792 * 8 = 14336 bits fill exactly 1024 words of 14 bits, so no padding word blurs the size
  // comparison below.
  fields.fsize = 1791;  // 1792 bytes: 2048 in the 14-bit packing
  const std::vector<uint8_t> frame = CoreFrame(fields);
  const std::vector<uint8_t> packed = dts_test::Repack14Bit(frame);
  ASSERT_EQ(packed.size(), 2048u);
  ASSERT_TRUE(SPL_DTS::IsDTSCoreSync(packed.data(), 6));
  // Two 14-bit words carry 28 of the 32 sync bits; the last four lie in the third word, hence six
  // bytes.
  EXPECT_FALSE(SPL_DTS::IsDTSCoreSync(packed.data(), 5)) << "the 14-bit form needs six bytes";
  SPL_DTS::DTSHdr plain;
  SPL_DTS::DTSHdr repacked;
  ASSERT_TRUE(plain.Parse(frame.data(), Size(frame)));
  ASSERT_TRUE(repacked.Parse(packed.data(), Size(packed)));
  EXPECT_EQ(repacked.is14Bit, 1);
  EXPECT_EQ(repacked.FSIZE, plain.FSIZE);
  EXPECT_EQ(repacked.NBLKS, plain.NBLKS);
  EXPECT_EQ(repacked.AMODE, plain.AMODE);
  EXPECT_EQ(repacked.sampleRate, plain.sampleRate);
  EXPECT_EQ(repacked.bitRate, plain.bitRate);
  EXPECT_EQ(repacked.LFF, plain.LFF);
  EXPECT_EQ(repacked.PCMR, plain.PCMR);
  EXPECT_EQ(repacked.VERNUM, plain.VERNUM);
  // GetFrameBytes counts bytes as they lie in the stream, 2048 here, while FSIZE keeps the
  // unpacked 1791. Stepping through the packed data by FSIZE + 1 would land inside the frame.
  EXPECT_EQ(repacked.GetFrameBytes(), packed.size());
  for (int32_t size = 0; size < 6; ++size) {
    EXPECT_FALSE(repacked.Parse(packed.data(), size));
    EXPECT_TRUE(repacked.NeedsMoreData()) << size << " bytes of the 14-bit sync";
  }
}

TEST(DtsCrc16, MatchesABitwiseCrcAndClosesOnItsOwnWord) {
  std::vector<uint8_t> block(200);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  // Reference CRC, one bit at a time: start value 0xFFFF, polynomial 0x1021, most significant bit
  // first, no final inversion.
  uint16_t bitwise = 0xFFFF;
  for (uint8_t byte : block) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((bitwise >> 15) ^ (byte >> bit)) & 1;
      bitwise = static_cast<uint16_t>((bitwise << 1) ^ (top ? 0x1021 : 0));
    }
  }
  uint16_t stored = 0;
  EXPECT_EQ(SPL_DTS::Crc16(&stored, block.data(), static_cast<uint32_t>(block.size())), bitwise);
  EXPECT_EQ(stored, bitwise);
  // Appending the CRC high byte first brings the register to zero, which lets a reader check a
  // block together with its stored word. Over no bytes the start value comes back unchanged.
  block.push_back(static_cast<uint8_t>(bitwise >> 8));
  block.push_back(static_cast<uint8_t>(bitwise));
  EXPECT_EQ(SPL_DTS::Crc16(nullptr, block.data(), static_cast<uint32_t>(block.size())), 0);
  EXPECT_EQ(SPL_DTS::Crc16(nullptr, block.data(), 0), 0xFFFF);
}

TEST(DtsSubstreamHeader, ReadsSizesClockAndTheAsset) {
  SubstreamFields fields;
  fields.index = 1;
  const std::vector<uint8_t> substream = Substream(fields);
  SPL_DTS::DTSHDSubStreamHeader h;
  ASSERT_TRUE(h.Parse(substream.data(), Size(substream)));
  EXPECT_EQ(h.substreamIndex, 1);
  EXPECT_EQ(h.substreamSize, substream.size());
  EXPECT_EQ(h.headerSize + fields.payloadBytes, substream.size());
  EXPECT_EQ(h.referenceClock, 48000);
  EXPECT_EQ(h.frameDurationCode, 3);
  EXPECT_EQ(h.assets, 1);
  EXPECT_EQ(h.assetDescriptors[0].maxSampleRate, 48000u);
  EXPECT_EQ(h.assetDescriptors[0].totalChannels, 2);
  EXPECT_EQ(h.assetDescriptors[0].bitResolution, 24);
  EXPECT_EQ(h.assetDescriptors[0].codingMode, 0);
  EXPECT_EQ(h.assetDescriptors[0].coreExtensionMask, 0x001);

  // In coding mode 2 the builder writes no extension mask, so the 0x001 that the same object read
  // before must be cleared.
  fields.codingMode = 2;
  const std::vector<uint8_t> lbr = Substream(fields);
  ASSERT_TRUE(h.Parse(lbr.data(), Size(lbr)));
  EXPECT_EQ(h.assetDescriptors[0].codingMode, 2);
  EXPECT_EQ(h.assetDescriptors[0].coreExtensionMask, 0);

  // Without static fields the clock and the presentation count are not in the data: the clock must
  // drop from the earlier 48000 to 0, and one presentation is assumed.
  fields.staticFields = false;
  const std::vector<uint8_t> bare = Substream(fields);
  ASSERT_TRUE(h.Parse(bare.data(), Size(bare)));
  EXPECT_FALSE(h.staticFieldsPresent);
  EXPECT_EQ(h.presentations, 1);
  EXPECT_EQ(h.referenceClock, 0) << "without static fields the clock is not carried";
}

TEST(DtsSubstreamHeader, DamageAndShortDataAreInvalid) {
  const std::vector<uint8_t> substream = Substream(SubstreamFields{});
  SPL_DTS::DTSHDSubStreamHeader h;
  ASSERT_TRUE(h.Parse(substream.data(), Size(substream)));
  const uint32_t headerSize = h.headerSize;
  // One flipped bit in each of three places: byte 5 is the first under the CRC and its 0x10 bit is
  // the top bit of the header size, byte 9 holds the presentation count, and the last byte belongs
  // to the stored CRC itself.
  for (uint32_t at : {5u, 9u, headerSize - 1}) {
    std::vector<uint8_t> damaged = substream;
    damaged[at] ^= 0x10;
    EXPECT_FALSE(h.Parse(damaged.data(), Size(damaged))) << "byte " << at;
    EXPECT_FALSE(h.NeedsMoreData());
  }
  for (int32_t size = 0; size < static_cast<int32_t>(headerSize); ++size) {
    EXPECT_FALSE(h.Parse(substream.data(), size)) << size;
    EXPECT_FALSE(h.NeedsMoreData()) << "the substream header never waits";
  }
  // The builder computes the CRC over this clock code too, so the refusal comes from the code 3
  // and not from a checksum mismatch.
  SubstreamFields badClock;
  badClock.clockCode = 3;
  const std::vector<uint8_t> clock = Substream(badClock);
  EXPECT_FALSE(h.Parse(clock.data(), Size(clock)));
}

TEST(DtsHdFrame, CoreAndSubstreamsMakeOneFrame) {
  const std::vector<uint8_t> core = CoreFrame(CoreFields{});
  SubstreamFields fields;
  fields.clockCode = 1;  // 44100 Hz
  const std::vector<uint8_t> substream = Substream(fields);
  const std::vector<uint8_t> one = Concat({core, substream});
  // The second pair is there only to end the first: the frame size must stop at the next core and
  // not take in all the data.
  const std::vector<uint8_t> two = Concat({core, substream, core, substream});
  SPL_DTS::DTSHDFrame frame;
  ASSERT_TRUE(frame.Parse(two.data(), Size(two))) << "the next frame's core ends it";
  EXPECT_EQ(frame.GetFrameSize(), one.size());
  EXPECT_EQ(frame.GetSampleRate(), 48000u) << "the core's rate is the larger";
  EXPECT_EQ(frame.GetFrameDuration(), 106667u);
  EXPECT_TRUE(frame.GetFirstValidSubStream().IsValid());
  ASSERT_TRUE(frame.Parse(one.data(), Size(one))) << "the data ends at the frame's end";

  // One missing byte leaves the last substream cut, which sets incomplete; the junk below follows
  // a finished frame but starts no sync, which sets stopped instead. A caller can wait in the
  // first case only.
  EXPECT_FALSE(frame.Parse(one.data(), Size(one) - 1));
  EXPECT_EQ(frame.incomplete, 1);
  const std::vector<uint8_t> junk = Concat({core, substream, std::vector<uint8_t>(16, 0xEE)});
  EXPECT_FALSE(frame.Parse(junk.data(), Size(junk)));
  EXPECT_EQ(frame.stopped, 1);
  EXPECT_EQ(frame.incomplete, 0);

  // Substreams alone: the next frame's first substream ends the frame; the duration comes
  // from the substream's clock.
  const std::vector<uint8_t> alone = Concat({substream, substream});
  ASSERT_TRUE(frame.Parse(alone.data(), Size(alone)));
  EXPECT_EQ(frame.GetFrameSize(), substream.size());
  EXPECT_EQ(frame.GetSampleRate(), 44100u);
  EXPECT_EQ(frame.GetFrameDuration(), 464399u) << "2048 periods of 44100 Hz";
  SubstreamFields second = fields;
  second.index = 1;
  // Indexes 0, 1, 0: the first two substreams form one frame and the return to index 0 starts the
  // next, so the size excludes the last substream.
  const std::vector<uint8_t> ordered = Concat({substream, Substream(second), substream});
  ASSERT_TRUE(frame.Parse(ordered.data(), Size(ordered)));
  EXPECT_EQ(frame.GetFrameSize(), ordered.size() - substream.size());
  const std::vector<uint8_t> backwards = Concat({Substream(second), substream});
  EXPECT_FALSE(frame.Parse(backwards.data(), Size(backwards))) << "a lower index after a higher one";
}

// Frames of one stream, for the scanners and detectors.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& frame, int count) {
  std::vector<uint8_t> all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

TEST(DtsScanners, FindBothCoreFormsAndSubstreamsAcrossWindows) {
  CoreFields fields;
  fields.fsize = 95;
  const std::vector<uint8_t> plain = CoreFrame(fields);
  const std::vector<uint8_t> packed = dts_test::Repack14Bit(plain);
  const std::vector<uint8_t> substream = Substream(SubstreamFields{});
  for (const std::vector<uint8_t>* frame : {&plain, &packed, &substream}) {
    for (uint32_t offset = 0; offset < 40; ++offset) {
      std::vector<uint8_t> data(offset, 0xA5);
      // Eight bytes are enough for the longest sync form, the six bytes of the 14-bit packing.
      data.insert(data.end(), frame->begin(), frame->begin() + 8);
      // Cut the window at every point of the sync: what is not found is kept for the next one.
      for (uint32_t cut = offset; cut <= data.size(); ++cut) {
        SPL_DTS::DTSHDParser scanner;
        scanner.SetData(data.data(), cut);
        const uint8_t* found = scanner.FindNextSync();
        if (found == nullptr) {
          const SPL::BaseParserSimple::Rest rest = scanner.GetRest();
          // The unconsumed tail goes in front of the bytes not yet shown, as a streaming caller
          // would do. If GetRest dropped the start of a split sync, the second search would fail.
          std::vector<uint8_t> next(rest.p, rest.p + rest.n);
          next.insert(next.end(), data.begin() + cut, data.end());
          scanner.SetData(next.data(), static_cast<uint32_t>(next.size()));
          found = scanner.FindNextSync();
          ASSERT_NE(found, nullptr) << offset << " " << cut;
          // Maps the position back to the whole data: next starts at cut - rest.n. With offset 10,
          // cut 12 and a rest of 2 bytes, the sync is found at 0 and 0 + 10 gives the offset.
          EXPECT_EQ(static_cast<uint32_t>(found - next.data()) + (cut - rest.n), offset);
        } else {
          EXPECT_EQ(found, data.data() + offset);
        }
      }
    }
  }
  SPL_DTS::DTSParser coreOnly;
  coreOnly.SetData(substream.data(), static_cast<uint32_t>(substream.size()));
  EXPECT_EQ(coreOnly.FindNextSync(), nullptr) << "the core scanner takes no substream sync";
}

TEST(DtsDetectors, CoreStreamsByConsistencyAndDtsHdByItsOwnRule) {
  CoreFields fields;
  fields.fsize = 511;
  const std::vector<uint8_t> core = CoreFrame(fields);
  std::vector<uint8_t> stream(7, 0x11);  // junk in front
  const std::vector<uint8_t> frames = Repeat(core, 8);
  stream.insert(stream.end(), frames.begin(), frames.end());

  SPL_DTS::DTSStreamDescriptor dts;
  ASSERT_TRUE(dts.Detect(stream.data(), Size(stream), true));
  EXPECT_EQ(dts.GetResult(), 1u);
  EXPECT_EQ(dts.header.sampleRate, 48000);
  ASSERT_EQ(dts.GetDataSize(), core.size());
  EXPECT_EQ(std::memcmp(dts.GetData(), core.data(), core.size()), 0) << "a whole frame is the configuration";

  // Core-only data: the strict DTS-HD rule wants five frames at exact distances.
  SPL_DTS::DTSHDStreamDescriptor hd;
  // Five and four frames sit on the two sides of the strict limit; the data kept is still a single
  // frame of 512 bytes.
  const std::vector<uint8_t> five = Repeat(core, 5);
  const std::vector<uint8_t> four = Repeat(core, 4);
  EXPECT_TRUE(hd.Detect(five.data(), Size(five), true));
  EXPECT_EQ(hd.framePosition, five.data());
  EXPECT_EQ(hd.GetDataSize(), core.size());
  SPL_DTS::DTSHDStreamDescriptor shortRun;
  EXPECT_FALSE(shortRun.Detect(four.data(), Size(four), true));
  SPL_DTS::DTSHDStreamDescriptor relaxed;
  EXPECT_TRUE(relaxed.Detect(core.data(), Size(core), false)) << "relaxed: one frame is enough";

  // A frame with a substream is taken at once, even strictly; a cut one is not.
  const std::vector<uint8_t> withSubstream = Concat({core, Substream(SubstreamFields{})});
  SPL_DTS::DTSHDStreamDescriptor extended;
  ASSERT_TRUE(extended.Detect(withSubstream.data(), Size(withSubstream), true));
  EXPECT_EQ(extended.GetDataSize(), withSubstream.size());
  EXPECT_TRUE(extended.frame.GetFirstValidSubStream().IsValid());
  // The core is whole here and only its substream lacks a byte, yet the detector must not fall
  // back to accepting the core alone.
  SPL_DTS::DTSHDStreamDescriptor cut;
  EXPECT_FALSE(cut.Detect(withSubstream.data(), Size(withSubstream) - 1, true));
}

}  // namespace

// The SBR walk over raw data blocks: bit-built frames for each rule, and every frame of real
// encoder output, which must be walked to its END element.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builders.h"
#include "raw_block_builder.h"
#include "spl/aac/raw_data_blocks.h"

namespace {

using aactest::AdtsFields;
using aactest::AdtsFrameOf;
using aactest::BlockBits;
using aactest::Bytes;

constexpr uint32_t kSbr = 13;
constexpr uint32_t kSbrCrc = 14;
constexpr uint32_t kOtherExtension = 1;

bool Walk(const Bytes& frame, SPL_AAC::RawDataBlockTrace* trace = nullptr) {
  return SPL_AAC::ParseAacRawDataBlocks(frame.data(), static_cast<uint32_t>(frame.size()), trace);
}

AdtsFields AtRate(uint32_t rateIndex) {
  AdtsFields f;
  f.rateIndex = rateIndex;
  return f;
}

struct BlockCase {
  const char* name;
  std::function<void(BlockBits&)> build;
  AdtsFields fields;
  bool sbr;
};

TEST(RawDataBlocksTest, BuiltBlocks) {
  AdtsFields crcThreeBlocks;
  crcThreeBlocks.protectionAbsent = 0;
  crcThreeBlocks.laterBlocks = 2;
  const BlockCase cases[] = {
      {"SCE, FIL(SBR), END at 24 kHz", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AdtsFields(), true},
      {"FIL after an LFE", [](BlockBits& b) { b.EmptyChannel(aactest::kLfe).Fill(kSbr, 10).End(); }, AdtsFields(),
       false},
      {"FIL first", [](BlockBits& b) { b.Fill(kSbr, 10).EmptyChannel().End(); }, AdtsFields(), false},
      {"FIL count 128", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 128).End(); }, AdtsFields(), false},
      {"FIL count 127", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 127).End(); }, AdtsFields(), true},
      {"FIL with CRC, count 10", [](BlockBits& b) { b.EmptyChannel().Fill(kSbrCrc, 10).End(); }, AdtsFields(), true},
      {"other extension", [](BlockBits& b) { b.EmptyChannel().Fill(kOtherExtension, 10).End(); }, AdtsFields(),
       false},
      {"SBR after a second FIL", [](BlockBits& b) { b.EmptyChannel().Fill(kOtherExtension, 3).Fill(kSbr, 10).End(); },
       AdtsFields(), false},
      {"44.1 kHz", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AtRate(4), false},
      {"48 kHz", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AtRate(3), false},
      {"32 kHz", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AtRate(5), true},
      {"8 kHz", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AtRate(11), true},
      {"7350 Hz index", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, AtRate(12), false},
      // ms_mask_present 3 stops the pair: the FIL id follows the mask directly.
      {"CPE with ms_mask_present 3",
       [](BlockBits& b) {
         b.U(3, aactest::kCpe).U(4, 0).U(1, 1).U(1, 0).U(2, 0).U(1, 0).U(6, 0).U(1, 0).U(2, 3);
         b.Fill(kSbr, 10).End();
       },
       AdtsFields(), true},
      {"CRC frame of three blocks", [](BlockBits& b) { b.EmptyChannel().Fill(kSbr, 10).End(); }, crcThreeBlocks,
       true},
      {"data stream element, byte aligned",
       [](BlockBits& b) {
         b.EmptyChannel().U(3, aactest::kDse).U(4, 0).U(1, 1).U(8, 3).U(3, 0).U(24, 0xE0E0E0);
         b.Fill(kSbr, 10).End();
       },
       AdtsFields(), false},  // the FIL follows a DSE
      {"program config element, then a channel",
       [](BlockBits& b) {
         b.U(3, aactest::kPce).U(4, 0).U(2, 1).U(4, 6).U(4, 1).U(4, 0).U(4, 0).U(2, 0).U(3, 0).U(4, 0);
         b.U(1, 0).U(1, 0).U(1, 0).U(5, 0);         // no mixdowns, one front SCE
         b.U(6, 0).U(8, 2).U(16, 0xE7E7);          // align, two comment bytes
         b.EmptyChannel().Fill(kSbr, 10).End();
       },
       AdtsFields(), true},
      {"short windows with grouping, sections and spectra",
       [](BlockBits& b) {
         b.U(3, aactest::kSce).U(4, 0).U(8, 100);
         b.U(1, 0).U(2, 2).U(1, 0).U(4, 1).U(7, 0x7F);  // eight short windows in one group, max_sfb 1
         b.U(4, 1).U(3, 1);                              // codebook 1 for the band
         b.U(1, 0);                                      // scale factor delta 0
         b.U(1, 0).U(1, 0).U(1, 0);                      // pulse, tns, gain control
         for (int i = 0; i < 8; ++i) b.U(1, 0);          // 32 lines: eight zero quads
         b.Fill(kSbr, 10).End();
       },
       AdtsFields(), true},
      {"TNS and pulses on a long window",
       [](BlockBits& b) {
         b.U(3, aactest::kSce).U(4, 0).U(8, 100).U(1, 0).U(2, 0).U(1, 0).U(6, 0).U(1, 0);
         b.U(1, 1).U(2, 0).U(6, 0).U(9, 0);               // one pulse
         b.U(1, 1).U(2, 1).U(1, 1).U(6, 8).U(5, 2).U(1, 0).U(1, 1).U(6, 0);  // one filter of order 2
         b.U(1, 0);
         b.Fill(kSbr, 10).End();
       },
       AdtsFields(), true},
      {"gain control stops the channel",
       [](BlockBits& b) {
         b.U(3, aactest::kSce).U(4, 0).U(8, 100).U(1, 0).U(2, 0).U(1, 0).U(6, 0).U(1, 0).U(1, 0).U(1, 0).U(1, 1);
         b.Fill(kSbr, 10).End();  // read on from the bit after the flag
       },
       AdtsFields(), true},
  };
  for (const BlockCase& c : cases) {
    BlockBits block;
    c.build(block);
    ASSERT_FALSE(block.Failed()) << c.name;
    SPL_AAC::RawDataBlockTrace trace;
    EXPECT_EQ(Walk(AdtsFrameOf(block, c.fields), &trace), c.sbr) << c.name;
    if (c.fields.rateIndex >= 5 && c.fields.rateIndex <= 11) {
      EXPECT_TRUE(trace.endFound) << c.name;
    } else {
      EXPECT_LE(trace.bitReads, 8u) << c.name << ": the block is not read";
    }
  }
}

TEST(RawDataBlocksTest, ShortAndCutData) {
  BlockBits block;
  block.EmptyChannel().Fill(kSbr, 10).EmptyChannel().End();
  const Bytes frame = AdtsFrameOf(block);
  for (uint32_t size = 0; size <= frame.size(); ++size) {
    SPL_AAC::RawDataBlockTrace trace;
    const bool sbr = SPL_AAC::ParseAacRawDataBlocks(size == 0 ? nullptr : frame.data(), size, &trace);
    // SBR counts once the extension type is read: header, channel, FIL id, count and type.
    const bool typeRead = 8 * size >= 7 * 8 + 29 + 3 + 4 + 4;
    EXPECT_EQ(sbr, typeRead) << size;
    EXPECT_EQ(trace.endFound, size == frame.size()) << size;
    EXPECT_LT(trace.bitReads, 8 * size + 64) << size;
  }
}

// Every frame of the encoder's streams at the core rates of implicit SBR, over the tools the
// encoder offers (PNS, intensity, M/S, TNS, prediction, LTP, PCE, up to 5.1), is walked to an
// END element in its last byte, without SBR.
TEST(RawDataBlocksTest, RealStreamsEndAtTheirEnd) {
  const char* fixtures[] = {"sbr_8000_mono.adts",        "sbr_16000_mono.adts",       "sbr_22050_stereo.adts",
                            "sbr_24000_stereo.adts",     "sbr_32000_5_1.adts",        "sbr_24000_stereo_main.adts",
                            "sbr_16000_5_1_ltp.adts",    "sbr_32000_stereo_pce.aac", "aac_22050_mono.adts",
                            "aac_8000_mono.adts",        "entries_aac_22k.adts"};
  for (const char* name : fixtures) {
    const Bytes data = aactest::ReadFixture(name);
    const std::vector<aactest::FrameSpan> frames = aactest::AdtsFrames(data);
    ASSERT_GT(frames.size(), 8u) << name;
    for (size_t i = 0; i < frames.size(); ++i) {
      SPL_AAC::RawDataBlockTrace trace;
      EXPECT_FALSE(SPL_AAC::ParseAacRawDataBlocks(data.data() + frames[i].offset, frames[i].size, &trace));
      const uint64_t bits = 8ull * frames[i].size;
      ASSERT_TRUE(trace.endFound) << name << " frame " << i;
      EXPECT_LE(trace.endBitOffset + 3, bits) << name << " frame " << i;
      EXPECT_LT(bits - (trace.endBitOffset + 3), 8u) << name << " frame " << i;
      EXPECT_LT(trace.bitReads, bits + 64) << name << " frame " << i;
    }
  }
}

// Flipped bits, cut frames and junk never make a walk read past its data or loop: every walk
// ends within a bounded number of reads.
TEST(RawDataBlocksTest, MutatedFramesEndBounded) {
  std::mt19937 random(27);
  for (const char* name : {"sbr_24000_stereo.adts", "sbr_32000_5_1.adts", "sbr_24000_stereo_main.adts",
                           "sbr_32000_stereo_pce.aac", "sbr_16000_5_1_ltp.adts"}) {
    const Bytes data = aactest::ReadFixture(name);
    const std::vector<aactest::FrameSpan> frames = aactest::AdtsFrames(data);
    for (int round = 0; round < 400; ++round) {
      const aactest::FrameSpan span = frames[random() % frames.size()];
      Bytes frame(data.begin() + span.offset, data.begin() + span.offset + span.size);
      switch (round % 3) {
        case 0:
          for (int flips = 1 + random() % 4; flips > 0; --flips) frame[7 + random() % (frame.size() - 7)] ^= 1u << (random() % 8);
          break;
        case 1:
          frame.resize(7 + random() % (frame.size() - 7));
          break;
        default:
          for (size_t i = 7 + random() % (frame.size() - 7); i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(random());
          break;
      }
      SPL_AAC::RawDataBlockTrace trace;
      Walk(frame, &trace);
      EXPECT_LT(trace.bitReads, 8 * frame.size() + 64) << name << " round " << round;
    }
  }
}

}  // namespace

/*
 * Checks ADTS header parsing and the search for ADTS and LOAS sync words. Headers are mostly built
 * from an AdtsSpec with a field or two changed, go through Parse, and in the table are judged by
 * StateOf, which also catches a result that disagrees with the header's own flags. The scanners
 * are driven through their common base class and compared, step by step, with a plain loop over
 * the same random bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "builders.h"
#include "spl/aac/aac_scanners.h"
#include "spl/aac/adts_header.h"

namespace {

using aactest::AdtsHeader;
using aactest::AdtsSpec;
using aactest::Bytes;
using aactest::State;
using aactest::StateOf;

// Naming the template argument here lets the captureless lambdas below convert to the function
// pointer With takes; deduction from a lambda would fail.
constexpr auto With = &aactest::With<AdtsSpec>;

struct AdtsCase {
  const char* name;
  Bytes bytes;
  State state;
  uint32_t rate = 0;
  uint8_t channels = 0;
  // In 100 ns units, cut to a whole number per block of 1024 samples and then multiplied: 1024 *
  // 10,000,000 / 44100 gives 232199, and four blocks give 4 * 232199 = 928796, not 928798.
  int64_t duration = 0;
};

TEST(AacAdtsHeaderTest, HeaderTable) {
  const Bytes reference = {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC};
  // The length rows sit on both sides of the limits. A frame must be longer than its header, so 7
  // fails and 8 passes, or 9 and 10 with a CRC. At the top, 768 bytes per channel are allowed:
  // 1536 for two, 6144 for eight, and no such limit when configuration 0 gives no channel count. A
  // wrong sync is refused from two bytes on, while a correct but short start asks for more.
  const AdtsCase cases[] = {
      {"44.1 kHz stereo, 371 bytes", reference, State::kValid, 44100, 2, 232199},
      {"48 kHz one block", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 3; })), State::kValid, 48000, 2, 213333},
      {"four blocks", AdtsHeader(With([](AdtsSpec& s) { s.blocks = 3; })), State::kValid, 44100, 2, 928796},
      {"8 kHz", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 11; })), State::kValid, 8000, 2, 1280000},
      {"MPEG-2 ID", AdtsHeader(With([](AdtsSpec& s) { s.id = 1; })), State::kValid, 44100, 2, 232199},
      {"index 12", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 12; })), State::kInvalid},
      {"index 13", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 13; })), State::kInvalid},
      {"index 14", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 14; })), State::kInvalid},
      {"index 15", AdtsHeader(With([](AdtsSpec& s) { s.rateIndex = 15; })), State::kInvalid},
      {"layer 1", AdtsHeader(With([](AdtsSpec& s) { s.layer = 1; })), State::kInvalid},
      {"length 0", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 0; })), State::kInvalid},
      {"length 6", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 6; })), State::kInvalid},
      {"length 7: header only", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 7; })), State::kInvalid},
      {"length 8", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 8; })), State::kValid, 44100, 2, 232199},
      {"length 9 with CRC", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 9, s.protectionAbsent = 0; })),
       State::kInvalid},
      {"length 10 with CRC", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 10, s.protectionAbsent = 0; })),
       State::kValid, 44100, 2, 232199},
      {"1536 at 2 channels", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 1536; })), State::kValid, 44100, 2,
       232199},
      {"1537 at 2 channels", AdtsHeader(With([](AdtsSpec& s) { s.frameLength = 1537; })), State::kInvalid},
      {"configuration 0: no limit", AdtsHeader(With([](AdtsSpec& s) { s.channelConfiguration = 0, s.frameLength = 8191; })),
       State::kValid, 44100, 0, 232199},
      {"configuration 7: 8 channels", AdtsHeader(With([](AdtsSpec& s) { s.channelConfiguration = 7, s.frameLength = 6144; })),
       State::kValid, 44100, 8, 232199},
      {"six bytes", Bytes(reference.begin(), reference.begin() + 6), State::kNeedsMore},
      {"one byte", {0xFF}, State::kNeedsMore},
      {"empty", {}, State::kNeedsMore},
      {"no sync", {0xFF, 0xE1, 0x50, 0x80, 0x2E, 0x7F, 0xFC}, State::kInvalid},
      {"no sync, two bytes", {0x56, 0xE1}, State::kInvalid},
  };
  SPL_AAC::AACHdr h;
  for (const AdtsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Data from another header first: every Parse starts from a reset header.
    ASSERT_TRUE(h.Parse(reference.data(), 7));
    const bool result = h.Parse(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(StateOf(h, result), c.state);
    if (c.state != State::kValid) continue;
    EXPECT_EQ(h.samplingRate, c.rate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.frameDuration, c.duration);
  }
}

TEST(AacAdtsHeaderTest, FieldsOfAReferenceHeader) {
  // The trailing 0xAA lies past the 7 header bytes and must not matter. The length spans three
  // bytes: two zero bits end 0x80, 0x2E << 3 is 368, and the top three bits of 0x7F add 3, which
  // makes 371.
  const uint8_t bytes[] = {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC, 0xAA};
  SPL_AAC::AACHdr h;
  ASSERT_TRUE(h.Parse(bytes, sizeof bytes));
  EXPECT_EQ(h.ID, 0u);
  EXPECT_EQ(h.layer, 0);
  EXPECT_EQ(h.protection_absent, 1);
  EXPECT_EQ(h.profile, 1u);
  EXPECT_EQ(h.sampling_frequency_index, 4);
  EXPECT_EQ(h.channel_configuration, 2);
  EXPECT_EQ(h.aac_frame_length, 371);
  EXPECT_EQ(h.adts_buffer_fullness, 0x7FF);
  EXPECT_EQ(h.number_of_raw_data_blocks_in_frame, 0);
  EXPECT_EQ(h.HeaderLength(), 7u);

  const Bytes crc = AdtsHeader(With([](AdtsSpec& s) { s.protectionAbsent = 0; }));
  ASSERT_TRUE(h.Parse(crc.data(), static_cast<int32_t>(crc.size())));
  EXPECT_EQ(h.HeaderLength(), 9u);
}

TEST(AacAdtsHeaderTest, HeadersDifferInRateAndChannelsOnly) {
  auto parse = [](const AdtsSpec& s) {
    SPL_AAC::AACHdr h;
    const Bytes b = AdtsHeader(s);
    h.Parse(b.data(), static_cast<int32_t>(b.size()));
    return h;
  };
  const SPL_AAC::AACHdr base = parse(AdtsSpec());
  EXPECT_FALSE(SPL_AAC::HeadersDiffer(base, base));
  EXPECT_FALSE(SPL_AAC::HeadersDiffer(base, parse(With([](AdtsSpec& s) { s.frameLength = 500; }))));
  EXPECT_FALSE(SPL_AAC::HeadersDiffer(base, parse(With([](AdtsSpec& s) { s.profile = 0; }))));
  EXPECT_TRUE(SPL_AAC::HeadersDiffer(base, parse(With([](AdtsSpec& s) { s.rateIndex = 3; }))));
  EXPECT_TRUE(SPL_AAC::HeadersDiffer(base, parse(With([](AdtsSpec& s) { s.channelConfiguration = 1; }))));
  // Layer 1 makes the header invalid, and an invalid header counts as different whatever its rate
  // and channels; two headers that were never parsed differ as well.
  EXPECT_TRUE(SPL_AAC::HeadersDiffer(base, parse(With([](AdtsSpec& s) { s.layer = 1; }))));
  EXPECT_TRUE(SPL_AAC::HeadersDiffer(SPL_AAC::AACHdr(), SPL_AAC::AACHdr()));
}

// The scanners against the per-byte walk of the scanner base, over windows with planted syncs
// and the near misses of both sync words.
TEST(AacScannerTest, MatchesPerByteWalk) {
  SPL_AAC::AACParser adts;
  SPL_AAC::LOASParser loas;
  SPL::BaseParserSimple* scanners[] = {&adts, &loas};
  // Holds the bytes of both sync words and of near misses, such as FF E0 and 57 E1, so the random
  // data is dense with both.
  const uint8_t alphabet[] = {0xFF, 0xF1, 0xF9, 0xE0, 0x56, 0xE1, 0x57, 0x00, 0x12};
  std::mt19937 rng(9);
  for (SPL::BaseParserSimple* s : scanners) {
    const uint32_t len = s->SyncLength();
    for (int iteration = 0; iteration < 300; ++iteration) {
      Bytes data(1 + rng() % (iteration < 100 ? 24 : 400));
      for (auto& b : data) b = alphabet[rng() % sizeof alphabet];
      const uint32_t size = static_cast<uint32_t>(data.size());
      s->SetData(data.data(), size);
      for (;;) {
        // The reference: the first sync with a whole sync word after the offset.
        const uint8_t* expected = nullptr;
        for (uint32_t at = s->GetOffset(); at + len <= size && expected == nullptr; ++at) {
          if (s->IsSync(&data[at])) expected = &data[at];
        }
        // Taken before the search moves the offset. A failed search leaves the offset alone if
        // less than a sync length remains, else it parks it at the last position where a sync
        // could start: for 10 bytes and a length of 4 that would be 6.
        const uint32_t notFoundOffset = s->Remaining() < len ? s->GetOffset() : size - len;
        const uint32_t expectedOffset = expected ? static_cast<uint32_t>(expected - data.data()) + len : notFoundOffset;
        const uint8_t* found = s->FindNextSync();
        ASSERT_EQ(found, expected);
        ASSERT_EQ(s->GetOffset(), expectedOffset);
        if (found == nullptr) break;
      }
    }
  }
}

TEST(AacScannerTest, SyncTests) {
  // The LOAS sync is 11 bits, so 0xE0 passes with its low five bits free, while 0xC0 clears the
  // last sync bit.
  const uint8_t adts[] = {0xFF, 0xF1}, mpegAudio[] = {0xFF, 0xFB}, loas[] = {0x56, 0xE0}, almost[] = {0x56, 0xC0};
  EXPECT_TRUE(SPL_AAC::IsAdtsSync(adts));
  EXPECT_TRUE(SPL_AAC::IsAdtsSync(mpegAudio));  // the layer field tells them apart
  EXPECT_FALSE(SPL_AAC::IsAdtsSync(loas));
  EXPECT_TRUE(SPL_AAC::IsLoasSync(loas));
  EXPECT_FALSE(SPL_AAC::IsLoasSync(almost));
  EXPECT_FALSE(SPL_AAC::IsLoasSync(adts));
}

}  // namespace

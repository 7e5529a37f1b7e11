// The AudioSpecificConfig of an ADTS stream of channel configuration 0: the program config
// element that opens the first frame's raw data block is copied behind the GASpecificConfig.
// Expected bytes are those ffmpeg's ADTS-to-MP4 filter writes for the same fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes/sample_entries/aac_audio_config.h"
#include "tests/boxes/sample_entries/entries_support.h"

namespace {

using namespace mp4box;

struct PceFixture {
  const char* name;
  uint32_t objectType, samplingIndex;
  const char* config;
  uint32_t channels;
};

// The raw data block of the file's first frame (no CRC in these fixtures).
std::vector<uint8_t> FirstRawDataBlock(const std::string& name) {
  const std::vector<uint8_t> data = entriestest::ReadFixture(name);
  EXPECT_GE(data.size(), 7u);
  if (data.size() < 7) return {};
  const uint32_t length = (data[3] & 3u) << 11 | data[4] << 3 | data[5] >> 5;
  return std::vector<uint8_t>(data.begin() + 7, data.begin() + length);
}

std::string Hex(const uint8_t* bytes, uint32_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint32_t i = 0; i < size; ++i) out += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return out;
}

TEST(PceAudioSpecificConfig, CopiesTheElementOfTheFirstFrame) {
  const PceFixture fixtures[] = {
      {"aac_44100_5_1_pce.adts", 2, 4, "1200050844002000C4044C617663", 6},  // SCE + CPE front, CPE back, LFE
      {"sbr_32000_stereo_pce.aac", 2, 5, "12800544000020044C617663", 2},    // one CPE
  };
  for (const PceFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> block = FirstRawDataBlock(f.name);
    uint8_t out[kMaxAudioSpecificConfigWithPceBytes];
    uint32_t channels = 0;
    const uint32_t size = WritePceAudioSpecificConfig(f.objectType, f.samplingIndex, false, 0, block.data(),
                                                      static_cast<uint32_t>(block.size()), out, &channels);
    EXPECT_EQ(Hex(out, size), f.config);
    EXPECT_EQ(channels, f.channels);
  }
}

// With implicit SBR the explicit signalling follows the element: 0x2B7, type 5, present,
// index 1 (88.2 kHz for the 44.1 kHz core).
TEST(PceAudioSpecificConfig, SbrSignallingFollowsTheElement) {
  const std::vector<uint8_t> block = FirstRawDataBlock("aac_44100_5_1_pce.adts");
  uint8_t out[kMaxAudioSpecificConfigWithPceBytes];
  uint32_t channels = 0;
  const uint32_t size = WritePceAudioSpecificConfig(2, 4, true, 1, block.data(), static_cast<uint32_t>(block.size()),
                                                    out, &channels);
  EXPECT_EQ(Hex(out, size), "1200050844002000C4044C617663" "56E588");
}

// A block cut anywhere inside the element, or opening with another element, gives no
// configuration (and is read only within its bytes: the sanitizer build checks).
TEST(PceAudioSpecificConfig, CutOrMissingElementGivesNone) {
  const std::vector<uint8_t> block = FirstRawDataBlock("aac_44100_5_1_pce.adts");
  uint8_t out[kMaxAudioSpecificConfigWithPceBytes];
  uint32_t channels = 0;
  // 3 bits of element id, then the 12 bytes of the element the configuration holds (its own
  // byte alignment differs by the id's 3 bits): 13 bytes.
  for (uint32_t cut = 0; cut < 13; ++cut) {
    const std::vector<uint8_t> head(block.begin(), block.begin() + cut);
    EXPECT_EQ(WritePceAudioSpecificConfig(2, 4, false, 0, head.data(), cut, out, &channels), 0u) << cut;
  }
  const std::vector<uint8_t> whole(block.begin(), block.begin() + 13);
  EXPECT_NE(WritePceAudioSpecificConfig(2, 4, false, 0, whole.data(), 13, out, &channels), 0u);
  std::vector<uint8_t> other = block;
  other[0] &= 0x1F;  // element id 0: a single channel element
  EXPECT_EQ(WritePceAudioSpecificConfig(2, 4, false, 0, other.data(), static_cast<uint32_t>(other.size()), out,
                                        &channels),
            0u);
}

}  // namespace

// The 'esds' box keeps its own descriptor reader; over every committed 'esds' it must read
// what the descriptor library reads.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes/sample_entries/entries_support.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "spl/mpeg4/descriptors.h"

namespace {

using entriestest::Bytes;

// esds payloads (version, flags and the ES_Descriptor) of the fixtures and of the entries
// corpus, whose first byte picks the reader (4: the esds reader).
std::vector<std::pair<std::string, Bytes>> CommittedEsds() {
  std::vector<std::pair<std::string, Bytes>> all;
  for (const char* name : {"aac_lc.adts.esds.bin", "entries_aac_96k.adts.esds.bin", "entries_aac_71.adts.esds.bin",
                           "entries_aac_22k.adts.esds.bin"}) {
    all.emplace_back(name, entriestest::ReadFixture(name));
  }
  const std::string corpus = std::string(MP4MUX_SOURCE_DIR) + "/tests/boxes/sample_entries/corpus/entries";
  DIR* dir = opendir(corpus.c_str());
  // Without the corpus directory just the four fixtures are returned, which the minimum of six in
  // the test then reports as a failure.
  if (dir == nullptr) return all;
  while (dirent* entry = readdir(dir)) {
    // Passes over the "." and ".." entries, and hidden files with them.
    if (entry->d_name[0] == '.') continue;
    const Bytes input = entriestest::ReadFixture("../boxes/sample_entries/corpus/entries/" + std::string(entry->d_name));
    // The low three bits alone select the reader, so a first byte of 0x0C counts as well as 0x04.
    // That byte is not part of the payload and is cut off.
    if (!input.empty() && (input[0] & 7) == 4) all.emplace_back(entry->d_name, Bytes(input.begin() + 1, input.end()));
  }
  closedir(dir);
  return all;
}

TEST(EsReaders, BoxAndDescriptorLibraryAgree) {
  const auto committed = CommittedEsds();
  ASSERT_GE(committed.size(), 6u);
  for (const auto& [name, payload] : committed) {
    // Guards the subtraction of 4 further down, which would wrap for a shorter payload, and
    // ensures there is at least one descriptor byte.
    ASSERT_GT(payload.size(), 4u) << name;
    // The payloads lack a box header, so one is put in front: a big-endian 32-bit size that counts
    // its own eight bytes, then the type. A payload of 300 bytes gives 308, written 00 00 01 34.
    const size_t size = 8 + payload.size();
    Bytes box = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                 static_cast<uint8_t>(size), 'e', 's', 'd', 's'};
    box.insert(box.end(), payload.begin(), payload.end());
    entriestest::TestTree tree;
    mp4box::CMP4ESDAtom esds(&tree.context);
    ASSERT_EQ(entriestest::ReadBox(box, esds), 0) << name;

    SPL_MPEG4::MPEG4DescriptorES es;
    uint32_t consumed = 0;
    // The library reads a bare ES_Descriptor, so the four bytes of version and flags are stepped
    // over; the box reader above gets them as part of the box.
    ASSERT_TRUE(es.Read(payload.data() + 4, static_cast<uint32_t>(payload.size() - 4), consumed)) << name;
    EXPECT_EQ(es.ES_ID, esds.GetEsId()) << name;
    const SPL_MPEG4::MPEG4DescriptorDecoderConfig& config = es.decoderConfig;
    EXPECT_EQ(config.objectTypeIndication, esds.GetObjectTypeIndication()) << name;
    EXPECT_EQ(config.streamType, esds.GetStreamType()) << name;
    EXPECT_EQ(config.bufferSizeDB, esds.GetBufferSizeDB()) << name;
    EXPECT_EQ(config.maxBitrate, esds.GetMaxBitrate()) << name;
    EXPECT_EQ(config.avgBitrate, esds.GetAvgBitrate()) << name;
    const uint8_t* info = nullptr;
    const uint32_t infoBytes = esds.GetDecoderSpecificInfo(&info);
    const auto& dsi = config.decoderSpecificInfo;
    // The library keeps these bytes in one of two places, depending on whether they were read as
    // an audio configuration. The box reader has a single byte range, so the matching copy must be
    // picked before comparing.
    const Bytes& kept = dsi.audio.set ? dsi.audio.bytes : dsi.raw;
    // The range is copied while esds is still alive in this iteration; a length of 0 gives an
    // empty vector, equal to an empty copy on the library side.
    EXPECT_EQ(kept, Bytes(info, info + infoBytes)) << name;
    EXPECT_EQ(es.slConfig.predefined, esds.GetSLPredefined()) << name;
  }
}

}  // namespace

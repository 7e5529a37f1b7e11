// End to end through the exported functions with MPEG-2 video: data_ctr read sizes do not
// change the file, and MPEG-2 video beside AAC interleaves into two tracks equal to their
// sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"

namespace {

using enginetest::MuxFiles;
using enginetest::MuxOptions;

using enginetest::MuxFixtures;

TEST(Mpeg2Host, ReadSizesDoNotChangeTheFile) {
  oracle::TempDir dir;
  struct Case {
    std::vector<std::string> inputs;
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {{{"mpeg2_320x240.m2v"}, {1}},
                        {{"mpeg2_bframes.m2v"}, {7}},
                        {{"mpeg2_bframes.m2v", "aac_lc.adts"}, {4096}},
                        {{"mpeg1_bframes.m1v"}, {4096}}};
  for (const Case& c : cases) {
    MuxOptions reference;
    const std::string expected = MuxFixtures(c.inputs, dir.File("reference.mp4"), reference);
    ASSERT_FALSE(expected.empty());
    MuxOptions paced;
    paced.data_ctr = c.sizes;
    EXPECT_TRUE(MuxFixtures(c.inputs, dir.File("paced.mp4"), paced) == expected) << c.inputs[0] << " in " << c.sizes[0];
  }
}

TEST(Mpeg2Host, InterleavesWithAacTrackForTrack) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("mpeg2_bframes.m2v");
  const std::string audio = oracle::FixturePath("aac_lc.adts");
  for (bool fragmented : {false, true}) {
    MuxOptions options;
    options.fragmented = fragmented;
    const std::string out = dir.File("av.mp4");
    const auto result = MuxFiles({video, audio}, out, options);
    ASSERT_EQ(result.run, 0);
    ASSERT_EQ(result.done, 0);
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_EQ(probe.exit_code, 0);
    for (const std::string& line : oracle::Lines(probe.diagnostics)) {
      // One 'sdtp' per track fragment is legal; ffmpeg keeps one per track and says so.
      EXPECT_TRUE(fragmented && line.find("Duplicated SDTP atom") != std::string::npos) << line;
    }
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(video, "mpegvideo")) << "fragmented " << fragmented;
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(audio)) << "fragmented " << fragmented;
    // Interleaved: the file holds more than one chunk of each track.
    if (!fragmented) {
      const std::string file = oracle::ReadFile(out);
      enginetest::Box moov;
      ASSERT_TRUE(enginetest::FindBox(file, 0, file.size(), "moov", &moov));
      for (const enginetest::Box& stco : enginetest::FindAll(file, moov, "stco")) {
        EXPECT_GT(enginetest::ChunkOffsets(file, stco).size(), 1u);
      }
    }
  }
}

}  // namespace

// End to end through the exported functions: MPEG-4 visual and H.263 inputs read in pieces of
// any size give the file they give when read whole, alone and beside an AAC input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"

namespace {

std::string Mux(const std::vector<std::string>& fixtures, const std::string& out, const enginetest::MuxOptions& options) {
  std::vector<std::string> paths;
  for (const std::string& f : fixtures) paths.push_back(oracle::FixturePath(f));
  const auto result = enginetest::MuxFiles(paths, out, options);
  EXPECT_EQ(result.run, 0) << (result.errors.empty() ? "" : result.errors.front());
  EXPECT_EQ(result.done, 0);
  return enginetest::WithoutTimes(oracle::ReadFile(out));
}

TEST(VideoEsHost, ReadSizesDoNotChangeTheFile) {
  oracle::TempDir dir;
  const struct {
    std::vector<std::string> inputs;
    std::vector<std::vector<uint32_t>> sizes;
  } kCases[] = {
      {{"mpeg4_1fps.m4v"}, {{1}, {7}, {4096}}},
      {{"mpeg4_bframes.m4v", "aac_lc.adts"}, {{7}, {4096}, {1, 300, 70000, 13, 5000}}},
      {{"h263_qcif.h263"}, {{1}, {7}, {4096}}},
      {{"h263p_320x240.h263", "aac_lc.adts"}, {{7}, {4096}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.inputs.front());
    enginetest::MuxOptions reference;
    reference.temp_dir = dir.path();
    const std::string expected = Mux(c.inputs, dir.File("reference.mp4"), reference);
    ASSERT_FALSE(expected.empty());
    for (const auto& cycle : c.sizes) {
      enginetest::MuxOptions options = reference;
      options.data_ctr = cycle;
      EXPECT_TRUE(Mux(c.inputs, dir.File("paced.mp4"), options) == expected) << "first size " << cycle[0];
    }
  }
}

}  // namespace

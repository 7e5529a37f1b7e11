// The H.264 parser gives the same samples, groups and encryption records whatever the sizes
// of the pieces the bytes arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "tests/parsers/h264/test_support.h"

namespace {

using h264test::ParserRun;

struct Outcome {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::tuple<int64_t, int64_t, uint32_t, uint8_t, uint8_t>> attributes;
  std::vector<uint32_t> groups;
  std::vector<std::pair<std::vector<uint8_t>, std::vector<std::pair<uint32_t, uint32_t>>>> records;

  bool operator==(const Outcome& o) const {
    return bytes == o.bytes && attributes == o.attributes && groups == o.groups && records == o.records;
  }
};

Outcome RunInPieces(const std::vector<uint8_t>& stream, const std::vector<uint32_t>& pieces,
                    uint32_t readIntoInputEvery = 0) {
  parsers_test::FakeApplier applier(8);
  ParserRun run;
  run.readIntoInputEvery = readIntoInputEvery;
  run.owner.applier = &applier;
  run.Push(stream, pieces);
  run.Finish();
  EXPECT_EQ(run.status, 0);
  Outcome out;
  for (size_t i = 0; i < run.owner.samples.size(); ++i) {
    const CMP4BufferedSampleEx& s = run.Sample(i);
    out.bytes.push_back(parsers_test::SampleBytes(s));
    out.attributes.emplace_back(s.parserTime, s.parserDuration, s.pictureType, s.sync, s.pictureClass);
  }
  out.groups = run.groups;
  SampleEncryptionRecord record;
  while (run.parser->TakeEncryptionRecord(&record)) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const SubSamplePair& p : record.subSamples) pairs.emplace_back(p.clearBytes, p.protectedBytes);
    out.records.emplace_back(std::vector<uint8_t>(record.iv, record.iv + record.ivSize), pairs);
  }
  return out;
}

class H264PushSizes : public ::testing::TestWithParam<const char*> {};

TEST_P(H264PushSizes, EveryPieceSizeGivesTheSameResult) {
  const std::vector<uint8_t> stream = h264test::ReadFixture(std::string(GetParam()) + ".264");
  const Outcome whole = RunInPieces(stream, {});
  ASSERT_FALSE(whole.bytes.empty());
  ASSERT_EQ(whole.records.size(), whole.bytes.size());
  ASSERT_FALSE(whole.groups.empty());
  std::mt19937 random(20240611);
  std::vector<uint32_t> mix(97);
  for (uint32_t& n : mix) n = 1 + random() % 9000;
  // Pieces read in place whose seams drift through the NAL units byte by byte: start codes
  // and slice headers across a seam.
  std::vector<uint32_t> drift(400);
  for (size_t i = 0; i < drift.size(); ++i) drift[i] = 1024 + static_cast<uint32_t>(i % 97);
  // Tiny pieces before pieces read in place: the input holds one to five bytes of what
  // crosses the seam, a start code's first zeros among them.
  std::vector<uint32_t> seams(600);
  for (size_t i = 0; i < seams.size(); i += 2) {
    seams[i] = 1 + static_cast<uint32_t>(i / 2 % 5);
    seams[i + 1] = 1024 + static_cast<uint32_t>(i / 2 % 61);
  }
  const std::vector<std::vector<uint32_t>> cases = {{1},   {2},    {3},    {4},     {5}, {7},
                                                    {188}, {1000}, {4096}, {65536}, mix, drift, seams};
  for (const auto& pieces : cases) {
    SCOPED_TRACE("pieces of " + std::to_string(pieces[0]) + (pieces.size() > 1 ? " (mix)" : ""));
    EXPECT_TRUE(RunInPieces(stream, pieces) == whole);
    // Read into the input as a file is: every piece, or every second one between pieces
    // handed over, so that units begun in place or in copies go on in the input's own bytes.
    EXPECT_TRUE(RunInPieces(stream, pieces, 1) == whole) << "read into the input";
    EXPECT_TRUE(RunInPieces(stream, pieces, 2) == whole) << "every second piece read into the input";
  }
}

// Times of pushes read in place go to the samples they would reach if the same pushes came
// in parts small enough to be copied, the time on the first part.
TEST_P(H264PushSizes, MarksReachTheSameSamplesWhetherReadInPlaceOrCopied) {
  const std::vector<uint8_t> stream = h264test::ReadFixture(std::string(GetParam()) + ".264");
  constexpr uint32_t kCopiedPart = 1000;
  std::mt19937 random(99);
  std::vector<uint32_t> pieces(200);
  for (uint32_t& n : pieces) n = random() % 3 == 0 ? 1 + random() % 999 : 1024 + random() % 12000;
  auto run = [&](uint32_t part) {
    ParserRun run;
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
      const size_t n = std::min<size_t>(pieces[k % pieces.size()], stream.size() - at);
      const int64_t mark = 400000 * static_cast<int64_t>(k + 1);
      for (size_t done = 0; done < n; done += part) {
        const uint32_t m = static_cast<uint32_t>(std::min<size_t>(part, n - done));
        EXPECT_EQ(run.parser->PushData(stream.data() + at + done, m, done == 0 ? mark : kMissingTime, kMissingTime, 0),
                  0);
      }
      at += n;
    }
    run.Finish();
    std::vector<std::tuple<std::vector<uint8_t>, int64_t, int64_t, int64_t, int64_t>> samples;
    for (size_t i = 0; i < run.owner.samples.size(); ++i) {
      const CMP4BufferedSampleEx& s = run.Sample(i);
      samples.emplace_back(parsers_test::SampleBytes(s), s.start, s.stop, s.parserTime, s.parserDuration);
    }
    return samples;
  };
  const auto copied = run(kCopiedPart);
  ASSERT_FALSE(copied.empty());
  EXPECT_TRUE(run(UINT32_MAX) == copied);
}

INSTANTIATE_TEST_SUITE_P(Streams, H264PushSizes, ::testing::Values("h264_bframes", "h264_mbaff", "h264_aud_hrd", "h264_slices"));

}  // namespace

// End to end: a video and an audio file of very different byte rates are read so that neither
// stream runs far ahead of the other. The audio waiting in memory stays within a bound that
// does not grow with the streams' length, with and without data_ctr, the video's pictures go
// out as they are cut instead of waiting for their chunk, and the file plays back as its
// sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"
#include "mux/engine/engine.h"

namespace {

constexpr uint32_t kSound = mp4box::FourCC("soun");
constexpr uint32_t kVideo = mp4box::FourCC("vide");
constexpr uint32_t kAudioFramesPerSecond = 48000 / 1024;  // the AAC fixture's, rounded down

// The most audio samples queued in the engine's buffers, and the most video samples whose
// bytes are held there, at any yield of the run.
struct QueueWatch {
  mp4mux::CMP4MuxerEngine* engine = nullptr;
  uint32_t peak = 0;
  size_t video_held_peak = 0;

  void Look() {
    CMP4BuffersManager* buffers = engine ? engine->Buffers() : nullptr;
    for (uint32_t i = 0; buffers && i < buffers->GetBufferCount(); ++i) {
      CMP4Buffer* buffer = buffers->GetBufferAt(i);
      uint32_t count = 0, bytes = 0;
      buffer->GetQueuedInfo(&count, &bytes);
      if (buffer->GetHandler() == kSound && count > peak) peak = count;
      if (buffer->GetHandler() == kVideo && buffer->IsEnded() == false) {
        video_held_peak = std::max(video_held_peak, buffer->GetHeldSampleCount());
      }
    }
  }

  static mp4mux::IMuxEngine* Create(mp4mux::IMuxEngineOwner& owner, void* context) {
    mp4mux::IMuxEngine* engine = mp4mux::CreateEngine(owner, nullptr);
    static_cast<QueueWatch*>(context)->engine = static_cast<mp4mux::CMP4MuxerEngine*>(engine);
    return engine;
  }
};

// The committed video and audio fixtures (3 s each), each repeated: a longer pair of streams
// made of their frames, with what they decode to.
struct LongPair {
  LongPair(const oracle::TempDir& dir, int copies)
      : video(Repeated(dir, "h264_nobframes.264", copies)), audio(Repeated(dir, "aac_lc.adts", copies)) {
    frames = oracle::VideoHashes(video, true);
    samples = oracle::AudioMd5(audio);
  }

  static std::string Repeated(const oracle::TempDir& dir, const std::string& fixture, int copies) {
    const std::string bytes = oracle::ReadFile(oracle::FixturePath(fixture));
    std::string repeated;
    for (int i = 0; i < copies; ++i) repeated += bytes;
    const std::string path = dir.File(std::to_string(copies) + "_" + fixture);
    EXPECT_TRUE(oracle::WriteFile(path, repeated));
    return path;
  }

  std::string video, audio;
  std::vector<std::string> frames;
  std::string samples;
};

// Muxes the pair and checks that the file plays as its sources; what waited in the buffers.
QueueWatch MuxPair(const oracle::TempDir& dir, const LongPair& pair, const enginetest::MuxOptions& given) {
  const std::string out = dir.File("paced.mp4");
  QueueWatch watch;
  enginetest::MuxOptions options = given;
  options.engine_factory = {QueueWatch::Create, &watch};
  options.on_yield = [&watch] { watch.Look(); };
  const enginetest::MuxResult result = enginetest::MuxFiles({pair.video, pair.audio}, out, options);
  EXPECT_EQ(result.run, 0);
  EXPECT_EQ(result.done, 0);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_FALSE(pair.frames.empty());
  EXPECT_EQ(oracle::VideoHashes(out), pair.frames);
  EXPECT_EQ(oracle::AudioMd5(out), pair.samples);
  return watch;
}

uint32_t PeakQueuedAudio(const oracle::TempDir& dir, const LongPair& pair, bool fragmented,
                         const std::vector<uint32_t>& data_ctr) {
  enginetest::MuxOptions options;
  options.fragmented = fragmented;
  options.data_ctr = data_ctr;
  return MuxPair(dir, pair, options).peak;
}

TEST(Pacing, QueuedAudioDoesNotGrowWithTheLength) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const LongPair short_pair(dir, 6);  // 18 s
  const LongPair long_pair(dir, 24);  // 72 s
  for (const bool fragmented : {false, true}) {
    for (const std::vector<uint32_t>& data_ctr : {std::vector<uint32_t>{}, std::vector<uint32_t>{4096}}) {
      SCOPED_TRACE(std::string(fragmented ? "fragmented" : "plain") + (data_ctr.empty() ? "" : ", data_ctr"));
      const uint32_t short_peak = PeakQueuedAudio(dir, short_pair, fragmented, data_ctr);
      const uint32_t long_peak = PeakQueuedAudio(dir, long_pair, fragmented, data_ctr);
      EXPECT_GT(short_peak, 0u);
      EXPECT_LE(long_peak, short_peak * 5 / 4) << "four times the audio, about as much waiting";
      // A read of 64 KiB brings 4 s of this audio; a fragment and the window add 2 s each.
      EXPECT_LT(long_peak, 8 * kAudioFramesPerSecond);
    }
  }
}

// A chunk of video is 10 pictures; beside audio they need not wait for it to fill, since the
// video's chunk is written next. Read in small pieces (a read of 64 KiB holds dozens of the
// fixture's pictures before the audio is known), none waits at a yield.
TEST(Pacing, VideoBesideAudioIsNotHeldForItsChunk) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const LongPair pair(dir, 6);
  for (const bool moov_first : {false, true}) {
    SCOPED_TRACE(moov_first ? "movie-first" : "plain");
    enginetest::MuxOptions options;
    options.moov_first = moov_first;
    options.data_ctr = {4096};
    EXPECT_LE(MuxPair(dir, pair, options).video_held_peak, 1u);
  }
}

}  // namespace

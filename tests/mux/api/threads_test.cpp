// Handles on different threads share nothing.
#include <thread>
#include <vector>

#include "test_host.h"

namespace apitest {
namespace {

// Muxes one fixture on the calling thread; returns the bytes the engine received.
std::vector<uint8_t> MuxAlone(const std::string& fixture, uint32_t read_size) {
  TestHost host;
  // GetRc answers null for a name outside this set, and the default set lacks these three, so
  // without the insert the host's data counter and counted malloc and free would not be offered.
  host.names.insert({"data_ctr", "malloc", "free"});
  host.data_ctr = [read_size](bufstream_tt*, uint32_t) { return read_size; };
  // CurrentHost is thread-local and GetRc uses it without a null check, so it has to be set on
  // this thread before NewHandle.
  CurrentHost() = &host;
  testsupport::RecordingEngineScript script;
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  testsupport::MemoryBufstream out;
  MuxHandle* h = mp4mux::NewHandle(GetRc, &settings, script.factory());
  std::vector<uint8_t> received;
  if (h && mp4MuxAddFile(h, nullptr, fixture.c_str()) == 0 && mp4MuxInitFileBS(h, 0, out.stream()) == 0 &&
      mp4Mux(h) == 0 && mp4MuxDone(h, 0) == 0) {
    received = script.streams[1].bytes;
  }
  mp4MuxFree(h);
  // The counts are final once mp4MuxFree has run. An imbalance empties the result, which makes the
  // caller's comparison with the fixture fail.
  if (host.malloc_calls != host.free_calls) received.clear();
  CurrentHost() = nullptr;
  return received;
}

TEST(ApiThreadsTest, TwoHandlesOnTwoThreadsGetTheirOwnBytes) {
  const std::string video = Fixture("h264_bframes.264");
  const std::string audio = Fixture("aac_lc.adts");
  std::vector<uint8_t> from_video, from_audio;
  std::thread first([&] { from_video = MuxAlone(video, 997); });
  std::thread second([&] { from_audio = MuxAlone(audio, 331); });
  first.join();
  second.join();
  EXPECT_EQ(from_video, ReadFile(video));
  EXPECT_EQ(from_audio, ReadFile(audio));
}

}  // namespace
}  // namespace apitest

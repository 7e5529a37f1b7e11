// Test support of the buffers tests: a fake engine under a buffers manager, stream records and
// samples.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "boxes/core/box_settings.h"
#include "mux/buffers/buffers_manager.h"
#include "parsers/framework/media_time.h"

namespace bufferstest {

// The first character goes into the top byte, so "vide" becomes 0x76696465. The array of five is
// four characters and the terminator, so a literal of another length does not compile.
constexpr uint32_t FourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

// The settings and framesPerChunk are plain members handed out live, so a test changes them before
// it registers a stream.
class FakeEngine : public IBuffersManagerOwner {
 public:
  mp4_box_settings* GetSettingsView() override { return &settings; }
  int32_t GetFramesPerChunk() const override { return framesPerChunk; }
  IDrmEncryptionProvider* GetSettingsEncryptionProvider() const override { return provider; }
  // Records who asked and answers success with a null applier, so a stream can register without
  // encryption taking place.
  int32_t GetTrackApplier(uint32_t, uint32_t trackId, IDrmEncryptionApplier** applier) override {
    askedTracks.push_back(trackId);
    *applier = nullptr;
    return 0;
  }
  uint8_t GetHostStreamInfo() const override { return 0; }
  mp4mux_printf_fn WarningPrinter() const override { return Silent; }
  mp4mux_printf_fn ErrorPrinter() const override { return Silent; }
  IDrmEncryptionProvider* provider = nullptr;
  std::vector<uint32_t> askedTracks;
  SampleBlockPool* SampleBlocks() override { return nullptr; }

  static void Silent(const char*, ...) {}
  mp4_box_settings settings{};
  int32_t framesPerChunk = 10;
};

// Fields not set here are zero, frame_period among them. A test that needs a period has to fill it
// in.
inline mp4_stream_info Record(uint32_t trackId, const char (&handler)[5], const char (&codec)[5], double rate = 25) {
  mp4_stream_info r{};
  r.track_id = trackId;
  r.handler = FourCC(handler);
  r.codec = FourCC(codec);
  r.rate = rate;
  return r;
}

// The caller gets a raw pointer and passes it to AddSample. The tests delete no sample themselves.
inline CMP4BufferedSample* Sample(int64_t start, int64_t duration, bool sync = false, uint32_t size = 100) {
  auto* s = new CMP4BufferedSample(start, AddTimes(start, duration));
  const std::vector<uint8_t> bytes(size, 0x11);
  s->SetData(bytes.data(), size);
  s->sync = sync ? 1 : 0;
  return s;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Fixture {
  // The manager works on this engine, so the engine is declared first: members are destroyed in
  // reverse order, and the manager goes before it.
  FakeEngine engine;
  std::unique_ptr<CMP4BuffersManager> manager;
  Fixture() { manager.reset(new CMP4BuffersManager(engine)); }
  CMP4Buffer* Add(const mp4_stream_info& r, int64_t frameDuration) {
    // A failed registration is reported but does not stop the test, and the result may then be
    // null.
    EXPECT_EQ(manager->RegisterStream(r, frameDuration), 0);
    return manager->GetBuffer(r.track_id);
  }
};

using SampleView = std::tuple<std::vector<uint8_t>, int64_t, int64_t, uint8_t, uint32_t>;

// Takes every queued sample: bytes, start, stop, sync flag, picture type. Samples a buffer
// holds back stay.
inline std::vector<SampleView> Drain(CMP4Buffer* buffer) {
  std::vector<SampleView> out;
  uint32_t count = 0, bytes = 0;
  // The count is taken once before the loop, because ReleaseSample shortens the queue while it
  // runs.
  buffer->GetQueuedInfo(&count, &bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0, pictureType = 0;
    int64_t start = 0, stop = 0;
    uint8_t sync = 0;
    buffer->TakeSample(&data, &size, &start, &stop, &sync, &pictureType);
    // The bytes are copied out before ReleaseSample, since the pointer belongs to the sample being
    // released.
    out.emplace_back(std::vector<uint8_t>(data, data + size), start, stop, sync, pictureType);
    buffer->ReleaseSample(true);
  }
  return out;
}

}  // namespace bufferstest

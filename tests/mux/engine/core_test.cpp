// The engine behind a fake muxer object that builds the output file in memory: detection,
// the writer's time rules, finishing decisions, and the state after a finished file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "mux/engine/engine.h"
#include "spl/h264/stream_descriptor.h"
#include "support/alloc_fail.h"
#include "support/captured_messages.h"

namespace {

using enginetest::Box;
using mp4mux::CMP4MuxerEngine;

std::string Fixture(const std::string& name) {
  FILE* f = std::fopen((std::string(MP4MUX_FIXTURES_DIR) + "/" + name).c_str(), "rb");
  std::string bytes;
  if (!f) return bytes;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

// The muxer object's side: records become file bytes at once. `base` is added to every output
// position (a file that starts far out); `jump` is added once the head is written.
class FakeOwner : public mp4mux::IMuxEngineOwner {
 public:
  FakeOwner() {
    callbacks.err_printf = testsupport::CaptureMessage;
    testsupport::CapturedMessages().clear();
  }

  const mp4mux::InternalSettings& Settings() const override { return settings; }
  void ForceAtomOrderingOff() override { settings.atom_ordering = 0; }
  const mp4mux::HostCallbacks& Callbacks() const override { return callbacks; }
  const uint16_t* OutputPath() const override { return nullptr; }
  uint64_t OutputPosition() const override { return base + file.size() + (records > 2 ? jump : 0); }
  void PushOutputSample(mp4mux::OutputRecord* given) override {
    std::unique_ptr<mp4mux::OutputRecord> record(given);
    ++records;
    if (record->from_reorder_file) {
      std::string piece(record->size, '\0');
      uint32_t got = 0;
      ASSERT_EQ(engine->ReadReordered(reinterpret_cast<uint8_t*>(&piece[0]), record->size, &got), 0);
      ASSERT_EQ(got, record->size);
      file += piece;
    } else if (record->file_offset == 0) {
      file.append(reinterpret_cast<const char*>(record->data.get()), record->size);
    } else {
      const uint64_t at = record->file_offset - base;
      ASSERT_LE(at + record->size, file.size());
      std::memcpy(&file[at], record->data.get(), record->size);
    }
  }
  void SetState(mp4mux::MuxState) override {}
  void SetHoldFlag(uint32_t id, bool value) override { held[id] = value; }
  bool HoldFlag(uint32_t id) const override { return held.count(id) && held.at(id); }
  SampleBlockPool& SampleBlocks() override { return pool; }

  SampleBlockPool pool;  // outlives the engine, which the rig declares after it
  mp4mux::InternalSettings settings;
  mp4mux::HostCallbacks callbacks = mp4mux::LoadHostCallbacks(nullptr);
  std::string file;
  uint64_t base = 0;
  uint64_t jump = 0;
  int records = 0;
  mp4mux::IMuxEngine* engine = nullptr;
  std::map<uint32_t, bool> held;  // hold flags by stream ID
};

struct Rig {
  Rig() {
    owner.engine = &engine;
  }
  FakeOwner owner;
  CMP4MuxerEngine engine{owner};
};

int32_t Push(mp4mux::IMuxEngine& engine, uint32_t* id, const std::string& bytes, uint32_t* kind = nullptr) {
  mp4_data_record record{};
  record.data = reinterpret_cast<const uint8_t*>(bytes.data());
  record.length = static_cast<uint32_t>(bytes.size());
  return engine.AddSample(id, &record, kind);
}

// Muxes whole streams, each in one piece; the file, or "" when a step failed.
std::string MuxStreams(Rig& rig, const std::vector<std::string>& streams) {
  if (rig.engine.Init() != 0) return "";
  rig.engine.SetAnnouncedStreams(static_cast<uint32_t>(streams.size()));
  std::vector<uint32_t> ids(streams.size(), 0);
  for (size_t i = 0; i < streams.size(); ++i) {
    if (Push(rig.engine, &ids[i], streams[i]) != 0) return "";
  }
  for (uint32_t id : ids) {
    if (rig.engine.EndOfStream(id) != 0) return "";
  }
  return rig.owner.file;
}

// Box `type` of the first track, or of the movie.
Box Find(const std::string& file, const std::string& type) {
  Box box;
  EXPECT_TRUE(enginetest::FindBox(file, 0, file.size(), type, &box)) << type;
  return box;
}

// The file with the creation and modification times of mvhd, tkhd and mdhd zeroed.
std::string WithoutTimes(std::string file) {
  for (const char* type : {"mvhd", "tkhd", "mdhd"}) {
    for (uint64_t at = file.find(type); at != std::string::npos; at = file.find(type, at + 4)) {
      const bool v1 = file[at + 4] == 1;
      std::memset(&file[at + 8], 0, v1 ? 16 : 8);
    }
  }
  return file;
}

TEST(EngineDetection, UnrecognisedData) {
  const struct {
    const char* name;
    std::string bytes;
    bool pushed;
    int32_t status;
  } cases[] = {
      {"text", std::string(1000, 'x'), false, -27},
      {"short zeros", std::string(65536, '\0'), false, mp4mux::kStreamNotSettled},
      {"window of zeros", std::string(262144, '\0'), false, -27},
      {"dts-hd header", "DTSHDHDR" + std::string(1, '\1'), false, mp4mux::kStreamNotSettled},
      {"dts-hd header pushed", "DTSHDHDR" + std::string(1, '\1'), true, -27},
      {"zeros pushed", std::string(100, '\0'), true, -27},
      {"start of h264", Fixture("h264_nobframes.264").substr(0, 20), false, mp4mux::kStreamNotSettled},
      {"start of adts", Fixture("aac_lc.adts").substr(0, 1), false, mp4mux::kStreamNotSettled},
      {"start of loas", Fixture("aac_lc.latm").substr(0, 40), false, mp4mux::kStreamNotSettled},
      {"start of loas pushed", Fixture("aac_lc.latm").substr(0, 40), true, -27},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.engine.Init(), 0);
    rig.engine.SetAnnouncedStreams(1);
    rig.engine.SetInputMode(false, c.pushed);
    uint32_t id = 0;
    EXPECT_EQ(Push(rig.engine, &id, c.bytes), c.status) << c.name;
    EXPECT_EQ(id, 0u) << c.name;
    EXPECT_TRUE(rig.owner.file.empty()) << c.name;
  }
}

TEST(EngineDetection, H264SetsUpAVideoTrack) {
  Rig rig;
  ASSERT_EQ(rig.engine.Init(), 0);
  rig.engine.SetAnnouncedStreams(2);
  uint32_t first = 0, second = 0, kind = 9;
  ASSERT_EQ(Push(rig.engine, &first, Fixture("h264_nobframes.264"), &kind), 0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(kind, 1u);
  EXPECT_TRUE(rig.owner.file.empty()) << "output waits for the second stream";
  ASSERT_EQ(Push(rig.engine, &second, Fixture("h264_bframes.264"), &kind), 0);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(rig.engine.GetTrackCounts().video, 2);
  EXPECT_EQ(rig.owner.file.substr(4, 4), "ftyp");
}

// Other modes are refused at start-up with a line naming the setting and the host's value.
// Sony PCM starts, but takes no H.264.
TEST(EngineDetection, FlashAndIsmaAcceptH264AndOtherModesAreRefused) {
  for (int32_t compatibility : {6, 3}) {
    Rig accepted;
    accepted.owner.settings.stream_compatibility = compatibility;
    const std::string file = MuxStreams(accepted, {Fixture("h264_nobframes.264")});
    EXPECT_FALSE(file.empty()) << compatibility;
    EXPECT_EQ(file.find("odsm") != std::string::npos, compatibility == 3) << "the object descriptor track";
  }
  Rig sony;
  sony.owner.settings.stream_compatibility = 5;
  EXPECT_EQ(sony.engine.Init(), 0);
  struct Case {
    int32_t format;
    int32_t compatibility;  // the internal value
    std::string refused;
  };
  std::vector<Case> cases = {
      {2, 6, "stream compatibility 6"},  // Motion JPEG 2000 is written for the generic one only
      {3, 10, "format type 3"},  // DECE CFF output is written fragmented only
      {0, 10, "stream compatibility 11"},
  };
  for (int32_t compatibility : {1, 2, 4, 7, 8, 9}) {
    cases.push_back({mp4mux::kFormat3gp, compatibility, "stream compatibility " + std::to_string(compatibility)});
  }
  for (const Case& c : cases) {
    Rig rig;
    rig.owner.settings.format_type = c.format;
    rig.owner.settings.stream_compatibility = c.compatibility;
    EXPECT_EQ(rig.engine.Init(), -25) << c.refused;
    EXPECT_EQ(testsupport::CapturedMessages(), std::vector<std::string>{"settings: output mode not supported: " + c.refused});
  }
  Rig fragmented;
  fragmented.owner.settings.fragmented = 1;
  EXPECT_EQ(fragmented.engine.Init(), 0);
  for (int32_t compatibility : {9, 10}) {
    Rig cff;
    cff.owner.settings.format_type = 3;
    cff.owner.settings.stream_compatibility = compatibility;
    cff.owner.settings.fragmented = 1;
    EXPECT_EQ(cff.engine.Init(), 0) << compatibility;
  }
  Rig timeControlled;
  timeControlled.owner.settings.buffering_mode = 1;
  EXPECT_EQ(timeControlled.engine.Init(), 0);
}

// ISMA output numbers its scene and object descriptor tracks 1 and 2: a host record that
// names either is refused, in that mode only.
TEST(EngineSetup, IsmaRefusesHostRecordsNamingItsCommandTracks) {
  for (const uint32_t track_id : {1u, 2u}) {
    for (const int32_t compatibility : {3, 0}) {
      Rig rig;
      rig.owner.settings.stream_compatibility = compatibility;
      ASSERT_EQ(rig.engine.Init(), 0);
      mp4_stream_info info{};
      info.track_id = track_id;
      info.handler = mp4box::FourCC("soun");
      info.codec = mp4box::FourCC("aac ");
      info.rate = 48000;
      info.channels = 2;
      uint32_t id = 0;
      const int32_t status = rig.engine.AddStreamInfo(info, &id);
      if (compatibility == 3) {
        EXPECT_EQ(status, -28) << track_id;
      } else {
        EXPECT_NE(status, -28) << track_id;
      }
    }
  }
}

// A host record may name its track: the streams numbered by the engine pass over that number,
// and a record naming a number already given to a track is refused.
TEST(EngineSetup, HostTrackNumbersAreNotGivenTwice) {
  Rig rig;
  ASSERT_EQ(rig.engine.Init(), 0);
  mp4_stream_info info{};
  info.track_id = 1;
  info.handler = mp4box::FourCC("soun");
  info.codec = mp4box::FourCC("aac ");
  info.rate = 48000;
  info.channels = 2;
  uint32_t host = 0;
  ASSERT_EQ(rig.engine.AddStreamInfo(info, &host), 0);
  EXPECT_EQ(host, 1u);
  uint32_t detected = 0;
  ASSERT_EQ(Push(rig.engine, &detected, Fixture("h264_nobframes.264")), 0);
  EXPECT_EQ(detected, 2u) << "the detected stream passes over the host's number";
  for (const uint32_t taken : {1u, 2u}) {
    mp4_stream_info again = info;
    again.track_id = taken;
    uint32_t id = 0;
    EXPECT_EQ(rig.engine.AddStreamInfo(again, &id), -28) << taken;
  }
  info.track_id = 7;
  uint32_t free_number = 0;
  EXPECT_EQ(rig.engine.AddStreamInfo(info, &free_number), 0);
  EXPECT_EQ(free_number, 7u);
}

// Track 1's buffer with its stream set up from the fixture's parameter sets, output started.
CMP4Buffer* SetUpInjection(Rig& rig, const std::string& fixture) {
  EXPECT_EQ(rig.engine.Init(), 0);
  rig.engine.SetAnnouncedStreams(1);
  uint32_t id = 0;
  EXPECT_EQ(Push(rig.engine, &id, fixture), 0);
  return rig.engine.Buffers()->GetBuffer(id);
}

CMP4BufferedSample* Sample(int64_t start, int64_t stop, uint32_t size, bool sync) {
  auto* sample = new CMP4BufferedSample(start, stop);
  const std::string bytes(size, '\x55');
  EXPECT_EQ(sample->SetData(reinterpret_cast<const uint8_t*>(bytes.data()), size), 0);
  sample->sync = sync ? 1 : 0;
  return sample;
}

uint32_t U32(const std::string& file, uint64_t at) { return static_cast<uint32_t>(enginetest::ReadBe(file, at, 4)); }

TEST(EngineWriter, TimesMissingInSamples) {
  Rig rig;
  const std::string stream = Fixture("h264_bframes.264");
  CMP4Buffer* buffer = SetUpInjection(rig, stream);
  ASSERT_NE(buffer, nullptr);
  const int64_t frame = buffer->GetFrameDuration();
  ASSERT_GT(frame, 0);
  // Appended after the stream: a stop missing, then a start missing, then both.
  buffer->AddSample(Sample(400000000, MP4MUX_NO_TIME, 10, true));
  buffer->AddSample(Sample(MP4MUX_NO_TIME, 400800000, 10, false));
  buffer->AddSample(Sample(MP4MUX_NO_TIME, MP4MUX_NO_TIME, 10, false));
  ASSERT_EQ(rig.engine.EndOfStream(1), 0);
  const std::string& file = rig.owner.file;
  const Box stsz = Find(file, "stsz");
  const Box ctts = Find(file, "ctts");
  EXPECT_EQ(enginetest::CompositionSampleCount(file, ctts), enginetest::SizeSampleCount(file, stsz));
  // Every sample lasts a frame: one time-to-sample entry.
  const Box stts = Find(file, "stts");
  const Box mdhd = Find(file, "mdhd");
  const uint32_t timescale = U32(file, mdhd.offset + 20);
  ASSERT_EQ(U32(file, stts.offset + 12), 1u);
  EXPECT_EQ(U32(file, stts.offset + 16), enginetest::SizeSampleCount(file, stsz));
  EXPECT_EQ(U32(file, stts.offset + 20), static_cast<uint32_t>(frame * timescale / 10000000)) << timescale;
}

TEST(EngineWriter, ChunkOfEmptySamplesQueuesNothing) {
  Rig rig;
  CMP4Buffer* buffer = SetUpInjection(rig, Fixture("h264_nobframes.264"));
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < 12; ++i) buffer->AddSample(new CMP4BufferedSample(MP4MUX_NO_TIME, MP4MUX_NO_TIME));
  const int records = rig.owner.records;
  ASSERT_EQ(rig.engine.EndOfStream(1), 0);
  // Finishing wrote the real samples' chunks, the header rewrite and the movie; the empty
  // samples added no chunk of their own.
  const Box stsz = Find(rig.owner.file, "stsz");
  const uint32_t count = static_cast<uint32_t>(enginetest::SizeSampleCount(rig.owner.file, stsz));
  EXPECT_EQ(count, 75u) << "the fixture's pictures";
  EXPECT_GT(rig.owner.records, records);
}

// A lone track's samples follow each other in the file whatever its chunks are: their bytes
// leave as they are queued instead of waiting in memory for a chunk to fill, and the file is
// the one the usual chunking gives.
TEST(EngineWriter, ALoneTracksBytesDoNotWaitForItsChunk) {
  const std::string stream = Fixture("h264_bframes.264");
  std::string files[2];
  for (int pass = 0; pass < 2; ++pass) {
    for (bool moov_first : {false, true}) {
      Rig rig;
      rig.owner.settings.atom_ordering = moov_first ? 1 : 0;
      rig.owner.settings.frames_per_chunk = pass == 0 ? 0 : 1000;  // 1000: the whole stream in one chunk
      ASSERT_EQ(rig.engine.Init(), 0);
      rig.engine.SetAnnouncedStreams(1);
      uint32_t id = 0;
      for (size_t at = 0; at < stream.size(); at += 4000) {
        ASSERT_EQ(Push(rig.engine, &id, stream.substr(at, 4000)), 0);
      }
      if (!moov_first) {
        EXPECT_GT(rig.owner.file.size(), stream.size() * 9 / 10) << "written before the end of the stream";
      }
      ASSERT_EQ(rig.engine.EndOfStream(id), 0);
      const std::string file = WithoutTimes(rig.owner.file);
      if (!moov_first) files[pass] = file;
      EXPECT_EQ(enginetest::SizeSampleCount(file, Find(file, "stsz")), 75u);
    }
  }
  EXPECT_EQ(files[0], files[1]);
}

// Bytes read into a set-up stream's write area (as the run loop reads a file) are taken where
// they lie and give the file that the same pieces handed in give.
TEST(EngineIntake, BytesReadIntoTheWriteAreaGiveTheSameFile) {
  const std::string streams[] = {Fixture("h264_bframes.264"), Fixture("aac_lc.adts")};
  constexpr size_t kPiece = 3000;
  std::string files[2];
  for (int read_into_area = 0; read_into_area < 2; ++read_into_area) {
    Rig rig;
    ASSERT_EQ(rig.engine.Init(), 0);
    rig.engine.SetAnnouncedStreams(2);
    uint32_t ids[2] = {0, 0};
    size_t at[2] = {0, 0};
    uint32_t areas = 0;
    while (at[0] < streams[0].size() || at[1] < streams[1].size()) {
      for (int k = 0; k < 2; ++k) {
        if (at[k] >= streams[k].size()) continue;
        const std::string piece = streams[k].substr(at[k], kPiece);
        at[k] += piece.size();
        const auto n = static_cast<uint32_t>(piece.size());
        uint8_t* area = read_into_area ? rig.engine.GetWriteArea(ids[k], n) : nullptr;
        if (ids[k] == 0) {
          EXPECT_EQ(area, nullptr) << "no stream set up to read into";
        }
        if (!area) {
          ASSERT_EQ(Push(rig.engine, &ids[k], piece), 0);
          continue;
        }
        ++areas;
        std::memcpy(area, piece.data(), n);
        mp4_data_record record{};
        record.data = area;
        record.length = n;
        ASSERT_EQ(rig.engine.AddSample(&ids[k], &record, nullptr), 0);
      }
    }
    if (read_into_area) {
      EXPECT_GT(areas, 10u);
    }
    for (uint32_t id : ids) ASSERT_EQ(rig.engine.EndOfStream(id), 0);
    files[read_into_area] = WithoutTimes(rig.owner.file);
  }
  ASSERT_FALSE(files[0].empty());
  EXPECT_EQ(files[0], files[1]);
}

TEST(EngineFinish, EndOfStreamCountsEachStreamOnce) {
  Rig rig;
  ASSERT_EQ(rig.engine.Init(), 0);
  rig.engine.SetAnnouncedStreams(2);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(Push(rig.engine, &a, Fixture("h264_nobframes.264")), 0);
  ASSERT_EQ(Push(rig.engine, &b, Fixture("h264_bframes.264")), 0);
  EXPECT_EQ(rig.engine.EndOfStream(a), 0);
  EXPECT_EQ(rig.engine.EndOfStream(a), 0);
  EXPECT_FALSE(rig.engine.IsFinishing());
  EXPECT_EQ(rig.owner.file.find("moov"), std::string::npos);
  EXPECT_EQ(rig.engine.EndOfStream(b), 0);
  EXPECT_TRUE(rig.engine.IsFinishing());
  EXPECT_EQ(rig.engine.EndOfStream(77), -27) << "a stream never set up";
}

TEST(EngineWriter, AnEndedStreamDoesNotHoldTheOthersBack) {
  Rig rig;
  ASSERT_EQ(rig.engine.Init(), 0);
  rig.engine.SetAnnouncedStreams(2);
  const std::string longer = Fixture("h264_bframes.264");
  uint32_t a = 0, b = 0;
  ASSERT_EQ(Push(rig.engine, &a, Fixture("h264_nobframes.264")), 0);
  ASSERT_EQ(Push(rig.engine, &b, longer.substr(0, 20000)), 0);
  ASSERT_EQ(rig.engine.EndOfStream(a), 0);
  // The second stream's chunks go on out as they fill.
  for (size_t at = 20000; at < longer.size(); at += 20000) {
    ASSERT_EQ(Push(rig.engine, &b, longer.substr(at, 20000)), 0);
  }
  EXPECT_GT(rig.owner.file.size(), longer.size() / 2) << "most of it was written before its end";
  ASSERT_EQ(rig.engine.EndOfStream(b), 0);
  EXPECT_TRUE(rig.engine.IsFinishing());
}

// File inputs: a stream that has run ahead of the others by more than one chunk of the lead
// video (10 frames, 0.4 s) is held until they catch up or end; the slowest stream is never
// held. Pushed inputs are paced by the host, not by the streams' times.
TEST(EnginePace, StreamAheadIsHeldUntilTheOthersCatchUpOrEnd) {
  const std::string video = Fixture("h264_nobframes.264");
  const std::string audio = Fixture("aac_lc.adts");  // as long as the video: 3 s
  for (const char* release : {"catch up", "end", "pushed"}) {
    SCOPED_TRACE(release);
    Rig rig;
    ASSERT_EQ(rig.engine.Init(), 0);
    rig.engine.SetAnnouncedStreams(2);
    if (std::string(release) == "pushed") rig.engine.SetInputMode(true, true);
    uint32_t v = 0, a = 0;
    ASSERT_EQ(Push(rig.engine, &v, video.substr(0, 20000)), 0);  // its first pictures
    ASSERT_EQ(Push(rig.engine, &a, audio), 0);
    if (std::string(release) == "pushed") {
      EXPECT_FALSE(rig.owner.HoldFlag(a));
      continue;
    }
    EXPECT_TRUE(rig.owner.HoldFlag(a)) << "3 s of audio beside less than a second of video";
    EXPECT_FALSE(rig.owner.HoldFlag(v));
    if (std::string(release) == "end") {
      ASSERT_EQ(rig.engine.EndOfStream(v), 0);
    } else {
      size_t at = 20000;
      for (; rig.owner.HoldFlag(a) && at < video.size(); at += 4000) {
        ASSERT_EQ(Push(rig.engine, &v, video.substr(at, 4000)), 0);
      }
      EXPECT_LT(at, video.size()) << "let go before the video's end";
      const int64_t lead = rig.engine.Buffers()->GetBuffer(a)->GetTotalDuration() -
                           rig.engine.Buffers()->GetBuffer(v)->GetTotalDuration();
      EXPECT_LE(lead, 4000000) << "once the video is within 0.4 s";
    }
    EXPECT_FALSE(rig.owner.HoldFlag(a));
    EXPECT_FALSE(rig.owner.HoldFlag(v));
  }
}

TEST(EngineFinish, StreamCutShortFinishes) {
  Rig rig;
  const std::string stream = Fixture("h264_nobframes.264");
  // The parameter sets (after x264's long SEI) and the start of the first slice only.
  ASSERT_FALSE(MuxStreams(rig, {stream.substr(0, 1000)}).empty());
  EXPECT_TRUE(rig.engine.IsFinishing());
}

TEST(EngineFinish, ChunkOffsetWidthFromTheLargestOffset) {
  // The offset of the only chunk in a file that starts at 0.
  Rig probe;
  const std::string one_chunk = Fixture("h264_nobframes.264").substr(0, 3000);
  const std::string file = MuxStreams(probe, {one_chunk});
  ASSERT_FALSE(file.empty());
  const uint64_t first = enginetest::ChunkOffsets(file, Find(file, "stco")).front();
  const struct {
    bool moov_first;
    uint64_t base;
    const char* table;
  } cases[] = {
      {false, 0xFFFFFFFEu - first, "stco"},
      {false, 0xFFFFFFFFu - first, "co64"},
      {true, 0xFFFFFFFEu - first - 100000, "stco"},
      {true, 0xFFFFFFFEu - first - 200, "co64"},  // the movie box shifts it past 32 bits
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.owner.base = c.base;
    rig.owner.settings.atom_ordering = c.moov_first ? 1 : 0;
    const std::string out = MuxStreams(rig, {one_chunk});
    ASSERT_FALSE(out.empty());
    Box table;
    ASSERT_TRUE(enginetest::FindBox(out, 0, out.size(), c.table, &table)) << c.table << " base " << c.base;
    // The chunk sits at the start of the payload, in the file as it stands on its far base.
    Box mdat;
    ASSERT_TRUE(enginetest::FindBox(out, 0, out.size(), "mdat", &mdat));
    EXPECT_EQ(enginetest::ChunkOffsets(out, table).front(), c.base + mdat.offset + mdat.header) << c.table;
  }
}

// Settings the host changes after the start of output do not move the media data: the file
// keeps the layout it started with.
TEST(EngineFinish, LayoutIsFixedAtTheStartOfOutput) {
  const std::string stream = Fixture("h264_nobframes.264");
  for (const int32_t atom_ordering : {0, 1}) {
    Rig reference;
    reference.owner.settings.atom_ordering = atom_ordering;
    const std::string expected = MuxStreams(reference, {stream});
    ASSERT_FALSE(expected.empty());
    Rig changed;
    changed.owner.settings.atom_ordering = atom_ordering;
    ASSERT_EQ(changed.engine.Init(), 0);
    changed.engine.SetAnnouncedStreams(1);
    uint32_t id = 0;
    ASSERT_EQ(Push(changed.engine, &id, stream.substr(0, 30000)), 0);
    changed.owner.settings.atom_ordering = 1 - atom_ordering;
    changed.owner.settings.format_type = 1;
    ASSERT_EQ(Push(changed.engine, &id, stream.substr(30000)), 0);
    ASSERT_EQ(changed.engine.EndOfStream(id), 0);
    EXPECT_TRUE(WithoutTimes(changed.owner.file) == WithoutTimes(expected)) << "atom ordering " << atom_ordering;
  }
}

TEST(EngineFinish, MediaDataBeyond32BitsFailsIn3gp) {
  Rig rig;
  rig.owner.settings.format_type = 1;
  rig.owner.jump = 0x100000000ull;
  ASSERT_EQ(rig.engine.Init(), 0);
  rig.engine.SetAnnouncedStreams(1);
  uint32_t id = 0;
  ASSERT_EQ(Push(rig.engine, &id, Fixture("h264_nobframes.264")), 0);
  EXPECT_EQ(rig.engine.EndOfStream(id), -28);
  EXPECT_FALSE(rig.engine.IsFinishing());
  ASSERT_FALSE(testsupport::CapturedMessages().empty());
}

TEST(EngineFinish, LongMoviesTimescale) {
  const struct {
    int samples;
    uint32_t timescale;
    uint8_t version;
  } cases[] = {{252, 600, 0}, {54000, 90000, 1}};  // 14 h and 3,000 h in 200 s samples
  for (const auto& c : cases) {
    Rig rig;
    CMP4Buffer* buffer = SetUpInjection(rig, Fixture("h264_nobframes.264").substr(0, 3000));
    ASSERT_NE(buffer, nullptr);
    const int64_t step = 2000000000;
    for (int i = 0; i < c.samples; ++i) buffer->AddSample(Sample(int64_t(i) * step, int64_t(i + 1) * step, 1, true));
    ASSERT_EQ(rig.engine.EndOfStream(1), 0);
    const Box mvhd = Find(rig.owner.file, "mvhd");
    const uint8_t version = static_cast<uint8_t>(rig.owner.file[mvhd.offset + 8]);
    EXPECT_EQ(version, c.version) << c.samples;
    EXPECT_EQ(U32(rig.owner.file, mvhd.offset + (version == 1 ? 28 : 20)), c.timescale) << c.samples;
  }
}

TEST(EngineFinish, ResetGivesAFreshEngine) {
  const std::string first = Fixture("h264_bframes.264");
  const std::string second = Fixture("h264_nobframes.264");
  for (const int32_t atom_ordering : {0, 1}) {
    SCOPED_TRACE("atom ordering " + std::to_string(atom_ordering));
    Rig reused;
    reused.owner.settings.atom_ordering = atom_ordering;
    ASSERT_FALSE(MuxStreams(reused, {first}).empty());
    ASSERT_EQ(reused.engine.Reset(), 0);
    EXPECT_FALSE(reused.engine.IsFinishing());
    reused.owner.file.clear();
    reused.owner.records = 0;
    reused.engine.SetAnnouncedStreams(1);
    uint32_t id = 0;
    ASSERT_EQ(Push(reused.engine, &id, second), 0);
    ASSERT_EQ(reused.engine.EndOfStream(id), 0);
    Rig fresh;
    fresh.owner.settings.atom_ordering = atom_ordering;
    const std::string expected = MuxStreams(fresh, {second});
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(WithoutTimes(reused.owner.file) == WithoutTimes(expected));

    // Settings changed to a mode this engine does not write are refused as Init refuses them.
    reused.owner.settings.format_type = mp4mux::kFormat3gp;
    reused.owner.settings.stream_compatibility = 1;
    EXPECT_EQ(reused.engine.Reset(), -25);
  }
}

// Every allocation of a whole run fails once in turn: no exception leaves the engine, the run
// fails with -29 or succeeds with the very file of the unfailed run (a failure that loses data
// is never reported as success), and nothing leaks (checked under LeakSanitizer).
TEST(EngineFinish, AllocationFailuresGiveNoMemory) {
  const std::string stream = Fixture("h264_nobframes.264").substr(0, 20000);
  // Plain, movie first, and ISMA (with its object descriptor and scene tracks).
  const struct {
    int32_t atom_ordering;
    int32_t compatibility;
  } modes[] = {{0, 0}, {1, 0}, {0, 3}};
  for (const auto& mode : modes) {
    const int32_t atom_ordering = mode.atom_ordering;
    SCOPED_TRACE("atom ordering " + std::to_string(atom_ordering) + ", compatibility " +
                 std::to_string(mode.compatibility));
    auto run = [&stream, atom_ordering, mode](Rig& rig) {
      rig.owner.settings.atom_ordering = atom_ordering;
      rig.owner.settings.stream_compatibility = mode.compatibility;
      int32_t status = rig.engine.Init();
      rig.engine.SetAnnouncedStreams(1);
      uint32_t id = 0;
      if (status == 0) status = Push(rig.engine, &id, stream);
      if (status == 0) status = rig.engine.EndOfStream(id);
      return status;
    };
    uint64_t allocations = 0;
    std::string expected;
    {
      Rig rig;
      testsupport::FailNthAllocation(UINT64_MAX);
      ASSERT_EQ(run(rig), 0);
      allocations = testsupport::DisarmAllocationFailure();
      expected = WithoutTimes(rig.owner.file);
    }
    ASSERT_GT(allocations, 100u);
    for (uint64_t k = 1; k <= allocations; ++k) {
      Rig rig;
      int32_t status = 0;
      bool thrown = false;
      {
        testsupport::ScopedAllocationFailure fail(k);
        try {
          status = run(rig);
        } catch (...) {
          thrown = true;
        }
      }
      EXPECT_FALSE(thrown) << "k " << k;
      EXPECT_TRUE(status == 0 || status == -29) << "k " << k << " status " << status;
      if (status == 0) {
        EXPECT_TRUE(WithoutTimes(rig.owner.file) == expected) << "k " << k;
      }
    }
  }
}

}  // namespace

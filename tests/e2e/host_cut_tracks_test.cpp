// End to end: streams whose samples the host cuts, pushed through the exported functions
// beside the pushed H.264 fixture: TTML subtitles with and without sub-sample records
// ('stpp'), a timecode track from a host record ('tmcd'), and AMR frames under a host record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/fragmented_walk.h"
#include "mp4mux.h"
#include "support/memory_bufstream.h"

namespace {

using aace2e::Ffprobe;
using aace2e::Output;
using oracle::ShellQuote;

constexpr int64_t kSecond = 10000000;  // 100-ns units
constexpr const char* kVideo = "h264_nobframes.264";  // 320x240, 75 frames at 25 fps

uint32_t Aux(testsupport::MemoryBufstream& s, uint32_t id, const void* p, uint32_t size) {
  bufstream_tt* bs = s.stream();
  return bs->aux_request(bs, 0, id, const_cast<void*>(p), size);
}

bool PushBytes(testsupport::MemoryBufstream& s, const std::string& bytes, const mp4_time_record* time) {
  mp4_data_record piece{reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), time,
                        time ? MP4MUX_TIME_KIND_100NS : 0u};
  return Aux(s, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece) == 0;
}

// A second host stream beside the pushed video: it is set up with `options` and `record`
// (either may be null) and fed by `push`.
struct HostStream {
  const mp4_stream_options* options = nullptr;
  const mp4_stream_info* record = nullptr;
  std::function<bool(testsupport::MemoryBufstream&)> push;
};

// Muxes the video and the host stream into out; true when every step succeeded.
bool MuxBesideVideo(const HostStream& host, bool fragmented, const std::string& out) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  if (fragmented) settings.fragmented = 1;
  MuxHandle* h = mp4MuxNew(nullptr, &settings);
  if (!h) return false;
  testsupport::MemoryBufstream video;
  testsupport::MemoryBufstream other;
  video.stream()->owner = &video;
  other.stream()->owner = &other;
  // Described as video, the video stream gets track 1 when it is added.
  const mp4_stream_options videoOptions{0, 1, nullptr};
  bool ok = mp4MuxAddStream(h, &videoOptions, video.stream()) == 0 && mp4MuxAddStream(h, host.options, other.stream()) == 0 &&
            mp4MuxInitFile(h, 0, out.c_str()) == 0;
  const std::string bytes = oracle::ReadFile(oracle::FixturePath(kVideo));
  for (size_t at = 0; ok && at < bytes.size(); at += 65536) ok = PushBytes(video, bytes.substr(at, 65536), nullptr);
  if (ok && host.record) ok = Aux(other, MP4MUX_PUSH_STREAM_INFO, host.record, sizeof *host.record) == 0;
  ok = ok && host.push(other);
  ok = ok && Aux(other, MP4MUX_PUSH_END_OF_INPUT, nullptr, 0) == 0 && Aux(video, MP4MUX_PUSH_END_OF_INPUT, nullptr, 0) == 0;
  ok = mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  return ok;
}

// The first box of the type anywhere in the file, as its payload.
std::string Payload(const std::string& bytes, const std::string& type) {
  const size_t at = bytes.find(type);
  if (at == std::string::npos || at < 4) return "";
  return bytes.substr(at + 4, enginetest::ReadBe(bytes, at - 4, 4) - 8);
}

std::string Md5(const std::string& bytes) {
  oracle::TempDir dir;
  const std::string file = dir.File("doc");
  oracle::WriteFile(file, bytes);
  const std::string out = Output("md5sum " + ShellQuote(file));
  return out.substr(0, 32);
}

// ffprobe is silent on the file, but for the data streams it cannot decode; in fragmented
// output ffmpeg also keeps one 'sdtp' per track and says so for the others.
void ExpectProbeClean(const std::string& file, bool fragmented) {
  const oracle::ProbeResult probe = oracle::ProbeClean(file);
  if (!fragmented) {
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    return;
  }
  EXPECT_EQ(probe.exit_code, 0);
  for (const std::string& line : oracle::Lines(probe.diagnostics)) {
    const bool allowed = line.find("Duplicated SDTP atom") != std::string::npos ||
                         line.find("Last message repeated") != std::string::npos ||
                         line.find("Unsupported codec with id 0 for input stream") != std::string::npos;
    EXPECT_TRUE(allowed) << line;
  }
}

// The width and height of the n-th track's 'tkhd' (from 1), as "WxH".
std::string TrackSize(const std::string& bytes, size_t n) {
  for (const enginetest::Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    const std::vector<enginetest::Box> headers = enginetest::FindAll(bytes, top, "tkhd");
    if (n == 0 || n > headers.size()) return "";
    const enginetest::Box& tkhd = headers[n - 1];
    const uint64_t at = tkhd.offset + tkhd.header + (bytes[tkhd.offset + tkhd.header] == 1 ? 88 : 76);
    return std::to_string(enginetest::ReadBe(bytes, at, 4) >> 16) + "x" + std::to_string(enginetest::ReadBe(bytes, at + 4, 4) >> 16);
  }
  return "";
}

TEST(HostCutTracks, TtmlSubtitlesBesideVideo) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  std::vector<std::string> docs;
  for (const char* name : {"subt_cue1.ttml", "subt_cue2.ttml", "subt_cue3.ttml"}) {
    docs.push_back(oracle::ReadFile(oracle::FixturePath(name)));
  }
  mp4_stream_description description{};
  description.frame_period = kSecond;
  description.aspect_or_language[0] = 'f';
  description.aspect_or_language[1] = 'r';
  description.aspect_or_language[2] = 'e';
  description.name = "http://www.w3.org/ns/ttml";
  const mp4_stream_options options{0, 282, &description};
  HostStream host;
  host.options = &options;
  host.push = [&](testsupport::MemoryBufstream& s) {
    for (size_t i = 0; i < docs.size(); ++i) {
      if (i == 1) {  // the second document comes without a sub-sample record
        const mp4_time_record time{kSecond, 2 * kSecond};
        if (!PushBytes(s, docs[i], &time)) return false;
        continue;
      }
      // One sub-sample: the document; times in 27 MHz ticks.
      const uint32_t sizes[] = {static_cast<uint32_t>(docs[i].size())};
      mp4_subsample_record record{};
      record.start = static_cast<int64_t>(i) * 27000000;
      record.stop = static_cast<int64_t>(i + 1) * 27000000;
      record.count = 1;
      record.sizes = sizes;
      s.AppendInput(docs[i].data(), docs[i].size());
      if (Aux(s, MP4MUX_PUSH_SUBSAMPLES, &record, sizeof record) != 0) return false;
    }
    return true;
  };
  for (bool fragmented : {false, true}) {
    SCOPED_TRACE(fragmented ? "fragmented" : "plain");
    const std::string out = dir.File(fragmented ? "subt_frag.mp4" : "subt.mp4");
    ASSERT_TRUE(MuxBesideVideo(host, fragmented, out));
    ExpectProbeClean(out, fragmented);
    EXPECT_EQ(Ffprobe("-select_streams d:0 -show_entries stream=codec_tag_string:stream_tags=language -of "
                      "default=nw=1",
                      out),
              "codec_tag_string=stpp\nTAG:language=fre\n");
    // Per document: dts, pts, duration (one second in the track's timescale), size, md5.
    const std::string timeBase = Ffprobe("-select_streams d:0 -show_entries stream=time_base -of csv=p=0", out);
    ASSERT_EQ(timeBase.rfind("1/", 0), 0u) << timeBase;
    const uint64_t second = std::stoull(timeBase.substr(2));
    // ffmpeg gives the lone sample of a fragment no duration: there the runs tell.
    std::string expected;
    for (size_t i = 0; i < docs.size(); ++i) {
      const std::string t = std::to_string(i * second);
      expected += t + "," + t + "," + (fragmented ? "" : std::to_string(second) + ",") + std::to_string(docs[i].size()) +
                  "," + Md5(docs[i]) + "\n";
    }
    EXPECT_EQ(Output("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:d:0 -c copy -f framemd5 - | grep -v '^#' | tr -d ' ' | cut -d, -f" +
                     (fragmented ? "2,3,5,6" : "2-")),
              expected);
    const std::string bytes = oracle::ReadFile(out);
    if (fragmented) {
      std::vector<uint32_t> durations;
      for (const fragtest::Fragment& f : fragtest::Walk(bytes).fragments) {
        for (const mp4box::TrackRunEntry& e : f.samples) {
          if (f.track_id == 2) durations.push_back(e.duration);
        }
      }
      EXPECT_EQ(durations, std::vector<uint32_t>(3, static_cast<uint32_t>(second)));
      // Laid over the picture, the subtitle track takes the video's size.
      EXPECT_EQ(TrackSize(bytes, 1), "320x240");
      EXPECT_EQ(TrackSize(bytes, 2), "320x240");
    }
    EXPECT_NE(Payload(bytes, "stpp").find("http://www.w3.org/ns/ttml"), std::string::npos);
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(oracle::FixturePath(kVideo), true));
  }
}

TEST(HostCutTracks, TimecodeTrackFromAHostRecord) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  mp4_stream_info record{};
  record.handler = 0x746D6364;  // 'tmcd'
  record.codec = 0x746D6364;
  record.rate = 25000;
  record.timecode_flags = 0;
  record.timecode_frame_duration = 1000;
  record.timecode_fps = 25;
  record.width = 320;
  record.height = 20;
  record.configuration_size = 4;  // kind code of a timecode record
  HostStream host;
  host.record = &record;
  host.push = [](testsupport::MemoryBufstream& s) {
    const mp4_time_record time{0, 3 * kSecond};
    return PushBytes(s, std::string("\x00\x01\x5F\x90", 4), &time);  // 90000 frames: one hour
  };
  const std::string out = dir.File("tmcd.mp4");
  ASSERT_TRUE(MuxBesideVideo(host, false, out));
  ExpectProbeClean(out, false);
  EXPECT_EQ(Ffprobe("-select_streams d:0 -show_entries stream=codec_type,codec_tag_string,time_base:stream_tags=timecode "
                    "-of default=nw=1",
                    out),
            "codec_type=data\ncodec_tag_string=tmcd\ntime_base=1/25000\nTAG:timecode=01:00:00:00\n");
  // The entry after its type: reserved, data reference index, reserved, flags, timescale,
  // frame duration, number of frames.
  const std::string bytes = oracle::ReadFile(out);
  std::string entry;
  for (const enginetest::Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    for (const enginetest::Box& stsd : enginetest::FindAll(bytes, top, "stsd")) {
      if (bytes.substr(stsd.offset + 20, 4) == "tmcd") entry = bytes.substr(stsd.offset + 24, 25);
    }
  }
  EXPECT_EQ(aace2e::Hex(entry), "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 61 A8 00 00 03 E8 19");
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(oracle::FixturePath(kVideo), true));
}

// Frames cut by the host under an "amr " record are taken as they are, one sample each.
TEST(HostCutTracks, AmrFramesUnderAHostRecord) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath("amr_nb_122.amr");
  const std::string stream = oracle::ReadFile(source);
  mp4_stream_info record{};
  record.handler = 0x736F756E;  // 'soun'
  record.codec = 0x616D7220;    // "amr "
  record.variant = 0x73616D72;  // 'samr'
  record.rate = 8000;
  record.channels = 1;
  HostStream host;
  host.record = &record;
  host.push = [&](testsupport::MemoryBufstream& s) {
    int64_t i = 0;
    for (size_t at = 6; at + 32 <= stream.size(); at += 32, ++i) {  // "#!AMR\n", then 32-byte frames
      const mp4_time_record time{i * 200000, (i + 1) * 200000};
      if (!PushBytes(s, stream.substr(at, 32), &time)) return false;
    }
    return true;
  };
  const std::string out = dir.File("amr.mp4");
  ASSERT_TRUE(MuxBesideVideo(host, false, out));
  ExpectProbeClean(out, false);
  EXPECT_EQ(oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(out) + " -map 0:a -c copy -f amr - | cmp -s - " +
                                   ShellQuote(source),
                               nullptr, nullptr),
            0);
  EXPECT_EQ(aace2e::Hex(Payload(oracle::ReadFile(out), "damr")), "51 55 4F 52 00 81 FF 00 01");
}

}  // namespace

// Encrypted output only where it can be signalled: a provider with any other output is
// refused before a sample is written, a key changed during the run fails it, and a track the
// host leaves clear is written clear under its plain sample entry beside an encrypted one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e/dece_document.h"
#include "e2e/oracle.h"
#include "e2e/oracle_cenc.h"
#include "mp4mux.h"
#include "support/captured_messages.h"

namespace {

uint32_t g_clear_track = 0;  // the track the host leaves clear; 0: none

int32_t TrackKey(void*, const drm_track_info* track, drm_key_record** record, drm_host_applier**) {
  drm_key_record& r = **record;
  r.isEncrypted = track->track_id == g_clear_track ? 0 : 1;
  r.ivSize = 16;
  std::memset(r.kid, 0x11, 16);
  std::memset(r.key, 0x22, 16);
  std::memset(r.iv, 0x33, 16);
  return 0;
}

void* GetResource(const char* name) {
  if (std::strcmp(name, "err_printf") != 0) return nullptr;
  void* f = nullptr;
  auto capture = &testsupport::CaptureMessage;
  std::memcpy(&f, &capture, sizeof f);
  return f;
}

int g_ends_before_new_key = -1;  // ends of sample before the host changes the key; -1: never

int32_t UnitKey(const drm_track_info*, uint32_t phase, drm_key_record** next) {
  if (phase == 2 && g_ends_before_new_key >= 0 && g_ends_before_new_key-- == 0) std::memset((*next)->key, 0x44, 16);
  return 0;
}

// Muxes the inputs with a provider under the settings; the result of the whole run.
bool MuxWithProvider(int32_t format, int32_t compatibility, int32_t fragmented, int32_t moov_first,
                     const std::string& out, const std::string& video, const std::string& audio) {
  drm_system_info system{};
  drm_encryption_config config{};
  config.system_info = &system;
  config.track_key = TrackKey;
  config.unit_key = UnitKey;
  void* provider = drmCreateEncryptionProvider(&config);
  mp4_m_settings s;
  mp4MuxDefaults(&s, 0);
  s.format_type = format;
  s.stream_compatibility = compatibility;
  s.fragmented = fragmented;
  s.atom_ordering = moov_first;
  s.encryption_provider = &provider;
  MuxHandle* h = mp4MuxNew(GetResource, &s);
  bool ok = h && (format != 3 || decetest::SetDocument(h)) && mp4MuxAddFile(h, nullptr, video.c_str()) == 0 && mp4MuxAddFile(h, nullptr, audio.c_str()) == 0 &&
            mp4MuxInitFile(h, 0, out.c_str()) == 0 && mp4Mux(h) == 0;
  ok = h && mp4MuxDone(h, ok ? 0 : 1) == 0 && ok;
  mp4MuxFree(h);
  drmFreeEncryptionProvider(provider);
  return ok;
}

bool Contains(const std::string& text) {
  for (const std::string& m : testsupport::CapturedMessages()) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(CencRefusals, OutputsThatCannotSignalEncryption) {
  const struct {
    const char* name;
    int32_t format, compatibility, fragmented, moov_first;
  } cases[] = {
      {"plain", 0, 0, 0, 0}, {"3GP", 1, 0, 0, 0}, {"movie first", 0, 0, 0, 1}, {"fragmented MP4", 0, 0, 1, 0},
  };
  const std::string video = oracle::FixturePath("h264_bframes.264"), audio = oracle::FixturePath("aac_lc.adts");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oracle::TempDir dir;
    testsupport::CapturedMessages().clear();
    EXPECT_FALSE(MuxWithProvider(c.format, c.compatibility, c.fragmented, c.moov_first, dir.File("o.mp4"), video, audio));
    EXPECT_TRUE(Contains("M470:Encrypted output needs fragmented DECE CFF output"));
    EXPECT_EQ(oracle::ReadFile(dir.File("o.mp4")).find("mdat"), std::string::npos) << "samples were written";
  }
}

TEST(CencRefusals, KeyChangeDuringTheRunFailsIt) {
  oracle::TempDir dir;
  testsupport::CapturedMessages().clear();
  g_ends_before_new_key = 10;
  const bool ok = MuxWithProvider(3, 9, 1, 0, dir.File("e.mp4"), oracle::FixturePath("h264_bframes.264"),
                                  oracle::FixturePath("aac_lc.adts"));
  g_ends_before_new_key = -1;
  // Samples after it could not be decrypted with the one key a 'tenc' names.
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains("failed, code -27"));
}

TEST(CencRefusals, TrackLeftClearByTheHostStaysPlain) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string video = oracle::FixturePath("h264_bframes.264"), audio = oracle::FixturePath("aac_lc.adts");
  g_clear_track = 2;  // the audio track
  const bool ok = MuxWithProvider(3, 9, 1, 0, dir.File("e.mp4"), video, audio);
  g_clear_track = 0;
  ASSERT_TRUE(ok);
  const oracle::CencFile file = oracle::ReadCencFile(dir.File("e.mp4"), std::string(16, '\x22'));
  ASSERT_EQ(file.error, "");
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(file.tracks[0].entry_type, 0x656E6376u);  // 'encv'
  EXPECT_EQ(file.tracks[1].entry_type, 0x6D703461u);  // 'mp4a'
  EXPECT_EQ(file.tracks[1].original_format, 0u);
  // The clear track holds the samples of a run without encryption (ffmpeg 5.1 cannot be the
  // judge here: it stops at the encrypted track's earlier fragments).
  const std::string host = std::string(MP4MUX_BINARY_DIR) + "/mp4mux";
  ASSERT_EQ(oracle::RunCommand(oracle::ShellQuote(host) + " -q -o " + oracle::ShellQuote(dir.File("c.mp4")) + " " +
                                   oracle::ShellQuote(video) + " " + oracle::ShellQuote(audio),
                               nullptr, nullptr),
            0);
  const oracle::CencFile clear = oracle::ReadCencFile(dir.File("c.mp4"), "");
  ASSERT_EQ(clear.tracks.size(), 2u);
  EXPECT_EQ(file.tracks[1].samples, clear.tracks[1].samples);
  EXPECT_EQ(file.tracks[0].samples, clear.tracks[0].samples);
}

}  // namespace

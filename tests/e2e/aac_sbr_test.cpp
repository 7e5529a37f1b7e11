// End to end: implicit HE-AAC in ADTS. ffmpeg has no HE-AAC encoder, so the streams are derived
// from LC fixtures: every frame gets a fill element with an SBR payload right before its END
// element. The muxed file signals SBR explicitly, keeps the core rate as its time scale, and
// decodes as the ADTS stream does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "mp4mux.h"
#include "spl/aac/raw_data_blocks.h"
#include "spl/bitstream_reader.h"
#include "spl/bitstream_writer.h"
#include "support/captured_messages.h"

namespace {

using aace2e::Ffprobe;
using oracle::ShellQuote;

// The SBR header of a derivation and what it gives at twice the core rate (frequency band
// tables as the SBR decoder derives them from the header, bs_header_extra_1/2 0: bs_freq_scale
// 2, bs_alter_scale 1, bs_noise_bands 2):
//   24 kHz core, SBR at 48000 Hz: bs_start_freq 5 gives k0 = 11 + 2 = 13, bs_stop_freq 0 gives
//     k2 = 21; k2 / k0 < 2.2449, one region of 2 * round(10 * ln(21/13) / (2 ln 2)) = 6 master
//     bands 13 14 15 16 17 19 21. bs_xover_band 5: kx = 19, one high band, so one low band,
//     and max(1, round(2 * log2(21 / 19))) = 1 noise band.
//   16 kHz core, SBR at 32000 Hz: bs_start_freq 8 gives k0 = 16 + 4 = 20, k2 = 32; 6 master
//     bands 20 21 23 25 27 29 32; bs_xover_band 5: kx = 29, one low band, one noise band.
// With one band of each kind an envelope and a noise floor are each a start value: no deltas.
struct SbrHeader {
  uint32_t startFreq;
  uint32_t xoverBand;
};
constexpr uint32_t kEnvelopeStart = 20;  // 7 bits at 1.5 dB resolution
constexpr uint32_t kNoiseStart = 10;     // 5 bits
constexpr uint32_t kFillId = 6;
constexpr uint32_t kEndId = 7;
constexpr uint32_t kSbrExtension = 13;

// sbr_extension_data of one channel element: header, then per channel one FIXFIX envelope at
// low frequency resolution coded in frequency direction, no harmonics, no extended data.
void PutSbrPayload(SPL::BitstreamWriter& w, const SbrHeader& h, uint32_t channels) {
  w.PutBits(1, 1);  // bs_header_flag
  w.PutBits(0, 1);  // bs_amp_res
  w.PutBits(h.startFreq, 4);
  w.PutBits(0, 4);  // bs_stop_freq
  w.PutBits(h.xoverBand, 3);
  w.PutBits(0, 2 + 1 + 1);  // bs_reserved, bs_header_extra_1, bs_header_extra_2
  w.PutBits(0, 1);          // bs_data_extra
  if (channels == 2) w.PutBits(0, 1);  // bs_coupling
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(0, 2 + 2 + 1);  // FIXFIX, one envelope, low resolution
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(0, 1 + 1);      // bs_df_env, bs_df_noise
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(0, 2);          // bs_invf_mode
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(kEnvelopeStart, 7);
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(kNoiseStart, 5);
  for (uint32_t c = 0; c < channels; ++c) w.PutBits(0, 1);  // bs_add_harmonic_flag
  w.PutBits(0, 1);                                           // bs_extended_data
}

// The frame with the fill element inserted before its END element, re-padded, with its
// aac_frame_length updated.
std::string WithSbr(const std::string& frame, uint64_t endBit, const SbrHeader& h, uint32_t channels) {
  std::vector<uint8_t> out(frame.size() + 64, 0);
  SPL::BitstreamWriter w;
  w.Init(out.data(), static_cast<uint32_t>(out.size()));
  SPL::BitstreamReader r(false);
  r.Init(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
  for (uint64_t left = endBit; left > 0;) {
    const uint32_t n = left < 32 ? static_cast<uint32_t>(left) : 32;
    w.PutBits(r.GetBits(n), static_cast<uint8_t>(n));
    left -= n;
  }
  uint8_t payload[32] = {};
  SPL::BitstreamWriter p;
  p.Init(payload, sizeof payload);
  p.PutBits(kSbrExtension, 4);
  PutSbrPayload(p, h, channels);
  const uint32_t count = p.GetBytePos() + 1;  // the last byte is partly fill bits
  w.PutBits(kFillId, 3);
  w.PutBits(count, 4);
  for (uint32_t i = 0; i < count; ++i) w.PutBits(payload[i], 8);
  w.PutBits(kEndId, 3);
  const uint32_t length = w.GetBytePos() + 1;
  out.resize(length);
  out[3] = static_cast<uint8_t>((out[3] & 0xFC) | length >> 11);
  out[4] = static_cast<uint8_t>(length >> 3);
  out[5] = static_cast<uint8_t>((out[5] & 0x1F) | (length & 7) << 5);
  return std::string(out.begin(), out.end());
}

std::string DeriveHeAac(const std::string& adts, const SbrHeader& h, uint32_t channels) {
  std::string out;
  for (size_t at = 0; at + 7 <= adts.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(adts[at + i])); };
    const uint32_t length = (byte(3) & 3u) << 11 | byte(4) << 3 | byte(5) >> 5;
    const std::string frame = adts.substr(at, length);
    SPL_AAC::RawDataBlockTrace trace;
    SPL_AAC::ParseAacRawDataBlocks(reinterpret_cast<const uint8_t*>(frame.data()), length, &trace);
    EXPECT_TRUE(trace.endFound);
    out += WithSbr(frame, trace.endBitOffset, h, channels);
    at += length;
  }
  return out;
}

struct Derivation {
  const char* fixture;
  uint32_t channels;
  SbrHeader header;
  uint32_t coreRate;
  const char* stream;  // codec_name,profile,sample_rate,channels of the muxed file
  const char* decoderSpecificInfo;
};

// ffmpeg plays mono SBR without a parametric stereo flag as stereo, from either file.
const Derivation kDerivations[] = {
    {"sbr_24000_stereo.adts", 2, {5, 5}, 24000, "aac,HE-AAC,48000,2", "13 10 56 E5 98"},
    {"sbr_16000_mono.adts", 1, {8, 5}, 16000, "aac,HE-AAC,32000,2", "14 08 56 E5 A8"},
};

std::string PacketCount(const std::string& file) {
  return Ffprobe("-select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0", file);
}

void* HostFunction(const char* name) {
  return std::strcmp(name, "inf_printf") == 0 ? reinterpret_cast<void*>(&testsupport::CaptureMessage) : nullptr;
}

// Muxes a file through the library with the backward-compatible signalling setting given.
bool MuxWithSetting(const std::string& in, const std::string& out, int32_t backwardCompatible) {
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  settings.aac_backward_compatible = backwardCompatible;
  MuxHandle* h = mp4MuxNew(HostFunction, &settings);
  if (!h) return false;
  const bool ok = mp4MuxAddFile(h, nullptr, in.c_str()) == 0 && mp4MuxInitFile(h, 0, out.c_str()) == 0 && mp4Mux(h) == 0;
  const bool done = mp4MuxDone(h, ok ? 0 : 1) == 0;
  mp4MuxFree(h);
  return ok && done;
}

TEST(AacSbrEndToEnd, DerivedHeAacIsSignalledExplicitly) {
  if (!oracle::ToolsAvailable()) GTEST_SKIP() << "ffmpeg/ffprobe not available";
  oracle::TempDir dir;
  for (const Derivation& d : kDerivations) {
    SCOPED_TRACE(d.fixture);
    const std::string he = dir.File("HE.adts");
    ASSERT_TRUE(oracle::WriteFile(he, DeriveHeAac(oracle::ReadFile(oracle::FixturePath(d.fixture)), d.header, d.channels)));
    std::string err;
    ASSERT_EQ(oracle::RunCommand("ffmpeg -v error -i " + ShellQuote(he) + " -f null -", nullptr, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_NE(Ffprobe("-show_entries stream=profile -of csv=p=0", he).find("HE-AAC"), std::string::npos);

    const std::string out = dir.File("out.mp4");
    ASSERT_EQ(aace2e::RunHost("-o " + ShellQuote(out) + " " + ShellQuote(he)), 0);
    oracle::RunCommand("ffprobe -v warning " + ShellQuote(out), nullptr, &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(Ffprobe("-show_entries stream=codec_name,profile,sample_rate,channels -of csv=p=0", out),
              std::string(d.stream) + "\n");
    const aace2e::AudioEntry entry = aace2e::ReadAudioEntry(oracle::ReadFile(out));
    ASSERT_TRUE(entry.found);
    EXPECT_EQ(aace2e::Hex(entry.decoderSpecificInfo), d.decoderSpecificInfo);
    EXPECT_EQ(entry.channelCount, d.channels);
    EXPECT_EQ(entry.rateField, uint64_t{d.coreRate} << 16);
    EXPECT_EQ(Ffprobe("-show_entries stream=time_base -of csv=p=0", out), "1/" + std::to_string(d.coreRate) + "\n");
    for (const std::string& duration : oracle::Lines(Ffprobe("-show_entries packet=duration -of csv=p=0", out))) {
      EXPECT_EQ(duration, "1024");
    }
    EXPECT_EQ(oracle::AudioMd5(out), oracle::AudioMd5(he));
    EXPECT_EQ(PacketCount(out), PacketCount(he));
  }
}

// The SBR signalling does not depend on the backward-compatible signalling setting, and the
// host hears of the detection once.
TEST(AacSbrEndToEnd, SignallingIgnoresTheSetting) {
  oracle::TempDir dir;
  const Derivation& d = kDerivations[0];
  const std::string he = dir.File("HE.adts");
  ASSERT_TRUE(oracle::WriteFile(he, DeriveHeAac(oracle::ReadFile(oracle::FixturePath(d.fixture)), d.header, d.channels)));
  for (int32_t setting : {0, 1}) {
    testsupport::CapturedMessages().clear();
    const std::string out = dir.File("out" + std::to_string(setting) + ".mp4");
    ASSERT_TRUE(MuxWithSetting(he, out, setting));
    std::vector<std::string> detected;
    for (const std::string& m : testsupport::CapturedMessages()) {
      if (m == "AAC HE detected !\n") detected.push_back(m);
    }
    EXPECT_EQ(detected.size(), 1u) << setting;
    EXPECT_EQ(aace2e::Hex(aace2e::ReadAudioEntry(oracle::ReadFile(out)).decoderSpecificInfo), d.decoderSpecificInfo)
        << setting;
  }
}

}  // namespace

namespace {

// Mutated streams (flipped bits, a cut, junk) of the derived and the plain encoder output
// go through the whole library without a sanitizer report or a hang.
TEST(AacSbrEndToEnd, MutatedStreamsMuxSafely) {
  oracle::TempDir dir;
  const Derivation& d = kDerivations[0];
  const std::vector<std::string> sources = {
      DeriveHeAac(oracle::ReadFile(oracle::FixturePath(d.fixture)), d.header, d.channels),
      oracle::ReadFile(oracle::FixturePath("sbr_32000_5_1.adts")),
      oracle::ReadFile(oracle::FixturePath("sbr_24000_stereo_main.adts"))};
  std::mt19937 random(27);
  for (int round = 0; round < 36; ++round) {
    std::string data = sources[round % sources.size()];
    switch (round % 3) {
      case 0:
        for (int flips = 0; flips < 64; ++flips) data[random() % data.size()] ^= static_cast<char>(1 << (random() % 8));
        break;
      case 1:
        data.resize(random() % data.size());
        break;
      default:
        for (size_t i = random() % data.size(), n = 0; i < data.size() && n < 600; ++i, ++n) data[i] = static_cast<char>(random());
        break;
    }
    const std::string in = dir.File("mutated.adts");
    ASSERT_TRUE(oracle::WriteFile(in, data));
    MuxWithSetting(in, dir.File("mutated.mp4"), 0);
  }
}

}  // namespace

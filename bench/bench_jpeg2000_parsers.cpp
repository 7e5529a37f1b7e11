// Throughput of the JPEG 2000 parsers (raw codestreams and JP2 files) over 256 MiB of
// repeated 1080p pictures pushed in pieces of 4 KiB to 1 MiB, side by side with a memchr walk
// over every FF of the same bytes. Prints GB/s (median of 5 runs) and the share of the walk's
// rate each parser reaches (target: at least 50 %); exits 1 when one misses it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench/median_rate.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_callback.h"
#include "parsers/jpeg2000/parser_jpeg2000.h"
#include "parsers/jpeg2000/parser_mjp2.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes every sample and drops it at once; counts them.
class CountingOwner : public CParserCallBack {
 public:
  int32_t AddSample(CMP4BufferedSample* sample) override {
    ++samples;
    delete sample;
    return 0;
  }
  uint32_t IsPcmFrameMode() override { return 0; }
  uint32_t GetIsMJ2Format() override { return 0; }
  uint32_t GetKeepAUDelimiter() override { return 0; }
  uint32_t GetKeepPS() override { return 0; }
  uint32_t GetRemoveSEI() override { return 0; }
  uint32_t GetRemoveFiller() override { return 0; }
  uint8_t GetHostStreamInfo() override { return 0; }
  uint32_t GetIsForiPod() override { return 0; }
  uint32_t GetIsQuickTimeFormat() override { return 0; }
  void SetKeepPS(uint32_t) override {}
  uint32_t GetAudioOffsetMs() override { return 0; }
  mp4_box_settings* GetSettingsView() override { return nullptr; }
  IDrmEncryptionApplier* GetEncryptionApplier() override { return nullptr; }
  IDrmEncryptionProvider* GetEncryptionProvider() override { return nullptr; }
  SampleBlockPool* GetSampleBlockPool() override { return nullptr; }
  void Warn(const char*) override {}

  size_t samples = 0;
};

void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

// A 1920x1080 codestream of about 200 KB in four tile-parts: entropy-coded bytes in which
// FF occurs as often as in real pictures (one byte in 256), never followed by a byte above 8F.
Bytes Codestream1080p(std::mt19937& rng) {
  Bytes out = {0xFF, 0x4F, 0xFF, 0x51};
  Put16(out, 47);
  Put16(out, 0);
  for (uint32_t v : {1920u, 1080u, 0u, 0u, 1920u, 1080u, 0u, 0u}) Put32(out, v);
  Put16(out, 3);
  for (int c = 0; c < 3; ++c) out.insert(out.end(), {0x07, 0x01, 0x01});
  out.insert(out.end(), {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x05, 0x04, 0x04, 0x00, 0x00});
  out.insert(out.end(), {0xFF, 0x5C, 0x00, 0x05, 0x40, 0x48, 0x50});
  for (uint32_t part = 0; part < 4; ++part) {
    Bytes data(50000);
    for (size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<uint8_t>(rng());
      if (i > 0 && data[i - 1] == 0xFF && data[i] > 0x8F) data[i] &= 0x7F;
    }
    data.back() = 0;
    out.insert(out.end(), {0xFF, 0x90, 0x00, 0x0A});
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(14 + data.size()));
    out.insert(out.end(), {static_cast<uint8_t>(part), 0x04, 0xFF, 0x93});
    out.insert(out.end(), data.begin(), data.end());
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

Bytes Box(const char* type, const Bytes& payload) {
  Bytes out;
  Put32(out, static_cast<uint32_t>(8 + payload.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Pictures repeated to `size` bytes, raw or each as a JP2 file.
Bytes Stream(size_t size, bool files) {
  std::mt19937 rng(7);
  const Bytes pictures[] = {Codestream1080p(rng), Codestream1080p(rng), Codestream1080p(rng)};
  const Bytes header = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A,
                        0x00, 0x00, 0x00, 0x14, 'f',  't',  'y',  'p',  'j',  'p',  '2',  ' ',
                        0x00, 0x00, 0x00, 0x00, 'j',  'p',  '2',  ' '};
  Bytes out;
  out.reserve(size + 300000);
  for (size_t i = 0; out.size() < size; ++i) {
    const Bytes& picture = pictures[i % 3];
    if (files) {
      out.insert(out.end(), header.begin(), header.end());
      const Bytes box = Box("jp2c", picture);
      out.insert(out.end(), box.begin(), box.end());
    } else {
      out.insert(out.end(), picture.begin(), picture.end());
    }
  }
  return out;
}

size_t EveryFF(const Bytes& data) {
  size_t found = 0;
  const uint8_t* p = data.data();
  const uint8_t* end = p + data.size();
  while ((p = static_cast<const uint8_t*>(std::memchr(p, 0xFF, static_cast<size_t>(end - p)))) != nullptr) {
    ++found;
    ++p;
  }
  return found;
}

template <class Parser>
size_t Parse(const Bytes& data, size_t piece) {
  CountingOwner owner;
  Parser parser(&owner, 25.0);
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    if (parser.PushData(data.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0) < 0) return 0;
  }
  parser.EndOfStream();
  return owner.samples;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t size = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256) << 20;
  bool met = true;
  for (bool files : {false, true}) {
    const Bytes data = Stream(size, files);
    const double walk = MedianGBps(data.size(), [&] { return EveryFF(data); });
    std::printf("%s, %zu MiB: memchr walk over every FF %.2f GB/s\n", files ? "JP2 files" : "raw codestreams",
                data.size() >> 20, walk);
    for (size_t piece : {size_t{4096}, size_t{65536}, size_t{1} << 20}) {
      const double rate = MedianGBps(data.size(), [&] {
        return files ? Parse<CMP4StreamParserMJP2>(data, piece) : Parse<CMP4StreamParserJPEG2000>(data, piece);
      });
      const bool ok = rate >= 0.5 * walk;
      met = met && ok;
      std::printf("  pieces of %7zu: %6.2f GB/s  %3.0f%% of the walk (>= 50%%)%s\n", piece, rate, 100 * rate / walk,
                  ok ? "" : "  MISSED");
    }
  }
  return met ? 0 : 1;
}

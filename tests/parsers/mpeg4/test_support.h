// Test helper: runs the MPEG-4 visual parser over bytes pushed in pieces, with a fake owner
// that can ask for the headers to be cut out of the samples.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "parsers/mpeg4/parser.h"
#include "tests/parsers/mpeg4/stripping_owner.h"

namespace mpeg4test {

struct Sample {
  std::vector<uint8_t> bytes;
  int64_t start, stop;
  uint32_t pictureType;
  uint8_t sync;
  bool operator==(const Sample& o) const {
    return bytes == o.bytes && start == o.start && stop == o.stop && pictureType == o.pictureType && sync == o.sync;
  }
};

struct Mpeg4Run {
  explicit Mpeg4Run(bool strip = false) : parser(new CMP4StreamParserMPEG4(&owner)) { owner.forIpod = strip; }

  // Pushes the bytes in pieces of the given sizes, cycled (all at once when empty), without
  // times; then the end of the stream.
  void PushAll(const std::vector<uint8_t>& stream, const std::vector<uint32_t>& pieces = {}) {
    size_t at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
      const size_t n = pieces.empty() ? stream.size() : std::min<size_t>(pieces[i % pieces.size()], stream.size() - at);
      const int32_t s = parser->PushData(stream.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      if (s < 0 && status == 0) status = s;
      at += n;
    }
    const int32_t s = parser->EndOfStream();
    if (s < 0 && status == 0) status = s;
  }

  std::vector<Sample> Samples() const {
    std::vector<Sample> out;
    for (const auto& s : owner.samples) {
      out.push_back({parsers_test::SampleBytes(*s), s->start, s->stop, s->pictureType, s->sync});
    }
    return out;
  }

  StrippingOwner owner;
  std::unique_ptr<CMP4StreamParserMPEG4> parser;
  int32_t status = 0;
};

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline const char* const kMpeg4Fixtures[] = {"mpeg4_320x240.m4v", "mpeg4_bframes.m4v", "mpeg4_qpel.m4v",
                                             "mpeg4_ntsc.m4v",    "mpeg4_1fps.m4v",    "mpeg4_xvid_gmc.m4v"};

}  // namespace mpeg4test

// Test helper for the MPEG-1/2 video parser: runs a stream through the parser in pieces with a
// fake owner and keeps the samples, their times and the group sizes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parsers/fakes.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/mpeg2/parser.h"

namespace mpeg2test {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Mpeg2Run {
  // Room reserved up front, so that the run itself does not allocate in failure sweeps.
  Mpeg2Run() { groups.reserve(256); }

  parsers_test::FakeOwner owner;
  CMP4StreamParserMPEG2 parser{&owner};
  std::vector<uint32_t> groups;  // group sizes in the order the parser completed them
  int32_t status = 0;
  uint32_t mostBuffered = 0;  // largest input the parser held after a push

  // pieces: sizes taken in turn, the last one repeated; empty: one push.
  void Push(const std::vector<uint8_t>& stream, const std::vector<uint32_t>& pieces = {}) {
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
      size_t n = pieces.empty() ? stream.size() : pieces[std::min(k, pieces.size() - 1)];
      n = std::min(n, stream.size() - at);
      const int32_t pushed = parser.PushData(stream.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0);
      if (pushed < 0 && status == 0) status = pushed;
      at += n;
      mostBuffered = std::max(mostBuffered, parser.BufferedBytes());
      TakeGroups();
    }
  }
  void Finish() {
    const int32_t finished = parser.EndOfStream();
    if (finished < 0 && status == 0) status = finished;
    TakeGroups();
  }
  void TakeGroups() {
    while (parser.PeekPendingEntry() != 0) {
      groups.push_back(parser.PeekPendingEntry());
      parser.PopPendingEntry();
    }
  }
  const CMP4BufferedSampleEx& Sample(size_t i) const {
    return static_cast<const CMP4BufferedSampleEx&>(*owner.samples[i]);
  }
  size_t Count() const { return owner.samples.size(); }
};

inline std::vector<uint8_t> SampleBytes(const CMP4BufferedSample& sample) {
  uint8_t* data = nullptr;
  const uint32_t size = sample.GetData(&data);
  return size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

}  // namespace mpeg2test

// Helpers of the H.264 parser tests: fixture files with their ffprobe references, and runs of
// the parser over bytes pushed in given piece sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "parsers/fakes.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/h264/parser.h"

namespace h264test {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Packet {
  int64_t duration;  // 1/1200000 s
  uint32_t size;
  uint64_t pos;
  bool key;
};

inline std::vector<std::vector<std::string>> ReadCsv(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

inline std::vector<Packet> ReadPackets(const std::string& stream) {
  std::vector<Packet> packets;
  for (const auto& f : ReadCsv(stream + ".packets.csv")) {
    packets.push_back(Packet{std::stoll(f[0]), static_cast<uint32_t>(std::stoul(f[1])), std::stoull(f[2]),
                             f[3].find('K') != std::string::npos});
  }
  return packets;
}

// (pkt_pos, pict_type) in presentation order.
inline std::vector<std::pair<uint64_t, char>> ReadFrames(const std::string& stream) {
  std::vector<std::pair<uint64_t, char>> frames;
  for (const auto& f : ReadCsv(stream + ".frames.csv")) frames.emplace_back(std::stoull(f[0]), f[1][0]);
  return frames;
}

// Annex B bytes with every start code (a 00 before 00 00 01 included) replaced by the
// 4-byte length of the NAL unit after it.
inline std::vector<uint8_t> LengthPrefixed(const uint8_t* data, size_t size) {
  std::vector<size_t> starts, lengths;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 1 && data[i - 1] == 0 && data[i - 2] == 0) {
      const bool four = i >= 3 && data[i - 3] == 0 && (starts.empty() || i - 3 >= starts.back() + lengths.back());
      starts.push_back(four ? i - 3 : i - 2);
      lengths.push_back(four ? 4 : 3);
    }
  }
  std::vector<uint8_t> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t begin = starts[k] + lengths[k];
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    const uint32_t n = static_cast<uint32_t>(end - begin);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), data + begin, data + end);
  }
  return out;
}

// The NAL units of a list of 4-byte lengths each followed by that many bytes; false when
// bytes are not such a list.
inline bool SplitNalList(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>* units) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    const uint32_t n = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
                       bytes[at + 3];
    at += 4;
    if (n == 0 || n > bytes.size() - at) return false;
    if (units) units->emplace_back(bytes.begin() + at, bytes.begin() + at + n);
    at += n;
  }
  return true;
}

inline bool IsNalList(const std::vector<uint8_t>& bytes) { return SplitNalList(bytes, nullptr); }

inline std::vector<std::vector<uint8_t>> NalUnits(const std::vector<uint8_t>& sample) {
  std::vector<std::vector<uint8_t>> units;
  SplitNalList(sample, &units);
  return units;
}

struct ParserRun {
  parsers_test::FakeOwner owner;
  std::unique_ptr<CMP4StreamParserH264> parser;
  std::vector<uint32_t> groups;  // pending group sizes, taken as they appear
  int32_t status = 0;
  // Every so many pushes (from the first) are read into the parser's write area, as a file
  // reader does, instead of being handed over; 0: none.
  uint32_t readIntoInputEvery = 0;

  explicit ParserRun(double rate = 0) {
    owner.settings.bKeepPS = 1;
    owner.settings.bKeepAUDelimiter = 1;
    parser.reset(rate != 0 ? new CMP4StreamParserH264(&owner, rate) : new CMP4StreamParserH264(&owner));
  }
  void TakeGroups() {
    while (parser->PeekPendingEntry() != 0) {
      groups.push_back(parser->PeekPendingEntry());
      parser->PopPendingEntry();
    }
  }
  // Pushes data in pieces whose sizes cycle through `pieces` (one piece when empty).
  void Push(const std::vector<uint8_t>& data, const std::vector<uint32_t>& pieces = {}) {
    size_t at = 0;
    for (size_t k = 0; at < data.size(); ++k) {
      const uint32_t piece = pieces.empty() ? static_cast<uint32_t>(data.size()) : pieces[k % pieces.size()];
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at));
      const uint8_t* bytes = data.data() + at;
      if (readIntoInputEvery != 0 && k % readIntoInputEvery == 0) {
        uint8_t* area = parser->GetWriteArea(n);
        if (!area) {
          status = -29;
          return;
        }
        std::copy(bytes, bytes + n, area);
        bytes = area;
      }
      const int32_t s = parser->PushData(bytes, n, kMissingTime, kMissingTime, 0);
      if (s < 0 && status == 0) status = s;
      TakeGroups();
      at += n;
    }
  }
  void Finish() {
    parser->EndOfStream();
    TakeGroups();
  }
  const CMP4BufferedSampleEx& Sample(size_t i) const {
    return dynamic_cast<const CMP4BufferedSampleEx&>(*owner.samples[i]);
  }
};

}  // namespace h264test

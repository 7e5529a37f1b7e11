// Test helper for the AAC end-to-end tests: runs the sample host and ffprobe, and reads the
// 'mp4a' entry of a written file back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"

namespace aace2e {

// Runs the sample host with -q; its exit status. Messages on stderr fail a successful run.
inline int RunHost(const std::string& args) {
  std::string err;
  const int code = oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q " + args, nullptr, &err);
  EXPECT_TRUE(code != 0 || err.empty()) << err;
  return code;
}

// stdout of a command; "" when it fails.
inline std::string Output(const std::string& command) {
  std::string out;
  return oracle::RunCommand(command, &out, nullptr) == 0 ? out : "";
}

// The frames of a CRC-less ADTS stream, headers included, in order.
inline std::vector<std::string> AdtsFrames(const std::string& adts) {
  std::vector<std::string> frames;
  for (size_t at = 0; at + 7 <= adts.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(adts[at + i])); };
    const uint32_t length = (byte(3) & 3u) << 11 | byte(4) << 3 | byte(5) >> 5;
    if (length <= 7 || at + length > adts.size()) break;
    frames.push_back(adts.substr(at, length));
    at += length;
  }
  return frames;
}

inline std::string Ffprobe(const std::string& options, const std::string& file) {
  return Output("ffprobe -v error " + options + " " + oracle::ShellQuote(file));
}

// The first sample entry of the first 'mp4a' track: its channel count, 16.16 rate field and
// the DecoderSpecificInfo of its 'esds'.
struct AudioEntry {
  bool found = false;
  uint64_t channelCount = 0;
  uint64_t rateField = 0;
  std::string decoderSpecificInfo;
};

inline uint64_t DescriptorLength(const std::string& bytes, uint64_t& at) {
  uint64_t length = 0;
  for (int i = 0; i < 4 && at < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[at++]);
    length = length << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return length;
}

inline AudioEntry ReadAudioEntry(const std::string& bytes) {
  AudioEntry entry;
  for (const enginetest::Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    for (const enginetest::Box& trak : enginetest::WalkBoxes(bytes, top.offset + 8, top.offset + top.size)) {
      enginetest::Box stsd;
      if (trak.type != "trak" || !enginetest::FindBox(bytes, trak.offset + 8, trak.offset + trak.size, "stsd", &stsd)) continue;
      const uint64_t at = stsd.offset + 16;  // header, version and flags, entry count
      if (at + 36 > bytes.size() || bytes.substr(at + 4, 4) != "mp4a") continue;
      entry.found = true;
      entry.channelCount = enginetest::ReadBe(bytes, at + 24, 2);
      entry.rateField = enginetest::ReadBe(bytes, at + 32, 4);
      const uint64_t esds = at + 36;
      if (bytes.substr(esds + 4, 4) != "esds") return entry;
      uint64_t p = esds + 12;
      if (static_cast<uint8_t>(bytes[p++]) != 0x03) return entry;
      DescriptorLength(bytes, p);
      const uint8_t flags = static_cast<uint8_t>(bytes[p + 2]);
      p += 3 + (flags & 0x80 ? 2 : 0) + (flags & 0x20 ? 2 : 0);
      if (static_cast<uint8_t>(bytes[p++]) != 0x04) return entry;
      DescriptorLength(bytes, p);
      p += 13;
      if (static_cast<uint8_t>(bytes[p++]) != 0x05) return entry;
      const uint64_t n = DescriptorLength(bytes, p);
      entry.decoderSpecificInfo = bytes.substr(p, n);
      return entry;
    }
  }
  return entry;
}

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Track indices of all chunks, ordered by file offset.
inline std::vector<int> ChunkOrder(const std::string& bytes) {
  std::vector<std::pair<uint64_t, int>> chunks;
  for (const enginetest::Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    int track = 0;
    for (const char* type : {"stco", "co64"}) {
      for (const enginetest::Box& table : enginetest::FindAll(bytes, top, type)) {
        for (uint64_t offset : enginetest::ChunkOffsets(bytes, table)) chunks.emplace_back(offset, track);
        ++track;
      }
    }
  }
  std::sort(chunks.begin(), chunks.end());
  std::vector<int> order;
  for (const auto& chunk : chunks) order.push_back(chunk.second);
  return order;
}

}  // namespace aace2e

// Test helper: RIFF/WAVE files built field by field, with the chunks a test wants between
// the fmt chunk and the samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcmtest {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

struct Chunk {
  std::string id;
  Bytes payload;
};

struct WaveSpec {
  uint16_t tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 48000;
  uint16_t bits = 16;
  bool extensible = false;        // 0xFFFE with cbSize 22 and the PCM sub-format
  bool extensibleFloat = false;   // the same with the IEEE float sub-format
  std::vector<Chunk> before;      // chunks between fmt and data
  bool oddFmt = false;            // an 18-byte fmt (cbSize 0)
  uint32_t dataSize = 0xFFFFFFFEu;  // as given: 0xFFFFFFFE stands for the samples' real size
};

// The header through the data chunk header, for `samples` bytes of samples.
inline Bytes WaveHeader(const WaveSpec& s, uint32_t samples) {
  Bytes fmt;
  const uint16_t tag = s.extensible || s.extensibleFloat ? 0xFFFE : s.tag;
  PutLe(fmt, tag, 2);
  PutLe(fmt, s.channels, 2);
  PutLe(fmt, s.rate, 4);
  PutLe(fmt, uint64_t{s.rate} * s.channels * ((s.bits + 7) / 8), 4);
  PutLe(fmt, s.channels * ((s.bits + 7) / 8), 2);
  PutLe(fmt, s.bits, 2);
  if (s.extensible || s.extensibleFloat) {
    PutLe(fmt, 22, 2);
    PutLe(fmt, s.bits, 2);
    PutLe(fmt, 3, 4);
    const uint8_t guid[16] = {static_cast<uint8_t>(s.extensibleFloat ? 3 : 1), 0, 0, 0, 0, 0, 0x10, 0,
                              0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), guid, guid + 16);
  } else if (s.oddFmt) {
    PutLe(fmt, 0, 2);
  }
  Bytes body;
  PutTag(body, "WAVE");
  PutTag(body, "fmt ");
  PutLe(body, fmt.size(), 4);
  body.insert(body.end(), fmt.begin(), fmt.end());
  for (const Chunk& c : s.before) {
    PutTag(body, c.id.c_str());
    PutLe(body, c.payload.size(), 4);
    body.insert(body.end(), c.payload.begin(), c.payload.end());
    if (c.payload.size() % 2) body.push_back(0);
  }
  PutTag(body, "data");
  PutLe(body, s.dataSize == 0xFFFFFFFEu ? samples : s.dataSize, 4);
  Bytes out;
  PutTag(out, "RIFF");
  PutLe(out, body.size() + samples, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Samples with a recognisable pattern: byte i is (i * 7 + 3) & 0xFF.
inline Bytes Pattern(uint32_t size) {
  Bytes b(size);
  for (uint32_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace pcmtest

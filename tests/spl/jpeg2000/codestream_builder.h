// Builders of small JPEG 2000 inputs for the tests: raw codestreams with chosen marker
// segments and tile-parts, and JP2 files around them. Nothing here is decodable; only the
// framing matters.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace j2ktest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void Put32(Bytes& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Entropy-coded bytes: FF is never followed by a byte above 8F, but the SOC + SIZ pair,
// the box type 'jp2c' and every other byte below 90 may occur.
inline Bytes TileData(uint32_t size, uint8_t seed) {
  Bytes data;
  for (uint32_t i = 0; i < size; ++i) data.push_back(static_cast<uint8_t>((i * 37 + seed) % 0x8F));
  const Bytes traps = {0xFF, 0x4F, 0xFF, 0x51, 'j', 'p', '2', 'c', 0xFF, 0x8F};
  if (size >= traps.size() + 4) std::memcpy(&data[2], traps.data(), traps.size());
  return data;
}

struct CodestreamOptions {
  uint32_t width = 160;
  uint32_t height = 120;
  Bytes comment;            // the text of a COM segment after SIZ, when not empty
  bool withPsot = true;     // false: Psot 0, the tile-part runs to EOC
  uint32_t tiles = 1;
  uint32_t tileBytes = 200;
  uint8_t seed = 1;
};

// SOC, SIZ (three 8-bit components), [COM], COD, QCD, the tile-parts, EOC.
inline Bytes Codestream(const CodestreamOptions& o = {}) {
  Bytes out = {0xFF, 0x4F, 0xFF, 0x51};
  Put16(out, 47);
  Put16(out, 0);
  for (uint32_t v : {o.width, o.height, 0u, 0u, o.width, o.height, 0u, 0u}) Put32(out, v);
  Put16(out, 3);
  for (int c = 0; c < 3; ++c) out.insert(out.end(), {0x07, 0x01, 0x01});
  if (!o.comment.empty()) {
    out.insert(out.end(), {0xFF, 0x64});
    Put16(out, static_cast<uint32_t>(4 + o.comment.size()));
    Put16(out, 1);
    Append(out, o.comment);
  }
  out.insert(out.end(), {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x05, 0x04, 0x04, 0x00, 0x00});
  out.insert(out.end(), {0xFF, 0x5C, 0x00, 0x05, 0x40, 0x48, 0x50});
  for (uint32_t t = 0; t < o.tiles; ++t) {
    const Bytes data = TileData(o.tileBytes, static_cast<uint8_t>(o.seed + t));
    out.insert(out.end(), {0xFF, 0x90, 0x00, 0x0A});
    Put16(out, t);
    Put32(out, o.withPsot ? static_cast<uint32_t>(12 + 2 + data.size()) : 0);
    out.insert(out.end(), {0x00, 0x01, 0xFF, 0x93});
    Append(out, data);
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// A box: 32-bit size, type, payload.
inline Bytes Box(const char* type, const Bytes& payload) {
  Bytes out;
  Put32(out, static_cast<uint32_t>(8 + payload.size()));
  out.insert(out.end(), type, type + 4);
  Append(out, payload);
  return out;
}

// Signature, 'ftyp', 'jp2h' with 'ihdr' and 'colr', then the codestream in a 'jp2c'.
inline Bytes Jp2File(const Bytes& codestream, uint32_t width = 160, uint32_t height = 120) {
  Bytes out = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  Bytes ftyp = Text("jp2 ");
  Put32(ftyp, 0);
  Append(ftyp, Text("jp2 "));
  Append(out, Box("ftyp", ftyp));
  Bytes ihdr;
  Put32(ihdr, height);
  Put32(ihdr, width);
  Put16(ihdr, 3);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  Bytes colr = {1, 0, 0};
  Put32(colr, 18);
  Bytes jp2h = Box("ihdr", ihdr);
  Append(jp2h, Box("colr", colr));
  Append(out, Box("jp2h", jp2h));
  Append(out, Box("jp2c", codestream));
  return out;
}

inline Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace j2ktest

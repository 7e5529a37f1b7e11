// Test helpers for the sample description tests: a tree context with its settings, boxes
// written to bytes, hex texts, fixtures and a small H.264 SPS writer.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boxes/core/base_atom.h"
#include "boxes/core/base_stream.h"
#include "mp4mux.h"
#include "spl/nal_builder.h"

namespace entriestest {

using Bytes = std::vector<uint8_t>;

struct TestTree {
  TestTree() {
    settings.valid = 1;
    context.settings = &settings;
  }
  mp4_box_settings settings{};
  mp4box::MP4TreeContext context;
};

// A stream record of `codec` at `rate`, with `config` as its configuration when given.
inline mp4_stream_info Record(const char* codec, double rate, const Bytes* config = nullptr) {
  mp4_stream_info r{};
  r.codec = mp4box::CMP4BaseAtom::TextToType(codec);
  r.rate = rate;
  if (config != nullptr) {
    r.configuration = config->data();
    r.configuration_size = static_cast<uint32_t>(config->size());
  }
  return r;
}

// The whole box as written; empty when sizing or writing failed.
inline Bytes WriteBox(mp4box::CMP4BaseAtom& box, int32_t* status = nullptr) {
  int32_t s = box.CalculateSize();
  mp4box::CMP4BaseStream stream;
  if (s >= 0) s = stream.CreateWriteBuffer(box.GetSize());
  if (s >= 0) s = box.Write(stream);
  if (status != nullptr) *status = s;
  if (s < 0) return {};
  return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength());
}

// Reads a whole box (header included) into `box`.
inline int32_t ReadBox(const Bytes& bytes, mp4box::CMP4BaseAtom& box) {
  mp4box::CMP4BaseStream stream;
  int32_t status = stream.AttachMemory(bytes.data(), bytes.size());
  if (status < 0) return status;
  mp4box::CMP4BaseAtom header(box.Context(), 0);
  status = header.Read(stream);
  if (status != mp4box::kOk) return status;
  box.AdoptHeader(header);
  return box.Read(stream);
}

inline std::string Hex(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}
inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

// Hex text to bytes; spaces are ignored.
inline Bytes FromHex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MP4MUX_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadFixtureText(const std::string& name) {
  const Bytes b = ReadFixture(name);
  std::string text(b.begin(), b.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The fields of a sequence parameter set that the configuration record reads.
struct Sps {
  uint32_t profile = 77;
  uint32_t constraints = 0;  // the byte after profile_idc
  uint32_t level = 30;
  uint32_t id = 0;
  uint32_t chromaFormat = 1;
  uint32_t bitDepthMinus8 = 0;
  uint32_t widthMbs = 40;
  uint32_t heightMapUnits = 23;
  bool frameMbsOnly = true;
  uint32_t crop[4] = {};  // left, right, top, bottom
  bool vui = false;
  bool aspect = false;
  uint32_t aspectIdc = 0;
  uint32_t sar[2] = {};
  bool timing = false;
  uint32_t unitsInTick = 0;
  uint32_t timeScale = 0;
};

inline bool IsHigh(uint32_t profile) {
  return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44;
}

inline Bytes SpsNal(const Sps& s) {
  spltest::RbspWriter w;
  w.U(8, s.profile).U(8, s.constraints).U(8, s.level).UE(s.id);
  if (IsHigh(s.profile)) {
    w.UE(s.chromaFormat);
    if (s.chromaFormat == 3) w.Bit(0);
    w.UE(s.bitDepthMinus8).UE(s.bitDepthMinus8).Bit(0).Bit(0);
  }
  w.UE(0).UE(0).UE(0);  // log2_max_frame_num_minus4, poc type 0, lsb minus4
  w.UE(1).Bit(0).UE(s.widthMbs - 1).UE(s.heightMapUnits - 1).Bit(s.frameMbsOnly);
  if (!s.frameMbsOnly) w.Bit(0);
  const bool crop = s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3];
  w.Bit(1).Bit(crop);
  if (crop) w.UE(s.crop[0]).UE(s.crop[1]).UE(s.crop[2]).UE(s.crop[3]);
  w.Bit(s.vui);
  if (s.vui) {
    w.Bit(s.aspect);
    if (s.aspect) {
      w.U(8, s.aspectIdc);
      if (s.aspectIdc == 255) w.U(16, s.sar[0]).U(16, s.sar[1]);
    }
    w.Bit(0).Bit(0).Bit(0).Bit(s.timing);
    if (s.timing) w.U(32, s.unitsInTick).U(32, s.timeScale).Bit(1);
    w.Bit(0).Bit(0).Bit(0).Bit(0);
  }
  return spltest::Nal(3, 7, w.Trailing());
}

inline Bytes PpsNal(uint32_t ppsId, uint32_t spsId) {
  spltest::RbspWriter w;
  w.UE(ppsId).UE(spsId).Bit(0).Bit(0).UE(0).UE(0).UE(0).Bit(0).U(2, 0).SE(0).SE(0).SE(0).Bit(1).Bit(0).Bit(0);
  return spltest::Nal(3, 8, w.Trailing());
}

}  // namespace entriestest

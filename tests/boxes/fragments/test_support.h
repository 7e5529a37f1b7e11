// Shared pieces of the fragment box tests: bytes from hex text, reading a box back from bytes,
// and (resolve.h) the values a reader resolves for every sample of a track fragment.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "resolve.h"
#include "tests/boxes/box_test_support.h"

namespace boxtest {

inline std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  const std::string digits = Strip(text);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A test name from a case's `name` text.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Reads one whole box (header and payload) from `bytes` into `box`.
inline int32_t ReadBox(const std::vector<uint8_t>& bytes, mp4box::CMP4BaseAtom& box) {
  mp4box::CMP4BaseStream stream;
  int32_t status = stream.AttachMemory(bytes.data(), bytes.size());
  if (status != mp4box::kOk) return status;
  mp4box::CMP4BaseAtom header(box.Context(), 0);
  status = header.Read(stream);
  if (status != mp4box::kOk) return status;
  box.AdoptHeader(header);
  return box.Read(stream);
}

}  // namespace boxtest

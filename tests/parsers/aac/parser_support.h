// Test helper: runs the AAC parser over bytes pushed in pieces and keeps what it handed over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "parsers/aac/parser.h"
#include "tests/parsers/fakes.h"
#include "tests/spl/aac/builders.h"

namespace aacparsertest {

using aactest::Bytes;

struct AacRun {
  explicit AacRun(uint32_t mode, uint32_t rate = 0)
      : parser(std::make_unique<CMP4StreamParserAAC>(&owner, mode, rate)) {}

  // Pushes the bytes in pieces of the given sizes, cycling through them (all at once when
  // empty), without times; keeps the worst status.
  void Push(const Bytes& bytes, const std::vector<uint32_t>& pieces = {}) {
    size_t at = 0;
    for (size_t k = 0; at < bytes.size(); ++k) {
      const size_t piece = pieces.empty() ? bytes.size() : pieces[k % pieces.size()];
      const size_t n = std::min(piece, bytes.size() - at);
      Note(parser->PushData(bytes.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0));
      maxHeld = std::max<size_t>(maxHeld, parser->BufferedBytes());
      at += n;
    }
  }
  void Finish() { Note(parser->EndOfStream()); }
  void Note(int32_t s) { status = std::min(status, s); }

  std::vector<Bytes> Samples() const {
    std::vector<Bytes> out;
    for (const auto& s : owner.samples) out.push_back(parsers_test::SampleBytes(*s));
    return out;
  }
  const CMP4BufferedSampleEx& Sample(size_t i) const {
    return static_cast<const CMP4BufferedSampleEx&>(*owner.samples.at(i));
  }

  parsers_test::FakeOwner owner;
  std::unique_ptr<CMP4StreamParserAAC> parser;
  int32_t status = 0;
  size_t maxHeld = 0;
};

inline std::vector<Bytes> RunAll(uint32_t mode, const Bytes& bytes, const std::vector<uint32_t>& pieces = {}) {
  AacRun run(mode);
  run.Push(bytes, pieces);
  run.Finish();
  return run.Samples();
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A test-name form of a text: every character but letters and digits becomes '_'.
inline std::string Identifier(std::string text) {
  for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return text;
}

}  // namespace aacparsertest

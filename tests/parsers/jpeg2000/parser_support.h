// Test helper: runs a JPEG 2000 parser over bytes pushed in pieces and keeps what it handed
// over, with the most bytes it held at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "parsers/jpeg2000/parser_jpeg2000.h"
#include "parsers/jpeg2000/parser_mjp2.h"
#include "tests/parsers/fakes.h"
#include "tests/spl/jpeg2000/codestream_builder.h"

namespace j2kparsertest {

using j2ktest::Bytes;

// Drives one of two parsers, chosen at construction, through one set of calls. Push feeds the
// bytes and Finish ends the stream; both pass their result through Note, while the samples land in
// the fake owner. Pictures and Samples copy out what the owner has so far, so a test can call them
// before Finish to see what is already out.
enum class Kind { kCodestreams, kFiles };

struct Picture {
  Bytes bytes;
  int64_t start;
  int64_t stop;
  bool operator==(const Picture& o) const { return bytes == o.bytes && start == o.start && stop == o.stop; }
};

struct ParserRun {
  explicit ParserRun(Kind kind, double rate = 0) : kind(kind) {
    if (kind == Kind::kCodestreams) {
      codestreams = std::make_unique<CMP4StreamParserJPEG2000>(&owner, rate);
    } else {
      files = std::make_unique<CMP4StreamParserMJP2>(&owner, rate);
    }
  }
  CMP4StreamParserBase& Parser() {
    // The constructor sets just one of the two pointers, so a null codestreams means that files
    // holds the parser.
    return codestreams ? static_cast<CMP4StreamParserBase&>(*codestreams) : *files;
  }
  uint32_t Held() const { return codestreams ? codestreams->BufferedBytes() : files->BufferedBytes(); }

  // Pushes the bytes in pieces of `piece` bytes (all at once for 0), without times; keeps
  // the worst status.
  void Push(const Bytes& bytes, size_t piece = 0) {
    for (size_t at = 0; at < bytes.size();) {
      // The last piece is what is left: 12 bytes in pieces of 5 go as 5, 5 and 2.
      const size_t n = std::min(piece == 0 ? bytes.size() : piece, bytes.size() - at);
      Note(Parser().PushData(bytes.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0));
      maxHeld = std::max<size_t>(maxHeld, Held());
      at += n;
    }
  }
  void Finish() { Note(Parser().EndOfStream()); }
  // Errors are negative, so a later 0 does not clear one; a test that goes on after an expected
  // error resets status itself.
  void Note(int32_t s) { status = std::min(status, s); }

  std::vector<Picture> Pictures() const {
    std::vector<Picture> out;
    for (const auto& s : owner.samples) out.push_back({parsers_test::SampleBytes(*s), s->start, s->stop});
    return out;
  }
  std::vector<Bytes> Samples() const {
    std::vector<Bytes> out;
    for (const auto& s : owner.samples) out.push_back(parsers_test::SampleBytes(*s));
    return out;
  }

  Kind kind;
  // Declared before the parsers, which get its address: members are destroyed in reverse order, so
  // the owner outlives them.
  parsers_test::FakeOwner owner;
  std::unique_ptr<CMP4StreamParserJPEG2000> codestreams;
  std::unique_ptr<CMP4StreamParserMJP2> files;
  int32_t status = 0;
  size_t maxHeld = 0;
};

inline std::vector<Picture> RunAll(Kind kind, const Bytes& bytes, size_t piece = 0) {
  ParserRun run(kind);
  run.Push(bytes, piece);
  run.Finish();
  return run.Pictures();
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) j2ktest::Append(out, part);
  return out;
}

}  // namespace j2kparsertest

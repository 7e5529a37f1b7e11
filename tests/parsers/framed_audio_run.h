// Test helper: runs a framed audio parser (AC-3, MPEG audio) over bytes pushed in pieces, and
// checks the samples of a framed parser (these, AAC) against the frames of the stream.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/parsers/fakes.h"

namespace framedtest {

using Bytes = std::vector<uint8_t>;

template <class Parser>
struct Run {
  Run() : parser(std::make_unique<Parser>(&owner)) {}

  // Pushes the bytes in pieces of the given size (all at once for 0), without times.
  void Push(const Bytes& bytes, size_t piece = 0) {
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = std::min(piece == 0 ? bytes.size() : piece, bytes.size() - at);
      Note(parser->PushData(bytes.data() + at, static_cast<uint32_t>(n), kMissingTime, kMissingTime, 0));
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
  std::unique_ptr<Parser> parser;
  int32_t status = 0;
};

// A stream and the samples that must come out of it.
struct Stream {
  Bytes bytes;
  std::vector<Bytes> expected;  // in order
  std::set<size_t> mayLose;     // indices into expected
};

inline Stream Clean(const std::vector<Bytes>& frames) {
  Stream s;
  for (const Bytes& f : frames) s.bytes.insert(s.bytes.end(), f.begin(), f.end());
  s.expected = frames;
  return s;
}

// The samples are the expected ones, in order, minus some of those that may be lost.
inline void ExpectSamples(const std::vector<Bytes>& samples, const std::vector<Bytes>& expected,
                          const std::set<size_t>& mayLose, const std::string& where) {
  size_t j = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (j < samples.size() && samples[j] == expected[i]) {
      ++j;
    } else {
      EXPECT_TRUE(mayLose.count(i)) << where << ": expected sample " << i << " is missing";
    }
  }
  EXPECT_EQ(j, samples.size()) << where << ": " << samples.size() - j << " samples not in the stream";
}

// Every case in every piece size gives the same samples, and the expected ones.
template <class Parser>
void ExpectInEveryPieceSize(const Stream& s, const std::string& name) {
  std::vector<Bytes> whole;
  for (size_t piece : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{188}, size_t{4096}, size_t{65536}}) {
    Run<Parser> run;
    run.Push(s.bytes, piece);
    run.Finish();
    EXPECT_EQ(run.status, 0) << name;
    const std::vector<Bytes> samples = run.Samples();
    ExpectSamples(samples, s.expected, s.mayLose, name + " in pieces of " + std::to_string(piece));
    if (piece == 0) whole = samples;
    EXPECT_EQ(samples, whole) << name << " in pieces of " << piece;
  }
}

// A frame that ends where the input ends waits for the next header (or the end of the
// stream): `frames` (kBatchFrames + 2 of them) but the last, pushed at once, hand nothing over;
// the last one then lets the frame before it hand the batch over (all but the newest).
template <class Parser>
void ExpectLastFrameOfAPushWaits(const std::vector<Bytes>& frames) {
  const uint32_t batch = CMP4StreamParserAudio::kBatchFrames;
  ASSERT_EQ(frames.size(), batch + 2u);
  Run<Parser> run;
  run.Push(Clean(std::vector<Bytes>(frames.begin(), frames.end() - 1)).bytes);
  EXPECT_EQ(run.owner.samples.size(), 0u);
  run.Push(frames.back());
  EXPECT_EQ(run.owner.samples.size(), batch - 1);
  run.Finish();
  EXPECT_EQ(run.Samples(), frames);
}

}  // namespace framedtest

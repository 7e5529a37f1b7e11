// Encrypted files damaged in their protection boxes ('pssh', 'sinf' and below, 'senc', 'saiz',
// 'saio'), byte by seeded byte, through the library's read path and the test decryptor: every
// read ends with a status, inside the bytes (the sanitizer build checks), and in good time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "boxes/fragments/movie_fragment_atom.h"
#include "boxes/movie/movie_atom.h"
#include "e2e/dece_document.h"
#include "e2e/oracle.h"
#include "e2e/oracle_cenc.h"

namespace {

using namespace mp4box;

// The test encrypts one file with the host, and FindProtectionBoxes collects the half-open byte
// ranges of its protection boxes, headers included. Each round then damages a fresh copy inside
// one range and passes it to ReadThroughLibrary and oracle::ReadCencFile. Bytes are overwritten,
// never inserted or removed, so ranges found once fit every copy. The outcome of a damaged read is
// not compared with anything; the reads have to return, and the whole loop has a time limit.
struct Range {
  size_t start;
  size_t end;
};

// Big-endian read. The uint8_t casts keep a byte such as 0x83 from being sign-extended where char
// is signed. The caller must make sure four bytes exist at i.
uint32_t At32(const std::string& b, size_t i) {
  return uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 | uint32_t(uint8_t(b[i + 2])) << 8 |
         uint8_t(b[i + 3]);
}

// The byte ranges of every protection box, found by their types inside the containers.
void FindProtectionBoxes(const std::string& b, size_t from, size_t to, std::vector<Range>* found) {
  // 'sinf' is in both lists, so its whole range is recorded and its children's ranges are added as
  // well.
  static const char* kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "moof", "traf", "sinf", "schi"};
  static const char* kProtection[] = {"pssh", "sinf", "frma", "schm", "tenc", "senc", "saiz", "saio"};
  for (size_t at = from; at + 8 <= to;) {
    const uint32_t size = At32(b, at);
    const std::string type = b.substr(at + 4, 4);
    // A size below 8 cannot cover its own header, and zero would keep the loop in place. This also
    // ends the walk at the special sizes 0 and 1.
    if (size < 8 || at + size > to) return;
    for (const char* p : kProtection) {
      if (type == p) found->push_back({at, at + size});
    }
    for (const char* c : kContainers) {
      if (type == c) FindProtectionBoxes(b, at + 8, at + size, found);
    }
    if (type == "stsd") {
      // Sample entries: 'encv' fields are 78 bytes, 'enca' fields 28.
      for (size_t e = at + 16; e + 8 <= at + size;) {
        const uint32_t entry = At32(b, e);
        if (entry < 8 || e + entry > at + size) break;
        const size_t fields = b.substr(e + 4, 4) == "encv" ? 78 : 28;
        // Child boxes follow the fixed fields, so in an 'encv' entry they begin 8 + 78 = 86 bytes
        // from its start.
        if (fields + 8 < entry) FindProtectionBoxes(b, e + 8 + fields, e + entry, found);
        e += entry;
      }
    }
    at += size;
  }
}

// Reads every top-level 'moov' and 'moof' with the library's boxes, and the sample entries.
void ReadThroughLibrary(const std::string& bytes) {
  mp4_box_settings settings{};
  settings.valid = 1;
  MP4TreeContext context;
  context.settings = &settings;
  CMP4BaseStream stream;
  ASSERT_EQ(stream.AttachMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kOk);
  while (stream.GetPosition() + 8 <= bytes.size()) {
    const uint64_t start = stream.GetPosition();
    CMP4BaseAtom header(&context, 0);
    // The header is read into a plain atom to learn the type; an atom of the matching class then
    // adopts it and reads the rest.
    if (CMP4BaseAtom::ReadChildHeader(stream, bytes.size() - start, header) != kOk) return;
    if (header.GetType() == FourCC("moov")) {
      CMP4MovieAtom movie(&context);
      movie.AdoptHeader(header);
      if (movie.Read(stream) >= 0) {
        for (CMP4TrackAtom* track = movie.GetFirstTrack(); track; track = movie.GetNextTrack()) {
          if (CMP4SampleDescriptionAtom* stsd = track->GetSampleDescription()) {
            // Both handler types are tried on every track, so entries are also read as the kind
            // they are not.
            stsd->ReadEntries(FourCC("vide"));
            stsd->ReadEntries(FourCC("soun"));
          }
        }
        // Sizes are recalculated only for a tree that was read without a negative status, which
        // runs that code on damaged values too.
        movie.CalculateSize();
      }
    } else if (header.GetType() == FourCC("moof")) {
      CMovieFragmentAtom moof(&context);
      moof.AdoptHeader(header);
      if (moof.Read(stream) >= 0) moof.CalculateSize();
    }
    // Moves on from the box's start and declared size, wherever its reader stopped, so a failed
    // 'moov' does not keep a later 'moof' from being read.
    if (CMP4BaseAtom::SkipToChildEnd(stream, start, header.GetSize()) != kOk) return;
  }
}

TEST(CencMutation, DamagedProtectionBoxesReadSafely) {
  oracle::TempDir dir;
  ASSERT_TRUE(oracle::WriteFile(dir.File("k.txt"),
                                "kid=00112233445566778899aabbccddeeff\nkey=0123456789abcdef0123456789abcdef\n"
                                "scheme=1\niv=0001020304050607\npssh_data=0a0b0c\n"));
  const std::string host = std::string(MP4MUX_BINARY_DIR) + "/mp4mux";
  ASSERT_EQ(oracle::RunCommand(oracle::ShellQuote(host) + " -q --cenc " + oracle::ShellQuote(dir.File("k.txt")) +
                                   decetest::HostOption() + "-o " + oracle::ShellQuote(dir.File("e.mp4")) + " " +
                                   oracle::ShellQuote(oracle::FixturePath("h264_intra_refresh.264")) + " " +
                                   oracle::ShellQuote(oracle::FixturePath("aac_lc.adts")),
                               nullptr, nullptr),
            0);
  const std::string original = oracle::ReadFile(dir.File("e.mp4"));
  std::vector<Range> ranges;
  FindProtectionBoxes(original, 0, original.size(), &ranges);
  // Shows that the walk found the boxes, and keeps the modulo below from dividing by zero.
  ASSERT_GE(ranges.size(), 8u);
  ReadThroughLibrary(original);

  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 random(20270104);
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < 400; ++round) {
    std::string damaged = original;
    const Range& r = ranges[random() % ranges.size()];
    // One to four bytes are hit, possibly the same one twice. About a third become 0xFF, which
    // pushes sizes and counts towards their extremes.
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      const size_t at = r.start + random() % (r.end - r.start);
      damaged[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
    }
    ReadThroughLibrary(damaged);
    const std::string path = dir.File("d.mp4");
    ASSERT_TRUE(oracle::WriteFile(path, damaged));
    oracle::ReadCencFile(path, std::string(16, '\x01'));
  }
  // Covers all 400 rounds, an average of 150 ms each.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

}  // namespace

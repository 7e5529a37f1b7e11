// Engine helpers: track numbering, the kept stream record, the reorder file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boxes/core/box_status.h"
#include "mux/engine/reorder_file.h"
#include "mux/engine/stream_record.h"
#include "mux/engine/track_ids.h"
#include "support/alloc_fail.h"
#include "support/captured_messages.h"
#include "support/scripted_file_calls.h"

namespace {

using mp4box::FourCC;
using mp4mux::TrackIdAllocator;

const uint32_t kVide = FourCC("vide");
const uint32_t kSoun = FourCC("soun");
const uint32_t kSubt = FourCC("subt");

// One call of Assign: the handler passed in, and the status and ID expected back.
struct Step {
  uint32_t handler;
  int32_t status;
  uint32_t id;  // expected ID (the record starts at 77: unchanged when the mode gives none)
};

// Generic numbering counts tracks of any kind from 1. PSP gives sound 1 and video 2 whichever
// comes first, and refuses a second track of either kind. ISMA numbers video from 201 and sound
// from 101 with separate counters. Subtitles get no ID under PSP and Sony PCM, yet the call still
// succeeds.
TEST(EngineTrackIds, ModesTable) {
  const struct {
    const char* name;
    void (*mode)(mp4_box_settings&);
    std::vector<Step> steps;
  } cases[] = {
      {"generic", [](mp4_box_settings&) {}, {{kVide, 0, 1}, {kSoun, 0, 2}, {kSubt, 0, 3}, {kVide, 0, 4}}},
      {"psp", [](mp4_box_settings& s) { s.bISForSonyPSP = 1; },
       {{kSoun, 0, 1}, {kVide, 0, 2}, {kVide, mp4mux::kSecondPspTrack, 77}, {kSoun, mp4mux::kSecondPspTrack, 77},
        {kSubt, 0, 77}}},
      {"sony pcm", [](mp4_box_settings& s) { s.bIsSonyPcm = 1; },
       {{kVide, 0, 1}, {kSoun, 0, 2}, {kSoun, 0, 3}, {kSubt, 0, 77}}},
      {"isma", [](mp4_box_settings& s) { s.bIsISMACompatibility = 1; },
       {{kVide, 0, 201}, {kSoun, 0, 101}, {kSoun, 0, 102}, {kVide, 0, 202}, {kSubt, 0, 3}, {kSubt, 0, 4}}},
  };
  for (const auto& c : cases) {
    mp4_box_settings settings{};
    // The mode must be set before the allocator is built, because the settings reach it through
    // its constructor.
    c.mode(settings);
    TrackIdAllocator ids(settings);
    uint32_t total = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Set again before each step, so that an ID the allocator leaves alone shows as 77 and not
      // as the result of the step before.
      uint32_t id = 77;
      EXPECT_EQ(ids.Assign(c.steps[i].handler, &id), c.steps[i].status) << c.name << " step " << i;
      EXPECT_EQ(id, c.steps[i].id) << c.name << " step " << i;
      // Success counts a track even when no ID was given: the five PSP steps count 3, with the
      // subtitle track among them.
      if (c.steps[i].status == 0) ++total;
    }
    EXPECT_EQ(ids.Counts().total, total) << c.name;
  }
}

// The counters belong to the allocator. If they were shared, the second engine would start at 202
// and 102 instead of 201 and 101.
TEST(EngineTrackIds, IsmaNumberingIsPerEngineAndPerFile) {
  mp4_box_settings settings{};
  settings.bIsISMACompatibility = 1;
  for (int engine = 0; engine < 300; ++engine) {
    TrackIdAllocator ids(settings);
    uint32_t video = 0, audio = 0;
    ASSERT_EQ(ids.Assign(kVide, &video), 0);
    ASSERT_EQ(ids.Assign(kSoun, &audio), 0);
    ASSERT_EQ(video, 201u) << engine;
    ASSERT_EQ(audio, 101u) << engine;
    // Reset starts the numbering again within the same allocator, as a new file needs.
    ids.Reset();
    ASSERT_EQ(ids.Assign(kVide, &video), 0);
    ASSERT_EQ(video, 201u) << "a new file starts again";
  }
}

// The record must outlive the host's buffers, so it copies both strings and the configuration
// bytes. The sources are changed after Assign, and a record that kept only the pointers would show
// the changes.
TEST(EngineStreamRecord, KeepsOwnCopies) {
  char name[] = "name";
  char text[] = "text";
  uint8_t config[] = {1, 2, 3};
  mp4_stream_info info{};
  info.track_id = 5;
  info.name = name;
  info.text = text;
  info.configuration = config;
  info.configuration_size = 3;
  mp4mux::StreamRecord record;
  ASSERT_EQ(record.Assign(info), 0);
  name[0] = text[0] = 'X';
  config[0] = 9;
  EXPECT_STREQ(record.info().name, "name");
  EXPECT_STREQ(record.info().text, "text");
  EXPECT_EQ(static_cast<const uint8_t*>(record.info().configuration)[0], 1);
  EXPECT_EQ(record.info().track_id, 5u);

  mp4mux::StreamRecord moved = std::move(record);
  EXPECT_STREQ(moved.info().name, "name");

  // With a null pointer the size is not a length. It is kept as a plain value, and nothing is
  // copied or read. The record already held a configuration, which this second Assign has to drop.
  info.configuration = nullptr;
  info.configuration_size = 16;  // a kind code
  ASSERT_EQ(moved.Assign(info), 0);
  EXPECT_EQ(moved.info().configuration, nullptr);
  EXPECT_EQ(moved.info().configuration_size, 16u);

  // Name, text and configuration are copied with an allocation each, so failing the first, second
  // and third in turn covers the three copies.
  for (uint64_t k = 1; k <= 3; ++k) {
    mp4mux::StreamRecord failing;
    info.configuration = config;
    info.configuration_size = 3;
    // Declared after the record, so that only allocations made from here on are counted.
    testsupport::ScopedAllocationFailure fail(k);
    EXPECT_EQ(failing.Assign(info), -29) << k;
  }
}

// A fresh directory for one test, removed with its content checked empty.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a literal.
    char pattern[] = "/tmp/engine-reorder-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // rmdir removes only an empty directory, so tests look at Entries to learn whether a file was
  // left behind.
  ~ScratchDir() { rmdir(path_.c_str()); }
  const std::string& path() const { return path_; }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(path_.c_str());
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

std::vector<uint16_t> Utf16(const std::string& ascii) {
  // Widens each character to one unit, which is right for ASCII only. The 0 added below ends the
  // string, as Create gets a bare pointer without a length.
  std::vector<uint16_t> units(ascii.begin(), ascii.end());
  units.push_back(0);
  return units;
}

// A reorder file in `dir` whose writes go through `calls`.
std::unique_ptr<mp4mux::CReorderFile> NewReorderFile(const ScratchDir& dir, FileCalls& calls = SystemFileCalls(),
                                                     mp4mux_printf_fn err_printf = nullptr) {
  // Starts as a failure, so a Create that did not report success would be noticed.
  int32_t status = -1;
  // The converted path is a temporary that lives until the end of this statement, which covers the
  // call of Create.
  std::unique_ptr<mp4mux::CReorderFile> file(
      mp4mux::CReorderFile::Create(Utf16(dir.path()).data(), &status, err_printf, calls));
  EXPECT_EQ(status, 0);
  return file;
}

// Appends a copy of the text as one block, from `pool` (null: the heap).
int32_t AppendText(mp4mux::CReorderFile& file, const std::string& text, SampleBlockPool* pool = nullptr) {
  SampleBlock block = AllocateSampleBlock(pool, static_cast<uint32_t>(text.size()));
  std::memcpy(block.get(), text.data(), text.size());
  // The file takes over the block here, and the caller must not touch it afterwards.
  return file.Append(std::move(block), static_cast<uint32_t>(text.size()));
}

// Blocks and reads need not line up: 11 bytes written as 6 and 5 come back as 8 and 3. No flush is
// called before reading, so blocks still held in memory have to be found too.
TEST(EngineReorderFile, AppendReadTruncateRemove) {
  ScratchDir dir;
  std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir);
  ASSERT_TRUE(file);
  EXPECT_TRUE(dir.Entries().empty()) << "the file has no name";
  const std::string first = "hello ", second = "world";
  ASSERT_EQ(AppendText(*file, first), 0);
  ASSERT_EQ(AppendText(*file, second), 0);
  uint8_t out[8];
  uint32_t got = 0;
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "hello wo");
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "rld");
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  // The end of the data is a successful read of 0 bytes, not an error.
  EXPECT_EQ(got, 0u);

  // Truncation drops the content and also takes the read position back to the start. If the
  // position stayed at 11, the next read would miss "ab".
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(AppendText(*file, "ab"), 0);
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "ab");
  // Written but not read back yet, then emptied twice in a row.
  ASSERT_EQ(AppendText(*file, "cd"), 0);
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(AppendText(*file, "e"), 0);
  ASSERT_EQ(file->Read(out, 8, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "e");
  file.reset();
  EXPECT_TRUE(dir.Entries().empty());
}

// Appends blocks of the given sizes, each of distinct bytes; returns their bytes in order.
std::vector<uint8_t> AppendBlocks(mp4mux::CReorderFile& file, const std::vector<uint32_t>& sizes) {
  std::vector<uint8_t> all;
  for (uint32_t size : sizes) {
    SampleBlock block = AllocateSampleBlock(nullptr, size);
    // The value depends on the position in the whole stream as well as in the block, so that
    // swapped or repeated blocks are likely to show in the comparison.
    for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(all.size() + i * 7 + sizes.size());
    // The bytes must be copied before the block is moved into the file on the next line.
    all.insert(all.end(), block.get(), block.get() + size);
    EXPECT_EQ(file.Append(std::move(block), size), 0);
  }
  return all;
}

std::vector<uint8_t> ReadToEnd(mp4mux::CReorderFile& file) {
  std::vector<uint8_t> all;
  std::vector<uint8_t> piece(1048576);
  // Starts at 1 only to enter the loop, which ends when a read returns 0 bytes. A failed read
  // records a test failure and leaves the loop with what was read so far.
  for (uint32_t got = 1; got != 0;) {
    if (file.Read(piece.data(), static_cast<uint32_t>(piece.size()), &got) != 0) {
      ADD_FAILURE() << "read failed";
      break;
    }
    all.insert(all.end(), piece.begin(), piece.begin() + got);
  }
  return all;
}

// Chunks of video samples with a chunk of small audio samples after each.
std::vector<uint32_t> MovieSampleSizes() {
  // The list has 40 × (10 + 25) = 1400 blocks. Video samples have 40,000 to 169,999 bytes and
  // audio samples 300 to 699, and the multipliers only spread the sizes in a repeatable way.
  std::vector<uint32_t> sizes;
  for (uint32_t chunk = 0; chunk < 40; ++chunk) {
    for (uint32_t k = 0; k < 10; ++k) sizes.push_back(40000 + (chunk * 7919 + k * 104729) % 130000);
    for (uint32_t k = 0; k < 25; ++k) sizes.push_back(300 + (chunk * 31 + k * 97) % 400);
  }
  return sizes;
}

TEST(EngineReorderFile, SmallBlocksAreGatheredIntoLargeWrites) {
  struct Case {
    const char* name;
    std::vector<uint32_t> sizes;
    // The most bytes a single write accepts. SIZE_MAX means no limit, while 100,000 forces the
    // file to carry on after partial writes.
    size_t write_limit;
  } cases[] = {
      {"video with audio between its chunks", MovieSampleSizes(), SIZE_MAX},
      {"audio alone", std::vector<uint32_t>(3000, 400), SIZE_MAX},
      {"writes that take a part of what they are given", MovieSampleSizes(), 100000},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the file, which keeps using it, so it is destroyed after the file.
    testsupport::ScriptedFileCalls calls;
    calls.write_limit = c.write_limit;
    std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir, calls);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> expected = AppendBlocks(*file, c.sizes);
    ASSERT_EQ(file->Flush(), 0);
    // Compared as one boolean, so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(ReadToEnd(*file) == expected);
    // Partial writes raise the number of calls, so the bound below does not apply to that row. For
    // audio alone it allows 1,200,000 / 1,048,576 + 3000 / 1024 + 1 = 1 + 2 + 1 = 4 writes for
    // 3000 blocks.
    if (c.write_limit != SIZE_MAX) continue;
    // One write per mebibyte, or per 1024 blocks where the blocks are small.
    EXPECT_LE(calls.write_sizes.size(), expected.size() / mp4mux::kReorderWriteSize + c.sizes.size() / 1024 + 1);
  }
}

TEST(EngineReorderFile, FailedWritesAreReported) {
  ScratchDir dir;
  testsupport::ScriptedFileCalls calls;
  calls.write_error = EIO;
  std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir, calls);
  ASSERT_TRUE(file);
  // Append succeeds although writing is broken, because four bytes are only held. The error comes
  // out at the flush, so a caller has to check that result as well.
  ASSERT_EQ(AppendText(*file, "held"), 0);
  EXPECT_EQ(file->Flush(), mp4mux::kReorderFileFailure);
  // The block that makes the held bytes large enough to write reports the failure.
  SampleBlock large = AllocateSampleBlock(nullptr, mp4mux::kReorderWriteSize);
  std::memset(large.get(), 0, mp4mux::kReorderWriteSize);
  EXPECT_EQ(file->Append(std::move(large), mp4mux::kReorderWriteSize), mp4mux::kReorderFileFailure);
}

TEST(EngineReorderFile, FailedWritesTellTheDirectoryAndReason) {
  using testsupport::CapturedMessages;
  ScratchDir dir;
  testsupport::ScriptedFileCalls calls;
  calls.write_error = ENOSPC;
  // The list is shared between tests and compared as a whole below.
  CapturedMessages().clear();
  std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir, calls, testsupport::CaptureMessage);
  ASSERT_TRUE(file);
  ASSERT_EQ(AppendText(*file, "held"), 0);
  EXPECT_EQ(file->Flush(), mp4mux::kReorderFileFailure);
  // One failure gives exactly one message, which names the directory and the system's text for
  // ENOSPC.
  EXPECT_EQ(CapturedMessages(), std::vector<std::string>{"temporary directory \"" + dir.path() +
                                                         "\": cannot write: No space left on device"});
}

// A held block goes back to its pool once it is written, or given up, and not before.
TEST(EngineReorderFile, HeldBlocksGoBackToTheirPool) {
  ScratchDir dir;
  // The pool is declared before the files that hold its blocks, so it still exists when they give
  // the blocks back.
  SampleBlockPool pool;
  for (bool write : {true, false}) {
    SCOPED_TRACE(write ? "written" : "given up by truncation");
    std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir);
    ASSERT_TRUE(file);
    // Drops the blocks kept from the round before, so that the counts below start from 0.
    pool.Clear();
    ASSERT_EQ(AppendText(*file, "hello ", &pool), 0);
    ASSERT_EQ(AppendText(*file, "world", &pool), 0);
    EXPECT_EQ(pool.KeptBlocks(), 0u) << "held blocks are still the file's";
    ASSERT_EQ(write ? file->Flush() : file->Truncate(), 0);
    // Both ways of letting go, writing and truncating, return the two blocks.
    EXPECT_EQ(pool.KeptBlocks(), 2u);
    // A block taken again from the pool and changed leaves the file's bytes alone.
    SampleBlock reused = pool.Acquire(6);
    ASSERT_TRUE(reused);
    std::memset(reused.get(), 'x', 6);
    uint8_t out[16];
    uint32_t got = 0;
    // After truncation the read still succeeds but returns no bytes, which gives the empty string.
    ASSERT_EQ(file->Read(out, sizeof out, &got), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), write ? "hello world" : "");
  }
}

// Records the ranges it is handed and answers with a chosen outcome; a range it copies is
// read from the file as the kernel would.
class RecordingSink final : public IFileRangeSink {
 public:
  FileRangeCopy AppendFromFile(int fd, uint64_t offset, uint64_t size) override {
    std::string bytes(size, '\0');
    // pread takes its own offset and does not move the position of the descriptor, so the sink
    // cannot disturb later reads by the file.
    const ssize_t n = pread(fd, bytes.data(), size, static_cast<off_t>(offset));
    // Cut to what was really read, which is nothing when pread fails.
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (outcome == FileRangeCopy::kCopied) copied += bytes;
    // The offset is noted for refused ranges too, which lets a test see that the same range is
    // offered again.
    offsets.push_back(offset);
    return outcome;
  }

  FileRangeCopy outcome = FileRangeCopy::kCopied;
  std::string copied;
  std::vector<uint64_t> offsets;
};

// Copying and reading share one position. In "hello world" the first copy takes bytes 0 to 3, two
// refused copies leave the position at 4, the read takes 4 to 7 and the last copy 8 to 10. The
// sink is therefore offered the offsets 0, 4, 4 and 8.
TEST(EngineReorderFile, CopiedAndReadPiecesFollowEachOther) {
  ScratchDir dir;
  std::unique_ptr<mp4mux::CReorderFile> file = NewReorderFile(dir);
  ASSERT_TRUE(file);
  ASSERT_EQ(AppendText(*file, "hello "), 0);
  ASSERT_EQ(AppendText(*file, "world"), 0);
  RecordingSink sink;
  // Starts as a failure, so the check below shows that CopyTo sets it.
  FileRangeCopy outcome = FileRangeCopy::kFailed;
  ASSERT_EQ(file->CopyTo(sink, 4, &outcome), 0);
  EXPECT_EQ(outcome, FileRangeCopy::kCopied);
  EXPECT_EQ(sink.copied, "hell") << "held blocks are in the file before the kernel copies from it";
  // Pieces the kernel could not take, or that ended early, are still to be read.
  for (FileRangeCopy refused : {FileRangeCopy::kUnavailable, FileRangeCopy::kSourceEnded}) {
    sink.outcome = refused;
    // A refusal is not an error: the call returns 0 and the outcome tells the caller to read the
    // piece instead.
    ASSERT_EQ(file->CopyTo(sink, 3, &outcome), 0);
    EXPECT_EQ(outcome, refused);
  }
  uint8_t out[4];
  uint32_t got = 0;
  ASSERT_EQ(file->Read(out, 4, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), "o wo");
  sink.outcome = FileRangeCopy::kCopied;
  ASSERT_EQ(file->CopyTo(sink, 3, &outcome), 0);
  EXPECT_EQ(sink.copied, "hellrld");
  EXPECT_EQ(sink.offsets, (std::vector<uint64_t>{0, 4, 4, 8}));
}

TEST(EngineReorderFile, DirectoryChoices) {
  using testsupport::CapturedMessages;
  int32_t status = 0;
  CapturedMessages().clear();
  const auto missing = Utf16("/nonexistent-dir-for-engine-tests");
  EXPECT_EQ(mp4mux::CReorderFile::Create(missing.data(), &status, testsupport::CaptureMessage), nullptr);
  EXPECT_EQ(status, mp4mux::kReorderFileFailure);
  EXPECT_EQ(CapturedMessages(), std::vector<std::string>{"temporary directory \"/nonexistent-dir-for-engine-tests\": "
                                                         "cannot create a file: No such file or directory"});
  ScratchDir dir;
  const char* old = getenv("TEMP");
  // Copied now, because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  std::string saved = old ? old : "";
  // No directory given: TEMP, shown by a TEMP that does not exist.
  setenv("TEMP", "/nonexistent-dir-for-engine-tests", 1);
  EXPECT_EQ(mp4mux::CReorderFile::Create(nullptr, &status), nullptr);
  EXPECT_EQ(status, mp4mux::kReorderFileFailure);
  setenv("TEMP", dir.path().c_str(), 1);
  {
    std::unique_ptr<mp4mux::CReorderFile> file(mp4mux::CReorderFile::Create(nullptr, &status));
    ASSERT_TRUE(file);
    EXPECT_EQ(status, 0);
  }
  // The environment belongs to the whole process, so later tests need TEMP back as it was,
  // including the case that it was not set.
  if (old) {
    setenv("TEMP", saved.c_str(), 1);
  } else {
    unsetenv("TEMP");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// Each allocation of the creation failing in turn is memory running out, never a file failure.
TEST(EngineReorderFile, AllocationFailureIsNoMemory) {
  ScratchDir dir;
  auto wide = Utf16(dir.path());
  // Fails the first allocation, then the second, and so on, until k passes the number that Create
  // makes and it succeeds. The check that k is above 1 proves that at least one failure was really
  // tried.
  for (uint64_t k = 1;; ++k) {
    // A value that is neither success nor -29, so a status that was not set is noticed.
    int32_t status = 1;
    std::unique_ptr<mp4mux::CReorderFile> file;
    {
      // The inner scope ends the failing before the checks, which may allocate memory themselves.
      testsupport::ScopedAllocationFailure fail(k);
      file.reset(mp4mux::CReorderFile::Create(wide.data(), &status));
    }
    if (file) {
      EXPECT_EQ(status, 0);
      EXPECT_GT(k, 1u);
      break;
    }
    EXPECT_EQ(status, -29) << "allocation " << k;
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// Covers each UTF-8 length from one to four bytes. The pair 0xD83D 0xDE00 joins to 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600, which takes four bytes. The single low surrogate 0xDC00 has no partner
// and becomes the replacement character U+FFFD.
TEST(EngineReorderFile, Utf16ToUtf8) {
  const uint16_t text[] = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, 0};
  auto utf8 = mp4mux::Utf16ToUtf8(text);
  EXPECT_STREQ(utf8.get(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(mp4mux::Utf16ToUtf8(nullptr), nullptr);
}

}  // namespace

/*
 * Writes through a buffered file writer and reads the finished files back to compare them byte for
 * byte. Bytes enter by request and advance, by copybytes, or as a range of another open file, and
 * whichever way is used they must land in call order. The buffer may hold bytes until finish or
 * destroy, so files are read back after one of these. Write errors may also surface only at
 * finish, which is why the tests check its result. Further tests cover the switch to numbered
 * files, long names and refused requests.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mux/streams/file_writer_stream.h"
#include "mux/streams/numbered_file_name.h"
#include "support/scripted_file_calls.h"
#include "tests/mux/streams/test_files.h"

namespace {

using streamtest::Pattern;
using streamtest::ReadFile;

class FileWriterTest : public ::testing::Test {
 protected:
  // The file calls are passed by reference, so a scripted object has to outlive the stream; the
  // tests declare it before Open and finish the stream in the same scope.
  bufstream* Open(const std::string& path, uint32_t buffer_size, FileCalls& calls = SystemFileCalls()) {
    bs_ = OpenFileWriter(path.c_str(), buffer_size, calls);
    EXPECT_NE(nullptr, bs_) << path;
    return bs_;
  }
  void TearDown() override {
    if (bs_) bs_->destroy(bs_);
  }
  // errno is left as finish set it.
  uint32_t Finish() {
    uint32_t result = bs_->finish(bs_, 0);
    // Destroying the stream may change errno, so the value is saved before and restored after;
    // FailedRangesFailFinish compares it.
    const int error = errno;
    bs_->destroy(bs_);
    errno = error;
    bs_ = nullptr;
    return result;
  }
  void Put(const std::vector<uint8_t>& bytes) {
    // The copybytes pointer is not const because readers fill through the same function; a writer
    // takes its bytes from there, hence the cast. A failed ASSERT leaves Put only, and the calling
    // test goes on.
    ASSERT_EQ(bytes.size(), bs_->copybytes(bs_, const_cast<uint8_t*>(bytes.data()), bytes.size()));
  }
  std::string Name(uint32_t size = 8192) {
    std::vector<char> name(size);
    // A refused request becomes an empty string, which LongNamesWork compares against.
    if (bs_->aux_request(bs_, 0, kWriterAuxFileName, name.data(), size) != 0) return "";
    return name.data();
  }

  streamtest::ScratchDir dir_;
  bufstream* bs_ = nullptr;
};

TEST_F(FileWriterTest, RequestGivesRoomUpToTheBufferSize) {
  std::string path = dir_.File("out.bin");
  Open(path, 16);
  EXPECT_EQ(1u, bs_->reserved_u32_a);
  EXPECT_EQ(16u, bs_->available(bs_));
  std::vector<uint8_t> data = Pattern(5 + 16);
  uint8_t* room = bs_->request(bs_, 5);
  ASSERT_NE(nullptr, room);
  std::memcpy(room, data.data(), 5);
  EXPECT_EQ(5u, bs_->advance(bs_, 5));
  // For a writer ready_bytes counts free room, not data: 16 minus the 5 bytes just written.
  EXPECT_EQ(11u, bs_->ready_bytes);
  // A request above the buffer size can never be met; the 5 bytes already gathered must survive
  // the refusal.
  EXPECT_EQ(nullptr, bs_->request(bs_, 17));
  room = bs_->request(bs_, 16);  // writes out the partial fill first
  ASSERT_NE(nullptr, room);
  std::memcpy(room, data.data() + 5, 16);
  EXPECT_EQ(16u, bs_->advance(bs_, 100));  // at most the room left
  EXPECT_EQ(0u, Finish());
  EXPECT_EQ(data, ReadFile(path));
}

TEST_F(FileWriterTest, MixedWritesKeepTheirOrder) {
  std::string path = dir_.File("out.bin");
  Open(path, 64);
  std::vector<uint8_t> data = Pattern(4000, 7);
  // Pieces below, at and above the buffer size, through both ways of writing.
  const uint32_t pieces[] = {1, 63, 64, 65, 3, 200, 64, 17, 1000, 2, 64, 128, 5};
  size_t at = 0;
  bool copy = false;
  for (uint32_t piece : pieces) {
    SCOPED_TRACE(::testing::Message() << "piece " << piece << " at " << at);
    // The two ways alternate, but request cannot give more than the 64-byte buffer. The piece of
    // 1000 falls on a request turn and is therefore copied.
    if (copy || piece > 64) {
      ASSERT_EQ(piece, bs_->copybytes(bs_, data.data() + at, piece));
    } else {
      uint8_t* room = bs_->request(bs_, piece);
      ASSERT_NE(nullptr, room);
      std::memcpy(room, data.data() + at, piece);
      ASSERT_EQ(piece, bs_->advance(bs_, piece));
    }
    at += piece;
    copy = !copy;
    uint64_t total = 0;
    ASSERT_EQ(0u, bs_->aux_request(bs_, 0, BS_AUX_CONSUMED, &total, sizeof total));
    // The total includes bytes that are still in the buffer, so it matches after each piece.
    EXPECT_EQ(at, total);
  }
  EXPECT_EQ(0u, Finish());
  // The pieces add up to 1676 bytes, so the rest of the pattern is cut off before comparing.
  data.resize(at);
  EXPECT_EQ(data, ReadFile(path));
}

// Samples of 8 KiB and more go out straight from where they lie, between gathered pieces.
TEST_F(FileWriterTest, LargePiecesKeepTheirPlaceAmongGatheredOnes) {
  std::string path = dir_.File("out.bin");
  Open(path, 65536);
  std::vector<uint8_t> data = Pattern(200000, 3);
  // The sizes sit just below and at 8 KiB and the 64 KiB buffer size. A large piece written ahead
  // of smaller ones still being gathered would change the order in the file.
  const uint32_t pieces[] = {700, 8191, 8192, 5, 9000, 65535, 1, 65536, 30000, 2};
  size_t at = 0;
  for (uint32_t piece : pieces) {
    ASSERT_EQ(piece, bs_->copybytes(bs_, data.data() + at, piece));
    at += piece;
  }
  EXPECT_EQ(0u, Finish());
  data.resize(at);
  EXPECT_EQ(data, ReadFile(path));
}

TEST_F(FileWriterTest, FullDiskIsReported) {
  std::vector<uint8_t> big = Pattern(1u << 20);
  Open("/dev/full", 262144);
  // Writes to /dev/full fail as on a full disk. 1 MiB does not fit the 256 KiB buffer, so the
  // failure shows in the copy already.
  EXPECT_EQ(0u, bs_->copybytes(bs_, big.data(), big.size()));
  EXPECT_NE(0u, Finish());
  // Bytes that only reached the buffer fail at finish.
  Open("/dev/full", 262144);
  EXPECT_EQ(1000u, bs_->copybytes(bs_, big.data(), 1000));
  EXPECT_NE(0u, Finish());
}

// A source file to append ranges of, open for reading while the test runs.
class FileRangeTest : public FileWriterTest {
 protected:
  void SetUp() override {
    streamtest::WriteFile(dir_.File("source.bin"), source_);
    source_fd_ = open(dir_.File("source.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(source_fd_, 0);
  }
  void TearDown() override {
    close(source_fd_);
    FileWriterTest::TearDown();
  }
  // The writer's answer is 0 exactly when the range was appended.
  FileRangeCopy Append(uint64_t offset, uint64_t size) {
    // The result starts as kCopied, so a refusal that left it untouched would break the comparison
    // with the answer below.
    WriterFileRange range{source_fd_, offset, size, FileRangeCopy::kCopied};
    const uint32_t answer = bs_->aux_request(bs_, 0, kWriterAuxAppendFileRange, &range, sizeof range);
    EXPECT_EQ(answer == 0, range.result == FileRangeCopy::kCopied);
    return range.result;
  }
  std::vector<uint8_t> Source(size_t offset, size_t size) const {
    return std::vector<uint8_t>(source_.begin() + offset, source_.begin() + offset + size);
  }

  const std::vector<uint8_t> source_ = Pattern(300000, 3);
  int source_fd_ = -1;
};

TEST_F(FileRangeTest, RangesLandBetweenTheOtherWrites) {
  struct Case {
    const char* name;
    // These two are the errno values with which the scripted calls refuse; 0 lets the call work.
    int copy_range_refusal;
    int send_file_refusal;
    FileRangeCopy expected;
  } cases[] = {
      {"copy_file_range", 0, 0, FileRangeCopy::kCopied},
      {"sendfile where copy_file_range refuses", EXDEV, 0, FileRangeCopy::kCopied},
      {"neither call can copy", ENOSYS, EINVAL, FileRangeCopy::kUnavailable},
  };
  const std::vector<uint8_t> head = Pattern(100, 4), middle = Pattern(50, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedFileCalls calls;
    calls.copy_range_refusal = c.copy_range_refusal;
    calls.send_file_refusal = c.send_file_refusal;
    const std::string path = dir_.File("out.bin");
    Open(path, 64, calls);
    Put(head);  // still in the buffer when the first range comes
    // The buffered bytes have to be written before the range, since the kernel copies straight
    // into the file and would otherwise put the range ahead of them.
    EXPECT_EQ(c.expected, Append(1000, 200000));
    Put(middle);
    EXPECT_EQ(c.expected, Append(5, 70));
    std::vector<uint8_t> expected = head;
    // An unavailable range adds nothing to the file or the total: 150 bytes are expected then,
    // against 200220 when both ranges are copied. The caller can still write the bytes another
    // way.
    if (c.expected == FileRangeCopy::kCopied) {
      const std::vector<uint8_t> range = Source(1000, 200000);
      expected.insert(expected.end(), range.begin(), range.end());
    }
    expected.insert(expected.end(), middle.begin(), middle.end());
    if (c.expected == FileRangeCopy::kCopied) {
      const std::vector<uint8_t> range = Source(5, 70);
      expected.insert(expected.end(), range.begin(), range.end());
    }
    uint64_t total = 0;
    ASSERT_EQ(0u, bs_->aux_request(bs_, 0, BS_AUX_CONSUMED, &total, sizeof total));
    EXPECT_EQ(expected.size(), total);
    EXPECT_EQ(0u, Finish()) << "a range the kernel cannot copy is no failure";
    EXPECT_EQ(expected, ReadFile(path));
    // A refused call is tried once; the call that works takes both ranges.
    if (c.copy_range_refusal == 0) {
      // At least two rather than exactly two, because one call may copy less than it was asked
      // for.
      EXPECT_GE(calls.copy_range_calls, 2);
      EXPECT_EQ(0, calls.send_file_calls);
    } else {
      // The second range does not try the refused call again, so the writer has to remember the
      // refusal while the file is open.
      EXPECT_EQ(1, calls.copy_range_calls);
      if (c.send_file_refusal == 0) {
        EXPECT_GE(calls.send_file_calls, 2);
      } else {
        EXPECT_EQ(1, calls.send_file_calls);
      }
    }
  }
}

TEST_F(FileRangeTest, FailedRangesFailFinish) {
  struct Case {
    const char* name;
    // The first case stops after 100000 of 200000 bytes. In the second the limit is out of reach,
    // but from offset 250000 the source of 300000 bytes has only 50000 left.
    uint64_t copy_limit;
    uint64_t offset;
    FileRangeCopy expected;
    int error;  // errno after finish
  } cases[] = {
      {"disk full in the middle of the range", 100000, 0, FileRangeCopy::kFailed, ENOSPC},
      {"source shorter than the range", UINT64_MAX, 250000, FileRangeCopy::kSourceEnded, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedFileCalls calls;
    calls.copy_limit = c.copy_limit;
    Open(dir_.File("out.bin"), 64, calls);
    EXPECT_EQ(c.expected, Append(c.offset, 200000));
    EXPECT_NE(0u, Finish());
    EXPECT_EQ(c.error, errno);
  }
  Open(dir_.File("out.bin"), 64);
  WriterFileRange range{source_fd_, 0, 10, FileRangeCopy::kCopied};
  // The size must match the structure: one byte less is refused, and so is a null pointer with the
  // right size. Neither counts as a write error, so finish still succeeds.
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, kWriterAuxAppendFileRange, &range, sizeof range - 1));
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, kWriterAuxAppendFileRange, nullptr, sizeof range));
  EXPECT_EQ(0u, Finish()) << "a refused request writes nothing";
}

TEST_F(FileWriterTest, DestroyWithoutFinishKeepsTheBufferedBytes) {
  std::string path = dir_.File("out.bin");
  Open(path, 64);
  Put(Pattern(10, 6));
  // The 10 bytes fit the 64-byte buffer, so it is destroy that has to write them out.
  bs_->destroy(bs_);
  bs_ = nullptr;
  EXPECT_EQ(Pattern(10, 6), ReadFile(path));
}

TEST(NumberedFileNameTest, NumberGoesBeforeTheExtension) {
  struct Case {
    const char* first;
    uint32_t number;
    const char* expect;
  };
  // The number is padded to three digits and grows beyond that when needed. Only the last dot
  // starts the extension, and a dot in a directory name does not count, so "dir.v1/clip" gets its
  // number at the end.
  const Case cases[] = {
      {"clip.mp4", 1, "clip001.mp4"},      {"out", 1, "out001"},
      {"clip.mp4", 999, "clip999.mp4"},    {"clip.mp4", 1000, "clip1000.mp4"},
      {"a.b.mp4", 12, "a.b012.mp4"},       {"dir.v1/clip", 1, "dir.v1/clip001"},
      {"clip.mp4", 4294967295u, "clip4294967295.mp4"},
  };
  for (const Case& c : cases) {
    auto name = NumberedFileName(c.first, c.number);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ(c.expect, name.get());
  }
}

TEST_F(FileWriterTest, StartNextFileContinuesInNumberedFiles) {
  std::string first = dir_.File("clip.mp4");
  Open(first, 32);
  std::vector<uint8_t> a = Pattern(50, 1), b = Pattern(10, 2);
  Put(a);
  // Part of the 50 bytes may still be in the 32-byte buffer; they belong to the first file and
  // must be written there before the switch.
  ASSERT_EQ(0u, bs_->start_next_file(bs_));
  Put(b);
  uint32_t counter = 0;
  uint64_t total = 0;
  ASSERT_EQ(0u, bs_->aux_request(bs_, 0, kWriterAuxFileCounter, &counter, sizeof counter));
  ASSERT_EQ(0u, bs_->aux_request(bs_, 0, BS_AUX_CONSUMED, &total, sizeof total));
  EXPECT_EQ(1u, counter);
  // The total starts again with each file: 10 here, not 60.
  EXPECT_EQ(b.size(), total);
  EXPECT_EQ(dir_.File("clip001.mp4"), Name());
  // Through the request as well; numbers grow past three digits.
  for (uint32_t i = 2; i <= 1000; ++i) ASSERT_EQ(0u, bs_->aux_request(bs_, 0, kWriterAuxNextFile, nullptr, 0));
  // The direct call made number 1 and the loop made 2 to 1000, so both ways share one counter.
  EXPECT_EQ(dir_.File("clip1000.mp4"), Name());
  EXPECT_EQ(0u, Finish());
  EXPECT_EQ(a, ReadFile(first));
  EXPECT_EQ(b, ReadFile(dir_.File("clip001.mp4")));
  EXPECT_EQ(0u, streamtest::FileSize(dir_.File("clip999.mp4")));
}

TEST_F(FileWriterTest, LongNamesWork) {
  std::string first = dir_.LongPath(3000, "clip.mp4");
  ASSERT_EQ(3000u, first.size());
  Open(first, 32);
  EXPECT_EQ(first, Name());
  // The name has 3000 characters and needs one more byte for its terminating zero, so 3001 is the
  // smallest size that works.
  EXPECT_EQ("", Name(3000));  // the buffer must exceed the name's length
  EXPECT_EQ(first, Name(3001));
  Put(Pattern(40, 3));
  ASSERT_EQ(0u, bs_->start_next_file(bs_));
  Put(Pattern(40, 4));
  // Cutting the 4 characters of ".mp4" and adding the numbered ending gives a path of 3003
  // characters.
  std::string next = first.substr(0, first.size() - 4) + "001.mp4";
  EXPECT_EQ(next, Name());
  EXPECT_EQ(0u, Finish());
  EXPECT_EQ(Pattern(40, 3), ReadFile(first));
  EXPECT_EQ(Pattern(40, 4), ReadFile(next));
}

TEST_F(FileWriterTest, AuxRejectsWhatItDoesNotKnow) {
  Open(dir_.File("out.bin"), 16);
  uint32_t small = 0;
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, BS_AUX_CONSUMED, &small, sizeof small));
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, kWriterAuxFileName, nullptr, 100));
  EXPECT_EQ(0u, bs_->aux_request(bs_, 0, kWriterAuxFlush, nullptr, 0));
  // The navigation index is not built: its requests are unknown.
  for (uint32_t id : {0x000F1000u, 0x000F2000u, 0x000F8000u, 0x000E0101u, 0x12345678u}) {
    // A valid pointer and size are passed, so the refusal comes from the id alone.
    EXPECT_NE(0u, bs_->aux_request(bs_, 0, id, &small, sizeof small)) << std::hex << id;
  }
}

TEST_F(FileWriterTest, OpenFailsCleanly) {
  EXPECT_EQ(nullptr, OpenFileWriter(dir_.File("no/such/dir").c_str(), 16));
  EXPECT_EQ(nullptr, OpenFileWriter(nullptr, 16));
  std::string path = dir_.File("out.bin");
  EXPECT_EQ(nullptr, OpenFileWriter(path.c_str(), 0));
  streamtest::ExpectOpenSurvivesAllocationFailures([&] { return OpenFileWriter(path.c_str(), 16); });
}

TEST_F(FileWriterTest, FailedNextFileIsReported) {
  std::string first = dir_.File("clip.mp4");
  // A directory takes the name of the next file, so opening that name for writing fails.
  ASSERT_EQ(0, mkdir(dir_.File("clip001.mp4").c_str(), 0700));  // cannot be opened as a file
  Open(first, 16);
  Put(Pattern(20));
  EXPECT_NE(0u, bs_->start_next_file(bs_));
  std::vector<uint8_t> more = Pattern(100);
  // After the failed switch no file is there to take bytes: copies return 0, requests give null
  // and finish reports the failure. The first file still keeps its 20 bytes.
  EXPECT_EQ(0u, bs_->copybytes(bs_, more.data(), more.size()));
  EXPECT_EQ(nullptr, bs_->request(bs_, 16));
  EXPECT_NE(0u, Finish());
  EXPECT_EQ(Pattern(20), ReadFile(first));
}

}  // namespace

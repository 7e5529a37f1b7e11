/*
 * Drives a file reader through the function pointers of its bufstream and compares what comes out
 * with the bytes written to the file. A request exposes unread bytes without consuming them,
 * advance consumes buffered bytes, copybytes copies and consumes, and aux_request answers
 * questions about size and position. The fixture keeps the file's content in data_ as the
 * reference and the open stream in bs_. Further tests cover a pipe, 64-bit counts, swapped byte
 * order, failed opens and a finished stream.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mux/streams/file_reader_stream.h"
#include "tests/mux/streams/test_files.h"

namespace {

using streamtest::Pattern;

// The value starts with all bits set, so a request that reports success without storing an answer
// cannot pass for 0.
uint64_t AuxU64(bufstream* bs, uint32_t id) {
  uint64_t value = ~0ull;
  EXPECT_EQ(0u, bs->aux_request(bs, 0, id, &value, sizeof value));
  return value;
}

class FileReaderTest : public ::testing::Test {
 protected:
  // A file of `size` pattern bytes, opened with a buffer of buffer_size.
  bufstream* Open(size_t size, uint32_t buffer_size, bool swap = false) {
    data_ = Pattern(size);
    streamtest::WriteFile(dir_.File("in.bin"), data_);
    bs_ = OpenFileReader(dir_.File("in.bin").c_str(), buffer_size, swap);
    EXPECT_NE(nullptr, bs_);
    return bs_;
  }
  void TearDown() override {
    // A test that destroys its stream itself must set bs_ to null, or it would be destroyed a
    // second time here.
    if (bs_) bs_->destroy(bs_);
  }
  // Offset in data_ that p points at, or -1 for null.
  long OffsetOf(const uint8_t* p, uint32_t n, uint64_t expected_offset) {
    // The null check comes first because a refused request may lie past the end of data_, for
    // example 1 byte at offset 40 of 40. The offset is not searched for: a mismatch fails the
    // memcmp check, and expected_offset is returned all the same.
    if (!p) return -1;
    EXPECT_EQ(0, std::memcmp(p, data_.data() + expected_offset, n));
    return static_cast<long>(expected_offset);
  }

  streamtest::ScratchDir dir_;
  std::vector<uint8_t> data_;
  bufstream* bs_ = nullptr;
};

TEST_F(FileReaderTest, RequestServesBufferedRefilledOrNothing) {
  // 40-byte file through a 16-byte buffer. Each step advances, then requests.
  struct Step {
    const char* what;
    uint32_t advance;
    uint32_t request;
    bool served;
  };
  // Positions run 0, 0, 0, 12, 12, 28, 28, 40. At 12 only 4 of the 16 buffered bytes remain, so a
  // request for 8 has to keep those and read more behind them. At 28 there are 12 bytes left in
  // the file, so 16 is refused but 12 is served.
  const Step steps[] = {
      {"inside the first fill", 0, 8, true},
      {"the whole buffer", 0, 16, true},
      {"above the buffer size", 0, 17, false},
      {"across the buffered end", 12, 8, true},
      {"the whole buffer again", 0, 16, true},
      {"more than is left near the end", 16, 16, false},
      {"what is left", 0, 12, true},
      {"one byte past the end", 12, 1, false},
  };
  Open(40, 16);
  uint64_t position = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The position adds up what advance returns, not what was asked, so a short advance would show
    // in the checks below.
    position += bs_->advance(bs_, step.advance);
    uint8_t* p = bs_->request(bs_, step.request);
    EXPECT_EQ(step.served ? static_cast<long>(position) : -1, OffsetOf(p, step.request, position));
    // Consumed counts advanced bytes only; what a refill has read ahead into the buffer is not
    // included.
    EXPECT_EQ(position, AuxU64(bs_, BS_AUX_CONSUMED));
  }
  EXPECT_EQ(40u, position);
}

TEST_F(FileReaderTest, AdvanceStopsAtTheBufferedBytes) {
  Open(40, 16);
  // Asking for 4 bytes fills the whole buffer, which is why 16 are ready.
  ASSERT_NE(nullptr, bs_->request(bs_, 4));
  EXPECT_EQ(16u, bs_->ready_bytes);
  EXPECT_EQ(16u, bs_->advance(bs_, 1000));
  EXPECT_EQ(0u, bs_->ready_bytes);
  EXPECT_EQ(16u, AuxU64(bs_, BS_AUX_CONSUMED));
  // An advance does not read from the file; the request that follows does the refill and continues
  // at offset 16.
  EXPECT_EQ(0u, bs_->advance(bs_, 1));
  EXPECT_EQ(16, OffsetOf(bs_->request(bs_, 16), 16, 16));
}

TEST_F(FileReaderTest, CopybytesTakesBufferedBytesFirst) {
  struct Case {
    const char* what;
    uint32_t buffered_request;  // request made first (0: none)
    uint32_t skipped;           // advanced before copying
    uint32_t copy;
    uint32_t expect;
  };
  // With 8 requested, 16 bytes are buffered, and skipping 4 leaves 12. A copy of 30 takes those 12
  // and 18 more from the file, a copy of 10 stays within the buffer, and a copy of 100 ends after
  // the remaining 36.
  const Case cases[] = {
      {"nothing buffered", 0, 0, 30, 30},
      {"part buffered", 8, 4, 30, 30},
      {"all buffered", 8, 4, 10, 10},
      {"beyond the end", 8, 4, 100, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(40, 16);
    if (c.buffered_request) {
      ASSERT_NE(nullptr, bs_->request(bs_, c.buffered_request));
    }
    bs_->advance(bs_, c.skipped);
    std::vector<uint8_t> out(c.copy);
    ASSERT_EQ(c.expect, bs_->copybytes(bs_, out.data(), c.copy));
    EXPECT_EQ(0, std::memcmp(out.data(), data_.data() + c.skipped, c.expect));
    EXPECT_EQ(c.skipped + c.expect, AuxU64(bs_, BS_AUX_CONSUMED));
    uint64_t next = c.skipped + c.expect;
    // The request after the copy shows that buffer and file position still agree: the next byte is
    // at 30, 34 or 14, and at 40 there is none.
    EXPECT_EQ(next < 40 ? long(next) : -1, OffsetOf(bs_->request(bs_, 1), 1, next));
    bs_->destroy(bs_);
    bs_ = nullptr;
  }
}

TEST_F(FileReaderTest, AuxAnswersSizeAndConsumedAndRejectsTheRest) {
  Open(40, 16);
  EXPECT_EQ(40u, AuxU64(bs_, BS_AUX_TOTAL_SIZE));
  EXPECT_EQ(0u, AuxU64(bs_, BS_AUX_CONSUMED));
  uint32_t small = 0;
  // The answer is 64 bits wide, so a 4-byte destination must be refused.
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, BS_AUX_TOTAL_SIZE, &small, sizeof small));
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, BS_AUX_CONSUMED, nullptr, 8));
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, 0x000F1000u, nullptr, 0));
  EXPECT_EQ(nullptr, bs_->start_next_file);
  EXPECT_EQ(16u, bs_->available(bs_));
  EXPECT_EQ(0u, bs_->reserved_u32_a);
}

// A pipe has no size to tell (its file system size is 0); its bytes are served to its end.
TEST_F(FileReaderTest, PipeRefusesItsSizeAndServesEveryByte) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  data_ = Pattern(40);
  ASSERT_EQ(40, write(ends[1], data_.data(), 40));
  // With the last write end closed, the reader meets the end of the data after 40 bytes instead of
  // waiting for more.
  close(ends[1]);
  bs_ = OpenFileReader(("/dev/fd/" + std::to_string(ends[0])).c_str(), 16, false);
  close(ends[0]);
  ASSERT_NE(nullptr, bs_);
  uint64_t size = 0;
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, BS_AUX_TOTAL_SIZE, &size, sizeof size));
  for (uint64_t at : {0u, 16u}) {
    EXPECT_EQ(long(at), OffsetOf(bs_->request(bs_, 16), 16, at));
    bs_->advance(bs_, 16);
  }
  // After 32 bytes 8 are left: a request for 16 is refused without losing them, and the request
  // for 8 then gets them.
  EXPECT_EQ(nullptr, bs_->request(bs_, 16));
  EXPECT_EQ(32, OffsetOf(bs_->request(bs_, 8), 8, 32));
  bs_->advance(bs_, 8);
  EXPECT_EQ(nullptr, bs_->request(bs_, 1));
  EXPECT_EQ(40u, AuxU64(bs_, BS_AUX_CONSUMED));
}

TEST_F(FileReaderTest, SizeAndConsumedAreSixtyFourBit) {
  // A sparse file above 4 GiB costs no disk space.
  const uint64_t size = streamtest::k4GiB + 4097;
  std::string path = dir_.File("big.bin");
  streamtest::WriteFile(path, {});
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(size)));
  bs_ = OpenFileReader(path.c_str(), 65536, false);
  ASSERT_NE(nullptr, bs_);
  EXPECT_EQ(size, AuxU64(bs_, BS_AUX_TOTAL_SIZE));
  bs_->destroy(bs_);

  // Consuming more than 4 GiB, fast: /dev/zero never ends.
  bs_ = OpenFileReader("/dev/zero", 65536, false);
  ASSERT_NE(nullptr, bs_);
  // Chunks of 1 MiB reach 4 GiB exactly after 4096 full copies, so the 4097 bytes advanced below
  // make the total equal to size.
  std::vector<uint8_t> chunk(1u << 20);
  uint64_t consumed = 0;
  while (consumed < streamtest::k4GiB) consumed += bs_->copybytes(bs_, chunk.data(), chunk.size());
  // Advance consumes buffered bytes only, so the buffer has to be filled before 4097 can be
  // skipped.
  ASSERT_NE(nullptr, bs_->request(bs_, 65536));
  consumed += bs_->advance(bs_, 4097);
  EXPECT_EQ(size, consumed);
  EXPECT_EQ(size, AuxU64(bs_, BS_AUX_CONSUMED));
}

// The bytes with those of every 16-bit word exchanged; a final odd byte stays.
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes) {
  // Writing the bound as i + 1 avoids an underflow for an empty vector and leaves an odd last byte
  // alone.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

TEST_F(FileReaderTest, SwapModeDeliversSwappedWordsInAnyPieces) {
  // Swapping switched on at open, or by request after `plain` bytes were consumed from a
  // buffer of 7 bytes: the unconsumed rest of the buffer (none, 5 or 4 bytes) swaps as well.
  struct Switch {
    const char* what;
    bool at_open;
    uint32_t plain;
  };
  const Switch switches[] = {{"at open", true, 0}, {"by request first", false, 0},
                             {"by request, odd rest buffered", false, 2},
                             {"by request, even rest buffered", false, 3}};
  for (const Switch& s : switches) {
    for (bool copy : {false, true}) {
      // Odd pieces and a 7-byte buffer cut through the 16-bit words, so a word's two bytes often
      // fall into different calls or fills.
      for (uint32_t piece : {1u, 3u, 5u}) {
        SCOPED_TRACE(::testing::Message() << s.what << ", piece " << piece << (copy ? " copybytes" : " request"));
        Open(1001, 7, s.at_open);
        std::vector<uint8_t> got;
        if (s.plain) {
          uint8_t* p = bs_->request(bs_, s.plain);
          ASSERT_NE(nullptr, p);
          got.assign(p, p + s.plain);
          bs_->advance(bs_, s.plain);
        }
        if (!s.at_open) {
          ASSERT_EQ(0u, bs_->aux_request(bs_, 0, kReaderAuxSwap, nullptr, 0));
        }
        for (;;) {
          std::vector<uint8_t> out(piece);
          uint32_t n = piece;
          if (copy) {
            n = bs_->copybytes(bs_, out.data(), piece);
          } else if (uint8_t* p = bs_->request(bs_, piece)) {
            std::memcpy(out.data(), p, piece);
            bs_->advance(bs_, piece);
          } else {
            // A request for more than is left gives null, so copybytes fetches the rest: 1001
            // bytes in pieces of 5 leave 1.
            n = bs_->copybytes(bs_, out.data(), piece);  // the short tail
          }
          got.insert(got.end(), out.begin(), out.begin() + n);
          // A short count marks the end. If the pieces divide the data evenly, one more round
          // returns 0 and stops the loop.
          if (n < piece) break;
        }
        std::vector<uint8_t> expect(data_.begin(), data_.begin() + s.plain);
        // Words are paired from the point of the switch, not from the start of the file: after 3
        // plain bytes, offsets 3 and 4 change places.
        std::vector<uint8_t> rest = Swapped({data_.begin() + s.plain, data_.end()});
        expect.insert(expect.end(), rest.begin(), rest.end());
        EXPECT_EQ(expect, got);
        bs_->destroy(bs_);
        bs_ = nullptr;
      }
    }
  }
}

TEST_F(FileReaderTest, OpenFailsCleanly) {
  EXPECT_EQ(nullptr, OpenFileReader(dir_.File("missing").c_str(), 16, false));
  EXPECT_EQ(nullptr, OpenFileReader(nullptr, 16, false));
  EXPECT_EQ(nullptr, OpenFileReader(dir_.path().c_str(), 16, false));  // a directory
  // The file exists here, so the zero buffer size is the reason for the refusal below.
  streamtest::WriteFile(dir_.File("in.bin"), Pattern(10));
  std::string path = dir_.File("in.bin");
  EXPECT_EQ(nullptr, OpenFileReader(path.c_str(), 0, false));
  streamtest::ExpectOpenSurvivesAllocationFailures([&] { return OpenFileReader(path.c_str(), 16, false); });
}

TEST_F(FileReaderTest, FinishedStreamAnswersNothing) {
  Open(40, 16);
  EXPECT_EQ(0u, bs_->finish(bs_, 0));
  // Finish drops the state but leaves the bufstream itself usable: its functions can still be
  // called, and TearDown still destroys it.
  EXPECT_EQ(nullptr, bs_->state);
  EXPECT_EQ(nullptr, bs_->request(bs_, 1));
  uint8_t b;
  EXPECT_EQ(0u, bs_->copybytes(bs_, &b, 1));
  EXPECT_NE(0u, bs_->aux_request(bs_, 0, BS_AUX_TOTAL_SIZE, &b, 8));
}

}  // namespace

/*
 * Tests the stream that passes appended bytes to the one below it and handles writes at an offset
 * and a relocation of the file's tail. Over a file writer, both are held back and applied to the
 * named file at finish, so the writer must be finished first and its bytes be on disk. Over a host
 * stream they are passed on at once, and the host's answer comes back. The file tests compare the
 * bytes of the finished file; the host tests look at what a recording stream received.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mux/streams/box_output_stream.h"
#include "mux/streams/file_writer_stream.h"
#include "support/alloc_fail.h"
#include "support/memory_bufstream.h"
#include "tests/mux/streams/test_files.h"

namespace {

using streamtest::k4GiB;
using streamtest::Pattern;
using streamtest::ReadFile;

// Returns the stream's answer, 0 for accepted. Callers often pass a temporary vector that is gone
// before finish, so a stream that delays the write has to copy the bytes.
uint32_t WriteAt(bufstream* bs, uint64_t offset, const std::vector<uint8_t>& bytes) {
  bs_write_at_request request{offset, bytes.data(), static_cast<uint32_t>(bytes.size())};
  return bs->aux_request(bs, 0, BS_AUX_WRITE_AT, &request, sizeof request);
}

// The size can be overridden so that a test can claim a wrong one. The const is cast away only
// because the request takes a plain pointer.
uint32_t Relocate(bufstream* bs, const bs_relocation_block& block, uint32_t size = sizeof(bs_relocation_block)) {
  return bs->aux_request(bs, 0, BS_AUX_RELOCATE, const_cast<bs_relocation_block*>(&block), size);
}

// A box-output stream over a file writer, used the way the muxer uses it: boxes appended,
// the writer finished first, then the box-output stream.
class BoxOutputFileTest : public ::testing::Test {
 protected:
  // Tests call this repeatedly in loops, which works because FinishBox has destroyed both streams
  // and cleared their pointers by then.
  void Open(const std::string& path) {
    path_ = path;
    writer_ = OpenFileWriter(path.c_str(), 4096);
    ASSERT_NE(nullptr, writer_);
    box_ = WrapOutputFile(writer_);
    ASSERT_NE(nullptr, box_);
  }
  void Append(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(bytes.size(), box_->copybytes(box_, const_cast<uint8_t*>(bytes.data()), bytes.size()));
  }
  // Brings the appended bytes to disk and ends the writer while the box stream above it lives on.
  // After this the box stream gets only write and relocation requests and its finish, no more
  // bytes.
  void FinishWriter() {
    ASSERT_EQ(0u, writer_->finish(writer_, 0));
    writer_->destroy(writer_);
    writer_ = nullptr;
  }
  // Finishes the writer first if the test has not, because the held requests are applied to the
  // file and need it complete. The result tells whether all of them could be carried out; a
  // non-zero `abort` drops them.
  uint32_t FinishBox(int32_t abort = 0) {
    if (writer_) FinishWriter();
    uint32_t result = box_->finish(box_, abort);
    box_->destroy(box_);
    box_ = nullptr;
    return result;
  }
  // Matters when a failed assertion leaves a test early; after FinishBox both pointers are null.
  void TearDown() override {
    if (writer_) writer_->destroy(writer_);
    if (box_) box_->destroy(box_);
  }

  streamtest::ScratchDir dir_;
  std::string path_;
  bufstream* writer_ = nullptr;
  bufstream* box_ = nullptr;
};

TEST_F(BoxOutputFileTest, AppendsThroughTheWriter) {
  Open(dir_.File("out.mp4"));
  // The room offered is the writer's own buffer of 4096 bytes, seen through the wrapper.
  EXPECT_EQ(4096u, box_->available(box_));
  uint8_t* room = box_->request(box_, 10);
  ASSERT_NE(nullptr, room);
  std::memset(room, 'x', 10);
  EXPECT_EQ(10u, box_->advance(box_, 10));
  // 4096 - 10: the wrapper has to keep its own count in step with the writer's after each advance.
  EXPECT_EQ(4086u, box_->ready_bytes);
  // More than the 4086 bytes left, so this copy has to get past a full buffer.
  Append(Pattern(5000));
  uint64_t total = 0;
  EXPECT_EQ(0u, box_->aux_request(box_, 0, BS_AUX_CONSUMED, &total, sizeof total));  // the writer's answer
  EXPECT_EQ(5010u, total);
  EXPECT_NE(0u, box_->aux_request(box_, 0, 0x000F1000u, nullptr, 0));  // and its refusal
  EXPECT_EQ(0u, FinishBox());
  std::vector<uint8_t> expect(10, 'x');
  std::vector<uint8_t> tail = Pattern(5000);
  expect.insert(expect.end(), tail.begin(), tail.end());
  EXPECT_EQ(expect, ReadFile(path_));
}

TEST_F(BoxOutputFileTest, WritesAtOffsetsLandInOrderOnlyAtFinish) {
  for (int32_t abort : {0, 1}) {
    SCOPED_TRACE(abort ? "aborted" : "finished");
    Open(dir_.File("out.mp4"));
    std::vector<uint8_t> file = Pattern(100);
    Append(file);
    EXPECT_EQ(0u, WriteAt(box_, 10, {'A', 'A', 'A', 'A'}));
    // Overlaps the last two of the four bytes written at 10, so 10 to 13 end up as AABB; applied
    // in the other order they would be AAAA.
    EXPECT_EQ(0u, WriteAt(box_, 12, {'B', 'B'}));  // received later, so it wins
    // Covers bytes 96 to 99 and so ends exactly at the end of the 100-byte file, which is still
    // allowed.
    EXPECT_EQ(0u, WriteAt(box_, 96, {'C', 'C', 'C', 'C'}));
    FinishWriter();
    // The writer is done and the file is still as appended, so the three writes are only being
    // held.
    EXPECT_EQ(file, ReadFile(path_));
    EXPECT_EQ(0u, FinishBox(abort));
    if (!abort) {
      std::memcpy(&file[10], "AABB", 4);
      std::memcpy(&file[96], "CCCC", 4);
    }
    EXPECT_EQ(file, ReadFile(path_));
  }
}

TEST_F(BoxOutputFileTest, WritesAboveFourGiB) {
  Open(dir_.File("big.mp4"));
  Append(Pattern(16));
  FinishWriter();
  // Enlarges the file without writing its content, so offsets beyond 32 bits can be tested with
  // little disk space.
  ASSERT_EQ(0, truncate(path_.c_str(), static_cast<off_t>(k4GiB + 4096)));  // sparse
  std::vector<uint8_t> patch = Pattern(8, 9);
  // Cut to 32 bits this offset would be 7, which lies within the 16 bytes at the start.
  EXPECT_EQ(0u, WriteAt(box_, k4GiB + 7, patch));
  EXPECT_EQ(0u, WriteAt(box_, 3, {0xEE}));
  EXPECT_EQ(0u, FinishBox());
  EXPECT_EQ(patch, streamtest::ReadAt(path_, k4GiB + 7, 8));
  EXPECT_EQ(std::vector<uint8_t>{0xEE}, streamtest::ReadAt(path_, 3, 1));
  std::vector<uint8_t> low = Pattern(16);  // untouched: the write did not wrap to offset 7
  // Bytes 7 to 14, the eight that a wrapped write would have hit; the changed byte at 3 lies
  // outside them.
  EXPECT_EQ(std::vector<uint8_t>(low.begin() + 7, low.end() - 1), streamtest::ReadAt(path_, 7, 8));
}

TEST_F(BoxOutputFileTest, LostWritesAreReported) {
  struct Case {
    const char* what;
    bool remove_file;
    uint64_t offset;
    size_t size;
  };
  // 98 + 4 = 102 is past the 100 bytes of the file. Held writes may only replace existing bytes:
  // they must not make the file longer or create it anew after it was removed.
  const Case cases[] = {
      {"file removed before finish", true, 0, 4},
      {"write past the end", false, 98, 4},
      {"write far past the end", false, k4GiB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(dir_.File("out.mp4"));
    Append(Pattern(100));
    // Accepted at this point, since the file is not looked at before finish; only the result of
    // finish can tell the caller about the loss.
    EXPECT_EQ(0u, WriteAt(box_, c.offset, Pattern(c.size, 5)));
    FinishWriter();
    if (c.remove_file) {
      ASSERT_EQ(0, unlink(path_.c_str()));
    }
    EXPECT_NE(0u, FinishBox());
    EXPECT_EQ(c.remove_file ? std::vector<uint8_t>{} : Pattern(100), ReadFile(path_));
  }
}

TEST_F(BoxOutputFileTest, BadWriteRequestsAreRefused) {
  Open(dir_.File("out.mp4"));
  // In turn: a size without data, an end that overflows 64 bits, a request structure given as too
  // short, and no structure at all.
  bs_write_at_request request{0, nullptr, 4};
  EXPECT_NE(0u, box_->aux_request(box_, 0, BS_AUX_WRITE_AT, &request, sizeof request));
  uint8_t byte = 1;
  request = {UINT64_MAX, &byte, 1};
  EXPECT_NE(0u, box_->aux_request(box_, 0, BS_AUX_WRITE_AT, &request, sizeof request));
  request = {0, &byte, 1};
  EXPECT_NE(0u, box_->aux_request(box_, 0, BS_AUX_WRITE_AT, &request, 16));
  EXPECT_NE(0u, box_->aux_request(box_, 0, BS_AUX_WRITE_AT, nullptr, sizeof request));
  std::vector<uint8_t> bytes{1, 2, 3};
  for (uint64_t k : {1, 2}) {  // the copy of the bytes, then the list entry
    testsupport::ScopedAllocationFailure fail(k);
    EXPECT_NE(0u, WriteAt(box_, 0, bytes)) << "allocation " << k;
  }
  // Finish succeeds because a refused request leaves nothing in the list; a held write at
  // UINT64_MAX could not have been carried out.
  EXPECT_EQ(0u, FinishBox());
}

TEST_F(BoxOutputFileTest, LongPathWorks) {
  // The file is opened again by name at finish, so the wrapper has to keep the path in full; a
  // shortened one would lose the write.
  Open(dir_.LongPath(3000, "out.mp4"));
  ASSERT_EQ(3000u, path_.size());
  Append(Pattern(50));
  EXPECT_EQ(0u, WriteAt(box_, 1, {0, 0}));
  EXPECT_EQ(0u, FinishBox());
  std::vector<uint8_t> expect = Pattern(50);
  expect[1] = expect[2] = 0;
  EXPECT_EQ(expect, ReadFile(path_));
}

// The file after relocation: leading part, entry 1, then what lay between.
std::vector<uint8_t> Relocated(const std::vector<uint8_t>& file, const bs_relocation_block& b) {
  // For Block(8, 100, 5000) the result is bytes 0 to 7, then 108 to 5107, then 8 to 107. The
  // expected file is built in memory, independent of how the stream moves the data.
  const auto& e0 = b.entries[0];
  const auto& e1 = b.entries[1];
  std::vector<uint8_t> out(file.begin(), file.begin() + e0.size);
  out.insert(out.end(), file.begin() + e1.offset, file.begin() + e1.offset + e1.size);
  out.insert(out.end(), file.begin() + b.entries[2].offset, file.begin() + e1.offset);
  out.insert(out.end(), file.begin() + e1.offset + e1.size, file.end());
  return out;
}

// Each entry starts with offset and size. The middle part comes last although it lies before the
// tail: Block(24, 3000, 2095) gives 0/24, 3024/2095 and 24/3000.
bs_relocation_block Block(uint64_t head, uint64_t middle, uint64_t tail) {
  return bs_relocation_block{{{0, head, 0}, {head + middle, tail, 0}, {head, middle, 0}}};
}

TEST_F(BoxOutputFileTest, RelocationBringsTheTailForward) {
  struct Case {
    const char* what;
    uint64_t head, middle, tail;
  };
  // The first three differ by one byte in the size of the whole file: 24 + 3000 + 2095 = 5119,
  // then 5120 and 5121. The others make the moved part long, make it shorter than what comes
  // forward, or leave it empty, in which case the file must stay as it was.
  const Case cases[] = {
      {"just below 5120 bytes", 24, 3000, 2095},
      {"exactly 5120 bytes", 24, 3000, 2096},
      {"just above 5120 bytes", 24, 3000, 2097},
      {"moved part of several pieces", 32, 2600000, 70000},
      {"tail larger than the moved part", 8, 100, 5000},
      {"nothing between", 8, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(dir_.File("out.mp4"));
    std::vector<uint8_t> file = Pattern(c.head + c.middle + c.tail, 11);
    Append(file);
    bs_relocation_block block = Block(c.head, c.middle, c.tail);
    // Sent while the writer is still open and may hold bytes, so the move has to wait for finish.
    EXPECT_EQ(0u, Relocate(box_, block));
    EXPECT_EQ(0u, FinishBox());
    EXPECT_EQ(Relocated(file, block), ReadFile(path_));
  }
}

TEST_F(BoxOutputFileTest, RelocationAboveFourGiB) {
  Open(dir_.File("big.mp4"));
  Append(Pattern(64, 1));
  FinishWriter();
  // A sparse leading part of more than 4 GiB, then 3000 bytes that move back and 2500 that
  // come forward.
  const uint64_t head = k4GiB + 100;
  std::vector<uint8_t> middle = Pattern(3000, 2), tail = Pattern(2500, 3);
  // Written past the streams, straight into the file, which works only because the writer is
  // finished. The gap before it stays sparse.
  streamtest::WriteAtOffset(path_, head, middle);
  streamtest::WriteAtOffset(path_, head + middle.size(), tail);
  EXPECT_EQ(0u, Relocate(box_, Block(head, middle.size(), tail.size())));
  EXPECT_EQ(0u, FinishBox());
  // 3000 + 2500 bytes after the leading part: the two parts swap places and the file keeps its
  // length.
  EXPECT_EQ(head + 5500, streamtest::FileSize(path_));
  EXPECT_EQ(tail, streamtest::ReadAt(path_, head, tail.size()));
  EXPECT_EQ(middle, streamtest::ReadAt(path_, head + tail.size(), middle.size()));
  EXPECT_EQ(Pattern(64, 1), streamtest::ReadAt(path_, 0, 64));
}

TEST_F(BoxOutputFileTest, BadRelocationChangesNothing) {
  const uint64_t size = 6000;
  struct Case {
    const char* what;
    bs_relocation_block block;
  };
  // With a 6000-byte file, the ends are 3100 + 2901 = 6001 and 100 + 6000 = 6100; UINT64_MAX - 10
  // + 20 wraps round to 9, which would look valid if only the sum were checked. The last two stay
  // within the file, but their parts do not follow each other as leading part, middle, tail.
  const Case cases[] = {
      {"entry 1 past the end", Block(100, 3000, 2901)},
      {"entry 2 past the end", {{{0, 100, 0}, {3100, 2900, 0}, {100, 6000, 0}}}},
      {"offset wraps", {{{0, 100, 0}, {UINT64_MAX - 10, 20, 0}, {100, 3000, 0}}}},
      {"moved part not after the leading part", {{{0, 100, 0}, {3100, 2900, 0}, {200, 2900, 0}}}},
      {"entry 2 behind entry 1", {{{0, 4000, 0}, {3100, 2900, 0}, {4000, 100, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(dir_.File("out.mp4"));
    Append(Pattern(size, 4));
    // The request is taken because its size is right. Its entries are judged at finish, and before
    // any byte is moved, as the untouched file shows.
    EXPECT_EQ(0u, Relocate(box_, c.block));
    EXPECT_NE(0u, FinishBox());
    EXPECT_EQ(Pattern(size, 4), ReadFile(path_));
  }
  Open(dir_.File("out.mp4"));
  // One byte short of the 72 that three entries take; this is refused at once, and nothing is left
  // for finish to fail on.
  EXPECT_NE(0u, Relocate(box_, Block(1, 1, 1), 71));
  EXPECT_NE(0u, box_->aux_request(box_, 0, BS_AUX_RELOCATE, nullptr, 72));
  EXPECT_EQ(0u, FinishBox());
}

TEST(BoxOutputHostTest, RequestsReachTheHostStream) {
  testsupport::MemoryBufstream host;
  // Three different answers, so a result that did not come from the host for that very request
  // would be noticed.
  host.SetAuxAnswer(BS_AUX_WRITE_AT, 7);
  host.SetAuxAnswer(BS_AUX_RELOCATE, 0);
  host.SetAuxAnswer(0x1234, 9);
  bufstream* box = WrapHostStream(host.stream());
  ASSERT_NE(nullptr, box);
  std::vector<uint8_t> data = Pattern(300);
  EXPECT_EQ(300u, box->copybytes(box, data.data(), 300));
  EXPECT_EQ(7u, WriteAt(box, k4GiB + 5, {1, 2, 3}));
  bs_relocation_block block = Block(10, 20, 30);
  EXPECT_EQ(0u, Relocate(box, block));
  EXPECT_EQ(9u, box->aux_request(box, 0, 0x1234, nullptr, 0));
  ASSERT_EQ(3u, host.aux_calls().size());
  EXPECT_EQ(BS_AUX_WRITE_AT, host.aux_calls()[0].id);
  // The full 64-bit offset arrives at the host, and the request is already there before the box
  // stream is finished.
  EXPECT_EQ(k4GiB + 5, host.aux_calls()[0].write_at_offset);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), host.aux_calls()[0].write_at_data);
  EXPECT_EQ(BS_AUX_RELOCATE, host.aux_calls()[1].id);
  // The block is handed over byte for byte, without being checked against the 300 bytes written.
  EXPECT_EQ(0, std::memcmp(&block, host.aux_calls()[1].bytes.data(), sizeof block));
  EXPECT_EQ(0x1234u, host.aux_calls()[2].id);
  EXPECT_EQ(0u, box->finish(box, 0));
  box->destroy(box);
  EXPECT_EQ(data, host.written());
  EXPECT_EQ(0, host.finish_calls());  // the host's stream stays the host's
  EXPECT_EQ(0, host.destroy_calls());
}

TEST(BoxOutputHostTest, WrappingSurvivesAllocationFailures) {
  testsupport::MemoryBufstream host;
  // Every attempt uses the same host stream, so a failed wrap must leave it to its owner.
  streamtest::ExpectOpenSurvivesAllocationFailures([&] { return WrapHostStream(host.stream()); });
  streamtest::ScratchDir dir;
  std::string path = dir.File("out.mp4");
  bufstream* writer = OpenFileWriter(path.c_str(), 64);
  ASSERT_NE(nullptr, writer);
  streamtest::ExpectOpenSurvivesAllocationFailures([&] { return WrapOutputFile(writer); });
  // The writer still belongs to the caller after all the attempts, as it does in FinishWriter, and
  // is destroyed here once.
  writer->destroy(writer);
}

TEST(BoxOutputHostTest, WrappingNeedsAStreamAndForFilesAName) {
  EXPECT_EQ(nullptr, WrapHostStream(nullptr));
  EXPECT_EQ(nullptr, WrapOutputFile(nullptr));
  // WrapOutputFile needs the name to open the file again at finish, so both an answer without a
  // name and, below, a refused request must give null. WrapHostStream accepts such a stream, as it
  // works through the host alone.
  testsupport::MemoryBufstream nameless;  // answers 0 but gives no name
  EXPECT_EQ(nullptr, WrapOutputFile(nameless.stream()));
  nameless.set_default_aux_answer(0xFFFFFFFFu);
  EXPECT_EQ(nullptr, WrapOutputFile(nameless.stream()));
}

}  // namespace

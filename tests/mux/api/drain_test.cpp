// Writing output records: appends, writes at offsets, tagged records, relocation blocks,
// reorder-file pieces, and finishing the library's own output file.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <numeric>
#include <vector>

#include "test_host.h"

namespace apitest {
namespace {

using testsupport::ScriptedRecord;

// The bytes of a literal, zero bytes inside included.
template <size_t N>
std::vector<uint8_t> Bytes(const char (&text)[N]) {
  // N counts the terminating zero, so N - 1 drops it: "head" has N = 5 and gives 4 bytes.
  // Measuring with strlen would stop at the first zero inside texts such as "\0\0\0\0mdat".
  return std::vector<uint8_t>(text, text + N - 1);
}

// Fixture for runs whose output records come from the script instead of real media. The host
// streams are members, so they stay alive from Open through mp4Mux and mp4MuxDone in the test
// body.
class DrainTest : public ApiTest {
 protected:
  // One small host-stream input; the scripted records come when it ends.
  void Open(bufstream_tt* output) {
    // A failed ASSERT leaves Open but not the calling test, which goes on to its own checks.
    ASSERT_NE(NewHandle(), nullptr);
    ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, input->stream()), 0);
    ASSERT_EQ(mp4MuxInitFileBS(handle, 0, output), 0);
  }

  // Tests that create several handles call this again, so that each run starts on a stream that
  // has not been read.
  static std::unique_ptr<testsupport::MemoryBufstream> NewInput() {
    return std::make_unique<testsupport::MemoryBufstream>(std::vector<uint8_t>(3000, 0x11));
  }

  std::unique_ptr<testsupport::MemoryBufstream> input = NewInput();
  testsupport::MemoryBufstream out;
};

TEST_F(DrainTest, EachKindOfRecordTakesItsRoad) {
  std::vector<uint8_t> relocation(72);
  std::iota(relocation.begin(), relocation.end(), 0);
  // The second value of a record is its offset and the third its tag. With neither, the bytes are
  // appended; a real offset gives a write-at request, the marker value a relocation request, and
  // the tag a request under that tag as its id.
  script.records_at_finish = {
      {Bytes("head")},
      {Bytes("SIZE"), 2},
      {Bytes("<doc/>"), 0, mp4mux::kMetadataDocumentTag},
      {relocation, mp4mux::kRelocationRecordOffset},
      {Bytes("tail")},
  };
  Open(out.stream());
  EXPECT_EQ(mp4Mux(handle), 0);
  // Just the two plain records show up here. This stream records the write-at request without
  // applying it, so SIZE does not overwrite the bytes from offset 2.
  EXPECT_EQ(out.written(), Bytes("headtail"));
  ASSERT_EQ(out.aux_calls().size(), 3u);
  const auto& write_at = out.aux_calls()[0];
  EXPECT_EQ(write_at.id, BS_AUX_WRITE_AT);
  EXPECT_EQ(write_at.size, 20u);
  EXPECT_EQ(write_at.write_at_offset, 2u);
  EXPECT_EQ(write_at.write_at_data, Bytes("SIZE"));
  EXPECT_EQ(out.aux_calls()[1].id, mp4mux::kMetadataDocumentTag);
  EXPECT_EQ(out.aux_calls()[1].bytes, Bytes("<doc/>"));
  EXPECT_EQ(out.aux_calls()[2].id, BS_AUX_RELOCATE);
  EXPECT_EQ(out.aux_calls()[2].bytes, relocation);
  // Progress is reported once for each record, whichever way it goes out: five records, five
  // lines.
  EXPECT_EQ(host.progress, (std::vector<std::string>{"Multiplexing access unit 1", "Multiplexing access unit 2",
                                                     "Multiplexing access unit 3", "Multiplexing access unit 4",
                                                     "Multiplexing access unit 5"}));
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
}

// A refused write names the output and why, then prints its M text.
TEST_F(DrainTest, RefusedWritesFailTheRun) {
  // arrange makes one operation of the output fail before the run starts. Write-at and relocation
  // share the M421 text, so the failure text, which holds the request number, tells them apart.
  struct Case {
    const char* name;
    ScriptedRecord record;
    std::function<void(testsupport::MemoryBufstream&)> arrange;
    const char* failure;
    const char* message;
  } cases[] = {
      {"short copybytes", {Bytes("head")}, [](auto& o) { o.set_fail_copybytes(true); },
       "output stream: cannot write: 0 of 4 bytes taken", "M431:copybytes failed\n"},
      {"full disk", {Bytes("head")}, [](auto& o) { o.set_fail_copybytes(true, ENOSPC); },
       "output stream: cannot write: No space left on device", "M431:copybytes failed\n"},
      {"write at offset", {Bytes("SIZE"), 2}, [](auto& o) { o.SetAuxAnswer(BS_AUX_WRITE_AT, 1); },
       "output stream: request 0x000C0011 refused", "M421:Write at file offset failed\n"},
      {"relocation", {std::vector<uint8_t>(72), 15}, [](auto& o) { o.SetAuxAnswer(BS_AUX_RELOCATE, 1); },
       "output stream: request 0x000C0020 refused", "M421:Write at file offset failed\n"},
  };
  for (const Case& c : cases) {
    // Host and script start afresh, so errors and records of one case cannot satisfy the checks of
    // the next.
    host = TestHost();
    script = testsupport::RecordingEngineScript();
    script.records_at_finish = {c.record};
    testsupport::MemoryBufstream output;
    c.arrange(output);
    Open(output.stream());
    EXPECT_EQ(mp4Mux(handle), 1) << c.name;
    // Comparing the whole list fixes the order, detail before M text, and shows that nothing else
    // was reported.
    EXPECT_EQ(host.errors, (std::vector<std::string>{c.failure, c.message})) << c.name;
    // The handle goes before the streams it was given: output ends with this iteration, and
    // assigning a new input destroys the old one.
    mp4MuxFree(handle);
    handle = nullptr;
    input = NewInput();
  }
}

TEST_F(DrainTest, ReorderPayloadComesInPiecesOfOneMebibyte) {
  settings.atom_ordering = 1;
  host.names.insert({"malloc", "free"});
  // 2.5 MiB, or 2621440 bytes: two full pieces and a rest of 524288.
  script.reorder_payload.resize(5 * 1048576 / 2);
  // The i / 4096 term makes neighbouring 4 KiB blocks differ, which i * 7 alone would not: its low
  // byte repeats every 256 bytes. Byte 0 is 0, while byte 4096 is the low byte of 28672 + 1, which
  // is 1.
  for (size_t i = 0; i < script.reorder_payload.size(); ++i) script.reorder_payload[i] = uint8_t(i * 7 + i / 4096);
  ScriptedRecord reorder;
  // This record carries a size and no bytes; the payload itself is read from the reorder file.
  reorder.reorder_size = script.reorder_payload.size();
  script.records_at_finish = {{Bytes("moov")}, reorder};
  Open(out.stream());
  EXPECT_EQ(mp4Mux(handle), 0);
  std::vector<uint8_t> expected = Bytes("moov");
  expected.insert(expected.end(), script.reorder_payload.begin(), script.reorder_payload.end());
  EXPECT_EQ(out.written(), expected);
  // One entry for each amount taken: the 4 bytes of moov, then the pieces, which add up to the
  // payload size.
  EXPECT_EQ(script.consumed, (std::vector<uint64_t>{4, 1048576, 1048576, 524288}));
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  mp4MuxFree(handle);
  handle = nullptr;
  // Compared after the release of the handle, so the count covers the handle's own memory as well
  // as the piece buffers.
  EXPECT_EQ(host.malloc_calls, host.free_calls);
}

TEST_F(DrainTest, UnusableReorderFileFailsTheRun) {
  struct Case {
    bool missing;
    const char* error;
  } cases[] = {{false, "Error read temp file !!\n"}, {true, "Error open temp file for atom reodering !!\n"}};
  // With missing false the file opens but is empty, so reading 100 bytes fails; with missing true
  // the opening fails. Both end in the same M429 text after their own error.
  for (const Case& c : cases) {
    host = TestHost();
    script = testsupport::RecordingEngineScript();
    script.reorder_file_missing = c.missing;
    ScriptedRecord reorder;
    reorder.reorder_size = 100;  // the file holds nothing
    script.records_at_finish = {reorder};
    Open(out.stream());
    EXPECT_EQ(mp4Mux(handle), 1);
    EXPECT_TRUE(host.HasError(c.error)) << c.error;
    EXPECT_TRUE(host.HasError("M429:get_output_sample failed, code -90\n")) << c.error;
    mp4MuxFree(handle);
    handle = nullptr;
    input = NewInput();
  }
}

// Sends a scripted file layout through the library's own file output, where a write at an offset
// really changes the bytes, and keeps the content the finished file must have.
class OutputFileTest : public DrainTest {
 protected:
  void SetUp() override {
    DrainTest::SetUp();
    path = TempPath("out.mp4");
    // A plain file: head, media data header with a placeholder size, payload, the header
    // written again with its size, then the movie box.
    script.records_at_finish = {{Bytes("ftypisom")}, {Bytes("\0\0\0\0mdat")}, {Bytes("PAYLOAD!")},
                                {Bytes("\0\0\0\x10mdat"), 8}, {Bytes("moov")}};
    // The rewritten header lands at offset 8, right after ftypisom, and replaces the zero size by
    // 0x10 = 16: 8 header bytes plus the 8 of PAYLOAD!. The escape \x10 ends at the m because m is
    // no hex digit; a letter from a to f there would become part of the number.
    expected = Bytes("ftypisom\0\0\0\x10mdatPAYLOAD!moov");
  }
  void TearDown() override {
    // The result is ignored because RemovedFileFailsDone has already unlinked the file.
    std::remove(path.c_str());
    DrainTest::TearDown();
  }

  std::string path;
  std::vector<uint8_t> expected;
};

TEST_F(OutputFileTest, FileHoldsRecordsAfterDone) {
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, input->stream()), 0);
  ASSERT_EQ(mp4MuxInitFile(handle, 0, path.c_str()), 0);
  EXPECT_EQ(mp4Mux(handle), 0);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  // Completing the file is part of mp4MuxDone, so its content is compared after that call.
  EXPECT_EQ(ReadFile(path), expected);
}

// A pushed input that described its stream still gets the file finished.
TEST_F(OutputFileTest, FileIsFinishedAlsoForDescribedPushedStream) {
  ASSERT_NE(NewHandle(), nullptr);
  testsupport::MemoryBufstream pushed;
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed.stream()), 0);
  ASSERT_EQ(mp4MuxInitFile(handle, 0, path.c_str()), 0);
  mp4_stream_info info{};
  info.handler = 0x736F756E;
  bufstream_tt* bs = pushed.stream();
  // There is no mp4Mux call here: a pushed input is driven by requests on its own stream, and
  // mp4MuxDone ends the run. Describing the stream, without a single sample, is enough to get the
  // whole file.
  ASSERT_EQ(bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &info, sizeof(info)), 0u);
  EXPECT_EQ(script.described_streams.size(), 1u);
  EXPECT_EQ(mp4MuxDone(handle, 0), 0);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(OutputFileTest, RemovedFileFailsDone) {
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFileBS(handle, nullptr, input->stream()), 0);
  ASSERT_EQ(mp4MuxInitFile(handle, 0, path.c_str()), 0);
  EXPECT_EQ(mp4Mux(handle), 0);
  // The run has already succeeded, so the failure below belongs to mp4MuxDone, which reports the
  // path and the system's reason.
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(mp4MuxDone(handle, 0), 1);
  EXPECT_EQ(host.errors, (std::vector<std::string>{"output \"" + path + "\": cannot complete the file: No such file or directory",
                                                   "M422:Unable to finish the output\n"}));
}

TEST_F(OutputFileTest, UnfinishedEngineFailsDone) {
  // The scripted engine does not finish, and with a pushed input mp4MuxDone is the call that has
  // to notice and report it.
  script.finishes = false;
  ASSERT_NE(NewHandle(), nullptr);
  testsupport::MemoryBufstream pushed;
  ASSERT_EQ(mp4MuxAddStream(handle, nullptr, pushed.stream()), 0);
  ASSERT_EQ(mp4MuxInitFile(handle, 0, path.c_str()), 0);
  EXPECT_EQ(mp4MuxDone(handle, 0), 1);
  EXPECT_TRUE(host.HasError("M422:Unable to finish the output\n"));
}

}  // namespace
}  // namespace apitest

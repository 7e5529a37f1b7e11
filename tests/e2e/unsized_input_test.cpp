// End to end: inputs that cannot tell their size (a pipe, a FIFO, host streams that refuse the
// size request or answer it without a size) give the samples of the same bytes read from a
// file, also when they end early, in the middle of a sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"
#include "support/memory_bufstream.h"

namespace {

using enginetest::Box;
using enginetest::MuxFiles;
using enginetest::MuxOptions;
using enginetest::MuxResult;

// The samples of a file: its media data and every track's sample tables.
struct Samples {
  std::string media;
  std::vector<std::string> tables;
  uint64_t count = 0;
};

Samples SamplesOf(const std::string& file) {
  const std::string bytes = oracle::ReadFile(file);
  Samples samples;
  Box moov;
  for (const Box& box : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (box.type == "mdat") samples.media = bytes.substr(box.offset + box.header, box.size - box.header);
    if (box.type == "moov") moov = box;
  }
  for (const Box& stbl : enginetest::FindAll(bytes, moov, "stbl")) {
    samples.tables.push_back(bytes.substr(stbl.offset, stbl.size));
  }
  for (const Box& stsz : enginetest::FindAll(bytes, moov, "stsz")) samples.count += enginetest::SizeSampleCount(bytes, stsz);
  return samples;
}

// Writes bytes to a pipe or FIFO on a thread of its own, then closes its end. SIGPIPE is
// blocked on that thread, so a reader that stops early fails the write instead of the test.
class Writer {
 public:
  // `open_end` gives the descriptor to write to; it may block, as opening a FIFO does.
  Writer(const std::string& bytes, std::function<int()> open_end)
      : thread_([&bytes, open_end] {
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          const int fd = open_end();
          if (fd < 0) return;
          for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
          }
          close(fd);
        }) {}
  ~Writer() { thread_.join(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

 private:
  std::thread thread_;
};

MuxResult ThroughPipe(const std::string& bytes, const oracle::TempDir&, const std::string& out, MuxOptions options) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return MuxResult();
  Writer writer(bytes, [ends] { return ends[1]; });
  const MuxResult result = MuxFiles({"/dev/fd/" + std::to_string(ends[0])}, out, options);
  close(ends[0]);  // a writer still waiting for room then fails
  return result;
}

MuxResult ThroughFifo(const std::string& bytes, const oracle::TempDir& dir, const std::string& out,
                      MuxOptions options) {
  const std::string fifo = dir.File("input.fifo");
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) return MuxResult();
  Writer writer(bytes, [fifo] { return open(fifo.c_str(), O_WRONLY | O_CLOEXEC); });
  const MuxResult result = MuxFiles({fifo}, out, options);
  // A writer still waiting for a reader gets one that is gone at once.
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return result;
}

// A host stream with a reader's 262144-byte buffer whose size request gets kAnswer and no
// size.
template <uint32_t kAnswer>
MuxResult HostStreamAnswering(const std::string& bytes, const oracle::TempDir&, const std::string& out,
                              MuxOptions options) {
  testsupport::MemoryBufstream input(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  input.set_available(262144);
  input.SetAuxAnswer(BS_AUX_TOTAL_SIZE, kAnswer);
  options.host_inputs = {input.stream()};
  return MuxFiles({}, out, options);
}

TEST(UnsizedInput, GivesTheSamplesOfTheFile) {
  using Route = MuxResult (*)(const std::string&, const oracle::TempDir&, const std::string&, MuxOptions);
  const struct {
    const char* name;
    Route route;
  } routes[] = {
      {"pipe", ThroughPipe},
      {"FIFO", ThroughFifo},
      {"host stream refusing its size", HostStreamAnswering<1>},
      {"host stream answering 0 without a size", HostStreamAnswering<0>},
  };
  oracle::TempDir dir;
  for (const char* fixture : {"h264_bframes.264", "aac_lc.adts"}) {
    const std::string whole = oracle::ReadFile(oracle::FixturePath(fixture));
    ASSERT_FALSE(whole.empty()) << fixture;
    uint64_t whole_count = 0;
    // The whole stream, and one that ends early, in the middle of a sample.
    for (const std::string& bytes : {whole, whole.substr(0, whole.size() * 3 / 5 + 1)}) {
      const std::string file = dir.File("input.bin");
      ASSERT_TRUE(oracle::WriteFile(file, bytes));
      const MuxResult from_file = MuxFiles({file}, dir.File("file.mp4"));
      ASSERT_EQ(from_file.run, 0);
      const Samples expected = SamplesOf(dir.File("file.mp4"));
      if (whole_count == 0) {
        whole_count = expected.count;
      } else {
        EXPECT_GT(expected.count, 0u) << fixture;
        EXPECT_LT(expected.count, whole_count) << fixture;
      }
      for (const auto& route : routes) {
        for (const std::vector<uint32_t>& pacing : {std::vector<uint32_t>{}, std::vector<uint32_t>{5000}}) {
          SCOPED_TRACE(std::string(route.name) + ", " + fixture + ", " + std::to_string(bytes.size()) + " bytes" +
                       (pacing.empty() ? "" : ", paced"));
          MuxOptions options;
          options.data_ctr = pacing;
          const MuxResult result = route.route(bytes, dir, dir.File("unsized.mp4"), options);
          EXPECT_EQ(result.run, 0) << (result.errors.empty() ? "" : result.errors.front());
          EXPECT_EQ(result.done, 0);
          const Samples got = SamplesOf(dir.File("unsized.mp4"));
          EXPECT_EQ(got.count, expected.count);
          EXPECT_TRUE(got.media == expected.media);
          EXPECT_TRUE(got.tables == expected.tables);
        }
      }
    }
  }
}

}  // namespace

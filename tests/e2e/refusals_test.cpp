// Refusals end to end: every failure prints the line that names the input or output and why,
// then the M text it has; the sample host exits 1 and leaves no output file behind, and an
// input is never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/oracle.h"
#include "mp4mux.h"
#include "support/captured_messages.h"
#include "support/memory_bufstream.h"

namespace {

using oracle::ShellQuote;

struct HostRun {
  int status = -1;
  std::string err;
};

// Runs the quiet sample host after the shell text `before` (limits, environment).
HostRun RunHost(const std::string& args, const std::string& before = "") {
  HostRun run;
  run.status = oracle::RunCommand(before + ShellQuote(std::string(MP4MUX_BINARY_DIR) + "/mp4mux") + " -q " + args,
                                  nullptr, &run.err);
  return run;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Inputs no reader accepts and inputs that cannot be opened, in every output mode.
TEST(HostRefusals, InputsNamedWithWhatWasFound) {
  oracle::TempDir dir;
  const std::string out = dir.File("out.mp4");
  const std::string zeros = dir.File("zeros.264");
  ASSERT_TRUE(oracle::WriteFile(zeros, std::string(300000, '\0')));
  // Zeros that end before they could be told from the start of a stream.
  const std::string short_zeros = dir.File("short_zeros.264");
  ASSERT_TRUE(oracle::WriteFile(short_zeros, std::string(1000, '\0')));
  const std::string kNothing = "no supported elementary stream recognised";
  const struct {
    std::string input;
    std::string found;
    const char* message;
  } refusals[] = {
      {oracle::FixturePath("refused_random.bin"), kNothing, "M418:add_sample failed, code -27"},
      {oracle::FixturePath("refused_empty.bin"), kNothing, "M419:end_of_stream failed, code -27"},
      {zeros, kNothing, "M418:add_sample failed, code -27"},
      {short_zeros, kNothing, "M419:end_of_stream failed, code -27"},
      {dir.File("missing.264"), "cannot open: No such file or directory", "M425:Unable to open input file"},
      {dir.path(), "cannot open: Is a directory", "M425:Unable to open input file"},
  };
  for (const char* mode : {"", "--fragmented ", "--moov-first "}) {
    for (const auto& refusal : refusals) {
      const HostRun run = RunHost(mode + std::string("-o ") + ShellQuote(out) + " " + ShellQuote(refusal.input));
      EXPECT_EQ(run.status, 1) << mode << refusal.input;
      EXPECT_EQ(run.err, "input \"" + refusal.input + "\": " + refusal.found + "\n" + refusal.message + "\n") << mode;
      EXPECT_FALSE(Exists(out)) << mode << refusal.input;
    }
  }
}

// An output that names an input by its path, a symbolic link or another hard link is refused
// before it is opened: the input keeps every byte and the host does not remove it.
TEST(HostRefusals, OutputThatIsAnInput) {
  oracle::TempDir dir;
  const std::string input = dir.File("in.264");
  const std::string bytes = oracle::ReadFile(oracle::FixturePath("h264_nobframes.264"));
  ASSERT_TRUE(oracle::WriteFile(input, bytes));
  const std::string symbolic = dir.File("symbolic.264"), hard = dir.File("hard.264");
  ASSERT_EQ(symlink(input.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(link(input.c_str(), hard.c_str()), 0);
  for (const std::string& output : {input, symbolic, hard}) {
    const HostRun run = RunHost("-o " + ShellQuote(output) + " " + ShellQuote(input));
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, "output \"" + output + "\": refused: the same file as input \"" + input +
                           "\"\nM408:Unable to open output file\n");
    EXPECT_TRUE(oracle::ReadFile(input) == bytes) << output;
  }
}

// Failures of the system: the line names the file or directory and gives the system's
// reason. A file size limit stands in for a full disk.
TEST(HostRefusals, SystemFailuresNamed) {
  oracle::TempDir dir;
  const std::string out = dir.File("out.mp4");
  const std::string small = ShellQuote(oracle::FixturePath("h264_bframes.264"));
  // Larger than the output file's buffer, so the failing write comes during the run.
  const std::string large = ShellQuote(oracle::FixturePath("h264_aud_hrd.264"));
  const std::string limited = "ulimit -f 64; trap '' XFSZ; ";
  const std::string temp_dir = "env -u TEMP TMPDIR=" + ShellQuote(dir.path()) + " ";
  const std::string missing = dir.File("missing");
  const struct {
    const char* name;
    std::string before;
    std::string args;
    std::string err;
  } failures[] = {
      {"missing temporary directory", "env -u TEMP TMPDIR=" + ShellQuote(missing) + " ", "--moov-first " + small,
       "temporary directory \"" + missing + "\": cannot create a file: No such file or directory\n"
       "M418:add_sample failed, code -89\n"},
      // Less than one gathered write of samples: it fails when the stream ends.
      {"full temporary directory", limited + temp_dir, "--moov-first " + large,
       "temporary directory \"" + dir.path() + "\": cannot write: File too large\n"
       "M419:end_of_stream failed, code -89\n"},
      {"full output during the run", limited, large,
       "output \"" + out + "\": cannot write: File too large\nM431:copybytes failed\n"},
      {"full output at the end", limited, small,
       "output \"" + out + "\": cannot complete the file: File too large\nM422:Unable to finish the output\n"},
  };
  for (const auto& failure : failures) {
    const HostRun run = RunHost("-o " + ShellQuote(out) + " " + failure.args, failure.before);
    EXPECT_EQ(run.status, 1) << failure.name;
    EXPECT_EQ(run.err, failure.err) << failure.name;
    EXPECT_FALSE(Exists(out)) << failure.name;
  }
}

void* ErrorsOnly(const char* name) {
  return std::strcmp(name, "err_printf") == 0 ? reinterpret_cast<void*>(testsupport::CaptureMessage) : nullptr;
}

// Stream descriptions the engine cannot write a track for fail the request with a line that
// says why.
TEST(PushRefusals, StreamDescriptionsNamedWithTheProblem) {
  mp4_stream_info unknown{};
  unknown.handler = 0x12345678u;
  unknown.codec = 0x9ABCDEF0u;
  mp4_stream_info no_rate{};
  no_rate.handler = 0x736F756Eu;  // 'soun'
  no_rate.codec = 0x61616320u;    // "aac "
  no_rate.rate = -48000;
  // An AC-3 entry without its 'dac3' plays nowhere: the record needs a sync frame.
  mp4_stream_info no_frame{};
  no_frame.handler = 0x736F756Eu;
  no_frame.codec = 0x61632D33u;  // "ac-3"
  no_frame.rate = 48000;
  const struct {
    const mp4_stream_info* record;
    const char* failure;
  } cases[] = {
      {&unknown, "input stream 1: stream description refused: no track of this handler and codec is written "
                 "(handler 0x12345678, codec 0x9ABCDEF0, code -25)"},
      {&no_rate, "input stream 1: stream description refused: field values out of range "
                 "(handler 0x736F756E, codec 0x61616320, code -28)"},
      {&no_frame, "input stream 1: stream description refused: field values out of range "
                  "(handler 0x736F756E, codec 0x61632D33, code -28)"},
  };
  for (const auto& c : cases) {
    testsupport::CapturedMessages().clear();
    mp4_m_settings settings;
    mp4MuxDefaults(&settings, 0);
    MuxHandle* h = mp4MuxNew(ErrorsOnly, &settings);
    ASSERT_NE(h, nullptr);
    testsupport::MemoryBufstream pushed, out;
    ASSERT_EQ(mp4MuxAddStream(h, nullptr, pushed.stream()), 0);
    ASSERT_EQ(mp4MuxInitStream(h, 0, out.stream()), 0);
    bufstream_tt* bs = pushed.stream();
    mp4_stream_info record = *c.record;
    EXPECT_EQ(bs->aux_request(bs, 0, MP4MUX_PUSH_STREAM_INFO, &record, sizeof record), 0xFFFFFFFFu);
    EXPECT_EQ(testsupport::CapturedMessages(), std::vector<std::string>{c.failure});
    mp4MuxDone(h, 1);
    mp4MuxFree(h);
  }
}

}  // namespace

// Drives the exported functions end to end over one elementary stream (H.264 or AAC) taken
// from the fuzz input, into an output stream in memory. The first byte picks the output mode,
// how the input arrives (a file, a host stream that does not know its size, pushed data),
// whether the host paces the reading, whether pushes carry times and come in pieces, and
// whether the handle runs a second time; the second byte picks the read or push sizes. A second run on the handle mp4MuxDone reset must answer
// and write exactly what the first run did (creation times aside).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mp4mux.h"
#include "tests/e2e/engine_box_walk.h"
#include "tests/fuzz/push_pieces.h"
#include "tests/support/captured_messages.h"
#include "tests/support/memory_bufstream.h"

namespace {

enum class Source { kFile, kUnsizedStream, kPushed };

struct Mode {
  int output = 0;  // 0 plain, 1 movie first, 2 fragmented
  Source source = Source::kFile;
  bool reuse = false;
  bool host_paces = false;
  bool timed_pushes = false;
  bool split_pushes = false;
  uint32_t seed = 0;
};

Mode ReadMode(uint8_t flags, uint8_t seed) {
  Mode mode;
  mode.output = (flags & 3) % 3;
  mode.source = static_cast<Source>(((flags >> 2) & 3) % 3);
  mode.reuse = flags & 0x10;
  mode.host_paces = flags & 0x20;
  mode.timed_pushes = flags & 0x40;
  mode.split_pushes = flags & 0x80;
  mode.seed = seed;
  return mode;
}

// What the host functions see of the run under way; the callbacks carry no context.
struct HostState {
  uint32_t read_size = 65536;
};

HostState& Host() {
  thread_local HostState state;
  return state;
}

uint32_t DataCtr(bufstream_tt*, uint32_t) { return Host().read_size; }

void* PacedResources(const char* name) {
  const std::string n = name;
  if (n == "err_printf") return reinterpret_cast<void*>(testsupport::CaptureMessage);
  if (n == "data_ctr") return reinterpret_cast<void*>(DataCtr);
  return nullptr;
}

void* Resources(const char* name) {
  return std::string(name) == "err_printf" ? reinterpret_cast<void*>(testsupport::CaptureMessage) : nullptr;
}

// The stream as a file without a name on disk, opened by the library through /proc.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("fuzz_pipeline", MFD_CLOEXEC)) {
    if (fd_ < 0) abort();
    for (size_t at = 0; at < size;) {
      const ssize_t n = write(fd_, data + at, size - at);
      if (n <= 0) abort();
      at += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

struct Outcome {
  std::vector<std::string> answers;  // results and error texts, in order
  std::string file;                  // creation times zeroed
  bool operator!=(const Outcome& other) const { return answers != other.answers || file != other.file; }
};

// Pushes the stream, whole or in pieces, until a push fails; the answer says whether one did.
std::string Push(bufstream_tt* bs, const uint8_t* data, size_t size, const Mode& mode) {
  bool failed = false;
  int64_t start = 0;
  fuzzsupport::PushInPieces(data, size, mode.seed, mode.split_pushes, [&](const uint8_t* piece, size_t n) {
    if (failed) return;
    const mp4_time_record time{start, MP4MUX_NO_TIME};
    start += 400000;
    mp4_data_record record{piece, static_cast<uint32_t>(n), mode.timed_pushes ? &time : nullptr,
                           mode.timed_pushes ? MP4MUX_TIME_KIND_100NS : 0u};
    failed = bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &record, sizeof record) != 0;
  });
  return failed ? "push failed" : "pushed";
}

// One run on h: add the input, name the output, mux, finish.
Outcome Run(MuxHandle* h, const uint8_t* data, size_t size, const Mode& mode, const MemoryFile& file) {
  Outcome outcome;
  std::vector<std::string>& errors = testsupport::CapturedMessages();
  errors.clear();
  testsupport::MemoryBufstream output;
  output.set_apply_write_at(true);
  testsupport::MemoryBufstream input(std::vector<uint8_t>(data, data + size));
  bufstream_tt* bs = input.stream();
  int32_t added = 1;
  if (mode.source == Source::kFile) {
    added = mp4MuxAddFile(h, nullptr, file.path().c_str());
  } else if (mode.source == Source::kUnsizedStream) {
    // Like a pipe: what is buffered can be read, the size request fails.
    input.SetAuxAnswer(BS_AUX_TOTAL_SIZE, 1);
    input.SetAuxAnswer(BS_AUX_CONSUMED, 1);
    input.set_piece_limit(4096);
    added = mp4MuxAddFileBS(h, nullptr, bs);
  } else {
    bs->owner = &input;
    added = mp4MuxAddStream(h, nullptr, bs);
  }
  outcome.answers.push_back("add " + std::to_string(added));
  outcome.answers.push_back("output " + std::to_string(mp4MuxInitFileBS(h, 0, output.stream())));
  if (mode.source == Source::kPushed) {
    outcome.answers.push_back(Push(bs, data, size, mode));
  } else {
    outcome.answers.push_back("run " + std::to_string(mp4Mux(h)));
  }
  outcome.answers.push_back("done " + std::to_string(mp4MuxDone(h, 0)));
  outcome.answers.insert(outcome.answers.end(), errors.begin(), errors.end());
  outcome.file = enginetest::WithoutTimes(std::string(output.written().begin(), output.written().end()));
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Mode mode = ReadMode(data[0], data[1]);
  data += 2;
  size -= 2;
  Host().read_size = 256 + mode.seed * 512u;
  mp4_m_settings settings;
  mp4MuxDefaults(&settings, 0);
  settings.atom_ordering = mode.output == 1 ? 1 : 0;
  settings.fragmented = mode.output == 2 ? 1 : 0;
  MuxHandle* h = mp4MuxNew(mode.host_paces ? PacedResources : Resources, &settings);
  if (!h) abort();
  const MemoryFile file(data, size);
  const Outcome fresh = Run(h, data, size, mode, file);
  if (mode.reuse && Run(h, data, size, mode, file) != fresh) abort();
  mp4MuxFree(h);
  return 0;
}

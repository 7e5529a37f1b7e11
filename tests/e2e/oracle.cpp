#include "e2e/oracle.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

extern char** environ;

namespace oracle {
namespace {

// Both ends of a pipe whose descriptors are not inherited by spawned programs (the child gets
// the write end through dup2 only).
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read_end >= 0; }
  void CloseRead() { CloseEnd(&read_end); }
  void CloseWrite() { CloseEnd(&write_end); }

 private:
  static void CloseEnd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
};

// Reads stdout and stderr of the child together, so that neither pipe fills up and blocks it.
void DrainPipes(Pipe* out_pipe, Pipe* err_pipe, std::string* out, std::string* err) {
  Pipe* pipes[2] = {out_pipe, err_pipe};
  std::string* sinks[2] = {out, err};
  char buffer[65536];
  while (out_pipe->read_end >= 0 || err_pipe->read_end >= 0) {
    pollfd fds[2];
    for (int i = 0; i < 2; ++i) fds[i] = {pipes[i]->read_end, POLLIN, 0};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        if (sinks[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        pipes[i]->CloseRead();
      }
    }
  }
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Output of a command that must succeed silently; empty when it failed or complained.
std::string QuietOutput(const std::string& command) {
  std::string out, err;
  if (RunCommand(command, &out, &err) != 0 || !err.empty()) return "";
  return out;
}

// "-f FORMAT " for ffmpeg's input, or nothing when the format is left to its probe.
std::string InputFormatOption(const std::string& input_format) {
  return input_format.empty() ? "" : "-f " + ShellQuote(input_format) + " ";
}

// Indices of the streams whose codec_type is data, from ffprobe's compact stream lines.
std::set<std::string> DataStreamIndices(const std::string& probe_output) {
  std::set<std::string> indices;
  std::istringstream lines(probe_output);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 13, "stream|index=") != 0) continue;
    if (line.find("|codec_type=data|") == std::string::npos) continue;
    indices.insert(line.substr(13, line.find('|', 13) - 13));
  }
  return indices;
}

// ffprobe has no decoder for data tracks (timecode, subtitles as data, scene and object
// descriptor streams) and says so once per such stream; that notice is not a fault of the
// file. Every other line, or the notice twice or for another stream, is.
bool OnlyDataTrackNotices(const std::string& probe_output, const std::string& diagnostics) {
  const std::string notice = "Unsupported codec with id 0 for input stream ";
  std::set<std::string> unnoticed = DataStreamIndices(probe_output);
  std::istringstream lines(diagnostics);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, notice.size(), notice) != 0) return false;
    if (unnoticed.erase(line.substr(notice.size())) != 1) return false;
  }
  return true;
}

}  // namespace

int RunCommand(const std::string& command, std::string* out, std::string* err) {
  if (out) out->clear();
  if (err) err->clear();
  Pipe out_pipe, err_pipe;
  if (!out_pipe.ok() || !err_pipe.ok()) return -1;

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end, STDERR_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv),
                            environ);
  posix_spawn_file_actions_destroy(&actions);
  out_pipe.CloseWrite();
  err_pipe.CloseWrite();
  if (spawned != 0) return -1;

  DrainPipes(&out_pipe, &err_pipe, out, err);
  return WaitForExit(pid);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool ToolsAvailable() {
  static const bool available = RunCommand("ffmpeg -version", nullptr, nullptr) == 0 &&
                                RunCommand("ffprobe -version", nullptr, nullptr) == 0;
  return available;
}

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

ProbeResult ProbeClean(const std::string& file) {
  ProbeResult result;
  result.exit_code = RunCommand(
      "ffprobe -v warning -show_streams -show_packets -of compact " + ShellQuote(file),
      &result.output, &result.diagnostics);
  result.clean = result.exit_code == 0 && OnlyDataTrackNotices(result.output, result.diagnostics);
  return result;
}

std::vector<std::string> VideoHashes(const std::string& file, bool raw_h264) {
  return VideoHashes(file, raw_h264 ? "h264" : "");
}

std::vector<std::string> VideoHashes(const std::string& file, const char* input_format) {
  return VideoHashes(file, std::string(input_format));
}

std::vector<std::string> VideoHashes(const std::string& file, const std::string& input_format) {
  std::string out = QuietOutput("ffmpeg -nostdin -v error " + InputFormatOption(input_format) +
                                "-i " + ShellQuote(file) +
                                " -map 0:v -fps_mode passthrough -f framemd5 -");
  // framemd5 lines: stream, dts, pts, duration, size, hash; '#' lines are its header.
  std::vector<std::string> hashes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t comma = line.rfind(',');
    if (comma != std::string::npos) hashes.push_back(Trim(line.substr(comma + 1)));
  }
  return hashes;
}

std::string AudioMd5(const std::string& file, const std::string& input_format) {
  // The md5 muxer hashes the packets of the 16-bit little-endian PCM encoder, which are the
  // bytes "-f s16le -" would write.
  std::string out = Trim(QuietOutput("ffmpeg -nostdin -v error " +
                                     InputFormatOption(input_format) + "-i " +
                                     ShellQuote(file) +
                                     " -map 0:a -c:a pcm_s16le -f md5 -"));
  const std::string prefix = "MD5=";
  if (out.compare(0, prefix.size(), prefix) != 0) return "";
  return out.substr(prefix.size());
}

std::string FixturePath(const std::string& name) {
  return std::string(MP4MUX_FIXTURES_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return !out.fail();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TempDir::TempDir() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "mp4mux-test-XXXXXX").string();
  if (ec) return;
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace oracle

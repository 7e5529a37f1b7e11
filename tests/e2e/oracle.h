// Independent readers as test oracles: ffprobe and ffmpeg judge the files the library writes.
// Without the tools the checks skip, except under CI=true where a missing tool fails.
#pragma once

#include <string>
#include <vector>

namespace oracle {

// True when ffmpeg and ffprobe run.
bool ToolsAvailable();

// Use at the top of a test: skips it without the tools, fails under CI=true.
#define REQUIRE_ORACLE()                                                         \
  do {                                                                           \
    if (!::oracle::ToolsAvailable()) {                                           \
      if (::oracle::RunningUnderCi()) FAIL() << "ffmpeg/ffprobe missing under CI"; \
      GTEST_SKIP() << "ffmpeg/ffprobe not installed";                            \
    }                                                                            \
  } while (0)
bool RunningUnderCi();

struct ProbeResult {
  bool clean = false;       // exit status 0 and nothing on stderr but one "Unsupported codec
                            // with id 0 for input stream N" per data stream N
  int exit_code = -1;
  std::string output;       // ffprobe's stdout
  std::string diagnostics;  // ffprobe's stderr
};

// ffprobe -v warning -show_streams -show_packets -of compact FILE
ProbeResult ProbeClean(const std::string& file);

// Hash column of ffmpeg -v error [-f FORMAT] -i FILE -map 0:v -fps_mode passthrough -f framemd5 -
// One entry per decoded frame, in output order. Empty when ffmpeg failed or printed an error
// (a decoder that conceals damage says so). Without a format ffmpeg probes the file.
std::vector<std::string> VideoHashes(const std::string& file, const std::string& input_format = "");
std::vector<std::string> VideoHashes(const std::string& file, const char* input_format);
// raw_h264 true is input format "h264".
std::vector<std::string> VideoHashes(const std::string& file, bool raw_h264);

// md5 of ffmpeg -v error [-f FORMAT] -i FILE -map 0:a -f s16le - ; empty when ffmpeg failed or
// printed an error.
std::string AudioMd5(const std::string& file, const std::string& input_format = "");

// Runs a shell command (/bin/sh -c, stdin from /dev/null), captures stdout and stderr when the
// pointers are set; returns the exit status, 128 + signal number when killed, -1 when it could
// not be started.
int RunCommand(const std::string& command, std::string* out, std::string* err);

// The text as one single-quoted shell word, safe for any file name.
std::string ShellQuote(const std::string& text);

// Path of a committed fixture below tests/fixtures.
std::string FixturePath(const std::string& name);

// Whole-file helpers for damaging copies of output files; ReadFile gives "" when unreadable,
// WriteFile false when the file could not be written.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// The non-empty lines of a tool's output.
std::vector<std::string> Lines(const std::string& text);

// A fresh directory below the system's temporary directory, removed with its contents on
// destruction. path() is empty when it could not be created.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace oracle

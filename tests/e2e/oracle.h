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
  bool clean = false;       // exit status 0 and nothing on stderr
  int exit_code = -1;
  std::string output;       // ffprobe's stdout
  std::string diagnostics;  // ffprobe's stderr
};

// ffprobe -v warning -show_streams -show_packets -of compact FILE
ProbeResult ProbeClean(const std::string& file);

// Hash column of ffmpeg -v error [-f h264] -i FILE -map 0:v -fps_mode passthrough -f framemd5 -
// One entry per decoded frame, in output order. Empty when decoding failed.
std::vector<std::string> VideoHashes(const std::string& file, bool raw_h264 = false);

// md5 of ffmpeg -v error -i FILE -map 0:a -f s16le - ; empty when decoding failed.
std::string AudioMd5(const std::string& file, const std::string& input_format = "");

// Runs a shell command, captures stdout and stderr; returns the exit status.
int RunCommand(const std::string& command, std::string* out, std::string* err);

// Path of a committed fixture below tests/fixtures.
std::string FixturePath(const std::string& name);

}  // namespace oracle

// The built shared library and sample host, as a host sees them: the exported names, and the
// host's answer to a command line it cannot use.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs the built binaries through a shell and judges them by exit code and printed text. Built
// gives the path, an access check skips a test whose file is absent, and RunCommand fills a
// CommandResult for the test to compare. The -1 lies outside the 0 to 255 of real exit codes, so a
// command that could not be started does not look like one that ran.
struct CommandResult {
  int exit_code = -1;
  std::string output;
};

// Runs a shell command and collects what it prints.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // WEXITSTATUS has a meaning for a normal exit alone, so a signal or a failed pclose leaves -1.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string Built(const char* name) { return std::string(MP4MUX_BINARY_DIR) + "/" + name; }

TEST(ApiBinariesTest, LibraryExportsTheFourteenMuxerFunctions) {
  const std::string library = Built("libmp4mux.so");
  if (access(library.c_str(), R_OK) != 0) GTEST_SKIP() << "not built: " << library;
  const CommandResult nm = RunCommand("nm -D --defined-only '" + library + "' 2>/dev/null");
  if (nm.exit_code != 0) GTEST_SKIP() << "nm is not usable";
  std::set<std::string> muxer_names;
  std::istringstream lines(nm.output);
  for (std::string line; std::getline(lines, line);) {
    // The name is the last field of the line. Without a space, npos + 1 wraps to 0 and the whole
    // line is kept.
    std::string name = line.substr(line.find_last_of(' ') + 1);
    // nm may add a symbol version after an '@'; without one, find gives npos and the name stays
    // whole.
    name = name.substr(0, name.find('@'));
    if (name.rfind("mp4Mux", 0) == 0) muxer_names.insert(name);
  }
  const std::set<std::string> expected = {
      "mp4MuxDefaults", "mp4MuxChkSettings", "mp4MuxNew",       "mp4MuxAddFile",   "mp4MuxAddFileBS",
      "mp4MuxAddStream", "mp4MuxInitFile",   "mp4MuxInitFileBS", "mp4MuxInitStream", "mp4Mux",
      "mp4MuxDone",      "mp4MuxFree",       "mp4MuxAuxInfo",    "mp4MuxGetAPIExt"};
  EXPECT_EQ(muxer_names, expected);
}

TEST(ApiBinariesTest, HostRefusesUnusableCommandLinesWithItsUsage) {
  const std::string host = Built("mp4mux");
  if (access(host.c_str(), X_OK) != 0) GTEST_SKIP() << "not built: " << host;
  for (const char* arguments : {"--bogus", "-o x.mp4", "in.264", "-p 12z -o x.mp4 in.264"}) {
    // The order of the redirections matters: stderr goes to the pipe first, then stdout to
    // /dev/null, so output holds stderr alone.
    const CommandResult run = RunCommand("'" + host + "' " + arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(run.exit_code, 2) << arguments;
    EXPECT_NE(run.output.find("usage: mp4mux [options] -o OUTPUT INPUT...\n"), std::string::npos) << arguments;
  }
}

}  // namespace

// A real browser plays what the library writes: headless Chromium, on a page served from
// 127.0.0.1, plays plain and movie-first H.264 + AAC files through <video src> and appends a
// fragmented one through Media Source Extensions, fragment by fragment, as web players do.
// Each must play to its end without an error, with every frame and the whole duration
// buffered. Skipped without chromium or python3, or when the browser has no H.264/AAC
// decoder; under CI=true each of these fails instead, so CI never passes without playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/oracle.h"

namespace {

struct Stream {
  const char* name;
  const char* video;
  const char* codecs;  // of the video fixture and aac_lc.adts
};

const Stream kStreams[] = {
    {"nobframes", "h264_nobframes.264", "avc1.4D400D,mp4a.40.2"},
    {"bframes", "h264_bframes.264", "avc1.64000D,mp4a.40.2"},
};

struct Mode {
  const char* name;
  const char* option;
  const char* kind;  // how the page plays it
};

const Mode kModes[] = {
    {"plain", "", "src"},
    {"moov_first", "--moov-first", "src"},
    {"fragmented", "--fragmented", "mse"},
};

constexpr int kDeadlineSeconds = 25;
constexpr int kPlaybackLimitMs = 15000;  // per file; each plays for about 3 s
constexpr double kTolerance = 0.001;     // s

bool Installed(const std::string& program) {
  return oracle::RunCommand("command -v " + program, nullptr, nullptr) == 0;
}

std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return quoted + "\"";
}

int FrameCount(const std::string& fixture) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets "
                     "-of csv=p=0 " + oracle::ShellQuote(oracle::FixturePath(fixture)),
                     &out, nullptr);
  return std::atoi(out.c_str());
}

// "name key=value ..." lines, by name.
std::map<std::string, std::map<std::string, std::string>> ParseResults(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> results;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, word;
    if (!(words >> name)) continue;
    auto& fields = results[name];
    fields["line"] = line;
    while (words >> word) {
      const size_t equals = word.find('=');
      if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return results;
}

// "a-b" ranges: true with the single range's ends when there is exactly one.
bool SingleRange(const std::string& buffered, double* start, double* end) {
  char tail = 0;
  return buffered.find(',') == std::string::npos && std::sscanf(buffered.c_str(), "%lf-%lf%c", start, end, &tail) == 2;
}

TEST(BrowserPlayback, ChromiumPlaysEveryModeToTheEndWithEveryFrame) {
  REQUIRE_ORACLE();
  if (!Installed("chromium") || !Installed("python3")) {
    if (oracle::RunningUnderCi()) FAIL() << "chromium or python3 missing under CI (scripts/setup installs them)";
    GTEST_SKIP() << "chromium or python3 not installed";
  }
  oracle::TempDir dir;
  const std::string page = std::string(MP4MUX_SOURCE_DIR) + "/tests/e2e/browser/";
  ASSERT_TRUE(oracle::WriteFile(dir.File("player.html"), oracle::ReadFile(page + "player.html")));

  const std::string host = std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q ";
  const std::string audio = oracle::ShellQuote(oracle::FixturePath("aac_lc.adts"));
  std::map<std::string, int> frames;
  std::map<std::string, std::string> kinds;
  std::string cases;
  for (const Stream& stream : kStreams) {
    for (const Mode& mode : kModes) {
      const std::string name = std::string(stream.name) + "_" + mode.name;
      std::string err;
      ASSERT_EQ(oracle::RunCommand(host + mode.option + " -o " + oracle::ShellQuote(dir.File(name + ".mp4")) + " " +
                                       oracle::ShellQuote(oracle::FixturePath(stream.video)) + " " + audio,
                                   nullptr, &err),
                0)
          << err;
      frames[name] = FrameCount(stream.video);
      kinds[name] = mode.kind;
      const std::string mime = std::string("video/mp4; codecs=\"") + stream.codecs + "\"";
      cases += std::string(cases.empty() ? "" : ",") + "{\"name\":" + JsonText(name) + ",\"kind\":" +
               JsonText(mode.kind) + ",\"file\":" + JsonText(name + ".mp4") + ",\"mime\":" + JsonText(mime) + "}";
    }
  }
  ASSERT_TRUE(oracle::WriteFile(dir.File("cases.json"), "{\"limit\":" + std::to_string(kPlaybackLimitMs) +
                                                            ",\"cases\":[" + cases + "]}"));

  std::string out, err;
  ASSERT_EQ(oracle::RunCommand("python3 " + oracle::ShellQuote(page + "devtools_page.py") + " " +
                                   oracle::ShellQuote(dir.path()) + " player.html " + std::to_string(kDeadlineSeconds),
                               &out, &err),
            0)
      << err;
  const auto results = ParseResults(out);
  for (const auto& [name, fields] : results) {
    if (fields.count("supported") && fields.at("supported") == "0") {
      const std::string reason = "this chromium cannot play " + name + " (no H.264/AAC decoder): " + fields.at("line");
      if (oracle::RunningUnderCi()) FAIL() << reason;
      GTEST_SKIP() << reason;
    }
  }
  for (const auto& [name, expected_frames] : frames) {
    SCOPED_TRACE(name);
    ASSERT_EQ(results.count(name), 1u) << out;
    std::map<std::string, std::string> r = results.at(name);
    SCOPED_TRACE(r["line"]);
    EXPECT_EQ(r["ended"], "1");
    EXPECT_EQ(r["error"], "none");
    EXPECT_EQ(r["frames"], std::to_string(expected_frames));
    double start = -1, end = -1;
    if (!SingleRange(r["buffered"], &start, &end)) {
      ADD_FAILURE() << "buffered is not one range";
      continue;
    }
    EXPECT_LE(start, kTolerance);
    EXPECT_GE(end, std::atof(r["duration"].c_str()) - kTolerance);
    if (kinds[name] == "mse") {
      EXPECT_EQ(r["sourceBufferError"], "none");
      EXPECT_GT(std::atoi(r["segments"].c_str()), 1);
      EXPECT_EQ(r["appended"], r["segments"]);
      // The duration the init segment declares is buffered too.
      EXPECT_GE(end, std::atof(r["declared"].c_str()) - kTolerance);
    }
  }
}

}  // namespace

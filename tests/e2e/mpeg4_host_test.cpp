// End to end: an MPEG-4 visual stream pushed by a host under its own stream record ("mp4 "
// with the stream headers as the configuration) decodes as the stream, and the track takes
// its picture size from those headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/aac_e2e_support.h"
#include "e2e/host_push.h"

namespace {

// The stream's front up to the start code after its video object layer.
std::string StreamHeaders(const std::string& stream) {
  const std::string startCode("\0\0\1", 3);
  for (size_t at = stream.find(startCode); at != std::string::npos; at = stream.find(startCode, at + 1)) {
    if (at + 3 < stream.size() && (stream[at + 3] & 0xF0) == 0x20) return stream.substr(0, stream.find(startCode, at + 4));
  }
  return "";
}

// Pushes the stream in pieces without times under an "mp4 " record with the headers.
bool PushUnderRecord(const std::string& stream, const std::string& headers, const std::string& out) {
  mp4_stream_info record{};
  record.handler = 0x76696465;  // 'vide'
  record.codec = 0x6D703420;    // "mp4 "
  record.rate = 25;
  record.configuration = headers.data();
  record.configuration_size = static_cast<uint32_t>(headers.size());
  std::vector<std::string> pieces;
  for (size_t at = 0; at < stream.size(); at += 4096) pieces.push_back(stream.substr(at, 4096));
  return e2ehost::PushUnderRecord(record, 0, pieces, nullptr, out);
}

TEST(Mpeg4HostRecord, PushedStreamDecodesAsItsSource) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string source = oracle::FixturePath("mpeg4_bframes.m4v");
  const std::string stream = oracle::ReadFile(source);
  const std::string headers = StreamHeaders(stream);
  ASSERT_FALSE(headers.empty());
  const std::string out = dir.File("host.mp4");
  ASSERT_TRUE(PushUnderRecord(stream, headers, out));
  std::string err;
  oracle::RunCommand("ffprobe -v warning " + oracle::ShellQuote(out), nullptr, &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(source, "m4v"));
  EXPECT_EQ(aace2e::Ffprobe("-select_streams v:0 -show_entries stream=codec_tag_string,width,height -of csv=p=0", out),
            "mp4v,320,240\n");
}

}  // namespace

// End to end: an H.264 stream that carries parameter sets its pictures do not use, or opens
// with an access unit delimiter, muxes like the stream without them: the same decoded
// frames, and a sample entry with exactly the sets the pictures use.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e/engine_box_walk.h"
#include "e2e/oracle.h"
#include "tests/spl/h264/builders.h"

namespace {

using enginetest::Box;
using Unit = std::string;  // one NAL unit, start code included

// The fixture repeats its SPS and PPS before every IDR picture.
constexpr char kFixture[] = "h264_bframes.264";

std::vector<Unit> SplitUnits(const std::string& stream) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream.compare(i, 3, std::string("\0\0\1", 3)) == 0) {
      starts.push_back(i > 0 && stream[i - 1] == '\0' ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<Unit> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    units.push_back(stream.substr(starts[k], (k + 1 < starts.size() ? starts[k + 1] : stream.size()) - starts[k]));
  }
  return units;
}

uint8_t UnitType(const Unit& unit) { return static_cast<uint8_t>(unit[unit[2] == 1 ? 3 : 4]) & 0x1F; }

Unit ToUnit(const std::vector<uint8_t>& bytes) { return Unit(bytes.begin(), bytes.end()); }

// Sets the fixture's pictures never refer to: a baseline SPS of another size and id, and PPSs
// with the highest id, one naming the fixture's SPS (0) and one naming the other SPS.
Unit OtherSps() {
  spltest::SpsSpec sps;
  sps.spsId = 5;
  sps.widthMbs = 21;
  sps.heightMapUnits = 11;
  return ToUnit(spltest::Sps(sps));
}

Unit HighPps(uint64_t spsId) {
  spltest::PpsSpec pps;
  pps.ppsId = 255;
  pps.spsId = spsId;
  return ToUnit(spltest::Pps(pps));
}

const Unit kAud("\0\0\0\1\x09\xF0", 6);

// The units with `extra` in front of the unit at `at`.
std::vector<Unit> Inserted(std::vector<Unit> units, size_t at, const std::vector<Unit>& extra) {
  units.insert(units.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  return units;
}

std::string Joined(const std::vector<Unit>& units) {
  std::string out;
  for (const Unit& unit : units) out += unit;
  return out;
}

// The payload of the first track's 'avcC' box.
std::string AvcConfiguration(const std::string& bytes) {
  for (const Box& top : enginetest::WalkBoxes(bytes, 0, bytes.size())) {
    if (top.type != "moov") continue;
    for (const Box& stsd : enginetest::FindAll(bytes, top, "stsd")) {
      const uint64_t entry = stsd.offset + 16;  // header, version and flags, entry count
      const uint64_t entrySize = enginetest::ReadBe(bytes, entry, 4);
      // The visual sample entry's fields take 78 bytes after its header.
      for (const Box& box : enginetest::WalkBoxes(bytes, entry + 86, entry + entrySize)) {
        if (box.type == "avcC") return bytes.substr(box.offset + box.header, box.size - box.header);
      }
    }
  }
  return "";
}

std::string PacketCount(const std::string& file) {
  std::string out;
  oracle::RunCommand("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                         oracle::ShellQuote(file),
                     &out, nullptr);
  return out;
}

struct Case {
  const char* name;
  std::function<std::vector<Unit>(const std::vector<Unit>&)> build;
};

TEST(H264ParameterSets, UnusedSetsAndALeadingDelimiterChangeNothing) {
  REQUIRE_ORACLE();
  const std::string fixture = oracle::FixturePath(kFixture);
  const std::vector<Unit> units = SplitUnits(oracle::ReadFile(fixture));
  ASSERT_GT(units.size(), 2u);
  ASSERT_EQ(UnitType(units[0]), 7);
  ASSERT_EQ(UnitType(units[1]), 8);
  const std::vector<std::string> sourceHashes = oracle::VideoHashes(fixture, true);
  ASSERT_FALSE(sourceHashes.empty());
  // ffmpeg's configuration record of the fixture: its one SPS and one PPS.
  const std::string expectedConfiguration = oracle::ReadFile(oracle::FixturePath(std::string(kFixture) + ".avcC.bin"));
  ASSERT_FALSE(expectedConfiguration.empty());

  const Case cases[] = {
      {"as committed", [](const std::vector<Unit>& u) { return u; }},
      {"unused SPS first", [](const std::vector<Unit>& u) { return Inserted(u, 0, {OtherSps()}); }},
      {"unused PPS 255 first", [](const std::vector<Unit>& u) { return Inserted(u, 0, {HighPps(0)}); }},
      {"unused SPS and its PPS first", [](const std::vector<Unit>& u) { return Inserted(u, 0, {OtherSps(), HighPps(5)}); }},
      {"unused SPS between the sets", [](const std::vector<Unit>& u) { return Inserted(u, 1, {OtherSps()}); }},
      {"delimiter first", [](const std::vector<Unit>& u) { return Inserted(u, 0, {kAud}); }},
      {"unused sets before every IDR",
       [](const std::vector<Unit>& u) {
         std::vector<Unit> out;
         for (const Unit& unit : u) {
           if (UnitType(unit) == 7) out.insert(out.end(), {OtherSps(), HighPps(5)});
           out.push_back(unit);
         }
         return out;
       }},
  };
  oracle::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir.File("in.264");
    const std::string out = dir.File("out.mp4");
    ASSERT_TRUE(oracle::WriteFile(source, Joined(c.build(units))));
    std::string err;
    EXPECT_EQ(oracle::RunCommand(std::string(MP4MUX_BINARY_DIR) + "/mp4mux -q -o " + oracle::ShellQuote(out) + " " +
                                     oracle::ShellQuote(source),
                                 nullptr, &err),
              0)
        << err;
    const oracle::ProbeResult probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(PacketCount(out), PacketCount(fixture));
    EXPECT_EQ(oracle::VideoHashes(out), sourceHashes);
    EXPECT_EQ(AvcConfiguration(oracle::ReadFile(out)), expectedConfiguration);
  }
}

}  // namespace

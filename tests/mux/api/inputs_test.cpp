// Adding inputs and attaching outputs: argument checks, limits, stream options.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "test_host.h"

namespace apitest {
namespace {

using InputsTest = ApiTest;

TEST_F(InputsTest, NullHandleFailsEverywhere) {
  testsupport::MemoryBufstream bs;
  // 70 is the size that StreamLookupByStreamAndName uses for id 3, so the failure below comes from
  // the null handle and not from the size.
  uint8_t buffer[70] = {};
  EXPECT_EQ(mp4MuxAddFile(nullptr, nullptr, "x"), 1);
  EXPECT_EQ(mp4MuxAddFileBS(nullptr, nullptr, bs.stream()), 1);
  EXPECT_EQ(mp4MuxAddStream(nullptr, nullptr, bs.stream()), 1);
  EXPECT_EQ(mp4MuxInitFile(nullptr, 0, "x"), 1);
  EXPECT_EQ(mp4MuxInitFileBS(nullptr, 0, bs.stream()), 1);
  EXPECT_EQ(mp4MuxInitStream(nullptr, 0, bs.stream()), 1);
  EXPECT_EQ(mp4Mux(nullptr), 1);
  EXPECT_EQ(mp4MuxDone(nullptr, 0), 1);
  EXPECT_EQ(mp4MuxAuxInfo(nullptr, 0, 3, buffer, 70), 1);
  mp4MuxFree(nullptr);
}

// Each refusal prints its M text; a file that cannot be opened is named first, with the
// system's reason.
TEST_F(InputsTest, MissingArgumentsAreReported) {
  ASSERT_NE(NewHandle(), nullptr);
  const std::string directory = MP4MUX_BINARY_DIR;
  // The calls run while the array is being filled. Braced initialisers are evaluated from left to
  // right, so host.errors holds the messages in the order of the cases before the loop starts.
  struct Case {
    int32_t result;
    int32_t expected;
    std::vector<std::string> errors;
  } cases[] = {
      {mp4MuxAddFile(handle, nullptr, nullptr), 1, {"M405:Invalid input filename parameter"}},
      {mp4MuxAddFile(handle, nullptr, ""), 1, {"M405:Invalid input filename parameter"}},
      {mp4MuxAddFileBS(handle, nullptr, nullptr), 1, {"M406:Invalid input bufstream parameter"}},
      {mp4MuxAddStream(handle, nullptr, nullptr), 1, {"M413:Invalid input stream parameter"}},
      {mp4MuxInitFile(handle, 0, ""), 1, {"M407:An output filename must be specified"}},
      {mp4MuxInitFile(handle, 0, directory.c_str()), 1,
       {"output \"" + directory + "\": cannot open: Is a directory", "M408:Unable to open output file"}},
      {mp4MuxInitFileBS(handle, 0, nullptr), 2, {"M409:An output stream must be specified"}},
      {mp4MuxInitStream(handle, 0, nullptr), 1, {"M414:An output stream must be specified"}},
      {mp4MuxAddFile(handle, nullptr, "/nonexistent/input.264"), 1,
       {"input \"/nonexistent/input.264\": cannot open: No such file or directory",
        "M425:Unable to open input file\n"}},
      {mp4MuxAddFile(handle, nullptr, directory.c_str()), 1,
       {"input \"" + directory + "\": cannot open: Is a directory", "M425:Unable to open input file\n"}},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.errors.back();
    expected.insert(expected.end(), c.errors.begin(), c.errors.end());
  }
  EXPECT_EQ(mp4Mux(handle), 1);  // no output attached: no message
  // Compared after mp4Mux, so the list also proves that the call without an output printed
  // nothing.
  EXPECT_EQ(host.errors, expected);
  testsupport::MemoryBufstream out;
  // With an output attached, the run gets as far as the missing input and now gives a message.
  ASSERT_EQ(mp4MuxInitFileBS(handle, 0, out.stream()), 0);
  EXPECT_EQ(mp4Mux(handle), 1);
  EXPECT_TRUE(host.HasError("M410:No input streams were specified"));
}

// A file that is both an input and the output, under any of its names, is refused in either
// order: as the output before it is opened (the input keeps its bytes), as an input before it
// is read. Another file with the same bytes is a fine output or input.
TEST_F(InputsTest, OutputThatIsAnInputIsRefused) {
  const std::vector<uint8_t> bytes = ReadFile(Fixture("aac_lc.adts"));
  // file, symbolic and hard are three names of one file, while copy is a separate file with equal
  // bytes. Comparing paths would miss the two links, and comparing contents would wrongly refuse
  // copy.
  const std::string file = TempPath("file.adts"), symbolic = TempPath("symbolic.adts"), hard = TempPath("hard.adts"),
                    copy = TempPath("copy.adts");
  // The file has to exist before link can give it a second name.
  std::ofstream(file.c_str());
  ASSERT_EQ(symlink(file.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(link(file.c_str(), hard.c_str()), 0);
  for (const bool output_first : {false, true}) {
    for (const std::string& name : {file, symbolic, hard}) {
      SCOPED_TRACE((output_first ? "output first, input " : "input first, output ") + name);
      // Each round starts from full files, because the round before may have opened either one as
      // its output. Opening truncates in place, so file remains the same file and hard stays a
      // name of it.
      for (const std::string& path : {file, copy}) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      ASSERT_NE(NewHandle(), nullptr);
      // An unrelated input comes first, so the refusal has to look past it, and input_count has a
      // known value of 1 afterwards.
      ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("h264_nobframes.264").c_str()), 0);
      if (output_first) {
        ASSERT_EQ(mp4MuxInitFile(handle, 0, file.c_str()), 0);
        EXPECT_EQ(mp4MuxAddFile(handle, nullptr, name.c_str()), 1);
        // The message gives the refused path as it was passed and the other one as it was first
        // registered, so the user can see which two names collide.
        EXPECT_EQ(host.errors, (std::vector<std::string>{"input \"" + name + "\": refused: the same file as output \"" +
                                                             file + "\"",
                                                         "M425:Unable to open input file\n"}));
        // The refused file takes no place in the list, and the handle still accepts copy.
        EXPECT_EQ(handle->input_count, 1u);
        EXPECT_EQ(mp4MuxAddFile(handle, nullptr, copy.c_str()), 0);
      } else {
        ASSERT_EQ(mp4MuxAddFile(handle, nullptr, file.c_str()), 0);
        EXPECT_EQ(mp4MuxInitFile(handle, 0, name.c_str()), 1);
        EXPECT_EQ(host.errors, (std::vector<std::string>{"output \"" + name + "\": refused: the same file as input \"" +
                                                             file + "\"",
                                                         "M408:Unable to open output file"}));
        // Opening the file for output would have truncated it, so intact bytes show that the check
        // came before the opening.
        EXPECT_EQ(ReadFile(file), bytes);
        EXPECT_EQ(mp4Mux(handle), 1);  // no output
        EXPECT_EQ(mp4MuxInitFile(handle, 0, copy.c_str()), 0);
      }
      mp4MuxFree(handle);
      handle = nullptr;
      host.errors.clear();
    }
  }
  for (const std::string& path : {file, symbolic, hard, copy}) std::remove(path.c_str());
}

// A failed attempt to replace the output leaves none: the old one is closed.
TEST_F(InputsTest, FailedOutputReplacementLeavesNoOutput) {
  const std::string path = TempPath("out.mp4");
  ASSERT_NE(NewHandle(), nullptr);
  ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
  ASSERT_EQ(mp4MuxInitFile(handle, 0, path.c_str()), 0);
  // The parent directory does not exist, so the new output cannot be opened after the first one
  // was accepted.
  EXPECT_EQ(mp4MuxInitFile(handle, 0, "/nonexistent/dir/out.mp4"), 1);
  EXPECT_EQ(mp4Mux(handle), 1);
  // No stream reached the engine, so mp4Mux gave up before it started on the input.
  EXPECT_TRUE(script.streams.empty());
  std::remove(path.c_str());
}

TEST_F(InputsTest, ThirtyThirdInputIsRefused) {
  ASSERT_NE(NewHandle(), nullptr);
  const std::string file = Fixture("aac_lc.adts");
  // The same file may be added again and again when all uses are inputs; each one takes a place.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(mp4MuxAddFile(handle, nullptr, file.c_str()), 0);
  EXPECT_EQ(mp4MuxAddFile(handle, nullptr, file.c_str()), 1);
  EXPECT_TRUE(host.HasError("M423:Maximum streams have been added\n"));
}

TEST_F(InputsTest, DeceOutputNeedsMetadataFirst) {
  settings.format_type = 3;
  // The scripted engine answers that the metadata is absent. The refusal already comes when the
  // input is added, with no output attached.
  script.has_required_metadata = -25;
  ASSERT_NE(NewHandle(), nullptr);
  testsupport::MemoryBufstream bs;
  EXPECT_EQ(mp4MuxAddFileBS(handle, nullptr, bs.stream()), 1);
  EXPECT_TRUE(host.HasError("M417:No metadata present for UVU output format"));
}

// Adds one host stream with the given options and returns the settings record the engine received
// last. The stream ends with this function while the handle keeps the input, so callers look at
// the record and do not run the muxer on that handle.
mp4_stream_info AddWithOptions(MuxHandle* handle, testsupport::RecordingEngineScript& script, int32_t type,
                               const mp4_stream_description& description) {
  testsupport::MemoryBufstream bs;
  const mp4_stream_options options{0, type, &description};
  EXPECT_EQ(mp4MuxAddFileBS(handle, &options, bs.stream()), 0);
  return script.stream_settings.back().record;
}

TEST_F(InputsTest, VideoOptionsGiveRateAndAspect) {
  ASSERT_NE(NewHandle(), nullptr);
  // Periods count units of 100 ns: 10000000 / 400000 = 25. One frame at 30000/1001 lasts 333666.67
  // units, so 333666 and 333667 must both give exactly that rate and not their own quotient. A
  // period of 0 gives the rate 0 without a division.
  const struct {
    int64_t period;
    double rate;
  } cases[] = {{333666, 30000.0 / 1001}, {333667, 30000.0 / 1001}, {166833, 60000.0 / 1001},
               {417083, 24000.0 / 1001}, {400000, 25.0},           {0, 0.0}};
  for (const auto& c : cases) {
    mp4_stream_description description{};
    description.frame_period = c.period;
    // Width and height sit at indexes 0 and 2 here but side by side at 0 and 1 in the record.
    description.aspect_or_language[0] = 16;
    description.aspect_or_language[2] = 9;
    const mp4_stream_info record = AddWithOptions(handle, script, 1, description);
    EXPECT_EQ(record.handler, 0x76696465u);  // 'vide'
    EXPECT_DOUBLE_EQ(record.rate, c.rate) << c.period;
    EXPECT_EQ(record.display_aspect[0], 16);
    EXPECT_EQ(record.display_aspect[1], 9);
  }
  EXPECT_EQ(AddWithOptions(handle, script, 131, {}).handler, 0x736F756Eu);  // 'soun'
  EXPECT_EQ(AddWithOptions(handle, script, 130, {}).handler, 0u);
}

TEST_F(InputsTest, SubtitleOptionsGiveLanguageFlagAndTexts) {
  ASSERT_NE(NewHandle(), nullptr);
  mp4_stream_description description{};
  description.frame_period = 400000;
  description.aspect_or_language[0] = 'e';
  description.aspect_or_language[1] = 'n';
  description.aspect_or_language[2] = 'g';
  description.name = "Captions";
  description.text = "";
  const mp4_stream_info record = AddWithOptions(handle, script, 289, description);
  EXPECT_EQ(record.handler, 0x73756274u);  // 'subt'
  EXPECT_EQ(record.codec, 0x73756274u);
  // Three letters of 5 bits each, counted from a = 1: e is 5, n is 14 and g is 7, so 5 * 1024 + 14
  // * 32 + 7 = 5575, or 0x15C7.
  EXPECT_EQ(record.language, 0x15C7);
  EXPECT_EQ(record.variant, 1u);
  // 400000 units of 100 ns are 0.04 s. The video options turn the same period into a rate of 25
  // instead.
  EXPECT_DOUBLE_EQ(record.frame_period, 0.04);  // seconds per frame
  EXPECT_EQ(script.stream_settings.back().name, "Captions");
  EXPECT_EQ(record.text, nullptr);  // empty texts are not handed on
  // The description is unchanged, so it is the type that decides the variant.
  EXPECT_EQ(AddWithOptions(handle, script, 282, description).variant, 0u);
}

TEST_F(InputsTest, RefusedStreamSettingsFailTheInput) {
  script.stream_settings_status = -27;
  ASSERT_NE(NewHandle(), nullptr);
  testsupport::MemoryBufstream bs;
  const mp4_stream_options options{0, 1, nullptr};
  EXPECT_EQ(mp4MuxAddFileBS(handle, &options, bs.stream()), 1);
  EXPECT_TRUE(host.HasError("M447:set_stream_settings failed, code -27"));
  // The refused input must not stay behind as a half-added entry.
  EXPECT_EQ(handle->input_count, 0u);
}

// mp4MuxAuxInfo id 3 finds an input's stream ID by stream or by file-name prefix.
TEST_F(InputsTest, StreamLookupByStreamAndName) {
  // The ids go to the inputs in the order of adding: 5 to the first stream, 6 to the file and 7 to
  // the second stream.
  script.track_ids = {5, 6, 7};
  ASSERT_NE(NewHandle(), nullptr);
  testsupport::MemoryBufstream first, second;
  const mp4_stream_options options{0, 131, nullptr};
  ASSERT_EQ(mp4MuxAddFileBS(handle, &options, first.stream()), 0);
  ASSERT_EQ(mp4MuxAddFile(handle, &options, Fixture("aac_lc.adts").c_str()), 0);
  ASSERT_EQ(mp4MuxAddFileBS(handle, &options, second.stream()), 0);
  // 99 is the id put into the lookup before the call, so finding it again means nothing was
  // written. In the last case the first input matches by stream and gives 5, then the file matches
  // by name and replaces it with 6.
  struct Case {
    bufstream_tt* stream;
    std::string name;
    uint32_t size;
    uint32_t expected;
  } cases[] = {
      {first.stream(), "", 70, 5},
      {second.stream(), "", 70, 7},
      {nullptr, Fixture("aac"), 70, 6},      // prefix; the nameless inputs are skipped
      {nullptr, Fixture("h264"), 70, 99},    // no match: untouched
      {first.stream(), "", 69, 99},          // wrong size: untouched
      {first.stream(), Fixture("aac"), 70, 6},  // the last match wins
  };
  for (const Case& c : cases) {
    uint8_t buffer[70];
    std::memset(buffer, 0xAB, sizeof(buffer));
    mp4_stream_lookup lookup{c.stream, c.name.empty() ? nullptr : c.name.c_str(), 99};
    // The struct is copied in and the id copied out, because a byte array need not have the
    // alignment of a struct with pointers.
    std::memcpy(buffer, &lookup, sizeof(lookup));
    // The answer is 0 even without a match or with a wrong size, so the id is what tells whether
    // something was found.
    EXPECT_EQ(mp4MuxAuxInfo(handle, 0, 3, buffer, c.size), 0);
    uint32_t id;
    // The id follows two pointers of 8 bytes each, hence offset 16.
    std::memcpy(&id, buffer + 16, 4);
    EXPECT_EQ(id, c.expected) << c.name;
    // The first byte behind the struct must keep its fill value, although the caller passed a size
    // of 70.
    EXPECT_EQ(buffer[sizeof(lookup)], 0xAB);
  }
  uint8_t other[8] = {};
  // An unknown id is accepted and ignored, while a null buffer for id 1 is an error.
  EXPECT_EQ(mp4MuxAuxInfo(handle, 0, 77, other, 8), 0);
  EXPECT_EQ(mp4MuxAuxInfo(handle, 0, 2, other, 8), 7);  // the item ID
  EXPECT_EQ(mp4MuxAuxInfo(handle, 0, 1, nullptr, 8), 1);
}

}  // namespace
}  // namespace apitest

// End to end through the exported functions: read sizes of data_ctr, two inputs, two muxers
// on two threads, the roads of the movie-first payload to the output file, aborted and killed
// runs and damaged inputs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/engine_test_host.h"
#include "e2e/oracle.h"
#include "support/memory_bufstream.h"
#include "support/scripted_file_calls.h"

namespace {

using enginetest::Box;
using enginetest::MuxFiles;
using enginetest::MuxOptions;

const char kSmallest[] = "h264_444_sar.264";
const char kBFrames[] = "h264_bframes.264";
const char kNoBFrames[] = "h264_nobframes.264";

// The value is the muxed file with its mvhd, tkhd and mdhd times zeroed, so two runs made at
// different seconds can be compared byte for byte. A failed run or finish is reported inside the
// call, as a non-fatal failure.
constexpr auto Mux = enginetest::MuxFixtures;

TEST(EngineHost, ReadSizesDoNotChangeTheFile) {
  oracle::TempDir dir;
  // Each inner list is a cycle that the host's data_ctr walks through by index modulo length. The
  // last one hands out 1, 300, 70000, 13, 5000 and then 1 again, so tiny and large reads meet
  // within one run. 262144 and 262145 stand on either side of a 256 KiB boundary.
  const std::vector<std::vector<uint32_t>> sizes = {
      {7}, {4096}, {65536}, {262144}, {262145}, {1048576}, {1, 300, 70000, 13, 5000}};
  const std::vector<std::vector<std::string>> inputs = {
      {kNoBFrames}, {kBFrames, kNoBFrames}, {"aac_lc.latm"}, {kBFrames, "aac_lc.adts"},
      {"amr_nb_dtx.amr"}, {kBFrames, "amr_wb_2385.amr"}};
  for (bool moov_first : {false, true}) {
    for (const auto& streams : inputs) {
      // With data_ctr left empty the host does not offer that function at all, so the reference
      // comes from the engine's own choice of read sizes.
      MuxOptions reference;
      reference.moov_first = moov_first;
      reference.temp_dir = dir.path();
      const std::string expected = Mux(streams, dir.File("reference.mp4"), reference);
      ASSERT_FALSE(expected.empty());
      for (const auto& cycle : sizes) {
        MuxOptions options = reference;
        options.data_ctr = cycle;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files; the
        // streamed text names the failing combination instead.
        EXPECT_TRUE(Mux(streams, dir.File("paced.mp4"), options) == expected)
            << "moov first " << moov_first << ", " << streams.size() << " inputs, first size " << cycle[0];
      }
    }
  }
  // Byte by byte, on the smallest streams.
  for (const char* fixture : {kSmallest, "aac_lc.latm", "amr_nb_modes.amr"}) {
    // This pass uses the default options, so it covers only the plain layout. The reference has to
    // be muxed before data_ctr is set on the same options object.
    MuxOptions single;
    const std::string expected = Mux({fixture}, dir.File("reference.mp4"), single);
    single.data_ctr = {1};
    EXPECT_TRUE(Mux({fixture}, dir.File("bytes.mp4"), single) == expected) << fixture;
  }
}

// Decode-order packet count of each video stream.
std::vector<int> PacketCounts(const std::string& file, int streams) {
  std::vector<int> counts;
  for (int s = 0; s < streams; ++s) {
    std::string out;
    // ffprobe prints one number per selected stream. If it prints nothing, for example because the
    // stream does not exist, atoi turns the empty text into 0 and the comparison in the caller
    // fails.
    oracle::RunCommand("ffprobe -v error -i " + oracle::ShellQuote(file) + " -select_streams v:" + std::to_string(s) +
                           " -count_packets -show_entries stream=nb_read_packets -of csv=p=0",
                       &out, nullptr);
    counts.push_back(std::atoi(out.c_str()));
  }
  return counts;
}

// Hashes of one video stream of a file (-map 0:v:N).
std::vector<std::string> StreamHashes(const std::string& file, int stream) {
  std::string out;
  // Passthrough keeps ffmpeg from duplicating or dropping frames to reach a constant rate, so
  // there is one line for each decoded frame.
  oracle::RunCommand("ffmpeg -v error -i " + oracle::ShellQuote(file) + " -map 0:v:" + std::to_string(stream) +
                         " -fps_mode passthrough -f framemd5 -",
                     &out, nullptr);
  std::vector<std::string> hashes;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    // framemd5 starts with header lines marked '#'; only the frame lines carry a hash.
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last comma-separated field, padded with spaces. For "0, 5, 5, 1, 38016,
    // ab12" the search starts just behind the last comma, skips the space and leaves "ab12".
    const size_t hash = line.find_first_not_of(' ', line.rfind(',') + 1);
    hashes.push_back(line.substr(hash));
  }
  return hashes;
}

TEST(EngineHost, TwoInputsInterleave) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  for (bool moov_first : {false, true}) {
    MuxOptions options;
    options.moov_first = moov_first;
    options.temp_dir = dir.path();
    const std::string out = dir.File("two.mp4");
    Mux({kBFrames, kNoBFrames}, out, options);
    const auto probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    // The second argument is true for the bare H.264 sources here, while muxed files are hashed
    // without it. Matching lists mean that no frame was lost, changed or moved to the other track.
    EXPECT_EQ(StreamHashes(out, 0), oracle::VideoHashes(oracle::FixturePath(kBFrames), true));
    EXPECT_EQ(StreamHashes(out, 1), oracle::VideoHashes(oracle::FixturePath(kNoBFrames), true));
    EXPECT_EQ(PacketCounts(out, 2), (std::vector<int>{75, 75}));

    // Chunks alternate between the tracks at rising offsets.
    const std::string bytes = oracle::ReadFile(out);
    Box moov;
    ASSERT_TRUE(enginetest::FindBox(bytes, 0, bytes.size(), "moov", &moov));
    // FindAll yields at most one table per track, in track order, so index 0 belongs to the first
    // input and index 1 to the second. Only 'stco' is looked for; a track with 'co64' offsets
    // would fail the count below.
    const auto tables = enginetest::FindAll(bytes, moov, "stco");
    ASSERT_EQ(tables.size(), 2u);
    const auto first = enginetest::ChunkOffsets(bytes, tables[0]);
    const auto second = enginetest::ChunkOffsets(bytes, tables[1]);
    ASSERT_GT(first.size(), 2u);
    // Equal counts are required before the loop, which uses one index for both lists.
    ASSERT_EQ(first.size(), second.size());
    // Checks first[0] < second[0] < first[1] < second[1] and so on. The last round has no
    // following chunk of the first track, hence the guard on i + 1.
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_LT(first[i], second[i]) << i;
      if (i + 1 < first.size()) {
        EXPECT_LT(second[i], first[i + 1]) << i;
      }
    }
  }
}

TEST(EngineHost, InputsOfDifferentLengths) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string out = dir.File("unequal.mp4");
  // Neither track may be cut or padded to match the other: each is compared below with the full
  // hash list of its own source.
  Mux({kSmallest, kBFrames}, out, MuxOptions());
  const auto probe = oracle::ProbeClean(out);
  EXPECT_TRUE(probe.clean) << probe.diagnostics;
  EXPECT_EQ(StreamHashes(out, 0), oracle::VideoHashes(oracle::FixturePath(kSmallest), true));
  EXPECT_EQ(StreamHashes(out, 1), oracle::VideoHashes(oracle::FixturePath(kBFrames), true));
}

// A stream the host pushes in pieces through its stream's requests, with and without
// times, plays back as the same stream read from its file.
TEST(EngineHost, PushedStream) {
  REQUIRE_ORACLE();
  oracle::TempDir dir;
  const std::string source = oracle::ReadFile(oracle::FixturePath(kBFrames));
  for (bool timed : {false, true}) {
    mp4_m_settings settings;
    mp4MuxDefaults(&settings, 0);
    // No host functions are passed here, and mp4Mux is never called: the pushes deliver the data
    // and mp4MuxDone completes the file. The stream is added and the output named before the first
    // push.
    MuxHandle* h = mp4MuxNew(nullptr, &settings);
    ASSERT_NE(h, nullptr);
    testsupport::MemoryBufstream pushed;
    pushed.stream()->owner = &pushed;
    ASSERT_EQ(mp4MuxAddStream(h, nullptr, pushed.stream()), 0);
    const std::string out = dir.File("pushed.mp4");
    ASSERT_EQ(mp4MuxInitFile(h, 0, out.c_str()), 0);
    bufstream_tt* bs = pushed.stream();
    // Pieces are cut at fixed byte positions, without regard to where a picture or NAL unit
    // starts. A source of 12000 bytes would go out as 5000, 5000 and 2000.
    for (size_t at = 0; at < source.size(); at += 5000) {
      // In the timed pass a record is attached to each piece with both of its values set to
      // MP4MUX_NO_TIME; in the other pass the pointer is null and the kind is 0.
      mp4_time_record time{MP4MUX_NO_TIME, MP4MUX_NO_TIME};
      mp4_data_record piece{reinterpret_cast<const uint8_t*>(source.data()) + at,
                            static_cast<uint32_t>(std::min<size_t>(5000, source.size() - at)),
                            timed ? &time : nullptr, timed ? MP4MUX_TIME_KIND_100NS : 0};
      ASSERT_EQ(bs->aux_request(bs, 0, MP4MUX_PUSH_SAMPLE, &piece, sizeof piece), 0u) << at;
    }
    EXPECT_EQ(mp4MuxDone(h, 0), 0);
    mp4MuxFree(h);
    const auto probe = oracle::ProbeClean(out);
    EXPECT_TRUE(probe.clean) << probe.diagnostics;
    EXPECT_EQ(oracle::VideoHashes(out), oracle::VideoHashes(oracle::FixturePath(kBFrames), true)) << timed;
  }
}

TEST(EngineHost, TwoMuxersOnTwoThreads) {
  oracle::TempDir dir;
  // The two reference files are written one after the other before any thread starts, so they show
  // what each job writes when nothing runs beside it.
  const std::string alone_a = Mux({kBFrames}, dir.File("alone_a.mp4"), MuxOptions());
  MuxOptions moov_first;
  moov_first.moov_first = true;
  moov_first.temp_dir = dir.path();
  const std::string alone_b = Mux({kNoBFrames, kSmallest}, dir.File("alone_b.mp4"), moov_first);
  std::string together_a, together_b;
  // The host's state is thread_local, so each thread's callbacks see their own options and error
  // list. Each thread also has its own output file and result string, and the shared moov_first
  // options are only read.
  std::thread a([&] { together_a = Mux({kBFrames}, dir.File("together_a.mp4"), MuxOptions()); });
  std::thread b([&] { together_b = Mux({kNoBFrames, kSmallest}, dir.File("together_b.mp4"), moov_first); });
  // Both threads must be joined before the strings they assign are read.
  a.join();
  b.join();
  EXPECT_TRUE(together_a == alone_a);
  EXPECT_TRUE(together_b == alone_b);
}

struct Mode {
  const char* name;
  bool moov_first;
  bool fragmented;
};
// Movie-first and fragmented are tried separately; no mode sets both.
const Mode kModes[] = {{"plain", false, false}, {"movie first", true, false}, {"fragmented", false, true}};

MuxOptions OptionsFor(const Mode& mode, const std::string& temp_dir) {
  MuxOptions options;
  options.moov_first = mode.moov_first;
  options.fragmented = mode.fragmented;
  options.temp_dir = temp_dir;
  return options;
}

std::vector<std::string> FixturePaths(const std::vector<std::string>& fixtures) {
  std::vector<std::string> paths;
  for (const std::string& f : fixtures) paths.push_back(oracle::FixturePath(f));
  return paths;
}

// A handle that mp4MuxDone reset writes, run after run, what new handles write for the same
// inputs.
TEST(EngineHost, ReusedHandleWritesWhatNewHandlesWrite) {
  oracle::TempDir dir;
  // Neighbouring runs differ in their inputs and in the number of tracks (one, two, one), so a
  // track or table left over from the previous run would change the next file.
  const std::vector<std::vector<std::string>> runs = {{kBFrames}, {kNoBFrames, "aac_lc.adts"}, {kSmallest}};
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const MuxOptions options = OptionsFor(mode, dir.path());
    std::vector<std::string> expected;
    for (const auto& inputs : runs) expected.push_back(Mux(inputs, dir.File("new.mp4"), options));
    // A null error list makes the host drop messages printed during creation; MuxOnHandle later
    // installs a list of its own for each run.
    MuxHandle* h = enginetest::NewEngineHandle(options, nullptr);
    ASSERT_NE(h, nullptr);
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::string out = dir.File("reused.mp4");
      const auto result = enginetest::MuxOnHandle(h, FixturePaths(runs[i]), out, options);
      EXPECT_EQ(result.run, 0) << i << (result.errors.empty() ? "" : ": " + result.errors.front());
      EXPECT_EQ(result.done, 0) << i;
      // The reused handle writes to the same name each time, so the file is read before the next
      // run replaces it. Times are zeroed here because the expected files went through the same
      // step in Mux.
      EXPECT_TRUE(enginetest::WithoutTimes(oracle::ReadFile(out)) == expected[i]) << "run " << i;
    }
    mp4MuxFree(h);
  }
}

// The answers of a handle to calls out of order: a run without output, finishing without a
// run, a run without inputs.
std::vector<std::string> MisuseAnswers(MuxHandle* h, const std::string& out, const MuxOptions& options) {
  std::vector<std::string> errors;
  // The calls below bypass MuxOnHandle, so the host state is filled in by hand: the yield callback
  // reads options through this pointer, and messages are collected through the other.
  enginetest::State().options = &options;
  enginetest::State().errors = &errors;
  std::vector<std::string> answers;
  answers.push_back("run " + std::to_string(mp4Mux(h)));
  answers.push_back("done " + std::to_string(mp4MuxDone(h, 0)));
  answers.push_back("output " + std::to_string(mp4MuxInitFile(h, 0, out.c_str())));
  answers.push_back("run " + std::to_string(mp4Mux(h)));
  answers.push_back("done " + std::to_string(mp4MuxDone(h, 0)));
  // Both pointers refer to objects that end with this call or belong to the caller, so they are
  // cleared before returning.
  enginetest::State() = enginetest::HostState();
  // Messages follow the five answers as a block, in the order they were printed; the list does not
  // show which call printed which.
  answers.insert(answers.end(), errors.begin(), errors.end());
  return answers;
}

TEST(EngineHost, ResetHandleAnswersAsANewOne) {
  oracle::TempDir dir;
  const std::string out = dir.File("out.mp4");
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const MuxOptions options = OptionsFor(mode, dir.path());
    MuxHandle* h = enginetest::NewEngineHandle(options, nullptr);
    ASSERT_NE(h, nullptr);
    const std::vector<std::string> expected = MisuseAnswers(h, out, options);
    // Four of the five calls fail but only three lines are printed, so at least one failure is
    // reported by its return value alone. The exact list is pinned before it serves as the
    // yardstick for the reset handle.
    EXPECT_EQ(expected, (std::vector<std::string>{"run 1", "done 1", "output 0", "run 1", "done 1",
                                                  "M422:Unable to finish the output\n",
                                                  "M410:No input streams were specified",
                                                  "M422:Unable to finish the output\n"}));
    // The handle has just been through a failed mp4MuxDone, so this run also shows that a failed
    // finish leaves it usable. Its own successful finish is the reset that the second round of
    // misuse then tests.
    const auto result = enginetest::MuxOnHandle(h, FixturePaths({kSmallest}), out, options);
    ASSERT_EQ(result.run, 0);
    ASSERT_EQ(result.done, 0);
    EXPECT_EQ(MisuseAnswers(h, out, options), expected);
    mp4MuxFree(h);
  }
}

// Five videos and two audio streams: more than a mebibyte of media data, so the movie-first
// payload reaches the output in more than one piece.
const char* const kManyStreams[] = {"h264_aud_hrd.264", "h264_intra_refresh.264", "h264_slices.264",
                                    "h264_mbaff.264",   "h264_open_gop.264",      "aac_lc.adts",
                                    "aac_48000_5_1.adts"};

// A movie-first run of kManyStreams into `out`, whose file's system calls go through `calls`.
enginetest::MuxResult MuxManyStreamsMovieFirst(FileCalls& calls, const std::string& out,
                                               const std::string& temp_dir) {
  MuxOptions options;
  options.moov_first = true;
  options.temp_dir = temp_dir;
  std::vector<std::string> paths;
  for (const char* f : kManyStreams) paths.push_back(oracle::FixturePath(f));
  enginetest::MuxResult result;
  // If no handle can be made, run and done keep their initial -1, which differs from both the
  // success and the failure value the callers expect.
  MuxHandle* h = enginetest::NewEngineHandle(options, &result.errors);
  if (!h) return result;
  // The replacement has to be in place before the output is opened in MuxOnHandle. The handle only
  // borrows `calls`; the caller owns it, and the handle is freed here before the caller's object
  // ends.
  h->file_calls = &calls;
  result = enginetest::MuxOnHandle(h, paths, out, options);
  mp4MuxFree(h);
  return result;
}

// The payload of the reorder file reaches the output file through the kernel where it can,
// and through a buffer where it cannot; the file is the same either way.
TEST(EngineHost, MovieFirstPayloadRoadsGiveTheSameFile) {
  oracle::TempDir dir;
  // A refusal is the errno the scripted call answers with, and 0 lets it through. The first case
  // refuses both calls, leaving plain reads and writes; the third refuses only copy_file_range
  // with EXDEV, as for two file systems, so sendfile has to take over.
  struct Case {
    const char* name;
    int copy_range_refusal;
    int send_file_refusal;
  } cases[] = {
      {"read and write", ENOSYS, EINVAL},
      {"copy_file_range", 0, 0},
      {"sendfile across file systems", EXDEV, 0},
  };
  std::string reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedFileCalls calls;
    calls.copy_range_refusal = c.copy_range_refusal;
    calls.send_file_refusal = c.send_file_refusal;
    const auto result = MuxManyStreamsMovieFirst(calls, dir.File("out.mp4"), dir.path());
    ASSERT_EQ(result.run, 0) << (result.errors.empty() ? "" : result.errors.front());
    ASSERT_EQ(result.done, 0);
    const std::string file = oracle::ReadFile(dir.File("out.mp4"));
    Box mdat;
    ASSERT_TRUE(enginetest::FindBox(file, 0, file.size(), "mdat", &mdat));
    // Guards the premise of the test: with a payload of one mebibyte or less, the copy might be
    // done in a single piece.
    ASSERT_GT(mdat.size - mdat.header, 1048576u);
    // `copied` has to equal the whole payload in the two cases with a kernel road and stay 0 when
    // both calls are refused. This proves that the intended road was taken, which the identical
    // files alone could not show.
    EXPECT_EQ(calls.copied, c.send_file_refusal == 0 ? mdat.size - mdat.header : 0);
    // The first case, plain reads and writes, sets the reference, so the order of the cases
    // decides what the kernel copies are measured against.
    if (reference.empty()) {
      reference = enginetest::WithoutTimes(file);
    } else {
      EXPECT_TRUE(enginetest::WithoutTimes(file) == reference);
    }
  }
}

// A write that fails in the middle of the kernel's copy fails the run with the lines of a
// failed write.
TEST(EngineHost, FailedKernelCopyFailsTheRun) {
  oracle::TempDir dir;
  testsupport::ScriptedFileCalls calls;
  // The payload of these streams is over 1048576 bytes, so a limit of 300000 strikes after some
  // data has been copied and well before the end.
  calls.copy_limit = 300000;
  const std::string out = dir.File("out.mp4");
  const auto result = MuxManyStreamsMovieFirst(calls, out, dir.path());
  EXPECT_EQ(result.run, 1);
  EXPECT_EQ(calls.copied, 300000u);
  const std::string reason = "output \"" + out + "\": cannot write: No space left on device";
  const auto line = std::find(result.errors.begin(), result.errors.end(), reason);
  ASSERT_NE(line, result.errors.end());
  // line[1] is read next, so there must be an entry after the reason. The two lines have to be
  // adjacent and in this order.
  ASSERT_NE(line + 1, result.errors.end());
  EXPECT_EQ(line[1], "M431:copybytes failed\n");
  // The failure is reported once, not repeated by later steps of the run or by the finish.
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), "M431:copybytes failed\n"), 1);
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  // A directory that cannot be opened gives the same empty list as one without entries. Names come
  // in the order of readdir, which is not sorted.
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(dir);
  return names;
}

TEST(EngineHost, AbortedRunsLeaveNothingBehind) {
  oracle::TempDir dir;
  // The reorder files get a directory of their own, so the outputs and the link's target, which
  // stand beside it, do not show up in the listing.
  const std::string reorder_dir = dir.File("tmp");
  ASSERT_EQ(mkdir(reorder_dir.c_str(), 0700), 0);
  // A link planted where a careless temporary name could land.
  const std::string target = dir.File("target");
  ASSERT_TRUE(oracle::WriteFile(target, "keep"));
  ASSERT_EQ(symlink(target.c_str(), (reorder_dir + "/mp4mux-XXXXXX").c_str()), 0);

  for (bool moov_first : {false, true}) {
    MuxOptions options;
    options.moov_first = moov_first;
    options.temp_dir = reorder_dir;
    // A complete run counts the yields from which the abort points are derived. It is repeated for
    // each layout, since the two need not yield equally often.
    const auto full = MuxFiles({oracle::FixturePath(kBFrames)}, dir.File("full.mp4"), options);
    ASSERT_EQ(full.run, 0);
    ASSERT_GT(full.yields, 4) << "a first, a middle and a last yield";
    // With 9 yields in the full run the aborts come at 1, 4 and 9. Yields are counted from 1, and
    // the host asks to abort at the chosen one and at any that follow.
    for (int abort_at : {1, full.yields / 2, full.yields}) {
      SCOPED_TRACE("moov first " + std::to_string(moov_first) + ", abort at yield " + std::to_string(abort_at));
      options.abort_at_yield = abort_at;
      // The finish is called as if the run had succeeded; it must still answer 1 and clean up.
      options.done_without_abort = true;
      const auto result = MuxFiles({oracle::FixturePath(kBFrames)}, dir.File("aborted.mp4"), options);
      EXPECT_EQ(result.run, 1);
      EXPECT_EQ(result.done, 1);
      // The planted link is the one entry allowed to remain. The next check shows that nothing was
      // written through it.
      EXPECT_EQ(DirectoryEntries(reorder_dir), std::vector<std::string>{"mp4mux-XXXXXX"});
      EXPECT_EQ(oracle::ReadFile(target), "keep");
    }
  }
}

// A movie-first run killed at a first, a middle and a late yield leaves nothing in the
// temporary directory (TMPDIR): the reorder file never stands there under a name.
TEST(EngineHost, KilledRunsLeaveNoTemporaryFile) {
  oracle::TempDir dir;
  const std::string temp_dir = dir.File("tmp");
  ASSERT_EQ(mkdir(temp_dir.c_str(), 0700), 0);
  MuxOptions options;
  options.moov_first = true;
  options.temp_dir = temp_dir;
  options.data_ctr = {2048};  // many steps, so the kills fall apart
  const auto full = MuxFiles({oracle::FixturePath(kBFrames)}, dir.File("full.mp4"), options);
  ASSERT_EQ(full.run, 0);
  // At least ten yields keep yields / 10 from becoming 0, which would mean never kill. With 25
  // yields the kills come at 2, 12 and 22.
  ASSERT_GE(full.yields, 10);
  // The full run named its directory in the settings. From here on the name is empty, so the
  // directory comes from the environment set up in the child.
  options.temp_dir.clear();
  for (int kill_at : {full.yields / 10, full.yields / 2, full.yields * 9 / 10}) {
    SCOPED_TRACE("killed at yield " + std::to_string(kill_at) + " of " + std::to_string(full.yields));
    options.kill_at_yield = kill_at;
    // The kill is raised inside the yield callback and would end the test program itself, so each
    // killed run gets its own process. SIGKILL cannot be caught, so no destructor or cleanup code
    // runs there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      unsetenv("TEMP");
      setenv("TMPDIR", temp_dir.c_str(), 1);
      MuxFiles({oracle::FixturePath(kBFrames)}, dir.File("killed.mp4"), options);
      // Reached only if the kill never came; the parent then sees a normal exit and fails the
      // check on the signal. _exit also skips the child's copy of TempDir, whose cleanup belongs
      // to the parent.
      _exit(0);
    }
    int status = 0;
    // The directory is inspected only after the child has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(DirectoryEntries(temp_dir), std::vector<std::string>{});
  }
}

// Runs one damaged copy; the run must end in bounded time with 0, or 1 and a message.
void MuxDamaged(const std::string& input, const std::string& out) {
  const auto begin = std::chrono::steady_clock::now();
  const auto result = MuxFiles({input}, out);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 20.0);
  // run stays -1 when the handle, an input or the output is refused before mp4Mux, so this also
  // demands that damaged files, even an empty one, are accepted as inputs.
  EXPECT_TRUE(result.run == 0 || result.run == 1);
  if (result.run != 0 || result.done != 0) {
    EXPECT_FALSE(result.errors.empty());
  }
}

TEST(EngineHost, DamagedInputsEndCleanly) {
  oracle::TempDir dir;
  // A fixed seed gives the same damage on each execution, so a failure can be repeated. All
  // fixtures draw from this one sequence: adding a fixture or a draw changes the damage of
  // everything after it.
  std::mt19937 random(20261231);
  for (const char* fixture : enginetest::kH264Fixtures) {
    const std::string original = oracle::ReadFile(oracle::FixturePath(fixture));
    // The sizes below are divisors of the modulo, so an empty fixture must stop the test here.
    ASSERT_FALSE(original.empty());
    for (int round = 0; round < 8; ++round) {
      std::string damaged = original;
      // Eight rounds apply each of the four kinds twice, at different random places; rounds 1 and
      // 5 both cut the stream short.
      const int kind = round % 4;
      if (kind == 0) {  // scattered bytes
        for (int i = 0; i < 64; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
      } else if (kind == 1) {  // cut short
        // The new length lies between 0 and one less than the original, so the copy is shorter and
        // may be empty.
        damaged.resize(random() % damaged.size());
      } else if (kind == 2) {  // a run of zeros
        const size_t at = random() % damaged.size();
        // The run is clipped at the end so that the length stays the same: in 10000 bytes,
        // starting at 9000, only 1000 are zeroed.
        damaged.replace(at, std::min<size_t>(4096, damaged.size() - at), std::min<size_t>(4096, damaged.size() - at), '\0');
      } else {  // a slice of the stream repeated
        const size_t at = random() % damaged.size();
        // substr stops at the end of the data, so a slice taken near it is shorter than 3000
        // bytes. The stream grows by the length of the slice.
        damaged.insert(random() % damaged.size(), damaged.substr(at, 3000));
      }
      const std::string input = dir.File("damaged.264");
      ASSERT_TRUE(oracle::WriteFile(input, damaged));
      SCOPED_TRACE(std::string(fixture) + " round " + std::to_string(round));
      MuxDamaged(input, dir.File("damaged.mp4"));
    }
  }
}

}  // namespace

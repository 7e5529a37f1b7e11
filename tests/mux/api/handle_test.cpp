// Creation and release of handles: host allocators, settings, init failures, output_path.
#include <string>

#include "support/alloc_fail.h"
#include "test_host.h"

namespace apitest {
namespace {

using HandleTest = ApiTest;

TEST_F(HandleTest, CreatesWithoutResourceCallback) {
  // The first argument is the resource callback, and creation has to work without one. The factory
  // makes the handle use scripted engines, whose creation and destruction the script counts.
  handle = mp4mux::NewHandle(nullptr, &settings, script.factory());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(script.engines_created, 1);
  mp4MuxFree(handle);
  handle = nullptr;
  EXPECT_EQ(script.engines_destroyed, 1);
}

TEST_F(HandleTest, UsesHostAllocatorsOnlyAsAPair) {
  // names lists what the host's callback can supply. Half a pair must be ignored, since memory
  // from one allocator cannot be given back to another.
  struct Case {
    std::set<std::string> names;
    bool host_pair_used;
  } cases[] = {{{"malloc"}, false}, {{"free"}, false}, {{"malloc", "free"}, true}};
  for (const Case& c : cases) {
    host = TestHost();
    host.names = c.names;
    ASSERT_NE(NewHandle(), nullptr);
    // Adding an input makes the test cover more allocations than the handle's own.
    ASSERT_EQ(mp4MuxAddFile(handle, nullptr, Fixture("aac_lc.adts").c_str()), 0);
    mp4MuxFree(handle);
    handle = nullptr;
    EXPECT_EQ(host.malloc_calls > 0, c.host_pair_used);
    // Where the pair is not used, malloc_calls is 0, so this also demands that the host's free was
    // not called.
    EXPECT_EQ(host.malloc_calls, host.free_calls);
  }
}

TEST_F(HandleTest, InvalidSettingsAllocateNothing) {
  host.names.insert({"malloc", "free"});
  // A refused format must be noticed before the first allocation and before an engine exists,
  // hence the two zero counts. Null settings are refused as well.
  settings.format_type = 7;
  EXPECT_EQ(NewHandle(), nullptr);
  EXPECT_EQ(host.malloc_calls, 0);
  EXPECT_EQ(script.engines_created, 0);
  EXPECT_EQ(mp4mux::NewHandle(GetRc, nullptr, script.factory()), nullptr);
}

TEST_F(HandleTest, InitFailureReleasesEverything) {
  host.names.insert({"malloc", "free"});
  // The scripted engine returns this status from its initialisation, and the same number appears
  // in the M404 text.
  script.init_status = -29;
  EXPECT_EQ(NewHandle(), nullptr);
  EXPECT_TRUE(host.HasError("M404:init failed, code -29"));
  EXPECT_EQ(script.engines_destroyed, script.engines_created);
  EXPECT_EQ(host.malloc_calls, host.free_calls);
}

TEST_F(HandleTest, OutputPathFailuresGiveTheirCodes) {
  const std::string too_long(32768, 'a');  // 32769 units with the terminator
  // malloc_fail_at 0 lets all allocations succeed. The byte 0xC3 opens a two-byte UTF-8 sequence
  // that then breaks off, and 0xF5 cannot start a sequence at all. Code 1 stands both for the
  // broken-off sequence and for a failed allocation.
  struct Case {
    std::string path;
    int malloc_fail_at;
    const char* error;
  } cases[] = {
      {"\xC3", 0, "M445:set output_path failed, code 1"},
      {too_long, 0, "M445:set output_path failed, code 0"},
      {"dir\xF5\x80\x80\x80", 0, "M445:set output_path failed, code 2"},
      {"/tmp", 2, "M445:set output_path failed, code 1"},  // the path buffer comes second
  };
  for (const Case& c : cases) {
    host = TestHost();
    host.names.insert({"malloc", "free"});
    host.malloc_fail_at = c.malloc_fail_at;
    settings.atom_ordering = 1;
    settings.output_path = c.path.c_str();
    EXPECT_EQ(NewHandle(), nullptr) << c.error;
    EXPECT_TRUE(host.HasError(c.error)) << c.error;
    // The handle and the path buffer may have been allocated before the failure, so both must have
    // been given back.
    EXPECT_EQ(Outstanding(host), 0) << c.error;
  }
  host = TestHost();
  host.names.insert({"malloc", "free"});
  // With the terminator this makes 32768 units, one fewer than too_long, so the two strings fix
  // the limit from both sides.
  const std::string longest(32767, 'a');
  settings.output_path = longest.c_str();
  ASSERT_NE(NewHandle(), nullptr);
  mp4MuxFree(handle);
  handle = nullptr;
  EXPECT_EQ(host.malloc_calls, host.free_calls);
}

// A whole run with the k-th allocation failing, for every k until a run needs no more.
TEST_F(HandleTest, AllocationFailureAnywhereIsReportedAndLeaksNothing) {
  host.names.insert({"malloc", "free"});
  const std::string output = TempPath("out.mp4");
  const std::string input = Fixture("aac_lc.adts");
  // Appended bytes, a write at an offset and a reorder record of two pieces.
  testsupport::ScriptedRecord reorder;
  reorder.reorder_size = 1048576 + 5;
  script.records_at_finish = {{{1, 2, 3, 4}}, {{9}, 2}, reorder};
  for (uint64_t k = 1;; ++k) {
    // A new script for each round starts the engine counts at zero. The host's counters run on
    // through the rounds and are compared once after the loop.
    testsupport::RecordingEngineScript run_script;
    run_script.records_at_finish = script.records_at_finish;
    run_script.reorder_payload.assign(reorder.reorder_size, 0x5A);
    int results = 0;
    bool hit = false;
    {
      // The failure is armed for this block alone; hit must be read before the block ends.
      testsupport::ScopedAllocationFailure fail(k);
      MuxHandle* h = mp4mux::NewHandle(GetRc, &settings, run_script.factory());
      if (h) {
        // The calls go on after a failure, so later ones also meet a handle on which an earlier
        // step failed. Each answers 0 or 1, so the combined value is 0 or 1 too.
        results |= mp4MuxAddFile(h, nullptr, input.c_str());
        results |= mp4MuxInitFile(h, 0, output.c_str());
        results |= mp4Mux(h);
        results |= mp4MuxDone(h, 0);
        mp4MuxFree(h);
      }
      hit = testsupport::AllocationFailureHit();
      EXPECT_TRUE(h == nullptr || results == 0 || results == 1) << k;
      // A round that did not reach its k-th allocation must succeed completely. A round that did
      // may still succeed, if the library can do without that memory.
      EXPECT_TRUE(hit || (h && results == 0)) << k;
      EXPECT_TRUE((h && results == 0) || !host.errors.empty()) << k;  // a failure says why
      host.errors.clear();
    }
    EXPECT_EQ(run_script.engines_created, run_script.engines_destroyed) << k;
    if (!hit) break;
  }
  EXPECT_EQ(host.malloc_calls, host.free_calls);
  std::remove(output.c_str());
}

// The same with the host's malloc failing: handle, output path, input record, name copy
// and the buffer of a reorder piece. Each failure but the handle's is reported.
TEST_F(HandleTest, HostAllocationFailureAnywhereIsReportedAndLeaksNothing) {
  // Together with output_path this brings the path buffer into the sequence of allocations.
  settings.atom_ordering = 1;
  settings.output_path = "/tmp";
  testsupport::ScriptedRecord reorder;
  reorder.reorder_size = 100;
  for (int k = 1;; ++k) {
    host = TestHost();
    host.names.insert({"malloc", "free"});
    host.malloc_fail_at = k;
    testsupport::RecordingEngineScript run_script;
    run_script.reorder_payload.assign(100, 0x5A);
    run_script.records_at_finish = {{{1, 2}}, reorder};
    testsupport::MemoryBufstream out;
    int results = 0;
    MuxHandle* h = mp4mux::NewHandle(GetRc, &settings, run_script.factory());
    if (h) {
      results |= mp4MuxAddFile(h, nullptr, Fixture("aac_lc.adts").c_str());
      results |= mp4MuxInitFileBS(h, 0, out.stream());
      results |= mp4Mux(h);
      results |= mp4MuxDone(h, 0);
      mp4MuxFree(h);
    }
    // The calls are counted from 1, so reaching k means that the k-th call was made and refused.
    const bool hit = host.malloc_calls >= k;
    EXPECT_EQ(Outstanding(host), 0) << k;
    EXPECT_EQ(run_script.engines_created, run_script.engines_destroyed) << k;
    if (!hit) {
      EXPECT_EQ(results, 0);
      // 2 appended bytes and 100 bytes of reorder payload.
      EXPECT_EQ(out.written().size(), 102u);
      break;
    }
    // Stricter than the test above: a refused host allocation has to show in a result, and may not
    // be survived silently.
    EXPECT_TRUE(h == nullptr || results == 1) << k;
    EXPECT_EQ(host.errors.empty(), k == 1) << k;  // only a missing handle goes unreported
  }
}

}  // namespace
}  // namespace apitest

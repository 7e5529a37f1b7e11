// A test host for the exported layer: a resource callback answering the names a test picks,
// print functions that capture their texts, a scriptable yield and data counter, and counted
// malloc/free. The host state is per thread, so tests on two threads keep their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mp4mux.h"
#include "mux/api/mux_handle.h"
#include "support/memory_bufstream.h"
#include "support/recording_engine.h"

namespace apitest {

constexpr uint32_t kPushFailedAnswer = 0xFFFFFFFFu;

struct TestHost {
  std::set<std::string> names{"err_printf", "prg_printf", "yield"};
  std::vector<std::string> errors;
  std::vector<std::string> progress;
  int yield_calls = 0;
  int yield_abort_at = 0;  // the n-th yield returns 1 (0: never)
  std::function<uint32_t(bufstream_tt*, uint32_t)> data_ctr;
  int malloc_calls = 0;
  int free_calls = 0;
  int malloc_fail_at = 0;  // the n-th malloc call returns null (0: never)

  bool HasError(const std::string& text) const {
    for (const std::string& e : errors) {
      if (e == text) return true;
    }
    return false;
  }
};

inline TestHost*& CurrentHost() {
  thread_local TestHost* host = nullptr;
  return host;
}

inline std::string Format(const char* format, va_list args) {
  char text[4096];
  std::vsnprintf(text, sizeof(text), format, args);
  return text;
}

// Texts are kept unless memory runs out (allocation failures are injected in tests).
inline void Keep(std::vector<std::string>& texts, const char* format, va_list args) {
  try {
    texts.push_back(Format(format, args));
  } catch (const std::bad_alloc&) {
  }
}

inline void ErrPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Keep(CurrentHost()->errors, format, args);
  va_end(args);
}

inline void PrgPrintf(int32_t, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Keep(CurrentHost()->progress, format, args);
  va_end(args);
}

inline int32_t Yield() {
  TestHost* host = CurrentHost();
  return ++host->yield_calls == host->yield_abort_at ? 1 : 0;
}

inline uint32_t DataCtr(bufstream_tt* bs, uint32_t kind) { return CurrentHost()->data_ctr(bs, kind); }

inline void* Malloc(size_t size) {
  TestHost* host = CurrentHost();
  if (++host->malloc_calls == host->malloc_fail_at) return nullptr;
  return std::malloc(size);
}

inline void Free(void* p) {
  if (p) ++CurrentHost()->free_calls;
  std::free(p);
}

// Successful host allocations not given back.
inline int Outstanding(const TestHost& host) {
  return host.malloc_calls - (host.malloc_fail_at != 0 && host.malloc_calls >= host.malloc_fail_at ? 1 : 0) -
         host.free_calls;
}

inline void* GetRc(const char* name) {
  TestHost* host = CurrentHost();
  if (!host->names.count(name)) return nullptr;
  const std::string n = name;
  if (n == "err_printf") return reinterpret_cast<void*>(ErrPrintf);
  if (n == "prg_printf") return reinterpret_cast<void*>(PrgPrintf);
  if (n == "yield") return reinterpret_cast<void*>(Yield);
  if (n == "data_ctr") return reinterpret_cast<void*>(DataCtr);
  if (n == "malloc") return reinterpret_cast<void*>(Malloc);
  if (n == "free") return reinterpret_cast<void*>(Free);
  return nullptr;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Fixture(const std::string& name) { return std::string(MP4MUX_FIXTURES_DIR) + "/" + name; }

// A file name below the build directory, unique to the running test.
inline std::string TempPath(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
  for (char& c : unique) {
    if (c == '/') c = '_';
  }
  return std::string(MP4MUX_BINARY_DIR) + "/api_test_" + unique;
}

// Base of the layer's tests: a host for this thread, a recording engine script and the
// default settings.
class ApiTest : public ::testing::Test {
 public:
  void SetUp() override {
    CurrentHost() = &host;
    mp4MuxDefaults(&settings, 0);
  }
  void TearDown() override {
    if (handle) mp4MuxFree(handle);
    CurrentHost() = nullptr;
  }

  MuxHandle* NewHandle() {
    handle = mp4mux::NewHandle(GetRc, &settings, script.factory());
    return handle;
  }

  TestHost host;
  testsupport::RecordingEngineScript script;
  mp4_m_settings settings{};
  MuxHandle* handle = nullptr;
};

}  // namespace apitest

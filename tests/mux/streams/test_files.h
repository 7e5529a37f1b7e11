// Scratch files for the byte-stream tests: a directory per test, removed with its contents.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mp4mux.h"
#include "support/alloc_fail.h"

namespace streamtest {

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/mp4mux-streams-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
    EXPECT_FALSE(path_.empty()) << "cannot create a scratch directory";
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
    }
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // A path of about `length` characters below this directory: nested directories of 200
  // characters each (created), then `file_name`.
  std::string LongPath(size_t length, const std::string& file_name) const {
    std::string dir = path_;
    while (dir.size() + 201 + file_name.size() < length) {
      dir += "/" + std::string(200, 'd');
      EXPECT_EQ(0, mkdir(dir.c_str(), 0700));
    }
    return dir + "/" + std::string(length - dir.size() - 1 - file_name.size(), 'n') + file_name;
  }

 private:
  std::string path_;
};

// Bytes that differ from their neighbours, so misplaced bytes show.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  if (!bytes.empty()) {
    EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
  }
  ASSERT_EQ(0, std::fclose(f));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Bytes at a 64-bit offset of a (possibly sparse) file.
inline std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t n) {
  std::vector<uint8_t> bytes(n);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  bool ok = fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes.data(), 1, n, f) == n;
  std::fclose(f);
  return ok ? bytes : std::vector<uint8_t>{};
}

// Writes bytes at a 64-bit offset of an existing file (a gap before it stays sparse).
inline void WriteAtOffset(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(nullptr, f) << path;
  EXPECT_EQ(0, fseeko(f, static_cast<off_t>(offset), SEEK_SET));
  EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
  EXPECT_EQ(0, std::fclose(f));
}

inline uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Fails each allocation of `open` in turn until it needs no more: every failure must give
// null (and leak nothing); the final open must succeed.
template <typename Open>
void ExpectOpenSurvivesAllocationFailures(Open open) {
  for (uint64_t k = 1;; ++k) {
    bufstream* bs;
    {
      testsupport::ScopedAllocationFailure fail(k);
      bs = open();
      if (!testsupport::AllocationFailureHit()) {
        ASSERT_NE(nullptr, bs);
        bs->destroy(bs);
        return;
      }
    }
    EXPECT_EQ(nullptr, bs) << "allocation " << k;
  }
}

constexpr uint64_t k4GiB = 1ull << 32;

}  // namespace streamtest

/*
 * Checks how a temporary file is created: where it is placed, that it has no name in its
 * directory, and how failures are told apart. The directory comes from the argument, then TEMP,
 * then TMPDIR, then /tmp, with empty strings passed over. The helpers look from outside, through
 * /proc, a directory listing and fstat. Create returns null on failure, and its flag tells running
 * out of memory from a file failure.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mux/streams/temp_file.h"
#include "support/alloc_fail.h"
#include "tests/mux/streams/test_files.h"

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  // The name is kept as a pointer and used again in the destructor, so it must live as long as the
  // object; the tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // The old value is copied because setenv and unsetenv may invalidate the pointer that getenv
    // returned.
    if (had_) old_ = old;
    // Null removes the variable, while an empty string sets it to empty; the directory cases need
    // both.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

// A directory that cannot be opened also counts as 0 entries.
size_t EntryCount(const std::string& path) {
  size_t count = 0;
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d)) count += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  return count;
}

std::string RealPath(const std::string& path) {
  // With a null buffer realpath allocates its result, which has to be released with free.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? real.get() : "";
}

// The directory an open file was created in, as the kernel names it ("<dir>/<name> (deleted)"
// for a file without a name).
std::string DirectoryOf(FILE* file) {
  char link[PATH_MAX];
  const std::string fd_path = "/proc/self/fd/" + std::to_string(fileno(file));
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink(fd_path.c_str(), link, sizeof link - 1);
  if (n <= 0) return "";
  const std::string target(link, static_cast<size_t>(n));
  // Cutting at the last slash turns "/tmp/x (deleted)" into "/tmp".
  return target.substr(0, target.rfind('/'));
}

TEST(TempFileTest, DirectoryChoice) {
  streamtest::ScratchDir temp, tmpdir, given;
  const std::string with_slash = given.path() + "/";
  struct Case {
    const char* what;
    const char* directory;
    const char* temp_env;
    const char* tmpdir_env;
    const std::string& expect;
  };
  const std::string system_tmp = "/tmp";
  const Case cases[] = {
      {"given directory", given.path().c_str(), temp.path().c_str(), tmpdir.path().c_str(), given.path()},
      {"given with a slash", with_slash.c_str(), nullptr, nullptr, given.path()},
      {"TEMP", nullptr, temp.path().c_str(), tmpdir.path().c_str(), temp.path()},
      {"empty directory means none", "", temp.path().c_str(), nullptr, temp.path()},
      {"TMPDIR without TEMP", nullptr, nullptr, tmpdir.path().c_str(), tmpdir.path()},
      {"empty TEMP", nullptr, "", tmpdir.path().c_str(), tmpdir.path()},
      {"neither", nullptr, nullptr, nullptr, system_tmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are set or cleared in each case, so the environment of the test run cannot
    // influence the choice.
    ScopedEnv temp_env("TEMP", c.temp_env);
    ScopedEnv tmpdir_env("TMPDIR", c.tmpdir_env);
    // The flag starts as true, so Create has to clear it on success.
    bool outOfMemory = true;
    std::unique_ptr<TempFile> file(TempFile::Create(c.directory, &outOfMemory));
    EXPECT_FALSE(outOfMemory);
    ASSERT_NE(nullptr, file);
    // The kernel reports a resolved path, so symbolic links and a trailing slash in the expected
    // one are resolved before comparing.
    EXPECT_EQ(RealPath(c.expect), DirectoryOf(file->file()));
  }
}

// The file never stands in its directory: nothing is left to remove, however the process ends.
TEST(TempFileTest, UniqueReadableWritableWithoutAName) {
  streamtest::ScratchDir dir;
  bool outOfMemory = false;
  std::unique_ptr<TempFile> a(TempFile::Create(dir.path().c_str(), &outOfMemory));
  std::unique_ptr<TempFile> b(TempFile::Create(dir.path().c_str(), &outOfMemory));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  struct stat sa, sb;
  ASSERT_EQ(0, fstat(fileno(a->file()), &sa));
  ASSERT_EQ(0, fstat(fileno(b->file()), &sb));
  EXPECT_NE(sa.st_ino, sb.st_ino);
  EXPECT_EQ(0600u, sa.st_mode & 0777);
  // A link count of 0 means that no directory entry refers to the file.
  EXPECT_EQ(0u, sa.st_nlink);
  EXPECT_EQ(0u, EntryCount(dir.path()));
  ASSERT_EQ(5u, std::fwrite("hello", 1, 5, a->file()));
  // Standard streams need a repositioning between writing and reading; it also brings the position
  // back to the start.
  std::rewind(a->file());
  char back[6] = {};
  ASSERT_EQ(5u, std::fread(back, 1, 5, a->file()));
  EXPECT_STREQ("hello", back);
  EXPECT_NE(0, fcntl(fileno(a->file()), F_GETFD) & FD_CLOEXEC) << "not handed to programs the host starts";
}

TEST(TempFileTest, FailsCleanly) {
  streamtest::ScratchDir dir;
  std::string missing = dir.File("missing");
  bool outOfMemory = true;
  EXPECT_EQ(nullptr, TempFile::Create(missing.c_str(), &outOfMemory));
  EXPECT_FALSE(outOfMemory) << "a directory that is missing is a file failure";
  // Each allocation of the creation failing in turn is memory running out.
  std::string path = dir.path();
  // Round k makes allocation k fail. The loop ends at the first k beyond the allocations Create
  // makes, when no failure was hit and the file must exist.
  for (uint64_t k = 1;; ++k) {
    testsupport::ScopedAllocationFailure fail(k);
    // Cleared in each round, so a true value afterwards was set by this attempt.
    outOfMemory = false;
    std::unique_ptr<TempFile> file(TempFile::Create(path.c_str(), &outOfMemory));
    if (!testsupport::AllocationFailureHit()) {
      EXPECT_NE(nullptr, file);
      break;
    }
    EXPECT_EQ(nullptr, file) << "allocation " << k;
    EXPECT_TRUE(outOfMemory) << "allocation " << k;
  }
  EXPECT_EQ(0u, EntryCount(path)) << "nothing is left behind by the failed attempts";
}

}  // namespace

#include <dirent.h>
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
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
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

std::string DirectoryOf(const char* path) {
  std::string p = path;
  return p.substr(0, p.rfind('/'));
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
    ScopedEnv temp_env("TEMP", c.temp_env);
    ScopedEnv tmpdir_env("TMPDIR", c.tmpdir_env);
    bool outOfMemory = true;
    std::unique_ptr<TempFile> file(TempFile::Create(c.directory, &outOfMemory));
    EXPECT_FALSE(outOfMemory);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(c.expect, DirectoryOf(file->path()));
  }
}

TEST(TempFileTest, UniqueReadableWritableAndRemoved) {
  streamtest::ScratchDir dir;
  bool outOfMemory = false;
  std::unique_ptr<TempFile> a(TempFile::Create(dir.path().c_str(), &outOfMemory));
  std::unique_ptr<TempFile> b(TempFile::Create(dir.path().c_str(), &outOfMemory));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_STRNE(a->path(), b->path());
  struct stat st;
  ASSERT_EQ(0, stat(a->path(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  ASSERT_EQ(5u, std::fwrite("hello", 1, 5, a->file()));
  std::rewind(a->file());
  char back[6] = {};
  ASSERT_EQ(5u, std::fread(back, 1, 5, a->file()));
  EXPECT_STREQ("hello", back);
  std::string path = a->path();
  a.reset();
  EXPECT_NE(0, access(path.c_str(), F_OK));
}

TEST(TempFileTest, FailsCleanly) {
  streamtest::ScratchDir dir;
  std::string missing = dir.File("missing");
  bool outOfMemory = true;
  EXPECT_EQ(nullptr, TempFile::Create(missing.c_str(), &outOfMemory));
  EXPECT_FALSE(outOfMemory) << "a directory that is missing is a file failure";
  std::string path = dir.path();
  for (uint64_t k = 1; k <= 2; ++k) {
    testsupport::ScopedAllocationFailure fail(k);
    outOfMemory = false;
    EXPECT_EQ(nullptr, TempFile::Create(path.c_str(), &outOfMemory)) << "allocation " << k;
    EXPECT_TRUE(outOfMemory) << "allocation " << k;
  }
  // Nothing is left behind by the failed attempts.
  std::unique_ptr<TempFile> file(TempFile::Create(path.c_str(), &outOfMemory));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(1u, [&] {
    size_t count = 0;
    if (DIR* d = opendir(path.c_str())) {
      while (struct dirent* e = readdir(d)) count += e->d_name[0] != '.';
      closedir(d);
    }
    return count;
  }());
}

}  // namespace

// A new, uniquely named temporary file, open for reading and writing, that is closed and
// removed when the object goes away.
#pragma once

#include <cstdio>
#include <memory>

class TempFile {
 public:
  // Creates the file (mkstemp, mode 0600) in `directory`; without one (null or empty) in the
  // directory named by TEMP, else TMPDIR, else /tmp. Null when it cannot be created or
  // memory runs out; *outOfMemory tells the two apart.
  static TempFile* Create(const char* directory, bool* outOfMemory);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  FILE* file() const { return file_; }
  const char* path() const { return path_.get(); }

 private:
  TempFile(FILE* file, std::unique_ptr<char[]> path) : file_(file), path_(std::move(path)) {}

  FILE* file_;
  std::unique_ptr<char[]> path_;
};

// The directory TempFile::Create uses when it is given none.
const char* DefaultTempDirectory();

// A new temporary file, open for reading and writing, that has no name in its directory: only
// its descriptor keeps it, so it goes away when it is closed, however the process ends.
#pragma once

#include <cstdio>

class TempFile {
 public:
  // Creates the file (mode 0600) in `directory`; without one (null or empty) in the directory
  // named by TEMP, else TMPDIR, else /tmp. Where the file system has unnamed files (O_TMPFILE)
  // the file never gets a name; elsewhere it gets a unique one (mkstemp) that is removed at
  // once. Null when it cannot be created or memory runs out; *outOfMemory tells the two apart.
  static TempFile* Create(const char* directory, bool* outOfMemory);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  FILE* file() const { return file_; }

 private:
  explicit TempFile(FILE* file) : file_(file) {}

  FILE* file_;
};

// The directory TempFile::Create uses when it is given none.
const char* DefaultTempDirectory();

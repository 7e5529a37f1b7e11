#include "mux/streams/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

namespace {
constexpr char kNamePattern[] = "mp4mux-XXXXXX";

const char* NonEmpty(const char* text) { return text && text[0] != '\0' ? text : nullptr; }

// A file in `dir` under a unique name, removed again before anyone could rely on it.
int OpenNamedThenRemoved(const char* dir, bool* outOfMemory) {
  size_t dir_length = std::strlen(dir);
  bool needs_slash = dir[dir_length - 1] != '/';
  std::unique_ptr<char[]> path(new (std::nothrow) char[dir_length + needs_slash + sizeof kNamePattern]);
  if (!path) {
    *outOfMemory = true;
    return -1;
  }
  std::memcpy(path.get(), dir, dir_length);
  if (needs_slash) path[dir_length] = '/';
  std::memcpy(path.get() + dir_length + needs_slash, kNamePattern, sizeof kNamePattern);
  int fd = mkostemp(path.get(), O_CLOEXEC);
  if (fd >= 0 && unlink(path.get()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A descriptor of a new file in `dir` that has no name; -1 when none can be made.
int OpenUnnamed(const char* dir, bool* outOfMemory) {
#ifdef O_TMPFILE
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Not every file system has unnamed files; there a removed name serves as well.
#endif
  return OpenNamedThenRemoved(dir, outOfMemory);
}
}  // namespace

const char* DefaultTempDirectory() {
  if (const char* temp = NonEmpty(getenv("TEMP"))) return temp;
  if (const char* tmpdir = NonEmpty(getenv("TMPDIR"))) return tmpdir;
  return "/tmp";
}

TempFile* TempFile::Create(const char* directory, bool* outOfMemory) {
  *outOfMemory = false;
  const char* dir = NonEmpty(directory) ? directory : DefaultTempDirectory();
  int fd = OpenUnnamed(dir, outOfMemory);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w+b");
  if (!file) {
    close(fd);
    return nullptr;
  }
  TempFile* temp = new (std::nothrow) TempFile(file);
  if (!temp) {
    std::fclose(file);
    *outOfMemory = true;
  }
  return temp;
}

TempFile::~TempFile() { std::fclose(file_); }

#include "mux/streams/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {
constexpr char kNamePattern[] = "mp4mux-XXXXXX";

const char* NonEmpty(const char* text) { return text && text[0] != '\0' ? text : nullptr; }
}  // namespace

const char* DefaultTempDirectory() {
  if (const char* temp = NonEmpty(getenv("TEMP"))) return temp;
  if (const char* tmpdir = NonEmpty(getenv("TMPDIR"))) return tmpdir;
  return "/tmp";
}

TempFile* TempFile::Create(const char* directory, bool* outOfMemory) {
  *outOfMemory = false;
  const char* dir = NonEmpty(directory) ? directory : DefaultTempDirectory();
  size_t dir_length = std::strlen(dir);
  bool needs_slash = dir[dir_length - 1] != '/';
  std::unique_ptr<char[]> path(new (std::nothrow) char[dir_length + needs_slash + sizeof kNamePattern]);
  if (!path) {
    *outOfMemory = true;
    return nullptr;
  }
  std::memcpy(path.get(), dir, dir_length);
  if (needs_slash) path[dir_length] = '/';
  std::memcpy(path.get() + dir_length + needs_slash, kNamePattern, sizeof kNamePattern);

  int fd = mkostemp(path.get(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w+b");
  if (!file) {
    close(fd);
    unlink(path.get());
    return nullptr;
  }
  // A failed allocation constructs nothing, so `path` still owns the name then.
  TempFile* temp = new (std::nothrow) TempFile(file, std::move(path));
  if (!temp) {
    std::fclose(file);
    unlink(path.get());
    *outOfMemory = true;
  }
  return temp;
}

TempFile::~TempFile() {
  std::fclose(file_);
  unlink(path_.get());
}

/*
 * Passes each call straight to the Linux system call, so results, short counts and errno reach the
 * caller unchanged. One stateless object, created on first use, serves the whole library.
 */
#include "mux/streams/file_calls.h"

#include <sys/sendfile.h>
#include <unistd.h>

ssize_t FileCalls::WriteAt(int fd, const iovec* blocks, int count, off_t offset) {
  return pwritev(fd, blocks, count, offset);
}

ssize_t FileCalls::CopyRange(int in_fd, off_t* in_offset, int out_fd, size_t length) {
  return copy_file_range(in_fd, in_offset, out_fd, nullptr, length, 0);
}

ssize_t FileCalls::SendFile(int out_fd, int in_fd, off_t* in_offset, size_t length) {
  return sendfile(out_fd, in_fd, in_offset, length);
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

// The system calls through which the library's files move their bytes without passing them
// through user space, or write gathered blocks. The library uses the system's own
// (SystemFileCalls); a test derives its own to count the calls or fail them as a kernel may.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

class FileCalls {
 public:
  virtual ~FileCalls() = default;

  // pwritev(2): the blocks in order at `offset`.
  virtual ssize_t WriteAt(int fd, const iovec* blocks, int count, off_t offset);
  // copy_file_range(2) from in_fd at *in_offset to out_fd at its file position.
  virtual ssize_t CopyRange(int in_fd, off_t* in_offset, int out_fd, size_t length);
  // sendfile(2) from in_fd at *in_offset to out_fd at its file position.
  virtual ssize_t SendFile(int out_fd, int in_fd, off_t* in_offset, size_t length);
};

// The system's calls; the object holds no state of its own.
FileCalls& SystemFileCalls();

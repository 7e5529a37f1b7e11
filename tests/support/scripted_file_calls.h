// The system's file calls, counted, and refused or failed the ways a kernel may: copy_file_range
// or sendfile refusing to copy between two files, a copy that stops with a full disk, writes
// that take part of what they are given, or fail.
#pragma once

#include <cerrno>
#include <cstdint>
#include <vector>

#include "mux/streams/file_calls.h"

namespace testsupport {

class ScriptedFileCalls final : public FileCalls {
 public:
  // Non-zero: the call refuses every copy with this error.
  int copy_range_refusal = 0;
  int send_file_refusal = 0;
  // Once this many bytes went through the copy calls, they fail with ENOSPC.
  uint64_t copy_limit = UINT64_MAX;
  // Each write takes at most this many bytes; with write_error set, writes fail with it.
  size_t write_limit = SIZE_MAX;
  int write_error = 0;

  int copy_range_calls = 0;
  int send_file_calls = 0;
  uint64_t copied = 0;                // bytes moved by the copy calls
  std::vector<uint64_t> write_sizes;  // bytes taken by each write

  ssize_t WriteAt(int fd, const iovec* blocks, int count, off_t offset) override {
    if (write_error != 0) return Fail(write_error);
    std::vector<iovec> taken;
    size_t room = write_limit;
    for (int i = 0; i < count && room > 0; ++i) {
      const size_t length = blocks[i].iov_len < room ? blocks[i].iov_len : room;
      taken.push_back({blocks[i].iov_base, length});
      room -= length;
    }
    const ssize_t n = FileCalls::WriteAt(fd, taken.data(), static_cast<int>(taken.size()), offset);
    if (n > 0) write_sizes.push_back(static_cast<uint64_t>(n));
    return n;
  }

  ssize_t CopyRange(int in_fd, off_t* in_offset, int out_fd, size_t length) override {
    ++copy_range_calls;
    if (copy_range_refusal != 0) return Fail(copy_range_refusal);
    if (copied >= copy_limit) return Fail(ENOSPC);
    return Count(FileCalls::CopyRange(in_fd, in_offset, out_fd, Allowed(length)));
  }

  ssize_t SendFile(int out_fd, int in_fd, off_t* in_offset, size_t length) override {
    ++send_file_calls;
    if (send_file_refusal != 0) return Fail(send_file_refusal);
    if (copied >= copy_limit) return Fail(ENOSPC);
    return Count(FileCalls::SendFile(out_fd, in_fd, in_offset, Allowed(length)));
  }

 private:
  static ssize_t Fail(int error) {
    errno = error;
    return -1;
  }
  size_t Allowed(size_t length) const {
    const uint64_t room = copy_limit - copied;
    return length < room ? length : static_cast<size_t>(room);
  }
  ssize_t Count(ssize_t n) {
    if (n > 0) copied += static_cast<uint64_t>(n);
    return n;
  }
};

}  // namespace testsupport

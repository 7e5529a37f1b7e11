#include "mux/streams/file_range_copy.h"

#include <cerrno>

namespace {

// Largest count handed to one call; the kernel takes at most about 2 GiB at once anyway.
constexpr uint64_t kLargestCall = 1u << 30;

// Errors by which a call says it cannot copy between these two files (other file systems,
// file kinds it does not handle, a kernel without the call), not that the copy went wrong.
bool CannotCopyBetween(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

FileRangeCopy FileRangeCopier::Copy(int in_fd, uint64_t offset, int out_fd, uint64_t size, uint64_t* copied) {
  *copied = 0;
  while (*copied < size) {
    const uint64_t left = size - *copied;
    const auto length = static_cast<size_t>(left < kLargestCall ? left : kLargestCall);
    auto position = static_cast<off_t>(offset + *copied);
    ssize_t n = 0;
    switch (method_) {
      case Method::kCopyRange:
        n = calls_.CopyRange(in_fd, &position, out_fd, length);
        break;
      case Method::kSendFile:
        n = calls_.SendFile(out_fd, in_fd, &position, length);
        break;
      case Method::kNone:
        return FileRangeCopy::kUnavailable;
    }
    if (n > 0) {
      *copied += static_cast<uint64_t>(n);
    } else if (n == 0) {
      return FileRangeCopy::kSourceEnded;
    } else if (errno != EINTR) {
      // A call that has copied bytes between these files can copy between them.
      if (*copied != 0 || !CannotCopyBetween(errno)) return FileRangeCopy::kFailed;
      method_ = method_ == Method::kCopyRange ? Method::kSendFile : Method::kNone;
    }
  }
  return FileRangeCopy::kCopied;
}

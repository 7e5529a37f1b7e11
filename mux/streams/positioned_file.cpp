/*
 * Reads and writes a file at explicit offsets through one descriptor. ReadAt and WriteAt share
 * TransferAll, which repeats pread or pwrite until everything is through. Neither uses the
 * descriptor's own position, so calls may come in any order. A descriptor of -1 means not open,
 * and the operations then answer false.
 */
#include "mux/streams/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace {
// Offsets beyond off_t's range would turn negative.
bool RangeFits(uint64_t offset, size_t n) {
  // The first test keeps the subtraction in the second from wrapping.
  return offset <= static_cast<uint64_t>(INT64_MAX) && n <= static_cast<uint64_t>(INT64_MAX) - offset;
}

// Repeats a positioned read or write until all n bytes are through; false on error or end.
template <typename Byte, typename Transfer>
bool TransferAll(Byte* p, size_t n, uint64_t offset, Transfer transfer) {
  if (!RangeFits(offset, n)) return false;
  while (n > 0) {
    ssize_t done = transfer(p, n, static_cast<off_t>(offset));
    // An interrupted call moved nothing, so the same piece is tried again.
    if (done < 0 && errno == EINTR) continue;
    // Zero bytes, as at the end of the file, must stop the loop too or it would never finish.
    if (done <= 0) return false;
    p += done;
    offset += static_cast<uint64_t>(done);
    n -= static_cast<size_t>(done);
  }
  return true;
}
}  // namespace

PositionedFile::~PositionedFile() { Close(); }

bool PositionedFile::Open(const char* path) {
  // Releases the earlier descriptor, even if the new open then fails.
  Close();
  fd_ = ::open(path, O_RDWR | O_CLOEXEC);
  return fd_ >= 0;
}

bool PositionedFile::Size(uint64_t* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool PositionedFile::ReadAt(uint64_t offset, void* dst, size_t n) const {
  return fd_ >= 0 && TransferAll(static_cast<uint8_t*>(dst), n, offset, [this](uint8_t* p, size_t k, off_t at) {
           return ::pread(fd_, p, k, at);
         });
}

bool PositionedFile::WriteAt(uint64_t offset, const void* src, size_t n) {
  return fd_ >= 0 && TransferAll(static_cast<const uint8_t*>(src), n, offset,
                                 [this](const uint8_t* p, size_t k, off_t at) { return ::pwrite(fd_, p, k, at); });
}

bool PositionedFile::Close() {
  if (fd_ < 0) return false;
  int closed = ::close(fd_);
  // Cleared whatever close answered, so the destructor cannot close a number that may since belong
  // to another file.
  fd_ = -1;
  return closed == 0;
}

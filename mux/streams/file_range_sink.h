// Where a range of an open file goes when the kernel can copy it from file to file: the
// library's own output file takes pieces of the reorder file this way.
#pragma once

#include <cstdint>

enum class FileRangeCopy {
  kCopied,       // every byte of the range was appended
  kUnavailable,  // the kernel cannot copy between these files; nothing was appended
  kFailed,       // appending failed (the output cannot take more bytes, or a read failed)
  kSourceEnded,  // the source file ended before the range did
};

class IFileRangeSink {
 public:
  // Appends `size` bytes of the file open at `fd`, from `offset` on.
  virtual FileRangeCopy AppendFromFile(int fd, uint64_t offset, uint64_t size) = 0;

 protected:
  ~IFileRangeSink() = default;
};

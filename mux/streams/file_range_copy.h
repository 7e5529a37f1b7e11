// Appending a range of one open file to another inside the kernel: copy_file_range first,
// then sendfile (which also crosses file systems where copy_file_range refuses to), and where
// neither can copy between the two files the caller moves the bytes itself. Which call works
// is remembered, so later ranges go straight to it.
#pragma once

#include <cstdint>

#include "mux/streams/file_calls.h"
#include "mux/streams/file_range_sink.h"

class FileRangeCopier {
 public:
  explicit FileRangeCopier(FileCalls& calls) : calls_(calls) {}

  // Appends `size` bytes of in_fd from `offset` at out_fd's file position; *copied gets the
  // count appended. kUnavailable appends nothing.
  FileRangeCopy Copy(int in_fd, uint64_t offset, int out_fd, uint64_t size, uint64_t* copied);

 private:
  enum class Method { kCopyRange, kSendFile, kNone };

  FileCalls& calls_;
  Method method_ = Method::kCopyRange;
};

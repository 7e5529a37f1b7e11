// An existing file opened for reading and writing at explicit 64-bit offsets, used to change
// bytes of a finished output file in place.
#pragma once

#include <cstddef>
#include <cstdint>

class PositionedFile {
 public:
  PositionedFile() = default;
  ~PositionedFile();
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;

  // Opens an existing file; false when it does not exist or cannot be opened.
  bool Open(const char* path);
  bool Size(uint64_t* size) const;
  // Whole transfers only: false on any error or short count.
  bool ReadAt(uint64_t offset, void* dst, size_t n) const;
  bool WriteAt(uint64_t offset, const void* src, size_t n);
  // False when the file was not open or closing reported an error.
  bool Close();

 private:
  int fd_ = -1;
};

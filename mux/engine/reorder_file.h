// The temporary file that holds the media data while the movie box is placed in front of it:
// chunks are appended during the run, then read back from the start when the output takes
// them. The file has no name in its directory (TempFile): its one descriptor keeps it, so it
// goes away with the object, or with the process however that ends.
#pragma once

#include <cstdint>
#include <memory>

#include "mp4mux.h"
#include "mux/streams/temp_file.h"

namespace mp4mux {

// Status of a reorder file that cannot be created, written or read.
constexpr int32_t kReorderFileFailure = -89;

class CReorderFile {
 public:
  // Creates the file in `directory` (UTF-16, may be null: the temporary directory). Null when
  // it cannot be created (*status kReorderFileFailure) or memory runs out (*status -29);
  // else *status is 0. Every kReorderFileFailure, of this call and of the operations below,
  // is told through err_printf (null: not told) in a line that names the directory and the
  // system's reason.
  static CReorderFile* Create(const uint16_t* directory, int32_t* status, mp4mux_printf_fn err_printf = nullptr);

  // Appends bytes at the end of what was written. 0 or kReorderFileFailure.
  int32_t Append(const uint8_t* data, uint64_t size);
  // Reads the next bytes; the first read after writing starts at the beginning of the file.
  // *got is the count read. 0 or kReorderFileFailure.
  int32_t Read(uint8_t* destination, uint32_t max, uint32_t* got);
  // Empties the file for the media data of a new output.
  int32_t Truncate();

 private:
  CReorderFile(TempFile* file, std::unique_ptr<char[]> directory, mp4mux_printf_fn err_printf)
      : file_(file), directory_(std::move(directory)), err_printf_(err_printf) {}
  // Tells what failed with errno's reason; kReorderFileFailure.
  int32_t Failed(const char* what) const;

  std::unique_ptr<TempFile> file_;
  std::unique_ptr<char[]> directory_;
  mp4mux_printf_fn err_printf_;
  bool reading_ = false;
  uint64_t written_ = 0;  // bytes appended since creation or the last truncation
};

// UTF-8 form of a zero-terminated UTF-16 text; null for null or when memory runs out.
// Unpaired surrogates become U+FFFD.
std::unique_ptr<char[]> Utf16ToUtf8(const uint16_t* text);

}  // namespace mp4mux

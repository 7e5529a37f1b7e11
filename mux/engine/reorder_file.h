// The temporary file that holds the media data while the movie box is placed in front of it:
// chunks are appended during the run, then read back from the start, or copied from file to
// file by the kernel, when the output takes them. The file has no name in its directory
// (TempFile): its one descriptor keeps it, so it goes away with the object, or with the
// process however that ends.
//
// Appended blocks are held until together they make one large write: a sample is never copied
// on its way in, and the many small audio samples do not each cost a write of their own.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <memory>

#include "mp4mux.h"
#include "parsers/framework/sample_block_pool.h"
#include "mux/streams/file_calls.h"
#include "mux/streams/file_range_sink.h"
#include "mux/streams/temp_file.h"

namespace mp4mux {

// Status of a reorder file that cannot be created, written or read.
constexpr int32_t kReorderFileFailure = -89;
// Held blocks are written once they reach this many bytes.
constexpr uint64_t kReorderWriteSize = 1048576;

class CReorderFile {
 public:
  // Creates the file in `directory` (UTF-16, may be null: the temporary directory); its blocks
  // are written through `calls`. Null when it cannot be created (*status kReorderFileFailure)
  // or memory runs out (*status -29); else *status is 0. Every kReorderFileFailure, of this
  // call and of the operations below, is told through err_printf (null: not told) in a line
  // that names the directory and the system's reason.
  static CReorderFile* Create(const uint16_t* directory, int32_t* status, mp4mux_printf_fn err_printf = nullptr,
                              FileCalls& calls = SystemFileCalls());

  // Takes the block and appends its bytes behind what was appended before; they reach the
  // file by the next write of held blocks, after which the block goes back to its pool.
  // 0 or kReorderFileFailure.
  int32_t Append(SampleBlock block, uint32_t size);
  // Writes the held blocks. 0 or kReorderFileFailure.
  int32_t Flush();
  // Reads the next bytes, from the start of the file on; *got is the count read (less than
  // max at the end of the file). 0 or kReorderFileFailure.
  int32_t Read(uint8_t* destination, uint32_t max, uint32_t* got);
  // Hands the next `size` bytes to `sink` as a range of the file; they count as read when
  // *outcome is kCopied. 0 or kReorderFileFailure.
  int32_t CopyTo(IFileRangeSink& sink, uint64_t size, FileRangeCopy* outcome);
  // Empties the file for the media data of a new output.
  int32_t Truncate();

 private:
  // Linux takes at most this many blocks in one write.
  static constexpr int kMostBlocksPerWrite = 1024;

  CReorderFile(TempFile* file, std::unique_ptr<char[]> directory, mp4mux_printf_fn err_printf, FileCalls& calls)
      : file_(file), directory_(std::move(directory)), err_printf_(err_printf), calls_(calls) {}
  // Tells what failed with errno's reason; kReorderFileFailure.
  int32_t Failed(const char* what) const;
  int Descriptor() const;
  void ReleaseHeld();

  std::unique_ptr<TempFile> file_;
  std::unique_ptr<char[]> directory_;
  mp4mux_printf_fn err_printf_;
  FileCalls& calls_;
  SampleBlock held_[kMostBlocksPerWrite];
  iovec pieces_[kMostBlocksPerWrite] = {};  // the held bytes not yet written, in order
  int held_count_ = 0;
  uint64_t held_bytes_ = 0;
  uint64_t appended_ = 0;     // bytes appended since creation or the last truncation
  uint64_t written_ = 0;      // bytes in the file
  uint64_t read_offset_ = 0;  // where the next read starts
};

// UTF-8 form of a zero-terminated UTF-16 text; null for null or when memory runs out.
// Unpaired surrogates become U+FFFD.
std::unique_ptr<char[]> Utf16ToUtf8(const uint16_t* text);

}  // namespace mp4mux

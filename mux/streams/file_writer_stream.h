// File-backed output stream: writes a named file through its own buffer.
//
// - request(n): room for n bytes in the buffer, writing out the buffered bytes first when
//   they do not fit; null when n exceeds the buffer size or that write fails. The caller
//   fills the room and calls advance(n) (at most the room left; returns the count taken).
// - copybytes(p, n): appends n bytes in order after everything given before; returns n, or
//   0 when a write failed. Pieces below 8 KiB (and below the buffer size) are gathered in the
//   buffer, larger ones are written straight from p.
// - available(): the buffer size. ready_bytes: room left in the buffer.
// - start_next_file(): completes the current file and continues in the next numbered one
//   (see numbered_file_name.h); 0, or non-zero when the current file could not be completed
//   or the next one not opened.
// - aux_request: see the kWriterAux* ids and BS_AUX_CONSUMED (size 8: bytes given to the
//   current file); every other request and a wrong size or null buffer answer non-zero.
//   kWriterAuxAppendFileRange appends a range of another open file after everything given
//   before, copied inside the kernel where it can be (file_range_copy.h); it answers 0 when
//   the range is appended, else non-zero with the reason in the request. A failed append
//   fails finish as a failed write does.
// - finish(abort): writes the buffered bytes and closes the file; non-zero when any write or
//   the close failed, so a full disk never goes unnoticed; errno then holds the reason of the
//   first failure. The abort flag changes nothing.
#pragma once

#include <cstdint>

#include "mp4mux.h"
#include "mux/streams/file_calls.h"
#include "mux/streams/file_range_sink.h"

constexpr uint32_t kWriterAuxFlush = 0x000F0020u;        // flush the runtime file; buffer kept
constexpr uint32_t kWriterAuxNextFile = 0x000F0040u;     // start_next_file()
constexpr uint32_t kWriterAuxFileCounter = 0x00F00001u;  // size 4: uint32_t number of the file
// Copies the current file name with its terminating zero when size exceeds its length.
constexpr uint32_t kWriterAuxFileName = 0x00F00002u;
constexpr uint32_t kWriterAuxAppendFileRange = 0x00F00003u;  // size of WriterFileRange

struct WriterFileRange {
  int fd;                 // the file to copy from, open for reading
  uint64_t offset;        // where the range starts in it
  uint64_t size;          // bytes to append
  FileRangeCopy result;   // out: kUnavailable appended nothing, the caller copies the range
};

// Creates (or truncates) `path` with a buffer of buffer_size bytes (at least 1); ranges of
// other files are appended through `calls`. Null when the file cannot be opened or memory
// runs out; errno then tells why.
bufstream* OpenFileWriter(const char* path, uint32_t buffer_size, FileCalls& calls = SystemFileCalls());

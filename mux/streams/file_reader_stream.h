// File-backed input stream: reads a named file through its own buffer, so request() hands
// out pointers into that buffer without copying.
//
// - request(n): n bytes at the read position, refilling the buffer when they are not all
//   buffered; null when n exceeds the buffer size or the file has fewer bytes left.
// - advance(n): consumes at most the buffered bytes; returns the count consumed.
// - copybytes(p, n): copies buffered bytes, then reads the rest straight into p; returns the
//   count delivered (short only at the end of the file or on a read error).
// - available(): the buffer size. ready_bytes: bytes buffered and not yet consumed.
// - aux_request: BS_AUX_CONSUMED and BS_AUX_TOTAL_SIZE (size 8, uint64_t out) answer 0;
//   BS_AUX_TOTAL_SIZE only for a regular file, as a pipe, FIFO or device has no size to tell;
//   kReaderAuxSwap switches byte-swapped delivery on (answer 0); every other request and
//   a wrong size or null buffer answer non-zero.
// - finish closes the file (0); destroy finishes and releases the record.
#pragma once

#include <cstdint>

#include "mp4mux.h"

// From the next byte delivered on, every 16-bit word (pairs counted from that byte) is
// delivered with its bytes swapped, also of bytes the stream had already buffered.
constexpr uint32_t kReaderAuxSwap = 0x00F00004u;

// Opens `path` for reading with a buffer of buffer_size bytes (at least 1). With `swap` the
// file is delivered byte-swapped from its start. Null when the file cannot be opened or its
// size read, when it is a directory, or when memory runs out; errno then tells why.
bufstream* OpenFileReader(const char* path, uint32_t buffer_size, bool swap);

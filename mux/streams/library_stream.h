// The library's own byte streams are C++ objects behind the shared C `bufstream` record.
// The record's operations forward to the object stored in its state pointer; a closed
// stream (state null) answers every operation with its failure value.
#pragma once

#include <cerrno>
#include <cstdint>

#include "mp4mux.h"

// Failure answer of aux_request and start_next_file.
constexpr uint32_t kStreamFailure = 0xFFFFFFFFu;

class LibraryStream {
 public:
  virtual ~LibraryStream() = default;

  virtual uint8_t* Request(uint32_t n) = 0;
  virtual uint32_t Advance(uint32_t n) = 0;
  virtual uint32_t CopyBytes(uint8_t* p, uint32_t n) = 0;
  virtual uint32_t Available() = 0;
  virtual uint32_t AuxRequest(uint32_t offset, uint32_t id, void* p, uint32_t size) = 0;
  // Only called when the stream was attached with a start_next_file slot.
  virtual uint32_t StartNextFile() { return kStreamFailure; }
  // Closes the stream: 0 when everything it was given reached its destination.
  virtual uint32_t Finish(int32_t abort) = 0;
  // Kept in the record's ready_bytes field after every operation.
  virtual uint32_t ReadyBytes() const = 0;
};

struct LibraryStreamSlots {
  bool start_next_file;     // fill the start_next_file slot (null otherwise)
  uint32_t reserved_u32_a;  // value of the record's field at 0x58
};

// Builds the record around `impl` and takes ownership of it: `finish` closes and deletes the
// object, `destroy` finishes a still open stream and releases the record. Null when the
// record cannot be allocated (impl is then deleted) or impl is null.
bufstream* AttachLibraryStream(LibraryStream* impl, LibraryStreamSlots slots);

// The answer of an open that fails: null, with errno telling why.
inline bufstream* OpenFailure(int error) {
  errno = error;
  return nullptr;
}

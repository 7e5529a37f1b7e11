// Status codes of the box model. Zero is success, +30 ends a read at the end of the data,
// negative values are failures that travel up to the engine unchanged.
#pragma once

#include <cstdint>

namespace mp4box {

constexpr int32_t kOk = 0;
constexpr int32_t kEndOfData = 30;         // end of data while reading a header
constexpr int32_t kNothingToDo = -25;      // nothing to work on / inconsistent request
constexpr int32_t kUnhandledChild = -26;   // a container does not handle this child type
constexpr int32_t kNoChunk = -27;          // sample-to-chunk finish without any chunk
constexpr int32_t kNoStreamHeader = -27;   // a stream's configuration holds no header it needs
constexpr int32_t kInvalid = -28;          // invalid request or value out of range
constexpr int32_t kNoMemory = -29;         // allocation failed or a required child is missing
constexpr int32_t kNullArgument = -30;     // null argument
constexpr int32_t kSizeMismatch = -59;     // bytes written differ from the computed size
constexpr int32_t kOverrun = -60;          // fields or sizes ran past a box's end while reading
constexpr int32_t kIoError = -90;          // read or seek failure of the source

// Four-character code from a string literal of four characters.
constexpr uint32_t FourCC(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

}  // namespace mp4box

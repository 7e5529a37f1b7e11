// UTF-8 test and UTF-8 to UTF-16 conversion of zero-terminated strings.
#pragma once

#include <cstdint>

namespace mp4mux {

// Lead bytes and continuation counts are checked; overlong forms and surrogates pass.
// Null is not valid.
bool IsValidUtf8(const char* s);

// UTF-16 code units of s, terminating zero included: one per lead byte, two for a four-byte
// sequence; 0 for null.
uint64_t Utf16Length(const char* s);

// Decodes n bytes of src into code points, one per sequence, and returns their number. dst
// holds at least n entries. A lead byte of no known form repeats the previous code point (0 at
// the start); a sequence running past n bytes ends the decoding.
int32_t Utf8ToUtf32(const uint8_t* src, uint32_t* dst, int32_t n);

// Converts n bytes of src (its length plus 1 to take the terminator along) into at most
// dst_units code units. Returns the units written; 0 when there is nothing to convert, when a
// code point lies above U+10FFFF or dst is too small; -1 when no memory is left.
int32_t Utf8ToUtf16(const char* src, uint16_t* dst, uint64_t dst_units, int32_t n);

}  // namespace mp4mux

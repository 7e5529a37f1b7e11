// Start-code search over an Annex B byte window that grows between calls: only bytes not yet
// looked at are scanned, and a start code split across two pushes is still found.
#pragma once

#include <cstdint>

struct H264StartCode {
  uint64_t position;  // stream position of its first byte
  uint8_t length;     // 3 (00 00 01) or 4 (00 00 00 01)
};

// Looks for the next start code whose 01 byte lies at or after *scanFrom, in the window
// [window, window + size) that begins at stream position windowPosition; bytes before
// `floor` (stream position) never belong to it. On success *scanFrom moves past its 01 byte;
// otherwise to the window's end.
bool FindH264StartCode(const uint8_t* window, uint64_t windowPosition, uint32_t size, uint64_t floor,
                       uint64_t* scanFrom, H264StartCode* found);

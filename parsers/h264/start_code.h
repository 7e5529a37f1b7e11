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

// The passes FindH264StartCode runs over the bulk of a window, declared for their tests: the
// first start code beginning at or after *from (its first byte) in whole blocks of
// [*from, stop), or null with *from moved to the first beginning not checked. Nothing outside
// [*from, stop) is read. Each byte is read once, except in the rare blocks that fail the quick
// test (a start code, an escape, 00 01 at an even distance), which are searched again by their
// 01 bytes. The vector pass needs the processor's 256-bit integer vectors
// (H264VectorBlocksAvailable()); without them it is the word pass.
const uint8_t* FindH264StartCodeInWordBlocks(const uint8_t** from, const uint8_t* stop);
const uint8_t* FindH264StartCodeInVectorBlocks(const uint8_t** from, const uint8_t* stop);
bool H264VectorBlocksAvailable();

// Brings the trailing part of a finished file forward, e.g. the movie box in front of the
// media data. The block's entries, {offset, size, unused} each:
//   0: the leading part that stays; the moved part goes right after it (at its size),
//   1: the part brought forward,
//   2: the part that moves back; it starts where entry 0 ends and reaches up to entry 1.
// The bytes from entry 2's offset up to entry 1's offset move towards the end by entry 1's
// size (in 1 MiB pieces from the end backwards), then entry 1's bytes are written at entry
// 0's size. Whatever the sizes, nothing is lost and nothing outside the range moves.
#pragma once

#include "mp4mux.h"
#include "mux/streams/positioned_file.h"

// True when every entry lies inside a file of file_size bytes and the entries are arranged
// as above (entry 0's size = entry 2's offset ≤ entry 1's offset).
bool RelocationFits(const bs_relocation_block& block, uint64_t file_size);

// Checks the block against the file first; false, with the file unchanged, when it does not
// fit or memory for entry 1 runs out; false as well when a read or write fails on the way.
bool RelocateFileRanges(PositionedFile& file, const bs_relocation_block& block);

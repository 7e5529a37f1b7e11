/*
 * Moves a later byte range of a file to an earlier place, within the file itself. The range is
 * held in memory while the bytes before it shift back piece by piece, then it is written into the
 * gap. RelocationFits runs first, and the offset arithmetic after it relies on the order it has
 * checked.
 */
#include "mux/streams/file_relocation.h"

#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kMovePiece = 1048576;

bool InsideFile(const bs_relocation_entry& entry, uint64_t file_size) {
  // Compares by subtraction because offset + size could wrap: offset 90 and size 20 in a file of
  // 100 fail, as 20 > 10.
  return entry.offset <= file_size && entry.size <= file_size - entry.offset;
}

}  // namespace

bool RelocationFits(const bs_relocation_block& block, uint64_t file_size) {
  const bs_relocation_entry& stays = block.entries[0];
  const bs_relocation_entry& forward = block.entries[1];
  const bs_relocation_entry& back = block.entries[2];
  for (const bs_relocation_entry& entry : block.entries) {
    if (!InsideFile(entry, file_size)) return false;
  }
  return stays.size == back.offset && back.offset <= forward.offset;
}

// With entry 2 at 40 and entry 1 at 100 with size 10, bytes 40 to 99 go to 50 to 109, then the 10
// saved bytes go to 40.
bool RelocateFileRanges(PositionedFile& file, const bs_relocation_block& block) {
  uint64_t file_size = 0;
  if (!file.Size(&file_size) || !RelocationFits(block, file_size)) return false;
  const bs_relocation_entry& forward = block.entries[1];
  const uint64_t first_moved = block.entries[2].offset;
  if (forward.size == 0 || forward.offset == first_moved) return true;
  if (forward.size > SIZE_MAX) return false;
  std::unique_ptr<uint8_t[]> forward_bytes(new (std::nothrow) uint8_t[forward.size]);
  const uint64_t moved = forward.offset - first_moved;
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[moved < kMovePiece ? moved : kMovePiece]);
  // Must precede the loop, whose first write already covers entry 1's old place.
  if (!forward_bytes || !piece || !file.ReadAt(forward.offset, forward_bytes.get(), forward.size)) return false;
  // From the end backwards, so every piece is read before a moved one covers it.
  for (uint64_t end = forward.offset; end > first_moved;) {
    uint64_t length = end - first_moved < kMovePiece ? end - first_moved : kMovePiece;
    uint64_t start = end - length;
    if (!file.ReadAt(start, piece.get(), length) || !file.WriteAt(start + forward.size, piece.get(), length)) {
      return false;
    }
    end = start;
  }
  return file.WriteAt(block.entries[0].size, forward_bytes.get(), forward.size);
}

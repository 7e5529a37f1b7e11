// Storage for sample blocks of a megabyte and more. Such a block is touched page by page as
// its sample is copied in, and each fresh 4 KiB page costs the process a page fault; laid out
// on whole 2 MiB pages and marked for transparent huge pages (a property of the block's own
// address range, nothing process-wide), it faults in once per 2 MiB where the kernel allows
// huge pages, and as before where it does not. The memory comes from operator new like every
// other allocation, so allocation failure behaves the same.
#pragma once

#include <cstdint>

// Blocks of at least this capacity take the huge-page layout.
constexpr uint32_t kHugePageBlockThreshold = uint32_t{1} << 20;

// A block of `capacity` bytes (at least kHugePageBlockThreshold), starting on a 2 MiB
// boundary; null when memory runs out. Its whole 2 MiB pages are marked for huge pages; with
// `roundUp` so is its last, partial one, whose unused rest (HugePageSlack) is then resident
// too: one fault for that page instead of one per 4 KiB, at the price of the rest.
uint8_t* NewHugePageBlock(uint32_t capacity, bool roundUp);
// The bytes past `capacity` up to the next 2 MiB boundary.
uint32_t HugePageSlack(uint32_t capacity);
// Whether the block was made with `roundUp`.
bool HugePageBlockRoundedUp(const uint8_t* block);
// Frees a block of NewHugePageBlock; null is ignored.
void DeleteHugePageBlock(uint8_t* block);

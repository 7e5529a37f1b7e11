// Copies PCM samples while reversing the byte order of each sample: little-endian samples
// become big-endian in the one copy they get anyway.
#pragma once

#include <cstdint>

// Copies size bytes from src to dst and reverses every bytesPerSample-byte sample in them
// (2, 3 or 4; any other width is copied unchanged). Bytes after the last whole sample are
// copied as they are.
void CopyReversingSamples(uint8_t* dst, const uint8_t* src, uint32_t size, uint32_t bytesPerSample);

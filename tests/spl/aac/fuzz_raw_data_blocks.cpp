// Walks arbitrary bytes as an ADTS frame for SBR data: the walk must end within its data and
// within a bounded number of reads.
#include <cstdint>
#include <cstdlib>

#include "spl/aac/raw_data_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = size > (1u << 16) ? (1u << 16) : static_cast<uint32_t>(size);
  SPL_AAC::RawDataBlockTrace trace;
  SPL_AAC::ParseAacRawDataBlocks(data, n, &trace);
  if (trace.bitReads >= 8ull * n + 64 || (trace.endFound && trace.endBitOffset + 3 > 8ull * n)) std::abort();
  return 0;
}

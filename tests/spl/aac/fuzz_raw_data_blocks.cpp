// Walks arbitrary bytes as an ADTS frame for SBR data: the walk must end within its data and
// within a bounded number of reads. The same bytes, taken as a raw data block that opens with a
// program config element, are copied into a configuration: the copy must fit the longest
// element a configuration can hold.
#include <cstdint>
#include <cstdlib>

#include "spl/aac/program_config_element.h"
#include "spl/aac/raw_data_blocks.h"
#include "spl/bitstream_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = size > (1u << 16) ? (1u << 16) : static_cast<uint32_t>(size);
  SPL_AAC::RawDataBlockTrace trace;
  SPL_AAC::ParseAacRawDataBlocks(data, n, &trace);
  if (trace.bitReads >= 8ull * n + 64 || (trace.endFound && trace.endBitOffset + 3 > 8ull * n)) std::abort();
  // The longest element: 46 bits of counts and flags, 45 elements of 5 bits, 22 of 4, 15 of 5,
  // alignment, the comment's count and 255 bytes.
  constexpr uint32_t kLongestElementBytes = (46 + 45 * 5 + 22 * 4 + 15 * 5 + 7) / 8 + 1 + 255;
  uint8_t out[2 + kLongestElementBytes] = {};
  SPL::BitstreamWriter writer;
  writer.Init(out, sizeof out);
  writer.PutBits(0, 16);
  const uint32_t channels = SPL_AAC::CopyLeadingProgramConfigElement(data, n, writer, 16);
  if (writer.HasError() || (channels > 0 && channels > 45 * 2 + 3)) std::abort();
  return 0;
}

// The descriptor readers and the object descriptor command reader on arbitrary bytes: the
// first byte picks the reader (and, for the decoder specific info, the configuration it reads
// as); the rest is its input. What reads must write back and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxes/descriptors/od_commands.h"
#include "spl/mpeg4/descriptors.h"

namespace {

// Writes what was read, reads the written bytes back and writes them again: the two writes
// must be equal.
template <class T, class ReadBack>
void RoundTrip(const T& descriptor, ReadBack readBack) {
  std::vector<uint8_t> first(1 << 21), second(1 << 21);
  SPL::BitstreamWriter writer;
  writer.Init(first.data(), static_cast<uint32_t>(first.size()));
  if (!descriptor.Write(writer)) return;
  const uint32_t length = writer.GetBytePos();
  T again;
  if (!readBack(again, first.data(), length)) __builtin_trap();
  writer.Init(second.data(), static_cast<uint32_t>(second.size()));
  if (!again.Write(writer) || writer.GetBytePos() != length) __builtin_trap();
  for (uint32_t i = 0; i < length; ++i) {
    if (first[i] != second[i]) __builtin_trap();
  }
}

template <class T>
void ReadAndRoundTrip(const uint8_t* data, uint32_t size) {
  T descriptor;
  uint32_t consumed = 0;
  if (!descriptor.Read(data, size, consumed)) return;
  if (consumed > size) __builtin_trap();
  RoundTrip(descriptor, [](T& again, const uint8_t* bytes, uint32_t length) {
    uint32_t used = 0;
    return again.Read(bytes, length, used) && used == length;
  });
}

struct Walker : SPL_MPEG4::MPEG4DescriptorParser {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t* input = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  switch (data[0] & 7) {
    case 0: {
      Walker walker;
      walker.ParseDescriptors(input, length);
      break;
    }
    case 1: {
      SPL_MPEG4::MPEG4DescriptorIOD iod;
      uint32_t consumed = 0;
      if (iod.Read(input, length, consumed) && consumed > length) __builtin_trap();
      break;
    }
    case 2: ReadAndRoundTrip<SPL_MPEG4::MPEG4DescriptorOD>(input, length); break;
    case 3: ReadAndRoundTrip<SPL_MPEG4::MPEG4DescriptorES>(input, length); break;
    case 4: ReadAndRoundTrip<SPL_MPEG4::MPEG4DescriptorDecoderConfig>(input, length); break;
    case 5: ReadAndRoundTrip<SPL_MPEG4::MPEG4DescriptorSLConfig>(input, length); break;
    case 6: {
      // Bits 3 and 4: read as an audio configuration, an AVC configuration, or kept raw.
      static constexpr uint8_t kKinds[4][2] = {{0x40, 5}, {0x21, 4}, {0x20, 4}, {0x40, 5}};
      const uint8_t* kind = kKinds[(data[0] >> 3) & 3];
      SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo info;
      uint32_t consumed = 0;
      if (!info.Read(input, length, consumed, kind[0], kind[1])) break;
      RoundTrip(info, [kind](SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo& again, const uint8_t* bytes,
                             uint32_t n) {
        uint32_t used = 0;
        return again.Read(bytes, n, used, kind[0], kind[1]) && used == n;
      });
      break;
    }
    default: {
      mp4::descriptor::ObjectDescriptorUpdate update;
      uint32_t consumed = 0;
      if (update.Parse(input, length, consumed) && consumed > length) __builtin_trap();
      break;
    }
  }
  return 0;
}

// Bit reader against the reference model: the first byte picks removal and the operations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "spl/bitstream_reader.h"
#include "tests/spl/reference_models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  // About a quarter of the input becomes operations and the rest is read as bits. With 10 bytes,
  // opCount is 5, data[1] and data[2] are the two operations, and the reader gets the last 7.
  const size_t opCount = size / 2;
  const uint8_t* ops = data + 1;
  const std::vector<uint8_t> in(data + 1 + opCount / 2, data + size);
  const bool removal = control & 1;
  SPL::BitstreamReader r(removal);
  r.Init(in.data(), static_cast<uint32_t>(in.size()));
  spltest::ReferenceCursor ref(spltest::ReferenceBytes(in, removal));
  for (size_t i = 0; i < opCount / 2; ++i) {
    // One byte gives both width and operation: 0x47 is 71, so 71 % 33 = 5 and 71 >> 6 = 1, a 5-bit
    // peek.
    const uint32_t n = ops[i] % 33;
    bool same = true;
    switch (ops[i] >> 6) {
      case 0: same = r.GetBits(n) == ref.Get(n); break;
      case 1: same = r.PeekBits(n) == ref.Peek(n); break;
      case 2: same = r.ReadUE() == ref.UE(); break;
      default: r.SkipBits(n); ref.Skip(n); break;
    }
    if (!same || r.IsOverrun() != ref.overrun || r.HasError() != ref.error || r.BitsLeft() != ref.Left()) abort();
  }
  return 0;
}

// Every scanner against the per-byte walk over the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "spl/ac3/ac3_scanner.h"
#include "spl/sync_scanners.h"
#include "tests/spl/reference_models.h"

namespace {

void Walk(SPL::BaseParserSimple& s, const uint8_t* data, uint32_t size) {
  s.SetData(data, size);
  for (;;) {
    // The expectation must be computed first, because it starts from the current offset and
    // FindNextSync moves that offset.
    const spltest::ReferenceFound expected = spltest::ReferenceFind(s, data, size, s.GetOffset());
    const uint8_t* sync = s.FindNextSync();
    if (sync != expected.sync || s.GetOffset() != expected.offset ||
        s.RemainingFromSync() != expected.remainingFromSync) {
      abort();
    }
    // Leaves only after the comparison, so the offset and remainder of the final, empty search are
    // checked as well.
    if (sync == nullptr) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = static_cast<uint32_t>(size);
  SPL_H264::H264Parser h264;
  SPL_H264::H264Parser h264Long(7);
  SPL_VES::VESParser ves;
  SPL_MPEG4::MPEG4Parser mpeg4(4);
  SPL_H263::H263Parser h263;
  SPL_AES::AESParser aes;
  SPL_AC3::AC3Parser ac3;
  // The base class pointers let one walk serve every scanner; SetData starts each on the full
  // input, so their order does not matter.
  SPL::BaseParserSimple* scanners[] = {&h264, &h264Long, &ves, &mpeg4, &h263, &aes, &ac3};
  for (SPL::BaseParserSimple* s : scanners) Walk(*s, data, n);
  return 0;
}

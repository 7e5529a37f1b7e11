#include "spl/ac3/ac3_scanner.h"

#include "spl/sync_search.h"

namespace SPL_AC3 {

// 0B and 77 agree in the bits of 0x83 (both hold 0x03 there): one key serves both orders.
const uint8_t* AC3Parser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchSync(from, last, SPL::SyncKey{0x83, 0x03, 0}, SPL::SyncKey{0x83, 0x03, 1}, IsAc3Sync);
}

}  // namespace SPL_AC3

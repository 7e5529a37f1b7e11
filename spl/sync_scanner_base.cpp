/*
 * Moves a cursor over a window that it does not own. After a hit the cursor stands behind the sync
 * word and syncFound_ is set, which lets Skip and GetRest work from the first byte of the sync.
 */
#include "spl/sync_scanner_base.h"

#include <cstdint>

namespace SPL {

void BaseParserSimple::SetData(const uint8_t* data, uint32_t size) {
  data_ = data;
  size_ = data == nullptr ? 0 : size;
  offset_ = 0;
  syncFound_ = false;
}

void BaseParserSimple::Clear() { SetData(nullptr, 0); }

const uint8_t* BaseParserSimple::FindNextSync() {
  syncFound_ = false;
  // This test also keeps size_ - syncLength_ from wrapping around below.
  if (Remaining() < syncLength_ || size_ == 0) return nullptr;
  const uint8_t* last = data_ + (size_ - syncLength_);
  const uint8_t* sync = Search(data_ + offset_, last);
  if (sync == nullptr) {
    offset_ = size_ - syncLength_;
    return nullptr;
  }
  syncFound_ = true;
  offset_ = static_cast<uint32_t>(sync - data_) + syncLength_;
  return sync;
}

int32_t BaseParserSimple::Skip(int32_t n) {
  // With a 4-byte sync at 100 the offset is 104; Skip(50) returns to 100 and ends at 150. Clearing
  // the flag keeps the length from being taken off twice.
  if (syncFound_) offset_ -= syncLength_;
  syncFound_ = false;
  const uint32_t rest = Remaining();
  if (n > 0) offset_ += static_cast<uint32_t>(n) < rest ? static_cast<uint32_t>(n) : rest;
  return rest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rest);
}

BaseParserSimple::Rest BaseParserSimple::GetRest() const {
  const uint32_t n = RemainingFromSync();
  return Rest{data_ + (size_ - n), n};
}

}  // namespace SPL

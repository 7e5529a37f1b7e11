#include "spl/stream_detector_base.h"

#include <cstring>
#include <new>

namespace SPL {

BaseStreamDetector::~BaseStreamDetector() { FreeCopy(); }

void BaseStreamDetector::FreeCopy() {
  delete[] copy_;
  copy_ = nullptr;
  copySize_ = 0;
}

void BaseStreamDetector::Reset() {
  FreeCopy();
  result_ = 0;
}

bool BaseStreamDetector::SetData(const uint8_t* p, uint32_t n) {
  // The old copy is released only after the new one is made: p may point into it.
  uint8_t* copy = n == 0 ? nullptr : new (std::nothrow) uint8_t[n];
  if (copy != nullptr) {
    if (p != nullptr) {
      std::memcpy(copy, p, n);
    } else {
      std::memset(copy, 0, n);
    }
  }
  FreeCopy();
  if (n == 0) return true;
  if (copy == nullptr) return false;
  copy_ = copy;
  copySize_ = n;
  return true;
}

}  // namespace SPL

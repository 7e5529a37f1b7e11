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
  FreeCopy();
  if (n == 0) return true;
  copy_ = new (std::nothrow) uint8_t[n];
  if (copy_ == nullptr) return false;
  if (p != nullptr) {
    std::memcpy(copy_, p, n);
  } else {
    std::memset(copy_, 0, n);
  }
  copySize_ = n;
  return true;
}

}  // namespace SPL

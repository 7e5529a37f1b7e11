// Growing standard vectors without letting an allocation failure escape as an exception.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "boxes/core/box_status.h"

namespace mp4box {

// Appends `value`; a value that cannot be kept is released with the call.
template <class T>
int32_t TryPush(std::vector<T>& vector, T value) {
  try {
    vector.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  return kOk;
}

template <class T>
int32_t TryResize(std::vector<T>& vector, uint64_t count) {
  if (count > vector.max_size()) return kNoMemory;
  try {
    vector.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace mp4box

// Template body of ForEachNalUnit.
#pragma once

#include "spl/h264/nal_unit.h"
#include "spl/sync_scanners.h"

namespace mp4box {

template <class Fn>
void ForEachNalUnit(const uint8_t* data, uint32_t length, Fn fn) {
  if (data == nullptr) return;
  SPL_H264::H264Parser scanner;
  scanner.SetData(data, length);
  const uint8_t* const end = data + length;
  const uint8_t* nal = scanner.FindNextSync();
  while (nal != nullptr) {
    const uint8_t* next = scanner.FindNextSync();
    const uint8_t* stop = next != nullptr ? next : end;
    // Zero bytes in front of a start code (trailing_zero_8bits) belong to no NAL unit.
    const uint8_t* body = nal + SPL_H264::StartCodeLength(nal);
    while (stop > body && stop[-1] == 0) --stop;
    if (fn(nal, static_cast<uint32_t>(stop - nal))) return;
    nal = next;
  }
}

}  // namespace mp4box

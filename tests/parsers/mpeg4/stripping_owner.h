// Test helper: a fake owner that can ask the MPEG-4 visual parser to cut the stream headers
// out of its samples, as iPod players need.
#pragma once

#include <cstdint>

#include "tests/parsers/fakes.h"

namespace mpeg4test {

class StrippingOwner : public parsers_test::FakeOwner {
 public:
  uint32_t GetIsForiPod() override { return forIpod; }
  uint32_t forIpod = 0;
};

}  // namespace mpeg4test

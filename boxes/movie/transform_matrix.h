// The transformation matrix that the movie and track headers write: the identity.
#pragma once

#include <cstdint>

namespace mp4box {

constexpr uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

}  // namespace mp4box

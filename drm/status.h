// Status codes of the encryption objects (the library's own values).
#pragma once

#include <cstdint>

constexpr int32_t kDrmRefused = -27;     // a key, IV or change that the output cannot signal
constexpr int32_t kDrmBadArgument = -28;
constexpr int32_t kDrmNoMemory = -29;
constexpr int32_t kDrmMissingArgument = -30;

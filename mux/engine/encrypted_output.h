// Where encrypted output can be written: fragmented DECE CFF output (format type 3, stream
// compatibility 9), the one mode whose sample entries and fragments signal the encryption.
#pragma once

#include "mux/settings/internal_settings.h"

namespace mp4mux {

bool IsEncryptableOutput(const InternalSettings& settings);

}  // namespace mp4mux

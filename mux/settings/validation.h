// Checks of a host settings record.
#pragma once

#include <cstdint>

#include "mp4mux.h"

namespace mp4mux {

// 0 when the record is valid; else 1 after printing the first failing rule's message through
// err_printf (nothing is printed when it is null). The record is never changed.
int32_t ValidateSettings(const mp4_m_settings& s, mp4mux_printf_fn err_printf);

}  // namespace mp4mux

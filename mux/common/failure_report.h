// Failure lines: one line per failure through err_printf, naming what failed and why, e.g.
//   input "clip.mp3": no supported elementary stream recognised
//   temporary directory "/tmp": cannot write: No space left on device
// A failure that has an M text of its own prints that text after this line.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "mp4mux.h"

namespace mp4mux {

// What failed: a file or directory by name, a stream by its number (from 1), or the role
// alone when neither is known.
struct FailureSubject {
  const char* role;  // "input", "output", "input stream", "output stream", "temporary directory"
  const char* name = nullptr;
  uint32_t number = 0;
};

// Prints `<role> "<name>": <why>`, `<role> <number>: <why>` or `<role>: <why>`.
void ReportFailure(mp4mux_printf_fn err_printf, const FailureSubject& subject, const char* why_format, ...)
    __attribute__((format(printf, 3, 4)));
void ReportFailureV(mp4mux_printf_fn err_printf, const FailureSubject& subject, const char* why_format,
                    va_list args) __attribute__((format(printf, 3, 0)));

// The system's text for an errno value ("No space left on device").
struct SystemErrorText {
  char text[128];
};
SystemErrorText DescribeSystemError(int error);

}  // namespace mp4mux

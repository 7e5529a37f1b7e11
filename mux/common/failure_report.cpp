/*
 * Formats failure messages for a printf-style callback, and turns system error numbers into text
 * that the caller holds by value.
 */
#include "mux/common/failure_report.h"

#include <cstdio>
#include <cstring>

namespace mp4mux {
namespace {

// strerror_r comes in two forms: the XSI one fills the buffer, the GNU one returns the text.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

}  // namespace

void ReportFailureV(mp4mux_printf_fn err_printf, const FailureSubject& subject, const char* why_format,
                    va_list args) {
  char why[512];
  // Longer reasons are cut to 511 characters plus the terminator.
  std::vsnprintf(why, sizeof why, why_format, args);
  // A name wins over a number, and number 0 counts as none, leaving the role alone.
  if (subject.name) {
    err_printf("%s \"%s\": %s", subject.role, subject.name, why);
  } else if (subject.number != 0) {
    err_printf("%s %u: %s", subject.role, static_cast<unsigned>(subject.number), why);
  } else {
    err_printf("%s: %s", subject.role, why);
  }
}

void ReportFailure(mp4mux_printf_fn err_printf, const FailureSubject& subject, const char* why_format, ...) {
  va_list args;
  va_start(args, why_format);
  ReportFailureV(err_printf, subject, why_format, args);
  va_end(args);
}

SystemErrorText DescribeSystemError(int error) {
  SystemErrorText described;
  const char* text = ErrorTextOf(strerror_r(error, described.text, sizeof described.text), described.text);
  // The text may lie outside the buffer, as with a static GNU string, and is then copied in; text
  // already there must not be printed onto itself.
  if (text != described.text) std::snprintf(described.text, sizeof described.text, "%s", text);
  return described;
}

}  // namespace mp4mux

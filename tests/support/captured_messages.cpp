/*
 * Formats each message into a fixed buffer, cutting it to 1023 characters, and appends it to a
 * list kept per thread.
 */
#include "support/captured_messages.h"

#include <cstdarg>
#include <cstdio>

namespace testsupport {

std::vector<std::string>& CapturedMessages() {
  thread_local std::vector<std::string> messages;
  return messages;
}

void CaptureMessage(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CapturedMessages().push_back(text);
}

}  // namespace testsupport

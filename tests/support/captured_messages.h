// A print function for tests that keeps what it is given: pass CaptureMessage where the
// library takes an err_printf, then read CapturedMessages() (one formatted text per call, per
// thread).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

std::vector<std::string>& CapturedMessages();
void CaptureMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace testsupport

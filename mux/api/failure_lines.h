// What the exported layer's failure lines (mux/common/failure_report.h) name: the input or the
// output that failed.
#pragma once

#include <cstdint>

#include "mux/api/mux_handle.h"
#include "mux/common/failure_report.h"

namespace mp4mux {

constexpr uint32_t kOutputNameCapacity = 4096;

// `input "<file name>"`, or for a host stream `input stream <n>`, n its place among the
// inputs (from 1).
FailureSubject InputSubject(const MuxHandle* h, const MuxInputStream* input);
// `output "<file name>"` for the library's output file (its name copied into `name`), else
// `output stream`.
FailureSubject OutputSubject(const MuxHandle* h, char (&name)[kOutputNameCapacity]);

// Before the M text of a failed add-sample or end of stream: when the status says that no
// detector accepted the input's data, the line that says so.
void ReportUnrecognisedInput(MuxHandle* h, const MuxInputStream* input, int32_t status);

}  // namespace mp4mux

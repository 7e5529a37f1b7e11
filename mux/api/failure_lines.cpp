#include "mux/api/failure_lines.h"

#include <algorithm>

#include "mux/engine/status.h"
#include "mux/streams/file_writer_stream.h"

namespace mp4mux {

FailureSubject InputSubject(const MuxHandle* h, const MuxInputStream* input) {
  if (input->name) return {"input", input->name};
  const auto place = std::find(h->inputs, h->inputs + h->input_count, input) - h->inputs;
  return {"input stream", nullptr, static_cast<uint32_t>(place + 1)};
}

FailureSubject OutputSubject(const MuxHandle* h, char (&name)[kOutputNameCapacity]) {
  if (h->own_file_writer && StreamAux(h->own_file_writer, kWriterAuxFileName, name, sizeof name) == 0) {
    return {"output", name};
  }
  return {"output stream"};
}

void ReportUnrecognisedInput(MuxHandle* h, const MuxInputStream* input, int32_t status) {
  // A stream gets its media kind once a detector accepts it; refused before that, no
  // detector did. A recognised stream refused by the mode has had its own message.
  if (status == kStreamNotSupported && input->media_kind == 0) {
    ReportFailure(h->host.err_printf, InputSubject(h, input), "no supported elementary stream recognised");
  }
}

}  // namespace mp4mux

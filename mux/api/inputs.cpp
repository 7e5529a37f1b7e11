// Adding inputs: files by name, host byte streams read by the library, and pushed streams.
#include <cerrno>
#include <cstring>
#include <new>

#include "mux/api/failure_lines.h"
#include "mux/api/mux_handle.h"
#include "mux/streams/file_reader_stream.h"

namespace mp4mux {
namespace {

constexpr int32_t kDeceFormat = 3;

// Only kFileName gives a stream the library must destroy, and only kPushedStream has its slots
// replaced; a kHostStream is used as it is.
enum class InputSource { kFileName, kHostStream, kPushedStream };

char* CopyName(const HostCallbacks& host, const char* name) {
  const size_t size = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(host.malloc_fn(size));
  if (copy) std::memcpy(copy, name, size);
  return copy;
}

// Serves both a failed add and ReleaseInput. It destroys the reader without calling finish, so a
// caller that wants the file finished does that first. Host streams are left alone, as the host
// owns them.
void DeleteInput(MuxHandle* h, MuxInputStream* input) {
  if (input->opened_by_name && input->stream) input->stream->destroy(input->stream);
  if (input->name) h->host.free_fn(input->name);
  // The record was built by placement new in host memory, so it is destroyed by hand and its
  // memory goes back through the host's free_fn.
  input->~MuxInputStream();
  h->host.free_fn(input);
}

// Opens or takes the input's stream; false after reporting the failure.
bool AttachStream(MuxHandle* h, MuxInputStream* input, InputSource source, const char* name,
                  bufstream_tt* bs) {
  if (source != InputSource::kFileName) {
    input->stream = bs;
    return true;
  }
  // The library's output file, under any of its names, is never read as an input.
  char output_name[kOutputNameCapacity];
  // The returned name points into output_name, so the buffer has to outlive the comparison and the
  // message. It is null when the library has no output file of its own, and the check is then
  // skipped.
  const FailureSubject output = OutputSubject(h, output_name);
  if (output.name && NamesSameFile(name, output.name)) {
    ReportFailure(h->host.err_printf, {"input", name}, "refused: the same file as output \"%s\"", output.name);
    h->host.err_printf("M425:Unable to open input file\n");
    return false;
  }
  input->stream = OpenFileReader(name, kFileStreamBufferSize, false);
  if (!input->stream) {
    ReportFailure(h->host.err_printf, {"input", name}, "cannot open: %s", DescribeSystemError(errno).text);
    h->host.err_printf("M425:Unable to open input file\n");
    return false;
  }
  // Set before the name is copied: if that allocation fails, DeleteInput sees the flag and
  // destroys the reader just opened.
  input->opened_by_name = true;
  input->name = CopyName(h->host, name);
  if (!input->name) {
    h->host.err_printf("M424:Unable to allocate %d bytes for video stream",
                       static_cast<int>(std::strlen(name) + 1));
    return false;
  }
  return true;
}

// The stream options set the stream's track up before its first byte arrives.
bool ApplyStreamOptions(MuxHandle* h, MuxInputStream* input, const mp4_stream_options& options) {
  mp4_stream_info record;
  BuildStreamInfo(options, &record);
  const int32_t status = h->muxer->SetStreamSettings(&record);
  if (status < 0) {
    h->host.err_printf("M447:set_stream_settings failed, code %d", status);
    return false;
  }
  // Taken from the record only after the muxer object has accepted it. An input added without
  // options keeps stream_id 0 here.
  input->stream_id = record.track_id;
  return true;
}

int32_t AddInputStream(MuxHandle* h, const mp4_stream_options* options, InputSource source,
                       const char* name, bufstream_tt* bs) {
  // Zero from HasRequiredMetadata means the document is there; any other answer refuses the input.
  if (h->settings.format_type == kDeceFormat && h->muxer->HasRequiredMetadata() != 0) {
    h->host.err_printf("M417:No metadata present for UVU output format");
    return 1;
  }
  // With 31 inputs the next one takes index 31, the last slot; with 32 it is refused before
  // anything is allocated.
  if (h->input_count >= kMaxInputs) {
    h->host.err_printf("M423:Maximum streams have been added\n");
    return 1;
  }
  void* memory = h->host.malloc_fn(sizeof(MuxInputStream));
  if (!memory) {
    h->host.err_printf("M424:Unable to allocate %d bytes for video stream",
                       static_cast<int>(sizeof(MuxInputStream)));
    return 1;
  }
  auto* input = new (memory) MuxInputStream();
  input->handle = h;
  if (!AttachStream(h, input, source, name, bs) || (options && !ApplyStreamOptions(h, input, *options))) {
    DeleteInput(h, input);
    return 1;
  }
  const bool pushed = source == InputSource::kPushedStream;
  // The host stream's slots change only after every step that can fail, so a refused add leaves
  // them untouched. If the same stream is added twice, the second record saves PushRequest and the
  // first record as the "host" values, which is why inputs must be released in reverse order.
  if (pushed) {
    input->pushed = true;
    input->host_aux_request = bs->aux_request;
    input->host_owner = bs->owner;
    bs->owner = input;
    bs->aux_request = PushRequest;
  }
  h->muxer->SetPushedInput(pushed);
  h->inputs[h->input_count++] = input;
  return 0;
}

// A null stream is refused here, so AddInputStream can use bs without a check when it saves the
// slots of a pushed stream.
int32_t AddHostStream(MuxHandle* h, const mp4_stream_options* options, bufstream_tt* bs, InputSource source,
                      const char* missing_stream_message) {
  if (!h) return 1;
  if (!bs) {
    h->host.err_printf(missing_stream_message);
    return 1;
  }
  return AddInputStream(h, options, source, nullptr, bs);
}

}  // namespace

// The record is gone afterwards, but its pointer stays in h->inputs and input_count is unchanged;
// the caller resets both.
void ReleaseInput(MuxHandle* h, MuxInputStream* input, int32_t abort) {
  // Passes the address of a field inside the record, so it has to come before DeleteInput.
  h->muxer->DropKeptBytes(&input->stream_id);
  if (input->pushed) {
    input->stream->aux_request = input->host_aux_request;
    input->stream->owner = input->host_owner;
  }
  if (input->opened_by_name) {
    input->stream->finish(input->stream, abort);
  }
  DeleteInput(h, input);
}

}  // namespace mp4mux

using mp4mux::InputSource;

extern "C" {

int32_t mp4MuxAddFile(MuxHandle* h, const mp4_stream_options* opt, const char* file_name) {
  // Without a handle there is no err_printf to report through, so the call fails silently.
  if (!h) return 1;
  if (!file_name || !file_name[0]) {
    h->host.err_printf("M405:Invalid input filename parameter");
    return 1;
  }
  return mp4mux::AddInputStream(h, opt, InputSource::kFileName, file_name, nullptr);
}

int32_t mp4MuxAddFileBS(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs) {
  return mp4mux::AddHostStream(h, opt, bs, InputSource::kHostStream, "M406:Invalid input bufstream parameter");
}

int32_t mp4MuxAddStream(MuxHandle* h, const mp4_stream_options* opt, bufstream_tt* bs) {
  return mp4mux::AddHostStream(h, opt, bs, InputSource::kPushedStream, "M413:Invalid input stream parameter");
}

}  // extern "C"

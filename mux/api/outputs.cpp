// Attaching the output: a file by name, a host stream, or a host stream in stream mode.
#include <sys/stat.h>

#include <cerrno>

#include "mux/api/failure_lines.h"
#include "mux/api/mux_handle.h"
#include "mux/streams/box_output_stream.h"
#include "mux/streams/file_writer_stream.h"

namespace mp4mux {
namespace {

// The input added by name that is the file at `path`, or null. Opening that file for
// writing would empty the input.
const MuxInputStream* InputAt(const MuxHandle* h, const char* path) {
  for (uint32_t i = 0; i < h->input_count; ++i) {
    if (h->inputs[i]->name && NamesSameFile(h->inputs[i]->name, path)) return h->inputs[i];
  }
  return nullptr;
}

uint32_t FinishAndDestroy(bufstream_tt*& bs, int32_t abort) {
  if (!bs) return 0;
  const uint32_t result = bs->finish(bs, abort);
  bs->destroy(bs);
  bs = nullptr;
  return result;
}

// A host stream as the output. In stream mode the host pushes its inputs, and the output
// is ready once the inputs are counted.
int32_t AttachHostOutput(MuxHandle* h, bufstream_tt* bs, bool stream_mode, const char* missing_stream_message,
                         int32_t missing_stream_result) {
  if (!h) return 1;
  if (!bs) {
    h->host.err_printf(missing_stream_message);
    return missing_stream_result;
  }
  CloseOwnOutput(h, 1);
  h->output = bs;
  h->stream_mode = stream_mode;
  h->output_ready = !stream_mode;
  return 0;
}

}  // namespace

bool NamesSameFile(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool CloseOwnOutput(MuxHandle* h, int32_t abort) {
  // An output the library closes is gone: nothing may be written to it any more.
  if (h->own_box_output && h->output == h->own_box_output) {
    h->output = nullptr;
    h->output_ready = false;
  }
  // A file that was to be completed and is not gets a failure line, named while it is open.
  char name[kOutputNameCapacity];
  const FailureSubject output = OutputSubject(h, name);
  const bool completing = abort == 0 && (h->own_file_writer || h->own_box_output);
  // The file's bytes must be complete before the box-output stream patches it.
  errno = 0;
  const uint32_t writer = FinishAndDestroy(h->own_file_writer, abort);
  const int writer_error = errno;
  const uint32_t box = FinishAndDestroy(h->own_box_output, abort);
  const int error = writer != 0 ? writer_error : errno;
  if (completing && (writer != 0 || box != 0)) {
    if (error != 0) {
      ReportFailure(h->host.err_printf, output, "cannot complete the file: %s", DescribeSystemError(error).text);
    } else {
      ReportFailure(h->host.err_printf, output, "cannot complete the file");
    }
  }
  return writer == 0 && box == 0;
}

}  // namespace mp4mux

extern "C" {

int32_t mp4MuxInitFile(MuxHandle* h, int32_t, const char* file_name) {
  if (!h) return 1;
  if (!file_name || !file_name[0]) {
    h->host.err_printf("M407:An output filename must be specified");
    return 1;
  }
  mp4mux::CloseOwnOutput(h, 1);
  // Checked before the file is opened, which would empty it.
  if (const MuxInputStream* input = mp4mux::InputAt(h, file_name)) {
    mp4mux::ReportFailure(h->host.err_printf, {"output", file_name}, "refused: the same file as input \"%s\"",
                          input->name);
    h->host.err_printf("M408:Unable to open output file");
    return 1;
  }
  bufstream_tt* writer = OpenFileWriter(file_name, mp4mux::kFileStreamBufferSize, *h->file_calls);
  if (!writer) {
    mp4mux::ReportFailure(h->host.err_printf, {"output", file_name}, "cannot open: %s",
                          mp4mux::DescribeSystemError(errno).text);
    h->host.err_printf("M408:Unable to open output file");
    return 1;
  }
  bufstream_tt* box = WrapOutputFile(writer);
  if (!box) {
    writer->destroy(writer);
    h->host.err_printf("M408:Unable to attach mp4 bufstream");
    return 1;
  }
  h->own_file_writer = writer;
  h->own_box_output = box;
  h->output = box;
  h->output_ready = true;
  return 0;
}

int32_t mp4MuxInitFileBS(MuxHandle* h, int32_t, bufstream_tt* bs) {
  return mp4mux::AttachHostOutput(h, bs, false, "M409:An output stream must be specified", 2);
}

int32_t mp4MuxInitStream(MuxHandle* h, int32_t, bufstream_tt* bs) {
  return mp4mux::AttachHostOutput(h, bs, true, "M414:An output stream must be specified", 1);
}

}  // extern "C"

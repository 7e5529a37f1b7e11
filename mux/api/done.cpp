// Finishing a run: pushed inputs get their last bytes and their end, the remaining output is
// written, and the library's streams are closed.
#include <algorithm>
#include <iterator>

#include "mux/api/mux_handle.h"

namespace mp4mux {
namespace {

// Every pushed input that has not ended gets its pending bytes and its end of stream, then
// the output that is ready is written. A failure sets the abort flag.
void FinishPushedStreams(MuxHandle* h) {
  LockGuard lock(h->muxer->Lock());
  if (h->muxer->GetState() != kMuxFinished) {
    for (uint32_t i = 0; i < h->input_count; ++i) {
      MuxInputStream* input = h->inputs[i];
      if (!input->pushed || input->ended) continue;
      if (FeedPendingInPieces(h, input) != 0 || EndInput(h, input) != 0) {
        h->aborted = true;
        return;
      }
    }
  }
  DrainWaitingOutput(h, nullptr);
}

bool HasPushedInput(const MuxHandle* h) {
  return std::any_of(h->inputs, h->inputs + h->input_count, [](const MuxInputStream* in) { return in->pushed; });
}

// Back to a handle with settings, muxer object and host functions only, the muxer object
// ready for a new file as mp4MuxNew leaves it. A muxer object that cannot start one fails
// every later run, so its status needs no answer here.
void ResetHandle(MuxHandle* h) {
  h->muxer->StartOver();
  ClearRunFlags(h);
  h->stream_mode = false;
  h->output_ready = false;
  h->input_count_handed = false;
  h->aborted = false;
  h->input_count = 0;
  std::fill(std::begin(h->inputs), std::end(h->inputs), nullptr);
  h->output = nullptr;
}

}  // namespace

}  // namespace mp4mux

extern "C" int32_t mp4MuxDone(MuxHandle* h, int32_t abort) {
  using namespace mp4mux;
  if (!h) return 1;
  if (!h->aborted && abort == 0 && HasPushedInput(h)) FinishPushedStreams(h);
  const int32_t close_abort = abort != 0 || h->aborted ? 1 : 0;
  // Last added first: a stream added twice gets its own slots back last.
  for (uint32_t i = h->input_count; i-- > 0;) ReleaseInput(h, h->inputs[i], close_abort);
  const bool closed = CloseOwnOutput(h, close_abort);
  bool failed = close_abort != 0;
  if (!failed && (h->muxer->GetState() != kMuxFinished || !closed)) {
    h->host.err_printf("M422:Unable to finish the output\n");
    failed = true;
  }
  ResetHandle(h);
  return failed ? 1 : 0;
}

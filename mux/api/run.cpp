// The run over file and host-stream inputs: passes that read each input the engine does not
// hold, in the sizes the host asks for, hand the bytes to the muxer object and write the
// finished output.
#include <algorithm>
#include <cstdint>

#include "mux/api/failure_lines.h"
#include "mux/api/mux_handle.h"

namespace mp4mux {
namespace {

constexpr uint32_t kEndOfInput = 0xFFFFFFFFu;
constexpr int32_t kReadFailure = -90;

// Hands n bytes to the muxer object.
int32_t AddBytes(MuxHandle* h, MuxInputStream* input, const uint8_t* data, uint32_t n, const char* failure_format) {
  mp4_data_record record{};
  record.data = data;
  record.length = n;
  const int32_t status = h->muxer->AddSample(&input->stream_id, &record, &input->media_kind);
  if (status != 0) {
    ReportUnrecognisedInput(h, input, status);
    h->host.err_printf(failure_format, status);
  }
  return status;
}

// Hands n requested bytes to the muxer object and consumes them once taken.
int32_t AddAndAdvance(MuxHandle* h, MuxInputStream* input, const uint8_t* data, uint32_t n,
                      const char* failure_format) {
  const int32_t status = AddBytes(h, input, data, n, failure_format);
  if (status == 0) input->stream->advance(input->stream, n);
  return status;
}

// A file the library opened is read straight into its stream's parser once the stream is set
// up, while the file holds the n bytes asked for (its end follows the remainder rules below):
// the kernel's copy is then the only one before the bytes are cut into samples.
uint8_t* ParserWriteArea(MuxHandle* h, MuxInputStream* input, uint32_t n) {
  if (!input->opened_by_name) return nullptr;
  uint64_t total = 0;
  uint64_t consumed = 0;
  if (StreamAux(input->stream, BS_AUX_TOTAL_SIZE, &total, 8) != 0 ||
      StreamAux(input->stream, BS_AUX_CONSUMED, &consumed, 8) != 0 || consumed > total || total - consumed < n) {
    return nullptr;
  }
  return h->muxer->GetWriteArea(input->stream_id, n);
}

int32_t ReadIntoParser(MuxHandle* h, MuxInputStream* input, uint8_t* area, uint32_t n) {
  if (input->stream->copybytes(input->stream, area, n) != n) return kReadFailure;
  return AddBytes(h, input, area, n, "M418:add_sample failed, code %d");
}

struct RemainderStep {
  int32_t status = 0;
  bool at_end = false;
};

// Reads what is left of an input that could not serve `asked` bytes (0: nothing was asked
// for). The stream's total and consumed sizes tell what is left. A stream that does not know
// its size (it refuses the request, or answers a total of 0 as a pipe would) ends only where
// it gives no byte at all, so the bytes it still holds are read first. Requests start below
// the refused size and halve until one is served, so a step never makes more than 32 refused
// requests.
RemainderStep ReadRemainder(MuxHandle* h, MuxInputStream* input, uint32_t asked) {
  bufstream_tt* bs = input->stream;
  uint64_t total = 0;
  uint64_t consumed = 0;
  const bool sized = StreamAux(bs, BS_AUX_TOTAL_SIZE, &total, 8) == 0 && total != 0 &&
                     StreamAux(bs, BS_AUX_CONSUMED, &consumed, 8) == 0;
  const uint64_t left = sized ? (total > consumed ? total - consumed : 0) : UINT64_MAX;
  RemainderStep step;
  if (left == 0) {
    step.at_end = true;
    return step;
  }
  const uint32_t available = StreamAvailable(bs);
  uint64_t piece = std::min<uint64_t>(left, available ? available : UINT32_MAX);
  if (asked > 0) piece = std::min<uint64_t>(piece, asked / 2);
  for (; piece > 0; piece /= 2) {
    const uint8_t* data = bs->request(bs, static_cast<uint32_t>(piece));
    if (data) {
      step.status = AddAndAdvance(h, input, data, static_cast<uint32_t>(piece), "M418:add_sample failed, code %d\n");
      return step;
    }
  }
  if (sized) {
    ReportFailure(h->host.err_printf, InputSubject(h, input), "truncated while read: %llu of %llu bytes read",
                  static_cast<unsigned long long>(consumed), static_cast<unsigned long long>(total));
    step.status = kReadFailure;
  } else {
    step.at_end = true;
  }
  return step;
}

// One read of one input; 0, or the failure that aborts the run.
int32_t FeedInputStep(MuxHandle* h, MuxInputStream* input) {
  bufstream_tt* bs = input->stream;
  StreamFlagTables& flags = h->muxer->Flags();
  uint32_t n = h->host.data_ctr(bs, input->media_kind);
  const bool end_asked = n == kEndOfInput;
  const uint8_t* data = nullptr;
  uint8_t* area = nullptr;
  if (!end_asked && n > 0) {
    const uint32_t available = StreamAvailable(bs);
    if (available != 0) n = std::min(n, available);
    area = ParserWriteArea(h, input, n);
    if (!area) data = bs->request(bs, n);
  }
  if (h->host.data_ctr_given) {
    flags.SetNoData(input->stream_id, data == nullptr && area == nullptr);
    flags.ClearHeld();
  }
  if (area) return ReadIntoParser(h, input, area, n);
  if (data) return AddAndAdvance(h, input, data, n, "M418:add_sample failed, code %d");
  if (!end_asked) {
    const RemainderStep step = ReadRemainder(h, input, n);
    if (step.status != 0 || !step.at_end) return step.status;
    // A host-paced input at its end waits until every known stream has found no data, so
    // that streams end together.
    if (h->host.data_ctr_given && input->stream_id != 0 && !flags.EveryKnownStreamWithoutData()) return 0;
  }
  return EndInput(h, input);
}

bool AllInputsEnded(const MuxHandle* h) {
  return std::all_of(h->inputs, h->inputs + h->input_count, [](const MuxInputStream* in) { return in->ended; });
}

void RunPass(MuxHandle* h) {
  StreamFlagTables& flags = h->muxer->Flags();
  bool fed = false;
  for (uint32_t i = 0; i < h->input_count && !h->aborted; ++i) {
    MuxInputStream* input = h->inputs[i];
    // The engine holds an input whose stream has run ahead of the others, and lets it go
    // once they have caught up or ended.
    if (!input->ended && !flags.Held(input->stream_id)) {
      fed = true;
      if (FeedInputStep(h, input) != 0) h->aborted = true;
    }
    if (h->host.yield() != 0) h->aborted = true;
  }
  // Holding every input back would stop the run for good.
  if (!fed) flags.ClearHeld();
}

}  // namespace

int32_t EndInput(MuxHandle* h, MuxInputStream* input) {
  if (input->ended) return 0;
  input->ended = true;
  h->muxer->Flags().SetNoData(input->stream_id, true);
  const int32_t status = h->muxer->EndOfStream(input->stream_id);
  if (status != 0) {
    ReportUnrecognisedInput(h, input, status);
    h->host.err_printf("M419:end_of_stream failed, code %d\n", status);
  }
  return status;
}

}  // namespace mp4mux

extern "C" int32_t mp4Mux(MuxHandle* h) {
  using namespace mp4mux;
  if (!h || !h->output_ready) return 1;
  if (h->input_count == 0) {
    h->host.err_printf("M410:No input streams were specified");
    return 1;
  }
  h->muxer->SetInputCount(h->input_count);
  uint32_t access_units = 0;
  while (!h->aborted) {
    RunPass(h);
    if (h->aborted) break;
    MuxStatistics statistics;
    const int32_t code = h->muxer->GetStatistic(&statistics);
    if (code < 0) {
      h->host.err_printf("M412:get_statistic failed, code %d", code);
      h->aborted = true;
      break;
    }
    DrainWaitingOutput(h, &access_units);
    if (h->aborted || h->muxer->GetState() == kMuxFinished) break;
    if (AllInputsEnded(h) && h->muxer->GetOutputStatus() != kOutputWaiting) {
      h->host.err_printf("M411:Output not finished after all inputs ended\n");
      h->aborted = true;
    }
  }
  return h->aborted ? 1 : 0;
}

// Push protocol: a host feeds an input added with mp4MuxAddStream by writing bytes into its
// stream and sending requests through the stream's aux_request slot.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <new>

#include "mux/api/failure_lines.h"
#include "mux/api/mux_handle.h"
#include "mux/engine/status.h"
#include "mux/settings/validation.h"
#include "mux/streams/box_output_stream.h"

namespace mp4mux {
namespace {

// Turns each request a host sends through a stream into calls on the muxer object. PushRequest
// finds the input through the stream's owner, takes the muxer's lock and passes the request to
// HandleRequest, which picks a handler by id. Handlers for bytes raise input->pending, give that
// amount to AddSample and drain the output that is ready; others describe the stream, change
// settings, attach the output or end the input. A handler that returns non-zero sets h->aborted,
// after which further requests on that handle fail. In stream mode the output becomes ready when
// HandInputCountOnce runs with an output attached.
constexpr uint32_t kSubsampleRecordSize = 160;
// Least size accepted for a packed description. BuildStreamInfoFromPacked reads up to byte 36
// without a size of its own to check, so this limit is what keeps its reads inside the host's
// buffer.
constexpr uint32_t kPackedDescriptionSize = 43;
// Ceiling for input->pending. It keeps the casts of pending to uint32_t in PushBytes and
// FeedPendingInPieces free of loss.
constexpr int64_t kMaxPending = INT32_MAX;

// A request whose arguments are refused: why, then the M text.
int32_t BadParameter(MuxHandle* h, const MuxInputStream* input, const char* why_format, ...)
    __attribute__((format(printf, 3, 4)));
// The result is 1 in every case, so a handler can return this call directly and PushRequest then
// aborts the mux.
int32_t BadParameter(MuxHandle* h, const MuxInputStream* input, const char* why_format, ...) {
  va_list args;
  va_start(args, why_format);
  ReportFailureV(h->host.err_printf, InputSubject(h, input), why_format, args);
  va_end(args);
  h->host.err_printf("M428:Bad parameter argument");
  return 1;
}

// 27 MHz ticks to 100-ns units, rounded; a missing time stays missing.
int64_t From27MHz(int64_t ticks) {
  // The marker must bypass the division, which would turn it into an ordinary time.
  if (ticks == MP4MUX_NO_TIME) return ticks;
  // 27 ticks last as long as 10 units, hence 2.7. For example 900900 ticks give 333666.67, plus
  // 0.5 is 333667.17, cut to 333667.
  return static_cast<int64_t>(std::trunc(static_cast<double>(ticks) / 2.7 + 0.5));
}

// Takes count pending bytes of the input's stream as one piece: straight from the stream when
// it can give them at once, else gathered into a buffer piece by piece.
int32_t AddPendingBytes(MuxHandle* h, MuxInputStream* input, uint32_t count, const void* time,
                        uint32_t kind, const char* failure_format) {
  bufstream_tt* bs = input->stream;
  const uint8_t* data = nullptr;
  uint8_t* gathered = nullptr;
  // Bytes served directly stay in the stream until AddSample has accepted them; the gathering path
  // has to advance after each piece to reach the next one.
  if (StreamAvailable(bs) >= count) {
    data = bs->request(bs, count);
  } else {
    gathered = new (std::nothrow) uint8_t[count];
    if (!gathered) {
      h->host.err_printf("M433:Unable to allocate %d bytes for an output buffer\n", static_cast<int>(count));
      return 1;
    }
    for (uint32_t filled = 0; filled < count;) {
      const uint32_t piece = std::min(count - filled, StreamAvailable(bs));
      const uint8_t* p = piece ? bs->request(bs, piece) : nullptr;
      // A stream with nothing available yields a piece of 0 and so a null pointer; leaving here
      // keeps the loop from spinning forever.
      if (!p) break;
      std::memcpy(gathered + filled, p, piece);
      bs->advance(bs, piece);
      filled += piece;
      // data stays null until the last piece is in, so a partly filled buffer takes the failure
      // path below.
      data = filled == count ? gathered : nullptr;
    }
  }
  if (!data) {
    delete[] gathered;
    ReportFailure(h->host.err_printf, InputSubject(h, input), "the stream does not give the %u bytes pushed", count);
    h->host.err_printf("M434:request failed\n");
    return 1;
  }
  mp4_data_record record{data, count, time, kind};
  const int32_t status = h->muxer->AddSample(&input->stream_id, &record, &input->media_kind);
  // Gathered bytes were already consumed in the loop, and advancing again would skip the bytes
  // that follow. Positive codes count as success here; only negative ones fail.
  if (!gathered && status >= 0) bs->advance(bs, count);
  delete[] gathered;
  if (status < 0) {
    ReportUnrecognisedInput(h, input, status);
    h->host.err_printf(failure_format, status);
    return 1;
  }
  // Lowered only after success, which is also what lets the loop in FeedPendingInPieces come to an
  // end.
  input->pending -= count;
  return 0;
}

// Only the code matters to the callers; the figures themselves are dropped. failure_format must
// take exactly one int.
int32_t ReportStatistics(MuxHandle* h, const char* failure_format) {
  MuxStatistics statistics;
  const int32_t code = h->muxer->GetStatistic(&statistics);
  if (code != 0) h->host.err_printf(failure_format, code);
  return code;
}

// Hands all pending bytes on with their time marks, then writes what is ready.
int32_t PushBytes(MuxHandle* h, MuxInputStream* input, uint64_t bytes, const void* time, uint32_t kind) {
  if (bytes == 0) return 0;
  // bytes can be any 64-bit value, so it is capped at one above the limit before the cast to
  // signed. A huge count then still exceeds the limit instead of turning negative or overflowing
  // the sum.
  if (input->pending + static_cast<int64_t>(std::min<uint64_t>(bytes, kMaxPending + 1)) > kMaxPending) {
    return BadParameter(h, input, "more than %lld bytes pending", static_cast<long long>(kMaxPending));
  }
  input->pending += static_cast<int64_t>(bytes);
  // Must come before the first sample, so that the engine knows how many inputs to expect, and it
  // makes a stream mode output ready for the drain below.
  HandInputCountOnce(h);
  if (AddPendingBytes(h, input, static_cast<uint32_t>(input->pending), time, kind,
                      "M415:add_sample failed, code %d\n") != 0 ||
      ReportStatistics(h, "M416:get_statistic failed, code %d") != 0) {
    return 1;
  }
  DrainWaitingOutput(h, nullptr);
  return h->aborted ? 1 : 0;
}

// The bytes come from the memory the record points to, not from the input's stream, so
// input->pending plays no part here.
int32_t PushSample(MuxHandle* h, MuxInputStream* input, const mp4_data_record* record) {
  if (!record) {
    ReportFailure(h->host.err_printf, InputSubject(h, input), "sample request without its record");
    h->host.err_printf("M415:add_sample failed, code %d\n", 0);
    return 1;
  }
  // A record without data asks to write what is due; bytes it claims would be lost.
  if (!record->data && record->length != 0) {
    return BadParameter(h, input, "sample of %u bytes without data", record->length);
  }
  HandInputCountOnce(h);
  const int32_t status = h->muxer->AddSample(&input->stream_id, record, &input->media_kind);
  if (status < 0) {
    ReportUnrecognisedInput(h, input, status);
    h->host.err_printf("M415:add_sample failed, code %d\n", status);
    return 1;
  }
  if (ReportStatistics(h, "M416:get_statistic failed, code %d\n") != 0) return 1;
  DrainWaitingOutput(h, nullptr);
  return h->aborted ? 1 : 0;
}

// Why the engine refuses a stream description.
const char* DescriptionProblem(int32_t status) {
  switch (status) {
    case kEngineUnsupported: return "no track of this handler and codec is written";
    case kStreamNotSupported: return "not supported in this output mode";
    case kEngineInvalid: return "field values out of range";
    case kEngineNoMemory: return "out of memory";
    default: return "refused";
  }
}

// Registers the stream with the engine and keeps the id it assigns. The id is stored only on
// success, since later calls such as AddSample and EndOfStream name the stream by it.
int32_t DescribeStream(MuxHandle* h, MuxInputStream* input, const mp4_stream_info& record) {
  uint32_t stream_id = 0;
  const int32_t status = h->muxer->AddStreamInfo(&record, &stream_id);
  if (status < 0) {
    ReportFailure(h->host.err_printf, InputSubject(h, input),
                  "stream description refused: %s (handler 0x%08X, codec 0x%08X, code %d)", DescriptionProblem(status),
                  static_cast<unsigned>(record.handler), static_cast<unsigned>(record.codec), static_cast<int>(status));
    return 1;
  }
  input->stream_id = stream_id;
  h->muxer->SetDataCounterFlag(true);
  return 0;
}

int32_t ChangeSettings(MuxHandle* h, MuxInputStream* input, const mp4_m_settings* s) {
  if (!s) return BadParameter(h, input, "settings request without its record");
  if (ValidateSettings(*s, nullptr) != 0) return 1;
  // Starts from the engine's current settings and overwrites just the leading fields the host's
  // record covers, so the remaining internal fields keep their values.
  InternalSettings settings;
  h->muxer->GetSettings(&settings);
  CopyLeadingSettings(*s, settings);
  const int32_t code = h->muxer->SetSettings(&settings);
  if (code != 0) {
    h->host.err_printf("M403:set_settings failed, code %d", code);
    return 1;
  }
  // The handle's copy follows only once the engine has accepted the change, so the two do not
  // drift apart on a refusal.
  CopyLeadingSettings(*s, h->settings);
  return 0;
}

int32_t AnnounceFromStatistics(MuxHandle* h) {
  MuxStatistics statistics;
  if (h->muxer->GetStatistic(&statistics) != 0) {
    h->host.err_printf("M403:get_statistic failed, code %d", 1);
    return 1;
  }
  // Announces one less than the track total, so 3 tracks give 2. The test for zero keeps the
  // unsigned subtraction from wrapping.
  h->muxer->SetInputCount(statistics.tracks.total > 0 ? statistics.tracks.total - 1u : 0u);
  return 0;
}

int32_t AttachPushedOutput(MuxHandle* h, bufstream_tt* host_stream) {
  if (!host_stream) {
    h->host.err_printf("M414:An output stream must be specified");
    return 1;
  }
  CloseOwnOutput(h, 1);
  h->stream_mode = true;
  // The wrapper belongs to the handle: CloseOwnOutput finishes and destroys it, and recognises it
  // as the current output because h->output is set to the same pointer below.
  h->own_box_output = WrapHostStream(host_stream);
  if (!h->own_box_output) {
    h->host.err_printf("M408:Unable to attach mp4 bufstream");
    return 1;
  }
  h->output = h->own_box_output;
  HandInputCountOnce(h);
  return 0;
}

int32_t EndPushedInput(MuxHandle* h, MuxInputStream* input) {
  if (!h->output_ready) return 1;
  if (input->ended) return 0;
  // Bytes still pending must reach the engine before EndInput marks the stream as ended. A
  // repeated end request stops above and succeeds without effect.
  if (FeedPendingInPieces(h, input) != 0) return 1;
  return EndInput(h, input) < 0 ? 1 : 0;
}

int32_t PushSubsamples(MuxHandle* h, MuxInputStream* input, const void* p, uint32_t size) {
  if (!p || size != kSubsampleRecordSize) {
    return BadParameter(h, input, "sub-sample record of %u bytes, not %u", size, kSubsampleRecordSize);
  }
  mp4_subsample_record record;
  std::memcpy(&record, p, sizeof(record));
  if (!record.sizes || record.count == 0) return BadParameter(h, input, "sub-sample record without sizes");
  uint64_t sum = 0;
  // Stops as soon as the sum passes the limit, so a large count of large sizes cannot wrap the
  // 64-bit total.
  for (uint32_t i = 0; i < record.count && sum <= static_cast<uint64_t>(kMaxPending); ++i) sum += record.sizes[i];
  if (sum > static_cast<uint64_t>(kMaxPending)) {
    return BadParameter(h, input, "sub-sample sizes above %lld bytes", static_cast<long long>(kMaxPending));
  }
  // The host's whole record travels in the place of a time record, and the kind tells the engine
  // how to read it. Sizes that add up to 0 make PushBytes return without handing anything on.
  return PushBytes(h, input, sum, p, MP4MUX_TIME_KIND_SUBSAMPLES);
}

// Copies instead of casting, because the host's buffer need not be aligned for Record. The caller
// must have ruled out null.
template <typename Record>
Record ReadRecord(const void* p) {
  Record record;
  std::memcpy(&record, p, sizeof(record));
  return record;
}

// Requests whose buffer must be there.
bool NeedsBuffer(uint32_t id) {
  // Sample, settings and output requests are left out because their handlers test the pointer and
  // print their own message. A new request that reads p without such a test belongs in this list.
  switch (id) {
    case MP4MUX_PUSH_STREAM_INFO:
    case MP4MUX_PUSH_BYTES_AT_27MHZ:
    case MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT:
    case MP4MUX_PUSH_BYTES_100NS:
    case MP4MUX_PUSH_BYTES_27MHZ:
    case MP4MUX_PUSH_SUBSAMPLES:
    case MP4MUX_PUSH_DESCRIPTION:
    case MP4MUX_PUSH_HOLD_FLAG:
      return true;
    default:
      return false;
  }
}

// Serves two record layouts that both begin with a 32-bit byte count and differ in where the time
// lies, which time_offset gives. The stop time is passed on as missing.
int32_t PushBytesAt27MHz(MuxHandle* h, MuxInputStream* input, const void* p, size_t time_offset) {
  uint32_t bytes;
  int64_t ticks;
  std::memcpy(&bytes, p, sizeof(bytes));
  std::memcpy(&ticks, static_cast<const uint8_t*>(p) + time_offset, sizeof(ticks));
  const mp4_time_record time{From27MHz(ticks), MP4MUX_NO_TIME};
  return PushBytes(h, input, bytes, &time, MP4MUX_TIME_KIND_100NS);
}

int32_t HandleRequest(MuxHandle* h, MuxInputStream* input, uint32_t id, void* p, uint32_t size) {
  if (NeedsBuffer(id) && !p) return BadParameter(h, input, "request 0x%08X without its record", static_cast<unsigned>(id));
  switch (id) {
    case MP4MUX_PUSH_SAMPLE:
      return PushSample(h, input, static_cast<const mp4_data_record*>(p));
    case MP4MUX_PUSH_STREAM_INFO:
      return DescribeStream(h, input, ReadRecord<mp4_stream_info>(p));
    case MP4MUX_PUSH_SETTINGS:
      return ChangeSettings(h, input, static_cast<const mp4_m_settings*>(p));
    case MP4MUX_PUSH_RESET:
      return h->muxer->Reset() != 0 ? 1 : 0;
    case MP4MUX_PUSH_STATISTICS:
      return AnnounceFromStatistics(h);
    case MP4MUX_PUSH_OUTPUT:
      return AttachPushedOutput(h, static_cast<bufstream_tt*>(p));
    case MP4MUX_PUSH_START_OUTPUT:
      return h->muxer->StartOutput() != 0 ? 1 : 0;
    case MP4MUX_PUSH_BYTES_AT_27MHZ:
      return PushBytesAt27MHz(h, input, p, offsetof(mp4_push_bytes_at_27mhz, time));
    case MP4MUX_PUSH_BYTES_AT_27MHZ_SHORT:
      return PushBytesAt27MHz(h, input, p, offsetof(mp4_push_bytes_at_27mhz_short, time));
    case MP4MUX_PUSH_BYTES_100NS: {
      const auto record = ReadRecord<mp4_push_bytes_100ns>(p);
      const mp4_time_record time{record.start, record.stop};
      return PushBytes(h, input, record.bytes, &time, MP4MUX_TIME_KIND_100NS);
    }
    case MP4MUX_PUSH_BYTES_27MHZ: {
      const auto record = ReadRecord<mp4_push_bytes_27mhz>(p);
      // Checked before the cast below, where -1 would become 4294967295 bytes.
      if (record.bytes < 0) return BadParameter(h, input, "negative byte count %d", static_cast<int>(record.bytes));
      const mp4_time_record time{From27MHz(record.start), From27MHz(record.stop)};
      return PushBytes(h, input, static_cast<uint32_t>(record.bytes), &time, MP4MUX_TIME_KIND_100NS);
    }
    case MP4MUX_PUSH_SUBSAMPLES:
      return PushSubsamples(h, input, p, size);
    case MP4MUX_PUSH_END_OF_INPUT:
      return EndPushedInput(h, input);
    case MP4MUX_PUSH_DESCRIPTION: {
      mp4_stream_info record;
      if (size < kPackedDescriptionSize) {
        return BadParameter(h, input, "stream description of %u bytes, not %u", size, kPackedDescriptionSize);
      }
      // A description that the builder declines counts as handled: no stream is added, and the mux
      // goes on.
      if (!BuildStreamInfoFromPacked(static_cast<const uint8_t*>(p), &record)) return 0;
      if (record.codec == kUnknownPackedCodec) {
        ReportFailure(h->host.err_printf, InputSubject(h, input), "stream description refused: unknown codec byte %u",
                      static_cast<unsigned>(static_cast<const uint8_t*>(p)[0]));
        return 1;
      }
      return DescribeStream(h, input, record);
    }
    case MP4MUX_PUSH_HOLD_FLAG: {
      // Here size carries a stream id rather than a length, and p receives a 32-bit answer of 0 or
      // 1.
      const uint32_t held = h->muxer->Flags().Held(size) ? 1 : 0;
      std::memcpy(p, &held, sizeof(held));
      return 0;
    }
    default:
      // Unknown ids succeed without effect, so a host that sends one does not abort the mux.
      return 0;
  }
}

}  // namespace

// May be called any number of times. The engine gets the count on the first call only, so inputs
// added after that are not part of it.
void HandInputCountOnce(MuxHandle* h) {
  if (!h->input_count_handed) {
    h->muxer->SetInputCount(h->input_count);
    h->input_count_handed = true;
  }
  // In stream mode the output is ready once the inputs are counted, also when the output
  // was replaced after that.
  if (h->stream_mode && h->output) h->output_ready = true;
}

// Feeds without time marks and in bounded pieces, unlike PushBytes, which hands over everything
// pending as one sample.
int32_t FeedPendingInPieces(MuxHandle* h, MuxInputStream* input) {
  while (input->pending > 0) {
    const auto piece = static_cast<uint32_t>(std::min<int64_t>(input->pending, kPendingPieceSize));
    if (AddPendingBytes(h, input, piece, nullptr, 0, "M415:add_sample failed, code %d") != 0) return 1;
  }
  return 0;
}

uint32_t PushRequest(bufstream_tt* bs, uint32_t, uint32_t id, void* p, uint32_t size) {
  auto* input = bs ? static_cast<MuxInputStream*>(bs->owner) : nullptr;
  if (!input) return kPushFailed;
  MuxHandle* h = input->handle;
  // Tested first, so that nothing reaches the engine once a request or a run has failed.
  if (h->aborted) return kPushFailed;
  LockGuard lock(h->muxer->Lock());
  if (HandleRequest(h, input, id, p, size) != 0) {
    h->aborted = true;
    return kPushFailed;
  }
  return 0;
}

}  // namespace mp4mux

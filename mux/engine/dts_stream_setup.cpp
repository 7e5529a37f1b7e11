/*
 * Recognises DTS data and fills the stream record from the first frame found. DTS-HD is tried
 * before the core, because a stream with both would otherwise be recorded as plain "dtsc". The
 * detection result and the set-up status travel separately, so a caller has to look at both.
 */
#include "mux/engine/dts_stream_setup.h"

#include "boxes/core/box_status.h"
#include "boxes/sample_entries/dts_specific_box_atom.h"
#include "spl/dts/dts_detectors.h"

namespace mp4mux {
namespace {

using mp4box::FourCC;

constexpr double kSeconds = 10000000.0;  // 100-ns units per second

int32_t FillRecord(uint32_t codec, uint32_t rate, uint32_t channels, uint64_t frameDuration,
                   const SPL::BaseStreamDetector& detector, StreamRecord& record) {
  mp4_stream_info& info = record.info();
  info.handler = FourCC("soun");
  info.codec = codec;
  info.rate = rate;
  info.channels = channels;
  // Durations count 100-ns units: 106,667 becomes about 0.0107 s.
  info.frame_period = static_cast<double>(frameDuration) / kSeconds;
  return record.SetConfiguration(detector.GetData(), detector.GetDataSize());
}

}  // namespace

// When storing the configuration fails, the format is still returned and only *status is negative.
DtsDetection SetupDtsRecordByDetection(const uint8_t* data, uint32_t size, bool strict, StreamRecord& record,
                                       int32_t* status) {
  *status = 0;
  const int32_t length = SPL_DTS::ReadableSize(size);
  SPL_DTS::DTSHDStreamDescriptor hd;
  // A DTS-HD detection of core frames alone is left to the core detector's stricter rule.
  if (hd.Detect(data, length, strict) && hd.frame.GetFirstValidSubStream().IsValid()) {
    mp4box::DtsSpecificInfo entry;
    const uint32_t codec = mp4box::CDTSSpecificBoxAtom::BuildDtsSampleEntry(entry, hd.frame);
    // A code whose low byte is zero is not accepted as a DTS-HD entry; the record is still
    // untouched, and the core detector gets its turn.
    if ((codec & 0xFF) != 0) {
      *status = FillRecord(codec, hd.frame.GetSampleRate(), entry.channelCount, hd.frame.GetFrameDuration(), hd, record);
      return DtsDetection::kDtsHd;
    }
  }
  SPL_DTS::DTSStreamDescriptor core;
  if (!core.Detect(data, length, strict)) return DtsDetection::kNone;
  *status = FillRecord(FourCC("dtsc"), core.header.sampleRate, core.header.GetChannelCount(),
                       core.header.GetFrameDuration(), core, record);
  return DtsDetection::kDtsCore;
}

// Each text takes one int argument. Callers rule out kNone first, as it would get the core's text.
const char* DtsDetectedFormat(DtsDetection detection) {
  return detection == DtsDetection::kDtsHd ? "DTS HD was detected. Return code %d \n" : "DTS was detected. Return code %d \n";
}

}  // namespace mp4mux

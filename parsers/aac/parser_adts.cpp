// ADTS frames: each sample is the raw data after the frame's own header (7 bytes, or 9 with
// a CRC).
#include "parsers/aac/parser.h"

#include <algorithm>

#include "parsers/framework/media_time.h"
#include "spl/aac/adts_header.h"

namespace {

// The header at p, of which size bytes are readable.
SPL_AAC::AACHdr HeaderAt(const uint8_t* p, uint32_t size) {
  SPL_AAC::AACHdr header;
  header.Parse(p, static_cast<int32_t>(std::min<uint32_t>(size, SPL_AAC::AACHdr::kFixedHeaderBytes)));
  return header;
}

}  // namespace

FrameStart CMP4StreamParserAAC::AdtsFrameAt(const uint8_t* p, uint32_t size) {
  const SPL_AAC::AACHdr header = HeaderAt(p, size);
  if (header.IsValid()) return FrameStart{SPL::HeaderState::kValid, header.aac_frame_length};
  return FrameStart{header.NeedsMoreData() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid, 0};
}

bool CMP4StreamParserAAC::AdtsSuccessorValid(const uint8_t* p, const uint8_t* q) {
  // A false sync inside a frame rarely carries the stream's rate and channels as well.
  return !SPL_AAC::HeadersDiffer(HeaderAt(p, SPL_AAC::AACHdr::kFixedHeaderBytes),
                                 HeaderAt(q, SPL_AAC::AACHdr::kFixedHeaderBytes));
}

void CMP4StreamParserAAC::EmitAdtsFrame(const uint8_t* p, uint32_t size) {
  const SPL_AAC::AACHdr header = HeaderAt(p, size);
  const uint32_t headerLength = header.HeaderLength();
  if (!header.IsValid() || size <= headerLength) return;
  const uint8_t* payload = p + headerLength;
  const uint32_t payloadSize = size - headerLength;
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  // The marks of the header bytes belong to the frame too.
  GetTimeRange(payload, payloadSize, static_cast<int32_t>(headerLength), start, stop);
  // The frame's samples at its rate keep the parser clock exact; the header's 100-ns
  // duration is rounded down.
  const ClockStep frame{int64_t{header.number_of_raw_data_blocks_in_frame + 1} * 1024, header.samplingRate};
  KeepStatus(EmitFrame(payload, payloadSize, start, stop, frame));
}

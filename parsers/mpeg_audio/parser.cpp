/*
 * Supplies the framed-audio base class with what is particular to MPEG audio: frame lengths, the
 * check of a following header, and the emitting of frames, each read afresh from the frame header.
 */
#include "parsers/mpeg_audio/parser.h"

#include "spl/mpeg_audio/mpeg_audio_header.h"

namespace {

SPL_AES::AESHdr HeaderAt(const uint8_t* p, uint32_t size) {
  SPL_AES::AESHdr header;
  header.Parse(p, static_cast<int32_t>(size < SPL_AES::AESHdr::kHeaderBytes ? size : SPL_AES::AESHdr::kHeaderBytes));
  return header;
}

}  // namespace

FrameStart CMP4StreamParserMP3::FrameAt(const uint8_t* p, uint32_t size) {
  const SPL_AES::AESHdr header = HeaderAt(p, size);
  if (header.IsValid()) return FrameStart{SPL::HeaderState::kValid, static_cast<uint32_t>(header.frameSize)};
  return FrameStart{header.NeedsMoreData() ? SPL::HeaderState::kNeedsMoreData : SPL::HeaderState::kInvalid, 0};
}

uint32_t CMP4StreamParserMP3::SuccessorBytes() const { return SPL_AES::AESHdr::kHeaderBytes; }

bool CMP4StreamParserMP3::SuccessorValid(const uint8_t* p, const uint8_t* q) {
  // A false sync inside a frame rarely carries the stream's layer and version as well.
  return !SPL_AES::HeadersDiffer(HeaderAt(p, SuccessorBytes()), HeaderAt(q, SuccessorBytes()));
}

void CMP4StreamParserMP3::TakeFrame(const uint8_t* p, uint32_t length) { TakeCutFrame(p, length, length); }

void CMP4StreamParserMP3::TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t) {
  const SPL_AES::AESHdr header = HeaderAt(p, size);
  // A cut frame too short for a valid header gives no sample.
  if (!header.IsValid()) return;
  // The clock advances by the header's full sample count even when fewer bytes than a whole frame
  // are there.
  EmitWholeFrame(p, size, ClockStep{header.SamplesPerFrame(), static_cast<uint32_t>(header.sampleRate)});
}

/*
 * Finds AC-3 samples for the frame walk and emits them. Whole and cut samples share one path,
 * which parses the header again for the clock step and the byte order; a byte-swapped sample goes
 * through a writer that reorders it while copying, so the input itself is not changed.
 */
#include "parsers/ac3/parser.h"

#include "spl/ac3/ac3_sample.h"

namespace {

constexpr uint32_t kSamplesPerBlock = 256;

// Copies a byte-swapped sample into its block word by word in stream order.
class SwappingWriter : public IAudioFrameWriter {
 public:
  explicit SwappingWriter(const uint8_t* from) : from_(from) {}
  void Write(uint8_t* block, uint32_t size) const override {
    SPL_AC3::SwapWordBytes(from_, size, block);
    // A cut last sample can have an odd size; its final byte has no partner and is copied
    // unswapped.
    if (size % 2 != 0) block[size - 1] = from_[size - 1];
  }

 private:
  const uint8_t* from_;
};

}  // namespace

FrameStart CMP4StreamParserAC3::FrameAt(const uint8_t* p, uint32_t size) {
  const SPL_AC3::AC3Sample sample = SPL_AC3::AC3SampleAt(p, size);
  return FrameStart{sample.state, sample.length};
}

uint32_t CMP4StreamParserAC3::SuccessorBytes() const { return SPL_AC3::AC3Hdr::kMaxHeaderBytes; }

bool CMP4StreamParserAC3::SuccessorValid(const uint8_t* p, const uint8_t* q) {
  SPL_AC3::AC3Hdr current, next;
  SPL_AC3::ParseHeaderAt(current, p, SuccessorBytes());
  SPL_AC3::ParseHeaderAt(next, q, SuccessorBytes());
  // Matching headers are not enough: a frame of a further substream belongs to the sample before
  // it and must not start one.
  return SPL_AC3::HeadersMatch(current, next) && SPL_AC3::StartsSample(next);
}

void CMP4StreamParserAC3::TakeFrame(const uint8_t* p, uint32_t length) { TakeCutFrame(p, length, length); }

void CMP4StreamParserAC3::TakeCutFrame(const uint8_t* p, uint32_t size, uint32_t) {
  SPL_AC3::AC3Hdr header;
  if (!SPL_AC3::ParseHeaderAt(header, p, size)) return;
  // Six blocks at 48000 Hz make a step of 1536 samples, which is 32 ms.
  const ClockStep frame{int64_t{kSamplesPerBlock} * header.Blocks(), header.sampleRate};
  const SwappingWriter swapping(p);
  EmitWholeFrame(p, size, frame, header.bigEndian ? nullptr : &swapping);
}

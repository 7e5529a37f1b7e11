// The parser of JP2 files and Motion JPEG 2000 data: one sample per contiguous-codestream
// box ('jp2c'), the whole box with its header. The boxes are walked by their size fields
// (1: a 64-bit size follows; 0: the box runs to the end of the data), and every other box
// is passed over. A size that cannot be right (below the header, or past the end of the
// stream) is mended by searching for the next 'jp2c' type followed by a codestream.
#pragma once

#include <cstdint>

#include "parsers/jpeg2000/codestream_frames.h"

class CMP4StreamParserMJP2 : public CMP4StreamParserCodestreamFrames {
 public:
  CMP4StreamParserMJP2(CParserCallBack* owner, double frameRate)
      : CMP4StreamParserCodestreamFrames(owner, frameRate) {}

  // Hands over every complete 'jp2c' box; with final, also a last one cut short. 0, or -29
  // when a picture cannot be handed over (its bytes stay for the next call).
  int32_t Parse(bool final) override;
  int32_t Reset() override;

  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  // What the box at the read position gives.
  enum class Box { kIncomplete, kCodestream, kOther, kDamaged };

  Box ReadBox(bool final, uint64_t* boxSize) const;
  // Drops the bytes before the next 'jp2c' box found by its type from searchFrom on; true
  // when one starts at the read position.
  bool SearchCodestreamBox();
  // The first 'jp2c' type at or after from that a codestream follows (with its size field
  // after the read position), or size.
  uint64_t FindCodestreamType(uint64_t from) const;

  bool searching = false;
  uint64_t searchFrom = 0;  // from the read position
};

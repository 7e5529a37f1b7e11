// The parser of raw JPEG 2000 codestreams: one sample per codestream, from its SOC marker
// through its EOC marker. A codestream is walked by the lengths it carries (marker segments
// by their length fields, tile-parts by Psot), so bytes inside them never end a picture; the
// end marker is searched for only where no length applies. The walk resumes where the last
// push left it.
#pragma once

#include <cstdint>

#include "parsers/jpeg2000/codestream_frames.h"

class CMP4StreamParserJPEG2000 : public CMP4StreamParserCodestreamFrames {
 public:
  CMP4StreamParserJPEG2000(CParserCallBack* owner, double frameRate)
      : CMP4StreamParserCodestreamFrames(owner, frameRate) {}

  // Hands over every complete codestream; with final, also the last one cut short (up to
  // the first EOC after the segment that ran past the data, else all bytes left). 0, or -29
  // when a picture cannot be handed over (its bytes stay for the next call).
  int32_t Parse(bool final) override;
  int32_t Reset() override;

  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  enum class Walk { kSeekStart, kSegments, kSeekEnd };

  // Moves the walk over the unread bytes; true with the codestream's length in *end when
  // one is complete (it starts at the read position).
  bool WalkCodestream(bool final, uint64_t* end);
  // Drops bytes before the next SOC + SIZ; true when a codestream starts at the read position.
  bool SeekStart();
  // Follows marker segments and tile-parts; true at the EOC that ends the codestream.
  bool FollowSegments(const uint8_t* data, uint64_t size, uint64_t* end);
  // Searches for EOC from walkAt; true when found.
  bool SeekEnd(const uint8_t* data, uint64_t size, uint64_t* end);
  // The end of a codestream cut short at the end of the stream.
  uint64_t EndOfCutCodestream(const uint8_t* data, uint64_t size) const;
  void StartOver();

  Walk walk = Walk::kSeekStart;
  uint64_t walkAt = 0;       // next byte to examine, from the read position
  uint64_t lengthFrom = 0;   // the last marker whose length the walk followed; 0: none
};

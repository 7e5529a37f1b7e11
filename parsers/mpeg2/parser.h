// The MPEG-1/2 video parser: cuts an elementary stream into one sample per coded frame (a
// frame picture, or the two field pictures of a frame), times it from its temporal_reference
// within its group and the sequence header's frame rate, and counts the pictures between I
// pictures for the engine's interleaving.
//
// A sample begins at the first header that belongs to its picture (sequence header, GOP
// header, user data or the picture header itself) and ends where the next sample begins.
// Every start code is looked at once: the scan position and the open sample's state are kept
// between pushes, and a header is read when the next start code shows where it ends.
#pragma once

#include <cstdint>
#include <deque>

#include "parsers/framework/parser_video.h"
#include "spl/mpeg2/picture_headers.h"
#include "spl/mpeg2/sequence_extensions.h"
#include "spl/mpeg2/sequence_header.h"

class CMP4StreamParserMPEG2 : public CMP4StreamParserVideo {
 public:
  explicit CMP4StreamParserMPEG2(CParserCallBack* owner) : CMP4StreamParserVideo(owner) {}

  // Drops the input, the open sample and the queued frames; headers and counts stay.
  int32_t Reset() override;
  int32_t Parse(bool final) override;
  uint32_t PeekPendingEntry() override { return pendingGroups.empty() ? 0 : pendingGroups.front(); }
  bool PopPendingEntry() override;
  uint64_t GetPictureCounter() override { return totalPictures; }
  uint8_t GetDropFrameFlag() override { return dropFrameFlag; }

  uint32_t BufferedBytes() const { return input.GetSize(); }

 private:
  // The picture of the open sample.
  struct OpenPicture {
    bool present = false;
    uint32_t type = 0;
    uint16_t temporalReference = 0;
    bool field = false;         // a field picture waiting for, or joined by, its second field
    bool secondField = false;   // the second field has joined
    bool sliceSeen = false;
  };

  // Reads the header whose start code is at stream position `at`, `size` bytes up to the
  // next start code or the end of the input. Negative when the cut before it failed: then
  // nothing changed and the header is read again by the next call.
  int32_t TakeHeader(uint64_t at, uint32_t size);
  // The open sample ends before a header that opens the next one, once its picture has a
  // slice.
  int32_t CutBefore(uint64_t at);
  // Hands on the open sample, from the read pointer to `end`, and consumes it.
  int32_t EmitSample(uint64_t end);
  // Drops the bytes before the stream position.
  void ConsumeTo(uint64_t position);
  // Queues the finished group's size and hands its frames on.
  int32_t CloseGroup();

  SPL_VES::VESSeqExt sequenceExtension;
  SPL_VES::VESGop groupHeader;
  SPL_VES::VESSeqHdr sequenceHeader;  // not valid until the first one is read

  // Scan state, as stream positions.
  uint64_t readPosition = 0;  // of the input's read pointer: the open sample's first byte
  uint64_t scanPosition = 0;  // where the start-code search goes on
  bool codeOpen = false;      // a start code was found whose header is not read yet
  uint64_t openCode = 0;
  OpenPicture picture;

  std::deque<uint32_t> pendingGroups;
  uint64_t groupBase = 0;        // totalPictures at the first picture of the group
  bool groupStartPending = false;  // a GOP header was read; its first picture sets groupBase
  bool groupHeadersSeen = false;   // without GOP headers, groups start at I pictures
  uint32_t groupPictures = 0;    // pictures since the last I picture
  uint64_t totalPictures = 0;
  uint8_t dropFrameFlag = 0;
};

#include "parsers/mpeg2/parser.h"

#include <cstring>
#include <memory>
#include <new>

#include "parsers/framework/buffered_sample.h"
#include "spl/mpeg2/markers.h"
#include "spl/mpeg2/start_codes.h"
#include "spl/sync_scanners.h"

namespace {

using namespace SPL_VES;

// Bytes a sample without a picture may gather (sequence-level headers, user data, junk)
// before those up to its newest start code are dropped: the input stays bounded on data
// that never codes a picture.
constexpr uint32_t kMaxBytesWithoutPicture = 1 << 20;

bool IsSlice(uint8_t code) { return code >= 0x01 && code <= kLastSliceStartCode; }

}  // namespace

bool CMP4StreamParserMPEG2::PopPendingEntry() {
  if (pendingGroups.empty()) return false;
  pendingGroups.pop_front();
  return true;
}

// The sequence header, groupBase and totalPictures are kept, so pictures after a reset need no new
// sequence header and their computed times go on from the earlier counts.
int32_t CMP4StreamParserMPEG2::Reset() {
  readPosition = scanPosition = openCode = 0;
  codeOpen = false;
  picture = OpenPicture();
  groupPictures = 0;
  return CMP4StreamParserVideo::Reset();
}

void CMP4StreamParserMPEG2::ConsumeTo(uint64_t position) {
  // The position must not lie before readPosition, or the unsigned difference wraps. Passing
  // readPosition itself drops nothing.
  input.ConsumeFront(static_cast<uint32_t>(position - readPosition));
  readPosition = position;
}

int32_t CMP4StreamParserMPEG2::CloseGroup() {
  // With no picture since the last close nothing is queued, so a sequence end code followed by the
  // final call adds no group of size 0.
  if (groupPictures != 0) {
    try {
      pendingGroups.push_back(groupPictures);
    } catch (...) {
      return -29;
    }
  }
  groupPictures = 0;
  frames.AssignTimesSequential();
  // Frames the owner refuses stay queued and go with the next group.
  frames.DeliverAll();
  return 0;
}

int32_t CMP4StreamParserMPEG2::Parse(bool final) {
  VESParser scanner;
  for (;;) {
    const uint64_t end = readPosition + input.GetSize();
    // Worked out anew on each turn, because TakeHeader may have consumed input. With readPosition
    // 1000 and scanPosition 1040 the search begins 40 bytes into the buffer.
    const uint8_t* base = input.GetReadPointer() - readPosition;  // byte of stream position 0
    scanner.SetData(base + scanPosition, static_cast<uint32_t>(end - scanPosition));
    const uint8_t* code = scanner.FindNextSync();
    if (code == nullptr) {
      // A start code may begin in the last three bytes; the next push completes it.
      const uint64_t untested = scanner.SyncLength() - 1;
      if (end - scanPosition > untested) scanPosition = end - untested;
      break;
    }
    const uint64_t next = static_cast<uint64_t>(code - base);
    if (codeOpen) {
      // On failure codeOpen, openCode and scanPosition are unchanged, so the next call finds the
      // same following code and reads this header again.
      const int32_t status = TakeHeader(openCode, static_cast<uint32_t>(next - openCode));
      if (status < 0) return status;
    }
    codeOpen = true;
    openCode = next;
    scanPosition = next + kStartCodeLength;
  }
  const uint64_t end = readPosition + input.GetSize();
  if (final && codeOpen) {
    const int32_t status = TakeHeader(openCode, static_cast<uint32_t>(end - openCode));
    if (status < 0) return status;
    codeOpen = false;
  }
  if (!sequenceHeader.IsValid()) {
    // Nothing before the first sequence header can be used.
    ConsumeTo(codeOpen ? openCode : scanPosition);
  } else if (!picture.present && codeOpen && openCode - readPosition > kMaxBytesWithoutPicture) {
    // The newest start code itself has to stay: TakeHeader has not read it yet.
    ConsumeTo(openCode);
  }
  if (!final) return 0;
  if (picture.present) {
    const int32_t status = EmitSample(end);
    if (status < 0) return status;
  }
  ConsumeTo(end);
  scanPosition = end;
  const int32_t status = CloseGroup();
  // CloseGroup ignores what its delivery returns, so frames still queued are offered once more
  // here and that result reaches the caller.
  return status < 0 ? status : frames.DeliverAll();
}

int32_t CMP4StreamParserMPEG2::CutBefore(uint64_t at) {
  // User data between a picture header and its first slice still belongs to that picture; after a
  // slice it opens the next sample.
  if (!picture.present || !picture.sliceSeen) return 0;
  return EmitSample(at);
}

int32_t CMP4StreamParserMPEG2::TakeHeader(uint64_t at, uint32_t size) {
  const uint8_t* bytes = input.GetReadPointer() + (at - readPosition);
  const uint8_t code = bytes[3];
  if (IsSlice(code)) {
    picture.sliceSeen = picture.present;
    return 0;
  }
  const bool synced = sequenceHeader.IsValid();
  switch (code) {
    case kSequenceEndCode: {
      if (!synced) return 0;
      // The end code stays with the sample it closes, so the cut falls behind it: a code at 5000
      // cuts at 5004.
      const uint64_t after = at + kStartCodeLength;
      if (picture.present) {
        const int32_t status = EmitSample(after);
        if (status < 0) return status;
      }
      ConsumeTo(after);
      return CloseGroup();
    }
    case kSequenceHeaderCode: {
      VESSeqHdr header;
      if (!header.Parse(bytes, size, true)) return 0;
      if (!synced) {
        ConsumeTo(at);
      } else {
        const int32_t status = CutBefore(at);
        if (status < 0) return status;
      }
      // Stored after the cut, because EmitSample times the sample before this header with the old
      // frame rate.
      sequenceHeader = header;
      return 0;
    }
    case kGroupStartCode: {
      // A group header opens its picture's sample whatever its time code holds.
      VESGop gop;
      if (!synced || !gop.Parse(bytes, size, false)) return 0;
      const int32_t status = CutBefore(at);
      if (status < 0) return status;
      groupHeader = gop;
      dropFrameFlag = gop.drop_frame_flag;
      // Set only after the cut: otherwise the sample before this header would take the new group's
      // base and clear the flag.
      groupStartPending = true;
      groupHeadersSeen = true;
      return 0;
    }
    case kUserDataStartCode:
      return synced ? CutBefore(at) : 0;
    case kExtensionStartCode:
      if (ExtensionId(bytes, size) == kSequenceExtensionId) {
        VESSeqExt extension;
        if (synced && extension.Parse(bytes, size, true)) sequenceExtension = extension;
      } else if (ExtensionId(bytes, size) == kPictureCodingExtensionId && picture.present && !picture.secondField) {
        VESPictureCodingExt coding;
        if (coding.Parse(bytes, size)) picture.field = coding.IsField();
      }
      return 0;
    case kPictureStartCode: {
      VESPictureHdr header;
      if (!synced || !header.Parse(bytes, size)) return 0;
      if (picture.present) {
        // The second field of a frame joins the first one's sample.
        if (picture.field && !picture.secondField && header.temporal_reference == picture.temporalReference) {
          picture.secondField = true;
          return 0;
        }
        // Reached when pictures follow each other directly. Unlike CutBefore, this cut does not
        // ask for a slice.
        const int32_t status = EmitSample(at);
        if (status < 0) return status;
      }
      picture.present = true;
      picture.type = header.pictureType;
      picture.temporalReference = header.temporal_reference;
      picture.field = picture.secondField = picture.sliceSeen = false;
      return 0;
    }
    default:
      return 0;  // system codes, other extensions: part of the open sample
  }
}

int32_t CMP4StreamParserMPEG2::EmitSample(uint64_t end) {
  const uint32_t size = static_cast<uint32_t>(end - readPosition);
  const int64_t frameDuration = static_cast<int64_t>(10000000.0 / sequenceHeader.GetFrameRate());
  const bool intra = picture.type == kIPicture;
  // Kept local until the sample is queued, so a failure on the way leaves groupBase and
  // groupStartPending as they were for the retry.
  uint64_t base = groupBase;
  if (groupStartPending || (!groupHeadersSeen && intra)) base = totalPictures;
  // With 12 pictures sent before a GOP header, a first picture with temporal reference 2 at 25
  // frames a second starts at (12 + 2) * 400000 = 5600000, in 100-ns units.
  int64_t start = static_cast<int64_t>(base + picture.temporalReference) * frameDuration;
  int64_t stop = start + frameDuration;
  bool marked = false;
  input.CollectMarksBetween(static_cast<int64_t>(readPosition), static_cast<int64_t>(end), [&](const TimeMark& mark) {
    // The first mark within the sample's bytes decides, and only if both its times are known;
    // otherwise the computed times stand.
    if (marked) return;
    marked = true;
    if (IsKnownTime(mark.start) && IsKnownTime(mark.stop)) {
      start = mark.start;
      stop = mark.stop;
    }
  });
  const int64_t duration = TimeBetween(start, stop);

  std::unique_ptr<CMP4BufferedSampleEx> sample(new (std::nothrow) CMP4BufferedSampleEx(start, stop));
  if (!sample) return -29;
  SampleBlock block = AllocateSampleBlock(owner->GetSampleBlockPool(), size);
  if (!block) return -29;
  std::memcpy(block.get(), input.GetReadPointer(), size);
  sample->AttachData(std::move(block), size);
  sample->pictureType = intra ? 1 : picture.type == kPPicture ? 2 : 3;
  sample->pictureClass = static_cast<uint8_t>(sample->pictureType);
  sample->sync = intra ? 1 : 0;
  sample->parserTime = start;
  sample->parserDuration = duration;

  // An I picture ends the group of the pictures before it.
  if (intra) {
    const int32_t status = CloseGroup();
    if (status < 0) return status;
  }
  if (frames.Add(sample.get(), picture.temporalReference, start, duration) < 0) return -29;
  // Let go only once the queue has accepted the sample; on the failure path above the pointer
  // still frees it.
  sample.release();
  groupBase = base;
  groupStartPending = false;
  ++groupPictures;
  ++totalPictures;
  picture = OpenPicture();
  ConsumeTo(end);
  return 0;
}

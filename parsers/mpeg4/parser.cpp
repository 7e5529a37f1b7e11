/*
 * Cuts an MPEG-4 visual stream into one unit per VOP and queues the units in groups that close at
 * I-VOPs. Parse walks the start codes through ReadHeaderAt, which keeps what layers, visual
 * objects and group headers say; a VOP goes to StartUnit, which sends out the unit before it
 * through EmitVop, since only now its end is known. EmitVop queues the sample, or holds back an
 * I-VOP until the next VOP shows at what time the group ends. Offsets count from the input's read
 * pointer and have to move whenever bytes before them are dropped.
 */
#include "parsers/mpeg4/parser.h"

#include <cstring>
#include <new>

using SPL::HeaderState;
using namespace SPL_MPEG4;

namespace {

enum class Kind { kVop, kVol, kVisualObject, kVideoObject, kGov, kUserData, kSequenceStart, kOther };

Kind KindOf(uint8_t code) {
  // Video object codes begin at 0x00, so the upper bound is enough; this test has to come before
  // the layer range.
  if (code <= kVideoObjectLast) return Kind::kVideoObject;
  if (code >= kVolFirst && code <= kVolLast) return Kind::kVol;
  switch (code) {
    case kVop:
      return Kind::kVop;
    case kVisualObject:
      return Kind::kVisualObject;
    case kGroupOfVop:
      return Kind::kGov;
    case kUserData:
      return Kind::kUserData;
    case kVisualObjectSequenceStart:
      return Kind::kSequenceStart;
    default:
      return Kind::kOther;
  }
}

// Headers that begin the description of a stream.
bool BeginsDescription(Kind kind) {
  return kind == Kind::kSequenceStart || kind == Kind::kVisualObject || kind == Kind::kVideoObject || kind == Kind::kVol;
}

// Keeps a header that is merely cut off apart from a broken one: ReadHeaderAt waits for the first
// and passes over the second.
HeaderState StateOf(const SPL::BaseHeader& header) {
  if (header.IsValid()) return HeaderState::kValid;
  return header.NeedsMoreData() ? HeaderState::kNeedsMoreData : HeaderState::kInvalid;
}

}  // namespace

CMP4StreamParserMPEG4::CMP4StreamParserMPEG4(CParserCallBack* owner) : CMP4StreamParserVideo(owner) {}

int32_t CMP4StreamParserMPEG4::Reset() {
  clock.Reset();
  heldSample.reset();
  scanOffset = 0;
  hasVop = false;
  nextUnit = kNone;
  waiting = false;
  // When a valid layer is kept from before the reset, this flag has no effect: both places that
  // test it also ask for an invalid layer.
  described = false;
  return CMP4StreamParserVideo::Reset();
}

bool CMP4StreamParserMPEG4::PopPendingEntry() {
  if (pendingGroups.empty()) return false;
  pendingGroups.pop_front();
  return true;
}

void CMP4StreamParserMPEG4::ConsumeFront(uint32_t n) {
  input.ConsumeFront(n);
  // Dropping 100 bytes turns offset 140 into 40, and offset 60 into 0 instead of letting it wrap.
  auto shift = [n](uint32_t& offset) { offset = offset > n ? offset - n : 0; };
  shift(scanOffset);
  shift(waitingAt);
  // kNone is a marker, not an offset; shifted, it would look like a real position.
  if (nextUnit != kNone) shift(nextUnit);
}

int32_t CMP4StreamParserMPEG4::Parse(bool final) {
  const bool strip = owner->GetIsForiPod() != 0 || owner->GetIsQuickTimeFormat() != 0;
  if (waiting) {
    waiting = false;
    // The stored VOP is used instead of reading its header again, so its time is not taken from
    // the clock a second time.
    const int32_t status = StartUnit(waitingAt, waitingVop);
    if (status < 0) return status;
  }
  for (;;) {
    DropUndescribed();
    const uint8_t* base = input.GetReadPointer();
    scanner.SetData(base + scanOffset, input.GetSize() - scanOffset);
    const uint8_t* p = scanner.FindNextSync();
    if (p == nullptr) {
      scanOffset += scanner.GetOffset();
      break;
    }
    int32_t status = 0;
    // False with status 0 means waiting for more data. That happens on non-final calls only, so a
    // final call does not miss EmitFinal this way.
    if (!ReadHeaderAt(static_cast<uint32_t>(p - base), final, strip, &status)) return status;
  }
  DropUndescribed();
  return final ? EmitFinal() : 0;
}

void CMP4StreamParserMPEG4::DropUndescribed() {
  // Before the stream is described, what was scanned cannot become part of a sample.
  if (!vol.IsValid() && !described && scanOffset > 0) ConsumeFront(scanOffset);
}

bool CMP4StreamParserMPEG4::ReadHeaderAt(uint32_t at, bool final, bool strip, int32_t* status) {
  const uint8_t* p = input.GetReadPointer() + at;
  const uint32_t available = input.GetSize() - at;
  const Kind kind = KindOf(p[3]);
  scanOffset = at + 4;
  if (!vol.IsValid() && !described && BeginsDescription(kind)) {
    // VOPs before the first layer cannot be decoded: the stream begins here.
    ConsumeFront(at);
    described = true;
    // The next turn finds the same header at offset 0 and, with described now set, goes on to
    // parse it.
    scanOffset = 0;
    return true;
  }
  if (kind == Kind::kOther || (kind == Kind::kVop && !vol.IsValid())) return true;

  MPEG4HdrVidObjPlane vop;
  MPEG4HdrVidObjLayer layer;
  MPEG4HdrVisObjStart object;
  MPEG4HdrGOV gov;
  MPEG4HdrVisObjSeqStart sequence;
  HeaderState state = HeaderState::kValid;
  switch (kind) {
    case Kind::kVop:
      vop.Parse(p, available, vol);
      state = StateOf(vop);
      break;
    case Kind::kVol:
      layer.Parse(p, available, visualObject.IsValid() ? &visualObject : nullptr);
      state = StateOf(layer);
      break;
    case Kind::kVisualObject:
      object.Parse(p, available);
      state = StateOf(object);
      break;
    case Kind::kGov:
      gov.Parse(p, available);
      state = StateOf(gov);
      break;
    case Kind::kSequenceStart:
      sequence.Parse(p, available);
      state = StateOf(sequence);
      break;
    default:
      break;  // video objects and user data are known by their start code
  }
  if (state == HeaderState::kNeedsMoreData && !final) {
    // Scanning resumes at the start code itself, so the whole header is parsed again once more
    // data is there. On a final call a header cut short counts as invalid.
    scanOffset = at;
    return false;
  }
  const bool valid = state == HeaderState::kValid;
  if (kind == Kind::kVop) {
    if (!valid) return true;
    Vop found{vop, clock.Time(vop, vol.vop_time_increment_resolution)};
    *status = StartUnit(at, found);
    return *status >= 0;
  }
  // The current VOP may still be waiting to go out; its time was worked out when it was found, so
  // a new layer does not change it.
  if (valid && kind == Kind::kVol) CopyMpeg4VolHeader(vol, layer);
  if (valid && kind == Kind::kVisualObject) visualObject = object;
  if (valid && kind == Kind::kGov) clock.SetTimeCode(gov.Seconds());
  if (strip) {
    if (CutHeader(at, final)) return true;
    // The end of the header is not in the input yet. The next push finds it here again, and both
    // parsing and cutting are repeated.
    scanOffset = at;
    return false;
  }
  // These headers begin the next VOP's unit; visual objects stay with the unit before them.
  const bool beginsUnit = valid && kind != Kind::kVisualObject && kind != Kind::kVideoObject;
  // Only the first such header counts: with a layer at 500, user data at 530 and the VOP at 560,
  // the next unit begins at 500.
  if (beginsUnit && hasVop && nextUnit == kNone) nextUnit = at;
  return true;
}

bool CMP4StreamParserMPEG4::CutHeader(uint32_t at, bool final) {
  uint8_t* from = input.GetReadPointer() + at;
  const uint8_t* end = input.GetReadPointer() + input.GetSize();
  // Starts behind the header's own start code, which would otherwise be found at once.
  const uint8_t* next = SPL::FindStartCode(from + 4, end);
  if (next == nullptr && !final) return false;
  const uint8_t* to = next != nullptr ? next : end;
  input.EraseRange(from, static_cast<int32_t>(to - from));
  // The bytes behind the header have moved down: with a header at 200 and the next start code at
  // 230, 30 bytes go and that code now lies at 200.
  scanOffset = at;
  return true;
}

int32_t CMP4StreamParserMPEG4::StartUnit(uint32_t at, const Vop& vop) {
  if (hasVop) {
    // With nextUnit 500 and the new VOP at 560, bytes 0 to 499 go out. After ConsumeFront the VOP
    // lies at 60, behind its own headers, and scanning goes on at 64.
    const uint32_t end = nextUnit != kNone ? nextUnit : at;
    const int32_t status = EmitVop(input.GetReadPointer(), end, current, false);
    if (status == -29) {
      // The unit stays; the VOP after it starts its own once the unit has gone out.
      waiting = true;
      waitingVop = vop;
      waitingAt = at;
      return status;
    }
    ConsumeFront(end);
    at -= end;
  }
  hasVop = true;
  current = vop;
  nextUnit = kNone;
  scanOffset = at + 4;
  return 0;
}

int32_t CMP4StreamParserMPEG4::EmitFinal() {
  int32_t status = 0;
  if (hasVop && input.GetSize() > 0) {
    status = EmitVop(input.GetReadPointer(), input.GetSize(), current, true);
  } else {
    // Bytes after the last VOP that hold none are no picture; queued VOPs still go out.
    status = AddHeld();
    if (status >= 0 && frames.Count() > 0) status = CloseGroup(kMissingTime);
  }
  // Everything is dropped whatever the status, so a last VOP that failed is not tried again.
  input.ConsumeFront(input.GetSize());
  hasVop = false;
  nextUnit = kNone;
  scanOffset = 0;
  // A stream without a layer has nothing that could be timed.
  return status == -27 ? 0 : status;
}

int32_t CMP4StreamParserMPEG4::EmitVop(const uint8_t* data, uint32_t size, const Vop& vop, bool final) {
  if (!vol.IsValid() || vol.vop_time_increment_resolution == 0) return -27;
  int64_t start = kMissingTime;
  int64_t stop = kMissingTime;
  // The last known start and the last known stop among the unit's marks win, each on its own.
  // Without a start the VOP's clock time is used; a stop may stay missing.
  input.CollectMarks(data, data + size, 0, [&](const TimeMark& mark) {
    if (IsKnownTime(mark.start)) start = mark.start;
    if (IsKnownTime(mark.stop)) stop = mark.stop;
  });
  if (!IsKnownTime(start)) start = vop.time;
  std::unique_ptr<CMP4BufferedSampleEx> sample(new (std::nothrow) CMP4BufferedSampleEx(start, stop));
  SampleBlock block = sample ? AllocateSampleBlock(owner->GetSampleBlockPool(), size) : SampleBlock();
  if (!block) {
    // StartUnit keeps the unit in the input on this status and tries again with the next call.
    if (!final) return -29;
    // The last VOP is lost; the ones before it still go out.
    const int32_t held = AddHeld();
    const int32_t closed = frames.Count() > 0 ? CloseGroup(kMissingTime) : 0;
    return held < 0 ? held : (closed < 0 ? closed : -29);
  }
  std::memcpy(block.get(), data, size);
  sample->AttachData(std::move(block), size);
  const uint32_t type = vop.header.vop_coding_type;
  if (type == kVopI) {
    sample->pictureType = 1;
    sample->sync = 1;
  } else if (type == kVopP) {
    sample->pictureType = 2;
  } else if (type == kVopB) {
    sample->pictureType = 3;
    hasBFrames = 1;
  }
  // The clock time is the key even when a mark has given the sample another start.
  const uint64_t key = static_cast<uint64_t>(vop.time);
  if (final) {
    int32_t status = AddHeld();
    if (status >= 0) status = AddFrame(sample, key);
    const int32_t closed = CloseGroup(start);
    return status < 0 ? status : closed;
  }
  if (heldSample && frames.Count() > 1) {
    // The VOP after the held I-VOP may be a B-VOP shown before it. With the I-VOP at 4000000 and
    // the B-VOP at 3600000, the group ends at 3600000.
    const int32_t status = CloseGroup(heldSample->start < start ? heldSample->start : start);
    if (status < 0) return status;
  }
  // An I-VOP is held only when two or more frames are queued; with fewer it joins the open group,
  // so a lone I-VOP does not close as a group of one here.
  if (frames.Count() < 2 || type != kVopI) return AddFrame(sample, key);
  heldSample = std::move(sample);
  heldKey = key;
  return 0;
}

int32_t CMP4StreamParserMPEG4::AddFrame(std::unique_ptr<CMP4BufferedSampleEx>& sample, uint64_t key) {
  const int32_t status = frames.Add(sample.get(), key, sample->start, kMissingTime);
  // Releasing also empties heldSample when that was passed in, which makes a later AddHeld do
  // nothing. On any other status the caller still owns the sample.
  if (status == 0) sample.release();
  return status;
}

int32_t CMP4StreamParserMPEG4::AddHeld() { return heldSample ? AddFrame(heldSample, heldKey) : 0; }

int32_t CMP4StreamParserMPEG4::CloseGroup(int64_t endTime) {
  try {
    // Counted before delivery takes frames from the queue. If this fails, neither the queue nor
    // the held I-VOP has been touched.
    pendingGroups.push_back(frames.Count());
  } catch (const std::bad_alloc&) {
    return -29;
  }
  frames.AssignTimesFromMarks(endTime);
  const int32_t delivered = frames.DeliverAll();
  // Added after the delivery, so the held I-VOP becomes the first frame of the next group and is
  // not in the count above.
  const int32_t held = AddHeld();
  return delivered < 0 ? delivered : held;
}

#include "parsers/h264/parser.h"

#include <algorithm>
#include <cmath>

#include "parsers/h264/access_unit.h"

CMP4StreamParserH264::CMP4StreamParserH264(CParserCallBack* owner)
    : CMP4StreamParserVideo(owner), pictures(owner) {}

CMP4StreamParserH264::CMP4StreamParserH264(CParserCallBack* owner, double frameRate)
    : CMP4StreamParserH264(owner) {
  const double duration = frameRate > 0 ? 10000000.0 / frameRate : 0;
  // Rates too small for a 64-bit duration count as none.
  if (std::isfinite(duration) && duration < 9.0e18) fixedFrameDuration = static_cast<int64_t>(duration);
}

bool CMP4StreamParserH264::PopPendingEntry() {
  if (pendingGroups.empty()) return false;
  pendingGroups.pop_front();
  return true;
}

int32_t CMP4StreamParserH264::Reset() {
  sliceState.ResetAll();
  items.clear();
  readPosition = 0;
  scanFrom = 0;
  nalOpen = false;
  openStage = OpenNalStage::kUnread;
  pictureOpen = singleField = deferredCut = cutPending = false;
  pictures.DiscardAll();
  return CMP4StreamParserVideo::Reset();
}

void CMP4StreamParserH264::ConsumeTo(uint64_t position) {
  const uint64_t n = position - readPosition;
  if (!inPlace) {
    input.ConsumeFront(static_cast<uint32_t>(n));
  } else {
    // In place the input may end before the position: the rest lies in the push only.
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(n, input.GetSize()));
    if (stored > 0) input.ConsumeFront(stored);
    if (n > stored) input.SkipUnstored(n - stored);
  }
  readPosition = position;
}

H264ByteSource CMP4StreamParserH264::Bytes() const {
  H264ByteSource bytes{input.GetReadPointer(), readPosition, readPosition + input.GetSize()};
  if (inPlace) {
    bytes.push = inPlace;
    bytes.pushPosition = inPlacePosition;
  }
  return bytes;
}

uint64_t CMP4StreamParserH264::EndPosition() const {
  return inPlace ? inPlacePosition + inPlaceSize : readPosition + input.GetSize();
}

int32_t CMP4StreamParserH264::PushData(const uint8_t* data, uint32_t size, int64_t start, int64_t stop,
                                       uint32_t extra) {
  // Small pushes gain nothing from being read in place (and empty ones only set a mark).
  constexpr uint32_t kInPlaceMin = 1024;
  // A start code's 01 byte and the three bytes before it.
  constexpr uint32_t kSeamBytes = 3;
  if (size < kInPlaceMin || !data || data == input.GetWritePointer()) {
    return CMP4StreamParserVideo::PushData(data, size, start, stop, extra);
  }
  // Room for the whole push up front, so that whatever is left uncut can always be kept.
  int32_t status = input.BeginPush(size, start, stop);
  if (status < 0) return status;
  const uint64_t pushPosition = readPosition + input.GetSize();
  input.Append(data, kSeamBytes);
  inPlace = data;
  inPlacePosition = pushPosition;
  inPlaceSize = size;
  status = Parse(false);
  inPlace = nullptr;
  // What is not cut yet stays in the input, which already holds a copy up to its end.
  const uint64_t stored = readPosition + input.GetSize();
  input.Append(data + (stored - pushPosition), static_cast<uint32_t>(pushPosition + size - stored));
  return status;
}

bool CMP4StreamParserH264::FindStartCode(uint64_t floor, uint64_t* scan, H264StartCode* code) const {
  const uint64_t inputEnd = readPosition + input.GetSize();
  if (!inPlace || std::max(*scan, floor + 2) < inputEnd) {
    if (FindH264StartCode(input.GetReadPointer(), readPosition, input.GetSize(), floor, scan, code)) return true;
    if (!inPlace) return false;
  }
  // The input holds the push's first bytes, so the scan goes on at least three bytes into it,
  // where the bytes before a 01 all lie in the push.
  return FindH264StartCode(inPlace, inPlacePosition, inPlaceSize, floor, scan, code);
}

int32_t CMP4StreamParserH264::Parse(bool final) {
  optionsRead = false;
  int32_t status = EmitCut();
  if (status < 0) return status;
  for (;;) {
    // Scanning never looks before `floor`.
    const uint64_t floor = nalOpen ? openNal.position + openNal.length : readPosition;
    uint64_t scan = scanFrom;
    H264StartCode code{};
    if (!FindStartCode(floor, &scan, &code)) {
      scanFrom = scan;
      break;
    }
    if (nalOpen) {
      // On failure the start code is found again by the next call.
      status = TakeNal(openNal.position, static_cast<uint32_t>(code.position - openNal.position));
      if (status < 0) return status;
    } else {
      ConsumeTo(code.position);  // bytes before the first start code
    }
    nalOpen = true;
    openNal = code;
    openStage = OpenNalStage::kUnread;
    scanFrom = scan;
    status = EmitCut();
    if (status < 0) return status;
  }
  const uint64_t end = EndPosition();
  // Without a start code only a start code's first three bytes can matter.
  if (!nalOpen && end - readPosition > 3) ConsumeTo(end - 3);
  if (!final) return TryOpenSliceHead();
  if (nalOpen) {
    status = TakeNal(openNal.position, static_cast<uint32_t>(end - openNal.position));
    if (status < 0) return status;
    nalOpen = false;
    status = EmitCut();
    if (status < 0) return status;
  }
  if (!items.empty()) {
    CutAt(end);
    pictureOpen = false;
    status = EmitCut();
    if (status < 0) return status;
  }
  pictures.AssignTimesSequential();
  return pictures.DeliverAll();
}

int32_t CMP4StreamParserH264::TakeNal(uint64_t position, uint32_t size) {
  if (openStage == OpenNalStage::kWalked) {
    items.back().size = size;
    return 0;
  }
  if (openStage == OpenNalStage::kWalkedDropped) return 0;
  H264ByteSource bytes = Bytes();
  if (!bytes.Contiguous(position, size)) {
    // Classified whole: the unit's rest joins the input, which has room for all of the push.
    input.Append(inPlace + (bytes.inputEnd - inPlacePosition), static_cast<uint32_t>(position + size - bytes.inputEnd));
    bytes = Bytes();
  }
  H264NalItem item;
  const int32_t status = classifier.Classify(bytes.At(position), size, item);
  if (status < 0) return status;
  if (item.kind == H264NalKind::kDropped) return 0;
  item.position = position;
  item.size = size;
  try {
    items.push_back(item);
  } catch (...) {
    return -29;
  }
  Walk(item);
  return 0;
}

int32_t CMP4StreamParserH264::TryOpenSliceHead() {
  constexpr uint32_t kHeadBytes = sizeof(headCopy);
  if (!nalOpen || openStage != OpenNalStage::kUnread || EndPosition() - openNal.position < kHeadBytes) return 0;
  const H264ByteSource bytes = Bytes();
  const uint8_t* head = bytes.At(openNal.position);
  if (!bytes.Contiguous(openNal.position, kHeadBytes)) {
    bytes.CopyOut(openNal.position, kHeadBytes, headCopy);
    head = headCopy;
  }
  H264NalItem item;
  if (!classifier.ClassifySliceHead(head, kHeadBytes, item)) {
    openStage = OpenNalStage::kHeadTried;
    return 0;
  }
  if (item.kind == H264NalKind::kDropped) {
    openStage = OpenNalStage::kWalkedDropped;
    return 0;
  }
  item.position = openNal.position;
  item.size = 0;  // set when the unit's end is found
  try {
    items.push_back(item);
  } catch (...) {
    return -29;  // tried again by the next call
  }
  openStage = OpenNalStage::kWalked;
  Walk(items.back());
  return EmitCut();
}

void CMP4StreamParserH264::OpenPicture(bool field, int32_t orderCount) {
  pictureOpen = true;
  singleField = field;
  pictureOrderCount = orderCount;
  deferredCut = false;
}

void CMP4StreamParserH264::CutAt(uint64_t position) {
  cutPending = true;
  cutPosition = position;
  cutOrderCount = pictureOrderCount;
}

void CMP4StreamParserH264::Walk(const H264NalItem& item) {
  if (item.kind == H264NalKind::kSlice) {
    const SPL_H264::H264HdrSlice& slice = classifier.Slice();
    sliceState.Update(slice, *classifier.SliceSps(), *classifier.SlicePps());
    const int32_t orderCount = sliceState.GetPictureOrderCount();
    const bool field = slice.field_pic_flag != 0;
    if (!pictureOpen) {
      OpenPicture(field, orderCount);
    } else if (!sliceState.IsNewPictureFlag()) {
      deferredCut = false;  // another slice of the open picture
    } else if (singleField && field && !sliceState.IsNewFrame()) {
      // The second field completes the frame.
      singleField = false;
      pictureOrderCount = std::min(pictureOrderCount, orderCount);
      deferredCut = false;
    } else {
      CutAt(deferredCut ? deferredPosition : item.position);
      OpenPicture(field, orderCount);
    }
    return;
  }
  if (!item.startsAccessUnit || !pictureOpen) return;
  if (singleField) {
    // The next access unit begins here unless the next slice is the second field.
    if (!deferredCut) {
      deferredCut = true;
      deferredPosition = item.position;
    }
    return;
  }
  CutAt(item.position);
  pictureOpen = false;
}

int32_t CMP4StreamParserH264::EmitCut() {
  if (!cutPending) return 0;
  size_t count = 0;
  while (count < items.size() && items[count].position < cutPosition) ++count;
  const int32_t status = EmitAccessUnit(count, static_cast<uint32_t>(cutPosition - readPosition), cutOrderCount);
  if (status < 0) return status;
  items.pop_front(count);
  ConsumeTo(cutPosition);
  cutPending = false;
  return 0;
}

/*
 * Cuts a byte stream with start codes into access units. Parse closes a NAL unit when the next
 * start code turns up, TakeNal classifies and queues it, Walk decides whether it ends the open
 * picture, and EmitCut hands over the queued items before the cut and drops their bytes. Only one
 * cut can be pending, so EmitCut has to run between two NAL units. Positions count from the start
 * of the stream, and readPosition is that of the input's first byte.
 */
#include "parsers/h264_parser.h"

#include <algorithm>
#include <cmath>

#include "parsers/h264_access_unit.h"

CMP4StreamParserH264::CMP4StreamParserH264(CParserCallBack* owner)
    : CMP4StreamParserVideo(owner), pictures(owner) {}

CMP4StreamParserH264::CMP4StreamParserH264(CParserCallBack* owner, double frameRate)
    : CMP4StreamParserH264(owner) {
  // In 100 ns units: 25 frames per second give 400000. A zero, negative or NaN rate gives 0.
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
  pictureOpen = singleField = deferredCut = cutPending = false;
  pictures.DiscardAll();
  return CMP4StreamParserVideo::Reset();
}

// The position must not lie before readPosition, or the unsigned difference wraps. Input and
// readPosition move together because offsets into the window are computed as position -
// readPosition.
void CMP4StreamParserH264::ConsumeTo(uint64_t position) {
  input.ConsumeFront(static_cast<uint32_t>(position - readPosition));
  readPosition = position;
}

int32_t CMP4StreamParserH264::Parse(bool final) {
  int32_t status = EmitCut();
  if (status < 0) return status;
  for (;;) {
    const uint8_t* window = input.GetReadPointer();
    const uint64_t floor = nalOpen ? openNal.position + openNal.length : readPosition;
    uint64_t scan = scanFrom;
    H264StartCode code{};
    const bool found = FindH264StartCode(window, readPosition, input.GetSize(), floor, &scan, &code);
    if (!found) {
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
    // The new start code is recorded before the cut is emitted, so if EmitCut fails, the next call
    // retries the cut and goes on from here without taking the finished unit twice.
    nalOpen = true;
    openNal = code;
    scanFrom = scan;
    status = EmitCut();
    if (status < 0) return status;
  }
  const uint64_t end = readPosition + input.GetSize();
  // Without a start code only a start code's first three bytes can matter.
  if (!nalOpen && end - readPosition > 3) ConsumeTo(end - 3);
  if (!final) return 0;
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
  H264NalItem item;
  const int32_t status = classifier.Classify(input.GetReadPointer() + (position - readPosition), size, item);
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

void CMP4StreamParserH264::OpenPicture(bool field, int32_t orderCount) {
  pictureOpen = true;
  singleField = field;
  pictureOrderCount = orderCount;
  deferredCut = false;
}

void CMP4StreamParserH264::CutAt(uint64_t position) {
  cutPending = true;
  cutPosition = position;
  // Copied because Walk may open the next picture, overwriting pictureOrderCount, before EmitCut
  // runs.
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
      // The frame takes the smaller count: fields with 8 and 9 give 8.
      pictureOrderCount = std::min(pictureOrderCount, orderCount);
      deferredCut = false;
    } else {
      // With a lone field at 0, a unit that starts an access unit at 500 and a new frame's slice
      // at 520, the cut falls at 500, so the units leading up to the slice go with its picture.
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
  // With the picture closed, further units ahead of the next slice make no second cut, and that
  // slice opens its picture without cutting.
  CutAt(item.position);
  pictureOpen = false;
}

int32_t CMP4StreamParserH264::EmitCut() {
  if (!cutPending) return 0;
  size_t count = 0;
  while (count < items.size() && items[count].position < cutPosition) ++count;
  const int32_t status = EmitAccessUnit(count, static_cast<uint32_t>(cutPosition - readPosition), cutOrderCount);
  if (status < 0) return status;
  // Items and bytes go only after EmitAccessUnit succeeded; until then cutPending keeps the same
  // cut for a retry.
  for (size_t i = 0; i < count; ++i) items.pop_front();
  ConsumeTo(cutPosition);
  cutPending = false;
  return 0;
}

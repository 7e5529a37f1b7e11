/*
 * Works from NAL items that were classified earlier, so slice and SEI fields are read from the
 * items and payload bytes are touched only while copying. The size pass and the writing pass apply
 * the same filter to the same items, so both need equal options for the output to fill the sample
 * exactly. The picture summary ignores that filter.
 */
#include "parsers/h264/access_unit.h"

#include <cstring>

#include "drm/encryption_applier.h"

namespace {

uint8_t PictureClassOf(uint8_t sliceType) {
  switch (sliceType) {
    case 2: case 4: case 7: case 9: return 1;
    case 1: case 6: return 3;
    default: return 2;
  }
}

void WriteBigEndian32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

H264PictureSummary H264AccessUnit::Summarize() const {
  H264PictureSummary summary;
  bool recoveryPoint = false;
  for (size_t i = 0; i < count; ++i) {
    const H264NalItem& item = items[i];
    if (item.kind == H264NalKind::kSei) {
      // Only an SEI placed before a slice can make that slice a sync point, because the flag is
      // gathered in item order.
      recoveryPoint = recoveryPoint || item.recoveryPoint;
      if (item.durationFactor > 0) summary.durationFactor = item.durationFactor;
      continue;
    }
    if (item.kind != H264NalKind::kSlice) continue;
    const uint8_t pictureClass = PictureClassOf(item.sliceType);
    if (!summary.hasSlice) {
      summary.pictureClass = pictureClass;
      summary.framePeriod = item.framePeriod;
      summary.reorderDepth = item.reorderDepth;
      summary.hasSlice = true;
    }
    // The last slice decides the picture type.
    summary.pictureType = pictureClass;
    if (pictureClass == 3) summary.hasB = true;
    if (pictureClass == 1 && recoveryPoint) summary.sync = true;
    if (item.idr) summary.sync = true;
    if (item.resetsMemory) summary.resetsMemory = true;
  }
  return summary;
}

uint32_t H264AccessUnit::SampleSize(const H264NalOptions& options) const {
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const H264NalItem& item = items[i];
    // A 10-byte item with a 3-byte start code counts 4 + 7 = 11 bytes.
    if (options.Keeps(item)) total += 4 + uint64_t{item.size} - item.startCodeLength;
  }
  // The 64-bit sum keeps an overflow detectable; 0 also results when no item is kept.
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

int32_t H264AccessUnit::Write(const H264NalOptions& options, IDrmEncryptionApplier* applier, bool sync,
                              uint8_t* out) const {
  if (applier && sync) {
    const int32_t status = applier->ProcessUnit(nullptr, 0, kDrmPhaseSyncSample, nullptr);
    if (status != 0) return status;
  }
  for (size_t i = 0; i < count; ++i) {
    const H264NalItem& item = items[i];
    if (!options.Keeps(item)) continue;
    const uint32_t n = item.size - item.startCodeLength;
    WriteBigEndian32(out, n);
    // CopyOut joins a unit that begins in the input and ends in the push.
    bytes.CopyOut(item.position + item.startCodeLength, n, out + 4);
    if (applier) {
      int32_t status = applier->ProcessUnit(nullptr, 0, kDrmPhaseOpenSubSample, nullptr);
      // The applier receives the length prefix together with the payload, so both must be written
      // first. A failure leaves earlier units in out.
      if (status == 0) status = applier->ProcessUnit(out, 4 + n, kDrmPhaseSampleBytesInPlace, nullptr);
      if (status != 0) return status;
    }
    out += 4 + n;
  }
  return 0;
}

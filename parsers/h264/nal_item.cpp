#include "parsers/h264/nal_item.h"

#include <algorithm>
#include <cstring>

#include "spl/h264/nal_unit.h"

using SPL_H264::H264HdrNU;

namespace {

constexpr size_t kMaxSampleEntrySets = 64;
// Parameter sets are a few hundred bytes; larger ones are not remembered for comparison (so
// they always stay in their samples), which bounds what a hostile stream can make us keep.
constexpr uint32_t kMaxRememberedSetBytes = 65536;
constexpr uint32_t kMaxDpbFrames = 16;

// The payload after the start code, without trailing zero bytes.
std::pair<const uint8_t*, uint32_t> Payload(const uint8_t* data, uint32_t size, uint8_t startCodeLength) {
  const uint8_t* begin = data + startCodeLength;
  uint32_t n = size - startCodeLength;
  while (n > 0 && begin[n - 1] == 0) --n;
  return {begin, n};
}

uint32_t MaxDpbMbs(const SPL_H264::H264HdrSeqParSet& sps) {
  switch (sps.level_idc) {
    case 9: case 10: return 396;
    case 11: return sps.constraint_set3_flag ? 396 : 900;
    case 12: case 13: case 20: return 2376;
    case 21: return 4752;
    case 22: case 30: return 8100;
    case 31: return 18000;
    case 32: return 20480;
    case 40: case 41: return 32768;
    case 42: return 34816;
    case 50: return 110400;
    case 51: case 52: return 184320;
    default: return 0;
  }
}

}  // namespace

uint32_t H264ReorderDepth(const SPL_H264::H264HdrSeqParSet& sps) {
  if (sps.vui_parameters_present_flag && sps.bitstream_restriction_flag) {
    return std::min(sps.max_num_reorder_frames, kMaxDpbFrames);
  }
  const uint64_t frameMbs = (uint64_t{sps.pic_width_in_mbs_minus1} + 1) *
                            (uint64_t{sps.pic_height_in_map_units_minus1} + 1) * (sps.frame_mbs_only_flag ? 1 : 2);
  const uint32_t dpbMbs = MaxDpbMbs(sps);
  if (dpbMbs == 0) return kMaxDpbFrames;
  return static_cast<uint32_t>(std::min<uint64_t>(dpbMbs / frameMbs, kMaxDpbFrames));
}

void CH264NalClassifier::Reset() {
  spsById.clear();
  ppsById.clear();
  sampleEntrySets.clear();
  sliceSps = nullptr;
  slicePps = nullptr;
  seiSpsId = -1;
  sliceSeen = false;
  storedSps = StoredSets();
  storedPps = StoredSets();
  derivedFrom = nullptr;
}

namespace {

// Reads the NAL unit header into the item, which it marks dropped; false when it is invalid.
bool StartItem(const uint8_t* data, uint32_t size, H264NalItem& item) {
  H264HdrNU header;
  item.kind = H264NalKind::kDropped;
  if (!header.Parse(data, static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)))) return false;
  item.startCodeLength = header.start_code_length;
  item.nalType = header.nal_unit_type;
  item.startsAccessUnit = false;
  item.repeatsSampleEntry = false;
  return true;
}

}  // namespace

bool CH264NalClassifier::ClassifySliceHead(const uint8_t* data, uint32_t size, H264NalItem& item) {
  // A header that ends this far before the bytes do was read from them alone.
  constexpr int32_t kSpareBits = 64;
  H264NalItem head;
  if (!StartItem(data, size, head)) return false;
  if (head.nalType != SPL_H264::kNalSlice && head.nalType != SPL_H264::kNalIdrSlice) return false;
  if (!ParseSliceFields(data, size) || slice.UnreadBits() < kSpareBits) return false;
  AdoptSlice(head);
  item = head;
  return true;
}

int32_t CH264NalClassifier::Classify(const uint8_t* data, uint32_t size, H264NalItem& item) {
  if (!StartItem(data, size, item)) return 0;
  switch (item.nalType) {
    case SPL_H264::kNalSps:
    case SPL_H264::kNalPps:
      return ClassifyParameterSet(data, size, item);
    case SPL_H264::kNalSlice:
    case SPL_H264::kNalIdrSlice:
      ClassifySlice(data, size, item);
      return 0;
    case SPL_H264::kNalSei:
      return ClassifySei(data, size, item);
    case SPL_H264::kNalAud:
      item.kind = H264NalKind::kAud;
      item.startsAccessUnit = true;
      return 0;
    case SPL_H264::kNalFiller:
      item.kind = H264NalKind::kFiller;
      return 0;
    default:
      // Prefix NAL units and subset sequence parameter sets precede the primary picture.
      item.kind = H264NalKind::kOther;
      item.startsAccessUnit = item.nalType == 14 || item.nalType == SPL_H264::kNalSubsetSps;
      return 0;
  }
}

int32_t CH264NalClassifier::ClassifyParameterSet(const uint8_t* data, uint32_t size, H264NalItem& item) {
  const bool isSps = item.nalType == SPL_H264::kNalSps;
  item.kind = isSps ? H264NalKind::kSps : H264NalKind::kPps;
  item.startsAccessUnit = true;
  StoredSets& stored = isSps ? storedSps : storedPps;
  const auto [payload, n] = Payload(data, size, item.startCodeLength);
  auto same = [&, payload = payload, n = n](int32_t id) {
    const auto it = id >= 0 ? stored.payloadById.find(static_cast<uint16_t>(id)) : stored.payloadById.end();
    return it != stored.payloadById.end() && it->second.size() == n && std::memcmp(it->second.data(), payload, n) == 0;
  };
  if (same(stored.lastId)) {
    // Streams repeat their sets unchanged: the stored set already holds exactly these bytes.
    item.repeatsSampleEntry = stored.lastInSampleEntry;
    if (isSps) seiSpsId = stored.lastId;
    return 0;
  }
  const int32_t bytes = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  try {
    const bool inSampleEntry = InSampleEntry(payload, n);
    int32_t id = -1;
    if (isSps && parsedSps.Parse(data, bytes)) {
      id = static_cast<uint16_t>(parsedSps.seq_parameter_set_id);
    } else if (!isSps && parsedPps.Parse(data, bytes)) {
      id = static_cast<uint16_t>(parsedPps.pic_parameter_set_id);
    }
    // A set that changes the one stored under its id stays in its sample even when it
    // repeats a set of the sample entry, so that the decoder switches back to it.
    item.repeatsSampleEntry = inSampleEntry && (id < 0 || !sliceSeen || same(id));
    if (id < 0) return 0;
    // The bytes are recorded last: after a failure in between, classifying this set again
    // gives the same result.
    stored.lastId = -1;
    if (isSps) {
      spsById[static_cast<uint16_t>(id)] = parsedSps;
      seiSpsId = id;
      derivedFrom = nullptr;
    } else {
      ppsById[static_cast<uint16_t>(id)] = parsedPps;
    }
    if (n > kMaxRememberedSetBytes) {
      stored.payloadById.erase(static_cast<uint16_t>(id));
      return 0;
    }
    stored.payloadById[static_cast<uint16_t>(id)].assign(payload, payload + n);
    stored.lastId = id;
    stored.lastInSampleEntry = inSampleEntry;
  } catch (...) {
    return -29;
  }
  return 0;
}

bool CH264NalClassifier::InSampleEntry(const uint8_t* payload, uint32_t n) {
  for (const std::vector<uint8_t>& set : sampleEntrySets) {
    if (set.size() == n && std::memcmp(set.data(), payload, n) == 0) return true;
  }
  if (sliceSeen || sampleEntrySets.size() >= kMaxSampleEntrySets || n > kMaxRememberedSetBytes) return false;
  sampleEntrySets.emplace_back(payload, payload + n);
  return true;
}

void CH264NalClassifier::ClassifySlice(const uint8_t* data, uint32_t size, H264NalItem& item) {
  if (ParseSliceFields(data, size)) AdoptSlice(item);
}

bool CH264NalClassifier::ParseSliceFields(const uint8_t* data, uint32_t size) {
  const int32_t bytes = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  return slice.Parse(data, bytes, spsById, ppsById, SPL_H264::SliceExtent::kPictureFields);
}

void CH264NalClassifier::AdoptSlice(H264NalItem& item) {
  const auto pps = ppsById.find(static_cast<uint16_t>(slice.pic_parameter_set_id));
  if (pps == ppsById.end()) return;
  const auto sps = spsById.find(static_cast<uint16_t>(pps->second.seq_parameter_set_id));
  if (sps == spsById.end()) return;
  slicePps = &pps->second;
  sliceSps = &sps->second;
  seiSpsId = sps->first;
  sliceSeen = true;
  item.kind = H264NalKind::kSlice;
  item.sliceType = slice.slice_type;
  item.idr = slice.IsIDR();
  item.resetsMemory = slice.has_mmco5 != 0;
  if (derivedFrom != sliceSps) {
    const SPL_H264::H264HdrSeqParSet::FramePeriod period = sliceSps->GetFramePeriod();
    derivedFramePeriod = ClockStep{static_cast<int64_t>(period.ticks), static_cast<int64_t>(period.scale)};
    derivedReorderDepth = H264ReorderDepth(*sliceSps);
    derivedFrom = sliceSps;
  }
  item.framePeriod = derivedFramePeriod;
  item.reorderDepth = derivedReorderDepth;
}

int32_t CH264NalClassifier::ClassifySei(const uint8_t* data, uint32_t size, H264NalItem& item) {
  const int32_t bytes = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  item.kind = H264NalKind::kSei;
  item.startsAccessUnit = true;
  item.recoveryPoint = false;
  item.durationFactor = 0;
  const auto sps = seiSpsId >= 0 ? spsById.find(static_cast<uint16_t>(seiSpsId)) : spsById.end();
  try {
    // The messages read before a walk stops still count.
    sei.Parse(data, bytes, sps != spsById.end() ? &sps->second : nullptr);
  } catch (...) {
    return -29;
  }
  item.recoveryPoint = sei.HasPayloadType(SPL_H264::kSeiRecoveryPoint);
  if (sei.HasPayloadType(SPL_H264::kSeiPicTiming) && sei.picTiming.present) {
    item.durationFactor = sei.picTiming.frameDurationFactor;
  }
  return 0;
}

// The edit list box 'elst'. Entries keep 64-bit values; the box is written in version 1 when
// one of them does not fit the 32-bit fields of version 0.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct MP4EditEntry {
  uint64_t segmentDuration;
  int64_t mediaTime;  // -1: an empty edit
  uint16_t rateInteger;
  uint16_t rateFraction;
};

class CMP4EditListAtom : public CMP4FullAtom {
 public:
  explicit CMP4EditListAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("elst")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  int32_t AddEntry(uint64_t segmentDuration, int64_t mediaTime, uint16_t rateInteger, uint16_t rateFraction);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  // 0-based; null past the end.
  const MP4EditEntry* GetEntry(uint32_t index) const {
    return index < entries_.size() ? &entries_[index] : nullptr;
  }
  // Replaces an entry (0-based); kInvalid past the end.
  int32_t SetEntry(uint32_t index, const MP4EditEntry& entry) {
    if (index >= entries_.size()) return kInvalid;
    entries_[index] = entry;
    return kOk;
  }

 private:
  std::vector<MP4EditEntry> entries_;
};

}  // namespace mp4box

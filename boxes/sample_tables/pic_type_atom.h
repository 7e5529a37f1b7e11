// The sample dependency box 'sdtp', in a track's sample table or in a track fragment.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

// 'sdtp': one dependency byte per sample; absent (size 0) without entries.
class CMP4PicTypeAtom : public CMP4FullAtom {
 public:
  explicit CMP4PicTypeAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("sdtp")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // The byte for the engine's dependency code: 0 unknown, 1 intra, 2 referenced, 3 not referenced.
  int32_t AddSample(uint32_t dependencyCode);
  int32_t AddEntry(uint8_t flags);
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(bytes_.size()); }
  const uint8_t* GetEntries() const { return bytes_.data(); }
  void Reset() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace mp4box

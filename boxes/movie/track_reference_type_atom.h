// A track reference type box ('mpod', 'sync', ...) inside 'tref': the IDs of the tracks it
// refers to.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4TrackReferenceTypeAtom : public CMP4BaseAtom {
 public:
  explicit CMP4TrackReferenceTypeAtom(const MP4TreeContext* context)
      : CMP4BaseAtom(context, FourCC("mpod")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Appends a track ID; kNoMemory when it cannot be kept.
  int32_t AddTrackID(uint32_t trackId);
  size_t GetTrackIDCount() const { return trackIds_.size(); }

 private:
  std::vector<uint32_t> trackIds_;
};

}  // namespace mp4box

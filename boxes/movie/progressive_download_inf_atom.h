// The progressive download information box 'pdin': pairs of download rate and initial delay.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CProgressiveDownloadInfAtom : public CMP4FullAtom {
 public:
  struct Pair {
    uint32_t rate;
    uint32_t initialDelay;
  };
  explicit CProgressiveDownloadInfAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("pdin")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // kNoMemory when the pair cannot be kept.
  int32_t AddPair(uint32_t rate, uint32_t initialDelay);
  const std::vector<Pair>& GetPairs() const { return pairs_; }

 private:
  std::vector<Pair> pairs_;
};

}  // namespace mp4box

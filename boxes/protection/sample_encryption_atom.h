// The sample encryption box 'senc' of a track fragment: each sample's IV and, with flag 2,
// its clear/protected sub-sample pairs (then every entry carries a count, 0 where it has
// none).
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct SampleEncryptionPair {
  uint16_t bytesOfClearData;
  uint32_t bytesOfProtectedData;
};

struct SampleEncryptionEntry {
  uint8_t iv[16] = {};  // the first IV size bytes are used
  std::vector<SampleEncryptionPair> subsamples;
};

class CSampleEncryptionAtom : public CMP4FullAtom {
 public:
  static constexpr uint32_t kSubsamplesFlag = 0x2;

  explicit CSampleEncryptionAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("senc")) {}
  // Reads with the IV size set before (the track's 'tenc' gives it).
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // 0, 8 or 16; kInvalid for other sizes, which leave the size as it was.
  int32_t SetIVSize(uint8_t size);
  uint8_t GetIVSize() const { return ivSize_; }
  // Appends an entry with the first IV size bytes of iv; pairs set flag 2 for good.
  int32_t AddEntry(const uint8_t* iv, uint16_t subsampleCount, const SampleEncryptionPair* subsamples);
  uint32_t GetSampleCount() const { return static_cast<uint32_t>(entries_.size()); }
  const std::vector<SampleEncryptionEntry>& GetEntries() const { return entries_; }
  // The bytes entry `index` takes in the box (its auxiliary information size).
  uint64_t GetEntrySize(size_t index) const;

 private:
  uint8_t ivSize_ = 8;
  std::vector<SampleEncryptionEntry> entries_;
};

}  // namespace mp4box

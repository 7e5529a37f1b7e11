// The track fragment random access box 'tfra' of the fragment index: the random-access points
// of one track's fragments.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

struct RandomAccessEntry {
  uint64_t moofOffset;  // file offset of the 'moof' holding the sample
  uint64_t time;        // presentation time of the sample, media timescale
  uint32_t trafNumber;  // 1-based, in the 'moof'
  uint32_t trunNumber;  // 1-based, in the 'traf'
  uint32_t sampleNumber;  // 1-based, in the 'trun'
};

class CTrackFragmentRandomAccessAtom : public CMP4FullAtom {
 public:
  explicit CTrackFragmentRandomAccessAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("tfra")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  uint32_t GetTrackID() const { return trackId_; }
  void SetTrackID(uint32_t id) { trackId_ = id; }
  // Length sizes (0..3: numbers of 1..4 bytes) of the traf, trun and sample numbers.
  void SetLengthSizeOfTrafNum(uint8_t size) { lengthSizes_[0] = size & 3; }
  void SetLengthSizeOfTrunNum(uint8_t size) { lengthSizes_[1] = size & 3; }
  void SetLengthSizeOfSampleNum(uint8_t size) { lengthSizes_[2] = size & 3; }
  uint8_t GetLengthSizeOfTrafNum() const { return lengthSizes_[0]; }
  uint8_t GetLengthSizeOfTrunNum() const { return lengthSizes_[1]; }
  uint8_t GetLengthSizeOfSampleNum() const { return lengthSizes_[2]; }

  // Appends an entry. A time or offset above 32 bits switches the box to version 1 for good;
  // a number too wide for its length size widens that length size. kNoMemory when the entry
  // cannot be kept, kInvalid past 2^32 - 1 entries.
  int32_t AddEntry(const RandomAccessEntry& entry);
  const std::vector<RandomAccessEntry>& GetEntries() const { return entries_; }

 private:
  uint64_t EntryWidth() const;

  uint32_t trackId_ = 0;
  uint8_t lengthSizes_[3] = {};  // traf, trun, sample
  std::vector<RandomAccessEntry> entries_;
};

}  // namespace mp4box

// The fragment index at the end of fragmented output: 'mfra' with one 'tfra' per track (the
// random-access points of its fragments) and the closing 'mfro' (the size of the 'mfra', so a
// reader finds the index from the end of the file).
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/container_atom.h"
#include "boxes/fragments/track_fragment_header_atom.h"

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

class CMovieFragmentRandomAccessOffsetAtom : public CFragmentWordAtom {
 public:
  explicit CMovieFragmentRandomAccessOffsetAtom(const MP4TreeContext* context)
      : CFragmentWordAtom(context, FourCC("mfro")) {}
  uint32_t GetMfraSize() const { return value_; }
  void SetMfraSize(uint32_t size) { value_ = size; }
};

// Sizing the 'mfra' also stores its size in its 'mfro'.
class CMovieFragmentRandomAccessAtom : public CMP4ContainerAtom {
 public:
  explicit CMovieFragmentRandomAccessAtom(const MP4TreeContext* context)
      : CMP4ContainerAtom(context, FourCC("mfra")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  int32_t CalculateSize() override;

  // A 'tfra' for `trackId` with all length sizes 0, placed before the 'mfro'.
  int32_t AddTrackFragmentRandomAccess(uint32_t trackId, CTrackFragmentRandomAccessAtom** index);
  // The closing 'mfro', appended; one already there is replaced.
  int32_t AddRandomAccessOffset();
  // The 'tfra' of `trackId`, or null.
  CTrackFragmentRandomAccessAtom* FindTrackFragmentRandomAccess(uint32_t trackId) const;
  CMovieFragmentRandomAccessOffsetAtom* GetRandomAccessOffset() const { return offset_; }

 private:
  CMovieFragmentRandomAccessOffsetAtom* offset_ = nullptr;
};

}  // namespace mp4box

// Movie-level and track-level header boxes: 'ftyp', 'mvhd', 'tkhd' and 'mdhd'.
#pragma once

#include <cstdint>
#include <vector>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4FileTypeAtom : public CMP4BaseAtom {
 public:
  explicit CMP4FileTypeAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("ftyp")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  void SetMajorBrand(uint32_t brand) { majorBrand_ = brand; }
  void SetMinorVersion(uint32_t version) { minorVersion_ = version; }
  int32_t AddCompatibleBrand(uint32_t brand);
  uint32_t GetMajorBrand() const { return majorBrand_; }
  size_t GetCompatibleBrandCount() const { return brands_.size(); }

 private:
  uint32_t majorBrand_ = 0;
  uint32_t minorVersion_ = 0;
  std::vector<uint32_t> brands_;
};

// A header with creation and modification times and a duration, whose version decides whether
// they are written as 32-bit or 64-bit fields. The version switches to 1 for good when a value
// does not fit 32 bits.
class CMP4DatedHeaderAtom : public CMP4FullAtom {
 public:
  CMP4DatedHeaderAtom(const MP4TreeContext* context, uint32_t type);
  // A duration of 0xFFFFFFFF or more switches the box to version 1.
  void SetDuration(uint64_t duration);
  uint64_t GetDuration() const { return duration_; }
  uint64_t GetCreationTime() const { return creationTime_; }

 protected:
  // Times and duration around one 32-bit `middle` field (timescale, or track ID and a reserved
  // word when `reservedAfterMiddle`).
  void ReadDates(BoxReader& reader, uint32_t& middle, bool reservedAfterMiddle);
  void WriteDates(BoxWriter& writer, uint32_t middle, bool reservedAfterMiddle) const;
  // Picks the version, then adds the size of the dated fields.
  int32_t AddDatesSize(bool reservedAfterMiddle);

  uint64_t creationTime_;
  uint64_t modificationTime_;
  uint64_t duration_ = 0;
};

class CMP4MovieHeaderAtom : public CMP4DatedHeaderAtom {
 public:
  explicit CMP4MovieHeaderAtom(const MP4TreeContext* context)
      : CMP4DatedHeaderAtom(context, FourCC("mvhd")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetTimescale() const { return timescale_; }
  void SetTimescale(uint32_t timescale) { timescale_ = timescale; }
  uint32_t GetNextTrackID() const { return nextTrackId_; }
  void SetNextTrackID(uint32_t id) { nextTrackId_ = id; }

 private:
  uint32_t timescale_ = 0;
  float rate_ = 1.0f;
  float volume_ = 1.0f;
  uint32_t preDefined_[6] = {};
  uint32_t nextTrackId_ = 0;
};

class CMP4TrackHeaderAtom : public CMP4DatedHeaderAtom {
 public:
  explicit CMP4TrackHeaderAtom(const MP4TreeContext* context);
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetTrackID() const { return trackId_; }
  void SetTrackID(uint32_t id) { trackId_ = id; }
  // A non-zero volume also restores the flags of a new track header.
  void SetVolume(float volume);
  void SetLayer(uint16_t layer) { layer_ = layer; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  // Whole pixels; written as 16.16 values, so each must stay below 65536.
  void SetDimensions(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
  }

 private:
  uint32_t DefaultFlags() const;

  uint32_t trackId_ = 0;
  uint16_t layer_ = 0;
  uint16_t alternateGroup_ = 0;
  float volume_ = 0.0f;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

class CMP4MediaHeaderAtom : public CMP4DatedHeaderAtom {
 public:
  explicit CMP4MediaHeaderAtom(const MP4TreeContext* context)
      : CMP4DatedHeaderAtom(context, FourCC("mdhd")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint32_t GetTimescale() const { return timescale_; }
  void SetTimescale(uint32_t timescale) { timescale_ = timescale; }
  uint16_t GetLanguage() const { return language_; }
  void SetLanguage(uint16_t language) { language_ = language; }

 private:
  uint32_t timescale_ = 0;
  uint16_t language_ = 0x15C7;  // "eng"
};

}  // namespace mp4box

// The track header box 'tkhd'.
#pragma once

#include <cstdint>

#include "boxes/movie/dated_header_atom.h"

namespace mp4box {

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

}  // namespace mp4box

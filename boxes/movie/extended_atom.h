// The identification box 'uuid' of handheld-player files: a "PROF" box with the file's audio
// and video profiles (kind 'h264' or 'mpg4'), a "USMT" box in each track (kind 'trak'), and a
// "USMT" box at movie level with the metadata entries (kind 'auth': time-zone offset, tool
// banner, title, creation date).
#pragma once

#include <cstdint>
#include <string>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4ExtendedAtom : public CMP4BaseAtom {
 public:
  explicit CMP4ExtendedAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, kUuidType) {}
  // Reads the payload and discards it.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // 'h264' or 'mpg4' make a "PROF" box, 'trak' and 'auth' a "USMT" box; other kinds change
  // nothing else and write the header alone.
  void SetKind(uint32_t kind);
  uint32_t GetKind() const { return kind_; }
  void SetFrameRate(float videoRate, uint32_t audioRate, float frameDelta);
  void SetSize16(uint16_t width, uint16_t height) { width_ = width, height_ = height; }
  void SetParams32(uint32_t videoBitrate, uint32_t audioBitrate, uint32_t videoMaxBitrate, uint32_t audioMaxBitrate);
  void SetPair32(uint32_t audioTrackId, uint32_t videoTrackId) { audioTrackId_ = audioTrackId, videoTrackId_ = videoTrackId; }
  void SetVideoProfile(uint8_t profile) { videoProfile_ = profile; }
  void SetVideoSpacing(uint16_t h, uint16_t v) { videoHSpacing_ = h, videoVSpacing_ = v; }
  // The title as UTF-16 code units, and the creation date text (ASCII); kNoMemory when the
  // copy fails.
  int32_t SetTitle(const uint16_t* units, size_t count);
  int32_t SetString2(const char* text, size_t length);
  // The local time's offset from UTC in minutes, written in the time-zone entry.
  void SetTimeZoneOffset(int16_t minutes) { zoneMinutes_ = minutes; }

 private:
  int32_t BuildEntries();
  void WriteProfile(BoxWriter& writer) const;
  void WriteTrackMetadata(BoxWriter& writer) const;
  void WriteMovieMetadata(BoxWriter& writer) const;

  uint32_t kind_ = 0;
  std::string toolEntry_, titleEntry_, dateEntry_;
  std::u16string title_;
  std::string dateText_;
  int16_t zoneMinutes_ = 0;
  uint8_t videoProfile_ = 0;
  uint32_t frameRate_ = 0, audioSampleRate_ = 0;
  uint16_t videoHSpacing_ = 0, videoVSpacing_ = 0, width_ = 0, height_ = 0;
  uint32_t videoBitrate_ = 0, audioBitrate_ = 0, videoMaxBitrate_ = 0, audioMaxBitrate_ = 0;
  uint32_t audioTrackId_ = 0, videoTrackId_ = 0;
};

}  // namespace mp4box

// The 'xml ' box of the NonRealTimeMeta document: its text is assembled from fixed-order parts
// that the document writer (nrt_meta.h) fills, beside the writer's state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boxes/core/base_atom.h"

namespace mp4box {

// What the NonRealTimeMeta writer keeps between its steps.
struct NrtMetaState {
  uint8_t umid[32] = {};
  bool dropFrame = false;  // timecode counts drop-frame
  uint32_t tcRate = 0;     // frame rate in thousandths
  bool halfStep = false;   // the timecode runs at half the frame rate (50 Hz and above)
  uint32_t tcFps = 30;     // frames per timecode second
  uint32_t startFrame = 0;
  uint32_t frameCount = 0;     // video frames of the file
  int64_t creationTime = 0;    // seconds since 1970
};

class CMP4XMLAtom : public CMP4FullAtom {
 public:
  static constexpr size_t kPartCount = 14;
  explicit CMP4XMLAtom(const MP4TreeContext* context);
  // Only the full-box header is read; the text of a read box is not kept.
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  std::string& Part(size_t index) { return parts_[index]; }
  NrtMetaState& State() { return state_; }
  // The document as written: the parts in their fixed order, no terminator.
  std::string Text() const;

 private:
  std::array<std::string, kPartCount> parts_;
  NrtMetaState state_;
};

}  // namespace mp4box

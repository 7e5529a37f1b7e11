// What every box of one movie tree shares: the engine's box settings (read through a pointer, so
// later changes by the engine are seen) and the sample entry builder that track set-up calls.
// The engine owns the context and keeps it alive as long as its tree.
#pragma once

#include <cstdint>

#include "boxes/core/box_settings.h"

namespace mp4box {

class CMP4SampleDescriptionAtom;
struct MP4TrackSetup;

// Builds the one sample entry of a track (with its codec configuration boxes) into its 'stsd'.
class IMP4SampleEntryBuilder {
 public:
  virtual ~IMP4SampleEntryBuilder() = default;
  virtual int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description,
                                   const MP4TrackSetup& setup) = 0;
};

struct MP4TreeContext {
  const mp4_box_settings* settings = nullptr;            // never null while the tree lives
  IMP4SampleEntryBuilder* sampleEntryBuilder = nullptr;  // null: track set-up gives kNoMemory
};

// Seconds between 1904-01-01 (the box clock's epoch) and 1970-01-01.
constexpr int64_t kMp4EpochOffset = 2082844800;

// The box clock of a tree: the settings' creation time counted from 1904.
inline uint64_t GetMP4Time(const MP4TreeContext& context) {
  const int64_t t = context.settings->creationTime;
  return t < -kMp4EpochOffset ? 0 : static_cast<uint64_t>(t + kMp4EpochOffset);
}

}  // namespace mp4box

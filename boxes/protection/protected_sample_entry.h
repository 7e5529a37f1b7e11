// Turns a built video or sound sample entry into its protected form: 'encv' or 'enca', with
// a 'sinf' naming the original type, the 'cenc' scheme and the track's IV size and key ID.
#pragma once

#include <cstdint>

#include "boxes/movie/track_setup.h"

namespace mp4box {

class CMP4SampleDescriptionAtom;

// kNothingToDo for a description without a video or sound entry; kNoMemory when the boxes
// cannot be created (the entry stays as it was).
int32_t ProtectSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackProtection& protection);

}  // namespace mp4box

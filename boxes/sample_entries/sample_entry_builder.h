// Turns the stream-information record of a track into its sample description: the media kind,
// the sample entry type, the one codec configuration box the entry needs and the single sample
// entry record with its visual, sound, timecode or subtitle fields.
#pragma once

#include <cstdint>

#include "boxes/core/tree_context.h"
#include "mp4mux.h"

namespace mp4box {

class CMP4SampleDescriptionAtom;
struct MP4TrackSetup;

// Builds the description from `record`; a second build replaces the configuration box and the
// entry of the first. kNothingToDo for a codec without a sample entry, kInvalid for a rate
// that no entry can hold, kNoMemory when a box or the entry cannot be created; on failure the
// description keeps what it held.
int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description, const mp4_stream_info& record);

// The builder track set-up calls through the tree context; `setup.streamRecord` is the
// stream's mp4_stream_info.
class CMP4SampleEntryBuilder : public IMP4SampleEntryBuilder {
 public:
  int32_t BuildSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackSetup& setup) override;
};

}  // namespace mp4box

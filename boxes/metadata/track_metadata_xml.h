// Completes the DECE required-metadata document at the end of a file: one TrackMetadata entry
// per track (added, or completed where the host's document already holds one), and the run
// length of the content. The host's root, TrackMetadata and ContentMetadata are never created.
#pragma once

#include <cstdint>

#include "boxes/metadata/plain_xml_atom.h"

namespace mp4box {

// What the editor writes of one track.
struct TrackMetadataDescription {
  uint32_t trackID = 0;
  uint32_t handler = 0;  // 'vide', 'soun' or 'subt'; others are left out
  uint32_t codec = 0;
  uint32_t subtitleKind = 0;  // 0 text, 1 image, 2 combined
  double sampleRate = 0;
  uint32_t maxBitrate = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitDepth = 0;
  uint8_t profile = 0;  // AVC profile and level indications
  uint8_t level = 0;
  uint8_t channels = 0;
  uint16_t language = 0;  // packed ISO 639-2: three 5-bit letters, each + 0x60
};

// Adds or completes the track's entry; nothing without a document, its TrackMetadata or a
// description. It appends, so it runs once per track and file.
void BuildTrackMetadataXml(CMP4PlainXMLAtom& box, const TrackMetadataDescription* track, uint64_t segmentSize);

// ContentMetadata/RunLength = "PT<h>H<m>M<s>S"; a missing element leaves the document as it is.
void SetRunLength(CMP4PlainXMLAtom& box, uint64_t seconds);

}  // namespace mp4box

// The properties of an MPEG-4 visual track, from the stream headers in its decoder specific
// info: the visual object sequence start gives the profile and level, the video object layer
// the picture size, aspect and rate.
#include <cstring>

#include "boxes/core/box_status.h"
#include "boxes/sample_entries/es_descriptor_atom.h"
#include "spl/mpeg4/object_headers.h"
#include "spl/mpeg4/vol.h"
#include "spl/sync_scanners.h"

namespace mp4box {

namespace {

// Only the headers at the front are read; the zeros after them end every reader.
constexpr uint32_t kScannedBytes = 128;

}  // namespace

int32_t CMP4ESDAtom::FillFromVol() {
  uint8_t headers[kScannedBytes] = {};
  const uint32_t size = decoderSpecificInfo_.size() < kScannedBytes ? static_cast<uint32_t>(decoderSpecificInfo_.size())
                                                                     : kScannedBytes;
  if (size != 0) std::memcpy(headers, decoderSpecificInfo_.data(), size);
  SPL_MPEG4::MPEG4Parser scanner(4);
  scanner.SetData(headers, kScannedBytes);
  bool found = false;
  SPL_MPEG4::MPEG4HdrVisObjStart visualObject;
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t rest = kScannedBytes - static_cast<uint32_t>(p - headers);
    SPL_MPEG4::MPEG4HdrVisObjSeqStart sequence;
    if (sequence.Parse(p, rest)) {
      properties_.profile = sequence.profile_and_level_indication;
      found = true;
      continue;
    }
    // The visual object gives the layer its default verid.
    if (p[3] == SPL_MPEG4::kVisualObject) visualObject.Parse(p, rest);
    SPL_MPEG4::MPEG4HdrVidObjLayer vol;
    if (!vol.Parse(p, rest, visualObject.IsValid() ? &visualObject : nullptr)) continue;
    properties_.width = vol.video_object_layer_width;
    properties_.height = vol.video_object_layer_height;
    properties_.interlaced = vol.interlaced;
    vol.PixelSpacing(&properties_.hSpacing, &properties_.vSpacing);
    properties_.rate = vol.RateTimesThousand();
    found = true;
  }
  return found ? kOk : kOverrun;
}

}  // namespace mp4box

// Parses untrusted text as a required-metadata document, runs every editor over it and
// serialises it: no crash, no leak, and a serialised document always parses again.
#include <cstdint>
#include <cstdlib>

#include "boxes/metadata/plain_xml_atom.h"
#include "boxes/metadata/track_metadata_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mp4box;
  mp4_box_settings settings{};
  settings.valid = 1;
  MP4TreeContext context;
  context.settings = &settings;
  CMP4PlainXMLAtom box(&context);
  if (box.ParseText(data, size) != kOk) return 0;
  SetDeceMediaProfile(box, size & 1 ? kDeceProfileHd : kDeceProfilePd);
  const uint32_t handlers[] = {FourCC("vide"), FourCC("soun"), FourCC("subt")};
  for (uint32_t i = 0; i < 3; ++i) {
    TrackMetadataDescription track;
    track.trackID = (i == 1 && size > 2) ? data[1] % 4 : i + 1;
    track.handler = handlers[i];
    track.codec = i == 0 ? FourCC("avc ") : FourCC("aac ");
    track.width = 1920;
    track.height = 1080;
    track.language = static_cast<uint16_t>(size);
    BuildTrackMetadataXml(box, &track, size);
  }
  SetRunLength(box, size * 37);
  if (box.UpdateText() != kOk) return 0;
  CMP4PlainXMLAtom again(&context);
  const std::string& text = box.GetText();
  if (again.ParseText(reinterpret_cast<const uint8_t*>(text.data()), text.size()) != kOk) std::abort();
  return 0;
}

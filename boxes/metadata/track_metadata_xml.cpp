/*
 * Edits the parsed document of an XML box with libxml2, adding what is known of a track to the
 * entry that the host may already have supplied. BuildTrackMetadataXml finds the entry by track ID
 * or creates it, then passes its media element to the builder for audio, subtitles or video. New
 * elements are appended and existing ones moved to the end, so the order of calls in a builder is
 * the order of elements in the result. Only the tree changes; the box's UpdateText turns it into
 * text.
 */
#include "boxes/metadata/track_metadata_xml.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "boxes/metadata/language_codes.h"

namespace mp4box {
namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string Decimal(uint64_t value) { return std::to_string(value); }

// The document's "md" namespace (null when the root declares none), and the elements the
// editor adds: `ns` null puts an element in its parent's namespace.
struct Editor {
  // Belongs to the document and is not freed here.
  xmlNs* md;
  xmlNode* Add(xmlNode* parent, xmlNs* ns, const char* name, const std::string* text = nullptr) const {
    // xmlNewTextChild escapes characters such as '&' in the text, which xmlNewChild would take as
    // the start of an entity reference.
    return text ? xmlNewTextChild(parent, ns, X(name), X(text->c_str())) : xmlNewChild(parent, ns, X(name), nullptr);
  }
};

// Moves `child` to the end of its parent's children; false when there is no such child.
bool MoveLast(xmlNode* parent, const char* name) {
  xmlNode* child = FindChildElement(parent, name);
  if (!child) return false;
  // Unlinking keeps the node and its content alive, and adding it again places it behind its
  // siblings.
  xmlUnlinkNode(child);
  xmlAddChild(parent, child);
  return true;
}

const char* MediaElementName(uint32_t handler) {
  switch (handler) {
    case FourCC("vide"): return "Video";
    case FourCC("soun"): return "Audio";
    case FourCC("subt"): return "Subtitle";
    default: return nullptr;
  }
}

// The order of the names decides when an entry holds several media elements: Video wins over
// Audio, and Audio over Subtitle.
xmlNode* MediaElementOf(const xmlNode* track) {
  for (const char* name : {"Video", "Audio", "Subtitle"}) {
    if (xmlNode* media = FindChildElement(track, name)) return media;
  }
  return nullptr;
}

// The media element of the entry whose TrackReference is `trackID`, or null.
xmlNode* FindTrackEntry(const xmlNode* trackMetadata, uint32_t trackID) {
  for (xmlNode* track = trackMetadata->children; track; track = track->next) {
    // libxml2 keeps the white space between elements as text nodes, which are passed over here.
    if (track->type != XML_ELEMENT_NODE) continue;
    xmlNode* media = MediaElementOf(track);
    xmlNode* reference = FindChildElement(media, "TrackReference");
    if (!reference) continue;
    // The content is a fresh copy that must be released with xmlFree, so the number is taken from
    // it first.
    xmlChar* content = xmlNodeGetContent(reference);
    const unsigned long number = content ? std::strtoul(reinterpret_cast<const char*>(content), nullptr, 10) : 0;
    xmlFree(content);
    if (number == trackID) return media;
  }
  return nullptr;
}

// An existing reference keeps its text and only changes place, since it is what matched the entry
// to this track.
void AddTrackReference(const Editor& edit, xmlNode* media, uint32_t trackID) {
  const std::string id = Decimal(trackID);
  if (!MoveLast(media, "TrackReference")) edit.Add(media, nullptr, "TrackReference", &id);
}

void AddSegmentSize(const Editor& edit, xmlNode* media, uint64_t segmentSize) {
  const std::string size = Decimal(segmentSize);
  // The size belongs to the entry around the media element, hence the parent.
  edit.Add(media->parent, nullptr, "SegmentSize", &size);
}

const char* AudioCodecName(uint32_t codec) {
  switch (codec) {
    case FourCC("aac "): return "AAC";
    case FourCC("ac-3"): return "AC-3";
    case FourCC("ec-3"): return "E-AC-3";
    case FourCC("dtsc"): return "DTS";
    case FourCC("dtsh"): return "DTS-HRA";
    case FourCC("dtsl"): return "DTS-MA";
    case FourCC("dtse"): return "DTS-EXPRESS";
    default: return "Other";
  }
}

void BuildAudio(const Editor& edit, xmlNode* media, const TrackMetadataDescription& track, uint64_t segmentSize) {
  xmlNode* encoding = edit.Add(media, edit.md, "Encoding");
  const std::string codec = AudioCodecName(track.codec);
  edit.Add(encoding, edit.md, "Codec", &codec);
  const uint64_t rate = static_cast<uint64_t>(track.sampleRate);
  const struct {
    const char* name;
    uint64_t value;
  } numbers[] = {{"BitrateMax", track.maxBitrate}, {"SampleRate", rate}, {"SampleBitDepth", track.bitDepth}};
  for (const auto& number : numbers) {
    const std::string text = Decimal(number.value);
    // Zero stands for an unknown value, and its element is left out.
    if (number.value != 0) edit.Add(encoding, edit.md, number.name, &text);
  }
  // Channels goes before the host's Language, so that Language and TrackReference end the entry.
  const std::string channels = Decimal(track.channels);
  edit.Add(media, edit.md, "Channels", &channels);
  const std::string english = "en";
  // A language supplied by the host is kept; "en" fills in only when there is none.
  if (!MoveLast(media, "Language")) edit.Add(media, edit.md, "Language", &english);
  AddSegmentSize(edit, media, segmentSize);
  AddTrackReference(edit, media, track.trackID);
}

std::string LanguageLetters(uint16_t packed) {
  std::string letters(3, ' ');
  // Each letter takes five bits, the first one highest, counted from 'a' = 1. 0x15C7 holds 5, 14
  // and 7, which gives "eng".
  for (int i = 0; i < 3; ++i) letters[i] = static_cast<char>(((packed >> (10 - 5 * i)) & 31) + 0x60);
  return letters;
}

// Yields Format, Description, Type, FormatType, Language and TrackReference in this order, as long
// as a Format already present stands before the rest.
void BuildSubtitle(const Editor& edit, xmlNode* media, const TrackMetadataDescription& track, uint64_t segmentSize) {
  if (!FindChildElement(media, "Format")) {
    static const char* const kFormats[] = {"Text", "Image", "Combined"};
    const std::string format = track.subtitleKind < 3 ? kFormats[track.subtitleKind] : "Unknown";
    edit.Add(media, edit.md, "Format", &format);
  }
  // The result is ignored because Description is optional and no substitute is made.
  MoveLast(media, "Description");
  if (!MoveLast(media, "Type")) edit.Add(media, edit.md, "Type");
  const std::string formatType = "SMPTE 2052-1 Timed Text";
  edit.Add(media, edit.md, "FormatType", &formatType);
  if (!MoveLast(media, "Language")) {
    const std::string letters = LanguageLetters(track.language);
    const char* two = ConvertLanguageCode(letters.c_str());
    // A language without a two-letter code keeps its three letters.
    const std::string language = two ? two : letters;
    edit.Add(media, nullptr, "Language", &language);
  }
  AddTrackReference(edit, media, track.trackID);
  AddSegmentSize(edit, media, segmentSize);
}

void BuildVideo(const Editor& edit, xmlNode* media, const TrackMetadataDescription& track, uint64_t segmentSize) {
  // Other codecs get no Encoding element, while the picture data below is written for all of them.
  if (track.codec == FourCC("avc ") || track.codec == FourCC("h264")) {
    xmlNode* encoding = edit.Add(media, edit.md, "Encoding");
    const std::string codec = "H.264, MPEG-4 Part 10", profile = Decimal(track.profile), level = Decimal(track.level);
    edit.Add(encoding, edit.md, "Codec", &codec);
    edit.Add(encoding, edit.md, "MPEGProfile", &profile);
    edit.Add(encoding, edit.md, "MPEGLevel", &level);
  }
  xmlNode* picture = edit.Add(media, edit.md, "Picture");
  // 1920x1080 has the common divisor 120 and gives "16:9". With a zero side the divisor is 1,
  // since the gcd of 0 and 0 is 0 and would be divided by.
  const uint32_t divisor = track.width && track.height ? std::gcd(track.width, track.height) : 1;
  const std::string aspect = Decimal(track.width / divisor) + ":" + Decimal(track.height / divisor);
  edit.Add(picture, edit.md, "AspectRatio", &aspect);
  const std::string color = "color";
  edit.Add(media, edit.md, "ColorType", &color);
  AddSegmentSize(edit, media, segmentSize);
  AddTrackReference(edit, media, track.trackID);
}

}  // namespace

// A null track, an unlisted handler or a document without TrackMetadata leaves everything
// unchanged.
void BuildTrackMetadataXml(CMP4PlainXMLAtom& box, const TrackMetadataDescription* track, uint64_t segmentSize) {
  xmlNode* root = RootElement(box.GetDocument());
  xmlNode* trackMetadata = FindChildElement(root, "TrackMetadata");
  const char* mediaName = track ? MediaElementName(track->handler) : nullptr;
  if (!trackMetadata || !mediaName) return;
  const Editor edit{xmlSearchNs(box.GetDocument(), root, X("md"))};
  // The search goes by ID alone, so an entry found keeps the media element it has; `mediaName` is
  // used only for a new one.
  xmlNode* media = FindTrackEntry(trackMetadata, track->trackID);
  if (!media) {
    xmlNode* entry = edit.Add(trackMetadata, nullptr, "Track");
    media = entry ? edit.Add(entry, edit.md, mediaName) : nullptr;
  }
  if (!media) return;
  switch (track->handler) {
    case FourCC("soun"): BuildAudio(edit, media, *track, segmentSize); break;
    case FourCC("subt"): BuildSubtitle(edit, media, *track, segmentSize); break;
    // Only video gets here, because MediaElementName has already turned away other handlers.
    default: BuildVideo(edit, media, *track, segmentSize); break;
  }
}

void SetRunLength(CMP4PlainXMLAtom& box, uint64_t seconds) {
  xmlNode* content = FindChildElement(RootElement(box.GetDocument()), "ContentMetadata");
  xmlNode* runLength = FindChildElement(content, "RunLength");
  if (!runLength) return;
  char text[64];
  // Hours are not wrapped into days: 5025 seconds give "PT1H23M45S" and 90000 give "PT25H0M0S".
  std::snprintf(text, sizeof(text), "PT%lluH%lluM%lluS", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds % 3600 / 60), static_cast<unsigned long long>(seconds % 60));
  xmlNodeSetContent(runLength, X(text));
}

}  // namespace mp4box

// Stream-information records from the stream descriptions a host gives.
#include <cstring>

#include "mux/api/mux_handle.h"

namespace mp4mux {
namespace {

// Fills the engine's stream records from two kinds of host description. BuildStreamInfo sorts a
// numeric type into video, audio or subtitle and takes the matching fields from an optional
// structure; BuildStreamInfoFromPacked reads a byte layout with fixed offsets. Both write handlers
// and codecs as four-character codes, first character in the highest byte, so "vide" becomes
// 0x76696465.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kVideo = FourCc("vide");
constexpr uint32_t kSound = FourCc("soun");
constexpr uint32_t kSubtitle = FourCc("subt");
constexpr int32_t kClosedCaptionType = 289;

// Frame rate of a frame period in 100-ns units; the usual periods map to their exact rates.
double RateOfPeriod(int64_t period) {
  switch (period) {
    case 333666: case 333667: return 30000.0 / 1001.0;
    case 333333: return 30.0;
    case 166666: case 166667: return 60.0;
    case 166833: return 60000.0 / 1001.0;
    case 416666: case 416667: return 24.0;
    case 417083: return 24000.0 / 1001.0;
    case 666666: case 666667: return 15.0;
    default: return 10000000.0 / static_cast<double>(period);
  }
}

// Packed ISO 639-2/T code: five bits per lower-case letter, the first highest.
uint16_t PackLanguage(const uint16_t (&letters)[3]) {
  uint32_t packed = 0;
  // For "eng" the letters become 5, 14 and 7, packed as 0x15C7. Letters of zero, as in an absent
  // description, give 0.
  for (uint16_t letter : letters) packed = (packed << 5) | ((letter - 0x60u) & 0x1Fu);
  return static_cast<uint16_t>(packed);
}

const char* NonEmpty(const char* text) { return text && text[0] ? text : nullptr; }

bool IsVideoType(int32_t type) { return type >= 1 && type <= 128; }
bool IsAudioType(int32_t type) { return type >= 131 && type <= 198; }
bool IsSubtitleType(int32_t type) { return type == 282 || type == 289 || type == 290; }

// The packed fields lie at odd offsets such as 1 and 9, so they are copied out rather than read
// through a cast pointer. Bytes are taken in the machine's own order.
template <typename T>
T ReadPacked(const uint8_t* p, size_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof(value));
  return value;
}

// The position in the table is the byte value a host sends, so entries must keep their order: 2 is
// "h264", and 12 or more is unknown.
uint32_t CodecOfIndex(uint8_t index) {
  static constexpr uint32_t kCodecs[] = {
      FourCc("mp4 "), FourCc("mpg2"), FourCc("h264"), FourCc("avc "), FourCc("h263"), FourCc("AVd1"),
      FourCc("jp2c"), FourCc("aac "), FourCc("amr "), FourCc("mp3 "), FourCc("ac-3"), FourCc("bifs")};
  return index < sizeof(kCodecs) / sizeof(kCodecs[0]) ? kCodecs[index] : kUnknownPackedCodec;
}

bool IsVideoCodec(uint32_t codec) {
  for (uint32_t video : {FourCc("avc "), FourCc("h264"), FourCc("h263"), FourCc("mp4 "), FourCc("AVd1"),
                         FourCc("jp2c"), FourCc("mpg2")}) {
    if (codec == video) return true;
  }
  return false;
}

}  // namespace

void BuildStreamInfo(const mp4_stream_options& options, mp4_stream_info* record) {
  *record = mp4_stream_info{};
  mp4_stream_description description{};
  // Without a description the zeroed one stands in, so the fields below are read without a null
  // test.
  if (options.description) std::memcpy(&description, options.description, sizeof(description));
  if (IsVideoType(options.type)) {
    record->handler = kVideo;
    record->display_aspect[0] = description.aspect_or_language[0];
    record->display_aspect[1] = description.aspect_or_language[2];
    if (description.frame_period > 0) record->rate = RateOfPeriod(description.frame_period);
  } else if (IsAudioType(options.type)) {
    record->handler = kSound;
  } else if (IsSubtitleType(options.type)) {
    record->handler = kSubtitle;
    record->codec = kSubtitle;
    record->frame_period = static_cast<double>(description.frame_period) / 10000000.0;  // seconds
    record->language = PackLanguage(description.aspect_or_language);
    record->name = NonEmpty(description.name);
    record->text = NonEmpty(description.text);
    record->variant = options.type == kClosedCaptionType ? 1 : 0;
  }
}

bool BuildStreamInfoFromPacked(const uint8_t* description, mp4_stream_info* record) {
  // The mark sits in the same bytes as variant and is tested before the record is touched, so on
  // false the caller's record is unchanged.
  if (std::memcmp(description + 0x13, "DIVX", 4) == 0) return false;
  *record = mp4_stream_info{};
  record->codec = CodecOfIndex(description[0]);
  // Every codec outside the video list gets the sound handler, the unknown one included, so the
  // caller has to test for kUnknownPackedCodec first.
  record->handler = IsVideoCodec(record->codec) ? kVideo : kSound;
  // From 100-ns units to seconds: 400000 gives 0.04.
  record->frame_period = static_cast<float>(ReadPacked<uint32_t>(description, 1)) / 10000000.0f;
  record->width = ReadPacked<uint32_t>(description, 0x09);
  record->height = ReadPacked<uint32_t>(description, 0x0D);
  record->variant = ReadPacked<uint32_t>(description, 0x13);
  record->rate = ReadPacked<uint32_t>(description, 0x17);
  record->channels = description[0x1F];
  record->sample_size = ReadPacked<uint16_t>(description, 0x23);
  return true;
}

}  // namespace mp4mux

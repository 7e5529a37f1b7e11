// mp4MuxDefaults: fills a settings record from a preset number.
#include <cstring>

#include "mp4mux.h"

namespace {

// The fields a preset sets beyond the common ones; everything not named stays 0.
struct PresetFields {
  int32_t format_type;
  int32_t stream_compatibility;
  int32_t media_time_offset;
  int32_t RemoveSEI;
  int32_t RemoveFiller;
  int32_t KeepPS;
  int32_t fragmented;
  const char* description;
};

// Both ends are inclusive; a single preset number has first equal to last.
struct PresetRange {
  int32_t first;
  int32_t last;
  PresetFields fields;
};

// Field order of the initialisers below: format, compatibility, media_time_offset, RemoveSEI,
// RemoveFiller, KeepPS, fragmented, description.
constexpr PresetFields k3gp{1, 0, 0, 1, 0, 0, 0, "3GP, MP4 Muxer"};
constexpr PresetFields kMj2{2, 0, 0, 0, 0, 0, 0, "MJ2, MP4 Muxer"};
constexpr PresetFields kSonyPcm{0, 5, 0, 0, 0, 0, 0, "SONY PCM, MP4 Muxer"};
constexpr PresetFields kFlash{0, 6, 0, 0, 0, 0, 0, "Flash, MP4 Muxer"};
constexpr PresetFields kBluray{0, 0, 0, 0, 0, 1, 0, "Blu-ray, MP4 Muxer"};
constexpr PresetFields kPsp{0, 1, 0, 0, 1, 0, 0, "PSP, MP4 Muxer"};
constexpr PresetFields kIpod{0, 2, 1, 1, 1, 0, 0, "iPOD, MP4 Muxer"};
// Compatibility 11 passes ValidateSettings only together with format type 3, so these two values
// must change together.
constexpr PresetFields kSmoothCff{3, 11, 0, 0, 0, 0, 1, "MS Smooth streaming, MP4 Muxer"};

// The ranges do not overlap, so the order of the rows has no effect. A new row must keep it that
// way, because FindPreset stops at the first match.
constexpr PresetRange kPresets[] = {
    {0x1, 0x1, k3gp},
    {0x6000, 0x6000, k3gp},
    {0x2, 0x2, kMj2},
    {0x7102, 0x7102, kMj2},
    {0x4, 0x4, {0, 4, 2, 1, 1, 0, 0, "QT, MP4 Muxer"}},
    {0x5, 0x5, kSonyPcm},
    {0x10100, 0x10105, kSonyPcm},
    {0x10110, 0x10117, kSonyPcm},
    {0x6, 0x6, kFlash},
    {0x11010, 0x11011, kFlash},
    {0x7, 0x7, {0, 7, 1, 0, 1, 0, 0, "iPhone, MP4 Muxer"}},
    {0x2800, 0x2800, {0, 0, 0, 0, 0, 1, 0, "AVC HD, MP4 Muxer"}},
    {0x3000, 0x3001, kBluray},
    {0x4000, 0x4002, kPsp},
    {0x5000, 0x5001, kIpod},
    {0x5010, 0x5010, {0, 8, 1, 1, 1, 0, 0, "iPOD, MP4 Muxer"}},
    {0x6200, 0x6200, {0, 3, 0, 0, 0, 0, 0, "ISMA, MP4 Muxer"}},
    {0x6300, 0x6300, kSmoothCff},
    {0x6302, 0x6302, kSmoothCff},
    {0x6301, 0x6301, {0, 0, 0, 0, 0, 0, 1, "MS Smooth streaming, MP4 Muxer"}},
    {0x12000, 0x12000, {0, 0, 0, 0, 0, 0, 0, "Silverlight, MP4 Muxer"}},
};

constexpr const char* kDefaultDescription = "Default, MP4 Muxer";
constexpr int32_t kDefaultBufferingMode = 2;

// Returns a pointer into the constant table, or null for a number in no range. For example 0x10103
// lies within 0x10100 to 0x10105 and gives kSonyPcm, while 0x10108 falls in the gap before 0x10110
// and gives null.
const PresetFields* FindPreset(int32_t preset) {
  for (const PresetRange& range : kPresets) {
    if (preset >= range.first && preset <= range.last) return &range.fields;
  }
  return nullptr;
}

}  // namespace

// The returned description is a string literal that the caller must not free; it is null only for
// a null record.
extern "C" MP4MUX_API const char* mp4MuxDefaults(mp4_m_settings* s, int32_t preset) {
  if (s == nullptr) return nullptr;
  // Wipes the whole record, including pointers such as output_file, so a host must fill in its own
  // values after this call, not before.
  std::memset(s, 0, sizeof(*s));
  s->frames_per_chunk = 10;
  s->Audio_offset_ms = 500;

  const PresetFields* fields = FindPreset(preset);
  // Only an unknown preset, 0 among them, gets the default buffering mode; a known one leaves
  // buffering_mode at the 0 set above.
  if (fields == nullptr) {
    s->buffering_mode = kDefaultBufferingMode;
    return kDefaultDescription;
  }
  s->format_type = fields->format_type;
  s->stream_compatibility = fields->stream_compatibility;
  s->media_time_offset = fields->media_time_offset;
  s->RemoveSEI = fields->RemoveSEI;
  s->RemoveFiller = fields->RemoveFiller;
  s->KeepPS = fields->KeepPS;
  s->fragmented = fields->fragmented;
  return fields->description;
}

/*
 * Turns the muxer settings into the one record of flags and options that the boxes read. The
 * host's options are copied first, then the stream compatibility forces its mode and options over
 * them, and the output format has the last word. The record is built from zero on each call and no
 * state is kept between calls.
 */
#include "mux/engine/derived_box_settings.h"

#include <cstring>

#include "mux/engine/status.h"

namespace mp4mux {
namespace {

constexpr int32_t kDefaultFramesPerChunk = 10;

// Any nonzero setting becomes exactly 1, so -1 and 5 both give 1.
uint32_t Flag(int32_t value) { return value != 0 ? 1u : 0u; }

constexpr int8_t kKeep = -1;  // the option keeps the value of the settings

// What a stream compatibility value sets: its mode flag (or compatibility profile) and the
// option values it forces.
struct CompatibilityRow {
  int32_t compatibility;
  uint32_t mp4_box_settings::*flag;  // null: the value becomes the compatibility profile
  int8_t keep_au_delimiter, keep_ps, remove_sei, remove_filler, small_atoms;
  bool atom_ordering_off;
};

// Values 2 and 7 set the same mode flag and differ in one option: 7 forces bRemoveSEI to 0, while
// 2 leaves the host's choice. A value may have only one row, since the search stops at the first
// match.
constexpr CompatibilityRow kCompatibilityRows[] = {
    {1, &mp4_box_settings::bISForSonyPSP, 1, 0, kKeep, 1, kKeep, true},
    {2, &mp4_box_settings::bIsForiPod, 0, 0, kKeep, 1, kKeep, false},
    {7, &mp4_box_settings::bIsForiPod, 0, 0, 0, 1, kKeep, false},
    {3, &mp4_box_settings::bIsISMACompatibility, 0, 0, kKeep, kKeep, kKeep, true},
    {5, &mp4_box_settings::bIsSonyPcm, 0, 0, kKeep, kKeep, 0, false},
    {4, &mp4_box_settings::bIsQuickTimeFormat, 0, 0, 1, 1, kKeep, false},
    {6, &mp4_box_settings::bIsFlashFormat, 0, 0, kKeep, kKeep, kKeep, false},
    {8, nullptr, 0, 0, 1, 1, kKeep, false},
    {10, nullptr, 0, 0, 1, 1, kKeep, false},
};

void Force(uint32_t& option, int8_t value) {
  if (value != kKeep) option = static_cast<uint32_t>(value);
}

void ApplyCompatibility(int32_t compatibility, DerivedBoxSettings& out) {
  mp4_box_settings& b = out.box;
  for (const CompatibilityRow& row : kCompatibilityRows) {
    if (row.compatibility != compatibility) continue;
    if (row.flag) {
      b.*row.flag = 1;
    } else {
      b.compatibilityProfile = static_cast<uint32_t>(compatibility);
    }
    Force(b.bKeepAUDelimiter, row.keep_au_delimiter);
    Force(b.bKeepPS, row.keep_ps);
    Force(b.bRemoveSEI, row.remove_sei);
    Force(b.bRemoveFiller, row.remove_filler);
    Force(b.bSmallAtoms, row.small_atoms);
    out.atom_ordering_off = row.atom_ordering_off;
    return;
  }
  // Reached by values without a row, such as 0 or 9; the host's options then stay as copied.
  b.bIsGenericMP4 = 1;
}

// Runs on a record the compatibility row has already changed. Options not assigned here keep the
// row's values: compatibility 1 with kFormat3gp loses bISForSonyPSP but still has bRemoveFiller at
// 1.
void ApplyFormat(int32_t format, int32_t compatibility, mp4_box_settings& b) {
  switch (format) {
    case kFormat3gp:
      b.bISForSonyPSP = b.bIsForiPod = b.bIsISMACompatibility = 0;
      b.bIsQuickTimeFormat = b.bIsMJ2Format = b.bIsFlashFormat = 0;
      b.bKeepAUDelimiter = 0;
      b.bIsGenericMP4 = 1;
      break;
    case kFormatMj2:
      b.bISForSonyPSP = b.bIsForiPod = b.bIsQuickTimeFormat = 0;
      b.bIsISMACompatibility = b.bIsGenericMP4 = b.bIsFlashFormat = 0;
      b.bIsMJ2Format = 1;
      break;
    // The mode flags stay as they are, so compatibility 9 gives bIsGenericMP4 = 1 together with
    // compatibilityProfile = 9.
    case kFormatCff:
      b.bKeepAUDelimiter = 1;
      b.bKeepPS = 0;
      b.bRemoveSEI = 0;
      b.bRemoveFiller = 0;
      b.compatibilityProfile = static_cast<uint32_t>(compatibility);
      break;
    default:
      break;
  }
}

}  // namespace

DerivedBoxSettings DeriveBoxSettings(const InternalSettings& s, int64_t creation_time) {
  DerivedBoxSettings out;
  // Fields that nothing below assigns, mode flags above all, must read as 0.
  std::memset(&out.box, 0, sizeof out.box);
  out.atom_ordering_off = false;
  mp4_box_settings& b = out.box;
  b.valid = 1;
  b.bKeepAUDelimiter = Flag(s.bKeepAUDelimiter);
  b.bKeepPS = Flag(s.KeepPS);
  b.bRemoveSEI = Flag(s.RemoveSEI);
  b.bSmallAtoms = Flag(s.SmallAtoms);
  // A negative offset wraps here, -1 becoming 0xFFFFFFFF; readers must cast back to a signed type
  // to recover it.
  b.nMedia_time_offset = static_cast<uint32_t>(s.media_time_offset);
  b.bRemoveFiller = Flag(s.RemoveFiller);
  b.audioOffsetMs = static_cast<uint32_t>(s.Audio_offset_ms);
  b.inputVideoTimescale = s.InputVideoTimescale;
  b.fragmented = s.fragmented != 0 ? 1 : 0;
  b.bufferingMode = s.buffering_mode;

  // This order matters: swapped, the row would override the options and mode flags the format
  // insists on.
  ApplyCompatibility(s.stream_compatibility, out);
  ApplyFormat(s.format_type, s.stream_compatibility, b);

  b.timecodeStart = s.timecode_start;
  b.creationTime = creation_time;
  // When the first element is zero, nothing is copied and the array stays zeroed. The source must
  // hold at least as many bytes as the destination, whose size sets the length.
  if (s.metadata_params[0] != 0) std::memcpy(b.metadataParameters, s.metadata_params, sizeof b.metadataParameters);
  return out;
}

void DumpBoxSettings(const mp4_box_settings& b, mp4mux_printf_fn inf_printf) {
  if (!inf_printf) return;
  const struct {
    const char* format;
    uint32_t value;
  } lines[] = {
      {"bIsFlashFormat %d\n", b.bIsFlashFormat},
      {"bIsForiPod %d\n", b.bIsForiPod},
      {"bISForSonyPSP %d\n", b.bISForSonyPSP},
      {"bIsISMACompatibility %d\n", b.bIsISMACompatibility},
      {"bIsMJ2Format %d\n", b.bIsMJ2Format},
      {"bIsQuickTimeFormat %d\n", b.bIsQuickTimeFormat},
      {"bKeepAUDelimiter %d\n", b.bKeepAUDelimiter},
      {"bKeepPS %d\n", b.bKeepPS},
      {"bRemoveFiller %d\n", b.bRemoveFiller},
      {"bRemoveSEI %d\n", b.bRemoveSEI},
      {"bSmallAtoms %d\n", b.bSmallAtoms},
      {"nMedia_time_offset %d\n", b.nMedia_time_offset},
  };
  // The cast matches %d and shows a wrapped negative offset as negative again.
  for (const auto& line : lines) inf_printf(line.format, static_cast<int>(line.value));
}

int32_t FramesPerChunk(const InternalSettings& settings) {
  return settings.frames_per_chunk > 0 ? settings.frames_per_chunk : kDefaultFramesPerChunk;
}

}  // namespace mp4mux

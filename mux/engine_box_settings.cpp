/*
 * Turns the muxer's internal settings into the box settings and a flag that switches atom ordering
 * off. The caller's options are copied first, the stream compatibility then overrides some of
 * them, and the file format has the last word, so the order of the two steps decides the result.
 * Helpers print the result and supply the number of frames per chunk.
 */
#include "mux/engine_box_settings.h"

#include <cstring>

namespace mp4mux {
namespace {

constexpr int32_t kDefaultFramesPerChunk = 10;

enum Format : int32_t { kFormatMp4 = 0, kFormat3gp = 1, kFormatMj2 = 2, kFormatCff = 3 };

// Any nonzero value becomes exactly 1, so a setting of -1 or 2 is stored as 1.
uint32_t Flag(int32_t value) { return value != 0 ? 1u : 0u; }

// The stream compatibility's mode flag and the option values it forces.
void ApplyCompatibility(int32_t compatibility, DerivedBoxSettings& out) {
  // Options that a case does not name keep the caller's value: 3, for one, leaves bRemoveFiller
  // and bRemoveSEI as they were set.
  mp4_box_settings& b = out.box;
  switch (compatibility) {
    case 1:
      b.bISForSonyPSP = 1;
      b.bKeepAUDelimiter = 1;
      b.bKeepPS = 0;
      b.bRemoveFiller = 1;
      out.atom_ordering_off = true;
      break;
    case 2:
    case 7:
      b.bIsForiPod = 1;
      // The one difference between 7 and 2: 7 clears bRemoveSEI, while 2 leaves the caller's
      // choice.
      if (compatibility == 7) b.bRemoveSEI = 0;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      b.bRemoveFiller = 1;
      break;
    case 3:
      b.bIsISMACompatibility = 1;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      out.atom_ordering_off = true;
      break;
    case 4:
      b.bIsQuickTimeFormat = 1;
      b.bRemoveSEI = 1;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      b.bRemoveFiller = 1;
      break;
    case 5:
      b.bIsSonyPcm = 1;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      b.bSmallAtoms = 0;
      break;
    case 6:
      b.bIsFlashFormat = 1;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      break;
    case 8:
    case 10:
      b.compatibilityProfile = static_cast<uint32_t>(compatibility);
      b.bRemoveSEI = 1;
      b.bKeepAUDelimiter = 0;
      b.bKeepPS = 0;
      b.bRemoveFiller = 1;
      break;
    default:
      // Also taken by values without a case, such as 0 or 9.
      b.bIsGenericMP4 = 1;
      break;
  }
}

// Replaces mode flags but not every option forced before it. Compatibility 2 with kFormat3gp ends
// with bIsForiPod 0 and bIsGenericMP4 1, yet bRemoveFiller stays 1 and bKeepPS stays 0.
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
    case kFormatCff:
      // Reverses options that compatibility 8 or 10 has just forced: bRemoveSEI and bRemoveFiller
      // go back to 0.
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
  // The mode flags rely on this: the steps below set the one that applies and mostly leave the
  // others untouched.
  std::memset(&out.box, 0, sizeof out.box);
  out.atom_ordering_off = false;
  mp4_box_settings& b = out.box;
  b.valid = 1;
  b.bKeepAUDelimiter = Flag(s.bKeepAUDelimiter);
  b.bKeepPS = Flag(s.KeepPS);
  b.bRemoveSEI = Flag(s.RemoveSEI);
  b.bSmallAtoms = Flag(s.SmallAtoms);
  // A negative offset keeps its bits in the unsigned field: -1 is stored as 0xFFFFFFFF, and
  // DumpBoxSettings casts it back to print -1.
  b.nMedia_time_offset = static_cast<uint32_t>(s.media_time_offset);
  b.bRemoveFiller = Flag(s.RemoveFiller);
  b.audioOffsetMs = static_cast<uint32_t>(s.Audio_offset_ms);
  b.inputVideoTimescale = s.InputVideoTimescale;
  b.fragmented = s.fragmented != 0 ? 1 : 0;
  b.bufferingMode = s.buffering_mode;

  ApplyCompatibility(s.stream_compatibility, out);
  ApplyFormat(s.format_type, s.stream_compatibility, b);

  b.timecodeStart = s.timecode_start;
  b.creationTime = creation_time;
  // The copy is as long as the destination, so the source must be at least that large. When its
  // first element is 0 the field stays zeroed.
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
  for (const auto& line : lines) inf_printf(line.format, static_cast<int>(line.value));
}

// Zero and negative settings both select the default of 10.
int32_t FramesPerChunk(const InternalSettings& settings) {
  return settings.frames_per_chunk > 0 ? settings.frames_per_chunk : kDefaultFramesPerChunk;
}

}  // namespace mp4mux

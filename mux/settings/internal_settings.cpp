// Copy rule from the host settings record to the internal settings.
#include "mux/settings/internal_settings.h"

#include <cstring>

namespace mp4mux {

int32_t MapStreamCompatibility(int32_t compatibility) {
  if (compatibility >= 1 && compatibility <= 9) return compatibility;
  // Internal 10 is taken by host value 11, so a host 10 cannot pass through unchanged and becomes
  // 0 below.
  if (compatibility == 11) return 10;
  return 0;
}

// Undoes the mapping only for values that survived it: host 11 becomes 10 and returns as 11, but a
// host value mapped to 0 comes back as 0.
int32_t HostStreamCompatibility(int32_t internal) { return internal == 10 ? 11 : internal; }

void CopyLeadingSettings(const mp4_m_settings& s, InternalSettings& out) {
  out.format_type = s.format_type;
  out.stream_compatibility = MapStreamCompatibility(s.stream_compatibility);
  out.frames_per_chunk = s.frames_per_chunk;
  // Clearing first and copying at most 1023 bytes keeps the name terminated, and leaves no tail of
  // a longer earlier name.
  std::memset(out.output_file, 0, sizeof(out.output_file));
  if (s.output_file != nullptr) {
    const size_t length = strnlen(s.output_file, sizeof(out.output_file) - 1);
    std::memcpy(out.output_file, s.output_file, length);
  }
}

void CopyToInternalSettings(const mp4_m_settings& s, InternalSettings& out) {
  CopyLeadingSettings(s, out);
  out.atom_ordering = s.atom_ordering;
  out.timecode_start = s.timecode_start;
  std::memset(out.metadata_params, 0, sizeof(out.metadata_params));
  if (s.metadata_params != nullptr) {
    // Reads all 32 bytes whatever they hold, so the host's block must be at least that long.
    std::memcpy(out.metadata_params, s.metadata_params, sizeof(out.metadata_params));
  }
  out.relaxed_detection = s.relaxed_detection;
  out.value_54 = s.value_54;
  out.InputVideoTimescale = s.InputVideoTimescale;
  out.bKeepAUDelimiter = s.bKeepAUDelimiter;
  out.KeepPS = s.KeepPS;
  out.RemoveSEI = s.RemoveSEI;
  out.SmallAtoms = s.SmallAtoms;
  out.value_6c = s.value_6c;
  out.media_time_offset = s.media_time_offset;
  out.RemoveFiller = s.RemoveFiller;
  out.value_78 = s.value_78;
  out.aac_backward_compatible = s.aac_backward_compatible;
  out.Audio_offset_ms = s.Audio_offset_ms;
  // Only the low byte is kept: 1 stays 1, but 256 would become 0.
  out.fragmented = static_cast<uint8_t>(s.fragmented & 0xFF);
  out.buffering_mode = static_cast<uint8_t>(s.buffering_mode & 0xFF);
  out.encryption_provider = nullptr;
  if (s.encryption_provider != nullptr) {
    // Copies the handle stored at that address, so the host's variable is not needed after this
    // call.
    std::memcpy(&out.encryption_provider, s.encryption_provider, sizeof(out.encryption_provider));
  }
}

}  // namespace mp4mux

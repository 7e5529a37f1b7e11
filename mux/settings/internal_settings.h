// The muxer's own copy of a host settings record.
#pragma once

#include <cstdint>

#include "mp4mux.h"

namespace mp4mux {

constexpr int32_t kMetadataParamsSize = 32;
constexpr int32_t kOutputFileCapacity = 1024;  // longer names keep their first 1023 bytes

// What the muxer object and its engine read of the settings. Stream compatibility is the
// mapped value (MapStreamCompatibility); pointers of the host record are not kept, only the
// data they lead to.
struct InternalSettings {
  int32_t format_type = 0;
  int32_t stream_compatibility = 0;
  int32_t frames_per_chunk = 0;
  char output_file[kOutputFileCapacity] = {};
  int32_t atom_ordering = 0;
  int32_t timecode_start = 0;
  uint8_t metadata_params[kMetadataParamsSize] = {};
  int32_t relaxed_detection = 0;
  int64_t value_54 = 0;
  double InputVideoTimescale = 0;
  int32_t bKeepAUDelimiter = 0;
  int32_t KeepPS = 0;
  int32_t RemoveSEI = 0;
  int32_t SmallAtoms = 0;
  int32_t value_6c = 0;
  int32_t media_time_offset = 0;
  int32_t RemoveFiller = 0;
  int32_t value_78 = 0;
  int32_t aac_backward_compatible = 0;
  int32_t Audio_offset_ms = 0;
  uint8_t fragmented = 0;
  uint8_t buffering_mode = 0;
  void* encryption_provider = nullptr;  // the provider handle the host record points at
};

// Internal value of a host stream compatibility: 1 to 9 unchanged, 11 → 10, others → 0.
int32_t MapStreamCompatibility(int32_t compatibility);
// The host value an internal stream compatibility came from: 10 → 11, others unchanged.
int32_t HostStreamCompatibility(int32_t internal);

// Takes over the fields that may also change while muxing: format type, stream
// compatibility (mapped), frames per chunk and the output file name.
void CopyLeadingSettings(const mp4_m_settings& s, InternalSettings& out);

// Takes over every field of a validated record.
void CopyToInternalSettings(const mp4_m_settings& s, InternalSettings& out);

}  // namespace mp4mux

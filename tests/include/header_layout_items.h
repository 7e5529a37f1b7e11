/* Sizes and offsets of the public records, listed once for the C and the C++ test. Each
 * entry expands SIZE(type, expected) or OFFSET(type, member, expected). */
#ifndef MP4MUX_HEADER_LAYOUT_ITEMS_H
#define MP4MUX_HEADER_LAYOUT_ITEMS_H

/* Expands one ordered list of record sizes and member offsets through two macros the caller passes
   in. Entries have no separator between them, so the macros must supply it: C_SIZE and C_OFFSET in
   header_c_test.c end in a comma and drop the expected value, which turns the list into an array
   initialiser. An entry's position is its only identity there, so output_file's offset is element
   1, expected at 12. The numbers assume 8-byte pointers: in mp4_data_record, length follows the
   data pointer at 8; with 4-byte pointers it would sit at 4. Every line except the last needs its
   trailing backslash, or the list ends early. */
#define MP4MUX_LAYOUT_ITEMS(SIZE, OFFSET)                          \
  SIZE(struct mp4_m_settings, 4096)                                \
  OFFSET(struct mp4_m_settings, output_file, 0x0C)                 \
  OFFSET(struct mp4_m_settings, metadata_params, 0x3C)             \
  OFFSET(struct mp4_m_settings, output_path, 0x48)                 \
  OFFSET(struct mp4_m_settings, value_54, 0x54)                    \
  OFFSET(struct mp4_m_settings, InputVideoTimescale, 0x84)         \
  OFFSET(struct mp4_m_settings, encryption_provider, 0x94)         \
  SIZE(mp4_stream_options, 16)                                     \
  OFFSET(mp4_stream_options, description, 8)                       \
  SIZE(mp4_stream_description, 64)                                 \
  OFFSET(mp4_stream_description, frame_period, 0x08)               \
  OFFSET(mp4_stream_description, aspect_or_language, 0x18)         \
  OFFSET(mp4_stream_description, name, 0x30)                       \
  OFFSET(mp4_stream_description, text, 0x38)                       \
  SIZE(mp4_data_record, 32)                                        \
  OFFSET(mp4_data_record, length, 8)                               \
  OFFSET(mp4_data_record, time, 16)                                \
  OFFSET(mp4_data_record, kind, 24)                                \
  SIZE(mp4_time_record, 16)                                        \
  SIZE(mp4_subsample_record, 160)                                  \
  OFFSET(mp4_subsample_record, count, 0x14)                        \
  OFFSET(mp4_subsample_record, sizes, 0x18)                        \
  SIZE(struct bufstream, 112)                                      \
  OFFSET(struct bufstream, state, 0x68)                            \
  SIZE(bs_write_at_request, 20)                                    \
  SIZE(bs_relocation_block, 72)                                    \
  SIZE(drm_key_record, 53)                                         \
  OFFSET(drm_key_record, iv, 5)                                    \
  OFFSET(drm_key_record, kid, 21)                                  \
  OFFSET(drm_key_record, key, 37)                                  \
  SIZE(drm_track_info, 8)                                          \
  SIZE(drm_system_info, 28)                                        \
  OFFSET(drm_system_info, data, 16)                                \
  OFFSET(drm_system_info, size, 24)                                \
  SIZE(drm_encryption_config, 540)                                 \
  OFFSET(drm_encryption_config, purchase_location, 260)            \
  OFFSET(drm_encryption_config, system_info, 516)                  \
  OFFSET(drm_encryption_config, track_key, 524)                    \
  OFFSET(drm_encryption_config, unit_key, 532)                     \
  SIZE(drm_host_applier, 32)

#endif

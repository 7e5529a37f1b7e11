/* The public header as a C11 host sees it: layout values and a small use of the interface.
 * header_layout_test.cpp compares them with what C++ sees. */
#include <string.h>

#include "header_layout_items.h"
#include "mp4mux.h"

#define C_SIZE(type, expected) sizeof(type),
#define C_OFFSET(type, member, expected) offsetof(type, member),
static const size_t kCLayout[] = {MP4MUX_LAYOUT_ITEMS(C_SIZE, C_OFFSET)};

const size_t* mp4mux_c_layout(size_t* count);
int mp4mux_c_host_steps(void);

const size_t* mp4mux_c_layout(size_t* count) {
  *count = sizeof(kCLayout) / sizeof(kCLayout[0]);
  return kCLayout;
}

/* Fills, checks and reads back settings as a C host would; 0 when every step holds. */
int mp4mux_c_host_steps(void) {
  mp4_m_settings s;
  const char* text = mp4MuxDefaults(&s, MP4MUX_PRESET_PSP_4000);
  void* api = mp4MuxGetAPIExt(1);
  mp4mux_info_fn info = NULL;
  char version[11] = {0};
  if (text == NULL || strcmp(text, "PSP, MP4 Muxer") != 0) return 1;
  if (s.stream_compatibility != 1 || s.RemoveFiller != 1 || s.Audio_offset_ms != 500) return 2;
  if (mp4MuxChkSettings(NULL, &s) != 0) return 3;
  s.KeepPS = 2;
  if (mp4MuxChkSettings(NULL, &s) != 1) return 4;
  /* ISO C has no cast from an object pointer to a function pointer; copy the bytes. */
  memcpy(&info, &api, sizeof(info));
  if (info == NULL || info(4, version) != 0 || strcmp(version, "9.7.9.9267") != 0) return 5;
  return 0;
}

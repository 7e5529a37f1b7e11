/* The key file of --cenc and the track-key callback that hands its key to every track. Each
 * track gets an IV of its own: the file's IV with the track ID added to its first four bytes,
 * or random bytes, so that no two tracks share a keystream. */
#include "cenc_keys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct KeyFile {
  drm_key_record record; /* ivSize 0: random IVs */
  uint32_t scheme;
  drm_system_info system;
  uint8_t pssh_data[4096];
} KeyFile;

/* The one key file of a run: the library's callback gets no pointer of the host's. */
static KeyFile g_key_file;

static int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Decodes hex text into out (room bytes); the byte count, or -1 when it is not whole hex or
 * does not fit. */
static long DecodeHex(const char* text, uint8_t* out, size_t room) {
  size_t n = 0;
  while (text[0] != '\0') {
    const int high = HexValue((unsigned char)text[0]);
    const int low = high < 0 ? -1 : HexValue((unsigned char)text[1]);
    if (low < 0 || n == room) return -1;
    out[n++] = (uint8_t)(high << 4 | low);
    text += 2;
  }
  return (long)n;
}

static int RandomBytes(uint8_t* out, size_t n) {
  FILE* source = fopen("/dev/urandom", "rb");
  const int ok = source != NULL && fread(out, 1, n, source) == n;
  if (source != NULL) fclose(source);
  return ok;
}

static int32_t GiveTrackKey(void* context, const drm_track_info* track, drm_key_record** record,
                            drm_host_applier** host_applier) {
  drm_key_record* out = *record;
  uint32_t i;
  (void)context;
  (void)host_applier;
  *out = g_key_file.record;
  out->isEncrypted = 1;
  if (g_key_file.record.ivSize == 0) {
    out->ivSize = 16;
    return RandomBytes(out->iv, 16) ? 0 : 1;
  }
  for (i = 0; i < 4; ++i) out->iv[3 - i] = (uint8_t)(out->iv[3 - i] + (track->track_id >> (8 * i)));
  return 0;
}

/* Reads one "name=value" line into the key file; a message on failure. */
static const char* TakeLine(char* line, int* have_kid, int* have_key) {
  char* value = strchr(line, '=');
  long n;
  if (value == NULL) return "a line is not name=hex";
  *value++ = '\0';
  if (strcmp(line, "kid") == 0) {
    *have_kid = DecodeHex(value, g_key_file.record.kid, 16) == 16;
    return *have_kid ? NULL : "kid= needs 16 bytes of hex";
  }
  if (strcmp(line, "key") == 0) {
    *have_key = DecodeHex(value, g_key_file.record.key, 16) == 16;
    return *have_key ? NULL : "key= needs 16 bytes of hex";
  }
  if (strcmp(line, "iv") == 0) {
    n = DecodeHex(value, g_key_file.record.iv, 16);
    if (n != 8 && n != 16) return "iv= needs 8 or 16 bytes of hex";
    g_key_file.record.ivSize = (uint8_t)n;
    return NULL;
  }
  if (strcmp(line, "scheme") == 0) {
    if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) return "scheme= is 0 or 1";
    g_key_file.scheme = (uint32_t)(value[0] - '0');
    return NULL;
  }
  if (strcmp(line, "system_id") == 0) {
    return DecodeHex(value, g_key_file.system.system_id, 16) == 16 ? NULL : "system_id= needs 16 bytes of hex";
  }
  if (strcmp(line, "pssh_data") == 0) {
    n = DecodeHex(value, g_key_file.pssh_data, sizeof g_key_file.pssh_data);
    if (n < 0) return "pssh_data= is hex of at most 4096 bytes";
    g_key_file.system.size = (uint32_t)n;
    return NULL;
  }
  return "unknown name in the key file";
}

static const char* ReadKeyFile(const char* path) {
  char line[16384];
  int have_kid = 0, have_key = 0;
  const char* problem = NULL;
  FILE* file = fopen(path, "r");
  if (file == NULL) return "cannot open the key file";
  while (problem == NULL && fgets(line, sizeof line, file) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] != '\0' && line[0] != '#') problem = TakeLine(line, &have_kid, &have_key);
  }
  fclose(file);
  if (problem == NULL && (!have_kid || !have_key)) problem = "the key file needs kid= and key=";
  return problem;
}

void* CreateKeyFileProvider(const char* path) {
  drm_encryption_config config;
  const char* problem;
  void* provider = NULL;
  memset(&g_key_file, 0, sizeof g_key_file);
  problem = ReadKeyFile(path);
  if (problem == NULL) {
    memset(&config, 0, sizeof config);
    config.scheme = g_key_file.scheme;
    g_key_file.system.data = g_key_file.system.size != 0 ? g_key_file.pssh_data : NULL;
    config.system_info = &g_key_file.system;
    config.track_key = GiveTrackKey;
    provider = drmCreateEncryptionProvider(&config);
    if (provider == NULL) problem = "the encryption provider cannot be created";
  }
  if (problem != NULL) {
    fprintf(stderr, "mp4mux: %s: %s\n", path, problem);
    FreeKeyFileProvider(NULL);
  }
  return provider;
}

void FreeKeyFileProvider(void* provider) {
  drmFreeEncryptionProvider(provider);
  memset(&g_key_file, 0, sizeof g_key_file);
}

/* The sample host's encryption: a key file read into a provider of the library. */
#ifndef MP4MUX_TOOL_CENC_KEYS_H
#define MP4MUX_TOOL_CENC_KEYS_H

#include "mp4mux.h"

/* Reads the key file at path: lines "name=hex" with kid= and key= (16 bytes each), optional
 * iv= (8 or 16 bytes; by default each track gets 16 random bytes), scheme=0|1 (default 0),
 * system_id= (16 bytes) and pssh_data=. Lines starting with '#' and empty lines are skipped.
 * Returns the provider handle, or null after printing what is wrong to stderr. */
void* CreateKeyFileProvider(const char* path);
/* Frees the provider and wipes the keys read. */
void FreeKeyFileProvider(void* provider);

#endif

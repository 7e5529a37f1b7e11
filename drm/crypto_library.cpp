/*
 * Adapts the AES-128 counter cipher to the appliers' interface, where SetIV reports success as 1
 * but GetCounter reports it as 0.
 */
#include "drm/crypto_library.h"

#include <cstring>
#include <new>

int32_t CVraskAESLibraryImpl::SetIV(const uint8_t* iv, uint32_t length) {
  if (!iv || length != 16) return 0;
  return cipher.SetIV(iv) ? 1 : 0;
}

int32_t CVraskAESLibraryImpl::GetCounter(uint8_t* out, uint32_t* size) {
  if (!size) return -1;
  if (!out) {
    *size = 16;
    return 0;
  }
  // A larger *size passes too, but just 16 bytes are written.
  if (*size < 16) return -1;
  std::memcpy(out, cipher.GetCounter(), 16);
  return 0;
}

ICryptoLibraryWrapper* CreateAesLibrary() { return new (std::nothrow) CVraskAESLibraryImpl(); }

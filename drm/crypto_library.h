// The small cipher interface the encryption appliers use: one AES-128 key and one counter
// stream per object.
#pragma once

#include <cstdint>

#include "drm/aes128_ctr.h"

class ICryptoLibraryWrapper {
 public:
  virtual ~ICryptoLibraryWrapper() = default;
  // 0, or -1 when length is not 16 (the key held stays).
  virtual int32_t SetKey(const uint8_t* key, uint32_t length) = 0;
  // Starts the counter stream at iv; non-zero when its first keystream block was computed
  // (0 also for a length other than 16 or no key).
  virtual int32_t SetIV(const uint8_t* iv, uint32_t length) = 0;
  // With out null, sets *size to 16. Otherwise copies the first unused counter block to out:
  // 0, or -1 when *size is below 16.
  virtual int32_t GetCounter(uint8_t* out, uint32_t* size) = 0;
  // out null: in place. 0 on success, 1 on failure (no key).
  virtual int32_t Encrypt(const uint8_t* in, uint32_t length, uint8_t* out) = 0;
  virtual int32_t Decrypt(const uint8_t* in, uint32_t length, uint8_t* out) = 0;
};

class CVraskAESLibraryImpl final : public ICryptoLibraryWrapper {
 public:
  int32_t SetKey(const uint8_t* key, uint32_t length) override { return cipher.SetKey(key, length); }
  int32_t SetIV(const uint8_t* iv, uint32_t length) override;
  int32_t GetCounter(uint8_t* out, uint32_t* size) override;
  int32_t Encrypt(const uint8_t* in, uint32_t length, uint8_t* out) override {
    return cipher.Encrypt(in, length, out) ? 0 : 1;
  }
  int32_t Decrypt(const uint8_t* in, uint32_t length, uint8_t* out) override {
    return cipher.Decrypt(in, length, out) ? 0 : 1;
  }

 private:
  Zr_Crypto_AES128_CNTR cipher;
};

// Null when the allocation fails.
ICryptoLibraryWrapper* CreateAesLibrary();

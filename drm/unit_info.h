// What an encryption applier reports for each finished sample: the encrypted bytes, the
// clear/protected byte counts of its sub-samples and the key record it was encrypted with.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// Key record exchanged with the host and kept per track and per sample (53 bytes).
struct drm_key_record {
  uint32_t isEncrypted;  // 0: samples stay clear
  uint8_t ivSize;        // 8 or 16; 0: no IV given
  uint8_t iv[16];        // with ivSize 8 only bytes 0-7 are the IV
  uint8_t kid[16];       // all zero: no key given
  uint8_t key[16];
};
#pragma pack(pop)
static_assert(sizeof(drm_key_record) == 53, "drm_key_record is 53 packed bytes");

struct SubSamplePair {
  uint32_t clearBytes;
  uint32_t protectedBytes;
};

struct UnitInfo {
  uint8_t* data = nullptr;  // the applier's buffer; valid until its next ProcessUnit
  uint32_t size = 0;
  uint32_t count = 0;              // number of pairs
  SubSamplePair* pairs = nullptr;  // owned by the applier, freed by ReleaseUnitInfo
  drm_key_record* keyRecord = nullptr;
};

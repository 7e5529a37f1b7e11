#include "drm/aes128_ctr.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// FIPS-197 S-box; used by the key expansion only, so that the exported round keys are the
// standard ones. Blocks are enciphered by libcrypto.
constexpr uint8_t kSBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76, 0xca, 0x82, 0xc9,
    0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0, 0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f,
    0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15, 0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07,
    0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75, 0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3,
    0x29, 0xe3, 0x2f, 0x84, 0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58,
    0xcf, 0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8, 0x51, 0xa3,
    0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2, 0xcd, 0x0c, 0x13, 0xec, 0x5f,
    0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73, 0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88,
    0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb, 0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac,
    0x62, 0x91, 0x95, 0xe4, 0x79, 0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a,
    0xae, 0x08, 0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a, 0x70,
    0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e, 0xe1, 0xf8, 0x98, 0x11,
    0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf, 0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42,
    0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16};

void ExpandKey(const uint8_t* key, uint8_t* roundKeys) {
  static constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
  std::memcpy(roundKeys, key, 16);
  for (int word = 4; word < 44; ++word) {
    uint8_t t[4];
    std::memcpy(t, roundKeys + 4 * (word - 1), 4);
    if (word % 4 == 0) {
      const uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(kSBox[t[1]] ^ kRcon[word / 4 - 1]);
      t[1] = kSBox[t[2]];
      t[2] = kSBox[t[3]];
      t[3] = kSBox[first];
    }
    for (int i = 0; i < 4; ++i) roundKeys[4 * word + i] = roundKeys[4 * (word - 4) + i] ^ t[i];
  }
}

uint8_t Times2(uint8_t v) { return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1b : 0)); }

uint8_t Multiply(uint8_t v, uint8_t factor) {
  uint8_t product = 0;
  for (; factor; factor >>= 1, v = Times2(v)) {
    if (factor & 1) product ^= v;
  }
  return product;
}

// The equivalent inverse cipher's schedule: InvMixColumns over round keys 1 to 9.
void InverseSchedule(const uint8_t* encryptionKeys, uint8_t* decryptionKeys) {
  std::memcpy(decryptionKeys, encryptionKeys, 176);
  for (int column = 4; column < 40; ++column) {
    uint8_t* c = decryptionKeys + 4 * column;
    const uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
    c[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
    c[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
    c[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
    c[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
  }
}

uint64_t LowHalf(const uint8_t* counter) {
  uint64_t v = 0;
  for (int i = 8; i < 16; ++i) v = (v << 8) | counter[i];
  return v;
}

void SetLowHalf(uint8_t* counter, uint64_t v) {
  for (int i = 15; i >= 8; --i, v >>= 8) counter[i] = static_cast<uint8_t>(v);
}

void IncrementLowHalf(uint8_t* counter) { SetLowHalf(counter, LowHalf(counter) + 1); }

// counter += blocks over all sixteen bytes, as libcrypto's counter mode counts.
void AddWhole(uint8_t* counter, uint64_t blocks) {
  unsigned carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = counter[i] + static_cast<unsigned>(blocks & 0xFF) + carry;
    counter[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
    blocks >>= 8;
  }
}

constexpr uint8_t kZeroBlock[16] = {};

bool CipherBytes(EVP_CIPHER_CTX* context, const uint8_t* in, uint8_t* out, uint64_t length) {
  while (length > 0) {
    const int piece = static_cast<int>(std::min<uint64_t>(length, 1u << 30));
    int written = 0;
    if (EVP_EncryptUpdate(context, out, &written, in, piece) != 1 || written != piece) return false;
    in += piece;
    out += piece;
    length -= static_cast<uint64_t>(piece);
  }
  return true;
}

}  // namespace

bool Zr_Crypto_BlockMechanism_Base::EncryptCounterRun(const uint8_t* counter, const uint8_t* in, uint8_t* out,
                                                      uint64_t blocks) {
  uint8_t block[16];
  uint8_t stream[16];
  std::memcpy(block, counter, 16);
  for (uint64_t n = 0; n < blocks; ++n, in += 16, out += 16) {
    if (!EncryptBlock(block, stream)) return false;
    for (int i = 0; i < 16; ++i) out[i] = in[i] ^ stream[i];
    IncrementLowHalf(block);
  }
  OPENSSL_cleanse(stream, sizeof stream);
  return true;
}

Zr_Crypto_BlockMechanism_AES128::Zr_Crypto_BlockMechanism_AES128()
    : counterPointer(counterBlock), keystreamPointer(keystreamBlock) {}

Zr_Crypto_BlockMechanism_AES128::~Zr_Crypto_BlockMechanism_AES128() {
  Wipe();
  EVP_CIPHER_CTX_free(blockEncryption);
  EVP_CIPHER_CTX_free(blockDecryption);
  EVP_CIPHER_CTX_free(counterRuns);
}

void Zr_Crypto_BlockMechanism_AES128::Wipe() {
  keyState = 0;
  runCounterKnown = false;
  OPENSSL_cleanse(runCounter, sizeof runCounter);
  OPENSSL_cleanse(encryptionKeys, sizeof encryptionKeys);
  OPENSSL_cleanse(decryptionKeys, sizeof decryptionKeys);
  OPENSSL_cleanse(counterBlock, sizeof counterBlock);
  OPENSSL_cleanse(keystreamBlock, sizeof keystreamBlock);
  for (EVP_CIPHER_CTX* context : {blockEncryption, blockDecryption, counterRuns}) {
    if (context) EVP_CIPHER_CTX_reset(context);
  }
}

int32_t Zr_Crypto_BlockMechanism_AES128::KeyContexts(uint32_t state) {
  if (!blockEncryption) blockEncryption = EVP_CIPHER_CTX_new();
  if (!blockDecryption) blockDecryption = EVP_CIPHER_CTX_new();
  if (!counterRuns) counterRuns = EVP_CIPHER_CTX_new();
  static constexpr uint8_t kZeroCounter[16] = {};
  const uint8_t* key = encryptionKeys;
  bool keyed = blockEncryption && blockDecryption && counterRuns &&
               EVP_EncryptInit_ex(blockEncryption, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(blockEncryption, 0) == 1 &&
               EVP_EncryptInit_ex(counterRuns, EVP_aes_128_ctr(), nullptr, key, kZeroCounter) == 1;
  if (keyed && state == 2) {
    keyed = EVP_DecryptInit_ex(blockDecryption, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(blockDecryption, 0) == 1;
  }
  if (!keyed) {
    Wipe();
    return 1;
  }
  keyState = state;
  runCounterKnown = false;
  return 0;
}

int32_t Zr_Crypto_BlockMechanism_AES128::SetKey(const uint8_t* key, uint32_t length, bool decryptSchedule) {
  if (!key || length != 16) return -1;
  ExpandKey(key, encryptionKeys);
  if (decryptSchedule) {
    InverseSchedule(encryptionKeys, decryptionKeys);
  } else {
    OPENSSL_cleanse(decryptionKeys, sizeof decryptionKeys);
  }
  return KeyContexts(decryptSchedule ? 2 : 1);
}

int32_t Zr_Crypto_BlockMechanism_AES128::SetKeyObject(const IZrCryptoKeyObject& key, bool decryptSchedule) {
  if (key.GetKeyType() != kZrKeyTypeAes128) return 1;
  return SetKey(key.GetKeyBytes(), 16, decryptSchedule);
}

void Zr_Crypto_BlockMechanism_AES128::GetBuffers(uint8_t** counter, uint8_t** keystream) {
  *counter = counterPointer;
  *keystream = keystreamPointer;
}

bool Zr_Crypto_BlockMechanism_AES128::EncryptBlock(const uint8_t* in, uint8_t* out) {
  return keyState >= 1 && CipherBytes(blockEncryption, in, out, 16);
}

bool Zr_Crypto_BlockMechanism_AES128::DecryptBlock(const uint8_t* in, uint8_t* out) {
  int written = 0;
  return keyState >= 2 && EVP_DecryptUpdate(blockDecryption, out, &written, in, 16) == 1 && written == 16;
}

void Zr_Crypto_BlockMechanism_AES128::Clear() { Wipe(); }

bool Zr_Crypto_BlockMechanism_AES128::ExportState(uint8_t* out, uint32_t size) const {
  if (!out || size != kStateSize) return false;
  std::memcpy(out, &keyState, 4);
  std::memcpy(out + 4, encryptionKeys, 176);
  std::memcpy(out + 180, decryptionKeys, 176);
  return true;
}

bool Zr_Crypto_BlockMechanism_AES128::ImportState(const uint8_t* in, uint32_t size) {
  uint32_t state = 0;
  if (!in || size != kStateSize) return false;
  std::memcpy(&state, in, 4);
  if (state > 2) return false;
  Wipe();
  if (state == 0) return true;
  std::memcpy(encryptionKeys, in + 4, 176);
  std::memcpy(decryptionKeys, in + 180, 176);
  return KeyContexts(state) == 0;
}

bool Zr_Crypto_BlockMechanism_AES128::EncryptCounterRun(const uint8_t* counter, const uint8_t* in, uint8_t* out,
                                                        uint64_t blocks) {
  if (keyState < 1) return false;
  // Restarting the context costs more than a block; a stream that goes on needs none.
  if (!runCounterKnown || std::memcmp(runCounter, counter, 16) != 0) {
    runCounterKnown = false;
    if (EVP_EncryptInit_ex(counterRuns, nullptr, nullptr, nullptr, counter) != 1) return false;
    std::memcpy(runCounter, counter, 16);
  }
  if (!CipherBytes(counterRuns, in, out, blocks * 16)) return false;
  AddWhole(runCounter, blocks);
  runCounterKnown = true;
  return true;
}

Zr_Crypto_BlockMode_Base::~Zr_Crypto_BlockMode_Base() {
  if (ownsMechanism) delete mechanism;
}

Zr_Crypto_BlockMode_CNTR::Zr_Crypto_BlockMode_CNTR(Zr_Crypto_BlockMechanism_Base* blockMechanism)
    : Zr_Crypto_BlockMode_Base(blockMechanism, false), increment(IncrementLowHalf) {
  mechanism->GetBuffers(&counter, &keystream);
  std::memset(counter, 0, 16);
}

bool Zr_Crypto_BlockMode_CNTR::SetIV(const uint8_t* iv) {
  if (iv != counter) std::memcpy(counter, iv, 16);
  if (!mechanism->EncryptCounterRun(counter, kZeroBlock, keystream, 1)) return false;
  increment(counter);
  position = 0;
  return true;
}

int32_t Zr_Crypto_BlockMode_CNTR::Encrypt(const uint8_t* in, int64_t length, uint8_t* out) {
  if (length < 0) return 2;
  if (!out) out = const_cast<uint8_t*>(in);
  const uint64_t total = static_cast<uint64_t>(length);
  uint64_t done = 0;
  for (; done < total && position < blockSize; ++done) out[done] = in[done] ^ keystream[position++];
  // Whole blocks in runs that stop where the low half of the counter wraps.
  for (uint64_t blocks = (total - done) / 16; blocks > 0;) {
    const uint64_t low = LowHalf(counter);
    const uint64_t untilWrap = low == 0 ? UINT64_MAX : 0 - low;
    const uint64_t run = std::min(blocks, untilWrap);
    if (!mechanism->EncryptCounterRun(counter, in + done, out + done, run)) return 1;
    SetLowHalf(counter, low + run);
    done += run * 16;
    blocks -= run;
  }
  if (done < total) {
    // The keystream block of the last partial block comes from the same stream of runs.
    if (!mechanism->EncryptCounterRun(counter, kZeroBlock, keystream, 1)) return 1;
    increment(counter);
    position = 0;
    for (; done < total; ++done) out[done] = in[done] ^ keystream[position++];
  }
  return 0;
}

int32_t Zr_Crypto_BlockMode_CNTR::EncryptAt64(const uint8_t* iv, const uint8_t* in, uint64_t offset, int64_t length,
                                              uint8_t* out) {
  uint8_t start[16];
  std::memcpy(start, iv, 16);
  SetLowHalf(start, LowHalf(start) + offset / 16);
  if (!SetIV(start)) return 1;
  position = static_cast<int32_t>(offset % 16);
  return Encrypt(in, length, out);
}

int32_t Zr_Crypto_BlockMode_CNTR::EncryptAt32(const uint8_t* iv, const uint8_t* in, uint32_t offset, int64_t length,
                                              uint8_t* out) {
  return EncryptAt64(iv, in, offset, length, out);
}

/*
 * Encrypts a byte stream with AES-128 in counter mode, resumable at any byte. A key has to be set
 * first: it is expanded into round keys and loaded into the libcrypto contexts. The mode works
 * directly in the mechanism's counter and keystream blocks, so wiping the mechanism clears the
 * mode's blocks too. Encrypt uses up leftover keystream, hands whole blocks to EncryptCounterRun,
 * and keeps the unused rest of a last partial block for the next call.
 */
#include "drm/aes128_ctr.h"

// The AES_KEY calls are deprecated in OpenSSL 3 but are the only ones that hand out round keys.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// libcrypto keeps the words of an AES_KEY either as big-endian values (its portable code) or
// in the round keys' own byte order (its x86-64 assembly). A key whose first word is 00 01 02 03
// tells which this one does.
bool WordsAreBigEndianValues() {
  // The probe runs once, on the first call; C++ guards the initialization of a local static
  // against concurrent callers.
  static const bool bigEndian = [] {
    static constexpr uint8_t kProbe[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    AES_KEY probe;
    AES_set_encrypt_key(kProbe, 128, &probe);
    const bool values = probe.rd_key[0] == 0x00010203u;
    OPENSSL_cleanse(&probe, sizeof probe);
    return values;
  }();
  return bigEndian;
}

// Round key `round` of a schedule as its sixteen bytes.
void RoundKeyBytes(const AES_KEY& schedule, int round, uint8_t* out) {
  const uint32_t* words = schedule.rd_key + 4 * round;
  if (!WordsAreBigEndianValues()) {
    std::memcpy(out, words, 16);
    return;
  }
  // The word 0x00010203 is shifted by 24, 16, 8 and 0 and gives the bytes 00 01 02 03.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (24 - 8 * (i % 4)));
}

// The eleven round keys from libcrypto: the cipher's, and with a decryption schedule the
// equivalent inverse cipher's (round keys 1 to 9 through InvMixColumns), both kept from round
// 0 to round 10. libcrypto keeps the inverse cipher's rounds in the order they are used, from
// round 10 down, so they are turned round.
bool ExpandKey(const uint8_t* key, uint8_t* encryptionKeys, uint8_t* decryptionKeys) {
  AES_KEY encryption, decryption;
  bool expanded = AES_set_encrypt_key(key, 128, &encryption) == 0;
  for (int round = 0; expanded && round <= 10; ++round) RoundKeyBytes(encryption, round, encryptionKeys + 16 * round);
  if (decryptionKeys) {
    expanded = expanded && AES_set_decrypt_key(key, 128, &decryption) == 0;
    for (int round = 0; expanded && round <= 10; ++round) {
      RoundKeyBytes(decryption, 10 - round, decryptionKeys + 16 * round);
    }
    OPENSSL_cleanse(&decryption, sizeof decryption);
  }
  // The schedule on the stack is key material; a plain memset just before it goes out of scope
  // could be optimized away.
  OPENSSL_cleanse(&encryption, sizeof encryption);
  return expanded;
}

uint64_t LowHalf(const uint8_t* counter) {
  uint64_t v = 0;
  for (int i = 8; i < 16; ++i) v = (v << 8) | counter[i];
  return v;
}

void SetLowHalf(uint8_t* counter, uint64_t v) {
  for (int i = 15; i >= 8; --i, v >>= 8) counter[i] = static_cast<uint8_t>(v);
}

// Unsigned addition wraps: a low half of all FF becomes zero and the high half stays as it is.
void IncrementLowHalf(uint8_t* counter) { SetLowHalf(counter, LowHalf(counter) + 1); }

// counter += blocks over all sixteen bytes, as libcrypto's counter mode counts.
void AddWhole(uint8_t* counter, uint64_t blocks) {
  // Adds byte by byte from the last one. Adding 1 to a counter ending in 00 FF gives 256 in the
  // last byte, so it becomes 00 with carry 1, and the counter ends in 01 00.
  unsigned carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = counter[i] + static_cast<unsigned>(blocks & 0xFF) + carry;
    counter[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
    blocks >>= 8;
  }
}

// XORed with the keystream, zeros give the keystream itself.
constexpr uint8_t kZeroBlock[16] = {};

bool CipherBytes(EVP_CIPHER_CTX* context, const uint8_t* in, uint8_t* out, uint64_t length) {
  while (length > 0) {
    // EVP lengths are int, so long input goes in pieces. 1 << 30 is a multiple of 16, so no piece
    // but the last can end inside a block.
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
  // Fallback for a mechanism without a faster counter mode. The keystream block is finished before
  // any output byte is stored, so out may be the same buffer as in.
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
  // Has to precede the frees, because it resets the contexts.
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
  // The contexts are emptied but stay allocated, so KeyContexts can key them again.
  for (EVP_CIPHER_CTX* context : {blockEncryption, blockDecryption, counterRuns}) {
    if (context) EVP_CIPHER_CTX_reset(context);
  }
}

int32_t Zr_Crypto_BlockMechanism_AES128::KeyContexts(uint32_t state) {
  if (!blockEncryption) blockEncryption = EVP_CIPHER_CTX_new();
  if (!blockDecryption) blockDecryption = EVP_CIPHER_CTX_new();
  if (!counterRuns) counterRuns = EVP_CIPHER_CTX_new();
  static constexpr uint8_t kZeroCounter[16] = {};
  // The first 16 bytes of the encryption schedule are the cipher key, which lets ImportState key
  // the contexts from round keys alone.
  const uint8_t* key = encryptionKeys;
  bool keyed = blockEncryption && blockDecryption && counterRuns &&
               EVP_EncryptInit_ex(blockEncryption, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(blockEncryption, 0) == 1 &&
               EVP_EncryptInit_ex(counterRuns, EVP_aes_128_ctr(), nullptr, key, kZeroCounter) == 1;
  if (keyed && state == 2) {
    // With padding on, EVP_DecryptUpdate would hold back the final block, and DecryptBlock would
    // see 0 bytes written instead of 16.
    keyed = EVP_DecryptInit_ex(blockDecryption, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(blockDecryption, 0) == 1;
  }
  if (!keyed) {
    Wipe();
    return 1;
  }
  keyState = state;
  // counterRuns now stands at the zero counter under the new key, so the next run has to set its
  // own.
  runCounterKnown = false;
  return 0;
}

int32_t Zr_Crypto_BlockMechanism_AES128::SetKey(const uint8_t* key, uint32_t length, bool decryptSchedule) {
  if (!key || length != 16) return -1;
  // An encryption-only key does not fill these, and ExportState would otherwise copy out the
  // previous key's decryption schedule.
  OPENSSL_cleanse(decryptionKeys, sizeof decryptionKeys);
  if (!ExpandKey(key, encryptionKeys, decryptSchedule ? decryptionKeys : nullptr)) {
    Wipe();
    return 1;
  }
  return KeyContexts(decryptSchedule ? 2 : 1);
}

int32_t Zr_Crypto_BlockMechanism_AES128::SetKeyObject(const IZrCryptoKeyObject& key, bool decryptSchedule) {
  // The type is checked before the bytes are fetched, since SetKey is told 16 without asking the
  // object for a length.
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

// The layout is keyState at 0, encryption keys at 4 and decryption keys at 180, 356 bytes in all,
// with keyState in the machine's byte order. Counter and keystream are not part of it, so a stream
// needs SetIV after an import.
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
  // Checked before Wipe, so input refused here leaves the current key in place.
  if (state > 2) return false;
  Wipe();
  // An exported state without a key is valid and simply leaves this object without one.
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
    // The null arguments keep cipher and key and change the counter alone.
    if (EVP_EncryptInit_ex(counterRuns, nullptr, nullptr, nullptr, counter) != 1) return false;
    std::memcpy(runCounter, counter, 16);
  }
  if (!CipherBytes(counterRuns, in, out, blocks * 16)) return false;
  // Counts through all sixteen bytes to match the context. After a run that ends at the wrap of
  // the low half, this differs from the mode's counter in the high half, so the comparison above
  // forces the restart that drops libcrypto's carry.
  AddWhole(runCounter, blocks);
  runCounterKnown = true;
  return true;
}

Zr_Crypto_BlockMode_Base::~Zr_Crypto_BlockMode_Base() {
  if (ownsMechanism) delete mechanism;
}

Zr_Crypto_BlockMode_CNTR::Zr_Crypto_BlockMode_CNTR(Zr_Crypto_BlockMechanism_Base* blockMechanism)
    : Zr_Crypto_BlockMode_Base(blockMechanism, false), increment(IncrementLowHalf) {
  // From here on counter and keystream point into the mechanism, which therefore has to outlive
  // the mode.
  mechanism->GetBuffers(&counter, &keystream);
  std::memset(counter, 0, 16);
}

bool Zr_Crypto_BlockMode_CNTR::SetIV(const uint8_t* iv) {
  // iv may be the pointer from GetCounter, and memcpy must not be given overlapping blocks.
  if (iv != counter) std::memcpy(counter, iv, 16);
  if (!mechanism->EncryptCounterRun(counter, kZeroBlock, keystream, 1)) return false;
  // The block just used is counted at once, so counter names the next unused one.
  increment(counter);
  position = 0;
  return true;
}

int32_t Zr_Crypto_BlockMode_CNTR::Encrypt(const uint8_t* in, int64_t length, uint8_t* out) {
  if (length < 0) return 2;
  if (!out) out = const_cast<uint8_t*>(in);
  const uint64_t total = static_cast<uint64_t>(length);
  uint64_t done = 0;
  // If the last call stopped at position 4, a call with 30 bytes takes 12 here, 16 as a whole
  // block and 2 from a new keystream block.
  for (; done < total && position < blockSize; ++done) out[done] = in[done] ^ keystream[position++];
  // Whole blocks in runs that stop where the low half of the counter wraps.
  for (uint64_t blocks = (total - done) / 16; blocks > 0;) {
    const uint64_t low = LowHalf(counter);
    // Unsigned 0 - low is 2^64 - low, the blocks left before the wrap. With low two short of it, 5
    // blocks go as runs of 2 and 3. For low 0 the answer, 2^64, does not fit, hence the largest
    // value.
    const uint64_t untilWrap = low == 0 ? UINT64_MAX : 0 - low;
    const uint64_t run = std::min(blocks, untilWrap);
    if (!mechanism->EncryptCounterRun(counter, in + done, out + done, run)) return 1;
    // EncryptCounterRun leaves its counter argument alone, so the mode advances it; at the wrap
    // the low half becomes zero.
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
  // Offset 35 moves the counter on by 2 blocks and starts at keystream byte 3. The stream then
  // goes on from there, so a following Encrypt continues after this piece.
  SetLowHalf(start, LowHalf(start) + offset / 16);
  if (!SetIV(start)) return 1;
  position = static_cast<int32_t>(offset % 16);
  return Encrypt(in, length, out);
}

int32_t Zr_Crypto_BlockMode_CNTR::EncryptAt32(const uint8_t* iv, const uint8_t* in, uint32_t offset, int64_t length,
                                              uint8_t* out) {
  return EncryptAt64(iv, in, offset, length, out);
}

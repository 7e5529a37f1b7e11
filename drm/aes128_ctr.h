// AES-128 in counter mode, in three layers: the block mechanism (one AES-128 block through
// libcrypto), the counter mode that drives it, and the cipher object that joins one of each.
//
// The counter block counts in its low eight bytes only: they wrap to zero without carrying
// into the high eight, as Common Encryption's counter does. Runs of whole blocks go through
// libcrypto's counter mode, which carries through all sixteen bytes, so a run is cut where
// the low half would wrap.
#pragma once

#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// A key handed over as an object: its type token and its bytes.
class IZrCryptoKeyObject {
 public:
  virtual ~IZrCryptoKeyObject() = default;
  virtual uint32_t GetKeyType() const = 0;
  virtual const uint8_t* GetKeyBytes() const = 0;
};

// The type token of a 16-byte AES-128 key object.
constexpr uint32_t kZrKeyTypeAes128 = 0x41455310;

class Zr_Crypto_BlockMechanism_Base {
 public:
  virtual ~Zr_Crypto_BlockMechanism_Base() = default;
  virtual uint32_t GetBlockSize() const = 0;
  // Upper 16 bits: longest key, lower 16 bits: shortest key, in bytes.
  virtual uint32_t GetKeyLengthWord() const = 0;
  virtual int32_t SetKey(const uint8_t* key, uint32_t length, bool decryptSchedule) = 0;
  virtual int32_t SetKeyObject(const IZrCryptoKeyObject& key, bool decryptSchedule) = 0;
  // The counter and keystream blocks the mode works in.
  virtual void GetBuffers(uint8_t** counter, uint8_t** keystream) = 0;
  virtual bool EncryptBlock(const uint8_t* in, uint8_t* out) = 0;
  virtual bool DecryptBlock(const uint8_t* in, uint8_t* out) = 0;
  virtual void Clear() {}
  virtual bool ExportState(uint8_t*, uint32_t) const { return false; }
  virtual bool ImportState(const uint8_t*, uint32_t) { return false; }
  // XORs the keystream of `blocks` counter blocks, starting at `counter` and counting up
  // (the caller keeps the run from wrapping the low half), over `in` into `out`.
  virtual bool EncryptCounterRun(const uint8_t* counter, const uint8_t* in, uint8_t* out, uint64_t blocks);
};

class Zr_Crypto_BlockMechanism_AES128 final : public Zr_Crypto_BlockMechanism_Base {
 public:
  // keyState, encryption round keys, decryption round keys.
  static constexpr uint32_t kStateSize = 4 + 176 + 176;

  Zr_Crypto_BlockMechanism_AES128();
  ~Zr_Crypto_BlockMechanism_AES128() override;
  Zr_Crypto_BlockMechanism_AES128(const Zr_Crypto_BlockMechanism_AES128&) = delete;
  Zr_Crypto_BlockMechanism_AES128& operator=(const Zr_Crypto_BlockMechanism_AES128&) = delete;

  uint32_t GetBlockSize() const override { return 16; }
  uint32_t GetKeyLengthWord() const override { return 0x100010; }
  // -1 for a length other than 16 (the key held stays), 1 when libcrypto refuses, else 0.
  int32_t SetKey(const uint8_t* key, uint32_t length, bool decryptSchedule) override;
  // 1 for a key object of another type.
  int32_t SetKeyObject(const IZrCryptoKeyObject& key, bool decryptSchedule) override;
  void GetBuffers(uint8_t** counter, uint8_t** keystream) override;
  bool EncryptBlock(const uint8_t* in, uint8_t* out) override;
  bool DecryptBlock(const uint8_t* in, uint8_t* out) override;
  // Forgets the key: schedules, counter and keystream are zeroed.
  void Clear() override;
  bool ExportState(uint8_t* out, uint32_t size) const override;
  bool ImportState(const uint8_t* in, uint32_t size) override;
  bool EncryptCounterRun(const uint8_t* counter, const uint8_t* in, uint8_t* out, uint64_t blocks) override;

 private:
  // Keys the libcrypto contexts with the first round key (the cipher key itself).
  int32_t KeyContexts(uint32_t state);
  void Wipe();

  uint8_t* counterPointer;
  uint8_t* keystreamPointer;
  uint32_t keyState = 0;  // 0 no key, 1 encryption, 2 encryption and decryption
  uint8_t encryptionKeys[176] = {};
  uint8_t decryptionKeys[176] = {};
  uint8_t counterBlock[16] = {};
  uint8_t keystreamBlock[16] = {};
  EVP_CIPHER_CTX* blockEncryption = nullptr;
  EVP_CIPHER_CTX* blockDecryption = nullptr;
  EVP_CIPHER_CTX* counterRuns = nullptr;
  // The counter block counterRuns goes on from; a run that starts there needs no restart.
  uint8_t runCounter[16] = {};
  bool runCounterKnown = false;
};

class Zr_Crypto_BlockMode_Base {
 public:
  Zr_Crypto_BlockMode_Base(Zr_Crypto_BlockMechanism_Base* blockMechanism, bool owns)
      : mechanism(blockMechanism), ownsMechanism(owns) {}
  virtual ~Zr_Crypto_BlockMode_Base();
  Zr_Crypto_BlockMode_Base(const Zr_Crypto_BlockMode_Base&) = delete;
  Zr_Crypto_BlockMode_Base& operator=(const Zr_Crypto_BlockMode_Base&) = delete;

  virtual bool NeedsDecryptSchedule() const = 0;
  virtual bool GetModeFlag() const = 0;
  virtual bool SetIV(const uint8_t* iv) = 0;
  virtual const uint8_t* GetCounter() const = 0;
  // 0 on success, 1 when the block function fails, 2 for a negative length.
  virtual int32_t Encrypt(const uint8_t* in, int64_t length, uint8_t* out) = 0;
  virtual int32_t Decrypt(const uint8_t* in, int64_t length, uint8_t* out) = 0;
  // Processing from a byte offset of the stream started at iv; 3: not supported.
  virtual int32_t EncryptAt64(const uint8_t*, const uint8_t*, uint64_t, int64_t, uint8_t*) { return 3; }
  virtual int32_t EncryptAt32(const uint8_t*, const uint8_t*, uint32_t, int64_t, uint8_t*) { return 3; }
  virtual void Clear() { mechanism->Clear(); }
  virtual bool ExportState(uint8_t* out, uint32_t size) const { return mechanism->ExportState(out, size); }
  virtual bool ImportState(const uint8_t* in, uint32_t size) { return mechanism->ImportState(in, size); }

 protected:
  Zr_Crypto_BlockMechanism_Base* mechanism;
  bool ownsMechanism;
};

class Zr_Crypto_BlockMode_CNTR final : public Zr_Crypto_BlockMode_Base {
 public:
  explicit Zr_Crypto_BlockMode_CNTR(Zr_Crypto_BlockMechanism_Base* blockMechanism);

  bool NeedsDecryptSchedule() const override { return false; }
  bool GetModeFlag() const override { return false; }
  // Counter = iv, keystream = AES(counter), counter + 1; false when no key is set.
  bool SetIV(const uint8_t* iv) override;
  // The first counter block not used yet.
  const uint8_t* GetCounter() const override { return counter; }
  // out null: in place. Bytes may come in pieces of any size; the stream goes on.
  int32_t Encrypt(const uint8_t* in, int64_t length, uint8_t* out) override;
  int32_t Decrypt(const uint8_t* in, int64_t length, uint8_t* out) override { return Encrypt(in, length, out); }
  int32_t EncryptAt64(const uint8_t* iv, const uint8_t* in, uint64_t offset, int64_t length, uint8_t* out) override;
  int32_t EncryptAt32(const uint8_t* iv, const uint8_t* in, uint32_t offset, int64_t length, uint8_t* out) override;

 private:
  int32_t blockSize = 16;
  uint8_t* counter = nullptr;
  uint8_t* keystream = nullptr;
  int32_t position = 16;  // next keystream byte; 16: the next byte needs a new block
  void (*increment)(uint8_t* counter);
};

// The facade: a mechanism and a mode, with the result of the last encryption.
class Zr_Crypto_BlockCipher_Base {
 public:
  virtual ~Zr_Crypto_BlockCipher_Base() = default;
  virtual uint32_t GetBlockSize() { return GetMechanism().GetBlockSize(); }
  virtual uint32_t GetKeyLengthHigh() { return GetMechanism().GetKeyLengthWord() >> 16; }
  virtual uint32_t GetKeyLengthLow() { return GetMechanism().GetKeyLengthWord() & 0xFFFF; }
  virtual int32_t SetKey(const uint8_t* key, uint32_t length) {
    return GetMechanism().SetKey(key, length, GetMode().NeedsDecryptSchedule());
  }
  virtual int32_t SetKeyObject(const IZrCryptoKeyObject& key) {
    return GetMechanism().SetKeyObject(key, GetMode().NeedsDecryptSchedule());
  }
  virtual bool SetIV(const uint8_t* iv) { return GetMode().SetIV(iv); }
  virtual const uint8_t* GetCounter() { return GetMode().GetCounter(); }
  virtual void Clear() { GetMode().Clear(); }
  virtual bool GetModeFlag() { return GetMode().GetModeFlag(); }
  // True when the mode's code is 0; the code stays in lastResult.
  virtual bool Encrypt(const uint8_t* in, int64_t length, uint8_t* out) {
    return Keep(GetMode().Encrypt(in, length, out));
  }
  virtual bool Decrypt(const uint8_t* in, int64_t length, uint8_t* out) {
    return Keep(GetMode().Decrypt(in, length, out));
  }
  virtual bool EncryptAt64(const uint8_t* iv, const uint8_t* in, uint64_t offset, int64_t length, uint8_t* out) {
    return Keep(GetMode().EncryptAt64(iv, in, offset, length, out));
  }
  virtual bool EncryptAt32(const uint8_t* iv, const uint8_t* in, uint32_t offset, int64_t length, uint8_t* out) {
    return Keep(GetMode().EncryptAt32(iv, in, offset, length, out));
  }
  virtual bool ExportState(uint8_t* out, uint32_t size) { return GetMechanism().ExportState(out, size); }
  virtual bool ImportState(const uint8_t* in, uint32_t size) { return GetMechanism().ImportState(in, size); }
  virtual Zr_Crypto_BlockMechanism_Base& GetMechanism() = 0;
  virtual Zr_Crypto_BlockMode_Base& GetMode() = 0;

  uint32_t LastResult() const { return lastResult; }

 private:
  bool Keep(int32_t code) {
    lastResult = static_cast<uint32_t>(code);
    return code == 0;
  }
  uint32_t lastResult = 0;
};

class Zr_Crypto_AES128_CNTR final : public Zr_Crypto_BlockCipher_Base {
 public:
  Zr_Crypto_AES128_CNTR() : mode(&mechanism) {}
  Zr_Crypto_BlockMechanism_Base& GetMechanism() override { return mechanism; }
  Zr_Crypto_BlockMode_Base& GetMode() override { return mode; }

 private:
  Zr_Crypto_BlockMechanism_AES128 mechanism;
  Zr_Crypto_BlockMode_CNTR mode;
};

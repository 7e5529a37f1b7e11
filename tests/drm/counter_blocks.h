// Reference counter-mode keystream for the tests: counter blocks built by hand (the low eight
// bytes count and wrap alone) and enciphered one by one with libcrypto's AES-128-ECB.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace drmtest {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> AesBlock(const uint8_t* key, const uint8_t* in) {
  std::vector<uint8_t> out(16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, out.data(), &written, in, 16);
  EVP_CIPHER_CTX_free(context);
  return out;
}

inline void IncrementLow(uint8_t* counter) {
  for (int i = 15; i >= 8 && ++counter[i] == 0; --i) {
  }
}

// XORs the keystream that starts at counter block `iv` over `n` bytes of data.
inline void ApplyKeystream(const uint8_t* key, const uint8_t* iv, uint8_t* data, size_t n) {
  uint8_t counter[16];
  std::memcpy(counter, iv, 16);
  for (size_t at = 0; at < n; at += 16, IncrementLow(counter)) {
    const std::vector<uint8_t> block = AesBlock(key, counter);
    for (size_t i = 0; i < 16 && at + i < n; ++i) data[at + i] ^= block[i];
  }
}

}  // namespace drmtest

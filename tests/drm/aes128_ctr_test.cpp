// The counter-mode cipher against published known answers and against a counter built by
// hand over ECB: block function, key schedule, streams fed in pieces, offsets, the counter
// that wraps in its low half only, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "drm/aes128_ctr.h"
#include "drm/crypto_library.h"
#include "tests/drm/counter_blocks.h"

namespace {

using drmtest::FromHex;

const std::vector<uint8_t> kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");

// Enciphers a whole buffer in one call with a fresh library object, so no stream position carries
// over. The data is taken by value and changed in place, which leaves the caller's copy as it was.
std::vector<uint8_t> Stream(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv, std::vector<uint8_t> data) {
  CVraskAESLibraryImpl library;
  EXPECT_EQ(library.SetKey(key.data(), 16), 0);
  // SetIV returns nonzero on success, the reverse of SetKey and Encrypt, where 0 is success.
  EXPECT_NE(library.SetIV(iv.data(), 16), 0);
  EXPECT_EQ(library.Encrypt(data.data(), static_cast<uint32_t>(data.size()), nullptr), 0);
  return data;
}

// The expected stream, made by the test helper and not by the class under test.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv, std::vector<uint8_t> data) {
  drmtest::ApplyKeystream(key.data(), iv.data(), data.data(), data.size());
  return data;
}

TEST(Aes128Block, KnownAnswersAndSchedule) {
  struct Case {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
    const char* lastRoundKey;
  };
  const Case cases[] = {
      {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a", "13111d7fe3944a17f307a78b4d2b30c5"},
      {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zr_Crypto_BlockMechanism_AES128 aes;
    const std::vector<uint8_t> key = FromHex(c.key), plain = FromHex(c.plain);
    // The third argument asks for the decryption schedule as well, which DecryptBlock needs here.
    ASSERT_EQ(aes.SetKey(key.data(), 16, true), 0);
    uint8_t out[16], back[16];
    ASSERT_TRUE(aes.EncryptBlock(plain.data(), out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), FromHex(c.cipher));
    ASSERT_TRUE(aes.DecryptBlock(out, back));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), plain);
    std::vector<uint8_t> state(Zr_Crypto_BlockMechanism_AES128::kStateSize);
    ASSERT_TRUE(aes.ExportState(state.data(), static_cast<uint32_t>(state.size())));
    // The state is 4 leading bytes, then 11 encryption round keys of 16 bytes (176) and 11
    // decryption round keys: 4 + 176 + 176 = 356. Round 10 starts 160 bytes into the first
    // schedule.
    EXPECT_EQ(std::vector<uint8_t>(state.begin() + 4 + 160, state.begin() + 4 + 176), FromHex(c.lastRoundKey));
    // The decryption schedule keeps the first and last round keys as they are.
    EXPECT_EQ(std::vector<uint8_t>(state.begin() + 180, state.begin() + 196), key);
  }
}

TEST(Aes128Block, StateCarriesEveryRoundKeyInOrder) {
  // The cipher's round keys from round 0 to 10, then the equivalent inverse cipher's in the
  // same order: rounds 1 to 9 through InvMixColumns, the first and last as they are.
  const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> expected = FromHex(
      "000102030405060708090a0b0c0d0e0fd6aa74fdd2af72fadaa678f1d6ab76feb692cf0b643dbdf1be9bc5006830b3fe"
      "b6ff744ed2c2c9bf6c590cbf0469bf4147f7f7bc95353e03f96c32bcfd058dfd3caaa3e8a99f9deb50f3af57adf622aa"
      "5e390f7df7a69296a7553dc10aa31f6b14f9701ae35fe28c440adf4d4ea9c02647438735a41c65b9e016baf4aebf7ad2"
      "549932d1f08557681093ed9cbe2c974e13111d7fe3944a17f307a78b4d2b30c5"
      "000102030405060708090a0b0c0d0e0f8c56dff0825dd3f9805ad3fc8659d7fda0db02992286d160a2dc029c2485d561"
      "c7c6e391e54032f1479c306d6319e50ca8a2f5044de2c7f50a7ef798696712942ec410276326d7d26958204a003f32de"
      "72e3098d11c5de5f789dfe1578a2cccb8d82fc749c47222be4dadc3e9c7810f51362a4638f2586486bff5a76f7874a83"
      "13aa29be9c8faff6f770f58000f7bf0313111d7fe3944a17f307a78b4d2b30c5");
  Zr_Crypto_BlockMechanism_AES128 aes;
  std::vector<uint8_t> state(Zr_Crypto_BlockMechanism_AES128::kStateSize);
  ASSERT_EQ(aes.SetKey(key.data(), 16, true), 0);
  ASSERT_TRUE(aes.ExportState(state.data(), static_cast<uint32_t>(state.size())));
  // The comparison starts at byte 4, past the leading bytes, and covers both schedules of 176
  // bytes.
  EXPECT_EQ(std::vector<uint8_t>(state.begin() + 4, state.end()), expected);
  // Without a decryption schedule the cipher's keys are the same and the rest is zero.
  std::vector<uint8_t> encryptionOnly = expected;
  std::fill(encryptionOnly.begin() + 176, encryptionOnly.end(), 0);
  // The same object is keyed again, so the decryption keys left by the first SetKey must be
  // cleared and not just left unused.
  ASSERT_EQ(aes.SetKey(key.data(), 16, false), 0);
  ASSERT_TRUE(aes.ExportState(state.data(), static_cast<uint32_t>(state.size())));
  EXPECT_EQ(std::vector<uint8_t>(state.begin() + 4, state.end()), encryptionOnly);
}

TEST(Aes128Counter, KnownAnswersAndHandBuiltCounters) {
  // SP 800-38A F.5.1 (F.5.2 is the same operation on the ciphertext).
  const std::vector<uint8_t> iv = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  const std::vector<uint8_t> plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17"
      "ad2b417be66c3710");
  const std::vector<uint8_t> cipher = FromHex(
      "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1"
      "792170a0f3009cee");
  EXPECT_EQ(Stream(kKey, iv, plain), cipher);
  // Counter mode XORs the data with a keystream, so enciphering the ciphertext under the same key
  // and IV gives the plaintext back.
  EXPECT_EQ(Stream(kKey, iv, cipher), plain);

  // The low half wraps without carrying: after 00x8 FFx8 comes 16 zero bytes.
  const std::vector<uint8_t> wrapping = FromHex("0000000000000000ffffffffffffffff");
  const std::vector<uint8_t> zeros(16, 0);
  // Zero data makes the output the bare keystream, so its second block is the encryption of the
  // second counter. A carry into the high half would make that counter differ from 16 zero bytes.
  const std::vector<uint8_t> stream = Stream(kKey, wrapping, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 16, stream.end()), drmtest::AesBlock(kKey.data(), zeros.data()));
  // Whole-block runs that cross the wrap, with a partial block on either side.
  const std::vector<uint8_t> nearWrap = FromHex("a5a5a5a5a5a5a5a5fffffffffffffffd");
  // 117 bytes use 8 counters. The low half runs through ...fd, ...fe and ...ff and then from 0 to
  // 4, while the a5 bytes of the high half stay as they are.
  std::vector<uint8_t> data(16 * 7 + 5);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(Stream(kKey, nearWrap, data), Reference(kKey, nearWrap, data));
}

// A stream fed in pieces must equal the stream enciphered at once, wherever the cuts fall, and a
// call with an explicit offset must give the same bytes as that part of the stream.
TEST(Aes128Counter, PiecesAndOffsetsContinueTheStream) {
  const std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> data(1000);
  // The seed is fixed, so a failing split comes back on the next run.
  std::mt19937 random(7);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> whole = Reference(kKey, iv, data);
  EXPECT_EQ(Stream(kKey, iv, data), whole);
  // 20 bytes as 7 + 13, then random split tables.
  for (int table = 0; table < 20; ++table) {
    CVraskAESLibraryImpl library;
    library.SetKey(kKey.data(), 16);
    library.SetIV(iv.data(), 16);
    std::vector<uint8_t> pieces = data;
    const size_t limit = table == 0 ? 20 : pieces.size();
    for (size_t at = 0; at < limit;) {
      // Random pieces are 0 to 39 bytes long. They may end inside a block, so the unused keystream
      // has to be kept for the next call, and an empty piece must succeed without moving the
      // stream.
      const size_t n = table == 0 ? (at == 0 ? 7 : 13) : std::min<size_t>(limit - at, random() % 40);
      ASSERT_EQ(library.Encrypt(pieces.data() + at, static_cast<uint32_t>(n), nullptr), 0);
      at += n;
    }
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.begin() + limit, whole.begin())) << "table " << table;
  }
  // EncryptAt32(iv, in, 40, 8) is bytes 40-47 of the stream.
  Zr_Crypto_AES128_CNTR cipher;
  cipher.SetKey(kKey.data(), 16);
  std::vector<uint8_t> out(8);
  // Offset 40 is 8 bytes into block 2 (2 * 16 + 8), so the call has to skip half a block of
  // keystream.
  ASSERT_TRUE(cipher.EncryptAt32(iv.data(), data.data() + 40, 40, 8, out.data()));
  EXPECT_EQ(out, std::vector<uint8_t>(whole.begin() + 40, whole.begin() + 48));
  std::vector<uint8_t> wide(100);
  // Offset 333 is byte 13 of block 20, and the 100 bytes run over several blocks. The same object
  // served another offset just before, so the result must depend on the IV and offset passed in.
  ASSERT_TRUE(cipher.EncryptAt64(iv.data(), data.data() + 333, 333, 100, wide.data()));
  EXPECT_EQ(wide, std::vector<uint8_t>(whole.begin() + 333, whole.begin() + 433));
}

TEST(Aes128Counter, CounterReadBackAndRefusals) {
  CVraskAESLibraryImpl library;
  uint32_t size = 0;
  // A null buffer asks only for the size needed. With a buffer, a size below 16 is refused.
  EXPECT_EQ(library.GetCounter(nullptr, &size), 0);
  EXPECT_EQ(size, 16u);
  uint8_t counter[16];
  size = 15;
  EXPECT_EQ(library.GetCounter(counter, &size), -1);
  // No key: nothing is enciphered.
  uint8_t bytes[32] = {};
  // SetIV before a key has been set is refused, and 0 is its failure value.
  EXPECT_EQ(library.SetIV(counter, 16), 0);
  EXPECT_EQ(library.Encrypt(bytes, sizeof bytes, nullptr), 1);
  // A 15-byte key is refused and the key held stays.
  const std::vector<uint8_t> iv = FromHex("00000000000000000000000000000010");
  ASSERT_EQ(library.SetKey(kKey.data(), 16), 0);
  EXPECT_EQ(library.SetKey(kKey.data(), 15), -1);
  EXPECT_EQ(library.SetIV(iv.data(), 15), 0);
  ASSERT_NE(library.SetIV(iv.data(), 16), 0);
  ASSERT_EQ(library.Encrypt(bytes, 17, nullptr), 0);
  // The buffer still held zeros when this encryption started, so a match also shows that the
  // earlier call without a key left it untouched. The 15-byte key and IV had no effect on the
  // stream either.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 17), Reference(kKey, iv, std::vector<uint8_t>(17, 0)));
  // After 17 bytes the next unused block is iv + 2.
  size = 16;
  // 17 bytes use the blocks ...10 and ...11, the second for one byte only. The counter read back
  // is ...12, past the partly used block.
  ASSERT_EQ(library.GetCounter(counter, &size), 0);
  EXPECT_EQ(std::vector<uint8_t>(counter, counter + 16), FromHex("00000000000000000000000000000012"));
}

// A state exported from one object and imported into another must carry the whole key schedule, so
// the second enciphers without a SetKey of its own. Sizes one off from 356 are refused: 355 on
// export and 357 on import.
TEST(Aes128Mechanism, StateRoundTripsAt356Bytes) {
  Zr_Crypto_BlockMechanism_AES128 first, second;
  ASSERT_EQ(first.SetKey(kKey.data(), 16, true), 0);
  std::vector<uint8_t> state(356), other(356);
  EXPECT_FALSE(first.ExportState(state.data(), 355));
  ASSERT_TRUE(first.ExportState(state.data(), 356));
  EXPECT_FALSE(second.ImportState(state.data(), 357));
  ASSERT_TRUE(second.ImportState(state.data(), 356));
  ASSERT_TRUE(second.ExportState(other.data(), 356));
  EXPECT_EQ(state, other);
  uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 3};
  // Input and output are the same buffer, so the block function must allow enciphering in place.
  ASSERT_TRUE(first.EncryptBlock(a, a));
  ASSERT_TRUE(second.EncryptBlock(b, b));
  EXPECT_EQ(0, std::memcmp(a, b, 16));
  second.Clear();
  // Clear drops the imported key, and a block call without a key reports false.
  EXPECT_FALSE(second.EncryptBlock(b, b));
}

}  // namespace

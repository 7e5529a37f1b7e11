// The appliers of both schemes, checked by decrypting what they report with counter blocks
// built by hand: whole samples and H.264 sub-samples, both IV sizes, the IV chain from sample
// to sample, the splits and merges of the pairs, and the host's unit callback (failures,
// an IV change taken, other changes refused).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drm/cenc_applier.h"
#include "drm/encryption_provider.h"
#include "tests/drm/counter_blocks.h"

namespace {

using drmtest::FromHex;

constexpr uint32_t kH264 = 10;
constexpr uint32_t kAac = 2;

// The provider side of the applier: the host's unit callback, scripted.
class ScriptedUnitCallback : public IDrmStreamUnitCallback {
 public:
  int32_t RequestUnitKey(const drm_track_info*, uint32_t phase, drm_key_record** next) override {
    ++calls;
    if (failAtCall == calls) return 7;
    if (phase == kDrmPhaseEndOfSample && change) {
      change(**next);
      change = nullptr;
    }
    return 0;
  }
  int failAtCall = 0;
  int calls = 0;
  void (*change)(drm_key_record&) = nullptr;
};

drm_key_record Record(uint8_t ivSize, const std::string& ivHex) {
  drm_key_record r{};
  r.isEncrypted = 1;
  r.ivSize = ivSize;
  const std::vector<uint8_t> iv = FromHex(ivHex);
  std::memcpy(r.iv, iv.data(), iv.size());
  const std::vector<uint8_t> kid = FromHex("00112233445566778899aabbccddeeff");
  const std::vector<uint8_t> key = FromHex("0123456789abcdef0123456789abcdef");
  std::memcpy(r.kid, kid.data(), 16);
  std::memcpy(r.key, key.data(), 16);
  return r;
}

struct Applier {
  Applier(uint32_t scheme, uint32_t streamType, const drm_key_record& record) : key(record) {
    const drm_track_info track{streamType, 1};
    applier.reset(scheme == 0 ? CreateCencApplier(&callback, &track, &record, CreateAesLibrary())
                              : CreateUltraVioletApplier(&callback, &track, &record, CreateAesLibrary()));
  }
  ScriptedUnitCallback callback;
  drm_key_record key;
  std::unique_ptr<IDrmEncryptionApplier> applier;
};

struct Finished {
  int32_t status = 0;
  std::vector<uint8_t> data;
  std::vector<SubSamplePair> pairs;
  std::vector<uint8_t> iv;  // 16 bytes
  uint8_t ivSize = 0;
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

// Feeds one sample: whole, or one sub-sample per entry of `subSamples` (each its own bytes).
Finished Feed(IDrmEncryptionApplier& applier, const std::vector<std::vector<uint8_t>>& subSamples, bool whole) {
  Finished f;
  for (const std::vector<uint8_t>& bytes : subSamples) {
    if (!whole && (f.status = applier.ProcessUnit(nullptr, 0, kDrmPhaseOpenSubSample, nullptr)) != 0) return f;
    if ((f.status = applier.ProcessUnit(bytes.data(), static_cast<uint32_t>(bytes.size()), kDrmPhaseSampleBytes,
                                        nullptr)) != 0) {
      return f;
    }
  }
  UnitInfo info;
  f.status = applier.ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &info);
  if (f.status == 0) {
    f.data.assign(info.data, info.data + info.size);
    f.pairs.assign(info.pairs, info.pairs + info.count);
    f.iv.assign(info.keyRecord->iv, info.keyRecord->iv + 16);
    f.ivSize = info.keyRecord->ivSize;
  }
  applier.ReleaseUnitInfo(&info);
  return f;
}

// Decrypts a finished sample as a reader of the file would.
std::vector<uint8_t> Decrypt(const Finished& f, const drm_key_record& key) {
  std::vector<uint8_t> counter(16, 0);
  std::memcpy(counter.data(), f.iv.data(), f.ivSize);
  std::vector<uint8_t> out = f.data;
  if (f.pairs.empty()) {
    drmtest::ApplyKeystream(key.key, counter.data(), out.data(), out.size());
    return out;
  }
  std::vector<uint8_t> protectedBytes;
  size_t at = 0;
  for (const SubSamplePair& p : f.pairs) {
    at += p.clearBytes;
    protectedBytes.insert(protectedBytes.end(), out.begin() + at, out.begin() + at + p.protectedBytes);
    at += p.protectedBytes;
  }
  EXPECT_EQ(at, out.size()) << "pairs cover the sample";
  drmtest::ApplyKeystream(key.key, counter.data(), protectedBytes.data(), protectedBytes.size());
  at = 0;
  size_t taken = 0;
  for (const SubSamplePair& p : f.pairs) {
    at += p.clearBytes;
    if (p.protectedBytes != 0) std::memcpy(out.data() + at, protectedBytes.data() + taken, p.protectedBytes);
    taken += p.protectedBytes;
    at += p.protectedBytes;
  }
  return out;
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(CencApplier, SamplesDecryptWithTheirReportedIVsAndPairs) {
  for (uint32_t scheme : {0u, 1u}) {
    for (uint8_t ivSize : {uint8_t{8}, uint8_t{16}}) {
      for (bool subSamples : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "scheme " << scheme << " iv " << int(ivSize) << " sub " << subSamples);
        Applier a(scheme, subSamples ? kH264 : kAac, Record(ivSize, "a0a1a2a3a4a5a6a7b0b1b2b3b4b5b6b7"));
        ASSERT_TRUE(a.applier);
        std::set<std::vector<uint8_t>> ivs;
        bool anyChanged = false;
        for (size_t size : {0u, 1u, 16u, 17u, 1000u, 70000u}) {
          std::vector<std::vector<uint8_t>> parts = {Pattern(size, static_cast<uint8_t>(size))};
          if (subSamples) parts.push_back(Pattern(300, 5));
          const Finished f = Feed(*a.applier, parts, !subSamples);
          ASSERT_EQ(f.status, 0) << size;
          const std::vector<uint8_t> clear = Joined(parts);
          EXPECT_EQ(Decrypt(f, a.key), clear) << size;
          anyChanged = anyChanged || f.data != clear;
          EXPECT_EQ(f.ivSize, ivSize);
          if (ivSize == 8) {
            EXPECT_EQ(std::vector<uint8_t>(f.iv.begin() + 8, f.iv.end()), std::vector<uint8_t>(8, 0));
          }
          EXPECT_TRUE(ivs.insert(std::vector<uint8_t>(f.iv.begin(), f.iv.begin() + ivSize)).second) << "IV reused";
          EXPECT_EQ(f.pairs.empty(), !subSamples);
        }
        EXPECT_TRUE(anyChanged);
      }
    }
  }
}

TEST(CencApplier, ShortIVsStepTheirHighHalf) {
  // The first sample uses the host's IV plus one: FFx8 becomes zero.
  Applier a(0, kAac, Record(8, "ffffffffffffffff"));
  const Finished first = Feed(*a.applier, {Pattern(40, 1)}, true);
  EXPECT_EQ(first.iv, std::vector<uint8_t>(16, 0));
  const Finished second = Feed(*a.applier, {Pattern(40, 2)}, true);
  EXPECT_EQ(second.iv, FromHex("00000000000000010000000000000000"));
  // 16-byte IVs go on from the first unused counter block.
  Applier b(0, kAac, Record(16, "000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(Feed(*b.applier, {Pattern(40, 1)}, true).iv, FromHex("000102030405060708090a0b0c0d0e10"));
  EXPECT_EQ(Feed(*b.applier, {Pattern(40, 1)}, true).iv, FromHex("000102030405060708090a0b0c0d0e13"));
}

TEST(CencApplier, SplitsAndMergesSubSamples) {
  struct Case {
    const char* name;
    uint32_t scheme;
    uint32_t streamType;
    std::vector<size_t> sizes;
    std::vector<SubSamplePair> pairs;
  };
  const Case cases[] = {
      {"cenc 3-byte NAL", 0, kH264, {7}, {{5, 2}}},
      {"uv 111", 1, kH264, {111}, {{111, 0}}},
      {"uv 112", 1, kH264, {112}, {{96, 16}}},
      {"uv 200", 1, kH264, {200}, {{104, 96}}},
      // clear-only, protected, clear-only: {c1 + c2, p2}, {c3, 0}
      {"cenc merge", 0, kH264, {4, 20, 3}, {{9, 15}, {3, 0}}},
      {"uv merge", 1, kH264, {50, 120, 60}, {{154, 16}, {60, 0}}},
      // Other stream types never protect sub-samples.
      {"aac pairs", 0, kAac, {20, 30}, {{50, 0}}},
      // Clear runs beyond 16 bits are cut.
      {"long clear", 0, kAac, {40000, 40000}, {{65535, 0}, {14465, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Applier a(c.scheme, c.streamType, Record(16, "00000000000000000000000000000000"));
    std::vector<std::vector<uint8_t>> parts;
    for (size_t n : c.sizes) parts.push_back(Pattern(n, static_cast<uint8_t>(n)));
    const Finished f = Feed(*a.applier, parts, false);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.pairs.size(), c.pairs.size());
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(f.pairs[i].clearBytes, c.pairs[i].clearBytes) << i;
      EXPECT_EQ(f.pairs[i].protectedBytes, c.pairs[i].protectedBytes) << i;
    }
    EXPECT_EQ(Decrypt(f, a.key), Joined(parts));
    if (c.streamType != kH264) {
      EXPECT_EQ(f.data, Joined(parts));
    }
  }
}

TEST(CencApplier, HostCallbackFailuresAndKeyChanges) {
  // A unit callback failing mid-sample fails that call; the next sample is whole and decrypts.
  Applier a(0, kH264, Record(16, "000102030405060708090a0b0c0d0e0f"));
  a.callback.failAtCall = 2;
  EXPECT_EQ(Feed(*a.applier, {Pattern(30, 1)}, false).status, 7);
  UnitInfo abandoned;
  a.applier->ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &abandoned);
  a.applier->ReleaseUnitInfo(&abandoned);
  const std::vector<std::vector<uint8_t>> good = {Pattern(25, 3), Pattern(60, 4)};
  const Finished next = Feed(*a.applier, good, false);
  ASSERT_EQ(next.status, 0);
  EXPECT_EQ(next.data.size(), 85u);
  EXPECT_EQ(Decrypt(next, a.key), Joined(good));
  // A failure in the end-of-sample call itself also empties the sample.
  a.callback.failAtCall = a.callback.calls + 5;
  EXPECT_EQ(Feed(*a.applier, {Pattern(30, 1), Pattern(9, 1)}, false).status, 7);
  EXPECT_EQ(Feed(*a.applier, good, false).data.size(), 85u);

  // A new IV from the host is taken for the next sample.
  a.callback.change = [](drm_key_record& next) {
    next.ivSize = 16;
    std::memset(next.iv, 0x42, 16);
  };
  ASSERT_EQ(Feed(*a.applier, good, false).status, 0);
  const Finished renewed = Feed(*a.applier, good, false);
  EXPECT_EQ(renewed.iv, FromHex("42424242424242424242424242424243"));
  EXPECT_EQ(Decrypt(renewed, a.key), Joined(good));

  // Changes that no box can signal fail the sample.
  void (*refused[])(drm_key_record&) = {
      [](drm_key_record& next) { next.kid[0] ^= 1; },
      [](drm_key_record& next) { std::memset(next.key, 7, 16); },
      [](drm_key_record& next) { next.ivSize = 8; },
      [](drm_key_record& next) { next.isEncrypted = 0; },
  };
  for (auto change : refused) {
    a.callback.change = change;
    EXPECT_EQ(Feed(*a.applier, good, false).status, -27);
    EXPECT_EQ(Decrypt(Feed(*a.applier, good, false), a.key), Joined(good));
  }
  // The end of a sample needs somewhere to report it.
  EXPECT_EQ(a.applier->ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, nullptr), -30);
}

// Bytes given in place stay where they are while they follow on each other; any other run
// is gathered into the applier's buffer, and each way the sample decrypts.
TEST(CencApplier, BytesGivenInPlaceAreEncryptedWhereTheyLie) {
  struct Case {
    const char* name;
    std::vector<size_t> first;   // sub-samples in one writable block, given in place
    std::vector<size_t> second;  // sub-samples of a second block
    bool copiedSecond;           // the second block given as copied bytes
    bool stays;                  // the sample is reported in the first block
  };
  const Case cases[] = {
      {"one block", {30, 400, 7}, {}, false, true},
      {"two blocks", {30, 400}, {100}, false, false},
      {"then copied bytes", {300}, {50}, true, false},
      {"long first block", {70000}, {200}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Applier a(0, kH264, Record(16, "00000000000000000000000000000000"));
    std::vector<std::vector<uint8_t>> blocks(2);
    std::vector<std::pair<int, std::pair<size_t, size_t>>> pieces;  // block, offset, size
    for (int b = 0; b < 2; ++b) {
      for (size_t n : b == 0 ? c.first : c.second) {
        pieces.push_back({b, {blocks[b].size(), n}});
        const std::vector<uint8_t> bytes = Pattern(n, static_cast<uint8_t>(n + b));
        blocks[b].insert(blocks[b].end(), bytes.begin(), bytes.end());
      }
    }
    std::vector<uint8_t> clear = blocks[0];
    clear.insert(clear.end(), blocks[1].begin(), blocks[1].end());
    for (const auto& piece : pieces) {
      const uint32_t phase = piece.first == 1 && c.copiedSecond ? kDrmPhaseSampleBytes : kDrmPhaseSampleBytesInPlace;
      ASSERT_EQ(a.applier->ProcessUnit(nullptr, 0, kDrmPhaseOpenSubSample, nullptr), 0);
      ASSERT_EQ(a.applier->ProcessUnit(blocks[piece.first].data() + piece.second.first,
                                       static_cast<uint32_t>(piece.second.second), phase, nullptr),
                0);
    }
    UnitInfo info;
    ASSERT_EQ(a.applier->ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &info), 0);
    EXPECT_EQ(info.data == blocks[0].data(), c.stays);
    Finished f;
    f.data.assign(info.data, info.data + info.size);
    f.pairs.assign(info.pairs, info.pairs + info.count);
    f.iv.assign(info.keyRecord->iv, info.keyRecord->iv + 16);
    f.ivSize = 16;
    a.applier->ReleaseUnitInfo(&info);
    EXPECT_EQ(Decrypt(f, a.key), clear);
  }
}

TEST(CencApplier, FactoriesRefuseMissingParts) {
  ScriptedUnitCallback callback;
  const drm_track_info track{kH264, 1};
  const drm_key_record record = Record(8, "0001020304050607");
  EXPECT_EQ(CreateCencApplier(nullptr, &track, &record, CreateAesLibrary()), nullptr);
  EXPECT_EQ(CreateCencApplier(&callback, nullptr, &record, CreateAesLibrary()), nullptr);
  EXPECT_EQ(CreateUltraVioletApplier(&callback, &track, nullptr, CreateAesLibrary()), nullptr);
  EXPECT_EQ(CreateUltraVioletApplier(&callback, &track, &record, nullptr), nullptr);
  std::unique_ptr<IDrmEncryptionApplier> applier(CreateCencApplier(&callback, &track, &record, CreateAesLibrary()));
  drm_key_record* first = nullptr;
  ASSERT_EQ(applier->GetTrackKeyInfo(&first), 0);
  EXPECT_EQ(first->ivSize, 8);
  EXPECT_EQ(0, std::memcmp(first->kid, record.kid, 16));
}

}  // namespace

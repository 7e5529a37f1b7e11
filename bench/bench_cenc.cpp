// Throughput of the Common Encryption applier against a bare libcrypto AES-128-CTR loop over
// the same 1 GiB of sample data, in the same run: H.264-like samples (one 4-byte length field
// and NAL unit per sub-sample) and whole audio-like samples. Prints GB/s (best of 3) and the
// ratio the applier must reach (80 %).
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "drm/cenc_applier.h"
#include "drm/encryption_provider.h"

namespace {

constexpr uint64_t kTotal = uint64_t{1} << 30;
constexpr uint32_t kSampleSize = 60000;
constexpr uint32_t kNalSize = 6000;

class NoUnitKeys : public IDrmStreamUnitCallback {
 public:
  int32_t RequestUnitKey(const drm_track_info*, uint32_t, drm_key_record**) override { return 0; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bare loop: every sample's bytes through one counter-mode context, in place.
double BareLoop(std::vector<uint8_t>& sample, const uint8_t* key) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  uint8_t iv[16] = {};
  EVP_EncryptInit_ex(context, EVP_aes_128_ctr(), nullptr, key, iv);
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t done = 0; done < kTotal; done += sample.size()) {
    iv[7] = static_cast<uint8_t>(done);
    EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv);
    int written = 0;
    EVP_EncryptUpdate(context, sample.data(), &written, sample.data(), static_cast<int>(sample.size()));
  }
  const double seconds = Seconds(start);
  EVP_CIPHER_CTX_free(context);
  return seconds;
}

// The applier: the sample fed in phases as the parsers do (in place) and encrypted there;
// the parser's copy out of the unit information is the parser's, not timed here.
double ThroughApplier(std::vector<uint8_t>& sample, const drm_key_record& record, bool subSamples) {
  NoUnitKeys callback;
  const drm_track_info track{subSamples ? 10u : 2u, 1};
  std::unique_ptr<IDrmEncryptionApplier> applier(CreateCencApplier(&callback, &track, &record, CreateAesLibrary()));
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t done = 0; done < kTotal; done += sample.size()) {
    if (subSamples) {
      for (uint32_t at = 0; at < sample.size(); at += kNalSize) {
        applier->ProcessUnit(nullptr, 0, kDrmPhaseOpenSubSample, nullptr);
        applier->ProcessUnit(sample.data() + at, kNalSize, kDrmPhaseSampleBytesInPlace, nullptr);
      }
    } else {
      applier->ProcessUnit(sample.data(), static_cast<uint32_t>(sample.size()), kDrmPhaseSampleBytesInPlace, nullptr);
    }
    UnitInfo info;
    if (applier->ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &info) != 0) return -1;
    applier->ReleaseUnitInfo(&info);
  }
  return Seconds(start);
}

}  // namespace

int main() {
  std::vector<uint8_t> sample(kSampleSize);
  std::mt19937 random(1);
  for (uint8_t& b : sample) b = static_cast<uint8_t>(random());
  drm_key_record record{};
  record.isEncrypted = 1;
  record.ivSize = 8;
  std::memset(record.kid, 1, 16);
  std::memset(record.key, 2, 16);
  int status = 0;
  for (bool subSamples : {false, true}) {
    double bare = 1e9, applied = 1e9;
    for (int run = 0; run < 3; ++run) {
      bare = std::min(bare, BareLoop(sample, record.key));
      applied = std::min(applied, ThroughApplier(sample, record, subSamples));
    }
    const double ratio = bare / applied;
    std::printf("%-22s bare %.2f GB/s  applier %.2f GB/s  ratio %.0f %% (>= 80 %%) %s\n",
                subSamples ? "H.264 sub-samples" : "whole samples", kTotal / bare / 1e9, kTotal / applied / 1e9,
                ratio * 100, ratio >= 0.8 ? "ok" : "MISSED");
    if (ratio < 0.8) status = 1;
  }
  return status;
}

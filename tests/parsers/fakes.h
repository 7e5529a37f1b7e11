// Test doubles for the parser framework: an owner that collects the samples it is handed and
// an encryption applier that "encrypts" by XOR and can be told to fail.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "boxes/core/box_settings.h"
#include "drm/encryption_applier.h"
#include "parsers/framework/buffered_sample.h"
#include "parsers/framework/parser_callback.h"
#include "parsers/framework/sample_block_pool.h"

namespace parsers_test {

class FakeOwner : public CParserCallBack {
 public:
  // Room reserved up front, so that the fake itself does not allocate in failure sweeps.
  FakeOwner() {
    samples.reserve(256);
    warnings.reserve(4096);
  }
  // With addResult -29 the sample is refused and stays the caller's.
  int32_t AddSample(CMP4BufferedSample* sample) override {
    if (addResult == -29) return -29;
    samples.emplace_back(sample);
    return addResult;
  }
  uint32_t IsPcmFrameMode() override { return pcmFrameMode; }
  uint32_t GetIsMJ2Format() override { return 0; }
  uint32_t GetKeepAUDelimiter() override { return settings.bKeepAUDelimiter; }
  uint32_t GetKeepPS() override { return settings.bKeepPS; }
  uint32_t GetRemoveSEI() override { return settings.bRemoveSEI; }
  uint32_t GetRemoveFiller() override { return settings.bRemoveFiller; }
  uint8_t GetHostStreamInfo() override { return 0; }
  uint32_t GetIsForiPod() override { return 0; }
  uint32_t GetIsQuickTimeFormat() override { return 0; }
  void SetKeepPS(uint32_t value) override { settings.bKeepPS = value; }
  uint32_t GetAudioOffsetMs() override { return 0; }
  mp4_box_settings* GetSettingsView() override { return &settings; }
  IDrmEncryptionApplier* GetEncryptionApplier() override { return applier; }
  IDrmEncryptionProvider* GetEncryptionProvider() override { return nullptr; }
  SampleBlockPool* GetSampleBlockPool() override { return blocks; }
  void Warn(const char* line) override { warnings += line; }

  // The samples' blocks come from a pool that outlives them, as in a muxer.
  SampleBlockPool pool;
  SampleBlockPool* blocks = &pool;
  std::vector<std::unique_ptr<CMP4BufferedSample>> samples;
  std::string warnings;  // every line, one after the other
  mp4_box_settings settings{};
  IDrmEncryptionApplier* applier = nullptr;
  int32_t addResult = 0;
  uint32_t pcmFrameMode = 0;
};

// XORs every sample byte with 0x5A; reports one sub-sample per opened sub-sample (one for
// the whole sample when none was opened), all of it protected, and a key record whose IV
// counts the samples in its last byte.
class FakeApplier : public IDrmEncryptionApplier {
 public:
  explicit FakeApplier(uint8_t ivSize) {
    key.ivSize = ivSize;
    phases.reserve(1 << 16);
    buffer.reserve(256);
    output.reserve(256);
    pairs.reserve(64);
    reported.reserve(64);
  }

  // A failed end of sample drops the sample's bytes, so the next sample starts clean.
  int32_t ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) override {
    phases.push_back(phase);
    if (phase == failPhase && failCountdown-- == 0) {
      if (phase == kDrmPhaseEndOfSample) {
        buffer.clear();
        pairs.clear();
      }
      return failResult;
    }
    if (phase == kDrmPhaseOpenSubSample) {
      pairs.push_back(SubSamplePair{0, 0});
    } else if (phase == kDrmPhaseSampleBytes || phase == kDrmPhaseSampleBytesInPlace) {
      if (pairs.empty()) pairs.push_back(SubSamplePair{0, 0});
      pairs.back().protectedBytes += size;
      for (uint32_t i = 0; i < size; ++i) buffer.push_back(data[i] ^ 0x5A);
    } else if (phase == kDrmPhaseEndOfSample) {
      if (key.ivSize > 0) ++key.iv[key.ivSize - 1];
      sampleKey = key;
      reported.swap(pairs);
      pairs.clear();
      out->data = buffer.data();
      out->size = static_cast<uint32_t>(buffer.size());
      out->count = static_cast<uint32_t>(reported.size());
      out->pairs = reported.data();
      out->keyRecord = &sampleKey;
      output.swap(buffer);  // keeps out->data valid until the next call
      buffer.clear();
    }
    return 0;
  }
  int32_t ReleaseUnitInfo(UnitInfo* info) override {
    info->pairs = nullptr;
    info->size = info->count = 0;
    ++releases;
    return 0;
  }
  int32_t GetTrackKeyInfo(drm_key_record** out) override {
    *out = &key;
    return 0;
  }

  // The failCountdown-th call (from 0) of phase failPhase fails with failResult.
  uint32_t failPhase = 0xFFFFFFFF;
  uint32_t failCountdown = 0;
  int32_t failResult = -1;
  std::vector<uint32_t> phases;
  int releases = 0;
  drm_key_record key{};

 private:
  std::vector<uint8_t> buffer, output;
  std::vector<SubSamplePair> pairs, reported;
  drm_key_record sampleKey{};
};

inline std::vector<uint8_t> SampleBytes(const CMP4BufferedSample& sample) {
  uint8_t* data = nullptr;
  const uint32_t size = sample.GetData(&data);
  return size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

}  // namespace parsers_test

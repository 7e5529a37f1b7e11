// The library's appliers: they gather a sample in phases, encrypt it in place with AES-128 in
// counter mode at its end and report its IV and clear/protected pairs. Each encrypted sample
// starts a fresh counter block, and the protected ranges of one sample form one keystream.
//
// Scheme 0 (Common Encryption) leaves each H.264 sub-sample's length field and NAL header
// byte clear; scheme 1 (UltraViolet) leaves sub-samples under 112 bytes clear and protects
// the rest from byte 96 + size mod 16, so that whole blocks are protected. Other stream types
// are protected whole and their sub-samples stay clear.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drm/crypto_library.h"
#include "drm/encryption_applier.h"
#include "mp4mux.h"

class IDrmStreamUnitCallback;

class CDrmCENCEncryptionApplier : public IDrmEncryptionApplier {
 public:
  // The stream type of H.264 video, the one whose sub-samples are split.
  static constexpr uint32_t kH264StreamType = 10;

  CDrmCENCEncryptionApplier(IDrmStreamUnitCallback& callback, const drm_track_info& track,
                            const drm_key_record& record, std::unique_ptr<ICryptoLibraryWrapper> library);
  ~CDrmCENCEncryptionApplier() override;
  CDrmCENCEncryptionApplier(const CDrmCENCEncryptionApplier&) = delete;
  CDrmCENCEncryptionApplier& operator=(const CDrmCENCEncryptionApplier&) = delete;

  // Keys the cipher and allocates the sample buffer; false when either fails.
  bool Start();

  // Phases as DrmUnitPhase. Every end of sample empties the sample, also on failure. -30
  // without out at an end of sample, -29 when the sample cannot grow (the bytes held stay),
  // -27 when the host asks for a change the output cannot signal, 1 when the cipher fails,
  // the unit callback's result when that is not 0.
  int32_t ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) override;
  int32_t ReleaseUnitInfo(UnitInfo* info) override;
  int32_t GetTrackKeyInfo(drm_key_record** out) override;

 protected:
  // Splits an H.264 sub-sample of size bytes; writes nothing for other stream types.
  virtual void SplitSubsample(uint32_t size, uint32_t* clear, uint32_t* protectedBytes) const;
  bool IsH264() const { return track.stream_type == kH264StreamType; }

 private:
  // In place: the sample may stay in the caller's bytes while they follow on each other.
  int32_t AppendBytes(const uint8_t* data, uint32_t size, bool inPlace);
  // Moves the bytes held so far into the buffer, with room for `more`.
  int32_t Gather(uint64_t more);
  uint8_t* SampleBytes() const { return callerBytes ? callerBytes : buffer.get(); }
  void EmptySample();
  int32_t OpenSubSample();
  int32_t EndSample(UnitInfo* out);
  int32_t EncryptUnit();
  int32_t FillUnitInfo(UnitInfo* out);
  // Takes the record the host left for the next sample: a new IV is taken, any other change
  // is refused.
  int32_t AdvanceKeyRecord();

  drm_track_info track;
  IDrmStreamUnitCallback& unitCallback;
  std::unique_ptr<ICryptoLibraryWrapper> library;
  drm_key_record firstRecord;
  drm_key_record currentRecord;
  drm_key_record nextRecord{};
  drm_key_record sampleRecord{};
  std::vector<SubSamplePair> subSamples;
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* callerBytes = nullptr;  // the sample's bytes when they stay in the caller's memory
  uint64_t length = 0;
  uint64_t capacity = 65535;
};

class CDrmUVUEncryptionApplier final : public CDrmCENCEncryptionApplier {
 public:
  using CDrmCENCEncryptionApplier::CDrmCENCEncryptionApplier;

 protected:
  void SplitSubsample(uint32_t size, uint32_t* clear, uint32_t* protectedBytes) const override;
};

// The appliers of schemes 0 and 1; null for a null argument or a failed allocation or key.
IDrmEncryptionApplier* CreateCencApplier(IDrmStreamUnitCallback* callback, const drm_track_info* track,
                                         const drm_key_record* record, ICryptoLibraryWrapper* library);
IDrmEncryptionApplier* CreateUltraVioletApplier(IDrmStreamUnitCallback* callback, const drm_track_info* track,
                                                const drm_key_record* record, ICryptoLibraryWrapper* library);

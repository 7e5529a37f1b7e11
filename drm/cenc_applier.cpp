/*
 * Gathers one sample at a time, encrypts its protected ranges and hands back the bytes with their
 * pairs and key record. ProcessUnit asks the host's callback first in each phase, then appends
 * bytes, opens a sub-sample or ends the sample. The end runs EncryptUnit, FillUnitInfo and
 * AdvanceKeyRecord in that order, because the reported IV must be the one used and not the next
 * one. Sub-samples count their bytes as clear until EncryptUnit splits them, and SplitSubsample is
 * where the two schemes differ.
 */
#include "drm/cenc_applier.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "drm/encryption_provider.h"
#include "drm/status.h"
#include "drm/zero_bytes.h"

namespace {

// BytesOfClearData is 16 bits wide in the sample encryption box.
constexpr uint32_t kLargestClearRun = 65535;

// The next IV of an 8-byte IV track: high half + 1, low half (the block counter) zero.
void StepShortIV(uint8_t* iv) {
  // Big-endian increment with carry: the loop moves to the next higher byte only when one wraps to
  // zero, so 00 FF becomes 01 00.
  for (int i = 7; i >= 0 && ++iv[i] == 0; --i) {
  }
  std::memset(iv + 8, 0, 8);
}

// Merges the sub-samples into pairs: clear-only ones join the clear count of the next pair,
// trailing ones make a last clear-only pair, and clear runs too long for 16 bits are cut into
// {65535, 0} pairs. Calls emit(clear, protected) per pair.
template <class Emit>
void MergePairs(const std::vector<SubSamplePair>& entries, Emit emit) {
  // Summed in 64 bits, since many sub-samples can be joined: {70000, 0} and {5, 100} make 70005
  // clear bytes, emitted as {65535, 0} and {4470, 100}.
  uint64_t clear = 0;
  for (const SubSamplePair& entry : entries) {
    clear += entry.clearBytes;
    if (entry.protectedBytes == 0) continue;
    for (; clear > kLargestClearRun; clear -= kLargestClearRun) emit(kLargestClearRun, 0);
    emit(static_cast<uint32_t>(clear), entry.protectedBytes);
    clear = 0;
  }
  if (entries.empty() || entries.back().protectedBytes != 0) return;
  for (; clear > kLargestClearRun; clear -= kLargestClearRun) emit(kLargestClearRun, 0);
  emit(static_cast<uint32_t>(clear), 0);
}

// Takes the library over before checking the arguments, so that it is freed on every failure. An
// applier is returned only once Start has succeeded.
template <class Applier>
IDrmEncryptionApplier* Create(IDrmStreamUnitCallback* callback, const drm_track_info* track,
                              const drm_key_record* record, ICryptoLibraryWrapper* library) {
  std::unique_ptr<ICryptoLibraryWrapper> owned(library);
  if (!callback || !track || !record || !owned) return nullptr;
  std::unique_ptr<Applier> applier(new (std::nothrow) Applier(*callback, *track, *record, std::move(owned)));
  if (!applier || !applier->Start()) return nullptr;
  return applier.release();
}

}  // namespace

CDrmCENCEncryptionApplier::CDrmCENCEncryptionApplier(IDrmStreamUnitCallback& callback, const drm_track_info& trackInfo,
                                                     const drm_key_record& record,
                                                     std::unique_ptr<ICryptoLibraryWrapper> cipher)
    : track(trackInfo), unitCallback(callback), library(std::move(cipher)), firstRecord(record), currentRecord(record) {}

CDrmCENCEncryptionApplier::~CDrmCENCEncryptionApplier() {
  for (drm_key_record* record : {&firstRecord, &currentRecord, &nextRecord, &sampleRecord}) {
    OPENSSL_cleanse(record, sizeof *record);
  }
}

bool CDrmCENCEncryptionApplier::Start() {
  buffer.reset(new (std::nothrow) uint8_t[capacity]);
  // The two calls report success in opposite ways, SetKey with 0 and SetIV with non-zero. The key
  // goes first because SetIV fails without one.
  return buffer && library->SetKey(currentRecord.key, 16) == 0 && library->SetIV(currentRecord.iv, 16) != 0;
}

int32_t CDrmCENCEncryptionApplier::ProcessUnit(const uint8_t* data, uint32_t size, uint32_t phase, UnitInfo* out) {
  // Cleared before each callback, so that fields the host leaves alone read as no change, and only
  // what it writes in the end-of-sample phase reaches AdvanceKeyRecord.
  std::memset(&nextRecord, 0, sizeof nextRecord);
  nextRecord.isEncrypted = currentRecord.isEncrypted;
  drm_key_record* next = &nextRecord;
  const bool endOfSample = phase == kDrmPhaseEndOfSample || phase == kDrmPhaseEndOfSampleAlt;
  const bool inPlace = phase == kDrmPhaseSampleBytesInPlace;
  const int32_t result = unitCallback.RequestUnitKey(&track, inPlace ? kDrmPhaseSampleBytes : phase, &next);
  if (result != 0) {
    // A sample the host failed ends here too: its bytes never reach the next one.
    if (endOfSample) EmptySample();
    return result;
  }
  switch (phase) {
    case kDrmPhaseSampleBytes:
    case kDrmPhaseSampleBytesInPlace: return AppendBytes(data, size, inPlace);
    case kDrmPhaseOpenSubSample: return OpenSubSample();
    case kDrmPhaseEndOfSample:
    case kDrmPhaseEndOfSampleAlt: return EndSample(out);
    default: return 0;
  }
}

void CDrmCENCEncryptionApplier::EmptySample() {
  length = 0;
  callerBytes = nullptr;
  subSamples.clear();
}

int32_t CDrmCENCEncryptionApplier::Gather(uint64_t more) {
  if (length + more > capacity) {
    // Three times the bytes held plus twice the new ones keeps regrowth rare: 60000 held and 10000
    // more give 200000. The old bytes are copied before the buffer is replaced, since SampleBytes
    // may point into it.
    const uint64_t grown = length + 2 * (length + more);
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
    if (!larger) return kDrmNoMemory;
    std::memcpy(larger.get(), SampleBytes(), length);
    buffer = std::move(larger);
    capacity = grown;
  } else if (callerBytes) {
    std::memcpy(buffer.get(), callerBytes, length);
  }
  callerBytes = nullptr;
  return 0;
}

int32_t CDrmCENCEncryptionApplier::AppendBytes(const uint8_t* data, uint32_t size, bool inPlace) {
  if (size == 0) return 0;
  if (!data) return kDrmMissingArgument;
  // The casts of length to 32 bits in OpenSubSample, EncryptUnit and FillUnitInfo rely on this
  // limit.
  if (length + size > UINT32_MAX) return kDrmBadArgument;
  // Bytes given in place that follow on those held stay where they are: no copy at all.
  uint8_t* writable = const_cast<uint8_t*>(data);
  // With 100 bytes held from address p, bytes at p + 100 just extend the sample, while bytes at p
  // + 104 make Gather copy the first 100.
  if (inPlace && (length == 0 || (callerBytes && callerBytes + length == writable))) {
    if (length == 0) callerBytes = writable;
  } else {
    if (callerBytes || length + size > capacity) {
      const int32_t status = Gather(size);
      if (status != 0) return status;
    }
    std::memcpy(buffer.get() + length, data, size);
  }
  length += size;
  if (!subSamples.empty()) subSamples.back().clearBytes += size;
  return 0;
}

int32_t CDrmCENCEncryptionApplier::OpenSubSample() {
  try {
    // Bytes given before the first sub-sample stay clear in one of their own, so that the
    // pairs always cover the whole sample.
    if (subSamples.empty() && length > 0) subSamples.push_back({static_cast<uint32_t>(length), 0});
    subSamples.push_back({0, 0});
  } catch (const std::bad_alloc&) {
    return kDrmNoMemory;
  }
  return 0;
}

int32_t CDrmCENCEncryptionApplier::EndSample(UnitInfo* out) {
  int32_t status = out ? EncryptUnit() : kDrmMissingArgument;
  if (status == 0) status = FillUnitInfo(out);
  if (status == 0) {
    status = AdvanceKeyRecord();
    // The pairs are already allocated by now, so a failure here must free them again.
    if (status != 0) ReleaseUnitInfo(out);
  }
  EmptySample();
  return status;
}

int32_t CDrmCENCEncryptionApplier::EncryptUnit() {
  if (currentRecord.isEncrypted == 0) return 0;
  uint32_t counterSize = sizeof currentRecord.iv;
  // Reads where the keystream stopped, so that a 16-byte IV goes on from the first unused counter
  // block instead of repeating one.
  if (library->GetCounter(currentRecord.iv, &counterSize) != 0) return 1;
  if (currentRecord.ivSize == 8) StepShortIV(currentRecord.iv);
  // Every encrypted sample restarts the counter at its own IV, also one without protected
  // bytes, so that no two samples of the track share an IV.
  if (library->SetIV(currentRecord.iv, 16) == 0) return 1;
  uint8_t* bytes = SampleBytes();
  if (subSamples.empty()) return library->Encrypt(bytes, static_cast<uint32_t>(length), nullptr);
  uint64_t offset = 0;
  for (SubSamplePair& entry : subSamples) {
    // The size is passed by value, so the results can overwrite the same entry. If nothing is
    // written, the entry stays clear and only moves the offset.
    SplitSubsample(entry.clearBytes, &entry.clearBytes, &entry.protectedBytes);
    offset += entry.clearBytes;
    if (entry.protectedBytes > 0) {
      const int32_t result = library->Encrypt(bytes + offset, entry.protectedBytes, nullptr);
      if (result != 0) return result;
    }
    offset += entry.protectedBytes;
  }
  return 0;
}

int32_t CDrmCENCEncryptionApplier::FillUnitInfo(UnitInfo* out) {
  // A snapshot, because AdvanceKeyRecord may overwrite currentRecord.iv before the caller reads
  // it. The next sample that gets this far replaces its content.
  sampleRecord = currentRecord;
  // Points into the applier's buffer or the caller's own memory, so it has to be used before the
  // next sample's bytes are appended.
  out->data = SampleBytes();
  out->size = static_cast<uint32_t>(length);
  out->count = 0;
  out->pairs = nullptr;
  out->keyRecord = &sampleRecord;
  uint32_t count = 0;
  MergePairs(subSamples, [&](uint32_t, uint32_t) { ++count; });
  if (count == 0) return 0;
  out->pairs = new (std::nothrow) SubSamplePair[count];
  if (!out->pairs) return kDrmNoMemory;
  MergePairs(subSamples, [&](uint32_t clear, uint32_t protectedBytes) {
    out->pairs[out->count++] = {clear, protectedBytes};
  });
  return 0;
}

int32_t CDrmCENCEncryptionApplier::AdvanceKeyRecord() {
  const drm_key_record& next = nextRecord;
  // A zero ivSize or an all-zero kid counts as unchanged. These checks come before the early
  // return below, so a different kid is refused even when the host gives no new IV.
  const bool refused = next.isEncrypted != currentRecord.isEncrypted ||
                       (next.ivSize != 0 && next.ivSize != currentRecord.ivSize) ||
                       (!AllZero(next.kid, 16) && std::memcmp(next.kid, currentRecord.kid, 16) != 0) ||
                       (!AllZero(next.key, 16) && std::memcmp(next.key, currentRecord.key, 16) != 0);
  if (refused) return kDrmRefused;
  if (next.ivSize == 0) return 0;
  std::memcpy(currentRecord.iv, next.iv, sizeof currentRecord.iv);
  // EncryptUnit takes its IV from the library's counter and overwrites this record with it, so
  // without SetIV the host's IV would be lost.
  return library->SetIV(currentRecord.iv, 16) != 0 ? 0 : 1;
}

int32_t CDrmCENCEncryptionApplier::ReleaseUnitInfo(UnitInfo* info) {
  if (!info) return 0;
  delete[] info->pairs;
  info->pairs = nullptr;
  info->size = 0;
  info->count = 0;
  return 0;
}

// Lends the applier's own copy of the record it was created with; later IVs go into currentRecord
// and do not show here.
int32_t CDrmCENCEncryptionApplier::GetTrackKeyInfo(drm_key_record** out) {
  if (!out) return kDrmMissingArgument;
  *out = &firstRecord;
  return 0;
}

// Up to 5 bytes stay clear whole; 1000 bytes give 5 clear and 995 protected.
void CDrmCENCEncryptionApplier::SplitSubsample(uint32_t size, uint32_t* clear, uint32_t* protectedBytes) const {
  if (!IsH264()) return;
  // A sub-sample is a 4-byte length field and one NAL unit: both stay readable.
  *clear = std::min<uint32_t>(size, 5);
  *protectedBytes = size - *clear;
}

// 1000 bytes give 96 + 8 = 104 clear and 896 protected, which is 56 blocks. 112 is the smallest
// size that leaves a whole block to protect: 96 clear and 16 protected.
void CDrmUVUEncryptionApplier::SplitSubsample(uint32_t size, uint32_t* clear, uint32_t* protectedBytes) const {
  if (!IsH264()) return;
  *clear = size >= 112 ? 96 + size % 16 : size;
  *protectedBytes = size - *clear;
}

IDrmEncryptionApplier* CreateCencApplier(IDrmStreamUnitCallback* callback, const drm_track_info* track,
                                         const drm_key_record* record, ICryptoLibraryWrapper* library) {
  return Create<CDrmCENCEncryptionApplier>(callback, track, record, library);
}

IDrmEncryptionApplier* CreateUltraVioletApplier(IDrmStreamUnitCallback* callback, const drm_track_info* track,
                                                const drm_key_record* record, ICryptoLibraryWrapper* library) {
  return Create<CDrmUVUEncryptionApplier>(callback, track, record, library);
}

/*
 * Closes encrypted samples and queues a record of IV and sub-sample layout for each.
 * FinishEncryptedUnit puts the encrypted bytes in place and appends through RecordUnitInfo;
 * TakeEncryptionRecord removes from the front, so records leave in the order their samples were
 * finished.
 */
#include "parsers/framework/encrypted_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "drm/encryption_applier.h"

bool CEncryptedParser::TakeEncryptionRecord(SampleEncryptionRecord* out) {
  if (records.empty()) return false;
  *out = std::move(records.front());
  records.pop_front();
  return true;
}

int32_t CEncryptedParser::FinishEncryptedUnit(IDrmEncryptionApplier& applier, uint8_t* sampleBytes,
                                              uint32_t size) {
  UnitInfo info;
  int32_t status = ApplierStatus(applier.ProcessUnit(nullptr, 0, kDrmPhaseEndOfSample, &info));
  if (status == 0) {
    // Counter-mode encryption keeps the length; anything else cannot be this sample.
    if (info.size != size || (size > 0 && !info.data)) {
      status = -28;
    } else {
      // An applier that encrypted the bytes where they lie leaves nothing to copy.
      if (size > 0 && info.data != sampleBytes) std::memcpy(sampleBytes, info.data, size);
      status = RecordUnitInfo(info);
    }
  }
  // Released on success and failure alike, and only now: the copy and the record read memory that
  // info points to.
  applier.ReleaseUnitInfo(&info);
  return status;
}

int32_t CEncryptedParser::RecordUnitInfo(const UnitInfo& info) {
  SampleEncryptionRecord record;
  if (info.keyRecord) {
    // An ivSize of 8 copies 8 bytes; 20 would be cut to 16, the room in iv.
    record.ivSize = std::min<uint8_t>(info.keyRecord->ivSize, sizeof record.iv);
    std::memcpy(record.iv, info.keyRecord->iv, record.ivSize);
  }
  try {
    if (info.pairs) record.subSamples.assign(info.pairs, info.pairs + info.count);
    records.push_back(std::move(record));
  } catch (...) {
    // Turned into a status so that FinishEncryptedUnit still reaches ReleaseUnitInfo.
    return -29;
  }
  return 0;
}

void CEncryptedParser::DropNewestRecord() {
  if (!records.empty()) records.pop_back();
}

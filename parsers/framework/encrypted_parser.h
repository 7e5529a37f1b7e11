// The sample encryption records of a parser whose samples go through an encryption
// applier: one record per emitted sample, in emission order, taken by the fragmented
// writer for the sample encryption box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "drm/unit_info.h"

class IDrmEncryptionApplier;

struct SampleEncryptionRecord {
  uint8_t ivSize = 0;
  uint8_t iv[16] = {};  // the first ivSize bytes are used
  std::vector<SubSamplePair> subSamples;  // empty when the sample is protected whole
};

class CEncryptedParser {
 public:
  // Moves the oldest record to *out and removes it; false when there is none.
  bool TakeEncryptionRecord(SampleEncryptionRecord* out);
  size_t EncryptionRecordCount() const { return records.size(); }

 protected:
  // Ends the applier's current sample and replaces the size bytes at sampleBytes with the
  // encrypted ones, recording the sample's IV and sub-samples. On failure (negative status)
  // no record is kept and sampleBytes are undefined.
  int32_t FinishEncryptedUnit(IDrmEncryptionApplier& applier, uint8_t* sampleBytes, uint32_t size);
  // Appends the record of a finished sample: the key record's IV and the sub-sample pairs.
  int32_t RecordUnitInfo(const UnitInfo& info);
  // Withdraws the newest record when its sample could not be queued after all.
  void DropNewestRecord();
  // An applier result as a parser status: 0 stays 0, anything else becomes negative.
  static int32_t ApplierStatus(int32_t result) { return result == 0 ? 0 : (result < 0 ? result : -28); }

 private:
  std::deque<SampleEncryptionRecord> records;
};

/*
 * Turns the parser's encryption records into a fragment's encryption boxes, in three steps that
 * share member pointers. Adding the children resets those pointers and creates the boxes, each
 * sample then takes one record, and fixing the offsets comes last, when every entry's size is
 * known. A null senc_ makes the last two steps do nothing.
 */
#include "mux/fragmented/sample_encryption.h"

#include <vector>

#include "drm/encryption_applier.h"
#include "mux/engine/status.h"
#include "parsers/framework/encrypted_parser.h"

namespace mp4mux {
namespace {

// Bytes from the start of the 'moof' to the first IV of the 'senc' in `traf`.
uint64_t FirstIVOffset(const mp4box::CMovieFragmentAtom& moof, const mp4box::CTrackFragmentAtom& traf,
                       const mp4box::CSampleEncryptionAtom& senc) {
  // Relies on box sizes calculated beforehand. With a moof header of 8, a 16-byte box before the
  // traf, a traf header of 8, 100 bytes of boxes before the senc and a senc header of 8, the
  // result is 8 + 16 + 8 + 100 + 8 + 8 = 148.
  uint64_t offset = moof.GetHeaderSize();
  for (size_t i = 0; i < moof.GetChildCount() && moof.GetChild(i) != &traf; ++i) offset += moof.GetChild(i)->GetSize();
  offset += traf.GetHeaderSize();
  for (size_t i = 0; i < traf.GetChildCount() && traf.GetChild(i) != &senc; ++i) offset += traf.GetChild(i)->GetSize();
  return offset + senc.GetHeaderSize() + 4 + 4;  // version and flags, sample count
}

}  // namespace

int32_t CSampleEncryptionWriter::AddTrackFragmentChildren(mp4box::CTrackFragmentAtom& traf, CMP4Buffer& buffer) {
  // Cleared before any early return, so that a clear fragment never works on boxes of the fragment
  // before it.
  records_ = nullptr;
  senc_ = nullptr;
  IDrmEncryptionApplier* applier = buffer.GetEncryptionApplier();
  if (!applier) return 0;
  drm_key_record* key = nullptr;
  if (applier->GetTrackKeyInfo(&key) != 0 || !key || !buffer.GetParser()) return kEngineInvalid;
  records_ = buffer.GetParser()->EncryptionRecords();
  if (!records_) return kStreamNotSupported;
  track_id_ = buffer.GetTrackId();
  traf_ = &traf;
  int32_t status = traf.AddSampleEncryption(&senc_, &saiz_, &saio_);
  if (status >= 0) status = senc_->SetIVSize(key->ivSize);
  if (status >= 0) status = saio_->AddOffset(0);  // set once the fragment is laid out
  return status;
}

int32_t CSampleEncryptionWriter::AddSampleInfo(mp4box::CTrackFragmentAtom&, uint32_t, const FragmentSample&) {
  if (!senc_) return 0;
  SampleEncryptionRecord record;
  // Records pair with samples by order alone: each call takes the next one.
  if (!records_->TakeEncryptionRecord(&record) || record.ivSize != senc_->GetIVSize() ||
      record.subSamples.size() > UINT16_MAX) {
    return kEngineInvalid;
  }
  std::vector<mp4box::SampleEncryptionPair> pairs;
  try {
    pairs.reserve(record.subSamples.size());
    for (const SubSamplePair& pair : record.subSamples) {
      // The pair holds the clear count in 16 bits, where 65536 would wrap to 0.
      if (pair.clearBytes > UINT16_MAX) return kEngineInvalid;
      pairs.push_back({static_cast<uint16_t>(pair.clearBytes), pair.protectedBytes});
    }
  } catch (const std::bad_alloc&) {
    return kEngineNoMemory;
  }
  return senc_->AddEntry(record.iv, static_cast<uint16_t>(pairs.size()), pairs.data());
}

int32_t CSampleEncryptionWriter::FixOffsets(mp4box::CMovieFragmentAtom& moof) {
  if (!senc_) return 0;
  const uint32_t count = senc_->GetSampleCount();
  bool same = true;
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t size = senc_->GetEntrySize(k);
    if (size > 255) {
      err_printf_("M473:Sample %u of a fragment of track %u has %llu bytes of encryption data, more than 255\n",
                  static_cast<unsigned>(k + 1), static_cast<unsigned>(track_id_),
                  static_cast<unsigned long long>(size));
      return kEngineInvalid;
    }
    same = same && size == senc_->GetEntrySize(0);
  }
  // Entries of 16, 16 and 16 bytes become one default of 16 with count 3; 16 and 22 are listed
  // singly.
  if (same && count > 0) {
    saiz_->SetDefaultSampleInfoSize(static_cast<uint8_t>(senc_->GetEntrySize(0)), count);
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t status = saiz_->AddSize(static_cast<uint8_t>(senc_->GetEntrySize(k)));
      if (status < 0) return status;
    }
  }
  // Must come after the saiz is filled, since its length may be part of the offset summed below.
  const int32_t status = moof.CalculateSize();
  if (status < 0) return status;
  return saio_->SetOffset(0, FirstIVOffset(moof, *traf_, *senc_));
}

}  // namespace mp4mux

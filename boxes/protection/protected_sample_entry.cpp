/*
 * Builds and fills a complete 'sinf' before touching the sample entry, then renames the entry,
 * hands the box to the description and recalculates the description's size.
 */
#include "boxes/protection/protected_sample_entry.h"

#include <memory>
#include <new>

#include "boxes/protection/protection_scheme_info_atom.h"
#include "boxes/sample_entries/sample_description_atom.h"

namespace mp4box {

int32_t ProtectSampleEntry(CMP4SampleDescriptionAtom& description, const MP4TrackProtection& protection) {
  const uint32_t kind = description.GetMediaKind();
  SampleEntryRecord* entry = description.GetEntry(1);
  if (entry == nullptr || (kind != FourCC("vide") && kind != FourCC("soun"))) return kNothingToDo;
  std::unique_ptr<CProtectionSchemeInfoAtom> sinf(new (std::nothrow) CProtectionSchemeInfoAtom(description.Context()));
  if (sinf == nullptr) return kNoMemory;
  const int32_t status = sinf->Init();
  // The unique_ptr frees the partly built box on this return, and the entry has not been changed
  // yet.
  if (status < 0) return status;
  // This must come before the entry is renamed below, or 'encv' or 'enca' would be recorded as the
  // original type.
  sinf->GetOriginalFormat()->SetDataFormat(entry->type);
  sinf->GetSchemeType()->SetSchemeType(FourCC("cenc"));
  sinf->GetSchemeType()->SetSchemeVersion(0x10000);
  CTrackEncryptionInformationAtom* tenc = sinf->GetTrackEncryption();
  tenc->SetDefaultIsEncrypted(1);
  tenc->SetDefaultIVSize(protection.ivSize);
  tenc->SetDefaultKID(protection.kid);
  entry->type = kind == FourCC("vide") ? FourCC("encv") : FourCC("enca");
  description.SetProtectionScheme(std::move(sinf));
  return description.CalculateSize();
}

}  // namespace mp4box

// The track encryption box 'tenc': whether the track's samples are encrypted, the size of
// their IVs and the identifier of their key. It never holds the key.
#pragma once

#include <cstdint>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CTrackEncryptionInformationAtom : public CMP4FullAtom {
 public:
  explicit CTrackEncryptionInformationAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("tenc")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;

  // Any non-zero value is written as 1.
  void SetDefaultIsEncrypted(uint32_t encrypted) { defaultIsEncrypted_ = encrypted != 0 ? 1 : 0; }
  void SetDefaultIVSize(uint8_t size) { defaultIVSize_ = size; }
  void SetDefaultKID(const uint8_t* kid);
  uint32_t GetDefaultIsEncrypted() const { return defaultIsEncrypted_; }
  uint8_t GetDefaultIVSize() const { return defaultIVSize_; }
  const uint8_t* GetDefaultKID() const { return defaultKID_; }

 private:
  uint32_t defaultIsEncrypted_ = 0;
  uint8_t defaultIVSize_ = 0;
  uint8_t defaultKID_[16] = {};
};

}  // namespace mp4box

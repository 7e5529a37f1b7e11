// The scheme information 'schi' of a protected sample entry: it holds the 'tenc'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/protection/track_encryption_information_atom.h"

namespace mp4box {

class CSchemeInfoAtom : public CMP4ContainerAtom {
 public:
  explicit CSchemeInfoAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("schi")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;
  CTrackEncryptionInformationAtom* GetTrackEncryption() const { return trackEncryption_; }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  CTrackEncryptionInformationAtom* trackEncryption_ = nullptr;
};

}  // namespace mp4box

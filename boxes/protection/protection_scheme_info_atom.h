// The protection scheme information 'sinf' of a protected sample entry: the original format,
// the scheme type and the scheme information. It holds nothing else: a read 'sinf' with any
// other child is refused (kUnexpectedProtectionChild), since its entry could not be decoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/protection/original_format_atom.h"
#include "boxes/protection/scheme_info_atom.h"
#include "boxes/protection/scheme_type_atom.h"

namespace mp4box {

constexpr int32_t kUnexpectedProtectionChild = -120;

class CProtectionSchemeInfoAtom : public CMP4ContainerAtom {
 public:
  explicit CProtectionSchemeInfoAtom(const MP4TreeContext* context) : CMP4ContainerAtom(context, FourCC("sinf")) {}
  int32_t CreateChild(uint32_t type, const ChildSource* source) override;

  COriginalFormatAtom* GetOriginalFormat() const { return originalFormat_; }
  CSchemeTypeAtom* GetSchemeType() const { return schemeType_; }
  CSchemeInfoAtom* GetSchemeInfo() const { return schemeInfo_; }
  // The 'tenc' inside the 'schi', or null.
  CTrackEncryptionInformationAtom* GetTrackEncryption() const {
    return schemeInfo_ != nullptr ? schemeInfo_->GetTrackEncryption() : nullptr;
  }

 protected:
  size_t GetDefaultChildTypes(uint32_t* types) const override;

 private:
  COriginalFormatAtom* originalFormat_ = nullptr;
  CSchemeTypeAtom* schemeType_ = nullptr;
  CSchemeInfoAtom* schemeInfo_ = nullptr;
};

}  // namespace mp4box

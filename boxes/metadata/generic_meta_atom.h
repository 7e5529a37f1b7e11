// The metadata box 'meta' in its full-box form: a handler, then the children the engine adds
// (the required-metadata XML box, 'iloc', 'idat'). Reading keeps 'hdlr' and 'xml ' and skips
// the rest.
#pragma once

#include <cstdint>

#include "boxes/core/container_atom.h"
#include "boxes/metadata/plain_xml_atom.h"
#include "boxes/movie/handler_reference_atom.h"

namespace mp4box {

class CGenericMetaAtom : public CMP4FullAtom, public CMP4BaseContainerAtom {
 public:
  explicit CGenericMetaAtom(const MP4TreeContext* context) : CMP4FullAtom(context, FourCC("meta")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // A new handler box replaces the previous one, first in the child list.
  int32_t Init() override;

  CMP4BaseContainerAtom& GetContainer() { return *this; }
  CMP4HandlerReferenceAtom* GetHandler() const { return handler_; }
  CMP4PlainXMLAtom* GetXml() const { return xml_; }

 private:
  template <class T>
  int32_t ReadChild(T** slot, const CMP4BaseAtom& header, CMP4BaseStream& stream);

  CMP4HandlerReferenceAtom* handler_ = nullptr;
  CMP4PlainXMLAtom* xml_ = nullptr;
};

// The item data box 'idat': the bytes of the items that 'iloc' locates.
class CItemDataAtom : public CMP4BaseAtom {
 public:
  explicit CItemDataAtom(const MP4TreeContext* context) : CMP4BaseAtom(context, FourCC("idat")) {}
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  uint64_t GetDataSize() const { return data_.size(); }
  const std::vector<uint8_t>& GetData() const { return data_; }
  // kNoMemory leaves the data as it was.
  int32_t Append(const uint8_t* data, size_t length);
  // Drops the bytes past `size`.
  void Truncate(uint64_t size) {
    if (size < data_.size()) data_.resize(static_cast<size_t>(size));
  }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace mp4box

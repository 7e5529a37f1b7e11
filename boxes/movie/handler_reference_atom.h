// The handler box 'hdlr', with the handler name chosen per track kind.
#pragma once

#include <cstdint>
#include <memory>

#include "boxes/core/base_atom.h"

namespace mp4box {

class CMP4HandlerReferenceAtom : public CMP4FullAtom {
 public:
  explicit CMP4HandlerReferenceAtom(const MP4TreeContext* context)
      : CMP4FullAtom(context, FourCC("hdlr")) {}
  int32_t Read(CMP4BaseStream& stream) override;
  int32_t Write(CMP4BaseStream& stream) override;
  int32_t CalculateSize() override;
  // Handler type and name for a handler or codec code in the output mode; codes of no group
  // leave both unchanged. kNoMemory when the name cannot be kept.
  int32_t SetHandlerForType(uint32_t code, uint32_t variant);
  uint32_t GetHandlerType() const { return handlerType_; }
  // The name field as stored: zero-terminated text, or a length byte and text (QuickTime);
  // always followed by a terminator in memory.
  const uint8_t* GetName() const { return name_.get(); }
  uint32_t GetNameLength() const { return nameLength_; }

 private:
  int32_t SetName(const char* text, bool counted);

  uint32_t preDefined_ = 0;
  uint32_t handlerType_ = 0;
  uint32_t nameLength_ = 0;
  std::unique_ptr<uint8_t[]> name_;
};

}  // namespace mp4box

// Commands of an object descriptor stream ('odsm' track samples, ISO/IEC 14496-1 §7.2.5):
// the ObjectDescriptorUpdate that carries MP4 object descriptors, each pointing at the tracks
// of its streams through ES_ID_Ref descriptors (the index of the track in the 'mpod'
// reference of the object descriptor track).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "spl/bitstream_writer.h"
#include "spl/mpeg4/descriptors.h"

namespace mp4::descriptor {

class BaseCommand {
 public:
  virtual ~BaseCommand() = default;
  // Reads the command at data; consumed = its tag, size field and body. False when it is
  // not this command or its size passes `length`.
  virtual bool Parse(const uint8_t* data, uint32_t length, uint32_t& consumed) = 0;
  // False when the writer's buffer is too small.
  virtual bool Write(SPL::BitstreamWriter& writer) const = 0;
};

// The MP4_OD form (tag 0x11) of an object descriptor: its ID and ES_ID_Ref descriptors.
class FileFormatOD : public SPL_MPEG4::MPEG4DescriptorOD {
 public:
  FileFormatOD() { tag = kFileFormatTag; }
  void AddEsIdRef(uint16_t ref) { esIdRefs.push_back(ref); }
  bool Write(SPL::BitstreamWriter& writer) const override;
};

class ObjectDescriptorUpdate : public BaseCommand {
 public:
  static constexpr uint8_t kTag = 0x01;

  // Takes the descriptor; false for null.
  bool AddDescriptor(std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD> descriptor);
  size_t GetCount() const { return descriptors_.size(); }
  // The i-th descriptor from 0; null past the last.
  const SPL_MPEG4::MPEG4DescriptorOD* GetDescriptor(size_t i) const {
    return i < descriptors_.size() ? descriptors_[i].get() : nullptr;
  }

  // Keeps every object descriptor of the body that reads; others are stepped over.
  bool Parse(const uint8_t* data, uint32_t length, uint32_t& consumed) override;
  bool Write(SPL::BitstreamWriter& writer) const override;

 private:
  std::vector<std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD>> descriptors_;
};

}  // namespace mp4::descriptor

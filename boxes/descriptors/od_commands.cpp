/*
 * Serialises and parses object descriptor commands as nested, length-prefixed descriptors. Each
 * write opens a descriptor, emits its body and closes it with the mark from the opening, so inner
 * descriptors must be closed before outer ones. Parsing walks the body by each inner descriptor's
 * total size.
 */
#include "boxes/descriptors/od_commands.h"

#include <new>

namespace mp4::descriptor {
namespace {

constexpr uint8_t kEsIdRefTag = 0x0F;

}  // namespace

bool FileFormatOD::Write(SPL::BitstreamWriter& writer) const {
  SPL::BitstreamWriter::LengthMark mark{};
  if (!SPL_MPEG4::BeginDescriptor(writer, kFileFormatTag, &mark)) return false;
  // The ID, flag and reserved bits make 16 bits, so the references start on a whole byte; ID 1
  // gives 0x005F.
  writer.PutBits(ObjectDescriptorID & 0x3FF, 10);
  writer.PutBits(0, 1);     // URL_Flag
  writer.PutBits(0x1F, 5);  // reserved
  for (uint16_t ref : esIdRefs) {
    SPL::BitstreamWriter::LengthMark refMark{};
    if (!SPL_MPEG4::BeginDescriptor(writer, kEsIdRefTag, &refMark)) return false;
    writer.PutU16(ref);
    if (!SPL_MPEG4::EndDescriptor(writer, refMark)) return false;
  }
  return SPL_MPEG4::EndDescriptor(writer, mark) && !writer.HasError();
}

bool ObjectDescriptorUpdate::AddDescriptor(std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD> descriptor) {
  if (!descriptor) return false;
  descriptors_.push_back(std::move(descriptor));
  return true;
}

bool ObjectDescriptorUpdate::Parse(const uint8_t* data, uint32_t length, uint32_t& consumed) {
  // Earlier descriptors are dropped even when the parse then fails.
  descriptors_.clear();
  SPL_MPEG4::DescriptorSpan span;
  if (!SPL_MPEG4::ReadDescriptorSpan(data, length, &span) || span.tag != kTag) return false;
  const uint8_t* body = data + span.headerBytes;
  uint32_t at = 0;
  while (span.bodyBytes - at >= 2) {
    SPL_MPEG4::DescriptorSpan inner;
    // An unreadable inner span ends the walk, but the descriptors kept so far stay and the call
    // still succeeds.
    if (!SPL_MPEG4::ReadDescriptorSpan(body + at, span.bodyBytes - at, &inner)) break;
    SPL_MPEG4::MPEG4DescriptorOD od;
    uint32_t read = 0;
    if (od.Read(body + at, span.bodyBytes - at, read)) {
      std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD> kept(new (std::nothrow) SPL_MPEG4::MPEG4DescriptorOD(od));
      if (!kept) return false;
      descriptors_.push_back(std::move(kept));
    }
    // Advances by the span's size, not by what Read reported, so a descriptor that failed to read
    // is stepped over.
    at += inner.Total();
  }
  consumed = span.Total();
  return true;
}

bool ObjectDescriptorUpdate::Write(SPL::BitstreamWriter& writer) const {
  SPL::BitstreamWriter::LengthMark mark{};
  if (!SPL_MPEG4::BeginDescriptor(writer, kTag, &mark)) return false;
  for (const auto& descriptor : descriptors_) {
    if (!descriptor->Write(writer)) return false;
  }
  return SPL_MPEG4::EndDescriptor(writer, mark) && !writer.HasError();
}

}  // namespace mp4::descriptor

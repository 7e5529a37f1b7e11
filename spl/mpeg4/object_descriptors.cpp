// Object descriptors and the initial object descriptor of MPEG-2 systems.
#include "spl/mpeg4/descriptors.h"

namespace SPL_MPEG4 {
namespace {

// The 16 bits of ObjectDescriptorID (10), URL_Flag (1) and five more bits.
uint16_t IdBits(const uint8_t* body) { return static_cast<uint16_t>(body[0] << 8 | body[1]); }

}  // namespace

void MPEG4DescriptorOD::Clear() { ClearKeepingNesting(*this); }

bool MPEG4DescriptorOD::Read(const uint8_t* data, uint32_t size, uint32_t& consumed) {
  Clear();
  DescriptorSpan span;
  if (!ReadDescriptorSpan(data, size, &span) || (span.tag != kTag && span.tag != kFileFormatTag)) return false;
  const uint8_t* body = data + span.headerBytes;
  if (span.bodyBytes < 2) return false;
  tag = span.tag;
  ObjectDescriptorID = IdBits(body) >> 6;
  URL_Flag = (body[1] >> 5) & 1;
  uint32_t at = 2;
  if (URL_Flag && !ReadUrl(body, span.bodyBytes, &at, &URLstring)) {
    Clear();
    return false;
  }
  ParseDescriptors(body + at, span.bodyBytes - at);
  set = true;
  consumed = span.Total();
  return true;
}

bool MPEG4DescriptorOD::Write(SPL::BitstreamWriter& writer) const {
  if (URL_Flag && URLstring.size() > 255) return false;
  SPL::BitstreamWriter::LengthMark mark{};
  if (!BeginDescriptor(writer, kTag, &mark)) return false;
  writer.PutBits(ObjectDescriptorID & 0x3FF, 10);
  writer.PutBits(URL_Flag & 1, 1);
  writer.PutBits(0x1F, 5);  // reserved
  if (URL_Flag) WriteUrl(writer, URLstring);
  for (const MPEG4DescriptorES& es : esDescriptors) {
    if (!es.Write(writer)) return false;
  }
  return EndDescriptor(writer, mark) && !writer.HasError();
}

void MPEG4DescriptorIOD::Clear() { ClearKeepingNesting(*this); }

bool MPEG4DescriptorIOD::Read(const uint8_t* data, uint32_t size, uint32_t& consumed) {
  Clear();
  DescriptorSpan outer, inner;
  if (!ReadDescriptorSpan(data, size, &outer) || outer.tag != kTag || outer.bodyBytes < 2) return false;
  const uint8_t* labels = data + outer.headerBytes;
  if (!ReadDescriptorSpan(labels + 2, outer.bodyBytes - 2, &inner) || inner.tag != kInitialObjectDescriptorTag) {
    return false;
  }
  const uint8_t* body = labels + 2 + inner.headerBytes;
  if (inner.bodyBytes < 2) return false;
  ObjectDescriptorID = IdBits(body) >> 6;
  URL_Flag = (body[1] >> 5) & 1;
  includeInlineProfileLevelFlag = (body[1] >> 4) & 1;
  uint32_t at = 2;
  if (URL_Flag) {
    if (!ReadUrl(body, inner.bodyBytes, &at, &URLstring)) {
      Clear();
      return false;
    }
  } else {
    if (inner.bodyBytes - at < 5) {
      Clear();
      return false;
    }
    uint8_t* levels[] = {&ODProfileLevelIndication, &sceneProfileLevelIndication, &audioProfileLevelIndication,
                         &visualProfileLevelIndication, &graphicsProfileLevelIndication};
    for (uint8_t* level : levels) *level = body[at++];
  }
  Scope_of_IOD_label = labels[0];
  IOD_label = labels[1];
  ParseDescriptors(body + at, inner.bodyBytes - at);
  set = true;
  consumed = outer.Total();
  return true;
}

}  // namespace SPL_MPEG4

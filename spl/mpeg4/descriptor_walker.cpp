// The size form every descriptor shares, and the walk over a sequence of descriptors.
#include <algorithm>
#include <type_traits>

#include "spl/mpeg4/descriptors.h"

namespace SPL_MPEG4 {
namespace {

constexpr uint8_t kEsIdRefTag = 0x0F;

// Reads a fresh descriptor of type T, one level below `nesting`, and hands it to the callback.
template <class T>
bool ReadAndHand(MPEG4DescriptorParser& walker, void (MPEG4DescriptorParser::*callback)(const T&), uint32_t nesting,
                 const uint8_t* data, uint32_t size, uint32_t& consumed) {
  T object;
  if constexpr (std::is_base_of_v<MPEG4DescriptorParser, T>) object.SetNesting(nesting + 1);
  if (!object.Read(data, size, consumed)) return false;
  (walker.*callback)(object);
  return true;
}

}  // namespace

bool ReadDescriptorSpan(const uint8_t* data, uint32_t size, DescriptorSpan* span) {
  if (data == nullptr || size < 2) return false;
  uint32_t body = 0;
  uint32_t at = 1;
  for (;;) {
    if (at >= size || at > 4) return false;
    const uint8_t byte = data[at++];
    body = body << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) break;
  }
  if (body > size - at) return false;
  span->tag = data[0];
  span->headerBytes = at;
  span->bodyBytes = body;
  return true;
}

bool MPEG4DescriptorParser::ReadOne(const DescriptorSpan& span, const uint8_t* data, uint32_t size,
                                    uint32_t& consumed) {
  if (nesting_ >= kMaxNesting) return false;
  switch (span.tag) {
    case MPEG4DescriptorIOD::kTag:
      return ReadAndHand(*this, &MPEG4DescriptorParser::OnIOD, nesting_, data, size, consumed);
    case MPEG4DescriptorOD::kTag:
    case MPEG4DescriptorOD::kFileFormatTag:
      return ReadAndHand(*this, &MPEG4DescriptorParser::OnOD, nesting_, data, size, consumed);
    case MPEG4DescriptorES::kTag:
      return ReadAndHand(*this, &MPEG4DescriptorParser::OnES, nesting_, data, size, consumed);
    case MPEG4DescriptorSLConfig::kTag:
      return ReadAndHand(*this, &MPEG4DescriptorParser::OnSLConfig, nesting_, data, size, consumed);
    case MPEG4DescriptorDecoderConfig::kTag:
      return ReadAndHand(*this, &MPEG4DescriptorParser::OnDecoderConfig, nesting_, data, size, consumed);
    case kEsIdRefTag:
      if (span.bodyBytes < 2) return false;
      OnEsIdRef(static_cast<uint16_t>(data[span.headerBytes] << 8 | data[span.headerBytes + 1]));
      consumed = span.Total();
      return true;
    default:
      return false;
  }
}

void MPEG4DescriptorParser::ParseDescriptors(const uint8_t* data, uint32_t size) {
  if (data == nullptr) return;
  uint32_t at = 0;
  while (size - at > 1) {
    DescriptorSpan span;
    // A size past the end ends the walk: nothing after it can be placed.
    if (!ReadDescriptorSpan(data + at, size - at, &span)) return;
    uint32_t consumed = 0;
    if (!ReadOne(span, data + at, size - at, consumed)) consumed = span.Total();
    at += std::min(consumed, size - at);
  }
}

bool BeginDescriptor(SPL::BitstreamWriter& writer, uint8_t tag, SPL::BitstreamWriter::LengthMark* mark) {
  return writer.PutByte(tag) == 0 && writer.BeginLength(SPL::BitstreamWriter::kExpandableLength, mark) == 0;
}

bool EndDescriptor(SPL::BitstreamWriter& writer, const SPL::BitstreamWriter::LengthMark& mark) {
  return writer.EndLength(mark) == 0;
}

bool ReadUrl(const uint8_t* body, uint32_t bodyBytes, uint32_t* at, std::string* url) {
  if (bodyBytes - *at < 1 || bodyBytes - *at - 1 < body[*at]) return false;
  url->assign(reinterpret_cast<const char*>(body + *at + 1), body[*at]);
  *at += 1 + body[*at];
  return true;
}

void WriteUrl(SPL::BitstreamWriter& writer, const std::string& url) {
  writer.PutByte(static_cast<uint8_t>(url.size()));
  writer.PutBytes(url.data(), static_cast<int32_t>(url.size()));
}

}  // namespace SPL_MPEG4

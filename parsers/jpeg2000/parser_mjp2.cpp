#include "parsers/jpeg2000/parser_mjp2.h"

#include <cstring>

#include "spl/jpeg2000/jp2_bytes.h"

namespace {

constexpr uint64_t kBoxHeader = 8;
constexpr uint64_t kLargeBoxHeader = 16;
constexpr uint64_t kSizeField = 4;
// A type found by the search starts a box only when a codestream (SOC, SIZ) follows it:
// the four letters alone also occur inside pictures.
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr uint64_t kCandidateBytes = 8;  // the type and the codestream's first markers
// Bytes kept when a search finds nothing: the positions not tested yet (fewer than
// kCandidateBytes left) with the size field in front of them.
constexpr uint64_t kSearchTail = kSizeField + kCandidateBytes - 1;

}  // namespace

int32_t CMP4StreamParserMJP2::Reset() {
  searching = false;
  searchFrom = 0;
  return CMP4StreamParserCodestreamFrames::Reset();
}

int32_t CMP4StreamParserMJP2::Parse(bool final) {
  for (;;) {
    if (searching && !SearchCodestreamBox()) return 0;
    uint64_t boxSize = 0;
    const Box box = ReadBox(final, &boxSize);
    if (box == Box::kIncomplete) return 0;
    if (box == Box::kDamaged) {
      // The size field at the read position is not a box's; the search skips it.
      searching = true;
      searchFrom = kSizeField + 1;
      continue;
    }
    if (box == Box::kCodestream) {
      const int32_t status = EmitCodestreamFrame(input.GetReadPointer(), static_cast<uint32_t>(boxSize));
      if (status < 0) return status;
    }
    input.ConsumeFront(static_cast<uint32_t>(boxSize));
  }
}

CMP4StreamParserMJP2::Box CMP4StreamParserMJP2::ReadBox(bool final, uint64_t* boxSize) const {
  const uint8_t* p = input.GetReadPointer();
  const uint64_t size = input.GetSize();
  if (size < kBoxHeader) return Box::kIncomplete;  // at the end: a few bytes of nothing
  const bool codestream = SPL_JP2::IsBoxType(p + 4, "jp2c");
  uint64_t header = kBoxHeader;
  uint64_t length = SPL_JP2::ReadBe32(p);
  if (length == 1) {
    if (size < kLargeBoxHeader) return final ? Box::kDamaged : Box::kIncomplete;
    header = kLargeBoxHeader;
    length = SPL_JP2::ReadBe64(p + 8);
  } else if (length == 0) {
    if (!final) return Box::kIncomplete;
    length = size;
  }
  if (length < header) return Box::kDamaged;
  if (length > size) {
    if (!final) return Box::kIncomplete;
    if (!codestream) return Box::kDamaged;
    // A picture cut short, or a size past the data: it runs to the next 'jp2c' box.
    const uint64_t next = FindCodestreamType(header + kSizeField);
    length = next < size ? next - kSizeField : size;
  }
  *boxSize = length;
  return codestream ? Box::kCodestream : Box::kOther;
}

bool CMP4StreamParserMJP2::SearchCodestreamBox() {
  const uint64_t size = input.GetSize();
  const uint64_t at = FindCodestreamType(searchFrom);
  if (at < size) {
    input.ConsumeFront(static_cast<uint32_t>(at - kSizeField));
    searching = false;
    return true;
  }
  if (size > kSearchTail) {
    input.ConsumeFront(static_cast<uint32_t>(size - kSearchTail));
    searchFrom = kSizeField;  // the first position not yet tested
  }
  return false;
}

uint64_t CMP4StreamParserMJP2::FindCodestreamType(uint64_t from) const {
  const uint8_t* data = input.GetReadPointer();
  const uint64_t size = input.GetSize();
  if (from < kSizeField) from = kSizeField;
  while (from + kCandidateBytes <= size) {
    const void* j = std::memchr(data + from, 'j', size - (kCandidateBytes - 1) - from);
    if (j == nullptr) return size;
    const uint64_t at = static_cast<uint64_t>(static_cast<const uint8_t*>(j) - data);
    if (SPL_JP2::IsBoxType(data + at, "jp2c") && std::memcmp(data + at + 4, kCodestreamStart, 4) == 0) return at;
    from = at + 1;
  }
  return size;
}

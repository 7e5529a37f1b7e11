#include "parsers/jpeg2000/parser_jpeg2000.h"

#include <cstring>

#include "spl/jpeg2000/jp2_bytes.h"

namespace {

using namespace SPL_JP2;

constexpr uint64_t kSotBytes = 12;       // marker, Lsot, Isot, Psot, TPsot, TNsot
constexpr uint64_t kMinTilePart = 14;    // a SOT segment and an SOD marker

// The first FF D9 in [from, size) where both bytes lie inside; size when there is none.
uint64_t FindEnd(const uint8_t* data, uint64_t from, uint64_t size) {
  while (from + 1 < size) {
    const void* ff = std::memchr(data + from, kMarkerPrefix, size - 1 - from);
    if (ff == nullptr) return size;
    const uint64_t at = static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - data);
    if (data[at + 1] == kEoc) return at;
    from = at + 1;
  }
  return size;
}

}  // namespace

int32_t CMP4StreamParserJPEG2000::Reset() {
  StartOver();
  return CMP4StreamParserCodestreamFrames::Reset();
}

void CMP4StreamParserJPEG2000::StartOver() {
  walk = Walk::kSeekStart;
  walkAt = 0;
  lengthFrom = 0;
}

int32_t CMP4StreamParserJPEG2000::Parse(bool final) {
  for (;;) {
    uint64_t end = 0;
    if (!WalkCodestream(final, &end)) return 0;
    const int32_t status = EmitCodestreamFrame(input.GetReadPointer(), static_cast<uint32_t>(end));
    if (status < 0) return status;
    input.ConsumeFront(static_cast<uint32_t>(end));
    StartOver();
  }
}

bool CMP4StreamParserJPEG2000::WalkCodestream(bool final, uint64_t* end) {
  if (walk == Walk::kSeekStart && !SeekStart()) return false;
  const uint8_t* data = input.GetReadPointer();
  const uint64_t size = input.GetSize();
  if (walk == Walk::kSegments && FollowSegments(data, size, end)) return true;
  if (walk == Walk::kSeekEnd && SeekEnd(data, size, end)) return true;
  if (!final) return false;
  *end = EndOfCutCodestream(data, size);
  return true;
}

bool CMP4StreamParserJPEG2000::SeekStart() {
  for (;;) {
    const uint8_t* data = input.GetReadPointer();
    const uint64_t size = input.GetSize();
    const void* ff = walkAt < size ? std::memchr(data + walkAt, kMarkerPrefix, size - walkAt) : nullptr;
    if (ff == nullptr) {
      input.ConsumeFront(static_cast<uint32_t>(size));
      walkAt = 0;
      return false;
    }
    const uint64_t at = static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - data);
    if (size - at < 4) {
      // Too few bytes to tell; what lies before cannot start a codestream.
      input.ConsumeFront(static_cast<uint32_t>(at));
      walkAt = 0;
      return false;
    }
    // A SOC that is not followed by SIZ is a byte pair of damaged data, not a codestream.
    if (data[at + 1] == kSoc && data[at + 2] == kMarkerPrefix && data[at + 3] == kSiz) {
      input.ConsumeFront(static_cast<uint32_t>(at));
      walk = Walk::kSegments;
      walkAt = 2;
      return true;
    }
    walkAt = at + 1;
  }
}

bool CMP4StreamParserJPEG2000::FollowSegments(const uint8_t* data, uint64_t size, uint64_t* end) {
  while (walkAt + 2 <= size) {
    const uint8_t* p = data + walkAt;
    if (p[0] != kMarkerPrefix) break;  // lengths that lead nowhere: damaged
    const uint8_t marker = p[1];
    if (marker == kEoc) {
      *end = walkAt + 2;
      return true;
    }
    if (marker == kSod) {
      // A tile-part without Psot: its data runs to the end marker.
      walkAt += 2;
      walk = Walk::kSeekEnd;
      return SeekEnd(data, size, end);
    }
    if (marker == kSot) {
      if (size - walkAt < kSotBytes) return false;
      const uint64_t psot = ReadBe32(p + 6);
      if (psot == 0) {
        walkAt += 2 + ReadBe16(p + 2);  // into the tile-part header, up to its SOD
        continue;
      }
      if (psot < kMinTilePart) break;
      lengthFrom = walkAt;
      walkAt += psot;
      continue;
    }
    if (!HasSegmentLength(marker)) {
      walkAt += 2;
      continue;
    }
    if (size - walkAt < 4) return false;
    const uint64_t length = ReadBe16(p + 2);
    if (length < 2) break;
    lengthFrom = walkAt;
    walkAt += 2 + length;
  }
  if (walkAt + 2 <= size) {
    // Not a marker where one belongs: the end marker is searched for from here.
    walk = Walk::kSeekEnd;
    return SeekEnd(data, size, end);
  }
  return false;
}

bool CMP4StreamParserJPEG2000::SeekEnd(const uint8_t* data, uint64_t size, uint64_t* end) {
  const uint64_t at = FindEnd(data, walkAt, size);
  if (at < size) {
    *end = at + 2;
    return true;
  }
  // The last byte may be the FF of an end marker still to come.
  if (size > walkAt + 1) walkAt = size - 1;
  return false;
}

uint64_t CMP4StreamParserJPEG2000::EndOfCutCodestream(const uint8_t* data, uint64_t size) const {
  // A length that ran past the data was damaged, or the picture was cut: the first end
  // marker after the segment it belongs to ends the picture.
  if (walk == Walk::kSegments && lengthFrom != 0) {
    const uint64_t at = FindEnd(data, lengthFrom + 2, size);
    if (at < size) return at + 2;
  }
  return size;
}

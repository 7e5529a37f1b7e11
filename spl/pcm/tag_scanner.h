// The scanner of the PCM framings that begin with a four-byte tag ("RIFF", "LPCM", "AES3"):
// a header can only start where its tag stands, so the search looks for the tag, and a
// detector tries the header only there.
#pragma once

#include <cstdint>
#include <cstring>

#include "spl/header_base.h"
#include "spl/sync_scanner_base.h"
#include "spl/sync_search.h"

namespace SPL_PCM {

constexpr uint32_t kTagBytes = 4;

class TagScanner : public SPL::BaseParserSimple {
 public:
  explicit TagScanner(const char* tag) : BaseParserSimple(kTagBytes) { std::memcpy(tag_, tag, kTagBytes); }
  bool IsSync(const uint8_t* p) const override { return std::memcmp(p, tag_, kTagBytes) == 0; }

 protected:
  const uint8_t* Search(const uint8_t* from, const uint8_t* last) const override {
    return SPL::SearchSync(from, last, SPL::SyncKey{0xFF, tag_[0], 0}, SPL::SyncKey{0xFF, tag_[1], 1},
                           [this](const uint8_t* p) { return IsSync(p); });
  }

 private:
  uint8_t tag_[kTagBytes];
};

// Where a detector found its header: the first tag position whose header parses as valid.
struct HeaderSearch {
  bool found = false;
  uint32_t offset = 0;
  // Some tag position before the end needed more bytes than the data holds: with more data
  // the header may still show up there.
  bool needsMoreData = false;
};

// Tries header.Parse(p, size) at every tag of [data, data + size) in turn and calls
// tried(header) after each; the header keeps the state of the last position tried (the valid
// one when found).
template <class Header, class Tried>
HeaderSearch FindHeader(SPL::BaseParserSimple& scanner, Header& header, const uint8_t* data, uint32_t size,
                        Tried&& tried) {
  HeaderSearch search;
  scanner.SetData(data, size);
  while (const uint8_t* p = scanner.FindNextSync()) {
    const uint32_t offset = static_cast<uint32_t>(p - data);
    header.Parse(p, size - offset);
    tried(header);
    if (header.IsValid()) {
      search.found = true;
      search.offset = offset;
      return search;
    }
    if (header.NeedsMoreData()) search.needsMoreData = true;
  }
  return search;
}

template <class Header>
HeaderSearch FindHeader(SPL::BaseParserSimple& scanner, Header& header, const uint8_t* data, uint32_t size) {
  return FindHeader(scanner, header, data, size, [](const Header&) {});
}

// Little-endian fields of the RIFF files.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// ceil(bits / 8): the bytes one sample takes (20-bit samples travel in 3 bytes).
inline uint32_t BytesPerSample(uint32_t bits) { return (bits + 7) / 8; }

}  // namespace SPL_PCM

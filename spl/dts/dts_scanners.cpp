#include "spl/dts/dts_scanners.h"

#include "spl/dts/dts_header.h"
#include "spl/dts/substream_header.h"
#include "spl/sync_search.h"

namespace SPL_DTS {

namespace {

bool IsCoreSyncAt(const uint8_t* p) { return IsDTSCoreSync(p, DTSParser::kSyncBytes); }

// Both core forms: 7F FE 80 01 and 1F FF E8 00 share x11 1111 in their first byte and
// 1111 111x in their second.
const uint8_t* SearchCoreSync(const uint8_t* from, const uint8_t* last) {
  return SPL::SearchSync(from, last, SPL::SyncKey{0x9F, 0x1F, 0}, SPL::SyncKey{0xFE, 0xFE, 1}, IsCoreSyncAt);
}

}  // namespace

bool DTSParser::IsSync(const uint8_t* p) const { return IsCoreSyncAt(p); }

const uint8_t* DTSParser::Search(const uint8_t* from, const uint8_t* last) const {
  return SearchCoreSync(from, last);
}

bool DTSHDParser::IsSync(const uint8_t* p) const { return IsCoreSyncAt(p) || IsDTSHDSync(p); }

const uint8_t* DTSHDParser::Search(const uint8_t* from, const uint8_t* last) const {
  const uint8_t* core = SearchCoreSync(from, last);
  // A substream sync, if any, before the core sync found (or the window's end).
  const uint8_t* substream = SPL::SearchSync(from, core ? core : last, SPL::SyncKey{0xFF, 0x64, 0},
                                             SPL::SyncKey{0xFF, 0x58, 1}, IsDTSHDSync);
  return substream ? substream : core;
}

}  // namespace SPL_DTS

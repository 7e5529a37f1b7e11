/*
 * Connects the ADTS and LOAS scanners to the shared sync search, each with the same predicate that
 * its IsSync uses, so both ways of finding a sync apply one test.
 */
#include "spl/aac/aac_scanners.h"

#include "spl/aac/adts_header.h"
#include "spl/sync_search.h"

namespace SPL_AAC {

bool AACParser::IsSync(const uint8_t* p) const { return IsAdtsSync(p); }

const uint8_t* AACParser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchSync(from, last, SPL::SyncKey{0xFF, 0xFF, 0}, IsAdtsSync);
}

const uint8_t* LOASParser::Search(const uint8_t* from, const uint8_t* last) const {
  return SPL::SearchSync(from, last, SPL::SyncKey{0xFF, 0x56, 0}, IsLoasSync);
}

}  // namespace SPL_AAC

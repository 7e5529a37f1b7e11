/*
 * Collects placed samples into running statistics per track and, on request, an index by file
 * offset, and prints both as a text report. AddSample updates the track's entry in byTrack_,
 * numbers the record if needed and may store its pointer in byOffset_. The count, size, duration,
 * bitrate and flag queries read byTrack_ through Find, while Dump walks both maps.
 * recordsBorrowed_ decides whether Clear deletes the indexed records and whether Dump prints the
 * sections per track.
 */
#include "boxes/sample_tables/samples_table.h"

#include <cinttypes>
#include <cmath>
#include <new>

#include "boxes/core/box_status.h"

namespace mp4box {

namespace {

const char kSeparator[] = "----------------------------------\n";

// Whole microseconds of a duration in seconds; 0 when not finite or negative, saturated.
uint32_t Microseconds(double seconds) {
  const double us = seconds * 1000000.0;
  // Written as a negated comparison so that NaN also ends here; positive infinity passes and
  // saturates below.
  if (!(us > 0.0)) return 0;
  return us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(us);
}

}  // namespace

CMP4SamplesTable::~CMP4SamplesTable() { Clear(); }

const CMP4SamplesTable::TrackStatistics* CMP4SamplesTable::Find(uint32_t trackId) const {
  auto it = byTrack_.find(trackId);
  return it == byTrack_.end() ? nullptr : &it->second;
}

// Takes part in ownership only through the index: a record stored in byOffset_ is deleted by Clear
// unless records are borrowed, so it must come from new and stay alive until then. With `index`
// false, or when kOffsetAlreadyIndexed is returned, the table keeps no pointer and the record
// remains the caller's.
int32_t CMP4SamplesTable::AddSample(MP4PlacedSample* record, bool index) {
  if (record == nullptr) return kNullArgument;
  try {
    auto found = byTrack_.find(record->trackId);
    // Durations are compared in whole microseconds, so 0.04 s and 0.0400001 s both become 40000
    // and count as equal.
    const uint32_t duration = Microseconds(record->duration);
    if (found == byTrack_.end()) {
      TrackStatistics stats;
      stats.trackId = record->trackId;
      stats.handler = record->handler;
      stats.count = 1;
      stats.totalSize = record->size;
      stats.totalDuration = record->duration;
      stats.lastDuration = duration;
      stats.lastSize = record->size;
      found = byTrack_.emplace(record->trackId, std::move(stats)).first;
    } else {
      TrackStatistics& stats = found->second;
      ++stats.count;
      stats.totalSize += record->size;
      stats.totalDuration += record->duration;
      // The flags are only ever cleared here, so one change marks the track for good. Until then
      // all values are equal, which is why comparing with the previous sample is enough.
      if (duration != stats.lastDuration) stats.constantDuration = 0;
      if (record->size != stats.lastSize) stats.constantSize = 0;
      stats.lastDuration = duration;
      stats.lastSize = record->size;
    }
    // The statistics are updated first, so the count already includes this record and numbering
    // starts at 1 in each track.
    if (record->sampleNumber == kSampleNotNumbered) record->sampleNumber = found->second.count;
    // A second record at the same offset is refused by the index, but it has already been counted
    // and numbered above.
    if (index && !byOffset_.emplace(record->fileOffset, record).second) return kOffsetAlreadyIndexed;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

uint32_t CMP4SamplesTable::GetSampleCount(uint32_t trackId) const {
  const TrackStatistics* stats = Find(trackId);
  return stats ? stats->count : 0;
}

uint32_t CMP4SamplesTable::GetNextSampleNumber(uint32_t trackId) const {
  const TrackStatistics* stats = Find(trackId);
  // An unknown track gives 0, not 1.
  return stats ? stats->count + 1 : 0;
}

uint64_t CMP4SamplesTable::GetTotalSize(uint32_t trackId) const {
  const TrackStatistics* stats = Find(trackId);
  return stats ? stats->totalSize : 0;
}

double CMP4SamplesTable::GetTotalDuration(uint32_t trackId) const {
  const TrackStatistics* stats = Find(trackId);
  return stats ? stats->totalDuration : 0.0;
}

// Average bits per second over the whole track, divided by `divisor`: 250000 bytes in 2 s with
// divisor 1000 give 1000. An unknown track, a zero divisor or no positive duration gives 0.
uint32_t CMP4SamplesTable::GetBitrate(uint32_t trackId, uint32_t divisor) const {
  const TrackStatistics* stats = Find(trackId);
  if (stats == nullptr || divisor == 0 || !(stats->totalDuration > 0.0)) return 0;
  const double bits = static_cast<double>(stats->totalSize) * 8.0 / stats->totalDuration;
  // Saturates before the cast, since converting a double that is out of range for the integer type
  // is undefined in C++.
  const uint64_t rate = bits >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(bits);
  const uint64_t result = rate / divisor;
  return result > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(result);
}

int32_t CMP4SamplesTable::GetTrackFlags(uint32_t trackId, uint8_t* constantDuration, uint8_t* constantSize) const {
  const TrackStatistics* stats = Find(trackId);
  // The outputs are not written for an unknown track, so check the status before using them.
  if (stats == nullptr) return kNullArgument;
  *constantDuration = stats->constantDuration;
  *constantSize = stats->constantSize;
  return kOk;
}

void CMP4SamplesTable::Clear() {
  // Must run before byOffset_ is cleared, as the map holds the only pointers the table has to
  // these records.
  if (!recordsBorrowed_) {
    for (auto& entry : byOffset_) delete entry.second;
  }
  byOffset_.clear();
  byTrack_.clear();
}

// Per-record lines; sums video and audio counts and sizes into totals (count, count, size, size).
void CMP4SamplesTable::DumpRecords(FILE* file, uint64_t totals[4]) const {
  static const char* const kFrameTypes[] = {"Unknown", "I", "P", "B"};
  for (const auto& entry : byOffset_) {
    const MP4PlacedSample& r = *entry.second;
    std::fputs(kSeparator, file);
    const bool video = r.handler == FourCC("vide");
    const bool audio = r.handler == FourCC("soun");
    if (video) {
      std::fputs("Type        Video\n", file);
    } else if (audio) {
      std::fputs("Type        Audio\n", file);
    } else if (r.handler == FourCC("odsm")) {
      std::fputs(kSeparator, file);
      std::fputs("Type        Object descriptor\n", file);
    } else if (r.handler == FourCC("sdsm")) {
      std::fputs("Type        Scene descriptor\n", file);
    } else {
      std::fputs("Type        Unknown\n", file);
    }
    std::fprintf(file, "Track ID \t%" PRIu32 "\n", r.trackId);
    std::fprintf(file, "Number \t\t%" PRIu32 "\t\n", r.sampleNumber);
    std::fprintf(file, "Offset \t\t%" PRIu64 "\t(%" PRIX64 ")\n", r.fileOffset, r.fileOffset);
    if (video) std::fprintf(file, "KFOffset \t%" PRIu64 "\t(%" PRIX64 ")\n", r.keyFrameOffset, r.keyFrameOffset);
    std::fprintf(file, "Size   \t\t%" PRIu32 "\n", r.size);
    std::fprintf(file, "Duration \t%f\n", r.duration);
    std::fprintf(file, "Time \t\t(%f, %f)\n", r.startTime, r.stopTime);
    if (r.skipped) std::fputs("Skipped \tTrue\n", file);
    // Frame types above 3 are printed as "Unknown" rather than indexing past the names.
    std::fprintf(file, "FrameType   %s\n", kFrameTypes[r.frameType <= 3 ? r.frameType : 0]);
    if (video) {
      ++totals[0];
      totals[2] += r.size;
    } else if (audio) {
      ++totals[1];
      totals[3] += r.size;
    }
  }
}

void CMP4SamplesTable::DumpTrackSections(FILE* file) const {
  static const char* const kDataFlags[] = {"Unknown\n", "Shuffled\n", "Solid\n"};
  std::fprintf(file, "\n%s    Track data flag\n%s", kSeparator, kSeparator);
  for (const auto& entry : byTrack_) {
    std::fprintf(file, "Track[%" PRIu32 "] %s", entry.first, kDataFlags[entry.second.dataFlag <= 2 ? entry.second.dataFlag : 0]);
  }
  std::fprintf(file, "\n\n%s    Shuffled with tracks\n%s", kSeparator, kSeparator);
  for (const auto& entry : byTrack_) {
    std::fprintf(file, "Track[%" PRIu32 "] ", entry.first);
    const std::vector<uint32_t>& ids = entry.second.shuffledWith;
    if (ids.empty()) std::fputs("None", file);
    // The comma goes before each id except the first, as in "2,3".
    for (size_t i = 0; i < ids.size(); ++i) std::fprintf(file, i ? ",%" PRIu32 : "%" PRIu32, ids[i]);
    std::fputs("\n", file);
  }
}

void CMP4SamplesTable::Dump(FILE* file) const {
  if (file == nullptr) return;
  uint64_t totals[4] = {0, 0, 0, 0};
  // Has to come first: the video and audio totals printed further down are gathered while the
  // records are listed.
  DumpRecords(file, totals);
  std::fputs("\n", file);
  // With borrowed records the sections drawn from byTrack_ are left out; the totals still appear,
  // since they come from the records.
  if (!recordsBorrowed_) {
    std::fprintf(file, "%s    Track samples count\n%s", kSeparator, kSeparator);
    for (const auto& entry : byTrack_) {
      std::fprintf(file, "Track[%" PRIu32 "]\t\t%" PRIu32 "\n", entry.first, entry.second.count);
    }
    std::fputs("\n", file);
  }
  std::fprintf(file, "\n%sTotal video count \t%" PRIu64 "\nTotal audio count \t%" PRIu64 "\n%s\n", kSeparator,
               totals[0], totals[1], kSeparator);
  if (!recordsBorrowed_) {
    std::fprintf(file, "%s       Track size\n%s", kSeparator, kSeparator);
    for (const auto& entry : byTrack_) {
      std::fprintf(file, "Track[%" PRIu32 "]\t\t%" PRIu64 "\n", entry.first, entry.second.totalSize);
    }
    std::fputs("\n", file);
  }
  std::fprintf(file, "%sTotal video size \t%" PRIu64 "\nTotal audio size \t%" PRIu64 "\n%s", kSeparator, totals[2],
               totals[3], kSeparator);
  if (!recordsBorrowed_) DumpTrackSections(file);
}

}  // namespace mp4box

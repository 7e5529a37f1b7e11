// The engine's index of placed samples: per-track statistics (count, total size and duration,
// whether durations and sizes stayed constant) and, optionally, every placed sample ordered by
// its file offset, with a text dump for diagnosis. Not a box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace mp4box {

constexpr uint32_t kSampleNotNumbered = 0xFFFFFFFFu;

// One sample as the engine placed it in the output.
struct MP4PlacedSample {
  uint32_t trackId = 0;
  uint32_t handler = 0;                      // 'vide', 'soun', ...
  uint32_t sampleNumber = kSampleNotNumbered;
  uint64_t fileOffset = 0;
  uint64_t keyFrameOffset = 0;
  uint32_t size = 0;
  double duration = 0.0;   // seconds
  double startTime = 0.0;  // seconds
  double stopTime = 0.0;   // seconds
  uint8_t skipped = 0;
  uint8_t frameType = 0;   // 1 I, 2 P, 3 B
};

// AddSample: the record was not indexed because its offset already is; the caller keeps it.
constexpr int32_t kOffsetAlreadyIndexed = 1;

class CMP4SamplesTable {
 public:
  // With `recordsBorrowed` the indexed records stay the caller's and the dump leaves out its
  // per-track sections.
  explicit CMP4SamplesTable(bool recordsBorrowed = false) : recordsBorrowed_(recordsBorrowed) {}
  virtual ~CMP4SamplesTable();
  CMP4SamplesTable(const CMP4SamplesTable&) = delete;
  CMP4SamplesTable& operator=(const CMP4SamplesTable&) = delete;

  // Counts the sample in its track's statistics and numbers it when it has no number. With
  // `index` the record is entered under its file offset and the table owns it; an offset
  // already indexed gives kOffsetAlreadyIndexed. kNoMemory when it cannot be kept.
  int32_t AddSample(MP4PlacedSample* record, bool index);

  uint32_t GetSampleCount(uint32_t trackId) const;
  uint32_t GetNextSampleNumber(uint32_t trackId) const;
  uint64_t GetTotalSize(uint32_t trackId) const;
  double GetTotalDuration(uint32_t trackId) const;
  // Bits per second over the track's duration, divided by `divisor`; 0 for a zero divisor or
  // duration.
  uint32_t GetBitrate(uint32_t trackId, uint32_t divisor) const;
  // kNullArgument for a track not in the table.
  int32_t GetTrackFlags(uint32_t trackId, uint8_t* constantDuration, uint8_t* constantSize) const;
  void Clear();
  void Dump(FILE* file) const;

 private:
  struct TrackStatistics {
    uint32_t trackId = 0;
    uint32_t handler = 0;
    uint32_t count = 0;
    uint64_t totalSize = 0;
    uint32_t dataFlag = 0;  // 0 unknown, 1 shuffled, 2 solid
    std::vector<uint32_t> shuffledWith;
    double totalDuration = 0.0;
    uint8_t constantDuration = 1;
    uint8_t constantSize = 1;
    uint32_t lastDuration = 0;  // microseconds
    uint32_t lastSize = 0;
  };
  const TrackStatistics* Find(uint32_t trackId) const;
  void DumpRecords(FILE* file, uint64_t totals[4]) const;
  void DumpTrackSections(FILE* file) const;

  std::map<uint64_t, MP4PlacedSample*> byOffset_;
  std::map<uint32_t, TrackStatistics> byTrack_;
  bool recordsBorrowed_;
};

}  // namespace mp4box

/*
 * Collects sample durations as runs and reads, iterates and writes them. Added samples gather in
 * open_ until the delta changes and the run moves to runs_. Totals, counts and Write include both,
 * whereas GetSampleDelta, NextSampleDelta and CollapseConstantDelta look at runs_ alone, so
 * CloseRun has to come before them.
 */
#include "boxes/sample_tables/time_to_sample_atom.h"

#include <cstdint>

#include "boxes/core/safe_vector.h"
#include "boxes/sample_tables/run_tables.h"

namespace mp4box {

int32_t CMP4TimeToSampleAtom::AddSampleDelta(uint32_t delta, uint32_t count) {
  if (count == 0) count = 1;
  // A new delta, or a count that would pass 32 bits, ends the open run. Adding (1000, 2), (1000,
  // 1) and (500, 1) as delta and count leaves a closed run of 3 × 1000 and an open one of 1 × 500.
  if (open_.count != 0 && (delta != open_.value || count > kMax32 - open_.count)) {
    int32_t status = TryPush(runs_, open_);
    if (status < 0) return status;
    open_.count = 0;
  }
  if (open_.count == 0) open_.value = delta;
  open_.count += count;
  return kOk;
}

int32_t CMP4TimeToSampleAtom::CloseRun() {
  if (open_.count != 0) {
    int32_t status = TryPush(runs_, open_);
    if (status < 0) return status;
  }
  open_ = {0, 0};
  return kOk;
}

int32_t CMP4TimeToSampleAtom::CollapseConstantDelta(bool constant) {
  if (!constant || runs_.empty()) return kOk;
  for (const MP4SampleRun& run : runs_) {
    if (run.value != runs_[0].value) return kNothingToDo;
  }
  runs_.resize(1);
  return kOk;
}

uint32_t CMP4TimeToSampleAtom::GetSampleDelta(uint32_t n, uint32_t* count) const {
  const bool valid = n >= 1 && n <= runs_.size();
  if (count) *count = valid ? runs_[n - 1].count : 0;
  return valid ? runs_[n - 1].value : 0;
}

uint32_t CMP4TimeToSampleAtom::NextSampleDelta() {
  // The first pass may run off the end and rewind, the second searches again from the first run;
  // the limit of two keeps a table of zero counts from looping forever.
  for (int pass = 0; pass < 2; ++pass) {
    while (readCursor_ < runs_.size() && runs_[readCursor_].count == 0) ++readCursor_;
    if (readCursor_ < runs_.size()) break;
    readCursor_ = 0;  // past the last entry: start again
    readRunPosition_ = 0;
  }
  if (readCursor_ >= runs_.size()) return 0;
  const MP4SampleRun& run = runs_[readCursor_];
  if (++readRunPosition_ >= run.count) {
    readRunPosition_ = 0;
    ++readCursor_;
  }
  return run.value;
}

uint32_t CMP4TimeToSampleAtom::GetLastDelta() const {
  if (open_.count != 0) return open_.value;
  return runs_.empty() ? 0 : runs_.back().value;
}

uint64_t CMP4TimeToSampleAtom::GetTotalDuration() const {
  uint64_t total = uint64_t(open_.count) * open_.value;
  for (const MP4SampleRun& run : runs_) {
    const uint64_t part = uint64_t(run.count) * run.value;
    // A product of two 32-bit values fits 64 bits, so only the sum can overflow; the subtraction
    // tests that before adding.
    total = part > UINT64_MAX - total ? UINT64_MAX : total + part;
  }
  return total;
}

uint64_t CMP4TimeToSampleAtom::GetSampleCount() const {
  uint64_t total = open_.count;
  for (const MP4SampleRun& run : runs_) total += run.count;
  return total;
}

uint32_t CMP4TimeToSampleAtom::GetEntryCount() const {
  return static_cast<uint32_t>(runs_.size() + (open_.count != 0 ? 1 : 0));
}

void CMP4TimeToSampleAtom::Reset() {
  runs_.clear();
  open_ = {0, 0};
  readCursor_ = 0;
  readRunPosition_ = 0;
}

int32_t CMP4TimeToSampleAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  int32_t status = kOk;
  ReadRunTable(reader, runs_, &status);
  if (status < 0) return status;
  // Zero or negative deltas take the nearest earlier positive one; a leading zero takes the
  // first positive delta of the table.
  uint32_t previous = 0;
  for (const MP4SampleRun& run : runs_) {
    if (static_cast<int32_t>(run.value) > 0) {
      previous = run.value;
      break;
    }
  }
  // Deltas 0, 1000, -5, 500 become 1000, 1000, 1000, 500; without any positive delta they all
  // become 0.
  for (MP4SampleRun& run : runs_) {
    if (static_cast<int32_t>(run.value) > 0) {
      previous = run.value;
    } else {
      run.value = previous;
    }
  }
  // The table read replaces everything, including a run still open and the iteration position.
  open_ = {0, 0};
  readCursor_ = 0;
  readRunPosition_ = 0;
  return reader.Finish();
}

int32_t CMP4TimeToSampleAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 8 * uint64_t(GetEntryCount()));
}

int32_t CMP4TimeToSampleAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(GetEntryCount());
  writer.U32Array(Words(runs_.data()), runs_.size() * 2);
  // The open run goes out as the last entry without being closed, so samples can still be added to
  // it afterwards.
  if (open_.count != 0) writer.U32Array(Words(&open_), 2);
  return FinishWrite(writer);
}

}  // namespace mp4box

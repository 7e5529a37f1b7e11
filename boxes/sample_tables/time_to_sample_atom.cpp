#include "boxes/sample_tables/time_to_sample_atom.h"

#include <algorithm>
#include <cmath>

#include "boxes/core/safe_vector.h"

namespace mp4box {

static_assert(sizeof(MP4SampleRun) == 8, "runs are written as pairs of 32-bit words");
static_assert(sizeof(MP4ChunkRun) == 12, "chunk runs are written as triples of 32-bit words");

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

const uint32_t* Words(const MP4SampleRun* runs) { return reinterpret_cast<const uint32_t*>(runs); }

// Reads a count and that many runs of 32-bit words into `runs`.
template <class Run>
void ReadRunTable(BoxReader& reader, std::vector<Run>& runs, int32_t* status) {
  constexpr size_t kWords = sizeof(Run) / 4;
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, sizeof(Run))) return;
  std::vector<Run> table;
  *status = TryResize(table, count);
  if (*status < 0) return;
  reader.U32Array(reinterpret_cast<uint32_t*>(table.data()), table.size() * kWords);
  runs.swap(table);
}

}  // namespace

// ---- 'stts' ----

int32_t CMP4TimeToSampleAtom::AddSampleDelta(uint32_t delta, uint32_t count) {
  if (count == 0) count = 1;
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
  for (MP4SampleRun& run : runs_) {
    if (static_cast<int32_t>(run.value) > 0) {
      previous = run.value;
    } else {
      run.value = previous;
    }
  }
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
  if (open_.count != 0) writer.U32Array(Words(&open_), 2);
  return FinishWrite(writer);
}

// ---- 'ctts' ----

int32_t CMP4CompositionTimeToSampleAtom::SetSampleOffsets(const std::vector<MP4CompositionSample>& samples,
                                                         uint32_t timescale) {
  if (samples.empty()) return kNothingToDo;
  if (timescale == 0) return kInvalid;
  std::vector<MP4SampleRun> runs;
  int32_t current = 0;
  for (const MP4CompositionSample& sample : samples) {
    if (sample.compositionOffset < 0) return kInvalid;
    if (!runs.empty() && sample.compositionOffset == current && runs.back().count < kMax32) {
      ++runs.back().count;
      continue;
    }
    const double ticks = std::floor(sample.compositionOffset / 10000000.0 * timescale + 0.5);
    if (ticks > double(kMax32)) return kInvalid;
    int32_t status = TryPush(runs, MP4SampleRun{1, static_cast<uint32_t>(ticks)});
    if (status < 0) return status;
    current = sample.compositionOffset;
  }
  runs_.swap(runs);
  return kOk;
}

int32_t CMP4CompositionTimeToSampleAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  int32_t status = kOk;
  ReadRunTable(reader, runs_, &status);
  return status < 0 ? status : reader.Finish();
}

int32_t CMP4CompositionTimeToSampleAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 8 * uint64_t(runs_.size()));
}

int32_t CMP4CompositionTimeToSampleAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(runs_.size()));
  writer.U32Array(Words(runs_.data()), runs_.size() * 2);
  return FinishWrite(writer);
}

// ---- 'stsz' ----

int32_t CMP4SampleSizeAtom::AddSample(uint32_t size) {
  if (sampleCount_ == kMax32) return kInvalid;
  if (sampleCount_ == 0) {
    sampleSize_ = size;
  } else if (constant_ && size != sampleSize_) {
    int32_t status = SetConstantSize(false);
    if (status < 0) return status;
  }
  if (!constant_) {
    int32_t status = TryPush(sizes_, size);
    if (status < 0) return status;
  }
  ++sampleCount_;
  return kOk;
}

int32_t CMP4SampleSizeAtom::AddSampleCount(uint32_t frames) {
  if (frames > kMax32 - sampleCount_) return kInvalid;
  sampleCount_ += frames;
  return kOk;
}

int32_t CMP4SampleSizeAtom::SetConstantSize(bool constant) {
  if (constant) return constant_ ? kOk : kNothingToDo;
  // PCM samples are single frames of one unit each: there is never a table of sizes to write.
  if (unitSizeMode_) return kOk;
  if (constant_) {
    std::vector<uint32_t> sizes;
    int32_t status = TryResize(sizes, sampleCount_);
    if (status < 0) return status;
    std::fill(sizes.begin(), sizes.end(), sampleSize_);
    sizes_.swap(sizes);
    constant_ = false;
  }
  return kOk;
}

uint32_t CMP4SampleSizeAtom::GetSampleSize(uint32_t n) const {
  if (n == 0 || n > sampleCount_) return 0;
  if (unitSizeMode_) return 1;
  return constant_ ? sampleSize_ : (n <= sizes_.size() ? sizes_[n - 1] : 0);
}

void CMP4SampleSizeAtom::Reset() {
  constant_ = true;
  unitSizeMode_ = false;
  sampleSize_ = 0;
  sampleCount_ = 0;
  sizes_.clear();
}

int32_t CMP4SampleSizeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t size = 0, count = 0;
  reader.U32(size);
  reader.U32(count);
  std::vector<uint32_t> sizes;
  if (size == 0 && count != 0 && reader.Fits(count, 4)) {
    int32_t status = TryResize(sizes, count);
    if (status < 0) return status;
    reader.U32Array(sizes.data(), sizes.size());
  }
  if (!reader.Ok()) return reader.Finish();
  Reset();
  constant_ = size != 0 || count == 0;
  sampleSize_ = size;
  sampleCount_ = count;
  sizes_.swap(sizes);
  return reader.Finish();
}

int32_t CMP4SampleSizeAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  const bool table = !unitSizeMode_ && !constant_;
  return status < 0 ? status : AddToSize(8 + (table ? 4 * uint64_t(sizes_.size()) : 0));
}

int32_t CMP4SampleSizeAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (unitSizeMode_) {
    writer.U32(1);
  } else {
    writer.U32(constant_ ? sampleSize_ : 0);
  }
  writer.U32(sampleCount_);
  if (!unitSizeMode_ && !constant_) writer.U32Array(sizes_.data(), sizes_.size());
  return FinishWrite(writer);
}

// ---- 'stsc' ----

int32_t CMP4SampleToChunkAtom::AddSample(uint64_t offset, uint64_t length, bool newChunk, uint32_t samples,
                                         bool* opened) {
  *opened = false;
  if (length > UINT64_MAX - offset) return kInvalid;
  if (chunkCount_ == 0 || newChunk || offset != nextOffset_) {
    if (chunkCount_ == kMax32) return kInvalid;
    if (OpenChunkStartsRun()) {
      int32_t status = TryPush(runs_, MP4ChunkRun{chunkCount_, openSamples_, 1});
      if (status < 0) return status;
    }
    ++chunkCount_;
    openSamples_ = 0;
    *opened = true;
  }
  if (samples > kMax32 - openSamples_) return kInvalid;
  openSamples_ += samples;
  nextOffset_ = offset + length;
  return kOk;
}

uint32_t CMP4SampleToChunkAtom::GetEntryCount() const {
  return static_cast<uint32_t>(runs_.size() + (OpenChunkStartsRun() ? 1 : 0));
}

bool CMP4SampleToChunkAtom::GetEntry(uint32_t index, MP4ChunkRun* run) const {
  if (index < runs_.size()) {
    *run = runs_[index];
    return true;
  }
  if (index == runs_.size() && OpenChunkStartsRun()) {
    *run = MP4ChunkRun{chunkCount_, openSamples_, 1};
    return true;
  }
  return false;
}

uint64_t CMP4SampleToChunkAtom::GetSampleCount() const {
  if (chunkCount_ == 0) return 0;
  uint64_t total = openSamples_;
  for (size_t i = 0; i < runs_.size(); ++i) {
    const uint64_t end = i + 1 < runs_.size() ? runs_[i + 1].firstChunk : chunkCount_;
    total += uint64_t(runs_[i].samplesPerChunk) * (end - runs_[i].firstChunk);
  }
  return total;
}

void CMP4SampleToChunkAtom::Reset() {
  runs_.clear();
  chunkCount_ = 0;
  openSamples_ = 0;
  nextOffset_ = 0;
}

int32_t CMP4SampleToChunkAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<MP4ChunkRun> runs;
  int32_t status = kOk;
  ReadRunTable(reader, runs, &status);
  if (status < 0) return status;
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].firstChunk < runs[i - 1].firstChunk) return kOverrun;
  }
  Reset();
  runs_.swap(runs);
  return reader.Finish();
}

int32_t CMP4SampleToChunkAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 12 * uint64_t(GetEntryCount()));
}

int32_t CMP4SampleToChunkAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(GetEntryCount());
  writer.U32Array(reinterpret_cast<const uint32_t*>(runs_.data()), runs_.size() * 3);
  if (OpenChunkStartsRun()) {
    const MP4ChunkRun open{chunkCount_, openSamples_, 1};
    writer.U32Array(reinterpret_cast<const uint32_t*>(&open), 3);
  }
  return FinishWrite(writer);
}

// ---- 'stco' / 'co64' ----

int32_t CMP4ChunkOffsetAtom::AddOffset(uint64_t offset) {
  int32_t status = TryPush(offsets_, offset);
  if (status == kOk) largest_ = std::max(largest_, offset);
  return status;
}

int32_t CMP4ChunkOffsetAtom::ShiftOffsets(uint64_t delta) {
  if (offsets_.empty() || delta == 0) return kOk;
  if (delta > UINT64_MAX - largest_) return kInvalid;
  for (uint64_t& offset : offsets_) offset += delta;
  largest_ += delta;
  if (largest_ >= kMax32) SetLargeOffsets(true);
  return kOk;
}

int32_t CMP4ChunkOffsetAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  const bool large = HasLargeOffsets();
  if (!reader.Fits(count, large ? 8 : 4)) return reader.Finish();
  std::vector<uint64_t> offsets;
  int32_t status = TryResize(offsets, count);
  if (status < 0) return status;
  if (large) {
    reader.U64Array(offsets.data(), offsets.size());
  } else {
    std::vector<uint32_t> narrow;
    status = TryResize(narrow, count);
    if (status < 0) return status;
    reader.U32Array(narrow.data(), narrow.size());
    std::copy(narrow.begin(), narrow.end(), offsets.begin());
  }
  offsets_.swap(offsets);
  largest_ = offsets_.empty() ? 0 : *std::max_element(offsets_.begin(), offsets_.end());
  return reader.Finish();
}

int32_t CMP4ChunkOffsetAtom::CalculateSize() {
  const bool large = HasLargeOffsets();
  if (!large && largest_ > kMax32) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + (large ? 8 : 4) * uint64_t(offsets_.size()));
}

int32_t CMP4ChunkOffsetAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(offsets_.size()));
  if (HasLargeOffsets()) {
    writer.U64Array(offsets_.data(), offsets_.size());
  } else {
    writer.U64AsU32Array(offsets_.data(), offsets_.size());
  }
  return FinishWrite(writer);
}

// ---- 'stss' / 'stps' ----

int32_t CMP4SyncSampleAtom::AddSyncSample(uint32_t sampleNumber) { return TryPush(sampleNumbers_, sampleNumber); }

bool CMP4SyncSampleAtom::Contains(uint32_t sampleNumber) const {
  return std::binary_search(sampleNumbers_.begin(), sampleNumbers_.end(), sampleNumber);
}

int32_t CMP4SyncSampleAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, 4)) return reader.Finish();
  std::vector<uint32_t> numbers;
  int32_t status = TryResize(numbers, count);
  if (status < 0) return status;
  reader.U32Array(numbers.data(), numbers.size());
  sampleNumbers_.swap(numbers);
  writtenWhenEmpty_ = true;  // a table read from a file stays in it
  return reader.Finish();
}

int32_t CMP4SyncSampleAtom::CalculateSize() {
  if (!IsWritten()) {
    size_ = 0;  // absent from the file
    return kOk;
  }
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(4 + 4 * uint64_t(sampleNumbers_.size()));
}

int32_t CMP4SyncSampleAtom::Write(CMP4BaseStream& stream) {
  bytesWritten_ = 0;
  int32_t status = CalculateSize();
  if (status < 0 || size_ == 0) return status;
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(sampleNumbers_.size()));
  writer.U32Array(sampleNumbers_.data(), sampleNumbers_.size());
  return FinishWrite(writer);
}

// ---- 'sdtp' ----

int32_t CMP4PicTypeAtom::AddSample(uint32_t dependencyCode) {
  // Without QuickTime: 0x26 intra (others depend on it), 0x16 predicted and referenced,
  // 0x1A not referenced. QuickTime marks only the samples no other sample depends on.
  static constexpr uint8_t kMp4[4] = {0x00, 0x26, 0x16, 0x1A};
  static constexpr uint8_t kQuickTime[4] = {0x00, 0x00, 0x00, 0x08};
  if (dependencyCode > 3) return kInvalid;
  return AddEntry(Settings().bIsQuickTimeFormat ? kQuickTime[dependencyCode] : kMp4[dependencyCode]);
}

int32_t CMP4PicTypeAtom::AddEntry(uint8_t flags) { return TryPush(bytes_, flags); }

int32_t CMP4PicTypeAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  std::vector<uint8_t> bytes;
  int32_t status = TryResize(bytes, reader.Left());
  if (status < 0) return status;
  reader.Bytes(bytes.data(), bytes.size());
  bytes_.swap(bytes);
  return reader.Finish();
}

int32_t CMP4PicTypeAtom::CalculateSize() {
  if (bytes_.empty()) {
    size_ = 0;  // absent from the file
    return kOk;
  }
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(bytes_.size());
}

int32_t CMP4PicTypeAtom::Write(CMP4BaseStream& stream) {
  bytesWritten_ = 0;
  int32_t status = CalculateSize();
  if (status < 0 || size_ == 0) return status;
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(bytes_.data(), bytes_.size());
  return FinishWrite(writer);
}

}  // namespace mp4box

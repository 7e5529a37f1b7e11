/*
 * Holds the samples of a track run and moves them between memory and a table whose columns are
 * chosen by the box flags. PresentFields turns the flags into a list of member pointers, and Read,
 * Write and EntryWidth all use it, which keeps column order and entry size in agreement. AddSample
 * maintains the count, total size and version while a run is built; Read sets them from the box.
 * The flags must be final before CalculateSize, since Write emits the columns they name at that
 * moment.
 */
#include "boxes/fragments/track_fragment_run_atom.h"

#include <algorithm>

#include "boxes/core/safe_vector.h"

namespace mp4box {

namespace {

using EntryField = uint32_t TrackRunEntry::*;

// The per-sample fields in file order with the flags that make them present.
struct PerSampleField {
  uint32_t flag;
  EntryField field;
};
// The order of this table is the order of the columns in the file, so rows must not be rearranged.
constexpr PerSampleField kPerSampleFields[4] = {
    {kTrunSampleDuration, &TrackRunEntry::duration},
    {kTrunSampleSize, &TrackRunEntry::size},
    {kTrunSampleFlags, &TrackRunEntry::flags},
    {kTrunCompositionOffset, &TrackRunEntry::compositionOffset},
};

// The fields present under `flags`, in file order; returns their count.
size_t PresentFields(uint32_t flags, EntryField fields[4]) {
  // `fields` needs room for four pointers; those past the returned count are left unset.
  size_t n = 0;
  for (const PerSampleField& f : kPerSampleFields) {
    if (flags & f.flag) fields[n++] = f.field;
  }
  return n;
}

// Samples are moved through a word buffer of this many samples, so the table is read and
// written in bulk.
constexpr size_t kSamplesPerBlock = 256;

}  // namespace

uint64_t CTrackFragmentRunAtom::EntryWidth() const {
  EntryField fields[4];
  return 4 * uint64_t(PresentFields(flags_, fields));
}

int32_t CTrackFragmentRunAtom::AddSample(const TrackRunEntry& entry) {
  // The sample count is a 32-bit field, so one more sample could not be counted.
  if (sampleCount_ == UINT32_MAX) return kInvalid;
  int32_t status = TryPush(entries_, entry);
  if (status < 0) return status;
  sampleCount_ = static_cast<uint32_t>(entries_.size());
  totalSize_ += entry.size;
  // An offset of -1 is held as 0xFFFFFFFF and turns negative in the cast. Version 1 is what makes
  // readers take the offsets as signed, and later samples do not reset it.
  if (static_cast<int32_t>(entry.compositionOffset) < 0) version_ = 1;
  return kOk;
}

// Raising the flag is enough: the entries still hold each sample's own value, and Write emits the
// column again from them.
void CTrackFragmentRunAtom::RestorePerSample(uint32_t field) {
  flags_ |= field;
  // With a flags column the first sample's flags are in its own row, so the separate first-sample
  // field is dropped.
  if (field == kTrunSampleFlags) flags_ &= ~kTrunFirstSampleFlags;
}

// Composition offsets have no shared default, so they, like any other field, give 0.
uint32_t CTrackFragmentRunAtom::GetDefault(uint32_t field) const {
  switch (field) {
    case kTrunSampleDuration: return defaultDuration_;
    case kTrunSampleSize: return defaultSize_;
    case kTrunSampleFlags: return defaultFlags_;
    default: return 0;
  }
}

int32_t CTrackFragmentRunAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  // Read as unsigned bits and turned into the signed offset once the read has succeeded.
  uint32_t dataOffset = 0;
  if (flags_ & kTrunDataOffset) reader.U32(dataOffset);
  if (flags_ & kTrunFirstSampleFlags) reader.U32(firstSampleFlags_);
  EntryField fields[4];
  const size_t width = PresentFields(flags_, fields);
  std::vector<TrackRunEntry> entries;
  // Without per-sample fields there is no table: the count is kept but no entries are made,
  // however large it is.
  if (width > 0 && reader.Fits(count, 4 * width)) {
    int32_t status = TryResize(entries, count);
    if (status < 0) return status;
    uint32_t words[kSamplesPerBlock * 4];
    for (size_t first = 0; first < entries.size() && reader.Ok(); first += kSamplesPerBlock) {
      const size_t samples = std::min(kSamplesPerBlock, entries.size() - first);
      // Words arrive sample by sample. With duration and size present the width is 2, so a full
      // block is 512 words and sample i of the block starts at word 2 * i.
      reader.U32Array(words, samples * width);
      const uint32_t* word = words;
      for (size_t i = first; i < first + samples; ++i) {
        for (size_t k = 0; k < width; ++k) entries[i].*fields[k] = *word++;
      }
    }
  }
  // The sample count, data offset, total and entries are replaced only past this point, so a
  // failed read keeps the old ones.
  if (!reader.Ok()) return reader.Finish();
  // Puts the first sample's flags into its entry, so users of the entries need not look at the
  // separate field.
  if ((flags_ & kTrunFirstSampleFlags) && !entries.empty()) entries[0].flags = firstSampleFlags_;
  // All three columns must be present; a run lacking one has values that live in defaults outside
  // it.
  constexpr uint32_t kSampleValues = kTrunSampleDuration | kTrunSampleSize | kTrunSampleFlags;
  holdsSamples_ = (flags_ & kSampleValues) == kSampleValues;
  sampleCount_ = count;
  dataOffset_ = static_cast<int32_t>(dataOffset);
  // Stays 0 when the run carries no size column.
  totalSize_ = 0;
  for (const TrackRunEntry& entry : entries) totalSize_ += entry.size;
  entries_.swap(entries);
  return reader.Finish();
}

int32_t CTrackFragmentRunAtom::CalculateSize() {
  const uint64_t width = EntryWidth();
  // Per-sample fields cannot be written for a run read without them.
  if (width > 0 && entries_.size() != sampleCount_) return kInvalid;
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  // Ten samples with duration and size plus a data offset take 4 + 8 * 10 + 4 = 88 bytes.
  uint64_t payload = 4 + width * sampleCount_;
  if (flags_ & kTrunDataOffset) payload += 4;
  if (flags_ & kTrunFirstSampleFlags) payload += 4;
  return AddToSize(payload);
}

int32_t CTrackFragmentRunAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(sampleCount_);
  if (flags_ & kTrunDataOffset) writer.U32(static_cast<uint32_t>(dataOffset_));
  if (flags_ & kTrunFirstSampleFlags) writer.U32(firstSampleFlags_);
  EntryField fields[4];
  const size_t width = PresentFields(flags_, fields);
  // Rows are packed into the word buffer in the order Read unpacks them.
  if (width > 0) {
    uint32_t words[kSamplesPerBlock * 4];
    for (size_t first = 0; first < entries_.size() && writer.Ok(); first += kSamplesPerBlock) {
      const size_t samples = std::min(kSamplesPerBlock, entries_.size() - first);
      uint32_t* word = words;
      for (size_t i = first; i < first + samples; ++i) {
        for (size_t k = 0; k < width; ++k) *word++ = entries_[i].*fields[k];
      }
      writer.U32Array(words, samples * width);
    }
  }
  return FinishWrite(writer);
}

}  // namespace mp4box

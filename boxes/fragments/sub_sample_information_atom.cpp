/*
 * Keeps sub-sample lists in a map ordered by sample number and converts them to and from
 * delta-coded entries. The map order lets Write emit differences, and Read adds them up again.
 * version_ sets the width of the size field for the whole box, so AddEntry, CalculateSize, Write
 * and Read must agree on it.
 */
#include "boxes/fragments/sub_sample_information_atom.h"

#include <iterator>
#include <new>
#include <stdexcept>

namespace mp4box {
namespace {

using Samples = std::map<uint64_t, std::vector<CSubSampleInformationAtom::SubSample>>;

// Sample numbers travel as deltas of 32 bits, the first from 0.
bool DeltaFits(const Samples& samples, uint64_t sampleNumber) {
  // With samples 5 and 9 stored, sample 7 is measured from 5. The entry after it needs no check,
  // as an insertion in between only shortens its delta.
  auto next = samples.lower_bound(sampleNumber);
  const uint64_t previous = next == samples.begin() ? 0 : std::prev(next)->first;
  return sampleNumber - previous <= kMax32;
}

}  // namespace

int32_t CSubSampleInformationAtom::AddEntry(uint64_t sampleNumber, uint16_t count, const uint32_t* sizes) {
  // A count of 0 may come without sizes and still records the sample, with an empty list.
  if (count != 0 && sizes == nullptr) return kNullArgument;
  auto found = samples_.find(sampleNumber);
  // A new sample must be reachable by a 32-bit delta; a known one must keep its list within 65535,
  // so 65000 + 600 is refused.
  if (found == samples_.end() ? !DeltaFits(samples_, sampleNumber) : found->second.size() + count > UINT16_MAX) {
    return kInvalid;
  }
  // Applied to version_ only once the list has taken the sizes, so a failed allocation leaves the
  // box version alone.
  bool wide = false;
  try {
    std::vector<SubSample> added(count);
    for (uint16_t i = 0; i < count; ++i) {
      added[i].subsampleSize = sizes[i];
      wide = wide || sizes[i] > UINT16_MAX;
    }
    std::vector<SubSample>& list = samples_[sampleNumber];
    list.insert(list.end(), added.begin(), added.end());
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  }
  if (wide) version_ = 1;
  return kOk;
}

int32_t CSubSampleInformationAtom::CalculateSize() {
  const int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  // The size takes 4 or 2 bytes, followed by 1 for priority, 1 for discardable and 4 for the codec
  // parameters.
  const uint64_t record = WideSizes() ? 10 : 8;
  uint64_t payload = 4;
  // Each entry has a 4-byte delta and a 2-byte count. In version 0, samples with 1 and 3
  // sub-samples give 4 + 6 + (6 + 24) = 40 bytes.
  for (const auto& [number, list] : samples_) payload += 6 + (list.size() == 1 ? 0 : list.size() * record);
  return AddToSize(payload);
}

int32_t CSubSampleInformationAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(samples_.size()));
  uint64_t previous = 0;
  for (const auto& [number, list] : samples_) {
    writer.U32(static_cast<uint32_t>(number - previous));
    previous = number;
    // The size of a lone sub-sample is not stored, so such a sample reads back with an empty list.
    // CalculateSize makes the same exception.
    if (list.size() == 1) {
      writer.U16(0);
      continue;
    }
    writer.U16(static_cast<uint16_t>(list.size()));
    for (const SubSample& sub : list) {
      if (WideSizes()) {
        writer.U32(sub.subsampleSize);
      } else {
        writer.U16(static_cast<uint16_t>(sub.subsampleSize));
      }
      writer.U8(sub.subsamplePriority);
      writer.U8(sub.discardable);
      writer.U32(sub.codecSpecificParameters);
    }
  }
  return FinishWrite(writer);
}

int32_t CSubSampleInformationAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t entryCount = 0;
  reader.U32(entryCount);
  // An entry takes at least 6 bytes, so a count the remaining box cannot hold is rejected before
  // the loop starts.
  if (!reader.Fits(entryCount, 6)) return reader.Finish();
  const uint64_t record = WideSizes() ? 10 : 8;
  // Filled apart from samples_ and swapped in only after a complete parse, so a failed read keeps
  // the earlier entries.
  Samples samples;
  uint64_t number = 0;
  try {
    for (uint32_t e = 0; e < entryCount && reader.Ok(); ++e) {
      uint32_t delta = 0;
      uint16_t count = 0;
      reader.U32(delta);
      reader.U16(count);
      // Checked before the resize, so that the list never grows beyond what the box has bytes for.
      if (!reader.Fits(count, record)) break;
      // Each entry names a later sample than the one before (the first may be sample 0).
      if (delta == 0 && e > 0) {
        reader.Fail(kInvalid);
        break;
      }
      number += delta;
      std::vector<SubSample>& list = samples[number];
      list.resize(count);
      for (SubSample& sub : list) {
        if (WideSizes()) {
          reader.U32(sub.subsampleSize);
        } else {
          uint16_t size = 0;
          reader.U16(size);
          sub.subsampleSize = size;
        }
        reader.U8(sub.subsamplePriority);
        reader.U8(sub.discardable);
        reader.U32(sub.codecSpecificParameters);
      }
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (reader.Ok()) samples_.swap(samples);
  return reader.Finish();
}

}  // namespace mp4box

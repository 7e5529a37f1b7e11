#include "boxes/sample_description_atom.h"

#include <new>

#include "boxes/safe_vector.h"

namespace mp4box {

namespace {

constexpr uint64_t kEntryHeader = 16;  // size, type, six reserved bytes, data reference index
constexpr uint64_t kVideoFields = 70;
constexpr uint64_t kSoundFields = 20;

void WriteVideoFields(BoxWriter& writer, const SampleEntryRecord& e) {
  writer.U16(e.version);
  writer.U16(e.revisionLevel);
  writer.U32(e.vendor);
  writer.U32(e.temporalQuality);
  writer.U32(e.spatialQuality);
  writer.U16(e.width);
  writer.U16(e.height);
  writer.Fixed16_16(e.horizResolution);
  writer.Fixed16_16(e.vertResolution);
  writer.U32(e.dataSize);
  writer.U16(e.frameCount);
  writer.Bytes(e.compressorName, sizeof(e.compressorName));
  writer.U16(e.depth);
  writer.U16(static_cast<uint16_t>(e.colorTableId));
}

void WriteSoundFields(BoxWriter& writer, const SampleEntryRecord& e) {
  writer.U16(e.version);
  writer.U16(e.revisionLevel);
  writer.U32(e.vendor);
  writer.U16(e.channelCount);
  writer.U16(e.sampleSize);
  writer.U16(static_cast<uint16_t>(e.compressionId));
  writer.U16(e.packetSize);
  // 16.16 field: a rate that does not fit is written as 0 rather than wrapped.
  writer.Fixed16_16(e.rate >= 0.0f && e.rate < 65536.0f ? e.rate : 0.0f);
}

}  // namespace

int32_t CMP4SampleDescriptionAtom::AddEntry(const SampleEntryRecord& record) {
  std::unique_ptr<SampleEntryRecord> copy(new (std::nothrow) SampleEntryRecord(record));
  if (copy == nullptr) return kNoMemory;
  try {
    entries_.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

SampleEntryRecord* CMP4SampleDescriptionAtom::GetEntry(uint32_t n) const {
  return n >= 1 && n <= entries_.size() ? entries_[n - 1].get() : nullptr;
}

void CMP4SampleDescriptionAtom::SetFirstEntryRate(uint32_t rate) {
  if (!entries_.empty()) entries_[0]->rate = static_cast<float>(rate);
}

void CMP4SampleDescriptionAtom::SetFirstEntrySize(uint16_t width, uint16_t height) {
  if (entries_.empty()) return;
  entries_[0]->width = width;
  entries_[0]->height = height;
}

void CMP4SampleDescriptionAtom::SetBitrates(uint32_t average, uint32_t maximum) {
  if (entries_.empty() || Settings().bIsSonyPcm) return;
  entries_[0]->avgBitrate = average;
  entries_[0]->maxBitrate = maximum;
}

uint64_t CMP4SampleDescriptionAtom::EntryPayloadSize() const {
  if (mediaKind_ == FourCC("vide")) return kVideoFields;
  if (mediaKind_ == FourCC("soun")) return kSoundFields;
  return 0;
}

int32_t CMP4SampleDescriptionAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (!reader.Ok()) return reader.Finish();
  std::vector<uint8_t> payload;
  int32_t status = TryResize(payload, reader.Left());
  if (status < 0) return status;
  reader.Bytes(payload.data(), payload.size());
  rawPayload_.swap(payload);
  return reader.Finish();
}

int32_t CMP4SampleDescriptionAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status < 0) return status;
  if (entries_.empty()) return AddToSize(rawPayload_.empty() ? 4 : rawPayload_.size());
  return AddToSize(4 + uint64_t(entries_.size()) * (kEntryHeader + EntryPayloadSize()));
}

int32_t CMP4SampleDescriptionAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  if (entries_.empty() && !rawPayload_.empty()) {
    writer.Bytes(rawPayload_.data(), rawPayload_.size());
    return FinishWrite(writer);
  }
  writer.U32(static_cast<uint32_t>(entries_.size()));
  for (const auto& entry : entries_) {
    writer.U32(static_cast<uint32_t>(kEntryHeader + EntryPayloadSize()));
    writer.U32(entry->type);
    writer.Zeros(6);
    writer.U16(entry->dataReferenceIndex);
    if (mediaKind_ == FourCC("vide")) WriteVideoFields(writer, *entry);
    if (mediaKind_ == FourCC("soun")) WriteSoundFields(writer, *entry);
  }
  return FinishWrite(writer);
}

}  // namespace mp4box

#include "boxes/movie/data_reference_atom.h"

#include <new>

#include "boxes/core/safe_vector.h"

namespace mp4box {

int32_t CMP4DEAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (!reader.Ok()) return reader.Finish();
  const int32_t status = TryResize(data_, reader.Left());
  if (status < 0) return status;
  reader.Bytes(data_.data(), data_.size());
  return reader.Finish();
}

int32_t CMP4DEAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  return status < 0 ? status : AddToSize(data_.size());
}

int32_t CMP4DEAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.Bytes(data_.data(), data_.size());
  return FinishWrite(writer);
}

int32_t CMP4DataReferenceAtom::Init() {
  std::unique_ptr<CMP4DEAtom> entry(new (std::nothrow) CMP4DEAtom(context_));
  if (entry == nullptr) return kNoMemory;
  return TryPush(entries_, std::move(entry));
}

int32_t CMP4DataReferenceAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  uint32_t count = 0;
  reader.U32(count);
  if (!reader.Fits(count, 12)) return reader.Finish();
  entries_.clear();
  for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
    CMP4BaseAtom header(context_, 0);
    const uint64_t start = stream.GetPosition();
    int32_t status = ReadChildHeader(stream, reader.Left(), header);
    if (status != kOk) return status == kEndOfData ? kOverrun : status;
    std::unique_ptr<CMP4DEAtom> entry(new (std::nothrow) CMP4DEAtom(context_));
    if (entry == nullptr) return kNoMemory;
    entry->AdoptHeader(header);
    status = entry->Read(stream);
    if (status == kOk) status = SkipToChildEnd(stream, start, header.GetSize());
    if (status != kOk) return status;
    bytesRead_ += header.GetSize();
    status = TryPush(entries_, std::move(entry));
    if (status < 0) return status;
  }
  return reader.Finish();
}

int32_t CMP4DataReferenceAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  if (status >= 0) status = AddToSize(4);
  for (const auto& entry : entries_) {
    if (status < 0) return status;
    status = entry->CalculateSize();
    if (status >= 0) status = AddToSize(entry->GetSize());
  }
  return status;
}

int32_t CMP4DataReferenceAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  writer.U32(static_cast<uint32_t>(entries_.size()));
  for (const auto& entry : entries_) writer.Box(*entry);
  return FinishWrite(writer);
}

}  // namespace mp4box

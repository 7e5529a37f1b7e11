/*
 * Manages a metadata box as a list of children, with direct pointers to its handler and XML boxes,
 * and implements the item data box that can be one of those children. Init puts a fresh handler
 * first, while Read walks the children and keeps two types. Sizing and writing go over the same
 * child list, so children are written in list order and must be sized before the write.
 */
#include "boxes/metadata/generic_meta_atom.h"

#include <new>

namespace mp4box {

int32_t CGenericMetaAtom::Init() {
  if (handler_) RemoveChild(handler_);
  // Cleared before the allocation, so a failure leaves null instead of a pointer to the removed
  // box.
  handler_ = nullptr;
  auto* handler = new (std::nothrow) CMP4HandlerReferenceAtom(context_);
  if (!handler) return kNoMemory;
  const int32_t status = InsertChildAt(0, handler);
  if (status >= 0) handler_ = handler;
  return status;
}

// The child's header has already been consumed from the stream, so the new box adopts it and reads
// only its content. The box is deleted here if reading fails, as the child list does not have it
// yet; the slot is set only once the list has accepted it.
template <class T>
int32_t CGenericMetaAtom::ReadChild(T** slot, const CMP4BaseAtom& header, CMP4BaseStream& stream) {
  T* box = new (std::nothrow) T(context_);
  if (!box) return kNoMemory;
  box->AdoptHeader(header);
  const int32_t status = box->Read(stream);
  if (status < 0) {
    delete box;
    return status;
  }
  const int32_t added = AddChild(box);
  if (added >= 0) *slot = box;
  return added;
}

int32_t CGenericMetaAtom::Read(CMP4BaseStream& stream) {
  BoxReader reader = Reader(stream);
  ReadVersionAndFlags(reader);
  if (!reader.Ok()) return reader.Finish();
  int32_t status = kOk;
  // Ends once the bytes read reach the size of this box, or at the first error.
  while (status >= 0 && bytesRead_ < size_) {
    CMP4BaseAtom header(context_, 0);
    const uint64_t start = stream.GetPosition();
    status = ReadChildHeader(stream, size_ - bytesRead_, header);
    // Running out of data while this box still has bytes to go is reported as kOverrun.
    if (status != kOk) return status == kEndOfData ? kOverrun : status;
    if (header.GetType() == FourCC("hdlr")) status = ReadChild(&handler_, header, stream);
    if (header.GetType() == FourCC("xml ")) status = ReadChild(&xml_, header, stream);
    // Positions the stream from the child's start and size, so skipped children and those read
    // only in part end at the same place.
    if (status >= 0) status = SkipToChildEnd(stream, start, header.GetSize());
    bytesRead_ += header.GetSize();
  }
  return status;
}

int32_t CGenericMetaAtom::CalculateSize() {
  int32_t status = CMP4FullAtom::CalculateSize();
  for (const auto& child : children_) {
    // A child's size is valid only after its own calculation; once one fails, the rest are passed
    // over and that status is returned.
    if (status >= 0) status = child->CalculateSize();
    if (status >= 0) status = AddToSize(child->GetSize());
  }
  return status;
}

int32_t CGenericMetaAtom::Write(CMP4BaseStream& stream) {
  BoxWriter writer = WriteFullHeader(stream);
  for (const auto& child : children_) writer.Box(*child);
  return FinishWrite(writer);
}

int32_t CItemDataAtom::CalculateSize() {
  const int32_t status = CMP4BaseAtom::CalculateSize();
  return status < 0 ? status : AddToSize(data_.size());
}

int32_t CItemDataAtom::Write(CMP4BaseStream& stream) {
  // This is a plain box, so its header carries no version or flags.
  BoxWriter writer(stream, bytesWritten_, WriteHeader(stream));
  writer.Bytes(data_.data(), data_.size());
  return FinishWrite(writer);
}

int32_t CItemDataAtom::Append(const uint8_t* data, size_t length) {
  // Inserting at the end leaves the existing bytes intact if growing the vector fails.
  try {
    data_.insert(data_.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace mp4box
